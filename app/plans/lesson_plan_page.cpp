/*
 * Shows a teacher's daily lesson entries and lets the teacher, or a manager acting for one, add
 * preparations and quizzes, delete entries and mark them done. The page owns the choices and
 * texts; the add form edits them in place and asks the page to save, so the page's values must be
 * changed before the form is refreshed. A save checks the input, copies what it will write, reads
 * the school's approval switch, stores the entry, and then either files an approval request or
 * notifies the section's students. The coroutines may outlive the page, so each takes a guarded
 * pointer and tests it before touching the page after a wait. One saving flag spans the whole save
 * and blocks a second one.
 */
#include "plans/lesson_plan_page.h"

#include "dovrane_theme.h"
#include "plans/lesson_plan_choosers.h"
#include "plans/notice_record.h"
#include "school/dovrane_structure_icons.h"
#include "services/firebase_auth.h"
#include "services/auth_service.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/document_snapshot.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/teacher_submission_control_service.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Named rather than anonymous: the app is compiled in unity batches.
namespace LessonPlanEntryParts {

// Stands in when a manager's arguments carry a blank teacher name, and when a profile has neither
// a name nor an account display name to offer.
const QString kTeacherFallbackName = u"مدرس"_s;
// These three words are stored in each entry's entryType and compared again when an entry is
// marked done, so changing one would stop records already stored from matching.
const QString kPreparation = u"preparation"_s;
const QString kQuiz = u"quiz"_s;
const QString kExam = u"exam"_s;

// Any type other than quiz or exam gets the preparation label, the same rule _saveLessonPlan()
// uses to decide that an entry is a preparation.
QString typeLabelOf(const QString &entryType)
{
    if (entryType == kQuiz)
        return u"كوز"_s;
    if (entryType == kExam)
        return u"امتحان"_s;
    return u"تحضير"_s;
}

// A camera drawn in one colour: the toolkit's standard icons have none.
QIcon cameraIcon(const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The body spans x 4 to 44 and y 14 to 42. The bump drawn next spans y 8 to 16 and overlaps it
    // by 2, so no gap shows between the two.
    painter.drawRoundedRect(QRectF(4, 14, 40, 28), 6, 6);
    painter.drawRect(QRectF(16, 8, 16, 8));
    // A white disc of radius 9 under a coloured one of radius 5.5 leaves a white ring 3.5 wide,
    // which reads as the lens.
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(24, 28), 9, 9);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(24, 28), 5.5, 5.5);
    // Painting has to be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// A page number as the checks take it: the trimmed text as an integer of at least 1.
std::optional<int> pageNumberOf(const QString &text)
{
    bool ok = false;
    // toInt() reports failure for empty text and for numbers too large for an int, so both end as
    // no number, as does "0" through the range test. " 12 " gives 12.
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = NorvoWidgetKit::boldLabel(text, parent);
    label->setStyleSheet(u"color: #0C3152;"_s);
    return label;
}

// The add dialog's content: the entry type, the selection, the date, the texts, the pages, the
// sender and the buttons. The texts and choices live in the screen's state, which outlives the
// dialog; the form only shows and edits them.
class _AddEntryForm : public QWidget
{
public:
    // The page must outlive the form, since the form keeps no copy of the entry and reads and
    // writes the page's fields directly.
    _AddEntryForm(LessonPlanPage *page, QDialog *dialog);

    // The parts that follow the entry type: the date, the details' label and hint, the reason,
    // the pages.
    void refreshType();
    // Keeps the choosers above `from` and makes the ones from it down anew (0 school, 1 grade,
    // 2 section, 3 subject).
    void rebuildSelection(int from);
    // Disables the save button and runs its ring while a save is under way; the page calls it
    // through setSaving().
    void setSaving(bool saving);

private:
    QCoro::Task<> pickDate();
    void addChooser(int level);

    LessonPlanPage *const m_page;
    QDialog *const m_dialog;
    QPushButton *m_preparation = nullptr;
    QPushButton *m_quiz = nullptr;
    QVBoxLayout *m_selection = nullptr;
    // The index is the level: 0 school, 1 grade, 2 section, 3 subject. rebuildSelection() cuts
    // from the end, so a level is present only when all the levels before it are.
    QList<QPointer<QWidget>> m_choosers; // by level
    QWidget *m_dateBox = nullptr;
    QLabel *m_dateLabel = nullptr;
    QPushButton *m_date = nullptr;
    QLabel *m_detailsLabel = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QWidget *m_reasonBox = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QWidget *m_pagesBox = nullptr;
    QLineEdit *m_fromPage = nullptr;
    QLineEdit *m_toPage = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_saveText = nullptr;
    DovraneBusyRing *m_saveRing = nullptr;
};

// Builds the static parts first, filling each text box from the page before connecting it, and
// then lets rebuildSelection(), refreshType() and setSaving() bring the variable parts in line
// with the page. Those three use widgets made earlier in the constructor, so they have to stay
// last.
_AddEntryForm::_AddEntryForm(LessonPlanPage *page, QDialog *dialog) : QWidget(dialog), m_page(page), m_dialog(dialog)
{
    // LessonPlanPage::addForm() finds the form by this name; the two must be changed together.
    setObjectName(u"lessonPlanAddForm"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(8);
    auto *scroll = DovraneScrollList::around(content, this);
    scroll->setObjectName(u"lessonPlanAddScroll"_s);
    scroll->setMinimumHeight(560);
    outer->addWidget(scroll, 1);

    // The entry type.
    column->addWidget(sectionTitle(u"نوع الإدخال"_s, content));
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    auto *types = new QButtonGroup(this);
    types->setExclusive(true);
    const auto typeButton = [&](const QString &text, const QString &name, const QString &type) {
        auto *button = new QPushButton(text, content);
        button->setObjectName(name);
        button->setCheckable(true);
        DovraneTheme::setVariant(button, u"outlined"_s);
        types->addButton(button);
        typeRow->addWidget(button, 1);
        // The button does not change the form itself: the page stores the type and then calls
        // refreshType(), so the choice and what is shown come from one place.
        connect(button, &QPushButton::clicked, this, [this, type] { m_page->setEntryType(type); });
        return button;
    };
    m_preparation = typeButton(u"تحضير"_s, u"lessonPlanTypePreparation"_s, kPreparation);
    m_quiz = typeButton(u"كوز"_s, u"lessonPlanTypeQuiz"_s, kQuiz);
    column->addLayout(typeRow);

    // The selection: fixed fields in proxy mode, the choosers otherwise.
    auto *selection = new QWidget(content);
    selection->setObjectName(u"lessonPlanSelection"_s);
    selection->setAttribute(Qt::WA_TranslucentBackground);
    m_selection = new QVBoxLayout(selection);
    m_selection->setContentsMargins(0, 4, 0, 4);
    m_selection->setSpacing(10);
    column->addWidget(selection);

    // The date of a quiz or an exam.
    m_dateBox = new QWidget(content);
    m_dateBox->setAttribute(Qt::WA_TranslucentBackground);
    auto *dateColumn = new QVBoxLayout(m_dateBox);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    dateColumn->setSpacing(6);
    m_date = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), m_dateBox);
    m_date->setObjectName(u"lessonPlanDate"_s);
    DovraneTheme::setVariant(m_date, u"outlined"_s);
    m_dateLabel = NorvoWidgetKit::fieldLabel(QString(), m_date, m_dateBox);
    m_dateLabel->setObjectName(u"lessonPlanDateLabel"_s);
    dateColumn->addWidget(m_dateLabel);
    dateColumn->addWidget(m_date);
    connect(m_date, &QPushButton::clicked, this, [this] { QCoro::connect(pickDate(), this, [] {}); });
    column->addWidget(m_dateBox);

    // The details.
    m_details = new QPlainTextEdit(content);
    m_details->setObjectName(u"lessonPlanDetails"_s);
    NorvoWidgetKit::setUpTextBox(m_details, 8, 8);
    m_detailsLabel = NorvoWidgetKit::fieldLabel(QString(), m_details, content);
    m_detailsLabel->setObjectName(u"lessonPlanDetailsLabel"_s);
    column->addWidget(m_detailsLabel);
    column->addWidget(m_details);
    m_details->setPlainText(page->m_details);
    // Each edit goes straight to the page, so a save needs to collect nothing from the form and
    // the text is still there if the form closes while a save runs.
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] { m_page->m_details = m_details->toPlainText(); });

    // The reason the manager and the supervisors read when the school asks for approval.
    m_reasonBox = new QWidget(content);
    m_reasonBox->setAttribute(Qt::WA_TranslucentBackground);
    auto *reasonColumn = new QVBoxLayout(m_reasonBox);
    reasonColumn->setContentsMargins(0, 0, 0, 0);
    reasonColumn->setSpacing(6);
    m_reason = new QPlainTextEdit(m_reasonBox);
    m_reason->setObjectName(u"lessonPlanReason"_s);
    m_reason->setPlaceholderText(u"اكتب السبب الذي سيظهر للمدير والمتابعة"_s);
    NorvoWidgetKit::setUpTextBox(m_reason, 2, 2);
    reasonColumn->addWidget(NorvoWidgetKit::fieldLabel(u"سبب طلب الموافقة"_s, m_reason, m_reasonBox));
    reasonColumn->addWidget(m_reason);
    m_reason->setPlainText(page->m_reason);
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { m_page->m_reason = m_reason->toPlainText(); });
    column->addWidget(m_reasonBox);

    // The pages of a preparation.
    m_pagesBox = new QWidget(content);
    m_pagesBox->setAttribute(Qt::WA_TranslucentBackground);
    auto *pagesColumn = new QVBoxLayout(m_pagesBox);
    pagesColumn->setContentsMargins(0, 0, 0, 0);
    pagesColumn->setSpacing(6);
    auto *pagesRow = new QHBoxLayout;
    pagesRow->setSpacing(10);
    const auto pageField = [&](const QString &label, const QString &name, const QString &text) {
        auto *box = new QLineEdit(m_pagesBox);
        box->setObjectName(name);
        // Only the digits 0 to 9 can be typed, and an empty field is allowed while editing. "0"
        // also passes here and is refused at saving by pageNumberOf().
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), box));
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        NorvoWidgetKit::setUpTextBox(box);
        box->setText(text);
        auto *fieldColumn = new QVBoxLayout;
        fieldColumn->setSpacing(6);
        fieldColumn->addWidget(NorvoWidgetKit::fieldLabel(label, box, m_pagesBox));
        fieldColumn->addWidget(box);
        pagesRow->addLayout(fieldColumn, 1);
        return box;
    };
    m_fromPage = pageField(u"من صفحة"_s, u"lessonPlanFromPage"_s, page->m_fromPage);
    m_toPage = pageField(u"إلى صفحة"_s, u"lessonPlanToPage"_s, page->m_toPage);
    connect(m_fromPage, &QLineEdit::textChanged, this, [this](const QString &text) { m_page->m_fromPage = text; });
    connect(m_toPage, &QLineEdit::textChanged, this, [this](const QString &text) { m_page->m_toPage = text; });
    pagesColumn->addLayout(pagesRow);
    pagesColumn->addWidget(NorvoWidgetKit::label(
        u"مدى الصفحات إجباري للتحضير حتى تتمكن اللجنة من قياس الإنجاز الفعلي مقابل الخطة الشهرية."_s,
        u"lessonPlanPagesNote"_s, m_pagesBox));
    column->addWidget(m_pagesBox);

    // The sender.
    auto *sender = new QWidget;
    auto *senderRow = new QHBoxLayout(sender);
    senderRow->setContentsMargins(0, 0, 0, 0);
    senderRow->setSpacing(8);
    senderRow->addWidget(sectionTitle(u"المرسل"_s, sender));
    // The name is taken once, when the form is made. The add button stays disabled until the
    // profile has loaded, so the name is settled by then.
    auto *senderName = NorvoWidgetKit::label(page->m_teacherName, u"lessonPlanSenderName"_s, sender);
    senderRow->addWidget(senderName, 1);
    auto *senderCard = new DovraneWatermarkCard(sender, QMargins(14, 10, 14, 10), QColor(0xF3, 0xF7, 0xFB),
                                                std::nullopt, 14);
    senderCard->setObjectName(u"lessonPlanSender"_s);
    column->addWidget(senderCard);
    column->addStretch(1);

    // The buttons, below the scrolling part.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, this);
    cancel->setObjectName(u"lessonPlanCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    // Closing emits finished(), which deletes the dialog. The typed texts stay on the page until
    // _showAddDialog() resets them for the next entry.
    connect(cancel, &QPushButton::clicked, m_dialog, [this] { m_dialog->done(QDialog::Rejected); });
    buttons->addWidget(cancel);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"lessonPlanSave"_s);
    m_save->setMinimumSize(140, 42);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    // The button's face is a layout with a ring and a label in it, because both must be able to
    // change while a save runs; the button's own text stays empty.
    auto *saveRow = new QHBoxLayout(m_save);
    saveRow->setContentsMargins(14, 4, 14, 4);
    saveRow->setSpacing(8);
    m_saveRing = new DovraneBusyRing(Qt::white, 18, 2.2, m_save);
    m_saveRing->setObjectName(u"lessonPlanSaveRing"_s);
    m_saveText = NorvoWidgetKit::boldLabel(QString(), m_save);
    m_saveText->setObjectName(u"lessonPlanSaveText"_s);
    m_saveText->setStyleSheet(u"color: white; background: transparent;"_s);
    // Clicks and hovering on the text must reach the button beneath it.
    m_saveText->setAttribute(Qt::WA_TransparentForMouseEvents);
    saveRow->addStretch(1);
    saveRow->addWidget(m_saveRing);
    saveRow->addWidget(m_saveText);
    saveRow->addStretch(1);
    // The page is both the context and the captured pointer, because a successful save closes this
    // form's dialog while the coroutine is still finishing.
    connect(m_save, &QPushButton::clicked, m_page, [page = m_page] { QCoro::connect(page->_addLessonPlan(), page, [] {}); });
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    rebuildSelection(0);
    refreshType();
    // The dialog can be cancelled and opened again while a save is running; the new form then
    // starts with its button disabled, and setSaving(false) reaches it when that save ends.
    setSaving(page->m_saving);
}

// Reads the type and the date from the page and changes only what is shown, so it can be called
// after any change to either. Hidden boxes keep their contents.
void _AddEntryForm::refreshType()
{
    const QString type = m_page->m_entryType;
    for (auto [button, checked] : {std::pair{m_preparation, type == kPreparation}, std::pair{m_quiz, type == kQuiz}}) {
        // The group is exclusive, and Qt ignores a request to uncheck its checked button. Going
        // from preparation to quiz, the first call may do nothing, and checking the quiz button is
        // what clears the other.
        button->setChecked(checked);
        DovraneTheme::setVariant(button, checked ? u"filled"_s : u"outlined"_s);
    }

    const bool dated = m_page->needsAssessmentDate();
    m_dateBox->setVisible(dated);
    m_dateLabel->setText(type == kExam ? u"تاريخ الامتحان"_s : u"تاريخ الكوز"_s);
    m_date->setText(m_page->m_examDate ? LessonPlanPage::_formatExamDate(*m_page->m_examDate) : u"اختر التاريخ"_s);

    if (type == kQuiz) {
        m_detailsLabel->setText(u"تفاصيل الكوز"_s);
        m_details->setPlaceholderText(u"اكتب موضوع الكوز أو الفصول الداخلة وأي ملاحظات"_s);
    } else if (type == kExam) {
        m_detailsLabel->setText(u"تفاصيل الامتحان"_s);
        m_details->setPlaceholderText(u"اكتب موضوع الامتحان أو الفصول الداخلة وأي ملاحظات"_s);
    } else {
        m_detailsLabel->setText(u"تفاصيل التحضير"_s);
        m_details->setPlaceholderText(u"اكتب موضوع الدرس، الواجب، الصفحات، الملاحظات وأي تفاصيل يحتاجها الطالب"_s);
    }
    // Hidden in the cases where _submissionRequiresApproval() answers no without reading the
    // switch, a manager's entry and an exam. Otherwise the field is offered before the switch is
    // known, and is demanded at saving only if approval turns out to be needed.
    m_reasonBox->setVisible(!m_page->m_arguments.isManagerProxy && type != kExam);
    m_pagesBox->setVisible(type == kPreparation);
}

void _AddEntryForm::setSaving(bool saving)
{
    m_save->setEnabled(!saving);
    m_saveRing->setRunning(saving);
    m_saveText->setText(saving ? u"جاري الحفظ..."_s : u"حفظ"_s);
    // The button has no text of its own, so assistive tools are given the label's text, and it has
    // to be renewed at each change.
    m_save->setAccessibleName(m_saveText->text());
}

// The page's choices must already be updated when this runs, because they decide how far the chain
// goes. In proxy mode the fields are fixed and are made once, by the constructor's call with 0.
void _AddEntryForm::rebuildSelection(int from)
{
    // With four choosers and `from` 1, the subject, section and grade are removed in that order
    // and the school stays. The callbacks pass the level after their own, so a chooser is not
    // removed from inside its own callback.
    while (m_choosers.size() > from) {
        if (QWidget *chooser = m_choosers.takeLast()) {
            // Deletion waits for the event loop, so the old chooser is hidden at once to keep it
            // from standing beside its replacement.
            chooser->hide();
            chooser->deleteLater();
        }
    }
    if (m_page->m_arguments.isManagerProxy) {
        if (from == 0) {
            // The fixed school, grade, section and subject the manager's send page chose.
            const struct
            {
                QStyle::StandardPixmap icon;
                QString label;
                QString value;
                QString name;
            } fields[] = {
                {QStyle::SP_DirHomeIcon, u"المدرسة"_s, m_page->m_schoolName, u"lessonProxySchool"_s},
                {QStyle::SP_DirIcon, u"الصف"_s, m_page->m_gradeName, u"lessonProxyGrade"_s},
                {QStyle::SP_FileDialogListView, u"الشعبة"_s, m_page->m_sectionName, u"lessonProxySection"_s},
                {QStyle::SP_FileDialogContentsView, u"المادة"_s, m_page->m_subjectName, u"lessonProxySubject"_s},
            };
            for (const auto &field : fields) {
                QWidget *info = new LessonPlanParts::_ProxyInfoField(field.icon, field.label, field.value, field.name, this);
                m_selection->addWidget(info);
                m_choosers.append(info);
            }
        }
        return;
    }
    for (int level = from; level < 4; ++level) {
        // A level appears once the choices it depends on are made. With a school but no grade,
        // levels 0 and 1 are built and the loop stops at 2. When a dialog opens with school, grade
        // and section kept from the last one, all four are built in one pass.
        const bool shown = level == 0 || (level == 1 && !m_page->m_schoolId.isEmpty())
                           || (level == 2 && !m_page->m_schoolId.isEmpty() && !m_page->m_gradeName.isEmpty())
                           || (level == 3 && !m_page->m_destinationKey.isEmpty());
        if (!shown)
            break;
        addChooser(level);
    }
}

// Each callback first stores the choice through the page, which clears the narrower ones, and then
// rebuilds the levels below. The other order would build choosers for the old choice.
void _AddEntryForm::addChooser(int level)
{
    // The choosers load in the background and call back later; the guarded pointer drops a choice
    // that arrives when the form is gone.
    QPointer form(this);
    QWidget *chooser = nullptr;
    switch (level) {
    case 0:
        chooser = new LessonPlanParts::_SchoolSelector(
            m_page->m_schoolId,
            [form](QString id, QString name) {
                if (!form)
                    return;
                form->m_page->chooseSchool(id, name);
                // value(0) gives a null pointer if the list is still empty, and the cast passes
                // the null on, so a choice reported before the chooser is in the list is still
                // handled.
                if (auto *school = qobject_cast<LessonPlanParts::_SchoolSelector *>(form->m_choosers.value(0).data()))
                    school->setCurrentSchoolId(id);
                // chooseSchool() has just emptied the grade and the section, so this makes a fresh
                // grade chooser and stops before the section.
                form->rebuildSelection(1);
            },
            this);
        break;
    case 1:
        chooser = new LessonPlanParts::_GradeSelector(m_page->m_schoolId, m_page->m_gradeName,
                                                      [form](QString grade) {
                                                          if (!form)
                                                              return;
                                                          form->m_page->chooseGrade(grade);
                                                          form->rebuildSelection(2);
                                                      },
                                                      this);
        break;
    case 2:
        chooser = new LessonPlanParts::_DestinationSelector(m_page->m_schoolId, m_page->m_gradeName,
                                                            m_page->m_destinationKey,
                                                            [form](QString key, QString label) {
                                                                if (!form)
                                                                    return;
                                                                // The subject is kept while the teacher moves
                                                                // between sections of one grade; the new subject
                                                                // chooser receives its id as the current choice. A
                                                                // change of grade or school has already cleared it.
                                                                form->m_page->chooseSection(key, label, true);
                                                                form->rebuildSelection(3);
                                                            },
                                                            this);
        break;
    default:
        // The subjects depend on the section id alone, so it is taken out of the destination key
        // instead of passing the key.
        chooser = new LessonPlanParts::_TeacherSubjectSelector(
            m_page->m_schoolId, m_page->m_gradeName, LessonPlanPage::sectionIdOfKey(m_page->m_destinationKey),
            m_page->m_subjectId,
            [form](QString id, QString name) {
                if (form)
                    form->m_page->chooseSubject(id, name);
            },
            this);
        break;
    }
    // Choosers are added from the highest level down, so appending keeps both the layout and the
    // list in level order.
    m_selection->addWidget(chooser);
    m_choosers.append(chooser);
}

// Waits for the picker without blocking, then stores the date on the page and refreshes the form.
// A cancelled picker leaves the earlier date as it was.
QCoro::Task<> _AddEntryForm::pickDate()
{
    QPointer form(this);
    const QDate today = NorvoClock::now().toLocalTime().date();
    NorvoDatePicker::Options options;
    options.initial = m_page->m_examDate.value_or(today);
    // From the first day of last year to the first day of the third year ahead: on 10 June 2025
    // that is 1 January 2024 to 1 January 2028.
    options.first = QDate(today.year() - 1, 1, 1);
    options.last = QDate(today.year() + 3, 1, 1);
    options.helpText = m_dateLabel->text();
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    const std::optional<QDate> picked = co_await NorvoDatePicker::pick(m_dialog, options);
    // The add dialog may have closed while the picker was open; the form has to be tested before
    // m_page is read through it.
    if (!form || !picked)
        co_return;
    m_page->m_examDate = *picked;
    refreshType();
}

} // namespace LessonPlanEntryParts

using namespace LessonPlanEntryParts;

// ---------------------------------------------------------------------------------------------
// The screen

LessonPlanPage::LessonPlanPage(LessonPlanPageArguments arguments, QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments))
{
    setObjectName(u"lessonPlanPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);

    // A manager's choices come from the arguments and need no profile, so the page is ready at
    // once. Without these values the title built below would lack the teacher's name.
    if (m_arguments.isManagerProxy) {
        const QString name = m_arguments.teacherName.trimmed();
        m_teacherName = name.isEmpty() ? kTeacherFallbackName : name;
        m_schoolId = m_arguments.schoolId;
        m_schoolName = m_arguments.schoolName;
        m_gradeName = m_arguments.gradeName;
        m_subjectId = m_arguments.subjectId;
        m_subjectName = m_arguments.subjectName;
        const QString sectionId = m_arguments.sectionId.trimmed();
        const QString sectionName = m_arguments.sectionName.trimmed();
        // The key is set only when both parts are present. Otherwise it stays empty, and an empty
        // key means that no section is chosen.
        if (!sectionId.isEmpty() && !sectionName.isEmpty()) {
            m_destinationKey = destinationKeyOf(sectionId, sectionName);
            m_sectionName = sectionName;
        }
        m_loading = false;
    }

    // The widgets have to exist before the profile is loaded: with nobody signed in,
    // _loadTeacherProfile() goes straight to setLoading(), which uses the add button.
    buildUi();
    startList();
    if (!m_arguments.isManagerProxy)
        QCoro::connect(_loadTeacherProfile(), this, [] {});
}

// The dialog goes with the screen (it was made for it); the toast leaves with it.
LessonPlanPage::~LessonPlanPage()
{
    // The text is compared because the toast may since have been given another message; one that
    // no longer shows this page's text is left alone.
    if (m_toast && m_toast->text() == m_toastText)
        m_toast->hide();
}

// Makes the bar, the empty list body and the floating add button. The camera button exists only
// for a teacher's own page, so m_cameraButton is null in proxy mode and other code has to test it.
void LessonPlanPage::buildUi()
{
    const QString title = m_arguments.isManagerProxy ? u"إرسال مدرسي - "_s + m_teacherName : u"اليومي والكوز"_s;
    auto *bar = DovranePageBar::create(this, title, u"lessonPlan"_s);
    if (!m_arguments.isManagerProxy) {
        m_cameraButton = new QToolButton(this);
        m_cameraButton->setObjectName(u"lessonPlanCamera"_s);
        m_cameraButton->setToolTip(u"توثيق الدرس"_s);
        m_cameraButton->setAccessibleName(u"توثيق الدرس"_s);
        m_cameraButton->setIcon(cameraIcon(QColor::fromRgb(DovraneTheme::navy)));
        m_cameraButton->setIconSize(QSize(26, 26));
        m_cameraButton->setAutoRaise(true);
        m_cameraButton->setCursor(Qt::PointingHandCursor);
        connect(m_cameraButton, &QToolButton::clicked, this, [this] { _showLessonMediaDialog(); });
        bar->addWidget(m_cameraButton);
    }

    m_listBody = new QWidget;
    m_listBody->setObjectName(u"lessonPlanListBody"_s);
    m_listBody->setAttribute(Qt::WA_TranslucentBackground);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(m_listBody, 0.045, 0.78, this), 1);

    // The button is a direct child of the page and in no layout, which lets it float over the
    // list; placeAddButton() has to position it by hand.
    m_addButton = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white),
                                  u"إضافة"_s, this);
    m_addButton->setObjectName(u"lessonPlanAdd"_s);
    DovraneTheme::setVariant(m_addButton, u"filled"_s);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setMinimumHeight(48);
    connect(m_addButton, &QPushButton::clicked, this, [this] { _showAddDialog(); });
    // Applies the loading state to the buttons that were just made; it cannot be called earlier,
    // because it uses the add button without a test.
    setLoading(m_loading);
    placeAddButton();
}

void LessonPlanPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeAddButton();
    // Coming back to the page shows it again, and the dialog must not open by itself a second
    // time.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_arguments.isManagerProxy && m_arguments.openAddOnStart) {
        // Right after the first frame, while the screen is still shown.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                _showAddDialog();
        });
    }
}

void LessonPlanPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Floating at the bottom of the end side (the left, right to left), above the list.
void LessonPlanPage::placeAddButton()
{
    // The button takes its preferred size but at least 112 by 48, and stays 20 from the edges. On
    // a page 600 high, a button 48 high sits at y 532.
    m_addButton->resize(m_addButton->sizeHint().expandedTo(QSize(112, 48)));
    const int x = layoutDirection() == Qt::RightToLeft ? 20 : width() - m_addButton->width() - 20;
    m_addButton->move(x, height() - m_addButton->height() - 20);
    // Siblings created after the button would otherwise cover it.
    m_addButton->raise();
}

// Adding and documenting stay disabled while the profile loads, so that no entry is sent before
// the teacher's name is known.
void LessonPlanPage::setLoading(bool loading)
{
    m_loading = loading;
    m_addButton->setEnabled(!loading);
    if (m_cameraButton)
        m_cameraButton->setEnabled(!loading);
}

// The flag belongs to the page and not to the form, so it still holds when the dialog is closed
// during a save.
void LessonPlanPage::setSaving(bool saving)
{
    m_saving = saving;
    if (_AddEntryForm *form = addForm())
        form->setSaving(saving);
}

_AddEntryForm *LessonPlanPage::addForm() const
{
    // The form's class declares no meta-object of its own, so the search by type would accept
    // other widgets too; the object name is what singles out the form.
    return m_addDialog ? m_addDialog->findChild<_AddEntryForm *>(u"lessonPlanAddForm"_s) : nullptr;
}

// In proxy mode entries belong to the teacher the manager chose. A blank id there falls back to
// the signed-in user, and the result is empty when nobody is signed in.
QString LessonPlanPage::_effectiveTeacherUid() const
{
    if (m_arguments.isManagerProxy) {
        const QString id = m_arguments.teacherId.trimmed();
        if (!id.isEmpty())
            return id;
    }
    return NorvoDocumentStore::currentUserId();
}

LessonPlanPage::_SendOrigin LessonPlanPage::_sendOrigin() const
{
    // The values are matched to the struct's fields by position, and nearly all are strings, so a
    // swapped pair would compile and store the wrong data.
    return {_effectiveTeacherUid(), m_teacherName, m_schoolId, m_schoolName, m_gradeName, m_destinationKey, m_sectionName};
}

// These are the fields that say whose entry it is and where it goes. ownerId and teacherId get the
// same value, and the section id is cut out of the key here, so the key itself is not stored.
QVariantMap LessonPlanPage::_SendOrigin::fields() const
{
    return {
        {u"ownerId"_s, teacherId},
        {u"teacherId"_s, teacherId},
        {u"teacherName"_s, teacherName},
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, schoolName},
        {u"gradeName"_s, gradeName},
        {u"sectionId"_s, sectionIdOfKey(destinationKey)},
        {u"sectionName"_s, sectionName},
    };
}

// Finds the name that entries are signed with and then enables the buttons. It runs for a
// teacher's own page only; a manager's page has the name already.
QCoro::Task<> LessonPlanPage::_loadTeacherProfile()
{
    QPointer self(this);
    const QString uid = _effectiveTeacherUid();
    if (uid.isEmpty()) {
        setLoading(false);
        co_return;
    }
    // Held in a local so that the page is not touched during the wait. If the read fails, the name
    // is written back unchanged and the page becomes usable all the same.
    QString name = m_teacherName;
    try {
        const DocumentSnapshot profile = co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).get();
        const QVariantMap data = profile.data().value_or(QVariantMap());
        QString fallback = kTeacherFallbackName;
        if (const auto user = AuthService::auth().currentUser()) {
            if (const std::optional<QString> displayName = user->displayName())
                fallback = *displayName;
        }
        // The order is fullName, then name, then the account's display name, then the fixed
        // fallback. A profile that does not exist reads as an empty map and so goes on to the last
        // two.
        name = RecordText::of(data, u"fullName"_s, RecordText::of(data, u"name"_s, fallback));
    } catch (const std::exception &error) {
        qDebug().noquote() << "LessonPlanPage:" << NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    m_teacherName = name;
    setLoading(false);
}

// ---------------------------------------------------------------------------------------------
// The shared choices

void LessonPlanPage::chooseSchool(const QString &schoolId, const QString &schoolName)
{
    // The choices narrow from school to grade to section and subject, and changing one clears
    // everything below it. Otherwise an entry could be saved with a grade or subject of the
    // previous school.
    m_schoolId = schoolId;
    m_schoolName = schoolName;
    m_gradeName.clear();
    m_subjectId.clear();
    m_subjectName.clear();
    m_destinationKey.clear();
    m_sectionName.clear();
}

void LessonPlanPage::chooseGrade(const QString &gradeName)
{
    m_gradeName = gradeName;
    m_subjectId.clear();
    m_subjectName.clear();
    m_destinationKey.clear();
    m_sectionName.clear();
}

void LessonPlanPage::chooseSection(const QString &destinationKey, const QString &label, bool keepSubject)
{
    // The key carries the section id for queries and records; the label is what is shown and
    // stored as the section's name. Both must be set together, as the save refuses an entry that
    // lacks either.
    m_destinationKey = destinationKey;
    m_sectionName = label;
    if (!keepSubject) {
        m_subjectId.clear();
        m_subjectName.clear();
    }
}

void LessonPlanPage::chooseSubject(const QString &subjectId, const QString &subjectName)
{
    m_subjectId = subjectId;
    m_subjectName = subjectName;
}

void LessonPlanPage::setEntryType(const QString &entryType)
{
    // The type and the cleared date have to be in place before refreshType(), which reads both
    // from the page. Clearing keeps a date picked for a quiz from lingering when the entry turns
    // into a preparation.
    m_entryType = entryType;
    if (!needsAssessmentDate())
        m_examDate.reset();
    if (_AddEntryForm *form = addForm())
        form->refreshType();
}

// ---------------------------------------------------------------------------------------------
// Keys and dates

QString LessonPlanPage::destinationKeyOf(const QString &sectionId, const QString &sectionName)
{
    return LessonPlanParts::destinationKey(sectionId, sectionName);
}

QString LessonPlanPage::sectionIdOfKey(const QString &destinationKey)
{
    return LessonPlanParts::sectionIdOfKey(destinationKey);
}

QString LessonPlanPage::_formatExamDate(const QDate &date)
{
    // Day first and padded with zeros, for people to read: 5 March 2025 gives "05/03/2025".
    return u"%1/%2/%3"_s.arg(date.day(), 2, 10, QChar(u'0')).arg(date.month(), 2, 10, QChar(u'0')).arg(date.year());
}

QString LessonPlanPage::examDateText(const QDate &date)
{
    // The stored form, year first with a midnight time and no time zone: 5 March 2025 gives
    // "2025-03-05T00:00:00.000". Such texts sort in date order.
    return u"%1-%2-%3T00:00:00.000"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

// ---------------------------------------------------------------------------------------------
// The add dialog

void LessonPlanPage::_showAddDialog()
{
    // One add dialog at a time: all forms would edit the same fields of the page, so an open one
    // is brought forward and its texts are not reset.
    if (m_addDialog) {
        m_addDialog->raise();
        m_addDialog->activateWindow();
        return;
    }
    // The texts, type, date and pages start afresh. The approval reason is not among them: it
    // survives a cancelled dialog and is cleared after a successful save.
    m_details.clear();
    m_entryType = kPreparation;
    m_examDate.reset();
    m_fromPage.clear();
    m_toPage.clear();
    if (m_arguments.isManagerProxy) {
        // The arguments are copied in again because a finished save clears the subject name, and
        // the manager has no chooser to pick it again.
        m_subjectName = m_arguments.subjectName;
        m_subjectId = m_arguments.subjectId;
        m_schoolId = m_arguments.schoolId;
        m_schoolName = m_arguments.schoolName;
        m_gradeName = m_arguments.gradeName;
        const QString sectionId = m_arguments.sectionId.trimmed();
        m_sectionName = m_arguments.sectionName.trimmed();
        m_destinationKey = sectionId.isEmpty() ? QString() : destinationKeyOf(sectionId, m_sectionName);
    } else {
        // The school, grade and section of the last dialog stay chosen; the subject is chosen anew.
        m_subjectName.clear();
        m_subjectId.clear();
    }

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة يومي أو كوز"_s, u"lessonPlanAddDialog"_s);
    dialog->setMinimumWidth(480);
    // The form reads the page's fields while it is being built, so the resets above must come
    // first. The cast relies on the dialog having a vertical box layout.
    static_cast<QVBoxLayout *>(dialog->layout())->addWidget(new _AddEntryForm(this, dialog), 1);
    connect(dialog, &QDialog::finished, dialog, [dialog] { dialog->deleteLater(); });
    // Set before the dialog opens so that addForm() and _show() can find it. open() returns at
    // once, and the dialog deletes itself when finished.
    m_addDialog = dialog;
    dialog->open();
}

// Approval is needed when the school's switch for direct sending is off. Exams and managers'
// entries go out without it, and the switch is not read for them. A failed read throws, and the
// save then stops.
QCoro::Task<bool> LessonPlanPage::_submissionRequiresApproval(QString schoolId)
{
    if (isExam() || m_arguments.isManagerProxy)
        co_return false;
    const bool enabled = co_await TeacherSubmissionControlService::isGlobalEnabled(std::move(schoolId));
    co_return !enabled;
}

QCoro::Task<> LessonPlanPage::_addLessonPlan()
{
    // The second guard beside the disabled button; it holds for a form opened while an earlier
    // save is still running.
    if (m_saving)
        co_return;
    QPointer self(this);
    co_await _saveLessonPlan();
    if (!self)
        co_return;
    // The one place where saving is switched off, so the many early exits of _saveLessonPlan()
    // need not do it. An entry refused by the input checks never switched it on.
    if (m_saving)
        setSaving(false);
    emit saveFinished();
}

// Goes through input checks, a copy of the page's values, the approval switch, the stored entry,
// and then the request or the notices. Problems are shown as a toast and leave the dialog open
// with its texts, so the user can correct them and press again.
QCoro::Task<> LessonPlanPage::_saveLessonPlan()
{
    QPointer self(this);
    const QString details = m_details.trimmed();
    const QString reason = m_reason.trimmed();
    const QString subjectName = m_subjectName.trimmed();
    const QString entryType = m_entryType;
    const bool preparation = entryType != kQuiz && entryType != kExam;
    const std::optional<int> fromPage = pageNumberOf(m_fromPage);
    const std::optional<int> toPage = pageNumberOf(m_toPage);

    // The first rule that fails supplies the message, in the order of the form from top to bottom.
    // The order also matters to the code: the page numbers are compared only after both are known
    // to exist. Pages 12 to 10 are refused, 12 to 12 is accepted.
    QString refusal;
    if (m_schoolId.isEmpty())
        refusal = u"اختر المدرسة"_s;
    else if (m_gradeName.isEmpty())
        refusal = u"اختر الصف"_s;
    else if (m_destinationKey.isEmpty() || m_sectionName.trimmed().isEmpty())
        refusal = u"اختر الشعبة"_s;
    else if (subjectName.isEmpty())
        refusal = u"اختر المادة المرتبطة بك"_s;
    else if (details.isEmpty())
        refusal = entryType == kQuiz   ? u"اكتب تفاصيل الكوز"_s
                  : entryType == kExam ? u"اكتب تفاصيل الامتحان"_s
                                       : u"اكتب تفاصيل التحضير"_s;
    else if (preparation && !fromPage)
        refusal = u"اكتب صفحة بداية التحضير"_s;
    else if (preparation && !toPage)
        refusal = u"اكتب صفحة نهاية التحضير"_s;
    else if (preparation && *toPage < *fromPage)
        refusal = u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية"_s;
    else if (needsAssessmentDate() && !m_examDate)
        refusal = isExam() ? u"اختر تاريخ الامتحان"_s : u"اختر تاريخ الكوز"_s;
    if (!refusal.isEmpty()) {
        _show(refusal);
        co_return;
    }

    // Everything the save writes is taken now: the writes go on if the screen closes meanwhile.
    const _SendOrigin origin = _sendOrigin();
    const QString subjectId = m_subjectId;
    // A preparation gets no date, and the record then holds an explicit null instead of lacking
    // the field.
    const std::optional<QDate> examDate = needsAssessmentDate() ? m_examDate : std::nullopt;

    // On from the decision: a second press must not post the entry twice while the switch is read.
    setSaving(true);
    bool approval = false;
    try {
        approval = co_await _submissionRequiresApproval(origin.schoolId);
    } catch (const std::exception &error) {
        // When the switch cannot be read, nothing is stored: guessing could publish an entry that
        // needed approval.
        if (self)
            _show(u"تعذر التحقق من حالة الإرسال: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // This check cannot stand with the others above, because whether a reason is required is known
    // only once the switch has been read.
    if (approval && reason.isEmpty()) {
        if (self)
            _show(u"اكتب سبب طلب الموافقة"_s);
        co_return;
    }

    // A marker that the database replaces with its own time on writing, so the times do not depend
    // on the device's clock.
    const QVariant now = QVariant::fromValue(FieldValue::serverTimestamp());
    QVariantMap record = origin.fields();
    // An entry awaiting approval is stored as "pending" and unpublished, any other as "approved"
    // and published. The two fields must agree, since _toggleCompleted() accepts either as proof
    // of approval.
    record.insert(QVariantMap{
        {u"subject"_s, subjectName},
        {u"subjectName"_s, subjectName},
        {u"subjectId"_s, subjectId},
        {u"destinationType"_s, u"section"_s},
        {u"entryType"_s, entryType},
        {u"typeLabel"_s, typeLabelOf(entryType)},
        {u"examDate"_s, examDate ? QVariant(examDateText(*examDate)) : QVariant::fromValue(nullptr)},
        {u"note"_s, details},
        {u"approvalStatus"_s, approval ? u"pending"_s : u"approved"_s},
        {u"isPublished"_s, !approval},
        {u"isCompleted"_s, false},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    });
    if (preparation) {
        // Safe to dereference, as the checks refuse a preparation without both numbers. Other
        // types store no page fields at all.
        record.insert(u"fromPage"_s, *fromPage);
        record.insert(u"toPage"_s, *toPage);
    }
    if (approval) {
        record.insert(u"approvalRequestedAt"_s, now);
        record.insert(u"approvalReason"_s, reason);
    } else {
        record.insert(u"approvedAt"_s, now);
    }

    QString failure;
    try {
        // The entry is stored first because the approval request needs its id. The two writes are
        // separate, which is why a failed request has to undo the first one below.
        const DocumentReference created =
            co_await NorvoFirestoreCompat::instance().collection(kCollection).add(std::move(record));
        if (approval) {
            TeacherSubmissionControlService::ContentApprovalRequest request;
            request.entryType = entryType;
            // The request takes a date with a time, so the day is passed as its midnight in local
            // time.
            if (examDate)
                request.examDate = QDateTime(*examDate, QTime(0, 0));
            if (preparation) {
                request.fromPage = *fromPage;
                request.toPage = *toPage;
            }
            request.gradeName = origin.gradeName;
            request.note = details;
            request.planId = created.id();
            request.reason = reason;
            request.schoolId = origin.schoolId;
            request.schoolName = origin.schoolName;
            request.sectionId = sectionIdOfKey(origin.destinationKey);
            request.sectionName = origin.sectionName;
            request.subject = subjectName;
            request.teacherId = origin.teacherId;
            request.teacherName = origin.teacherName;
            // C++ does not allow co_await inside a catch block, so the error is kept here and the
            // removal is awaited after the block.
            std::exception_ptr refused;
            try {
                co_await TeacherSubmissionControlService::submitContentApprovalRequest(std::move(request));
            } catch (...) {
                refused = std::current_exception();
            }
            if (refused) {
                // No entry stays pending without its request.
                try {
                    co_await created.remove();
                } catch (const std::exception &error) {
                    // A failed removal is only logged; the user is told of the request's failure,
                    // which came first.
                    qDebug().noquote() << "LessonPlanPage:" << NorvoWidgetKit::errorText(error);
                }
                // Passes the request's error to the outer handler, so it is reported like a failed
                // save.
                std::rethrow_exception(refused);
            }
        }
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }

    // Students are told only of an entry that is stored and published. One awaiting approval stays
    // silent here.
    if (failure.isEmpty() && !approval) {
        // Not awaited, and started even when the screen has closed: the entry is published.
        auto notices = _sendLessonPlanNotification(origin.destinationKey, origin.sectionName, entryType, examDate,
                                                   origin.gradeName, details, origin.schoolId, origin.schoolName,
                                                   subjectName, origin.teacherId, origin.teacherName);
        // The application is the context, so sending does not end with the page; the page is
        // signalled only if it still exists.
        QCoro::connect(std::move(notices), qApp, [self] {
            if (self)
                emit self->noticesFinished();
        });
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        _show(u"حدث خطأ أثناء الحفظ: "_s + failure);
        co_return;
    }
    // The school, grade and section stay chosen, so that the next entry for the same class needs
    // fewer steps.
    m_details.clear();
    m_subjectName.clear();
    m_fromPage.clear();
    m_toPage.clear();
    m_reason.clear();
    // Closed before the toast is shown: _show() prefers a visible dialog, and the message would
    // otherwise appear over one that is going away.
    if (m_addDialog)
        m_addDialog->done(QDialog::Accepted);
    // Exams never need approval, so two wordings are enough here, while the saved messages below
    // need three.
    if (approval)
        _show(preparation ? u"تم إرسال التحضير وبانتظار الموافقة."_s : u"تم إرسال الكوز وبانتظار الموافقة."_s);
    else
        _show(entryType == kQuiz   ? u"تم حفظ الكوز"_s
              : entryType == kExam ? u"تم حفظ الامتحان"_s
                                   : u"تم حفظ التحضير"_s);
}

// ---------------------------------------------------------------------------------------------
// The students' notices

NoticeRecord::Send LessonPlanPage::_sectionNotice(QString schoolId, QString schoolName, QString gradeName,
                                                  QString sectionId, QString sectionName, QString subjectName,
                                                  QString teacherId, QString teacherName)
{
    // Fills what all entry types have in common; the caller adds the type, title, message and
    // event id. The push data is a smaller set than the record's fields, without the school's
    // name, the target type and the sender's id and name.
    NoticeRecord::Send send;
    send.fields = {
        {u"schoolId"_s, schoolId},       {u"schoolName"_s, schoolName},   {u"gradeName"_s, gradeName},
        {u"sectionId"_s, sectionId},     {u"sectionName"_s, sectionName}, {u"subjectName"_s, subjectName},
        {u"targetType"_s, u"section"_s}, {u"sentByUid"_s, teacherId},     {u"sentByName"_s, teacherName},
        {u"senderRole"_s, u"teacher"_s},
    };
    send.pushData = {
        {u"schoolId"_s, schoolId},     {u"gradeName"_s, gradeName},     {u"sectionId"_s, sectionId},
        {u"sectionName"_s, sectionName}, {u"subjectName"_s, subjectName}, {u"senderRole"_s, u"teacher"_s},
    };
    return send;
}

// Works from its arguments alone, taken by value, because it may still be running when the page is
// gone. It lets no standard exception out: the entry is already stored, and a failed notice is
// only logged.
QCoro::Task<> LessonPlanPage::_sendLessonPlanNotification(QString destinationKey, QString sectionName, QString entryType,
                                                          std::optional<QDate> examDate, QString gradeName,
                                                          QString details, QString schoolId, QString schoolName,
                                                          QString subjectName, QString teacherId, QString teacherName)
{
    try {
        const QString sectionId = sectionIdOfKey(destinationKey).trimmed();
        auto reading = NoticeRecord::sectionRecipients(schoolId, gradeName, sectionId);
        const QList<QueryDocumentSnapshot> students = co_await std::move(reading);
        // A section without students needs no notice, and nothing is written for it.
        if (students.isEmpty())
            co_return;

        const QString label = typeLabelOf(entryType);
        const QString dateText = examDate ? _formatExamDate(*examDate) : QString();
        // A quiz or an exam is announced by its date, a preparation by its details alone. A quiz
        // on 5 March 2025 gives a message that starts "موعد كوز: 05/03/2025. " and goes on with
        // the details.
        const bool dated = entryType == kQuiz || entryType == kExam;
        NoticeRecord::Send send = _sectionNotice(schoolId, schoolName, gradeName, sectionId, sectionName, subjectName,
                                                 teacherId, teacherName);
        if (dated) {
            send.type = entryType == kQuiz ? u"quizNotice"_s : u"examNotice"_s;
            send.title = u"إشعار "_s + label + u" - "_s + subjectName;
            send.message = u"موعد "_s + label + u": "_s + dateText + u". "_s + details;
        } else {
            send.type = u"lessonPlan"_s;
            send.title = u"تحضير يومي - "_s + subjectName;
            send.message = details;
        }
        // The id is made from the type, so the type has to be set before this line.
        send.eventId = NoticeRecord::eventId(send.type);
        // The date travels in two forms, the stored one for programs and the readable one for
        // display. For a preparation the first is null and the second empty, so both keys are
        // present for every type.
        const QVariant examDateValue =
            dated && examDate ? QVariant(examDateText(*examDate)) : QVariant::fromValue(nullptr);
        const QString examDateLine = dated ? dateText : QString();
        // The stored notice and the push message must describe the same entry, so both maps get
        // these four values from one place.
        for (QVariantMap *map : {&send.fields, &send.pushData}) {
            map->insert(u"entryType"_s, entryType);
            map->insert(u"typeLabel"_s, label);
            map->insert(u"examDate"_s, examDateValue);
            map->insert(u"examDateText"_s, examDateLine);
        }
        co_await NoticeRecord::sendToStudents(students, std::move(send));
    } catch (const std::exception &error) {
        qDebug().noquote() << "Lesson plan notification error: " + NorvoWidgetKit::errorText(error);
    }
}

// ---------------------------------------------------------------------------------------------
// Delete, done and undo

QCoro::Task<> LessonPlanPage::_deletePlan(DocumentReference reference)
{
    // Asks first and then removes the entry. The reference is held by value, because the card that
    // supplied it may be gone before the answer comes.
    QPointer self(this);
    const QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"lessonPlanDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                             u"lessonPlanDeleteConfirm"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف التحضير"_s, u"هل تريد حذف هذا التحضير؟"_s, buttons,
                                                       u"lessonPlanDeleteDialog"_s);
    // Only the confirm button's value goes on; cancelling, or closing the dialog in another way,
    // deletes nothing.
    if (!self || answer != QVariant(true))
        co_return;
    try {
        co_await reference.remove();
    } catch (const std::exception &error) {
        // The live list keeps showing what is stored.
        qDebug().noquote() << "LessonPlanPage:" << NorvoWidgetKit::errorText(error);
    }
}

// `isCompleted` is the state shown on the card, and its opposite is written. Only marking as done
// checks the approval; undoing it is always allowed.
QCoro::Task<> LessonPlanPage::_toggleCompleted(DocumentReference reference, bool isCompleted)
{
    QPointer self(this);
    try {
        if (!isCompleted) {
            // The card may be older than the entry: its approval is read again.
            const DocumentSnapshot stored = co_await reference.get();
            // The entry may have been deleted since the card was drawn, in which case there is
            // nothing to mark. The page is tested too, as the refusal below is shown on it.
            if (!self || !stored.exists())
                co_return;
            const QVariantMap entry = *stored.data();
            const QString type = RecordText::of(entry, u"entryType"_s, kPreparation);
            const QString status = RecordText::of(entry, u"approvalStatus"_s).trimmed();
            const QVariant published = entry.value(u"isPublished"_s);
            // Only a true boolean counts as published; the text "true" does not. An "approved"
            // status is enough by itself, whatever isPublished holds.
            const bool isPublished = (published.metaType() == QMetaType::fromType<bool>() && published.toBool())
                                     || status == u"approved"_s;
            // A preparation that is "pending" and unpublished is refused. An entry with a blank
            // status passes, as does an exam, since neither is waiting for an approval.
            if (type != kExam && !status.isEmpty() && !isPublished) {
                _show(status == u"rejected"_s ? u"لا يمكن تحديده كمنجز لأن الطلب لم تتم الموافقة عليه."_s
                                              : u"لا يمكن تحديده كمنجز قبل الموافقة على نفس الطلب."_s);
                co_return;
            }
        }
        const QVariant now = QVariant::fromValue(FieldValue::serverTimestamp());
        // Undoing writes null over the completion time, so an entry that is not done keeps no old
        // time.
        QVariantMap change{{u"isCompleted"_s, !isCompleted},
                           {u"completedAt"_s, isCompleted ? QVariant::fromValue(nullptr) : now},
                           {u"updatedAt"_s, now}};
        co_await reference.update(std::move(change));
    } catch (const std::exception &error) {
        // The live list keeps showing what is stored.
        qDebug().noquote() << "LessonPlanPage:" << NorvoWidgetKit::errorText(error);
    }
}

// ---------------------------------------------------------------------------------------------
// The toast

void LessonPlanPage::_show(const QString &message)
{
    // Over an open dialog, in its own window; else over the screen.
    QWidget *context = this;
    // A message shown on the page would lie behind an open dialog, so the visible dialog is used,
    // the add dialog before the media one.
    if (m_addDialog && m_addDialog->isVisible())
        context = m_addDialog;
    else if (m_mediaDialog && m_mediaDialog->isVisible())
        context = m_mediaDialog;
    // A toast in another window would stay up beside the new one, so it is hidden first.
    if (m_toast && m_toast->window() != context->window())
        m_toast->hide();
    m_toast = NorvoSnackBar::show(context, message, 3000);
    // Kept so that the destructor can tell whether the toast still carries this page's message.
    m_toastText = message;
}

QString LessonPlanPage::toastText() const
{
    // isHidden() is used, not isVisible(): the text still counts when the toast was shown but its
    // window is not on the screen. Without a toast, or after it has been hidden, the result is
    // empty.
    return m_toast && !m_toast->isHidden() ? m_toast->text() : QString();
}
