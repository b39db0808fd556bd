/*
 * Shows a live list of schools and adds the chosen one to a manager's user document. The stream
 * feeds showSchools(), which keeps a sorted copy, and rebuild() draws the whole list from that
 * copy, the manager row and the current choice. A tap goes through choose(), which stores the
 * choice and rebuilds, so the widgets hold no state that a redraw could lose. saveLink() computes
 * the new lists from the row handed over at opening, writes them, and closes the page on success.
 */
#include "manager/link_manager_school_page.h"

#include "dovrane_theme.h"
#include "services/firestore/field_value.h"
#include "services/firestore/set_options.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Opaque colours as alpha, red, green, blue: the leading FF is the alpha that QColor::fromRgba()
// keeps.
constexpr QRgb kManagerLinkGreen = 0xFF2E7D32;
constexpr QRgb kManagerLinkTint = 0xFFE8F1FB;

// The texts of a list value, every element kept; anything else gives none.
QStringList managerLinkTexts(const QVariant &value)
{
    // A value that is not a list ends in an empty result rather than a one-element one, so a
    // single bare text is not taken for a school.
    QStringList texts;
    if (!NorvoDocumentValues::isList(value))
        return texts;
    for (const QVariant &element : value.toList())
        texts << RecordText::of(element);
    return texts;
}

// The texts in order with repeats dropped, then the text at the end unless it is there already.
QStringList managerLinkUniqueWith(const QStringList &texts, const QString &added)
{
    // The first occurrence keeps its place: a, b, a with c added gives a, b, c; with b added it
    // gives a, b.
    QStringList unique;
    for (const QString &text : texts) {
        if (!unique.contains(text))
            unique << text;
    }
    if (!unique.contains(added))
        unique << added;
    return unique;
}

QString managerLinkSchoolTitle(const QVariantMap &school)
{
    // The trim only tests for blankness; a name that passes is returned with its own spaces. The
    // same title is shown on the card and handed to choose() as the school's name.
    const QString name = RecordText::of(school, u"name"_s);
    return name.trimmed().isEmpty() ? u"مدرسة بدون اسم"_s : name;
}

} // namespace

LinkManagerSchoolPage::LinkManagerSchoolPage(QString managerUid, QVariantMap managerRow, QWidget *parent)
    : QWidget(parent), m_managerUid(std::move(managerUid)), m_managerRow(std::move(managerRow))
{
    setObjectName(u"linkManagerSchoolPage"_s);
    // The body is built before the stream is connected, because both slots use m_progress,
    // m_message, m_scroll and m_list without a null check.
    DovraneListPage::frame(this, u"ربط المدير بمدرسة"_s, u"linkManager"_s,
                           DovraneListPage::liveBody(u"linkManager"_s, &m_progress, &m_message, &m_scroll, &m_list));
    m_stream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &LinkManagerSchoolPage::showSchools);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &LinkManagerSchoolPage::showError);
}

LinkManagerSchoolPage::~LinkManagerSchoolPage() = default;

QString LinkManagerSchoolPage::managerName(const QVariantMap &row)
{
    return RecordText::of(row, u"fullName"_s, RecordText::of(row, u"name"_s, u"مدير مدرسة"_s));
}

QStringList LinkManagerSchoolPage::currentSchoolIds(const QVariantMap &row)
{
    return managerLinkTexts(row.value(u"schoolIds"_s));
}

QStringList LinkManagerSchoolPage::linkedSchoolIds(const QVariantMap &row, const QString &schoolId)
{
    return managerLinkUniqueWith(currentSchoolIds(row), schoolId);
}

QStringList LinkManagerSchoolPage::linkedSchoolNames(const QVariantMap &row, const QString &schoolName)
{
    // Ids and names are made unique separately, so the two lists need not match by position. With
    // ids [a] and names [X], linking school b that is also named X gives ids [a, b] but names [X].
    return managerLinkUniqueWith(managerLinkTexts(row.value(u"schoolNames"_s)), schoolName);
}

void LinkManagerSchoolPage::showError(const QString &message)
{
    // Hides the list as well, so a message replaces schools already on screen. m_schools and the
    // choice are left alone, and a later showSchools() brings the list back.
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(u"حدث خطأ:\n"_s + message);
    m_message->show();
}

void LinkManagerSchoolPage::showSchools(const QList<QVariantMap> &schools)
{
    // Kept as a member because choose() redraws without a new read. The sort is stable, so schools
    // with equal names stay in the order they arrived.
    m_schools = schools;
    // Plain order of the character codes, no locale rules.
    std::stable_sort(m_schools.begin(), m_schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
        // By character code, "B" comes before "a", and a school whose name reads as empty comes
        // first.
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    m_progress->hide();
    rebuild();
}

void LinkManagerSchoolPage::rebuild()
{
    // The save button and its ring sit in the layout being cleared, so their pointers are reset
    // with it. On the empty-list return below they stay null, which refreshSaveButton() relies on.
    NorvoWidgetKit::clearLayout(m_list);
    m_save = nullptr;
    m_savingRing = nullptr;
    if (m_schools.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد مدارس حالياً"_s);
        m_message->show();
        return;
    }
    m_message->hide();

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(NorvoWidgetKit::boldLabel(u"ربط المدير بمدرسة"_s, header, 1.25));
    QLabel *name = NorvoWidgetKit::label(managerName(m_managerRow), u"linkManagerName"_s, header);
    headerColumn->addWidget(name);
    auto *headerCard = new DovraneWatermarkCard(header, QMargins(18, 16, 18, 16), Qt::white, std::nullopt, 20);
    headerCard->setObjectName(u"linkManagerHeader"_s);
    m_list->addWidget(headerCard);
    m_list->addWidget(NorvoWidgetKit::label(
        u"اختر المدرسة التي تريد ربط هذا المدير بها. بعد الربط سيحفظ النظام schoolIds داخل حساب المدير."_s,
        u"linkManagerNotice"_s, nullptr));
    QLabel *heading = NorvoWidgetKit::boldLabel(u"المدارس"_s, nullptr, 1.1);
    heading->setObjectName(u"linkManagerSchoolsHeading"_s);
    m_list->addWidget(heading);

    // Read from the row given to the constructor, which is const, so the "linked" marks do not
    // change while the page is open.
    const QStringList linked = currentSchoolIds(m_managerRow);
    for (int i = 0; i < m_schools.size(); ++i) {
        const QVariantMap &school = m_schools.at(i);
        const QString id = RecordText::documentId(school);
        const QString title = managerLinkSchoolTitle(school);
        // The suffix is the position in the sorted list and can move to another school after an
        // update; the radio's schoolId property carries the identity.
        const QString suffix = u"_"_s + QString::number(i);
        const bool isLinked = linked.contains(id);
        // With nothing chosen yet the optional is empty and no card is marked. Comparing by id
        // keeps the choice on the right school when the order changes.
        const bool chosen = m_chosenId && *m_chosenId == id;

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *radio = new QRadioButton(content);
        radio->setObjectName(u"linkManagerSchool_"_s + QString::number(i));
        radio->setProperty("schoolId", id);
        // Each radio has its own parent widget, so Qt's automatic exclusivity does not link them.
        // Only this comparison, repeated on every rebuild, leaves a single one checked.
        radio->setChecked(chosen);
        // Listens to clicked, which setChecked() does not emit, so drawing the list cannot call
        // choose() again. The id and title are captured by value because `school` refers into
        // m_schools, which the next update replaces.
        connect(radio, &QRadioButton::clicked, this, [this, id, title] { choose(id, title); });
        row->addWidget(radio, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, content);
        titleLabel->setObjectName(u"linkManagerSchoolTitle"_s + suffix);
        texts->addWidget(titleLabel);
        const QString location = RecordText::of(school, u"location"_s);
        if (!location.isEmpty())
            texts->addWidget(
                NorvoWidgetKit::label(u"الموقع: "_s + location, u"linkManagerSchoolLocation"_s + suffix, content));
        if (isLinked) {
            QLabel *linkedLabel =
                NorvoWidgetKit::label(u"مرتبطة بهذا المدير حالياً"_s, u"linkManagerSchoolLinked"_s + suffix, content);
            linkedLabel->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kManagerLinkGreen).name()));
            texts->addWidget(linkedLabel);
        }
        row->addLayout(texts, 1);
        auto *icon = new QLabel(content);
        icon->setObjectName(u"linkManagerSchoolIcon"_s + suffix);
        icon->setProperty("linked", isLinked);
        icon->setPixmap(style()->standardIcon(isLinked ? QStyle::SP_DialogApplyButton : QStyle::SP_DirHomeIcon).pixmap(26, 26));
        row->addWidget(icon, 0, Qt::AlignTop);
        // A tap on the card does the same as its radio. Only the chosen card gets the tint and a
        // blue border.
        auto *card = new DovraneWatermarkCard(
            content, QMargins(14, 12, 14, 12), chosen ? QColor::fromRgba(kManagerLinkTint) : QColor(Qt::white),
            chosen ? std::optional<QColor>(QColor::fromRgba(DovraneTheme::blue)) : std::nullopt, 16,
            [this, id, title] { choose(id, title); });
        card->setObjectName(u"linkManagerSchoolCard"_s + suffix);
        card->setProperty("chosen", chosen);
        m_list->addWidget(card);
    }

    auto *saveRow = new QWidget;
    auto *saveLayout = new QHBoxLayout(saveRow);
    saveLayout->setContentsMargins(0, 8, 0, 0);
    m_savingRing = DovraneListPage::progress(u"linkManagerSaving"_s, saveRow);
    m_savingRing->setMaximumWidth(40);
    saveLayout->addWidget(m_savingRing);
    m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ الربط"_s, saveRow);
    m_save->setObjectName(u"linkManagerSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    // The coroutine's end needs no handling here; saveLink() reports its own outcome by snack bar
    // and signal.
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(saveLink(), this, [] {}); });
    saveLayout->addWidget(m_save, 1);
    m_list->addWidget(saveRow);
    m_list->addStretch(1);
    // m_saving outlives the widgets, so a list update that arrives during a save gives the new
    // button the disabled "saving" look again.
    refreshSaveButton();
    m_scroll->show();
}

void LinkManagerSchoolPage::choose(const QString &id, const QString &name)
{
    // Both values are set before the rebuild, which reads m_chosenId to mark the card.
    m_chosenId = id;
    m_chosenName = name;
    rebuild();
}

void LinkManagerSchoolPage::refreshSaveButton()
{
    // One check covers the ring too, since rebuild() creates and clears the two pointers together.
    if (!m_save)
        return;
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? u"جاري الحفظ..."_s : u"حفظ الربط"_s);
    m_savingRing->setVisible(m_saving);
}

QCoro::Task<> LinkManagerSchoolPage::saveLink()
{
    // The flag is set before the first suspension, so a second call during a save ends here,
    // without emitting saveFinished().
    if (m_saving)
        co_return;
    // The page can be destroyed while the write is awaited; after that point members may be
    // touched only if this pointer is still set.
    QPointer self(this);
    if (!m_chosenId) {
        NorvoSnackBar::show(this, u"اختر المدرسة أولاً"_s);
        emit saveFinished();
        co_return;
    }
    m_saving = true;
    refreshSaveButton();
    const QString managerUid = m_managerUid;
    bool saved = false;
    try {
        // Both lists are written whole. With ids [a, b], choosing c writes [a, b, c]; choosing b
        // writes [a, b] again, with a new updatedAt.
        QVariantMap data{
            {u"schoolIds"_s, QVariant(linkedSchoolIds(m_managerRow, *m_chosenId)).toList()},
            {u"schoolNames"_s, QVariant(linkedSchoolNames(m_managerRow, m_chosenName.value_or(QString()))).toList()},
            {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        };
        co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(managerUid).set(std::move(data),
                                                                                            SetOptions{true});
        // Reached only when the awaited write did not throw, so a failure skips the closing step
        // below and leaves the page open with its choice for another try.
        saved = true;
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"حدث خطأ أثناء الربط: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // The button is freed before the signal goes out, so a listener sees isSaving() as false.
    m_saving = false;
    refreshSaveButton();
    emit saveFinished();
    if (saved) {
        NorvoSnackBar::show(this, u"تم ربط المدير بالمدرسة"_s);
        // Without a navigator above it the page simply stays open. Closing is the last step, so
        // nothing touches the page afterwards.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    }
}
