/*
 * Shows one grade's transport students as a list of cards, rebuilt from scratch for every snapshot
 * of the link stream. The stream delivers links of the whole school, so the page filters them by
 * grade itself, sorts them and lays them out in section groups. A list, an empty result and an
 * error all renew the same state (rows, headings, list layout) before studentsShown goes out, so
 * listeners find the accessors in step with the screen. Nothing is redrawn when the fee dialog
 * ends; the display changes only with the next stream signal.
 */
#include "investor/transport_grade_students_fees_page.h"

#include "investor/transport_fee_edit_dialog.h"
#include "investor/transport_fee_kit.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCoroTask>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kTransportGradeInk = 0xFF0F172A;
constexpr QRgb kTransportGradeNavy = 0xFF0C3152;

// One link that passed the filter, with its sort keys worked out once, so that the comparisons of
// the sort need not read the map again.
struct TransportGradeLink
{
    QueryDocumentSnapshot document;
    QVariantMap data;
    QString section;
    QString sortName;
};

QLabel *transportGradeText(const QString &text, const QString &objectName, QWidget *parent, QRgb colour,
                           QFont::Weight weight, int pixelSize)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    label->setFont(NorvoWidgetKit::sized(label->font(), pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    label->setPalette(palette);
    return label;
}

} // namespace

TransportGradeStudentsFeesPage::TransportGradeStudentsFeesPage(QString schoolId, QString gradeName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName))
{
    setObjectName(u"transportGradeStudentsFeesPage"_s);
    // liveBody receives the addresses of the four widget pointers, which are null until then, so
    // nothing may use m_list or the others before this call.
    DovraneListPage::frame(this, m_gradeName + u" - أجور النقل"_s, u"transportGradeFees"_s,
                           DovraneListPage::liveBody(u"transportGradeFees"_s, &m_progress, &m_message, &m_scroll,
                                                     &m_list));
    m_list->setAlignment(Qt::AlignTop);
    // Holding the stream in a member keeps this page's reference to it beyond the constructor; a
    // local pointer would drop it at the closing brace.
    m_stream = TransportFeeKit::schoolLinks(m_schoolId);
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &TransportGradeStudentsFeesPage::showLinks);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &TransportGradeStudentsFeesPage::showError);
}

TransportGradeStudentsFeesPage::~TransportGradeStudentsFeesPage() = default;

QWidget *TransportGradeStudentsFeesPage::card(const QString &id) const
{
    for (QWidget *widget : findChildren<QWidget *>(u"transportGradeFeesStudent_"_s + id)) {
        // Being hidden is not enough to skip a card, because Qt marks a new child hidden until its
        // parent first shows it. Only a card hidden by an explicit call is passed over, so a fresh
        // card is found even before the page is on screen.
        if (!widget->isHidden() || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return widget;
    }
    return nullptr;
}

void TransportGradeStudentsFeesPage::showError(const QString &message)
{
    qDebug().noquote() << "TransportGradeStudentsFeesPage:" << message;
    showMessage(u"تعذر تحميل طلاب النقل: "_s + message);
}

void TransportGradeStudentsFeesPage::showMessage(const QString &text)
{
    // An error or an empty grade counts as an answer too. The rows and headings must go together
    // with the widgets, or the accessors would still report the students of the previous snapshot.
    m_loaded = true;
    m_rows.clear();
    m_headings.clear();
    NorvoWidgetKit::clearLayout(m_list);
    DovraneListPage::showMessage(m_progress, m_scroll, m_message, text);
    Q_EMIT studentsShown();
}

// Besides building the widget this records its text in m_headings, so it must run once per group,
// in display order, and after that list was cleared. The heading is created without a parent and
// is adopted when it joins the list layout.
QWidget *TransportGradeStudentsFeesPage::sectionHeading(const QString &section)
{
    auto *heading = new QWidget;
    heading->setObjectName(u"transportGradeFeesSection"_s);
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(4, 10, 4, 2);
    row->setSpacing(8);
    row->addWidget(NorvoWidgetKit::iconLabel(TransportFeeKit::sectionIcon(), 22, heading));
    const QString text = section == TransportFeeKit::noSection() ? section : u"الشعبة "_s + section;
    row->addWidget(transportGradeText(text, u"transportGradeFeesSectionTitle"_s, heading, kTransportGradeNavy,
                                      QFont::Bold, 16),
                   1);
    m_headings.append(text);
    return heading;
}

void TransportGradeStudentsFeesPage::showLinks(const QuerySnapshot &snapshot)
{
    QList<TransportGradeLink> links;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap data = document.data();
        // The grade must match the text of _gradeOf letter for letter. The page that counts the
        // grades passes on exactly such a text, fallback wording included, so students without a
        // grade can be opened as a group as well.
        if (!TransportFeeKit::isTransportStudent(data) || TransportFeeKit::_gradeOf(data) != m_gradeName)
            continue;
        // Both sort keys are read before data is moved into the list; afterwards the map's content
        // can no longer be relied on.
        const QString section = TransportFeeKit::_sectionOf(data);
        const QString sortName = RecordText::of(data, u"studentName"_s);
        links.append({document, std::move(data), section, sortName});
    }
    if (links.isEmpty()) {
        showMessage(u"لا يوجد طلاب في هذا الصف."_s);
        return;
    }
    // Plain QString order compares character codes, so a section "10" comes before "2". Links
    // equal in both keys keep the snapshot's order, since the sort is stable.
    std::stable_sort(links.begin(), links.end(), [](const TransportGradeLink &a, const TransportGradeLink &b) {
        if (a.section != b.section)
            return a.section < b.section;
        return a.sortName < b.sortName;
    });
    QStringList sections;
    // After the sort equal sections lie side by side, so comparing with the last entry is enough:
    // A, A, B gives A, B.
    for (const TransportGradeLink &link : links) {
        if (sections.isEmpty() || sections.last() != link.section)
            sections.append(link.section);
    }
    // Headings are left out only when the sole group is the one without a section. first() has an
    // element here, because an empty list has already returned.
    const bool headed = sections.size() > 1 || sections.first() != TransportFeeKit::noSection();

    m_loaded = true;
    m_rows.clear();
    m_headings.clear();
    NorvoWidgetKit::clearLayout(m_list);
    QString current;
    int number = 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const TransportGradeLink &link = links.at(i);
        // The first link opens a group whatever its section is, later ones when the section
        // changes. Sections A, A, B thus get the numbers 1, 2, 1.
        if (i == 0 || link.section != current) {
            current = link.section;
            number = 0;
            if (headed)
                m_list->addWidget(sectionHeading(current));
        }
        ++number;

        const QString stored = RecordText::of(link.data, u"studentName"_s).trimmed();
        const QString name = stored.isEmpty() ? u"طالب"_s : stored;
        // The colour follows the presence of the field, the wording its value. A fee stored as the
        // text "1,000" therefore appears in the stored colour, yet with the wording for an unset
        // fee.
        const bool hasFee = link.data.contains(TransportFeeKit::feeField());
        const QVariant fee = link.data.value(TransportFeeKit::feeField());
        const QString feeText = u"أجور النقل: "_s + TransportFeeKit::_money(fee);
        const QString id = link.document.id();
        m_rows.append({id, current, number, name, feeText, hasFee});

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *circle = transportGradeText(QString::number(number), u"transportGradeFeesNumber"_s, content,
                                          TransportFeeKit::feeStoredColour, QFont::Bold, 14);
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(34, 34);
        circle->setStyleSheet(u"QLabel { background: #E8F1FA; border-radius: 17px; }"_s);
        row->addWidget(circle, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(transportGradeText(name, u"transportGradeFeesName"_s, content, kTransportGradeInk,
                                            QFont::Black, 15));
        texts->addWidget(transportGradeText(feeText, u"transportGradeFeesFee"_s, content,
                                            hasFee ? TransportFeeKit::feeStoredColour
                                                   : TransportFeeKit::feeMissingColour,
                                            QFont::DemiBold, 13));
        row->addLayout(texts, 1);
        row->addWidget(NorvoWidgetKit::iconLabel(TransportFeeKit::editIcon(), 22, content), 0, Qt::AlignVCenter);

        const DocumentReference reference = link.document.reference();
        const QVariant storedFee = hasFee ? fee : QVariant();
        // The action can run long after this call, when links is gone, so it captures copies. The
        // page is the context of the coroutine's continuation, which is empty because the dialog's
        // result is not used here.
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, reference, name, storedFee] {
                                                  QCoro::connect(_TransportFeeEditDialog::open(this, reference, name,
                                                                                               storedFee),
                                                                 this, [] {});
                                              });
        card->setObjectName(u"transportGradeFeesStudent_"_s + id);
        m_list->addWidget(card);
    }
    DovraneListPage::showList(m_progress, m_message, m_scroll);
    Q_EMIT studentsShown();
}
