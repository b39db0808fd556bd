/*
 * Shows and edits the quiz scores of one section in one subject, one quiz at a time. load reads
 * the roster and then the students' marks records into m_documents, the cache from which the saved
 * quizzes, the next free number and an opened quiz's scores are derived. saveAll and
 * deleteCurrentQuiz hand their change to TeacherMarksService and put the records it returns back
 * into that cache before redraw shows them. m_students and m_scoreFields run in parallel by index.
 * m_loading and m_saving keep a save from starting while a load, a save or a deletion is pending.
 */
#include "marks/quiz_section_marks_page.h"

#include "dovrane_theme.h"
#include "marks/grade_change_recipients.h"
#include "marks/mark_rules.h"
#include "marks/teacher_marks_service.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kQuizMarksCollection = u"marks"_s;

// A blank or missing name becomes the generic word for a student, so cards and messages still read
// as sentences.
QString quizStudentName(const QVariantMap &student)
{
    const QString name = RecordText::of(student, u"fullName"_s).trimmed();
    return name.isEmpty() ? u"طالب"_s : name;
}

// For message text, where a blank subject becomes a generic word. The subjectName fields sent with
// a notification use the trimmed name instead, which may be empty.
QString quizSubject(const QString &subjectName)
{
    const QString subject = subjectName.trimmed();
    return subject.isEmpty() ? u"المادة"_s : subject;
}

// A stored whole number by its text form; none when it does not parse.
std::optional<int> quizInteger(const QVariant &value)
{
    bool ok = false;
    // The whole text must be an integer: "10" gives 10, while "7.5" or an empty text gives none
    // rather than 0. Callers can so pick their own fallback, such as 0 for a quiz number and 10
    // for a full mark.
    const int parsed = RecordText::of(value).trimmed().toInt(&ok);
    return ok ? std::optional(parsed) : std::nullopt;
}

QString quizDateText(const QDateTime &local)
{
    // Takes the calendar day as the given time expresses it, so the caller converts to local time
    // first. 7 March 2025 gives 2025/03/07.
    const QDate date = local.date();
    return u"%1/%2/%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

// The local midnight that starts the quiz day, in UTC.
QString quizDayIso(const QDateTime &local)
{
    // The UTC day can differ from the local one: at UTC+3, any time on 7 March becomes 21:00 UTC
    // on 6 March. openExistingQuiz converts back to local time, which restores 7 March in the same
    // zone.
    const QDateTime midnight(local.date(), QTime(0, 0), Qt::LocalTime);
    // isoText takes microseconds, hence the factor of 1000.
    return NorvoClock::isoText(midnight.toMSecsSinceEpoch() * 1000);
}

// A read document without the keys the document layer adds.
QVariantMap quizStoredFields(QVariantMap document)
{
    // The map was taken by value, so the caller's copy keeps these keys. Removing a key that is
    // absent does nothing.
    for (const QString &key : {u"_documentId"_s, u"_path"_s, u"_createdAt"_s, u"_updatedAt"_s})
        document.remove(key);
    return document;
}

QLabel *quizCircle(const QString &text, int size, const QString &objectName, QWidget *parent)
{
    auto *circle = new QLabel(text, parent);
    circle->setObjectName(objectName);
    circle->setTextFormat(Qt::PlainText);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(size, size);
    circle->setFont(NorvoWidgetKit::bold(circle->font()));
    // A radius of half the side turns the square label into a circle: a size of 46 gives 23.
    circle->setStyleSheet(u"QLabel { background: #E8F0F8; color: #0C3152; border-radius: %1px; }"_s.arg(size / 2));
    return circle;
}

QLineEdit *quizNumberField(const QString &hint, const QString &objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAlignment(Qt::AlignCenter);
    // Three characters cap typed input at 999. The validator below admits no sign or decimal point
    // but accepts Arabic-Indic and Persian digits beside 0 to 9; the input method hint merely
    // suggests a keyboard. An empty field is valid here and is dealt with by saveAll.
    field->setMaxLength(3);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9\u0660-\u0669\u06F0-\u06F9]*"_s), field));
    return field;
}

QWidget *quizCard(QWidget *content, const QString &objectName)
{
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(objectName);
    return card;
}

} // namespace

// The two section ids are not interchangeable: rosterSectionId selects the students, while
// subjectSectionId goes into the ids of their marks records. The widgets are built once here,
// empty where their text depends on state, and redraw fills them in.
QuizSectionMarksPage::QuizSectionMarksPage(QString schoolId, QString gradeName, QString sectionName,
                                           QString rosterSectionId, QString subjectSectionId, QString subjectName,
                                           QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_sectionName(std::move(sectionName)), m_rosterSectionId(std::move(rosterSectionId)),
      m_subjectSectionId(std::move(subjectSectionId)), m_subjectName(std::move(subjectName)),
      m_quizDate(NorvoClock::now().toLocalTime())
{
    setObjectName(u"quizSectionMarksPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, m_subjectName + u" - الكوزات"_s, u"quizMarks"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"quizMarksLoading"_s);
    // An equal minimum and maximum of zero makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_empty = NorvoWidgetKit::centredLabel(u"لا يوجد طلاب في هذه الشعبة."_s, u"quizMarksEmpty"_s, body);
    m_empty->hide();

    // The call also sets m_list to the scrolled column, so it has to come before the numbered
    // blocks below, which add their widgets there from top to bottom.
    auto *scroll = DovraneScrollList::column(u"quizMarksList"_s, QMargins(16, 8, 16, 16), 10, &m_list, body);
    scroll->hide();
    m_scroll = scroll;

    // 1. The section.
    {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *icon = new QLabel(content);
        icon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(28, 28));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        const QString section = m_sectionName.trimmed();
        const QString title = section.isEmpty() ? m_gradeName : m_gradeName + u" • الشعبة "_s + m_sectionName;
        auto *titleLabel = NorvoWidgetKit::label(title, u"quizMarksSectionTitle"_s, content);
        titleLabel->setFont(NorvoWidgetKit::bold(titleLabel->font(), 1.1));
        texts->addWidget(titleLabel);
        texts->addWidget(NorvoWidgetKit::label(u"الكوز مستقل تماماً عن درجات الامتحانات ولا يدخل في المعدل تلقائياً."_s,
                                               u"quizMarksNote"_s, content));
        row->addLayout(texts, 1);
        m_list->addWidget(quizCard(content, u"quizMarksSectionCard"_s));
    }
    // 2. The quiz.
    m_list->addWidget(headerCard());
    // 3. The students' heading.
    {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(4, 6, 4, 0);
        row->addWidget(NorvoWidgetKit::boldLabel(u"درجات جميع الطلاب"_s, nullptr, 1.05), 1);
        m_studentCount = NorvoWidgetKit::label(QString(), u"quizMarksStudentCount"_s, nullptr);
        row->addWidget(m_studentCount);
        m_list->addLayout(row);
    }
    // 4. One card per student, built once the students are read.
    m_studentCards = new QWidget;
    // This column has its own container so that buildStudentCards can empty and refill it without
    // disturbing the cards around it. The history further down is arranged the same way.
    m_studentColumn = new QVBoxLayout(m_studentCards);
    m_studentColumn->setContentsMargins(0, 0, 0, 0);
    m_studentColumn->setSpacing(8);
    m_list->addWidget(m_studentCards);
    // 5. The save button.
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        m_saveSpinner = new QProgressBar;
        m_saveSpinner->setObjectName(u"quizSaveProgress"_s);
        m_saveSpinner->setRange(0, 0);
        m_saveSpinner->setTextVisible(false);
        m_saveSpinner->setFixedWidth(40);
        m_saveSpinner->hide();
        m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString());
        m_save->setObjectName(u"quizSave"_s);
        m_save->setFixedHeight(52);
        DovraneTheme::setVariant(m_save, u"filled"_s);
        // Passing this as the context ties the empty callback to the page. Destroying the page
        // drops the callback but does not cancel the coroutine, which is why saveAll has to check
        // whether the page still exists.
        connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(saveAll(), this, [] {}); });
        row->addWidget(m_save, 1);
        row->addWidget(m_saveSpinner, 0, Qt::AlignVCenter);
        m_list->addLayout(row);
    }
    // 6. The saved quizzes.
    m_history = new QWidget;
    m_historyColumn = new QVBoxLayout(m_history);
    m_historyColumn->setContentsMargins(0, 8, 0, 0);
    m_historyColumn->setSpacing(8);
    m_list->addWidget(m_history);
    m_list->addStretch(1);

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_empty, 1);
    bodyLayout->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // These two calls stay last. load runs straight away up to its first suspension and calls
    // redraw itself, and redraw dereferences the widgets created above.
    redraw();
    QCoro::connect(load(), this, [] {});
}

QuizSectionMarksPage::~QuizSectionMarksPage() = default;

// Creates the labels without text and stores them in members for redraw. It runs once, from the
// constructor, so the full mark field keeps its connection and its text across redraws.
QWidget *QuizSectionMarksPage::headerCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    m_numberCircle = quizCircle(QString(), 46, u"quizNumberCircle"_s, content);
    top->addWidget(m_numberCircle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_quizTitle = NorvoWidgetKit::label(QString(), u"quizTitle"_s, content);
    m_quizTitle->setFont(NorvoWidgetKit::bold(m_quizTitle->font(), 1.15));
    m_quizSubtitle = NorvoWidgetKit::label(QString(), u"quizSubtitle"_s, content);
    texts->addWidget(m_quizTitle);
    texts->addWidget(m_quizSubtitle);
    top->addLayout(texts, 1);
    column->addLayout(top);

    // Both buttons share a container so that redraw can hide them together while the quiz shown
    // has not been saved.
    m_quizButtons = new QWidget(content);
    auto *buttons = new QHBoxLayout(m_quizButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    m_delete = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف الكوز"_s, m_quizButtons);
    m_delete->setObjectName(u"quizDelete"_s);
    DovraneTheme::setVariant(m_delete, u"outlined"_s);
    m_newQuiz = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"كوز جديد"_s, m_quizButtons);
    m_newQuiz->setObjectName(u"quizNew"_s);
    DovraneTheme::setVariant(m_newQuiz, u"outlined"_s);
    buttons->addWidget(m_delete, 1);
    buttons->addWidget(m_newQuiz, 1);
    connect(m_delete, &QPushButton::clicked, this, [this] { QCoro::connect(deleteCurrentQuiz(), this, [] {}); });
    // Switching quizzes during a save would let saveAll finish by setting m_saved on a quiz that
    // was never written. The button is disabled as well, and this test repeats the rule.
    connect(m_newQuiz, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            startNewQuiz();
    });
    column->addWidget(m_quizButtons);

    m_fullMark = quizNumberField(u"مثلاً 5 أو 10 أو 20"_s, u"quizFullMark"_s, content);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الدرجة الكاملة للكوز"_s, m_fullMark, content));
    column->addWidget(m_fullMark);
    m_fullMarkHint = NorvoWidgetKit::label(QString(), u"quizFullMarkHint"_s, content);
    column->addWidget(m_fullMarkHint);
    // textChanged also fires for setText and clear, so opening a saved quiz or starting a new one
    // updates the labels beside the scores without a further call.
    connect(m_fullMark, &QLineEdit::textChanged, this, [this] { showFullMark(); });

    return quizCard(content, u"quizHeaderCard"_s);
}

// Builds the card around the score field that load has already created for this index. It appends
// to m_maxLabels, so it is meant to run once per student, after buildStudentCards has emptied that
// list.
QWidget *QuizSectionMarksPage::studentScoreCard(int index)
{
    const Student &student = m_students.at(index);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Positions are shown from 1 while the index and the object names count from 0.
    row->addWidget(quizCircle(QString::number(index + 1), 34, u"quizStudentPosition"_s, content), 0, Qt::AlignVCenter);
    row->addWidget(NorvoWidgetKit::label(quizStudentName(student.row), u"quizStudentName"_s, content), 1);

    // The score and its full mark read left to right.
    auto *score = new QWidget(content);
    score->setLayoutDirection(Qt::LeftToRight);
    auto *scoreRow = new QHBoxLayout(score);
    scoreRow->setContentsMargins(0, 0, 0, 0);
    scoreRow->setSpacing(6);
    QLineEdit *field = m_scoreFields.at(index);
    // The field was created as a child of the page and now belongs to the card, so deleting the
    // card deletes the field too. m_scoreFields still points to it.
    field->setParent(score);
    field->setFixedWidth(76);
    auto *max = new QLabel(score);
    max->setObjectName(u"quizScoreMax-"_s + QString::number(index));
    max->setTextFormat(Qt::PlainText);
    m_maxLabels.append(max);
    scoreRow->addWidget(field);
    scoreRow->addWidget(max);
    row->addWidget(score, 0, Qt::AlignVCenter);

    return quizCard(content, u"quizStudent-"_s + QString::number(index));
}

// The list holding the summary is local to redraw, so the click handler below captures its own
// copy. The card has no memory of which quiz is open.
QWidget *QuizSectionMarksPage::historyCard(const QuizSessionSummary &summary)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(quizCircle(QString::number(summary.quizNumber), 38, u"quizHistoryNumber"_s, content), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::label(u"كوز رقم "_s + QString::number(summary.quizNumber), u"quizHistoryTitle"_s, content);
    title->setFont(NorvoWidgetKit::bold(title->font()));
    texts->addWidget(title);
    const QString date = summary.dateText.isEmpty() ? u"بدون تاريخ"_s : summary.dateText;
    texts->addWidget(NorvoWidgetKit::label(date + u" • من "_s + QString::number(summary.maxScore) + u" • "_s
                                               + QString::number(summary.students) + u" طالب"_s,
                                           u"quizHistoryLine"_s, content));
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(content);
    arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    row->addWidget(arrow);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                          [this, summary] {
                                              // Tested at the moment of the click, because the
                                              // fields of the quiz being saved must not be
                                              // replaced before the save has ended.
                                              if (!m_saving)
                                                  openExistingQuiz(summary);
                                          });
    card->setObjectName(u"quizHistory-"_s + QString::number(summary.quizNumber));
    card->setCursor(Qt::PointingHandCursor);
    // The enabled state is fixed when the card is built. That suffices because redraw rebuilds the
    // history whenever m_saving changes.
    card->setEnabled(!m_saving);
    return card;
}

void QuizSectionMarksPage::buildStudentCards()
{
    // The maximum labels are children of the cards removed here, so their pointers are dropped
    // next, before the new cards append theirs. Keeping them would leave showFullMark writing to
    // labels that no longer exist.
    NorvoWidgetKit::clearLayout(m_studentColumn);
    m_maxLabels.clear();
    for (int i = 0; i < m_students.size(); ++i)
        m_studentColumn->addWidget(studentScoreCard(i));
}

void QuizSectionMarksPage::showFullMark()
{
    // Shows the typed text as it stands, without parsing it: "10" gives "/ 10" and an empty field
    // gives a dash. The range check waits until saveAll.
    const QString full = m_fullMark->text().trimmed();
    for (QLabel *max : std::as_const(m_maxLabels))
        max->setText(u"/ "_s + (full.isEmpty() ? u"—"_s : full));
}

// Brings the widgets in line with the members and changes no quiz state itself. Code that alters
// m_loading, m_saving, m_saved, the quiz number or date, or the cached records has to call it
// afterwards.
void QuizSectionMarksPage::redraw()
{
    // Exactly one of these three is visible at a time: the progress bar while loading, then the
    // empty notice or the list depending on whether there are students.
    m_progress->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_students.isEmpty());
    m_scroll->setVisible(!m_loading && !m_students.isEmpty());
    // The list is hidden in these cases, so its texts can stay outdated until the next call that
    // finds students.
    if (m_loading || m_students.isEmpty())
        return;

    const QString number = QString::number(m_quizNumber);
    const QString date = quizDateText(m_quizDate);
    m_numberCircle->setText(number);
    m_quizTitle->setText(u"كوز رقم "_s + number);
    m_quizSubtitle->setText(m_saved ? u"كوز محفوظ • التاريخ: "_s + date
                                    : u"الرقم والتاريخ تم تحديدهما تلقائياً • "_s + date);
    m_quizButtons->setVisible(m_saved);
    m_delete->setEnabled(!m_saving);
    m_newQuiz->setEnabled(!m_saving);
    // A saved quiz keeps its full mark: the field can be edited only before the first save.
    // Read-only blocks typing but not setText, which openExistingQuiz relies on.
    m_fullMark->setReadOnly(m_saved);
    m_fullMarkHint->setText(m_saved ? u"تُحدد مرة واحدة للكوز، وليست لكل طالب."_s
                                    : u"حددها مرة واحدة فقط، ثم أدخل درجات جميع الطلاب."_s);
    m_studentCount->setText(QString::number(m_students.size()) + u" طالب"_s);
    showFullMark();

    m_save->setText(m_saving ? u"جاري الحفظ..."_s : u"حفظ درجات كوز رقم "_s + number);
    m_save->setIcon(m_saving ? QIcon() : style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_save->setEnabled(!m_saving);
    m_saveSpinner->setVisible(m_saving);

    // The history is rebuilt from the cache on each full redraw, so a save or deletion shows up as
    // soon as its records have been stored there. Clearing comes before the early return, which
    // otherwise would leave the cards of deleted quizzes behind.
    NorvoWidgetKit::clearLayout(m_historyColumn);
    const QList<QuizSessionSummary> saved = sessions();
    m_history->setVisible(!saved.isEmpty());
    if (saved.isEmpty())
        return;
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #D3DCE5;"_s);
    m_historyColumn->addWidget(divider);
    auto *heading = NorvoWidgetKit::label(u"سجل الكوزات"_s, u"quizHistoryHeading"_s, nullptr);
    heading->setFont(NorvoWidgetKit::bold(heading->font(), 1.1));
    m_historyColumn->addWidget(heading);
    m_historyColumn->addWidget(NorvoWidgetKit::label(u"اضغط على أي كوز لعرض درجات جميع الطلاب وتعديلها عند الحاجة."_s,
                                                     u"quizHistoryHint"_s, nullptr));
    for (const QuizSessionSummary &summary : saved)
        m_historyColumn->addWidget(historyCard(summary));
}

void QuizSectionMarksPage::showMessage(const QString &text)
{
    NorvoSnackBar::show(this, text);
}

// The id combines the subject's section, the subject and the student, so quizzes of another
// subject are looked up under another id.
QString QuizSectionMarksPage::marksDocumentId(const QString &studentId) const
{
    return MarkEntryRules::recordId(m_subjectSectionId, m_subjectName, studentId);
}

// 0 stands for a missing or unreadable number. sessions skips such entries, so they neither appear
// in the history nor take up a number.
int QuizSectionMarksPage::quizNumberOf(const QVariantMap &entry)
{
    return quizInteger(entry.value(u"quizNumber"_s)).value_or(0);
}

// Reads a stored list leniently: a value that is not a list gives no entries, and elements that
// are not maps, or are empty maps, are skipped. A string list passes the first test but yields
// nothing, as its elements are strings.
QList<QVariantMap> QuizSectionMarksPage::quizList(const QVariant &value)
{
    QList<QVariantMap> entries;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return entries;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QVariantMap && element.typeId() != QMetaType::QVariantHash)
            continue;
        const QVariantMap entry = element.toMap();
        if (!entry.isEmpty())
            entries.append(entry);
    }
    // Ascending by number, with entries lacking a readable number first as 0. The stable sort
    // keeps entries of equal number in stored order, so quizForStudent finds the earliest stored
    // one.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return quizNumberOf(a) < quizNumberOf(b); });
    return entries;
}

// Derives the list of quizzes from the students' cached records, since no separate list of quizzes
// is read. An entry adds one to the student count of its number: if quiz 2 stands once in 18
// records, its summary says 18.
QList<QuizSectionMarksPage::QuizSessionSummary> QuizSectionMarksPage::sessions() const
{
    QMap<int, QuizSessionSummary> byNumber;
    for (const Student &student : m_students) {
        const auto cached = m_documents.constFind(student.id);
        // Students without an id or without a cached record contribute nothing.
        if (student.id.isEmpty() || cached == m_documents.constEnd())
            continue;
        for (const QVariantMap &entry : quizList(cached->value(u"quizzes"_s))) {
            const int number = quizNumberOf(entry);
            if (number <= 0)
                continue;
            auto found = byNumber.find(number);
            // The first entry met for a number supplies the date text and the full mark for the
            // whole quiz, with 10 where that mark cannot be read. Later entries only raise the
            // count.
            if (found == byNumber.end()) {
                QuizSessionSummary summary;
                summary.quizNumber = number;
                summary.dateText = RecordText::of(entry, u"dateText"_s).trimmed();
                summary.maxScore = quizInteger(entry.value(u"maxScore"_s)).value_or(10);
                found = byNumber.insert(number, summary);
            }
            ++found->students;
        }
    }
    QList<QuizSessionSummary> out = byNumber.values();
    // QMap returns its values by ascending key, so the reversal puts the highest number first:
    // quizzes 1, 2 and 4 are listed as 4, 2, 1.
    std::reverse(out.begin(), out.end());
    return out;
}

// Gives the lowest unused number rather than the highest plus one: with 1, 2 and 4 in use the
// result is 3, and with no quizzes it is 1. The result is as good as the cache, so records have to
// be loaded or updated first.
int QuizSectionMarksPage::nextQuizNumber() const
{
    QSet<int> used;
    for (const QuizSessionSummary &summary : sessions())
        used.insert(summary.quizNumber);
    int number = 1;
    while (used.contains(number))
        ++number;
    return number;
}

// None covers both a student without a cached record and a record without this quiz.
// openExistingQuiz shows either as a blank field.
std::optional<QVariantMap> QuizSectionMarksPage::quizForStudent(const QString &studentId, int number) const
{
    const auto cached = m_documents.constFind(studentId);
    if (cached == m_documents.constEnd())
        return std::nullopt;
    for (const QVariantMap &entry : quizList(cached->value(u"quizzes"_s)))
        if (quizNumberOf(entry) == number)
            return entry;
    return std::nullopt;
}

void QuizSectionMarksPage::clearScores()
{
    for (QLineEdit *field : std::as_const(m_scoreFields))
        field->clear();
}

// Resets the page to an unsaved quiz and discards whatever was typed. Callers that still have
// other state to change pass false and redraw once themselves.
void QuizSectionMarksPage::startNewQuiz(bool rebuild)
{
    m_quizNumber = nextQuizNumber();
    m_quizDate = NorvoClock::now().toLocalTime();
    m_saved = false;
    m_fullMark->clear();
    clearScores();
    if (rebuild)
        redraw();
}

// Fills the page from the cache without a new read. Setting m_saved here is what makes redraw lock
// the full mark and offer deletion.
void QuizSectionMarksPage::openExistingQuiz(const QuizSessionSummary &summary)
{
    m_quizNumber = summary.quizNumber;
    m_saved = true;
    m_fullMark->setText(QString::number(summary.maxScore));
    // One date serves the whole quiz: that of the first student in list order whose entry holds a
    // date that parses. If none does, the current time takes its place. saveAll writes this date
    // back with the scores.
    std::optional<QDateTime> date;
    for (int i = 0; i < m_students.size(); ++i) {
        const std::optional<QVariantMap> entry = quizForStudent(m_students.at(i).id, summary.quizNumber);
        if (entry)
            m_scoreFields.at(i)->setText(RecordText::of(*entry, u"score"_s));
        else
            m_scoreFields.at(i)->clear();
        if (entry && !date) {
            if (const auto parsed = Timestamp::parse(RecordText::of(*entry, u"date"_s).trimmed()))
                date = parsed->toDate().toLocalTime();
        }
    }
    m_quizDate = date.value_or(NorvoClock::now().toLocalTime());
    redraw();
}

// Reads the roster first, because the record ids are made from the student ids. loaded is emitted
// after a failure too, provided the page still exists.
QCoro::Task<> QuizSectionMarksPage::load()
{
    // Becomes null when the page is destroyed. Any await can outlast the page, so the pointer is
    // tested before members are touched again.
    QPointer self(this);
    m_loading = true;
    redraw();
    QString failure;
    try {
        QVariantMap bySection;
        bySection.insert(u"sectionId"_s, m_rosterSectionId);
        QList<QVariantMap> rows = co_await NorvoDocumentStore::where(u"students"_s, bySection);
        if (!self)
            co_return;
        // QString's less-than compares character codes, not by language rules. The order matters
        // beyond display, since positions, fields and cards all follow the index in this list.
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
        });
        m_students.clear();
        m_documents.clear();
        // A deleted field removes itself from its card's children, so buildStudentCards can remove
        // the old cards afterwards without deleting the field twice. There is no await from here
        // until the new cards stand, so no event sees half-replaced lists.
        qDeleteAll(m_scoreFields);
        m_scoreFields.clear();
        for (const QVariantMap &row : std::as_const(rows)) {
            // A row without a document id still gets a card and a field to keep the indexes
            // aligned, but reading, saving and deleting pass it over.
            m_students.append(Student{row, RecordText::documentId(row).trimmed()});
            m_scoreFields.append(quizNumberField(u"0"_s, u"quizScore-"_s + QString::number(m_scoreFields.size()), this));
        }
        buildStudentCards();

        // Every record is read at once; each found one goes into the cache.
        std::vector<std::pair<QString, QCoro::Task<std::optional<QVariantMap>>>> reads;
        for (const Student &student : std::as_const(m_students))
            if (!student.id.isEmpty())
                reads.emplace_back(student.id, NorvoDocumentStore::get(kQuizMarksCollection, marksDocumentId(student.id)));
        // The tasks are awaited in list order, whatever order the replies arrive in. The inner try
        // lets one failed read pass while the others still reach the cache.
        for (std::size_t i = 0; i < reads.size(); ++i) {
            try {
                std::optional<QVariantMap> document = co_await std::move(reads[i].second);
                if (!self)
                    co_return;
                if (document)
                    m_documents.insert(reads[i].first, quizStoredFields(std::move(*document)));
            } catch (const std::exception &e) {
                // Only the first error is kept for the message, so one network fault does not
                // produce a message per student.
                if (failure.isEmpty())
                    failure = NorvoWidgetKit::errorText(e);
            }
        }
        // Picking a number needs all the records: a missing one could make a number already in use
        // look free.
        if (failure.isEmpty())
            startNewQuiz(false);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qDebug().noquote() << "QuizSectionMarksPage:" << failure;
        showMessage(u"تعذر تحميل الكوزات: "_s + failure);
    }
    m_loading = false;
    redraw();
    emit loaded();
}

// Validates, writes, then notifies. Students with a blank field are left out of the change, so a
// blank neither counts as 0 nor clears a stored score.
QCoro::Task<> QuizSectionMarksPage::saveAll()
{
    // This exit emits no signal; saveEnded belongs to the operation that got past this test. The
    // refusals below do emit it.
    if (m_saving || m_loading)
        co_return;
    QPointer self(this);

    const std::optional<int> fullMark = NorvoTypedNumber::integer(m_fullMark->text().trimmed());
    if (!fullMark || *fullMark < 1) {
        showMessage(u"حدد الدرجة الكاملة للكوز أولاً، مثلاً 5 أو 10."_s);
        emit saveEnded();
        co_return;
    }
    // Every score is checked before the first write: a refused save writes nothing.
    struct Entered { Student student; int score; };
    QList<Entered> entered;
    for (int i = 0; i < m_students.size(); ++i) {
        const Student &student = m_students.at(i);
        const QString text = m_scoreFields.at(i)->text().trimmed();
        if (student.id.isEmpty() || text.isEmpty())
            continue;
        const std::optional<int> score = NorvoTypedNumber::integer(text);
        // Both ends are allowed: with a full mark of 10, scores of 0 and 10 pass and 11 is
        // refused. The first bad score stops the check, and its message names the student.
        if (!score || *score < 0 || *score > *fullMark) {
            showMessage(u"درجة "_s + quizStudentName(student.row) + u" يجب أن تكون بين 0 و "_s
                        + QString::number(*fullMark) + u"."_s);
            emit saveEnded();
            co_return;
        }
        entered.append(Entered{student, *score});
    }
    if (entered.isEmpty()) {
        showMessage(u"أدخل درجة طالب واحد على الأقل."_s);
        emit saveEnded();
        co_return;
    }

    // Set before the first await, so a second click handled while this coroutine is suspended
    // returns at the top.
    m_saving = true;
    redraw();

    // The save goes on with its own copy of what it needs, so that closing the screen does not cut
    // it off halfway.
    QuizChange change;
    change.schoolId = m_schoolId;
    change.gradeName = m_gradeName;
    change.sectionName = m_sectionName;
    change.rosterSectionId = m_rosterSectionId;
    change.subjectName = m_subjectName;
    change.quizNumber = m_quizNumber;
    change.quizDate = m_quizDate;
    change.maxScore = *fullMark;
    // Captured now because m_saved becomes true at the end, and the monitors are decided by how
    // the quiz stood before this save.
    const bool wasSaved = m_saved;
    const TeacherMarksService::Section section{m_schoolId,        m_gradeName,        m_sectionName,
                                               m_rosterSectionId, m_subjectSectionId, m_subjectName};
    QList<TeacherMarksService::QuizScore> scores;
    for (const Entered &one : std::as_const(entered))
        scores.append({one.student.id, one.score});

    int count = 0;
    QString failure;
    try {
        // One timestamp is taken for the whole save, so the notifications created by it carry the
        // same createdAt.
        change.now = NorvoClock::isoNow();
        // Only changes of a quiz saved before are announced; a new quiz's corrections are only audited.
        QStringList monitors;
        if (wasSaved)
            monitors = co_await monitorUids(change.schoolId);

        // One save, one transaction: the backend lays this quiz over each record as stored now (so
        // what others wrote since loading stays) and audits every changed score, or writes nothing.
        auto saving = TeacherMarksService::saveQuiz(section, change.quizNumber, quizDayIso(change.quizDate),
                                                    quizDateText(change.quizDate), change.maxScore, change.now, scores);
        const QList<TeacherMarksService::Stored> stored = co_await std::move(saving);
        for (const TeacherMarksService::Stored &one : stored) {
            // The cache belongs to the page and is updated only while that exists. The
            // notifications below go out either way.
            if (self)
                m_documents.insert(one.studentId, one.record);
            // The returned records are matched by student id, not by position. Where no match is
            // found, the copy gets an empty student row and the score text becomes 0.
            const auto entry = std::find_if(entered.cbegin(), entered.cend(),
                                            [&one](const Entered &e) { return e.student.id == one.studentId; });
            QuizChange forStudent = change;
            forStudent.student = entry != entered.cend() ? entry->student.row : QVariantMap();
            forStudent.studentId = one.studentId;
            const QString score = QString::number(entry != entered.cend() ? entry->score : 0);
            // In a quiz saved before, going from 7 to 9 tells both the monitors and the student,
            // and 7 to 7 tells nobody. A first score has no previous entry, so it goes to the
            // student alone.
            if (one.changed && one.previous)
                co_await logQuizChange(forStudent, monitors, *one.previous, score);
            if (!one.previous || one.changed)
                co_await sendStudentNotification(forStudent, one.previous.has_value(), score);
            ++count;
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "QuizSectionMarksPage:" << failure;
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The quiz now exists, so the next save from this page counts as a change to a saved quiz.
        // After a failure m_saved keeps its earlier value and the typed scores stay in place for
        // another attempt.
        m_saved = true;
        showMessage(u"تم حفظ درجات كوز رقم "_s + QString::number(change.quizNumber) + u" لـ "_s
                    + QString::number(count) + u" طالب"_s);
    } else {
        showMessage(u"حدث خطأ أثناء حفظ درجات الكوز: "_s + failure);
    }
    m_saving = false;
    redraw();
    emit saveEnded();
}

// Asks for confirmation, then removes the quiz from the section's records. The number is copied
// before the dialog, so the question and the deletion refer to the same quiz.
QCoro::Task<> QuizSectionMarksPage::deleteCurrentQuiz()
{
    if (!m_saved || m_saving)
        co_return;
    QPointer self(this);
    const int number = m_quizNumber;
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"quizDeleteCancel"_s});
    buttons.append(NorvoDialogs::Button{u"حذف الكوز"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), false, true,
                                        u"quizDeleteConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(
        this, u"حذف كوز رقم "_s + QString::number(number),
        u"سيتم حذف هذا الكوز ودرجاته من جميع طلاب هذه الشعبة. درجات الامتحانات لن تتأثر."_s, buttons,
        u"quizDeleteDialog"_s);
    if (!self)
        co_return;
    // The page stays alive while the dialog is open, so the conditions tested at the start are
    // tested again. An invalid answer reads as false and therefore counts as a refusal.
    if (!answer.toBool() || m_saving || !m_saved) {
        emit deletionEnded();
        co_return;
    }
    m_saving = true;
    redraw();

    // The ids of all students go along, not just those whose cached record shows this quiz, so a
    // score written elsewhere since loading is covered too.
    QStringList studentIds;
    for (const Student &student : std::as_const(m_students))
        if (!student.id.isEmpty())
            studentIds.append(student.id);
    const TeacherMarksService::Section section{m_schoolId,        m_gradeName,        m_sectionName,
                                               m_rosterSectionId, m_subjectSectionId, m_subjectName};
    int count = 0;
    QString failure;
    // Removed from the records as stored now, so what others wrote since loading stays.
    auto deleting = TeacherMarksService::deleteQuiz(section, number, studentIds);
    try {
        const QList<TeacherMarksService::Stored> stored = co_await std::move(deleting);
        for (const TeacherMarksService::Stored &one : stored) {
            // The cache has to lose the quiz before startNewQuiz runs below, or its number would
            // still count as used. Deleting quiz 2 of 1, 2 and 3 makes 2 the next number.
            if (self)
                m_documents.insert(one.studentId, one.record);
            ++count;
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "QuizSectionMarksPage:" << failure;
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure.isEmpty()) {
        startNewQuiz(false);
        redraw();
        showMessage(count > 0 ? u"تم حذف كوز رقم "_s + QString::number(number)
                                    + u". الكوز الجديد سيأخذ أول رقم متاح تلقائياً."_s
                              : u"لم توجد درجات محفوظة لهذا الكوز."_s);
    } else {
        // Nothing is reset on failure: the quiz stays open and saved, and the redraw enables the
        // buttons again.
        showMessage(u"تعذر حذف الكوز: "_s + failure);
        redraw();
    }
    emit deletionEnded();
}

// Stores a notice for the student and then pushes it to the student's account. It works from its
// arguments alone, held by value, because saveAll may call it after the page has closed.
QCoro::Task<> QuizSectionMarksPage::sendStudentNotification(QuizChange change, bool update, QString score)
{
    // Errors end here with a log line: the score is already stored, so a failed notice must not
    // make saveAll report a failed save or skip the remaining students.
    try {
        const QString subject = quizSubject(change.subjectName);
        const QString title = (update ? u"تحديث درجة كوز - "_s : u"درجة كوز جديدة - "_s) + subject;
        const QString dateText = quizDateText(change.quizDate);
        const QString message = u"كوز رقم "_s + QString::number(change.quizNumber) + u" بتاريخ "_s + dateText
                                + u": "_s + score + u" من "_s + QString::number(change.maxScore) + u"."_s;
        // The same id goes into the stored notice and the push data, which links the two. The
        // microsecond value and the student id keep the notices of one save apart.
        const QString eventId =
            u"quizMark_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + change.studentId;
        // Blank when the row has no account, or when saveAll passed an empty row. The notice is
        // still stored then, with the class details filled from the change.
        const QString userUid = RecordText::of(change.student, u"userUid"_s).trimmed();
        const QVariantMap &student = change.student;
        const QVariantMap notice{
            {u"studentId"_s, change.studentId},
            {u"userUid"_s, userUid},
            {u"studentName"_s, quizStudentName(student)},
            {u"schoolId"_s, change.schoolId},
            {u"schoolName"_s, RecordText::of(student, u"schoolName"_s).trimmed()},
            {u"gradeName"_s, RecordText::first(student, {u"gradeName"_s}, change.gradeName)},
            {u"sectionId"_s, RecordText::first(student, {u"sectionId"_s}, change.rosterSectionId)},
            {u"sectionName"_s, RecordText::first(student, {u"sectionName"_s}, change.sectionName)},
            {u"subjectName"_s, change.subjectName.trimmed()},
            {u"quizNumber"_s, change.quizNumber},
            {u"quizScore"_s, score.toInt()},
            {u"quizMaxScore"_s, change.maxScore},
            {u"quizDate"_s, dateText},
            {u"title"_s, title},
            {u"message"_s, message},
            {u"type"_s, u"quizMark"_s},
            {u"eventId"_s, eventId},
            {u"targetType"_s, u"oneStudent"_s},
            {u"senderRole"_s, u"teacher"_s},
            {u"isRead"_s, false},
            {u"createdAt"_s, change.now},
        };
        // Stored before the push: if this throws, the push is skipped, so no push announces a
        // notice that was not stored.
        co_await NorvoDocumentStore::add(u"notifications"_s, notice);
        if (!userUid.isEmpty()) {
            const QVariantMap data{{u"type"_s, u"quizMark"_s},
                                   {u"eventId"_s, eventId},
                                   {u"studentId"_s, change.studentId},
                                   {u"subjectName"_s, change.subjectName.trimmed()},
                                   {u"quizNumber"_s, change.quizNumber},
                                   {u"senderRole"_s, u"teacher"_s}};
            co_await NorvoPushSender::toUser(userUid, title, message, data);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Quiz mark student notification error:" << NorvoWidgetKit::errorText(e);
    }
}

// Tells the monitors about a changed score, old against new. It also uses nothing but its
// arguments, for the same reason as sendStudentNotification.
QCoro::Task<> QuizSectionMarksPage::logQuizChange(QuizChange change, QStringList monitorIds, QVariantMap previous,
                                                   QString score)
{
    const QVariantMap &student = change.student;
    const QString number = QString::number(change.quizNumber);
    const QString full = QString::number(change.maxScore);
    const QString storedScore = RecordText::of(previous, u"score"_s);
    const QString storedFull = RecordText::of(previous, u"maxScore"_s);
    // A dash marks a value missing from the previous entry, so the message can read "- / 10" to "8
    // / 10" instead of showing a false 0.
    const QString oldScore = storedScore.isEmpty() ? u"-"_s : storedScore;
    const QString oldFull = storedFull.isEmpty() ? u"-"_s : storedFull;
    const QString studentName = quizStudentName(student);
    const QString subjectName = change.subjectName.trimmed();
    // saveAll fetches monitors only for a quiz saved before, so a correction to a new quiz ends
    // here, as does one in a school without recipients.
    if (monitorIds.isEmpty())
        co_return;

    const QString subject = quizSubject(change.subjectName);
    const QString title = u"تغيير درجة كوز"_s;
    const QString message = u"تم تغيير كوز رقم "_s + number + u" للطالب "_s + studentName + u" في مادة "_s + subject
                            + u" من "_s + oldScore + u" / "_s + oldFull + u" إلى "_s + score + u" / "_s + full + u"."_s;
    const QString eventId =
        u"quizGradeChange_"_s + QString::number(NorvoClock::uniqueMicroseconds()) + u'_' + change.studentId;
    // markKey is built from the number, so a change to quiz 3 travels as quiz3.
    const QVariantMap data{{u"type"_s, u"gradeChange"_s},
                           {u"eventId"_s, eventId},
                           {u"studentId"_s, change.studentId},
                           {u"schoolId"_s, change.schoolId},
                           {u"subjectName"_s, subjectName},
                           {u"markKey"_s, u"quiz"_s + number}};
    co_await GradeChangeRecipients::tell(monitorIds, title, message, data, studentName);
}

// Called before the scores are written. An error while finding the recipients is logged and gives
// an empty list, so the save goes ahead and logQuizChange then sends nothing.
QCoro::Task<QStringList> QuizSectionMarksPage::monitorUids(QString schoolId)
{
    try {
        co_return GradeChangeRecipients::ids(co_await GradeChangeRecipients::of(schoolId, false));
    } catch (const std::exception &e) {
        qDebug().noquote() << "QuizSectionMarksPage:" << NorvoWidgetKit::errorText(e);
    }
    co_return QStringList();
}
