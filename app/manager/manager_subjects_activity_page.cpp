/*
 * Builds a screen that lists what each teacher teaches in one school, with counts of preparations,
 * completed quizzes and completed exams behind each card. The constructor lays out a busy bar, a
 * message and a card list, then starts one load. Teachers and grades become rows, and the rows are
 * matched against lesson plans and exam schedules to give a parallel list of counts. Row i and
 * count i belong together, so neither list may be reordered alone. The row and count functions are
 * static and touch no widget, so they work on plain lists.
 */
#include "manager/manager_subjects_activity_page.h"

#include "dovrane_theme.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A row without a grade carries this text as its grade name. A plan that names a real grade
// therefore does not match such a row, while a plan without a grade still does.
const QString kActivityNoGrade = u"صف غير محدد"_s;

// The stored value as text, trimmed; missing is empty.
QString activityText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The value of the first key that is present and not null, as trimmed text; nothing when none is.
std::optional<QString> activityFirstPresent(const QVariantMap &record, std::initializer_list<QString> keys)
{
    // Presence decides, not content: a key that holds blank text ends the search and gives an
    // empty string. With subject "" and subjectName "Physics" the result is "", not "Physics".
    // Callers can thus tell a stored blank from a missing value, which gives nullopt.
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (value.isValid() && !NorvoDocumentValues::isNullValue(value))
            return RecordText::of(value).trimmed();
    }
    return std::nullopt;
}

bool activityIsTrue(const QVariant &value)
{
    // The type is tested first because QVariant::toBool also accepts numbers and text: a stored 1
    // or "true" would convert to true, yet it does not count as completed here.
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// The entry's grade name: its own, else the grade record's name, else the record's gradeName.
QString activityGradeName(const QVariantMap &entry, const QVariantMap *grade)
{
    // A gradeName stored blank in the entry also ends the lookup here, so the grade record is not
    // asked and the row later gets the placeholder text.
    if (const auto own = activityFirstPresent(entry, {u"gradeName"_s}))
        return *own;
    return grade ? activityFirstPresent(*grade, {u"name"_s, u"gradeName"_s}).value_or(QString()) : QString();
}

// The entry's subject: its subject, else its subjectName, else the grade record's subject.
QString activitySubject(const QVariantMap &entry, const QVariantMap *grade)
{
    // The entry's subject wins over its subjectName; activityCounts reads a lesson plan's two keys
    // in the opposite order.
    if (const auto own = activityFirstPresent(entry, {u"subject"_s, u"subjectName"_s}))
        return *own;
    return grade ? activityFirstPresent(*grade, {u"subject"_s}).value_or(QString()) : QString();
}

// An exact key of several texts (their lengths keep the parts apart).
QString activityKey(std::initializer_list<QString> parts)
{
    // The parts "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc". Plain joining
    // would make both "abc" and mix up the counts of two rows.
    QString key;
    for (const QString &part : parts)
        key += QString::number(part.size()) + u':' + part;
    return key;
}

// Adds one line to the column, with the texts stretched on one side and the number on the other.
// The object name goes to the number itself, and the texts add to it: for
// "subjectsActivityExams_0" the title is "subjectsActivityExams_0Title". An empty subtitle makes
// no label. The number is written once and does not follow later changes.
QLabel *activityCountLine(QWidget *parent, QVBoxLayout *column, const QString &title, const QString &subtitle, int count,
                          const QString &objectName)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(NorvoWidgetKit::label(title, objectName + u"Title"_s, line));
    if (!subtitle.isEmpty()) {
        auto *sub = NorvoWidgetKit::label(subtitle, objectName + u"Subtitle"_s, line);
        sub->setStyleSheet(u"color: #6B7785;"_s);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    auto *number = NorvoWidgetKit::boldLabel(QString::number(count), line, 1.1);
    number->setObjectName(objectName);
    row->addWidget(number, 0, Qt::AlignVCenter);
    column->addWidget(line);
    return number;
}

} // namespace

// The body stacks the busy bar, the message and the list, and visibility alone decides which one
// is seen. The message and the list start hidden; start() hides the bar and shows one of the two.
ManagerSubjectsActivityPage::ManagerSubjectsActivityPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerSubjectsActivityPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"نشاط المواد"_s, u"subjectsActivity"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"subjectsActivityLoading"_s);
    // An equal minimum and maximum turn the bar into a busy indicator, as the length of the load
    // is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    bodyColumn->addWidget(m_progress, 0, Qt::AlignCenter);

    m_message = NorvoWidgetKit::centredLabel(QString(), u"subjectsActivityMessage"_s, body);
    m_message->hide();
    bodyColumn->addWidget(m_message, 1);

    m_scroll = DovraneScrollList::column(u"subjectsActivityList"_s, QMargins(16, 8, 16, 16), 12, &m_cards, body);
    // The stretch stays the last item and pushes the cards to the top; showRows inserts in front
    // of it.
    m_cards->addStretch(1);
    m_scroll->hide();
    bodyColumn->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // This comes last because a QCoro task runs at once up to its first suspension, so the widgets
    // that start() touches must exist by now. The callback is empty: start() turns a failed load
    // into a message on the screen and leaves no result to handle.
    QCoro::connect(start(), this, [] {});
}

QCoro::Task<ManagerSubjectsActivityData> ManagerSubjectsActivityPage::_load(QString schoolId, QString schoolName)
{
    // Asked for at once; each is awaited in turn, so the first failure ends the load.
    auto rows = _loadTeacherSubjects(schoolId, schoolName);
    auto plans = NorvoDocumentStore::where(u"lesson_plans"_s, {{u"schoolId"_s, schoolId}});
    auto exams = NorvoDocumentStore::where(u"exam_schedules"_s, {{u"schoolId"_s, schoolId}});
    ManagerSubjectsActivityData data;
    // The order of the awaits decides which error is shown: if both the plans and the exams fail,
    // the user sees the one from the plans.
    data.rows = co_await std::move(rows);
    data.plans = co_await std::move(plans);
    data.examSchedules = co_await std::move(exams);
    co_return data;
}

QCoro::Task<QList<ManagerTeacherSubject>> ManagerSubjectsActivityPage::_loadTeacherSubjects(QString schoolId,
                                                                                           QString schoolName)
{
    // Teachers are read by role alone, with no school filter, because the school stands in each
    // assignment entry inside the teacher's document. teacherSubjectRows picks the entries of this
    // school.
    auto teachersRead = NorvoDocumentStore::where(u"users"_s, {{u"role"_s, u"teacher"_s}});
    auto gradesRead = NorvoDocumentStore::where(u"grades"_s, {{u"schoolId"_s, schoolId}});
    const QList<QVariantMap> teachers = co_await std::move(teachersRead);
    const QList<QVariantMap> grades = co_await std::move(gradesRead);
    co_return teacherSubjectRows(teachers, grades, schoolId, schoolName);
}

QList<ManagerTeacherSubject> ManagerSubjectsActivityPage::teacherSubjectRows(const QList<QVariantMap> &teachers,
                                                                             const QList<QVariantMap> &grades,
                                                                             const QString &schoolId,
                                                                             const QString &schoolName)
{
    // The index holds pointers into the grades list, so that list must stay unchanged while the
    // index is in use. When two records share an id, the later one stays.
    QHash<QString, const QVariantMap *> gradesById;
    for (const QVariantMap &grade : grades)
        gradesById.insert(RecordText::documentId(grade), &grade);

    QList<ManagerTeacherSubject> rows;
    for (const QVariantMap &teacher : teachers) {
        // Repeats the filter of the query, so a list that also holds other users gives the same
        // rows.
        if (RecordText::of(teacher, u"role"_s) != u"teacher"_s)
            continue;
        const QString teacherId = RecordText::documentId(teacher).trimmed();
        if (teacherId.isEmpty())
            continue;
        // Two cases are kept apart: a teacher with no name stored gets the general word here, and
        // one whose stored name is blank gets the "without a name" text when the row is made.
        const QString name = activityFirstPresent(teacher, {u"fullName"_s, u"name"_s}).value_or(u"مدرس"_s);
        const QVariant entries = teacher.value(u"assignments"_s);
        if (!NorvoDocumentValues::isList(entries))
            continue;

        // One row per subject and grade: sections of the same grade fall together.
        QStringList keys;
        QHash<QString, ManagerTeacherSubject> firstOfKey;
        for (const QVariant &element : entries.toList()) {
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap entry = element.toMap();
            if (activityText(entry, u"schoolId"_s) != schoolId)
                continue;
            const QString gradeId = activityText(entry, u"gradeId"_s);
            const QVariantMap *grade = gradesById.value(gradeId, nullptr);
            const QString gradeName = activityGradeName(entry, grade);
            const QString subject = activitySubject(entry, grade);
            // Without a subject there is nothing to match plans or exams against, so the entry
            // makes no row.
            if (subject.isEmpty())
                continue;
            // The grade id identifies the grade when there is one, and its name does otherwise.
            // Entries for sections 1 and 2, both with subject "Math" and grade id "g1", give the
            // key "Math|g1" twice; the second is skipped, so the teacher gets one card and the
            // first entry's texts are kept.
            const QString key = subject + u'|' + (gradeId.isEmpty() ? gradeName : gradeId);
            if (firstOfKey.contains(key))
                continue;
            keys.append(key);
            firstOfKey.insert(key, ManagerTeacherSubject{teacherId, name.isEmpty() ? u"مدرس بدون اسم"_s : name, schoolId,
                                                         schoolName, subject,
                                                         gradeName.isEmpty() ? kActivityNoGrade : gradeName});
        }
        // Rows are taken through the key list because a QHash has no fixed order; this keeps the
        // order of the entries.
        for (const QString &key : std::as_const(keys))
            rows.append(firstOfKey.value(key));
    }
    // Names are not unique, so two teachers may tie on all three texts. The stable sort then
    // leaves them in the order of the input.
    std::stable_sort(rows.begin(), rows.end(), [](const ManagerTeacherSubject &a, const ManagerTeacherSubject &b) {
        if (a.teacherName != b.teacherName)
            return a.teacherName < b.teacherName;
        if (a.gradeName != b.gradeName)
            return a.gradeName < b.gradeName;
        return a.subject < b.subject;
    });
    return rows;
}

QList<ManagerSubjectActivityCounts> ManagerSubjectsActivityPage::activityCounts(const QList<ManagerTeacherSubject> &rows,
                                                                               const QList<QVariantMap> &plans,
                                                                               const QList<QVariantMap> &examSchedules)
{
    // One entry per row, all starting at zero; the indexes stored below point into both lists.
    QList<ManagerSubjectActivityCounts> counts(rows.size());
    // The rows by teacher, school and subject (for plans) and by school and subject (for exams); the
    // rows of one key differ by grade.
    QHash<QString, QList<qsizetype>> byTeacherSubject;
    QHash<QString, QList<qsizetype>> bySchoolSubject;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ManagerTeacherSubject &row = rows.at(i);
        byTeacherSubject[activityKey({row.teacherId, row.schoolId, row.subject})].append(i);
        bySchoolSubject[activityKey({row.schoolId, row.subject})].append(i);
    }

    for (const QVariantMap &plan : plans) {
        const QString type = RecordText::of(plan, u"entryType"_s);
        const bool preparation = type == u"preparation"_s;
        // A quiz counts only once it is marked completed, while a preparation counts as soon as it
        // exists. Plans of other types are passed over.
        const bool quiz = type == u"quiz"_s && activityIsTrue(plan.value(u"isCompleted"_s));
        if (!preparation && !quiz)
            continue;
        const auto found = byTeacherSubject.constFind(
            activityKey({RecordText::of(plan, u"teacherId"_s), RecordText::of(plan, u"schoolId"_s),
                         activityFirstPresent(plan, {u"subjectName"_s, u"subject"_s}).value_or(QString())}));
        if (found == byTeacherSubject.cend())
            continue;
        const QString grade = activityText(plan, u"gradeName"_s);
        // A plan without a grade counts for each grade the teacher has in that subject. With rows
        // for grades A and B, a plan for A raises only A, but one without a grade raises both, so
        // the sum over the rows can exceed the number of plans.
        for (const qsizetype i : *found) {
            if (!grade.isEmpty() && grade != rows.at(i).gradeName)
                continue;
            if (preparation)
                ++counts[i].preparations;
            else
                ++counts[i].completedQuizzes;
        }
    }

    for (const QVariantMap &schedule : examSchedules) {
        const QVariant items = schedule.value(u"items"_s);
        if (!NorvoDocumentValues::isList(items))
            continue;
        const QString school = RecordText::of(schedule, u"schoolId"_s);
        const QString grade = activityText(schedule, u"gradeName"_s);
        for (const QVariant &element : items.toList()) {
            if (!NorvoDocumentValues::isMap(element))
                continue;
            const QVariantMap item = element.toMap();
            // Completion is marked on the item, not on the schedule, so one schedule can add some
            // of its subjects and leave out others.
            if (!activityIsTrue(item.value(u"isCompleted"_s)))
                continue;
            const auto found = bySchoolSubject.constFind(activityKey({school, activityText(item, u"subjectName"_s)}));
            if (found == bySchoolSubject.cend())
                continue;
            // The key holds no teacher: if three teachers have rows for the same subject and
            // grade, one completed item adds one to each of them.
            for (const qsizetype i : *found) {
                if (grade.isEmpty() || grade == rows.at(i).gradeName)
                    ++counts[i].completedExams;
            }
        }
    }
    return counts;
}

int ManagerSubjectsActivityPage::preparationCount(const ManagerTeacherSubject &row, const QList<QVariantMap> &plans)
{
    // A list of one row gives a list of one count, so first() has an element to return. Going
    // through activityCounts keeps the matching rules in a single place.
    return activityCounts({row}, plans, {}).first().preparations;
}

int ManagerSubjectsActivityPage::completedQuizCount(const ManagerTeacherSubject &row, const QList<QVariantMap> &plans)
{
    return activityCounts({row}, plans, {}).first().completedQuizzes;
}

int ManagerSubjectsActivityPage::completedExamCount(const ManagerTeacherSubject &row,
                                                    const QList<QVariantMap> &examSchedules)
{
    return activityCounts({row}, {}, examSchedules).first().completedExams;
}

// Runs the load once and ends in either the failure text or the rows. The counts are made right
// after the data is stored, so both lists are ready before a card is built.
QCoro::Task<> ManagerSubjectsActivityPage::start()
{
    // The page can be destroyed while the load is awaited. The guarded pointer turns null then,
    // and no member may be touched before it has been checked.
    QPointer self(this);
    QString failure;
    try {
        ManagerSubjectsActivityData data = co_await _load(m_schoolId, m_schoolName);
        if (!self)
            co_return;
        m_data = std::move(data);
        m_counts = activityCounts(m_data.rows, m_data.plans, m_data.examSchedules);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerSubjectsActivityPage:" << failure;
    }
    // Asked again because a failed load jumps over the check inside the try block.
    if (!self)
        co_return;
    m_loading = false;
    m_progress->hide();
    if (!failure.isEmpty())
        showFailure(failure);
    else
        showRows();
    // Sent last, so a listener finds the loading flag cleared and the final widgets in place.
    emit loadFinished();
}

void ManagerSubjectsActivityPage::showFailure(const QString &message)
{
    m_message->setText(u"حدث خطأ أثناء تحميل نشاط المواد:\n"_s + message);
    m_message->show();
}

void ManagerSubjectsActivityPage::showRows()
{
    // A school without rows is not a failure: it gets its own text, and the list stays hidden.
    if (m_data.rows.isEmpty()) {
        m_message->setText(u"لا توجد مواد مرتبطة بالمدرسين في هذه المدرسة حالياً"_s);
        m_message->show();
        return;
    }
    // Inserting at i keeps the cards in row order and the stretch behind them. It relies on the
    // list holding nothing but the stretch, so this may run only once.
    for (int i = 0; i < m_data.rows.size(); ++i)
        m_cards->insertWidget(i, rowCard(i, m_data.rows.at(i), m_counts.at(i)));
    m_scroll->show();
}

// Makes a closed card for one row. The index goes into the object names, so the parts of the card
// at position 2 end in "_2". Only the header is built here; its toggled signal makes the details.
QWidget *ManagerSubjectsActivityPage::rowCard(int index, const ManagerTeacherSubject &row,
                                              const ManagerSubjectActivityCounts &counts)
{
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The line that opens and closes the card.
    auto *header = new QToolButton(content);
    header->setObjectName(u"subjectsActivityHeader"_s + suffix);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 4, 4);
    headerRow->setSpacing(12);
    headerRow->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                              QColor::fromRgb(DovraneTheme::blue), 40, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::boldLabel(row.teacherName + u" - "_s + row.subject, header);
    title->setObjectName(u"subjectsActivityTitle"_s + suffix);
    // The labels let the mouse through to the header button, so a click on the text toggles the
    // card too.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *subtitle = NorvoWidgetKit::label(row.gradeName + u" • "_s + row.schoolName,
                                           u"subjectsActivitySubtitle"_s + suffix, header);
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    headerRow->addLayout(texts, 1);
    auto *arrow = new QLabel(u"▾"_s, header);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(arrow);
    // A tool button works out its size from its own text and icon and not from a layout placed in
    // it, so the height is taken from that layout.
    header->setMinimumHeight(headerRow->sizeHint().height());
    column->addWidget(header);

    // The three counts, as lines made when the card is first opened: a school has hundreds of rows.
    QPointer<QWidget> details;
    // The lambda owns copies of the counts, the suffix and the details pointer, so it does not
    // depend on this call's arguments later. It is mutable because the first opening stores the
    // new widget in its own copy of the pointer; later openings find it there and only show it
    // again.
    connect(header, &QToolButton::toggled, content, [=](bool open) mutable {
        if (open && !details) {
            details = new QWidget(content);
            details->setObjectName(u"subjectsActivityDetails"_s + suffix);
            auto *detailColumn = new QVBoxLayout(details);
            detailColumn->setContentsMargins(8, 0, 8, 0);
            detailColumn->setSpacing(2);
            activityCountLine(details, detailColumn, u"عدد التحاضير"_s, QString(), counts.preparations,
                              u"subjectsActivityPreparations"_s + suffix);
            activityCountLine(details, detailColumn, u"عدد الكوزات"_s, u"المُنجزة من المدرس"_s,
                              counts.completedQuizzes, u"subjectsActivityQuizzes"_s + suffix);
            activityCountLine(details, detailColumn, u"الامتحانات المنجزة"_s, QString(), counts.completedExams,
                              u"subjectsActivityExams"_s + suffix);
            column->addWidget(details);
        }
        if (details)
            details->setVisible(open);
        arrow->setText(open ? u"▴"_s : u"▾"_s);
    });

    auto *card = new DovraneWatermarkCard(content, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 18);
    card->setObjectName(u"subjectsActivityCard"_s + suffix);
    return card;
}
