/*
 * Leads a teacher from schools to assignments to either a section's attendance or a student's
 * behaviour notes, as three list pages that each push the next one. A page starts a read from its
 * constructor with the progress indicator showing, then fills its list or, on the first and last
 * page, may show a text instead. The teacher's assignments come from the profile once and are
 * narrowed on the way: first to one school, then, in behaviour mode, to one subject. The reads are
 * coroutines that can outlive their page, so they test a QPointer after a wait before touching
 * members.
 */
#include "teacher/teacher_quick_flow_page.h"

#include "dovrane_theme.h"
#include "marks/teacher_marks_choosers.h"
#include "marks/teacher_marks_flow_page.h"
#include "school/section_links.h"
#include "school/teacher_chooser_card.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Ends the waiting state with a text in place of the list. The scroll area is not touched here, so
// this suits a page that has not shown its list yet.
void quickFlowShowText(QProgressBar *progress, QLabel *message, const QString &text)
{
    progress->hide();
    message->setText(text);
    message->show();
}

// Call this once, after the last card is added: the stretch goes to the end of the layout and
// takes the spare height, which keeps a short list at the top. Cards added afterwards would land
// below it.
void quickFlowShowList(QProgressBar *progress, QScrollArea *scroll, QVBoxLayout *list)
{
    list->addStretch(1);
    progress->hide();
    scroll->show();
}

// One tappable entry: a leading picture, the bold title, the subtitle and the forward chevron.
QWidget *quickFlowCard(QWidget *owner, const QString &objectName, QWidget *leading, const QString &title,
                       const QString &subtitle, std::function<void()> onTap)
{
    // The content starts without a parent and is handed to the chooser card together with its row.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    leading->setParent(content);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = NorvoWidgetKit::boldLabel(title, content);
    name->setObjectName(u"teacherQuickCardTitle"_s);
    texts->addWidget(name);
    texts->addWidget(NorvoWidgetKit::label(subtitle, u"teacherQuickCardSubtitle"_s, content));
    // Stretch 1 gives the texts all the width that the leading picture leaves over.
    row->addLayout(texts, 1);
    return TeacherChooserCard::create(content, row, objectName, std::move(onTap));
}

// Takes the picture from the owner's current style, so it follows the platform's look.
QWidget *quickFlowIcon(QWidget *owner, QStyle::StandardPixmap icon)
{
    return new DovraneIconBadge(owner->style()->standardIcon(icon), QColor(DovraneTheme::blue), 46);
}

// Takes over the page: the navigator receives it, or it is deleted here when the widget has no
// navigator, since nobody else holds it. By then the page's constructor may already have started
// its read, which is one reason why the load methods guard themselves with a QPointer.
void quickFlowPush(QWidget *from, QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(from))
        navigator->push(page);
    else
        delete page;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Schools

TeacherQuickFlowPage::TeacherQuickFlowPage(QVariantMap profile, TeacherQuickFlowMode mode, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_mode(mode),
      m_assignments(TeacherMarksFlowPage::usableAssignments(m_profile))
{
    // The assignments are worked out from m_profile, not from the argument, which has been moved
    // from by then. This relies on m_profile being declared before m_assignments in the class.
    setObjectName(u"teacherQuickFlowPage"_s);
    // Fills the four widget pointers, so it must come before load(), which uses them once its read
    // is done.
    QWidget *body = DovraneListPage::liveBody(u"teacherQuickFlow"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, modeTitle(m_mode), u"teacherQuickFlow"_s, body);
    // The task starts running at the call, and nothing needs to follow it, hence the empty
    // continuation. Outcomes are reported through the loaded and loadFailed signals.
    QCoro::connect(load(), this, [] {});
}

QString TeacherQuickFlowPage::modeTitle(TeacherQuickFlowMode mode)
{
    return mode == TeacherQuickFlowMode::behavior ? u"السلوك"_s : u"الحضور والنشاط"_s;
}

QString TeacherQuickFlowPage::modeName() const
{
    return m_mode == TeacherQuickFlowMode::behavior ? u"behavior"_s : u"attendance"_s;
}

QCoro::Task<> TeacherQuickFlowPage::load()
{
    // Turns null when the page is destroyed during the read. The coroutine's own locals stay valid
    // then, but members and signals must not be used.
    QPointer self(this);
    QList<QVariantMap> schools;
    try {
        schools = co_await NorvoDocumentStore::all(u"schools"_s);
    } catch (const std::exception &e) {
        qDebug().noquote() << "TeacherQuickFlowPage:" << NorvoWidgetKit::errorText(e);
        if (self)
            Q_EMIT loadFailed(); // the progress indicator stays
        co_return;
    }
    if (!self)
        co_return;
    // The cards are in place before loaded is emitted, so a listener can look at them straight
    // away.
    showSchools(std::move(schools));
    Q_EMIT loaded();
}

void TeacherQuickFlowPage::showSchools(QList<QVariantMap> schools)
{
    // The whole schools collection was read, so it is cut down here to the ids named by the
    // assignments. With assignments for schools s1 and s3, a stored s2 is dropped; with no
    // assignments nothing remains and the empty text appears.
    const QStringList ids = TeacherMarksSchoolsPage::schoolIdsOf(m_assignments);
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    schools.removeIf([&](const QVariantMap &school) { return !wanted.contains(RecordText::documentId(school)); });
    std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    if (schools.isEmpty()) {
        // A teacher linked to a school sees it only through a subject linked to it.
        quickFlowShowText(m_progress, m_message,
                          u"لا توجد مدارس مرتبطة بك حالياً"_s + u"\n"_s
                              + u"تظهر المدرسة هنا بعد أن يربط لك المدير مادة وشعبة فيها."_s);
        return;
    }
    for (const QVariantMap &school : schools) {
        const QString id = RecordText::documentId(school);
        const QString name = RecordText::first(school, {u"name"_s, u"schoolName"_s}, u"مدرسة"_s);
        // The tap handler keeps its own copies of id and name, because the loop's record is gone
        // by the time the card is tapped.
        m_list->addWidget(quickFlowCard(this, u"teacherQuickSchool-"_s + id, quickFlowIcon(this, QStyle::SP_DirHomeIcon),
                                        name, u"اضغط للمتابعة"_s, [this, id, name] { openSchool(id, name); }));
    }
    quickFlowShowList(m_progress, m_scroll, m_list);
}

// Passes on just the assignments whose schoolId equals the tapped school's document id, so the
// next page needs no filter of its own.
void TeacherQuickFlowPage::openSchool(const QString &schoolId, const QString &schoolName)
{
    QList<QVariantMap> ofSchool;
    for (const QVariantMap &assignment : m_assignments) {
        if (RecordText::of(assignment, u"schoolId"_s) == schoolId)
            ofSchool.append(assignment);
    }
    quickFlowPush(this, new _TeacherAssignmentSelectionPage(modeTitle(m_mode), schoolId, schoolName, ofSchool, m_mode));
}

// ---------------------------------------------------------------------------------------------
// Assignments of one school

_TeacherAssignmentSelectionPage::_TeacherAssignmentSelectionPage(QString modeTitle, QString schoolId,
                                                                 QString schoolName, QList<QVariantMap> assignments,
                                                                 TeacherQuickFlowMode mode, QWidget *parent)
    : QWidget(parent), m_modeTitle(std::move(modeTitle)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments)), m_mode(mode)
{
    setObjectName(u"teacherAssignmentSelectionPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"teacherAssignments"_s, &m_progress, &m_message, &m_scroll, &m_list);
    // Shown while a tapped section reads its students.
    m_openingProgress = DovraneListPage::progress(u"teacherAssignmentsOpening"_s, body);
    m_openingProgress->hide();
    // Index 0 puts the indicator above the list. The cast depends on liveBody giving the body a
    // vertical box layout.
    static_cast<QVBoxLayout *>(body->layout())->insertWidget(0, m_openingProgress, 0, Qt::AlignCenter);
    DovraneListPage::frame(this, m_modeTitle + u" - "_s + m_schoolName, u"teacherAssignments"_s, body);
    QCoro::connect(load(), this, [] {});
}

QList<QVariantMap> _TeacherAssignmentSelectionPage::completed(const QList<QVariantMap> &assignments,
                                                              const QHash<QString, QVariantMap> &gradeRows)
{
    QList<QVariantMap> result;
    for (const QVariantMap &assignment : assignments) {
        // An unknown gradeId gives an empty map here, so the lookups below fall through to the
        // values in the assignment itself.
        const QVariantMap row = gradeRows.value(RecordText::of(assignment, u"gradeId"_s));
        // The order is the entry's gradeName, then the row's name, then the row's gradeName. An
        // entry without a gradeName whose row has name "Grade 5" becomes "Grade 5". A grade name
        // that ends up empty does not drop the assignment; only the subject does.
        const QString gradeName =
            RecordText::of(assignment, u"gradeName"_s,
                           RecordText::of(row, u"name"_s, RecordText::of(row, u"gradeName"_s)))
                .trimmed();
        // Here the grade row comes in the middle: the entry's subject, then the row's subject,
        // then the entry's subjectName.
        const QString subjectName =
            RecordText::of(assignment, u"subject"_s,
                           RecordText::of(row, u"subject"_s, RecordText::of(assignment, u"subjectName"_s)))
                .trimmed();
        if (subjectName.isEmpty())
            continue;
        // The original keys stay in the copy, and later steps still read sectionName and sectionId
        // from it. The two added keys start with an underscore and so do not overwrite the stored
        // fields.
        QVariantMap copy = assignment;
        copy.insert(u"_gradeName"_s, gradeName);
        copy.insert(u"_subjectName"_s, subjectName);
        result.append(copy);
    }
    return result;
}

QCoro::Task<> _TeacherAssignmentSelectionPage::load()
{
    QPointer self(this);
    QList<QVariantMap> grades;
    try {
        QVariantMap ofSchool;
        ofSchool.insert(u"schoolId"_s, m_schoolId);
        grades = co_await NorvoDocumentStore::where(u"grades"_s, ofSchool);
    } catch (const std::exception &e) {
        qDebug().noquote() << "TeacherAssignmentSelectionPage:" << NorvoWidgetKit::errorText(e);
        if (self)
            Q_EMIT loadFailed(); // the progress indicator stays
        co_return;
    }
    if (!self)
        co_return;
    // Indexed by document id because an assignment points to its grade through gradeId.
    QHash<QString, QVariantMap> rows;
    for (const QVariantMap &grade : grades)
        rows.insert(RecordText::documentId(grade), grade);
    showAssignments(completed(m_assignments, rows));
    Q_EMIT loaded();
}

void _TeacherAssignmentSelectionPage::showAssignments(const QList<QVariantMap> &completedAssignments)
{
    if (m_mode == TeacherQuickFlowMode::attendance) {
        // A sorted copy, as the argument is const. Names compare as plain text, so "Grade 10"
        // comes before "Grade 9"; entries equal in both grade and section keep their earlier
        // order.
        QList<QVariantMap> ordered = completedAssignments;
        std::stable_sort(ordered.begin(), ordered.end(), [](const QVariantMap &a, const QVariantMap &b) {
            const QString gradeA = RecordText::of(a, u"_gradeName"_s), gradeB = RecordText::of(b, u"_gradeName"_s);
            if (gradeA != gradeB)
                return gradeA < gradeB;
            return RecordText::of(a, u"sectionName"_s) < RecordText::of(b, u"sectionName"_s);
        });
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            const QVariantMap assignment = ordered.at(i);
            const QString sectionName = RecordText::of(assignment, u"sectionName"_s).trimmed();
            // Grade "5" with section "A" reads "5 - A"; without a section it is just "5".
            QString title = RecordText::of(assignment, u"_gradeName"_s);
            if (!sectionName.isEmpty())
                title += u" - "_s + sectionName;
            // The number in the object name is the position after sorting, not an id of the
            // assignment. The handler captures the assignment by value because the sorted list is
            // local.
            m_list->addWidget(quickFlowCard(this, u"teacherAssignment-"_s + QString::number(i),
                                            quickFlowIcon(this, QStyle::SP_DialogApplyButton), title,
                                            RecordText::of(assignment, u"_subjectName"_s),
                                            [this, assignment] { QCoro::connect(openSection(assignment), this, [] {}); }));
        }
    } else {
        QMap<QString, QList<QVariantMap>> bySubject; // keys in plain text order
        // Subject names were trimmed earlier, so " Math" and "Math" share a card, while "math"
        // gets its own. Math for 5A, Art for 5A and Math for 5B give two cards: Art with one
        // assignment, then Math with two.
        for (const QVariantMap &assignment : completedAssignments)
            bySubject[RecordText::of(assignment, u"_subjectName"_s)].append(assignment);
        qsizetype i = 0;
        for (auto it = bySubject.cbegin(); it != bySubject.cend(); ++it, ++i) {
            const QString subjectName = it.key();
            const QList<QVariantMap> group = it.value();
            m_list->addWidget(quickFlowCard(this, u"teacherSubject-"_s + QString::number(i),
                                            quickFlowIcon(this, QStyle::SP_MessageBoxInformation), subjectName,
                                            u"اضغط لعرض طلاب هذه المادة"_s,
                                            [this, subjectName, group] { openSubject(subjectName, group); }));
        }
    }
    // A school whose assignments all lack a subject shows an empty list, without a message.
    quickFlowShowList(m_progress, m_scroll, m_list);
}

// The strings are taken by value because a coroutine's reference parameters could dangle once it
// is suspended. A failed read throws to the caller.
QCoro::Task<std::optional<QString>> _TeacherAssignmentSelectionPage::rosterSectionOf(QString schoolId,
                                                                                     QString gradeName,
                                                                                     QString sectionName)
{
    QVariantMap ofGrade;
    ofGrade.insert(u"schoolId"_s, schoolId);
    ofGrade.insert(u"gradeName"_s, gradeName);
    const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofGrade);
    for (const QVariantMap &student : students) {
        // The query narrows by school and grade, and the section is matched here, stopping at the
        // first hit. An empty section name accepts the first student of the grade.
        if (sectionName.isEmpty() || RecordText::of(student, u"sectionName"_s) == sectionName)
            co_return RecordText::of(student, u"sectionId"_s);
    }
    // None means that no student matched. A matching student whose section id is empty still
    // counts as found, so callers must test the optional and not the text.
    co_return std::nullopt;
}

// The assignment is a copy held by the coroutine, so it stays valid across the wait even if the
// tapped card is gone.
QCoro::Task<> _TeacherAssignmentSelectionPage::openSection(QVariantMap assignment)
{
    // An ignored tap returns without emitting openingFinished.
    if (m_opening)
        co_return; // one tap at a time
    const QString gradeName = RecordText::of(assignment, u"_gradeName"_s).trimmed();
    const QString sectionName = RecordText::of(assignment, u"sectionName"_s).trimmed();
    const QString subjectName = RecordText::of(assignment, u"_subjectName"_s).trimmed();
    const QString sectionId = RecordText::of(assignment, u"sectionId"_s).trimmed();

    QPointer self(this);
    // Set before the first wait, with no suspension between the test above and this line, so a
    // second tap cannot slip in.
    m_opening = true;
    m_openingProgress->show();
    m_scroll->setEnabled(false);
    std::optional<QString> roster;
    bool failed = false;
    try {
        roster = co_await rosterSectionOf(m_schoolId, gradeName, sectionName);
    } catch (const std::exception &e) {
        // Nothing opens and nothing is said.
        failed = true;
        qDebug().noquote() << "TeacherAssignmentSelectionPage:" << NorvoWidgetKit::errorText(e);
    }
    // This must come before the resets below, which touch members of the page.
    if (!self)
        co_return;
    // Undone after success and failure alike; otherwise a failed read would leave the list
    // disabled and later taps ignored.
    m_opening = false;
    m_openingProgress->hide();
    m_scroll->setEnabled(true);
    // There are three outcomes: a finished read without a student shows the notice, a found
    // student opens the screen, and a failed read leaves roster empty and takes neither branch.
    if (!failed && !roster) {
        NorvoSnackBar::show(this, u"لا توجد قائمة طلاب لهذه الشعبة"_s, 4000);
    } else if (roster) {
        QString lessonTitle = gradeName;
        if (!sectionName.isEmpty())
            lessonTitle += u" - "_s + sectionName;
        lessonTitle += u" - "_s + subjectName;
        // Two section ids go along: the one stored in the assignment and the one found on the
        // student, which may differ. The title reads like "5 - A - Math".
        quickFlowPush(this, SectionLinks::sectionAttendancePage(sectionId, *roster, lessonTitle, QString(), QString()));
    }
    Q_EMIT openingFinished();
}

void _TeacherAssignmentSelectionPage::openSubject(const QString &subjectName, const QList<QVariantMap> &assignments)
{
    // The group carries the _gradeName added by completed(), which the next page uses for its
    // student queries.
    quickFlowPush(this, new _BehaviorStudentsPage(m_schoolId, subjectName, assignments));
}

// ---------------------------------------------------------------------------------------------
// Students of one subject

_BehaviorStudentsPage::_BehaviorStudentsPage(QString schoolId, QString subjectName, QList<QVariantMap> assignments,
                                             QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_subjectName(std::move(subjectName)),
      m_assignments(std::move(assignments))
{
    setObjectName(u"behaviorStudentsPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"behaviorStudents"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"السلوك - "_s + m_subjectName, u"behaviorStudents"_s, body);
    QCoro::connect(load(), this, [] {});
}

// Called once per assignment with the same rows and seen, so duplicates are caught across
// assignments as well as within one.
void _BehaviorStudentsPage::addRows(QList<_BehaviorStudentRow> &rows, QSet<QString> &seen,
                                    const QVariantMap &assignment, const QList<QVariantMap> &gradeStudents)
{
    const QString sectionName = RecordText::of(assignment, u"sectionName"_s);
    const QString sectionId = RecordText::of(assignment, u"sectionId"_s);
    for (const QVariantMap &student : gradeStudents) {
        // The section name exactly as the assignment stores it.
        if (!sectionName.trimmed().isEmpty() && RecordText::of(student, u"sectionName"_s) != sectionName)
            continue;
        // Without a document id a student could be neither told apart from others nor opened, so
        // it gets no row.
        const QString id = RecordText::documentId(student);
        if (id.isEmpty())
            continue;
        // The section id is the assignment's, not the student's. Student s1 reached through
        // sections x and y gives "s1|x" and "s1|y", hence two rows, each opening with its own
        // section; a further assignment with section x adds nothing for s1.
        const QString key = id + u'|' + sectionId;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        rows.append({student, sectionId});
    }
}

QCoro::Task<> _BehaviorStudentsPage::load()
{
    QPointer self(this);
    QList<_BehaviorStudentRow> rows;
    QSet<QString> seen;
    try {
        // One assignment after another, each of its grade's students read anew.
        for (const QVariantMap &assignment : m_assignments) {
            // The completed name is preferred, and the plain gradeName serves assignments that did
            // not pass through completed().
            const QString gradeName =
                RecordText::of(assignment, u"_gradeName"_s, RecordText::of(assignment, u"gradeName"_s));
            QVariantMap ofGrade;
            ofGrade.insert(u"schoolId"_s, m_schoolId);
            ofGrade.insert(u"gradeName"_s, gradeName);
            const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, ofGrade);
            // Tested inside the loop because both the loop and the assignment reference point into
            // a member list that dies with the page.
            if (!self)
                co_return;
            addRows(rows, seen, assignment, students);
        }
    } catch (const std::exception &e) {
        // One failed read discards the rows gathered so far: they are local and m_rows stays
        // empty, so no partial list is shown.
        qDebug().noquote() << "BehaviorStudentsPage:" << NorvoWidgetKit::errorText(e);
        if (self)
            Q_EMIT loadFailed(); // the progress indicator stays
        co_return;
    }
    if (!self)
        co_return;
    // Sorts across all the assignments by full name as plain text. Equal names, including one
    // student's rows for two sections, keep the order in which they were added.
    std::stable_sort(rows.begin(), rows.end(), [](const _BehaviorStudentRow &a, const _BehaviorStudentRow &b) {
        return RecordText::of(a.student, u"fullName"_s) < RecordText::of(b.student, u"fullName"_s);
    });
    // Must precede showRows(), which reads the member.
    m_rows = std::move(rows);
    showRows();
    Q_EMIT loaded();
}

void _BehaviorStudentsPage::showRows()
{
    if (m_rows.isEmpty()) {
        quickFlowShowText(m_progress, m_message, u"لا يوجد طلاب لهذه المادة"_s);
        return;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const _BehaviorStudentRow &row = m_rows.at(i);
        const QString id = RecordText::documentId(row.student);
        const QString fullName = RecordText::of(row.student, u"fullName"_s);
        // The fallback word is for display and for the opened page; the avatar below is given the
        // stored name instead.
        const QString shownName = RecordText::first(row.student, {u"fullName"_s}, u"طالب"_s);
        const QString sectionName = RecordText::of(row.student, u"sectionName"_s);
        QString subtitle = RecordText::of(row.student, u"gradeName"_s);
        if (!sectionName.isEmpty())
            subtitle += u" - "_s + sectionName;
        // The number on the avatar is the place in the sorted list, counted from 1, so it can
        // change when students are added or renamed.
        auto *avatar = new TransportNumberedPhotoAvatar(
            u"students"_s, RecordText::first(row.student, {u"_documentId"_s, u"studentId"_s}), fullName,
            TransportNumberedPhotoAvatar::personIcon(), int(i + 1), 22, false);
        // Copied out of the row so that the handler does not hold a reference into m_rows. It is
        // the assignment's section id, whereas the subtitle shows the student's own section name.
        const QString sectionId = row.sectionId;
        m_list->addWidget(quickFlowCard(this, u"behaviorStudent-"_s + QString::number(i), avatar, shownName, subtitle,
                                        [this, id, shownName, sectionId] {
                                            quickFlowPush(this, SectionLinks::behaviorPage(id, shownName, sectionId,
                                                                                           m_subjectName, QString()));
                                        }));
    }
    quickFlowShowList(m_progress, m_scroll, m_list);
}
