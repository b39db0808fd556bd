/*
 * Walks a teacher from school to grade to subject to section and then opens the marks entry page
 * for the chosen mode. Each page narrows or groups the assignment maps it was given, builds one
 * card per result and, on a tap, pushes the next page with the smaller list and the same mode. The
 * school and grade pages redraw from live snapshots, while the subject and section pages are
 * filled once in their constructors. Subjects are grouped by `_subjectName`, which the grade page
 * adds, so that page must come first. A section tap reads one student before the entry page opens.
 */
#include "marks/teacher_marks_choosers.h"

#include "dovrane_theme.h"
#include "marks/quiz_section_marks_page.h"
#include "marks/teacher_exam_bulk_marks_page.h"
#include "marks/teacher_marks_student_count_badge.h"
#include "school/teacher_chooser_card.h"
#include "school/teacher_subject_groups.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString marksNoSchoolsText = u"لا توجد مدارس مرتبطة بك حالياً."_s;

// Anything that is not quiz counts as exam, so a new mode would get the exam texts and the exam
// entry page until each use of this test is extended.
bool marksIsQuizMode(TeacherMarksMode mode)
{
    return mode == TeacherMarksMode::quiz;
}

// One tappable chooser entry: icon, bold title, hint, an optional live count and the arrow.
QWidget *marksChooserCard(QWidget *owner, const QString &objectName, QStyle::StandardPixmap icon, const QString &title,
                          const QString &hint, QWidget *count, std::function<void()> onTap)
{
    // The owner only lends its style for the icon. The content has no parent here and is handed
    // over, with its row, to the card at the end.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(owner->style()->standardIcon(icon), QColor(DovraneTheme::blue), 46, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = NorvoWidgetKit::boldLabel(title, content);
    name->setObjectName(u"marksChooserTitle"_s);
    auto *subtitle = NorvoWidgetKit::label(hint, u"marksChooserHint"_s, content);
    texts->addWidget(name);
    texts->addWidget(subtitle);
    if (count) {
        // The texts layout belongs to no widget until the row takes it below, so the badge gets
        // its parent by hand and is deleted together with the content.
        count->setParent(content);
        texts->addWidget(count, 0, Qt::AlignLeading);
    }
    // The stretch of 1 gives the texts the spare width, so whatever the card adds to the row
    // afterwards sits at its far end.
    row->addLayout(texts, 1);
    return TeacherChooserCard::create(content, row, objectName, std::move(onTap));
}

// A body for a fixed list.
QWidget *marksFixedBody(const QString &name, QVBoxLayout **list)
{
    // The caller gets the inner layout back through `list`, fills it and adds the closing stretch
    // itself. The body stays translucent so that the page background shows behind the cards.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *scroll = DovraneScrollList::column(name + u"List"_s, QMargins(16, 8, 16, 16), 10, list, body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll, 1);
    return body;
}

// Puts one message in place of the list. The cards are removed as well as hidden, so none from an
// earlier snapshot can come back. The snapshot handlers undo this by hiding the message, refilling
// the list and showing the scroll area again.
void marksShowText(QProgressBar *progress, QScrollArea *scroll, QVBoxLayout *list, QLabel *message,
                   const QString &text)
{
    progress->hide();
    scroll->hide();
    NorvoWidgetKit::clearLayout(list);
    message->setText(text);
    message->show();
}

// Takes over the page, which arrives fully built and without a parent. With no navigator above
// `from` it is deleted at once, since nothing else would own it. The caller must not use the
// pointer afterwards.
void marksPush(QWidget *from, QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(from))
        navigator->push(page);
    else
        delete page;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Schools

TeacherMarksSchoolsPage::TeacherMarksSchoolsPage(QList<QVariantMap> assignments, TeacherMarksMode mode,
                                                 QWidget *parent)
    : QWidget(parent), m_assignments(std::move(assignments)), m_mode(mode), m_schoolIds(schoolIdsOf(m_assignments))
{
    // m_schoolIds is computed from m_assignments in the initialiser list. That works because
    // m_assignments is declared first in the class, so it is already filled; swapping the two
    // declarations would read an unbuilt list.
    setObjectName(u"teacherMarksSchoolsPage"_s);
    // Sets the four widget members, so it has to run before showText or a snapshot handler uses
    // them.
    QWidget *body = DovraneListPage::liveBody(u"teacherMarksSchools"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, marksIsQuizMode(m_mode) ? u"درجات الكوزات"_s : u"درجات الامتحانات"_s, u"teacherMarksSchools"_s,
                      body);

    // Without a school id there is nothing to look for: the page shows the text, never subscribes,
    // and m_stream stays null.
    if (m_schoolIds.isEmpty()) {
        showText(marksNoSchoolsText);
        return;
    }
    // The whole collection: the backend hands over only the schools this account may read.
    m_stream = NorvoFirestoreCompat::instance().collection(u"schools"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &TeacherMarksSchoolsPage::showSchools);
    // An error replaces the cards with its text. If another snapshot arrives later, showSchools
    // hides the text and builds the cards again.
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [this](const QString &message) { showText(u"حدث خطأ أثناء تحميل المدارس: "_s + message); });
}

// Releasing our copy ends the subscription.
TeacherMarksSchoolsPage::~TeacherMarksSchoolsPage() = default;

QStringList TeacherMarksSchoolsPage::schoolIdsOf(const QList<QVariantMap> &assignments)
{
    QStringList ids;
    for (const QVariantMap &assignment : assignments) {
        // Ids are trimmed before the comparison, so "s1", " s2" and "s1 " give s1 and s2.
        const QString id = RecordText::of(assignment, u"schoolId"_s).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

void TeacherMarksSchoolsPage::showText(const QString &text)
{
    marksShowText(m_progress, m_scroll, m_list, m_message, text);
}

// Runs for each snapshot and rebuilds the whole list from it. Cards are not updated in place, so
// nothing should hold on to one between snapshots.
void TeacherMarksSchoolsPage::showSchools(const QuerySnapshot &snapshot)
{
    // The stream carries every school the account can read, so the teacher's own are picked out
    // here by document id.
    const QSet<QString> wanted(m_schoolIds.cbegin(), m_schoolIds.cend());
    QList<QueryDocumentSnapshot> schools;
    for (const QueryDocumentSnapshot &school : snapshot.documents()) {
        if (wanted.contains(school.id()))
            schools.append(school);
    }
    // Reads the same fields as the card title, but falls back to an empty string instead of the
    // placeholder word. Schools without a name therefore sort ahead of the named ones.
    const auto sortKey = [](const QueryDocumentSnapshot &school) {
        const QVariantMap data = school.data();
        return RecordText::of(data, u"name"_s, RecordText::of(data, u"schoolName"_s, QString()));
    };
    // Names compare by character code, not by locale. The stable sort keeps schools with equal
    // names in snapshot order.
    std::stable_sort(schools.begin(), schools.end(), [&](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return sortKey(a) < sortKey(b);
    });
    // Checked after the filter, so it also covers a teacher whose assignments name schools that
    // the snapshot does not contain.
    if (schools.isEmpty()) {
        showText(marksNoSchoolsText);
        return;
    }
    m_progress->hide();
    m_message->hide();
    // Without clearing first, each snapshot would append its cards below the earlier ones.
    NorvoWidgetKit::clearLayout(m_list);
    const QString hint = marksIsQuizMode(m_mode) ? u"اضغط لإضافة درجات الكوزات"_s : u"اضغط لإضافة درجات الامتحانات"_s;
    for (const QueryDocumentSnapshot &school : schools) {
        const QVariantMap data = school.data();
        QString name = RecordText::of(data, u"name"_s, RecordText::of(data, u"schoolName"_s, u"مدرسة"_s)).trimmed();
        // The fallback above covers a missing name; this covers one made only of blanks, which is
        // empty after trimming.
        if (name.isEmpty())
            name = u"مدرسة"_s;
        // The tap runs long after this loop and the snapshot are gone, so the lambda keeps its own
        // copies of id and name.
        const QString id = school.id();
        m_list->addWidget(marksChooserCard(this, u"teacherMarksSchool-"_s + id, QStyle::SP_DirHomeIcon, name, hint,
                                           new StudentCountBadge(id), [this, id, name] { openSchool(id, name); }));
    }
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // over the page.
    m_list->addStretch(1);
    m_scroll->show();
}

void TeacherMarksSchoolsPage::openSchool(const QString &schoolId, const QString &schoolName)
{
    // The next page gets a filtered copy. The full list stays here, so another school can be
    // chosen after coming back.
    QList<QVariantMap> ofSchool;
    for (const QVariantMap &assignment : m_assignments) {
        if (RecordText::of(assignment, u"schoolId"_s) == schoolId)
            ofSchool.append(assignment);
    }
    marksPush(this, new TeacherMarksGradesPage(schoolId, schoolName, ofSchool, m_mode));
}

// ---------------------------------------------------------------------------------------------
// Grades

TeacherMarksGradesPage::TeacherMarksGradesPage(QString schoolId, QString schoolName, QList<QVariantMap> assignments,
                                               TeacherMarksMode mode, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_assignments(std::move(assignments)), m_mode(mode)
{
    setObjectName(u"teacherMarksGradesPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"teacherMarksGrades"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, (marksIsQuizMode(m_mode) ? u"كوزات"_s : u"درجات"_s) + u" الطلاب - "_s + m_schoolName,
                      u"teacherMarksGrades"_s, body);

    // The query already limits the rows to this school. There is no early exit for an empty
    // assignment list: showGrades finds no groups then and shows its text.
    m_stream = NorvoFirestoreCompat::instance().collection(u"grades"_s).where(u"schoolId"_s, m_schoolId).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &TeacherMarksGradesPage::showGrades);
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [this](const QString &message) { showText(u"حدث خطأ: "_s + message); });
}

// Releasing our copy ends the subscription.
TeacherMarksGradesPage::~TeacherMarksGradesPage() = default;

// Joins each assignment to its grade row by `gradeId` and groups the results by grade name, not by
// id. If rows g1 and g2 both carry the same name, their assignments end up under one card.
QList<QPair<QString, QList<QVariantMap>>> TeacherMarksGradesPage::groupByGrade(
    const QList<QVariantMap> &assignments, const QHash<QString, QVariantMap> &gradeRows)
{
    QList<QPair<QString, QList<QVariantMap>>> groups;
    // Maps a grade name to its position in groups. The positions hold only while groups is
    // appended to; the sort at the end makes them stale.
    QHash<QString, qsizetype> indexOf;
    for (const QVariantMap &assignment : assignments) {
        const auto row = gradeRows.constFind(RecordText::of(assignment, u"gradeId"_s).trimmed());
        // An assignment whose grade row is gone is left out, so a deleted grade disappears with
        // the next snapshot.
        if (row == gradeRows.constEnd())
            continue;
        // The live row comes first and the name stored in the assignment only fills a gap, so a
        // renamed grade shows its new name. The subject below follows the same rule.
        const QString gradeName =
            RecordText::of(*row, u"name"_s, RecordText::of(assignment, u"gradeName"_s)).trimmed();
        const QString subjectName =
            RecordText::of(*row, u"subject"_s, RecordText::of(assignment, u"subject"_s)).trimmed();
        // The grade name is the group key and the subject name is the key of the next page, so an
        // assignment lacking either could not be reached by tapping.
        if (gradeName.isEmpty() || subjectName.isEmpty())
            continue;
        // The names go into a copy, so m_assignments keeps its original maps and can be regrouped
        // for the next snapshot.
        QVariantMap enriched = assignment;
        enriched.insert(u"_gradeName"_s, gradeName);
        enriched.insert(u"_subjectName"_s, subjectName);
        auto at = indexOf.constFind(gradeName);
        if (at == indexOf.constEnd()) {
            // The size before the append is the position of the new group: the first grade name
            // gets 0, the next new one 1, and a repeated name finds its old position.
            at = indexOf.insert(gradeName, groups.size());
            groups.append({gradeName, {}});
        }
        groups[*at].second.append(enriched);
    }
    // Grades follow the shared academic order rather than the alphabet. Those that compare equal
    // stay in order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return compareAcademicGrades(a.first, b.first) < 0;
    });
    return groups;
}

void TeacherMarksGradesPage::showText(const QString &text)
{
    marksShowText(m_progress, m_scroll, m_list, m_message, text);
}

// Groups the original assignments again for each snapshot, so renamed, added and deleted grade
// rows show up here. A subjects page opened earlier keeps the copy it was given and does not
// follow.
void TeacherMarksGradesPage::showGrades(const QuerySnapshot &snapshot)
{
    QHash<QString, QVariantMap> rows;
    for (const QueryDocumentSnapshot &grade : snapshot.documents())
        rows.insert(grade.id(), grade.data());
    const auto groups = groupByGrade(m_assignments, rows);
    // Reached when there are no assignments, when none of their grade rows exist, or when the
    // names are blank.
    if (groups.isEmpty()) {
        showText(u"لا توجد صفوف ومواد مرتبطة بك حالياً."_s);
        return;
    }
    m_progress->hide();
    m_message->hide();
    NorvoWidgetKit::clearLayout(m_list);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // The groups live only as long as this call, so the tap handler captures copies of the
        // name and its assignments.
        const QString gradeName = groups.at(i).first;
        const QList<QVariantMap> members = groups.at(i).second;
        // The object name uses the position after sorting, so the same grade can carry another
        // number after a later snapshot.
        m_list->addWidget(marksChooserCard(this, u"teacherMarksGrade-"_s + QString::number(i), QStyle::SP_DirIcon,
                                           gradeName, u"اضغط لعرض المواد"_s,
                                           new StudentCountBadge(m_schoolId, gradeName),
                                           [this, gradeName, members] { openGrade(gradeName, members); }));
    }
    m_list->addStretch(1);
    m_scroll->show();
}

void TeacherMarksGradesPage::openGrade(const QString &gradeName, const QList<QVariantMap> &assignments)
{
    marksPush(this, new DirectMarksSubjectsPage(m_schoolId, gradeName, assignments, m_mode));
}

// ---------------------------------------------------------------------------------------------
// Subjects

DirectMarksSubjectsPage::DirectMarksSubjectsPage(QString schoolId, QString gradeName, QList<QVariantMap> assignments,
                                                 TeacherMarksMode mode, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_assignments(std::move(assignments)), m_mode(mode)
{
    setObjectName(u"directMarksSubjectsPage"_s);
    QVBoxLayout *list = nullptr;
    QWidget *body = marksFixedBody(u"directMarksSubjects"_s, &list);
    DovraneListPage::frame(this, m_gradeName, u"directMarksSubjects"_s, body);

    // The assignments are fixed for the life of the page, so the cards are built once, with no
    // stream and no redraw.
    const auto groups = groupBySubject(m_assignments);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString subjectName = groups.at(i).first;
        const QList<QVariantMap> members = groups.at(i).second;
        list->addWidget(marksChooserCard(this, u"directMarksSubject-"_s + QString::number(i),
                                         QStyle::SP_FileDialogDetailedView, subjectName, u"اضغط لعرض الشعب"_s,
                                         nullptr, [this, subjectName, members] { openSubject(subjectName, members); }));
    }
    list->addStretch(1);
}

// Only the key is chosen here; the grouping is shared code. Assignments that did not pass through
// groupByGrade have no `_subjectName`, so they get an empty key and are left out.
QList<QPair<QString, QList<QVariantMap>>> DirectMarksSubjectsPage::groupBySubject(const QList<QVariantMap> &assignments)
{
    return TeacherSubjectGroups::of(assignments, [](const QVariantMap &assignment) {
        return RecordText::of(assignment, u"_subjectName"_s).trimmed();
    });
}

void DirectMarksSubjectsPage::openSubject(const QString &subjectName, const QList<QVariantMap> &assignments)
{
    marksPush(this, new DirectMarksSectionsPage(m_schoolId, m_gradeName, subjectName, assignments, m_mode));
}

// ---------------------------------------------------------------------------------------------
// Sections

DirectMarksSectionsPage::DirectMarksSectionsPage(QString schoolId, QString gradeName, QString subjectName,
                                                 QList<QVariantMap> assignments, TeacherMarksMode mode,
                                                 QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_subjectName(std::move(subjectName)), m_assignments(std::move(assignments)), m_mode(mode)
{
    setObjectName(u"directMarksSectionsPage"_s);
    QVBoxLayout *list = nullptr;
    QWidget *body = marksFixedBody(u"directMarksSections"_s, &list);
    DovraneListPage::frame(this, m_subjectName, u"directMarksSections"_s, body);

    const QString hint = marksIsQuizMode(m_mode) ? u"اضغط لإدخال كوز واحد لكل طلاب الشعبة"_s
                                            : u"اختر نوع الدرجة ثم أدخل درجات الطلاب دفعة واحدة"_s;
    const QList<QVariantMap> sections = distinctSections(m_assignments);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // The whole map is captured, not just the name, because sectionTarget also needs the
        // section id of this assignment.
        const QVariantMap assignment = sections.at(i);
        const QString sectionName = RecordText::of(assignment, u"sectionName"_s).trimmed();
        list->addWidget(marksChooserCard(this, u"directMarksSection-"_s + QString::number(i), QStyle::SP_DirIcon,
                                         sectionTitle(sectionName), hint,
                                         new StudentCountBadge(m_schoolId, m_gradeName, sectionName),
                                         [this, assignment] { openSection(assignment); }));
    }
    list->addStretch(1);
}

// The id is part of the key because one name can carry two ids. The pairs (A, 1), (A, 2) and (A,
// 1) give two cards with the same title, and each passes on its own subject section id.
QList<QVariantMap> DirectMarksSectionsPage::distinctSections(const QList<QVariantMap> &assignments)
{
    QList<QVariantMap> sections;
    QSet<QPair<QString, QString>> seen;
    for (const QVariantMap &assignment : assignments) {
        const QPair<QString, QString> key{RecordText::of(assignment, u"sectionName"_s).trimmed(),
                                          RecordText::of(assignment, u"sectionId"_s)};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        sections.append(assignment);
    }
    return sections;
}

// Tests only for an empty name, so the caller trims first; a name of blanks would otherwise show
// as a title with nothing after the word.
QString DirectMarksSectionsPage::sectionTitle(const QString &sectionName)
{
    return sectionName.isEmpty() ? u"بدون شعبة"_s : u"الشعبة "_s + sectionName;
}

// The arguments are taken by value because the coroutine is suspended during the read, when
// references could point to values already gone. It uses no page state, so it can finish after the
// page is closed.
QCoro::Task<std::optional<MarksSectionTarget>> DirectMarksSectionsPage::sectionTarget(QString schoolId,
                                                                                      QString gradeName,
                                                                                      QString subjectName,
                                                                                      QVariantMap assignment)
{
    const QString sectionName = RecordText::of(assignment, u"sectionName"_s).trimmed();
    // Deleted students count here: any student names the roster section.
    Query query = NorvoFirestoreCompat::instance()
                      .collection(u"students"_s)
                      .where(u"schoolId"_s, schoolId)
                      .where(u"gradeName"_s, gradeName);
    // Filtering on an empty name would match only students stored with an empty one, so the
    // condition is left out instead.
    if (!sectionName.isEmpty())
        query = query.where(u"sectionName"_s, sectionName);
    // One student is enough, since only its section id is used. This relies on the students of a
    // section sharing that id.
    const QuerySnapshot students = co_await query.limit(1).get();
    // An empty result means there is no such student. A failed read is different: its exception
    // passes through to openSection.
    if (students.isEmpty())
        co_return std::nullopt;
    // The fields are filled by position, so two swapped strings would still compile. The roster
    // section id comes from the student and the subject section id from the assignment, and the
    // two may differ.
    co_return MarksSectionTarget{schoolId,
                                 gradeName,
                                 sectionName,
                                 RecordText::of(students.documents().first()[u"sectionId"_s]),
                                 RecordText::of(assignment, u"sectionId"_s),
                                 subjectName};
}

// The tap handler drops the returned task, so no caller would see a failure; it is caught and
// shown to the teacher here.
QCoro::Task<> DirectMarksSectionsPage::openSection(QVariantMap assignment)
{
    // The page can be closed while the read is under way. The pointer turns null then, which is
    // the only way to know whether `this` may still be used.
    QPointer self(this);
    std::optional<MarksSectionTarget> target;
    QString failure;
    try {
        target = co_await sectionTarget(m_schoolId, m_gradeName, m_subjectName, std::move(assignment));
    } catch (const std::exception &e) {
        // Only local values are touched in the handler, because the page may already be gone. The
        // message is shown after the check below.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "DirectMarksSectionsPage:" << failure;
    }
    // Must stay ahead of both messages and the push, since all of them use `this`.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر فتح الشعبة: "_s + failure);
        co_return;
    }
    if (!target) {
        NorvoSnackBar::show(this, u"لا توجد قائمة طلاب لهذه الشعبة"_s, 4000);
        co_return;
    }
    // Both entry pages take the same six values in the same order; only the mode decides which one
    // opens.
    const MarksSectionTarget &t = *target;
    if (marksIsQuizMode(m_mode))
        marksPush(this, new QuizSectionMarksPage(t.schoolId, t.gradeName, t.sectionName, t.rosterSectionId,
                                                 t.subjectSectionId, t.subjectName));
    else
        marksPush(this, new TeacherExamBulkMarksPage(t.schoolId, t.gradeName, t.sectionName, t.rosterSectionId,
                                                     t.subjectSectionId, t.subjectName));
}
