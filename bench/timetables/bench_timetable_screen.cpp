// The weekly timetable screen against a running stand-in, over one school of N students (3,000 by
// default, 10 grades of 5 sections) and T teacher accounts (500 by default, each linked to three
// subjects of the school), driven offscreen as the school's manager:
//  - grade list: opening the screen until its grade list is filled, beside the school's students
//    query alone;
//  - section to editor: choosing a section until its choices and timetable are in the editor,
//    beside the teachers query and the school's timetables query alone;
//  - save: "حفظ وإرسال للطلاب" with 36 assigned lessons until the preview opens (the timetable
//    write, the 36 earlier rows deleted and 36 set in one batch, the students' push), beside the
//    same timetable write, rows query and batch alone.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_timetable_screen [--students N] [--teachers T] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the school's records named after the run through the service key and deletes them at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/firestore/field_value.h"
#include "services/firestore/write_batch.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/manager_student_schedule_page.h"
#include "timetables/timetable_records.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;
using namespace TimetableRecords;

// Ten grades by five sections make 50 units, and the seeding below numbers them by list position:
// unit / 5 is the grade index and unit % 5 the section index, so unit 7 is grade 1, section 2. The
// size of this list is also the number of entries the grade box must reach in the rounds.
const QStringList kBenchGrades{u"الأول"_s,  u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s,
                               u"السادس"_s, u"السابع"_s, u"الثامن"_s, u"التاسع"_s, u"العاشر"_s};
const QStringList kBenchSections{u"أ"_s, u"ب"_s, u"ج"_s, u"د"_s, u"هـ"_s};
const QStringList kBenchSubjects{u"رياضيات"_s, u"علوم"_s, u"لغة عربية"_s, u"لغة إنكليزية"_s, u"تاريخ"_s, u"جغرافية"_s};

// Built from list positions, not names: grade 0, section 1 gives "<prefix>_sec_0_1". Students,
// teacher assignments and the stored timetable must all take their section id from here, because
// the records of one section are tied together by it.
QString benchSectionId(const QString &prefix, int grade, int section)
{
    return prefix + u"_sec_"_s + QString::number(grade) + u'_' + QString::number(section);
}

// Chooses an entry as a user would. QComboBox emits activated only for user interaction, so
// setting the index alone would not reach a slot connected to that signal; it is emitted by hand
// afterwards, when the box already shows the new entry. A null box and an absent text both end as
// index -1 and return false.
bool benchChoose(QComboBox *box, const QString &text)
{
    const int index = box ? box->findText(text) : -1;
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

} // namespace

// Exits with 2 when there is no env file, 1 when the setup, a round or the final deletion fails,
// and 0 otherwise. The rounds run inside a try block that only records a failure, so client
// shutdown and the deletion of the seeded records follow either way.
int main(int argc, char **argv)
{
    // Has to precede the QApplication, whose constructor loads the platform plugin. A platform
    // already set in the environment is kept, so the run can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // 50 is one student per section. With fewer, the later grades would have no student, and the
    // wait for all ten grades in the list could not be met.
    const int studentCount = qMax(50, intArg(args, u"--students"_s, 3000));
    const int teacherCount = qMax(1, intArg(args, u"--teachers"_s, 500));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    // The start time in milliseconds goes into the ids and the email, which keeps the records of
    // separate runs apart and gives the deletion at the end a prefix to find them by.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_tt_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString schoolName = u"مدرسة القياس"_s;
    const QString timetableId = prefix + u"_timetable"_s;
    const QString email = u"bench.timetable."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    // The section the rounds work on: grade 1, section "ب".
    const int benchGrade = 0;
    const int benchSection = 1;
    const QString sectionId = benchSectionId(prefix, benchGrade, benchSection);

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    // The server chooses this id, so it does not carry the run's prefix and the manager's record
    // needs its own deletion at the end.
    const QString managerId = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{
        document(u"users"_s, managerId, {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s},
                                         {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}},
                                         {u"schoolNames"_s, QJsonArray{schoolName}}}),
    };
    // Integer division: 3,000 students over 50 sections gives 60 each, so students 60 to 119 land
    // in unit 1, the section the rounds work on.
    const int perSection = qMax(1, studentCount / int(kBenchGrades.size() * kBenchSections.size()));
    for (int i = 0; i < studentCount; ++i) {
        // The clamp puts the remainder of the division into the last section. With 3,020 students
        // there are still 60 per section, and student 3,019 would be unit 50, past the end of the
        // lists; it becomes unit 49.
        const int unit = qMin(i / perSection, int(kBenchGrades.size() * kBenchSections.size()) - 1);
        const int grade = unit / int(kBenchSections.size());
        const int section = unit % int(kBenchSections.size());
        setup << document(u"students"_s, prefix + u"_st_"_s + QString::number(i),
                          {{u"fullName"_s, u"طالب "_s + QString::number(i)}, {u"schoolId"_s, school},
                           {u"gradeName"_s, kBenchGrades.at(grade)}, {u"sectionId"_s, benchSectionId(prefix, grade, section)},
                           {u"sectionName"_s, kBenchSections.at(section)},
                           {u"userUid"_s, prefix + u"_uid_"_s + QString::number(i)}});
        // The accounts of the bench's section, which its save pushes to.
        if (grade == benchGrade && section == benchSection)
            setup << document(u"users"_s, prefix + u"_uid_"_s + QString::number(i),
                              {{u"role"_s, u"student"_s}, {u"schoolId"_s, school}});
    }
    // Each teacher teaches three subjects in three sections; the bench's section gets all six
    // subjects from the first teachers.
    for (int t = 0; t < teacherCount; ++t) {
        QJsonArray assignments;
        for (int k = 0; k < 3; ++k) {
            // Three consecutive units per teacher, wrapping after 50: teacher 0 gets units 0, 1
            // and 2, and teacher 17 gets 51, 52 and 53, which become 1, 2 and 3. The subject moves
            // on with k as well, so teacher 17 has subjects 5, 0 and 1 there.
            const int unit = (t * 3 + k) % int(kBenchGrades.size() * kBenchSections.size());
            const int grade = unit / int(kBenchSections.size());
            const int section = unit % int(kBenchSections.size());
            const QString subject = kBenchSubjects.at((t + k) % kBenchSubjects.size());
            assignments.append(QJsonObject{{u"schoolId"_s, school}, {u"schoolName"_s, schoolName},
                                           {u"gradeName"_s, kBenchGrades.at(grade)}, {u"gradeId"_s, prefix + u"_row_"_s + subject},
                                           {u"sectionId"_s, benchSectionId(prefix, grade, section)},
                                           {u"sectionName"_s, kBenchSections.at(section)}, {u"subject"_s, subject}});
        }
        // With six teachers or more, teacher t's extra assignment carries the same subject id and
        // teacher as the lessons of subject t in the timetable seeded below, so a stored lesson
        // and a choice in the editor name the same pair.
        if (t < kBenchSubjects.size()) {
            assignments.append(QJsonObject{{u"schoolId"_s, school}, {u"gradeName"_s, kBenchGrades.at(benchGrade)},
                                           {u"sectionId"_s, sectionId}, {u"sectionName"_s, kBenchSections.at(benchSection)},
                                           {u"subject"_s, kBenchSubjects.at(t)}, {u"subjectId"_s, prefix + u"_row_"_s + QString::number(t)}});
        }
        setup << document(u"users"_s, prefix + u"_teacher_"_s + QString::number(t),
                          {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس "_s + QString::number(t)},
                           {u"schoolIds"_s, QJsonArray{school}}, {u"assignments"_s, assignments}});
    }
    // Six lessons a day, and the section's timetable with every one of its 36 lessons assigned.
    LessonTimes six;
    // Lessons last 45 minutes and start 50 minutes apart: the first runs 8:00 to 8:45, the sixth
    // 12:10 to 12:55. Every slot is filled here, which lets the rounds dereference the start and
    // end times without a check.
    for (int i = 0; i < kLessonsPerDay; ++i) {
        six.starts[i] = QTime(8, 0).addSecs(i * 50 * 60);
        six.ends[i] = QTime(8, 45).addSecs(i * 50 * 60);
    }
    // Stored under the school's own id, so the deletion at the end looks for the school and not
    // for the bare prefix.
    setup << document(u"student_schedule_settings"_s, school,
                      {{u"schoolId"_s, school}, {u"lessons"_s, QJsonArray::fromVariantList(settingsLessons(six))}});
    QJsonObject days;
    QJsonObject lessonAssignments;
    // The same constant bounds the days and the lessons of a day, which gives the 6 × 6 = 36
    // lessons the rounds insist on.
    for (int d = 0; d < kLessonsPerDay; ++d) {
        QJsonArray texts;
        QJsonArray entries;
        for (int i = 0; i < kLessonsPerDay; ++i) {
            // Shifts the subjects by one each day: day 0 starts with subject 0, day 5 with subject
            // 5 followed by (5 + 1) % 6 = 0. A day therefore holds each of the six subjects once.
            const int t = (d + i) % kBenchSubjects.size();
            texts.append(kBenchSubjects.at(t));
            entries.append(QJsonObject{{u"subjectId"_s, prefix + u"_row_"_s + QString::number(t)},
                                       {u"subject"_s, kBenchSubjects.at(t)},
                                       {u"teacherId"_s, prefix + u"_teacher_"_s + QString::number(t % teacherCount)},
                                       {u"teacherName"_s, u"مدرس "_s + QString::number(t % teacherCount)}});
        }
        days.insert(dayNames().at(d), texts);
        lessonAssignments.insert(dayNames().at(d), entries);
    }
    setup << document(u"student_schedules"_s, timetableId,
                      {{u"schoolId"_s, school}, {u"schoolName"_s, schoolName}, {u"gradeName"_s, kBenchGrades.at(benchGrade)},
                       {u"sectionId"_s, sectionId}, {u"sectionName"_s, kBenchSections.at(benchSection)},
                       {u"days"_s, days}, {u"lessonAssignments"_s, lessonAssignments}, {u"restDays"_s, QJsonArray()}});
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!seed(*env, setup))
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    // Milliseconds, one entry per completed measurement. Each screen timing is followed by the
    // vector of the plain requests it is reported beside.
    std::vector<double> opens, openQueries, sections, sectionQueries, saves, saveWrites;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));

        // Lives inside the try block so that the window and its pages are destroyed before the
        // client is shut down, also when a round throws.
        NorvoNavigator window;
        window.resize(1000, 900);
        // An empty page at the bottom of the stack, so that closing the screen at the end of a
        // round leaves a page beneath it.
        window.push(new QWidget);
        NorvoAppNavigator::key() = &window;
        window.show();
        for (int r = 0; r < rounds; ++r) {
            // Grade list: a new screen until its grades are listed.
            QElapsedTimer timer;
            // Started ahead of the constructor, so building the page counts towards the opening
            // time along with its loading.
            timer.start();
            auto *page = new ManagerStudentSchedulePage(school, schoolName);
            window.push(page);
            auto *grades = page->findChild<QComboBox *>(u"scheduleGrade"_s);
            if (!waitUntil([&] { return page->studentsArrived() && grades->count() == kBenchGrades.size(); }))
                throw std::runtime_error("the screen did not list the grades");
            opens.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            await(NorvoDocumentStore::where(u"students"_s, {{u"schoolId"_s, school}}));
            openQueries.push_back(timer.nsecsElapsed() / 1e6);
            // Waited for outside any timing. A load still running here would otherwise overlap the
            // measurement of the section.
            if (!waitUntil([&] { return !page->isLoadingLessonTimes(); }))
                throw std::runtime_error("the lesson times did not load");

            // Section to editor.
            if (!benchChoose(grades, kBenchGrades.at(benchGrade)))
                throw std::runtime_error("no grade to choose");
            // Remembered before the section is chosen: the wait below looks for a count above this
            // one, so a load that had already ended cannot be mistaken for the one being timed.
            const int loads = page->sectionLoads();
            timer.restart();
            if (!benchChoose(page->findChild<QComboBox *>(u"scheduleSection"_s), kBenchSections.at(benchSection)))
                throw std::runtime_error("no section to choose");
            if (!waitUntil([&] { return page->sectionLoads() > loads && page->findChild<QPushButton *>(u"scheduleSave"_s); }))
                throw std::runtime_error("the section did not load");
            sections.push_back(timer.nsecsElapsed() / 1e6);
            // Confirms that the editor opened the seeded timetable and not a new one, since the
            // save would otherwise measure other work. The choices may exceed six, because
            // ordinary assignments fall in this section too: teacher 0 also has subject 1 in unit
            // 1.
            if (page->timetableId() != timetableId || page->assignmentChoices().size() < kBenchSubjects.size())
                throw std::runtime_error("the editor is not filled");
            timer.restart();
            // The two queries are awaited in turn, so the figure is the sum of both. The first
            // filters by role only, not by school.
            await(NorvoDocumentStore::where(u"users"_s, {{u"role"_s, u"teacher"_s}}));
            await(NorvoDocumentStore::where(u"student_schedules"_s, {{u"schoolId"_s, school}}));
            sectionQueries.push_back(timer.nsecsElapsed() / 1e6);

            // Save with 36 lessons until the preview opens.
            timer.restart();
            page->findChild<QPushButton *>(u"scheduleSave"_s)->click();
            QWidget *preview = nullptr;
            // The preview is recognised by its object name at the top of the navigator, and the
            // pointer is kept for closing it. If it never appears, the snack bar's text goes into
            // the error, as that is where the page would tell the user why.
            if (!waitUntil([&] {
                    preview = window.top();
                    return preview && preview->objectName() == u"studentSchedulePage"_s;
                }))
                throw std::runtime_error("no preview: " + NorvoSnackBar::currentText(page).toStdString());
            saves.push_back(timer.nsecsElapsed() / 1e6);
            // The save time is already recorded, so the rest of the opening animation is left out
            // of it.
            if (!waitUntil([&] { return !window.isAnimating(); }))
                throw std::runtime_error("the preview did not settle");
            window.popPage(preview);
            // The page can still be saving once the preview is up. The plain writes below touch
            // the same timetable and rows, so they must not start until it has finished.
            if (!waitUntil([&] { return !page->isSaving() && !window.isAnimating(); }))
                throw std::runtime_error("the save did not end");

            // The same timetable write, rows query and batch, plainly.
            QVariantMap timetable;
            {
                // Reads back what the save stored, to write the same content again. The
                // underscored keys describe the record and are not part of its fields, so they are
                // taken out before the map is used as data.
                const auto stored = await(NorvoDocumentStore::get(u"student_schedules"_s, timetableId));
                timetable = stored.value_or(QVariantMap());
                for (const QString &key : {u"_documentId"_s, u"_path"_s, u"_createdAt"_s, u"_updatedAt"_s})
                    timetable.remove(key);
            }
            const TimetableSection section{timetableId, school, schoolName, kBenchGrades.at(benchGrade), sectionId,
                                           kBenchSections.at(benchSection)};
            QList<ManagedLessonRow> rows;
            for (int d = 0; d < kLessonsPerDay; ++d) {
                for (int i = 0; i < kLessonsPerDay; ++i) {
                    // Taken from the editor's slots, not from the seeded values, so the rows hold
                    // the assignments the page itself had. An empty slot adds no row, which the
                    // count below turns into a failure.
                    const auto assigned = page->slotAssignment(dayNames().at(d), i);
                    if (assigned)
                        rows << managedLessonRow(section, d, i, *six.starts[i], *six.ends[i], *assigned);
                }
            }
            if (rows.size() != 36)
                throw std::runtime_error("not 36 lessons");
            // Restarted only now, so reading the timetable back and building the rows stay out of
            // the comparison.
            timer.restart();
            const CollectionReference schedules = NorvoFirestoreCompat::instance().collection(u"schedules"_s);
            // A marker the server replaces with its own time on writing, put in place of the value
            // just read back.
            timetable.insert(u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
            await(NorvoFirestoreCompat::instance().collection(u"student_schedules"_s).doc(timetableId).set(timetable, SetOptions{true}));
            const QuerySnapshot earlier = await(schedules.where(u"managerScheduleId"_s, timetableId).get());
            // Removals are queued before the sets. If an earlier row and a new one share an id,
            // the opposite order would delete the row just written.
            WriteBatch batch = NorvoFirestoreCompat::instance().batch();
            for (const QueryDocumentSnapshot &row : earlier.documents())
                batch.remove(row.reference());
            for (const ManagedLessonRow &row : std::as_const(rows))
                batch.set(schedules.doc(row.id), row.data);
            await(batch.commit());
            saveWrites.push_back(timer.nsecsElapsed() / 1e6);

            // Brings the navigator back to the empty page, and waits for the animation so that it
            // does not run into the next round's opening time.
            window.popPage(page);
            if (!waitUntil([&] { return !window.isAnimating(); }))
                throw std::runtime_error("the screen did not close");
        }
        // Cleared while the window still exists, because it is destroyed at the end of this block
        // and the key would be left pointing at it.
        NorvoAppNavigator::key() = nullptr;
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        // Recorded instead of returned, so that the shutdown and the deletions below still run.
        status = 1;
    }
    NorvoBackend::shutdown();

    bool cleaned = true;
    for (const QString &collection : {u"students"_s, u"users"_s, u"student_schedules"_s})
        cleaned = deleteSeeded(*env, collection, prefix) && cleaned;
    cleaned = deleteSeeded(*env, u"student_schedule_settings"_s, school) && cleaned;
    // These rows were not seeded: the saves and the plain batches wrote them, under ids that start
    // with "managed_" and the timetable's id.
    cleaned = deleteSeeded(*env, u"schedules"_s, u"managed_"_s + timetableId) && cleaned;
    cleaned = deleteSeeded(*env, u"users"_s, managerId) && cleaned;
    // Samples from a failed run are incomplete, so they are not reported.
    if (status != 0)
        return status;

    out() << "timetable screen, " << studentCount << " students, " << teacherCount << " teachers, " << rounds
          << " rounds" << Qt::endl;
    timing(u"timetable screen to grade list"_s, opens, u"students query"_s, openQueries);
    timing(u"timetable section to filled editor"_s, sections, u"teachers + timetables queries"_s,
                         sectionQueries);
    timing(u"timetable save of 36 lessons to preview"_s, saves,
                         u"timetable write + rows query + batch"_s, saveWrites);
    // Records left behind make the run fail even though its timings have been printed.
    return cleaned ? 0 : 1;
}
