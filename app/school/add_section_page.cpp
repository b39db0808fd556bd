/*
 * Builds the form that adds a section to a grade row and runs its two asynchronous steps. The
 * constructor lays out the widgets and starts reading the grade row; until that read ends,
 * m_loading keeps the save button disabled and saveSection returns at once. The school and subject
 * that were read appear in the info card and go along with the typed name when the section is
 * saved. The page can be closed while either coroutine waits, so both check a QPointer before they
 * touch it again.
 */
#include "school/add_section_page.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "school/section_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AddSectionPage::AddSectionPage(QString gradeId, QString gradeName, QWidget *parent)
    : SectionNameForm(parent), m_gradeId(std::move(gradeId)), m_gradeName(std::move(gradeName))
{
    setObjectName(u"addSectionPage"_s);
    setAutoFillBackground(true);

    auto *bar = DovranePageBar::create(this, u"إضافة شعبة"_s, u"addSection"_s);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(14);

    auto *infoContent = new QWidget;
    auto *infoRow = new QHBoxLayout(infoContent);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(14);
    auto *icon = new QLabel(infoContent);
    // In its own colours: this standard icon is opaque, and tinting it gave a solid square.
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(QSize(28, 28), devicePixelRatioF()));
    infoRow->addWidget(icon, 0, Qt::AlignTop);
    auto *infoTexts = new QVBoxLayout;
    auto *grade = new QLabel(m_gradeName, infoContent);
    grade->setObjectName(u"addSectionGrade"_s);
    // The grade name is data, and a QLabel left on automatic format would render a name that looks
    // like HTML as markup.
    grade->setTextFormat(Qt::PlainText);
    QFont bold = grade->font();
    bold.setBold(true);
    grade->setFont(bold);
    m_info = new QLabel(infoContent);
    m_info->setObjectName(u"addSectionInfo"_s);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    infoTexts->addWidget(grade);
    infoTexts->addWidget(m_info);
    infoRow->addLayout(infoTexts, 1);
    column->addWidget(new DovraneWatermarkCard(infoContent));

    // m_save and m_name come from the base class and must exist by the connects below, so the
    // field is added first.
    addNameField(form, column, u"addSectionName"_s, u"addSectionSave"_s);
    column->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, [this] { saveSection(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        // Enter in the field does not pass through the save button, so disabling the button does
        // not stop it while the grade loads.
        if (!m_loading)
            saveSection();
    });

    // The form centred in the width, on the screen's own ground.
    form->setMaximumWidth(640);
    auto *centre = new QWidget;
    centre->setAttribute(Qt::WA_TranslucentBackground);
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addStretch(1);
    // The stretch of 100 against 1 on each side gives the form nearly the whole width until its
    // maximum stops it. At 1000 pixels the form takes 640 and about 180 remain on each side.
    centreRow->addWidget(form, 100);
    centreRow->addStretch(1);
    QScrollArea *scroll = DovraneScrollList::around(centre, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);

    updateState();
    QCoro::connect(loadGradeData(), this, [] {});
}

AddSectionPage::~AddSectionPage() = default;

void AddSectionPage::updateState()
{
    if (m_loading) {
        m_info->setText(u"جاري تحميل البيانات..."_s);
    } else {
        QStringList lines;
        if (!m_schoolName.isEmpty())
            lines << u"المدرسة: "_s + m_schoolName;
        if (!m_subject.isEmpty())
            lines << u"المادة: "_s + m_subject;
        m_info->setText(lines.join(u'\n'));
        // With neither school nor subject known the label is hidden, so no blank line stays under
        // the grade name.
        m_info->setVisible(!lines.isEmpty());
    }
    m_save->setText(m_saving ? u"جاري الحفظ..."_s : u"حفظ الشعبة"_s);
    m_save->setIcon(m_saving ? QIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_save->setEnabled(!m_loading && !m_saving);
}

QCoro::Task<> AddSectionPage::loadGradeData()
{
    QPointer self(this);
    std::optional<QVariantMap> row;
    try {
        row = co_await NorvoDocumentStore::get(u"grades"_s, m_gradeId);
    } catch (const std::exception &e) {
        // The section is then written without school and subject.
        qDebug().noquote() << "AddSectionPage:" << e.what();
    }
    if (!self)
        co_return;
    if (row) {
        m_schoolId = RecordText::of(*row, u"schoolId"_s);
        m_schoolName = RecordText::of(*row, u"schoolName"_s);
        m_subject = RecordText::of(*row, u"subject"_s);
    }
    // Reached after a found row, a missing row and a failed read alike, so the form becomes usable
    // in each case.
    m_loading = false;
    updateState();
    emit loaded();
}

QCoro::Task<> AddSectionPage::saveSection()
{
    if (m_saving || m_loading)
        co_return;
    QPointer self(this);
    const QString name = beginSave();
    if (name.isEmpty())
        co_return;
    QString failure;
    try {
        // After a failed or empty read these three values are empty strings, and the section is
        // still sent.
        const QVariantMap gradeRow{{u"schoolId"_s, m_schoolId}, {u"schoolName"_s, m_schoolName}, {u"subject"_s, m_subject}};
        co_await SectionService::addRosterSection(m_gradeId, m_gradeName, gradeRow, name);
    } catch (const NorvoError &e) {
        // These two codes concern the typed name, so their message is shown as it is; other errors
        // get the general save error text in front.
        failure = e.code() == SectionService::duplicateNameCode || e.code() == SectionService::emptyNameCode
            ? e.message()
            : u"حدث خطأ أثناء الحفظ: "_s + e.message();
    } catch (const std::exception &e) {
        qDebug().noquote() << "AddSectionPage:" << e.what();
        failure = u"حدث خطأ أثناء الحفظ: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // failure is still empty if nothing was thrown, which is how finishSave learns the outcome.
    finishSave(failure, u"تمت إضافة الشعبة بنجاح"_s);
}
