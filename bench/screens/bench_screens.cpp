// The screens of a real school's size against a running stand-in, over the shared dataset
// (support/bench_school_dataset.h) at the full size and at a tenth, each signed in as its real role
// and timed from its opening to its data shown, beside its floor: one query in the database (libpq,
// as the owner, no row rules) returning the same rows, timed in the same round. Per screen and size:
// the time (p50 over the rounds), the HTTP requests of a round, the floor's time and the ratio; per
// screen the full size's time over the tenth's. The goals: within 3x of the floor, or under 300 ms
// where the floor is under 100 ms; at most 12x from the tenth to the full size.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_screens
//       [--rounds R] [--scale 1|0.1] [--screen NAME]...
//
// The screens (NAME in brackets): the teacher's marks of all its sections [teacherMarks], the
// teacher's bulk exam marks of one section [bulkMarks], the committee's student grades of a
// section [committeeGrades], the grade register PDF of one section [gradeRegister], the manager's
// student register of one grade [studentRegister], the daily attendance register of one section
// [dailyRegister], the school accounts [schoolAccounts], a student's account card with its
// payments [accountCard], the administrator's student statistics [adminStatistics], the
// supervisor's home [supervisorHome], the student's home [studentHome] and marks [studentMarks]. Starts nothing; seeds the dataset at each size and removes it after.
#include "accounts/school_accounts_page.h"
#include "accounts/student_account_card.h"
#include "accounts/student_payment_history_page.h"
#include "attendance/manager_general_attendance_page.h"
#include "attendance/manager_grade_register_page.h"
#include "backend/auth_client.h"
#include "backend/http_transport.h"
#include "backend/norvo_backend.h"
#include "dovrane_theme.h"
#include "exam_results/exam_committee_student_grades_page.h"
#include "marks/teacher_all_marks_pdf_page.h"
#include "marks/teacher_exam_bulk_marks_page.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "student/pages/student_home_connected.h"
#include "student/pages/student_marks_page.h"
#include "student_records/manager_all_students_page.h"
#include "supervision/monitor_home_page.h"
#include "system_admin/students_stats_page.h"
#include "utils/record_text.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"
#include "../support/bench_school_dataset.h"

using namespace NorvoBench;

namespace {

// One round of a screen: its time and requests, and its floor's time.
struct Round
{
    // Kept as doubles so that percentile() can take times and request counts alike.
    double ms = 0;
    double requests = 0;
    // Stays 0 from timed() until the screen's function fills it in, after its page has been timed.
    double floorMs = 0;
};

// A screen's figures at one size.
struct Figures
{
    // Grow in step: index i of the three vectors is the same round, and the warm-up round is not
    // among them.
    std::vector<double> ms, requests, floorMs;
};

// A screen: the role it signs in as and one round of it (which throws when the screen never shows
// its data, or shows other data than the floor's).
struct Screen
{
    // What --screen is compared with, and the key of the screen's figures in main.
    QString name;
    QString title;
    // Key of the dataset account to sign in with; main compares it with the previous screen's role
    // to decide whether a new sign-in is needed.
    QString role;
    std::function<Round(const SchoolDataset &, Database &)> round;
};

// The floor: one statement's time in ms; its rows (texts) in rows when given.
double floorQuery(Database &db, const char *sql, const QList<QByteArray> &params = {}, qsizetype expectedRows = -1)
{
    // Filled inside the timed stretch, so the floor's time includes handing over the rows and not
    // just running the statement.
    QList<QStringList> rows;
    QElapsedTimer timer;
    timer.start();
    if (!db.exec(sql, params, &rows))
        throw std::runtime_error("the floor query failed");
    // Read before the row count is checked, so the check costs the floor nothing.
    const double ms = timer.nsecsElapsed() / 1e6;
    // The default of -1 switches the check off. With a number given, a floor that returned other
    // rows than the screen's is an error instead of a misleading ratio.
    if (expectedRows >= 0 && rows.size() != expectedRows)
        throw std::runtime_error(QStringLiteral("the floor query gave %1 rows, not %2")
                                     .arg(rows.size())
                                     .arg(expectedRows)
                                     .toStdString());
    return ms;
}

// Compact text for a $n::jsonb parameter. An array is written as an array; any value that is
// neither array nor object becomes "{}", because toObject() then gives an empty object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// With --trace, each answer of a timed round: when it came, in ms from the round's start, and what
// it answered.
bool tracing = false;
// Global because three places measure from the same start: timed(), the answer handler connected
// in main, and the trace lines of studentRegister.
QElapsedTimer roundTimer;

// Times open() from its start to its end, counting the requests it sent.
template <typename Open>
Round timed(Open open)
{
    // requestsSent() is a running total, so a round's requests are the difference. Requests sent
    // before this line, such as a profile read, are left out.
    const quint64 before = HttpTransport::requestsSent();
    // A reference, not a copy: starting it also resets the times printed with --trace.
    QElapsedTimer &timer = roundTimer;
    timer.start();
    if (tracing)
        out() << "-- round" << Qt::endl;
    // An exception from here passes straight through, so a round that failed yields no figures.
    open();
    // Values in the order of Round's fields: ms, requests, floorMs. Braced values are evaluated
    // left to right, so the clock is read before the request counter; the floor's time is still 0.
    return {timer.nsecsElapsed() / 1e6, double(HttpTransport::requestsSent() - before), 0};
}

// Turns a wait that ran out into an exception, which main reports as that screen's failure. The
// condition is polled and may have effects of its own: choose() stores what it found, and
// studentRegister clicks from inside it.
void waitOrThrow(const std::function<bool()> &done, const char *what)
{
    if (!waitUntil(done, 120000))
        throw std::runtime_error(what);
}

// Picks the entry of that text (or data) once the box offers it.
void choose(QWidget *page, const QString &name, const QString &text)
{
    // Both are set by the condition below. waitOrThrow returns normally only after that condition
    // gave true, so past it the box is set and the index is 0 or more.
    QComboBox *box = nullptr;
    int index = -1;
    waitOrThrow(
        [&] {
            // Searched anew at every poll, since the box may not exist yet and its entries may
            // arrive later. Where several boxes share the name, one hidden within the page is
            // passed over; a sole box is taken even if hidden.
            for (QComboBox *candidate : page->findChildren<QComboBox *>(name))
                if (candidate->isVisibleTo(page) || page->findChildren<QComboBox *>(name).size() == 1) {
                    box = candidate;
                    index = box->findText(text);
                    // The visible text is tried first, then the entry's data, so a caller may name
                    // the stored value where the shown text differs from it.
                    if (index < 0)
                        index = box->findData(text);
                    if (index >= 0)
                        return true;
                }
            return false;
        },
        "a chooser never offered its entry");
    // In Qt, setting the index from code sends currentIndexChanged but not activated, which stands
    // for a user's pick. The next line sends it by hand, so a page listening to either signal
    // reacts, even when the entry was already the current one.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Reads the role's own users record through the backend, so that account has to be signed in
// first. Callers do this before timed(), which keeps the read out of the screen's time and
// requests.
QVariantMap profileOf(const SchoolDataset &d, const QString &role)
{
    const std::optional<QVariantMap> profile = await(NorvoDocumentStore::get(u"users"_s, d.account(role).uid));
    if (!profile)
        throw std::runtime_error("the signed-in account's profile cannot be read");
    return *profile;
}

// The students of one section with the marks of its subjects (the sheets of a section).
const char *kSectionMarksFloor =
    "SELECT s.document_id, s.data ->> 'fullName', m.data -> 'marks' FROM public.norvo_documents s "
    "JOIN public.norvo_documents m ON m.collection_path = 'marks' "
    "  AND norvo_access.data_text(m.data, 'studentId') = s.document_id "
    "WHERE s.collection_path = 'students' AND s.data OPERATOR(norvo_access.@>) $1::jsonb";

// Times the PDF's making with no page on show. The floor must give assignments times perSection
// rows: its LEFT JOIN keeps a student without a marks record as one row, so 4 assignments of 30
// students would give 120.
Round teacherMarks(const SchoolDataset &d, Database &db)
{
    // The assignments come from the dataset, wrapped as a profile would hold them, and are
    // prepared before the clock starts.
    const QVariantMap profile{{u"assignments"_s, d.assignments(d.main, 0).toVariantList()}};
    const QList<QVariantMap> assignments = TeacherAllMarksPdfPage::_assignments(profile);
    Round r = timed([&] {
        // Empty bytes count as a failure, so a quick return without a document cannot pass for a
        // fast round.
        if (await(TeacherAllMarksPdfPage::buildDocument(assignments)).isEmpty())
            throw std::runtime_error("no document");
    });
    // Each assignment's students with their record of its subject.
    r.floorMs = floorQuery(db,
                      "SELECT s.document_id, s.data ->> 'fullName', m.data -> 'marks' "
                      "FROM jsonb_array_elements($1::jsonb) a "
                      "JOIN public.norvo_documents s ON s.collection_path = 'students' "
                      "  AND s.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', a ->> 'schoolId', 'gradeName', a ->> 'gradeName', "
                      "                                   'sectionName', a ->> 'sectionName') "
                      "LEFT JOIN public.norvo_documents m ON m.collection_path = 'marks' "
                      "  AND m.document_id = (a ->> 'sectionId') || '_' || (a ->> 'subject') || '_' || s.document_id",
                      {json(d.assignments(d.main, 0))}, qsizetype(assignments.size()) * d.main.perSection);
    return r;
}

// Timed from the page's construction to its loaded signal. What it shows is then checked, and the
// page destroyed, before the floor runs.
Round bulkMarks(const SchoolDataset &d, Database &db)
{
    const QString section = d.sectionId(d.main, 0, 0);
    const QString subject = SchoolDataset::subjects.at(0);
    // Declared outside the timed lambda, so the page outlives it: the checks below can read the
    // page, and its destruction is not part of the time.
    std::unique_ptr<TeacherExamBulkMarksPage> page;
    bool loaded = false;
    Round r = timed([&] {
        page = std::make_unique<TeacherExamBulkMarksPage>(d.main.id, SchoolDataset::gradeNames.at(0),
                                                          SchoolDataset::sectionNames.at(0), section, section, subject);
        // Connected before show() and before the wait, so a load that ends during either one is
        // noticed.
        QObject::connect(page.get(), &TeacherExamBulkMarksPage::loaded, page.get(), [&] { loaded = true; });
        page->resize(900, 1200);
        page->show();
        waitOrThrow([&] { return loaded; }, "the bulk marks never loaded");
    });
    // Student 0's first kind of subject 0 is the dataset's base, 40.
    const auto *first = page->findChild<QLineEdit *>(u"bulkMarksField-"_s + d.studentId(d.main, 0, 0, 0));
    // The order of the conditions matters: the field is looked up by the student's id and is null
    // when the page lists other students, so it is tested before its text is read.
    if (page->students().size() != d.main.perSection || !first || first->text() != u"40"_s)
        throw std::runtime_error("the bulk marks show other students or marks");
    // Destroyed before the floor is timed, so that the page's teardown falls into neither
    // measurement.
    page.reset();
    // Handles the events still queued now, instead of leaving them to the next round's timed
    // stretch.
    QCoreApplication::processEvents();
    // The section's students, each with its record of the subject.
    r.floorMs = floorQuery(db,
                      "SELECT s.document_id, s.data ->> 'fullName', m.data -> 'marks' FROM public.norvo_documents s "
                      "LEFT JOIN public.norvo_documents m ON m.collection_path = 'marks' "
                      "  AND m.document_id = $2 || '_' || $3 || '_' || s.document_id "
                      "WHERE s.collection_path = 'students' AND s.data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"sectionId"_s, section}}), section.toUtf8(), subject.toUtf8()},
                      d.main.perSection);
    return r;
}

// Drives the page as a user would: school, then grade, then section. Each choose() waits until its
// box offers the entry, so loading those lists counts towards the screen's time.
Round committeeGrades(const SchoolDataset &d, Database &db)
{
    const QVariantMap profile = profileOf(d, u"committee"_s);
    std::unique_ptr<ExamCommitteeStudentGradesPage> page;
    // A counter and not a flag, because the page may build cards for the earlier choices too.
    int built = 0;
    Round r = timed([&] {
        page = std::make_unique<ExamCommitteeStudentGradesPage>(profile, false, u"درجات الطلاب"_s);
        QObject::connect(page.get(), &ExamCommitteeStudentGradesPage::cardsBuilt, page.get(), [&] { ++built; });
        page->resize(900, 1200);
        page->show();
        choose(page.get(), u"examGradesSchool"_s, d.main.name);
        choose(page.get(), u"examGradesGrade"_s, SchoolDataset::gradeNames.at(0));
        // Taken before the section is chosen. If the count stands at 2 here, the wait ends at 3.
        // Reading it after choose() would miss cards built during the activated signal itself, and
        // the wait would then run out.
        const int before = built;
        choose(page.get(), u"examGradesSection"_s, SchoolDataset::sectionNames.at(0));
        waitOrThrow([&] { return built > before; }, "the cards were never built");
    });
    // Static, so the pattern is made once and shared by all rounds.
    static const QRegularExpression cards(u"^examGradesCard_"_s);
    // The signal says that cards were built, not how many; one card per student of the section is
    // required here.
    if (page->findChildren<QWidget *>(cards).size() != d.main.perSection)
        throw std::runtime_error("the committee's page shows another number of cards");
    page.reset();
    QCoreApplication::processEvents();
    // The inner join gives one row per student and marks record, and ten records per student are
    // expected: a section of 30 would have to give 300 rows.
    r.floorMs = floorQuery(db, kSectionMarksFloor,
                      {json(QJsonObject{{u"schoolId"_s, d.main.id},
                                        {u"gradeName"_s, SchoolDataset::gradeNames.at(0)},
                                        {u"sectionId"_s, d.sectionId(d.main, 0, 0)}})},
                      10 * d.main.perSection);
    return r;
}

// Covers opening the page, choosing a grade and making the PDF, all in one time.
Round gradeRegister(const SchoolDataset &d, Database &db)
{
    std::unique_ptr<ManagerGradeRegisterPage> page;
    Round r = timed([&] {
        page = std::make_unique<ManagerGradeRegisterPage>(d.main.id, d.main.name);
        page->show();
        // Picking the grade comes after the page's loading has ended, so the choice is made on
        // loaded data.
        waitOrThrow([&] { return !page->isLoading(); }, "the grade register never loaded");
        page->pickGrade(SchoolDataset::gradeNames.at(0));
        // The document is made by the page itself from what it has loaded and chosen; awaiting it
        // here puts its making inside the round's time.
        if (await(page->_buildPdf()).isEmpty())
            throw std::runtime_error("no document");
    });
    // Ten subjects are what the floor's row count below rests on. A page that chose fewer would do
    // less work than its floor, and the ratio would mean nothing.
    if (page->selectedAssignments().size() != 10)
        throw std::runtime_error("the grade register chose another number of subjects");
    page.reset();
    r.floorMs = floorQuery(db, kSectionMarksFloor,
                      {json(QJsonObject{{u"schoolId"_s, d.main.id},
                                        {u"gradeName"_s, SchoolDataset::gradeNames.at(0)},
                                        {u"sectionName"_s, SchoolDataset::sectionNames.at(0)}})},
                      10 * d.main.perSection);
    return r;
}

// Counts the cards a user could see once the page is shown: isVisibleTo() leaves out a card hidden
// itself or inside a hidden parent, and each true adds 1.
int shownCards(QWidget *page)
{
    static const QRegularExpression card(u"^allStudentsCard_"_s);
    int shown = 0;
    for (QWidget *widget : page->findChildren<QWidget *>(card))
        shown += widget->isVisibleTo(page);
    return shown;
}

// Opens one grade and all its sections, then waits until every student is listed and the grade's
// activity has loaded. Names are kept between the steps instead of widget pointers, because clicks
// replace the widgets.
Round studentRegister(const SchoolDataset &d, Database &db)
{
    const QString grade = SchoolDataset::gradeNames.at(0);
    // The dataset's sections are counted per grade: 3 sections of 30 students would mean 90 cards
    // to wait for.
    const int students = d.main.sections * d.main.perSection;
    std::unique_ptr<ManagerAllStudentsPage> page;
    Round r = timed([&] {
        page = std::make_unique<ManagerAllStudentsPage>(QStringList{d.main.id});
        page->resize(760, 1200);
        page->show();
        const QString toggleName = u"allStudentsGradeToggle_"_s + grade;
        // The grade's tile once it counts its sections: opening it earlier would open no section.
        const QString sectionCount = QString::number(d.main.sections) + u" شعبة"_s;
        waitOrThrow(
            [&] {
                // The text must match whole: with 3 sections the label reads "3 شعبة", and an
                // earlier count such as 0 keeps the wait going. The toggle must exist as well
                // before the wait ends.
                for (QLabel *label : page->findChildren<QLabel *>(u"allStudentsGradeSubtitle_"_s + grade))
                    if (label->isVisibleTo(page.get()) && label->text() == sectionCount)
                        return page->findChild<QToolButton *>(toggleName) != nullptr;
                return false;
            },
            "the register never showed its grades");
        for (QToolButton *toggle : page->findChildren<QToolButton *>(toggleName))
            if (toggle->isVisibleTo(page.get())) {
                // Stops after the first visible toggle. The click can rebuild the body, after
                // which the other pointers of this list may be gone, and a second click would
                // toggle the grade again.
                toggle->click();
                break;
            }
        // Each of its sections opened as soon as its tile is there.
        QStringList sectionToggles;
        waitOrThrow(
            [&] {
                // Emptied at each poll; otherwise names gathered in earlier polls would add up.
                sectionToggles.clear();
                for (QToolButton *toggle :
                     page->findChildren<QToolButton *>(QRegularExpression(u"^allStudentsSectionToggle_"_s)))
                    if (toggle->isVisibleTo(page.get()))
                        sectionToggles << toggle->objectName();
                // Two visible widgets can bear the same name, for instance an old body beside its
                // successor. With duplicates dropped, the size counts sections and not widgets.
                sectionToggles.removeDuplicates();
                return sectionToggles.size() == d.main.sections;
            },
            "the grade never showed its sections");
        // A click builds the body anew: each toggle is looked up again until every one is open.
        waitOrThrow(
            [&] {
                // Carries out the deletions still pending from deleteLater(), so that
                // findChildren() below does not come upon toggles of a body already replaced.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                int open = 0;
                for (const QString &name : std::as_const(sectionToggles))
                    for (QToolButton *toggle : page->findChildren<QToolButton *>(name))
                        if (toggle->isVisibleTo(page.get())) {
                            // One click at most per poll, then the search starts over, because the
                            // click may have replaced the toggles just found. With 3 closed
                            // sections, three polls click one each, and a fourth counts 3 open and
                            // ends the wait.
                            if (!toggle->isChecked()) {
                                toggle->click();
                                return false;
                            }
                            ++open;
                            // Counts a name once even if two visible widgets bear it; otherwise
                            // the total could overshoot the number of sections and the comparison
                            // below would fail.
                            break;
                        }
                return open == sectionToggles.size();
            },
            "the grade's sections never all opened");
        // The state at the previous poll, kept so that a trace line is printed when a condition
        // turns true and not again at each poll while it stays so.
        bool listed = false, seen = false;
        const auto done = [&] {
            // Both are read afresh at each poll and have to hold in the same one; having been true
            // earlier is not enough.
            const bool nowListed = shownCards(page.get()) == students, nowSeen = page->isLastSeenLoaded(grade);
            if (tracing && nowListed && !listed)
                out() << roundTimer.nsecsElapsed() / 1e6 << " ms: every student listed" << Qt::endl;
            if (tracing && nowSeen && !seen)
                out() << roundTimer.nsecsElapsed() / 1e6 << " ms: the activity loaded" << Qt::endl;
            listed = nowListed;
            seen = nowSeen;
            return listed && seen;
        };
        // Calls waitUntil directly because the message needs the counts as they stand when the
        // wait runs out, while waitOrThrow takes a fixed text.
        if (!waitUntil(done, 120000))
            throw std::runtime_error(QStringLiteral("the grade's students were never all listed (%1 of %2, %3 sections "
                                                    "opened, activity %4)")
                                         .arg(shownCards(page.get()))
                                         .arg(students)
                                         .arg(sectionToggles.size())
                                         .arg(page->isLastSeenLoaded(grade))
                                         .toStdString());
    });
    page.reset();
    QCoreApplication::processEvents();
    // The floor fetches whole records, and its row count must equal the number of cards the page
    // had to show.
    r.floorMs = floorQuery(db,
                      "SELECT document_id, data FROM public.norvo_documents "
                      "WHERE collection_path = 'students' AND data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"schoolId"_s, d.main.id}, {u"gradeName"_s, grade}})}, students);
    return r;
}

// The page must show a status for every student of the section on the day at index 60. The floor
// finds the same rows by path, built from school, student and that same day, so both uses of
// days.at(60) have to change together.
Round dailyRegister(const SchoolDataset &d, Database &db)
{
    std::unique_ptr<ManagerGeneralAttendancePage> page;
    bool shown = false;
    // The page opens on today: a school day of the dataset while it opens.
    const qint64 today =
        QDateTime(QDate::fromString(d.days.at(60), u"yyyy-MM-dd"_s), QTime(10, 0)).toMSecsSinceEpoch() * 1000;
    // The source gives microseconds since the epoch, hence milliseconds times 1000. The moment is
    // ten in the morning, local time, of the dataset's 61st day (indexes start at 0).
    NorvoClock::setSource([today] { return today; });
    Round r = timed([&] {
        page = std::make_unique<ManagerGeneralAttendancePage>(QStringList{d.main.id});
        // The fixed day covers the page's construction alone. An empty source is set at once, so
        // the later steps and the following screens do not run on that day.
        NorvoClock::setSource({});
        QObject::connect(page.get(), &ManagerGeneralAttendancePage::studentsShown, page.get(), [&] { shown = true; });
        page->resize(760, 1200);
        page->show();
        choose(page.get(), u"generalAttendanceSchool"_s, d.main.name);
        choose(page.get(), u"generalAttendanceGrade"_s, SchoolDataset::gradeNames.at(0));
        // Cleared before the section is chosen: the signal may already have come for an earlier
        // choice, and clearing it after choose() could wipe out the one waited for.
        shown = false;
        choose(page.get(), u"generalAttendanceSection"_s, SchoolDataset::sectionNames.at(0));
        // The section's students, each with the status of its stored row of the day.
        waitOrThrow(
            [&] {
                // Until the signal has come, the search through the page's widgets is spared.
                if (!shown)
                    return false;
                int withStatus = 0;
                // The signal alone does not prove that the statuses are filled in. A visible box
                // with a text adds 1, and the sum has to equal the section's number of students.
                for (QComboBox *box : page->findChildren<QComboBox *>(QRegularExpression(u"^generalAttendanceStatus_"_s)))
                    withStatus += box->isVisibleTo(page.get()) && !box->currentText().isEmpty();
                return withStatus == d.main.perSection;
            },
            "the register never listed its students with their statuses");
    });
    page.reset();
    QCoreApplication::processEvents();
    // The section's students with their row of the day.
    r.floorMs = floorQuery(db,
                      "SELECT s.document_id, s.data ->> 'fullName', a.data ->> 'status' FROM public.norvo_documents s "
                      "LEFT JOIN public.norvo_documents a ON a.path = 'attendance/daily_' || $2 || '_' || s.document_id || '_' || $3 "
                      "WHERE s.collection_path = 'students' AND s.data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"schoolId"_s, d.main.id},
                                        {u"gradeName"_s, SchoolDataset::gradeNames.at(0)},
                                        {u"sectionName"_s, SchoolDataset::sectionNames.at(0)}}),
                       d.main.id.toUtf8(), d.days.at(60).toUtf8()},
                      d.main.perSection);
    return r;
}

// Gives an empty text while the label does not exist, so a wait can poll it from the start without
// a check of its own.
QString labelText(QWidget *page, const QString &name)
{
    auto *label = page->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

Round schoolAccounts(const SchoolDataset &d, Database &db)
{
    // Text, since it is compared with a label. QString::number writes no thousands separator, so
    // 3,000 students must read "3000" on the page.
    const QString count = QString::number(d.main.students());
    std::unique_ptr<SchoolAccountsPage> page;
    Round r = timed([&] {
        page = std::make_unique<SchoolAccountsPage>(d.main.name, d.main.id, SchoolAccountsPage::kAmber, false,
                                                    d.account(u"accounts"_s).uid);
        page->resize(760, 1200);
        page->show();
        // Ends when the summary shows the full total; a count that is still growing, or a
        // placeholder, keeps it waiting.
        waitOrThrow([&] { return labelText(page.get(), u"accountsSummaryStudentsValue"_s) == count; },
                    "the screen never counted every student");
    });
    page.reset();
    QCoreApplication::processEvents();
    r.floorMs = floorQuery(db,
                      "SELECT document_id, data FROM public.norvo_documents "
                      "WHERE collection_path = 'students' AND data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"schoolId"_s, d.main.id}})}, d.main.students());
    return r;
}

// Two widgets in one host: the card, built from the student's record, and the payment history. The
// record's read is inside the time, since the card cannot be built without it.
Round accountCard(const SchoolDataset &d, Database &db)
{
    // Student 0 of the grade at index 6 and its section at index 2; the floor's filter uses the
    // same id.
    const QString id = d.studentId(d.main, 6, 2, 0);
    std::unique_ptr<QWidget> host;
    Round r = timed([&] {
        const DocumentSnapshot stored = await(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(id).get());
        // Without a record there is nothing to build the card from, so the round fails here,
        // before the optional is dereferenced below.
        if (!stored.data())
            throw std::runtime_error("the student's record cannot be read");
        host = std::make_unique<QWidget>();
        // Adding the card and the history to this layout makes them children of the host, so
        // host.reset() deletes both and nothing else has to.
        auto *column = new QVBoxLayout(host.get());
        column->addWidget(new StudentAccountCard(QueryDocumentSnapshot(stored.reference(), *stored.data()),
                                                 SchoolAccountsPage::kAmber, false, d.account(u"accounts"_s).uid));
        // Its payments, as the card's history shows them.
        auto *history = new StudentPaymentHistoryPage(id, RecordText::of(*stored.data(), u"fullName"_s), false);
        column->addWidget(history);
        host->resize(760, 1200);
        host->show();
        static const QRegularExpression paymentCard(u"^paymentCard_"_s);
        // Three payments are expected here and again as the floor's row count; a change to the
        // dataset's payments has to reach both.
        waitOrThrow([&] { return history->findChildren<QWidget *>(paymentCard).size() == 3; },
                    "the card's history never listed its payments");
    });
    host.reset();
    QCoreApplication::processEvents();
    r.floorMs = floorQuery(db,
                      "SELECT document_id, data FROM public.norvo_documents WHERE collection_path = 'tuition_payments' "
                      "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"studentId"_s, id}})}, 3);
    return r;
}

Round adminStatistics(const SchoolDataset &d, Database &db)
{
    std::unique_ptr<_StudentsStatsPage> page;
    // Empty while the page loads, then the outcome. A load that failed therefore ends the wait at
    // once, and is told apart from one that never finished.
    std::optional<bool> finished;
    Round r = timed([&] {
        page = std::make_unique<_StudentsStatsPage>();
        QObject::connect(page.get(), &_StudentsStatsPage::loadFinished, page.get(), [&](bool ok) { finished = ok; });
        page->resize(760, 1200);
        page->show();
        waitOrThrow([&] { return finished.has_value(); }, "the statistics never loaded");
    });
    // Checked after the clock has stopped. The exception keeps the time of a failed load out of
    // the figures.
    if (!*finished)
        throw std::runtime_error("the statistics failed to load");
    page.reset();
    QCoreApplication::processEvents();
    // No row count is given: the statement groups the students of the whole database by school, so
    // the number of groups also depends on what else the database holds.
    r.floorMs = floorQuery(db,
                      "SELECT data ->> 'schoolId', count(*) FROM public.norvo_documents WHERE collection_path = 'students' "
                      "GROUP BY 1");
    return r;
}

Round supervisorHome(const SchoolDataset &d, Database &db)
{
    const QVariantMap profile = profileOf(d, u"supervisor"_s);
    std::unique_ptr<MonitorHomePage> page;
    Round r = timed([&] {
        page = std::make_unique<MonitorHomePage>(profile);
        page->resize(760, 1200);
        page->show();
        // The page is polled for its settled state here, with no signal to connect to.
        waitOrThrow([&] { return page->isSettled(); }, "the supervisor's home never settled");
    });
    page.reset();
    QCoreApplication::processEvents();
    // The parameter is a PostgreSQL array literal, such as {schools/A,schools/B}. The ids stand in
    // it unquoted, which relies on ids without commas, braces, quotes or backslashes. Both schools
    // must exist, hence 2 rows.
    r.floorMs = floorQuery(db, "SELECT document_id, data FROM public.norvo_documents WHERE path = ANY($1::text[])",
                      {"{schools/" + d.main.id.toUtf8() + ",schools/" + d.other.id.toUtf8() + '}'}, 2);
    return r;
}

Round studentHome(const SchoolDataset &d, Database &db)
{
    const QVariantMap profile = profileOf(d, u"student"_s);
    std::unique_ptr<StudentHomeConnected> page;
    bool loaded = false;
    Round r = timed([&] {
        page = std::make_unique<StudentHomeConnected>(profile);
        // Connected before show(), so a summary that arrives at once still sets the flag.
        QObject::connect(page.get(), &StudentHomeConnected::summaryLoaded, page.get(), [&] { loaded = true; });
        page->resize(760, 1200);
        page->show();
        waitOrThrow([&] { return loaded; }, "the student's home never showed its summary");
    });
    page.reset();
    QCoreApplication::processEvents();
    // Asks for student 0 of the first section of the first grade, and expects one attendance row
    // for each of the dataset's kDays days.
    r.floorMs = floorQuery(db,
                      "SELECT document_id, data FROM public.norvo_documents WHERE collection_path = 'attendance' "
                      "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"studentId"_s, d.studentId(d.main, 0, 0, 0)}})}, SchoolDataset::kDays);
    return r;
}

Round studentMarks(const SchoolDataset &d, Database &db)
{
    const QVariantMap profile = profileOf(d, u"student"_s);
    std::unique_ptr<StudentMarksPage> page;
    bool shown = false;
    Round r = timed([&] {
        page = std::make_unique<StudentMarksPage>(profile);
        // The body's signal ends the wait; the content of the marks is not compared with the
        // floor's.
        QObject::connect(page.get(), &StudentMarksPage::bodyShown, page.get(), [&] { shown = true; });
        page->resize(760, 1200);
        page->show();
        waitOrThrow([&] { return shown; }, "the student's marks never showed");
    });
    page.reset();
    QCoreApplication::processEvents();
    // Ten marks records are expected for the student, in line with the ten per student that the
    // section floors count on.
    r.floorMs = floorQuery(db,
                      "SELECT document_id, data FROM public.norvo_documents WHERE collection_path = 'marks' "
                      "AND data OPERATOR(norvo_access.@>) $1::jsonb",
                      {json(QJsonObject{{u"studentId"_s, d.studentId(d.main, 0, 0, 0)}})}, 10);
    return r;
}

// The order matters for the running time: screens of the same role stand side by side, so a full
// run without failures signs in 7 times per size for its 12 screens. A new screen belongs next to
// the others of its role.
const QList<Screen> &screens()
{
    // Static, so the reference returned stays valid; main walks the list once per size and once
    // more for the table.
    static const QList<Screen> all{
        {u"teacherMarks"_s, u"teacher: marks of all its sections"_s, u"teacher"_s, teacherMarks},
        {u"bulkMarks"_s, u"teacher: bulk exam marks of a section, load"_s, u"teacher"_s, bulkMarks},
        {u"committeeGrades"_s, u"committee: student grades of a section"_s, u"committee"_s, committeeGrades},
        {u"gradeRegister"_s, u"grade register PDF, one section"_s, u"manager"_s, gradeRegister},
        {u"studentRegister"_s, u"manager's student register, one grade"_s, u"manager"_s, studentRegister},
        {u"dailyRegister"_s, u"daily attendance register, one section"_s, u"manager"_s, dailyRegister},
        {u"schoolAccounts"_s, u"school accounts"_s, u"accounts"_s, schoolAccounts},
        {u"accountCard"_s, u"student's account card"_s, u"accounts"_s, accountCard},
        {u"adminStatistics"_s, u"administrator's student statistics"_s, u"admin"_s, adminStatistics},
        {u"supervisorHome"_s, u"supervisor's home"_s, u"supervisor"_s, supervisorHome},
        {u"studentHome"_s, u"student's home"_s, u"student"_s, studentHome},
        {u"studentMarks"_s, u"student's marks"_s, u"student"_s, studentMarks},
    };
    return all;
}

// 1 gives "full size", 0.1 gives "scale 0.1". The exact comparison works because 1 has an exact
// double, whether it comes from the default list or from --scale 1.
QString sizeName(double scale)
{
    return scale == 1 ? u"full size"_s : u"scale %1"_s.arg(scale);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen there. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sends Qt's standard paths to test locations, so the pages' files and settings stored through
    // them do not mix with those of a real user.
    QStandardPaths::setTestModeEnabled(true);
    // The application's look, as the app starts: its style sheet weighs on every screen built.
    DovraneTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList args = app.arguments();
    // At least one round: --rounds 0 still measures one, so a screen that succeeds has values to
    // take a median of.
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));
    QList<double> scales{1.0, 0.1};
    // A --scale with nothing after it is ignored and both sizes run.
    if (const qsizetype at = args.indexOf(u"--scale"_s); at >= 0 && at + 1 < args.size())
        scales = {args.at(at + 1).toDouble()};
    QStringList only;
    // --screen may be repeated, and each value is gathered. The loop ends one short of the last
    // argument, so reading i + 1 stays in range.
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == u"--screen"_s)
            only << args.at(i + 1);

    const auto env = standInEnv();
    if (!env)
        return 2;
    // The floors' own connection, apart from the backend the screens use; seeding, counting and
    // removal are handed it as well.
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;
    NorvoBackendOptions options;
    // No session is carried over from one run to the next, so each run starts signed out.
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    tracing = args.contains(u"--trace"_s);
    // Connected only for a traced run, so an ordinary run prints nothing while a round is being
    // timed.
    if (auto *network = NorvoBackend::instance().findChild<QNetworkAccessManager *>(); network && tracing)
        QObject::connect(network, &QNetworkAccessManager::finished, network, [](QNetworkReply *reply) {
            // The address is decoded to make its filters readable and cut to 220 characters. The
            // time counts from the last start of roundTimer.
            out() << QString::number(roundTimer.nsecsElapsed() / 1e6, 'f', 1) << " ms "
                  << QUrl::fromPercentEncoding(reply->url().toEncoded()).left(220) << Qt::endl;
        });

    int status = 0;
    // By screen name, then by size, so the table can set a screen's two sizes side by side after
    // both have run.
    std::map<QString, std::map<double, Figures>> figures;
    for (const double scale : scales) {
        const std::optional<SchoolDataset> dataset = SchoolDataset::seed(*env, db, scale);
        if (!dataset)
            return 1;
        // Declared per size: the accounts belong to the dataset just seeded, so the first screen
        // of each size has to sign in anew.
        QString signedInAs;
        for (const Screen &screen : screens()) {
            // With no --screen given the list is empty and every screen runs.
            if (!only.isEmpty() && !only.contains(screen.name))
                continue;
            try {
                if (signedInAs != screen.role) {
                    if (!signedInAs.isEmpty())
                        await(NorvoBackend::instance().auth().signOut());
                    const Account &account = dataset->account(screen.role);
                    await(NorvoBackend::instance().auth().signInWithPassword(account.email, account.password));
                    // Recorded after the sign-in has succeeded, so a failed one is not taken for a
                    // session.
                    signedInAs = screen.role;
                }
                screen.round(*dataset, db); // warm-up: plans, fonts, connections
                // The entry is made after the warm-up, so a screen that already fails there has
                // none and the table leaves it out. References into a std::map stay valid while
                // other entries are added.
                Figures &f = figures[screen.name][scale];
                for (int r = 0; r < rounds; ++r) {
                    const Round round = screen.round(*dataset, db);
                    f.ms.push_back(round.ms);
                    f.requests.push_back(round.requests);
                    f.floorMs.push_back(round.floorMs);
                }
                const QString at = screen.title + u", "_s + sizeName(scale);
                timing(at, f.ms, u"one query"_s, f.floorMs);
                result(at + u": requests"_s, percentile(f.requests, 0.5), u"requests"_s);
            } catch (const std::exception &e) {
                out() << screen.name << " at " << sizeName(scale) << ": " << e.what() << Qt::endl;
                status = 1;
                // After a failure the state of the session is uncertain. Forgetting the role makes
                // the next screen sign in again, even if it has the same role.
                signedInAs.clear();
            }
        }
        try {
            // Signing out can fail, for instance when the last sign-in did. That is ignored,
            // because the dataset still has to be removed below.
            await(NorvoBackend::instance().auth().signOut());
        } catch (const std::exception &) {
        }
        // Reached even when screens failed, since their exceptions were caught above, so the
        // seeded rows do not pile up from run to run.
        if (!dataset->remove(*env, db))
            status = 1;
    }

    // The table of the note: requests, time, floor and ratio at the full size; full over tenth.
    out() << Qt::endl
          << "| screen | requests | time p50 | floor p50 | ratio | full / tenth |" << Qt::endl
          << "| --- | --- | --- | --- | --- | --- |" << Qt::endl;
    // Walks screens() and not the map, which would put the rows in alphabetical order of name.
    for (const Screen &screen : screens()) {
        const auto found = figures.find(screen.name);
        // Leaves out the screens that --screen did not ask for, and those without figures.
        if (found == figures.end() || found->second.empty())
            continue;
        const auto &bySize = found->second;
        // The full size when it was measured, otherwise the smallest size present, as the map is
        // ordered by scale. With --scale 0.1 the row therefore shows the tenth's figures.
        const Figures &main = bySize.count(1.0) ? bySize.at(1.0) : bySize.begin()->second;
        const double ms = percentile(main.ms, 0.5), floorMs = percentile(main.floorMs, 0.5);
        QString growth = u"-"_s;
        // The growth needs both sizes; a run of a single scale keeps the "-".
        if (bySize.count(1.0) && bySize.count(0.1)) {
            const double tenth = percentile(bySize.at(0.1).ms, 0.5);
            // Median over median: 240 ms at full size and 40 ms at a tenth print as 6.0x.
            growth = QString::number(ms / tenth, 'f', 1) + u'x';
            result(screen.title + u": full size over a tenth"_s, ms / tenth, u"x"_s);
        }
        // The ratio is the screen's median over the floor's median, not a median of the rounds'
        // own ratios: 90 ms over a floor of 30 ms prints as 3.0x.
        out() << "| " << screen.title << " | " << percentile(main.requests, 0.5) << " | " << QString::number(ms, 'f', 0)
              << " ms | " << QString::number(floorMs, 'f', 1) << " ms | " << QString::number(ms / floorMs, 'f', 1)
              << "x | " << growth << " |" << Qt::endl;
    }
    // Called while the QApplication still exists; app is a local and is destroyed when main
    // returns.
    NorvoBackend::shutdown();
    return status;
}
