// The school manager's register (ManagerAllStudentsPage) against a running stand-in, signed in as
// the manager of one school of 3,000 students in six grades of 500 (each grade in --sections
// sections, four by default) on a platform of 10,000 students (the other 7,000 in fourteen other
// schools with the same grade names); every second student has a sign-in account row with its
// activity, every third its own activity time, and 50 of the school (in its last grade) wait for the manager:
//  - open: from the page's first show to its first body (grades and sections read, tiles built);
//  - expand: from the click on the first grade to every one of its 500 students listed, and to
//    their activity dots shown (its sections opened as soon as their tiles exist: the section
//    reads, the grade's activity load and the cards);
//  - the same reads through the client alone, one after another (the backend's share);
//  - panel: from the first show to the first list of the live query of the whole students
//    collection that the waiting-students panel follows;
//  - anchors: the same containment queries on norvo_documents run straight in the database
//    (libpq): grades and sections of the school; each section's students, the grade's students and
//    the grade's accounts; the whole students collection.
// p50, min and max over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_register [--rounds R] [--sections N]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// through libpq and removes the run's documents and the account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_all_students_page.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

const QStringList kRegisterBenchGrades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s,
                                       u"الرابع الابتدائي"_s, u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s};
constexpr int kRegisterBenchSchoolStudents = 3000;
constexpr int kRegisterBenchOtherStudents = 7000;
constexpr int kRegisterBenchOtherSchools = 14;

QByteArray registerBenchArray(const QStringList &texts)
{
    QJsonArray array;
    for (const QString &text : texts)
        array.append(text);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray registerBenchJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Seeds the platform in a few statements; false after an error, which the database printed.
bool registerBenchSeed(Database &db, const QString &prefix, const QString &school, int sections)
{
    const QByteArray p = prefix.toUtf8(), s = school.toUtf8(), grades = registerBenchArray(kRegisterBenchGrades);
    const QByteArray perGrade = QByteArray::number(sections);
    const QByteArray per = QByteArray::number(kRegisterBenchSchoolStudents / kRegisterBenchGrades.size());
    // The school, its grade header rows and its sections.
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) VALUES "
                 "('schools/' || $1, 'schools', $1, jsonb_build_object('name', 'مدرسة القياس'))",
                 {s}))
        return false;
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'grades/' || $1 || '_g' || g, 'grades', $1 || '_g' || g, "
                 "jsonb_build_object('schoolId', $2::text, 'name', ($3::jsonb ->> g), 'isGradeHeader', true) "
                 "FROM generate_series(0, jsonb_array_length($3::jsonb) - 1) g",
                 {p, s, grades}))
        return false;
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'sections/' || $1 || '_sec' || g || '_' || k, 'sections', $1 || '_sec' || g || '_' || k, "
                 "jsonb_build_object('schoolId', $2::text, 'gradeName', ($3::jsonb ->> g), 'name', 'شعبة ' || (k + 1)) "
                 "FROM generate_series(0, jsonb_array_length($3::jsonb) - 1) g, generate_series(0, $4::int - 1) k",
                 {p, s, grades, perGrade}))
        return false;
    // The school's students: grade i / per, section i mod sections; every third with its own activity;
    // the last 50 (of the last grade) waiting for the manager without a section.
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'students/' || $1 || '_s' || i, 'students', $1 || '_s' || i, "
                 "jsonb_strip_nulls(jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $2::text, "
                 "  'schoolName', 'مدرسة القياس', 'gradeName', ($3::jsonb ->> (i / $5::int)), "
                 "  'sectionId', CASE WHEN i >= $6::int - 50 THEN '' ELSE $1 || '_sec' || (i / $5::int) || '_' || (i % $4::int) END, "
                 "  'username', CASE WHEN i % 2 = 0 THEN 'bench' || i END, "
                 "  'userUid', CASE WHEN i % 2 = 0 THEN $1 || '_u' || i END, "
                 "  'guardianPhone', CASE WHEN i % 5 = 0 THEN '0770' || lpad(i::text, 7, '0') END, "
                 "  'lastSeenAt', CASE WHEN i % 3 = 0 THEN to_char((now() AT TIME ZONE 'UTC') - (i % 11) * interval '1 day', "
                 "    'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') END, "
                 "  'registrationStatus', CASE WHEN i >= $6::int - 50 THEN 'pending_manager' ELSE 'active' END, "
                 "  'pendingManagerAssignment', i >= $6::int - 50)) "
                 "FROM generate_series(0, $6::int - 1) i",
                 {p, s, grades, perGrade, per, QByteArray::number(kRegisterBenchSchoolStudents)}))
        return false;
    // Their accounts (every second student), carrying the grade and the activity.
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'users/' || $1 || '_u' || i, 'users', $1 || '_u' || i, "
                 "jsonb_build_object('uid', $1 || '_u' || i, 'role', 'student', 'studentId', $1 || '_s' || i, "
                 "  'schoolId', $2::text, 'gradeName', ($3::jsonb ->> (i / $4::int)), 'username', 'bench' || i, "
                 "  'lastSeenAt', to_char((now() AT TIME ZONE 'UTC') - (i % 13) * interval '1 day', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) "
                 "FROM generate_series(0, $5::int - 1, 2) i",
                 {p, s, grades, per, QByteArray::number(kRegisterBenchSchoolStudents)}))
        return false;
    // The rest of the platform: the same grade names in other schools, half of them with accounts.
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'students/' || $1 || '_o' || i, 'students', $1 || '_o' || i, "
                 "jsonb_build_object('fullName', 'طالب آخر ' || i, 'schoolId', $1 || '_other' || (i % $3::int), "
                 "  'gradeName', ($2::jsonb ->> (i % 6)), 'sectionId', $1 || '_osec' || (i % 97)) "
                 "FROM generate_series(0, $4::int - 1) i",
                 {p, grades, QByteArray::number(kRegisterBenchOtherSchools), QByteArray::number(kRegisterBenchOtherStudents)}))
        return false;
    if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                 "SELECT 'users/' || $1 || '_ou' || i, 'users', $1 || '_ou' || i, "
                 "jsonb_build_object('uid', $1 || '_ou' || i, 'role', 'student', 'studentId', $1 || '_o' || i, "
                 "  'schoolId', $1 || '_other' || (i % $3::int), 'gradeName', ($2::jsonb ->> (i % 6)), "
                 "  'lastSeenAt', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) "
                 "FROM generate_series(0, $4::int - 1, 2) i",
                 {p, grades, QByteArray::number(kRegisterBenchOtherSchools), QByteArray::number(kRegisterBenchOtherStudents)}))
        return false;
    return db.exec("ANALYZE public.norvo_documents");
}

// Shown, or to be shown once the event loop runs: no widget up to the page was hidden on purpose (a
// rebuilt body hides its old widgets before deleting them).
bool registerBenchShown(const QWidget *widget, const QWidget *page)
{
    for (const QWidget *w = widget; w && w != page; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

int registerBenchCards(QWidget *page)
{
    static const QRegularExpression card(u"^allStudentsCard_"_s);
    int shown = 0;
    for (QWidget *widget : page->findChildren<QWidget *>(card))
        shown += widget->isVisibleTo(page);
    return shown;
}

// Runs one containment query in the database; its time in ms, or -1 after an error.
double registerBenchQuery(Database &db, const QString &collection, const QJsonObject &filter, int *rowsOut = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QList<QStringList> rows;
    const bool ok = filter.isEmpty()
        ? db.exec("SELECT data FROM public.norvo_documents WHERE collection_path = $1", {collection.toUtf8()}, &rows)
        : db.exec("SELECT data FROM public.norvo_documents WHERE collection_path = $1 AND data @> $2::jsonb",
                  {collection.toUtf8(), registerBenchJson(filter)}, &rows);
    if (rowsOut)
        *rowsOut = int(rows.size());
    return ok ? timer.nsecsElapsed() / 1e6 : -1;
}

void registerBenchPrint(const QString &figure, const std::vector<double> &ms, const QString &anchor,
                        const std::vector<double> &anchorMs)
{
    const auto low = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const auto high = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    result(figure + u" p50"_s, percentile(ms, 0.5), u"ms"_s, anchor + u" p50"_s, percentile(anchorMs, 0.5));
    result(figure + u" min"_s, low(ms), u"ms"_s, anchor + u" min"_s, low(anchorMs));
    result(figure + u" max"_s, high(ms), u"ms"_s, anchor + u" max"_s, high(anchorMs));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));
    const int sections = qBound(1, intArg(args, u"--sections"_s, 4), 500);

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_register_"_s + run;
    const QString email = u"bench.register."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    Seeded seeded{{}, {email}, {}, {}, {}};
    for (const QString &collection : {u"schools"_s, u"grades"_s, u"sections"_s, u"students"_s, u"users"_s})
        seeded.pathPatterns << startingWith(collection + u'/' + prefix);

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    const QJsonObject manager{{u"uid"_s, uid}, {u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s},
                              {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}};
    out() << "seeding 10,000 students, their accounts, the school's grades and sections" << Qt::endl;
    QElapsedTimer seeding;
    seeding.start();
    if (!NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid, manager)})
        || !registerBenchSeed(db, prefix, school, sections)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }
    out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> opened, listed, expanded, panel, openAnchor, expandAnchor, panelAnchor, bare;
    const QString grade = kRegisterBenchGrades.first();
    const int gradeStudents = kRegisterBenchSchoolStudents / int(kRegisterBenchGrades.size());
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        for (int r = 0; r < rounds; ++r) {
            auto page = std::make_unique<ManagerAllStudentsPage>(QStringList{school});
            page->resize(760, 1200);
            double panelAt = -1;
            QElapsedTimer timer;
            QObject::connect(page.get(), &ManagerAllStudentsPage::pendingStudentsChanged, page.get(), [&] {
                if (panelAt < 0)
                    panelAt = timer.nsecsElapsed() / 1e6;
            });
            timer.start();
            page->show();
            const QString toggleName = u"allStudentsGradeToggle_"_s + grade;
            if (!waitUntil([&] {
                    auto *search = page->findChild<QLineEdit *>(u"allStudentsSearch"_s);
                    return search && search->isVisibleTo(page.get()) && page->findChild<QToolButton *>(toggleName);
                }))
                throw std::runtime_error("the register never showed its grades");
            opened.push_back(timer.nsecsElapsed() / 1e6);
            // The panel's whole-collection read runs alone, so the expansion is timed by itself.
            if (!waitUntil([&] { return panelAt >= 0; }))
                throw std::runtime_error("the live students query never answered");
            panel.push_back(panelAt);

            // The first grade opens, and each of its sections as soon as its tile is there.
            timer.restart();
            page->findChild<QToolButton *>(toggleName)->click();
            // Each click builds the body anew: the shown toggle of each name is looked up again.
            QStringList sectionToggles;
            for (QToolButton *toggle : page->findChildren<QToolButton *>(
                     QRegularExpression(u"^allStudentsSectionToggle_"_s + QRegularExpression::escape(school))))
                if (registerBenchShown(toggle, page.get()))
                    sectionToggles << toggle->objectName();
            sectionToggles.removeDuplicates();
            for (const QString &name : std::as_const(sectionToggles))
                for (QToolButton *toggle : page->findChildren<QToolButton *>(name))
                    if (!toggle->isChecked() && registerBenchShown(toggle, page.get())) {
                        toggle->click();
                        break;
                    }
            double listedAt = -1;
            if (!waitUntil([&] {
                    if (listedAt < 0 && registerBenchCards(page.get()) == gradeStudents)
                        listedAt = timer.nsecsElapsed() / 1e6;
                    return page->isLastSeenLoaded(grade) && registerBenchCards(page.get()) == gradeStudents
                        && page->findChild<QWidget *>(u"allStudentsDot_"_s + prefix + u"_s499"_s);
                }))
                throw std::runtime_error("the grade's students were never all listed");
            expanded.push_back(timer.nsecsElapsed() / 1e6);
            listed.push_back(listedAt);
            out() << "round " << r << ": open " << opened.back() << " ms, panel " << panel.back() << " ms, listed "
                  << listed.back() << " ms, with activity " << expanded.back() << " ms" << Qt::endl;
            page.reset();
            QCoreApplication::processEvents();

            const auto sum = [](std::initializer_list<double> parts) {
                double total = 0;
                for (double part : parts) {
                    if (part < 0)
                        throw std::runtime_error("an anchor query failed");
                    total += part;
                }
                return total;
            };
            openAnchor.push_back(sum({registerBenchQuery(db, u"grades"_s, {{u"schoolId"_s, school}}),
                                      registerBenchQuery(db, u"sections"_s, {{u"schoolId"_s, school}})}));
            double expand = sum({registerBenchQuery(db, u"students"_s, {{u"gradeName"_s, grade}}),
                                 registerBenchQuery(db, u"users"_s, {{u"gradeName"_s, grade}})});
            for (int k = 0; k < sections; ++k)
                expand += sum({registerBenchQuery(db, u"students"_s,
                                                  {{u"schoolId"_s, school}, {u"gradeName"_s, grade},
                                                   {u"sectionId"_s, prefix + u"_sec0_"_s + QString::number(k)}})});
            expandAnchor.push_back(expand);
            // The same reads of the expansion through the client alone, one after another.
            timer.restart();
            const NorvoFirestoreCompat &firestore = NorvoFirestoreCompat::instance();
            for (int k = 0; k < sections; ++k)
                await(firestore.collection(u"students"_s)
                          .where(u"schoolId"_s, school)
                          .where(u"gradeName"_s, grade)
                          .where(u"sectionId"_s, prefix + u"_sec0_"_s + QString::number(k))
                          .get());
            await(firestore.collection(u"students"_s).where(u"gradeName"_s, grade).get());
            await(firestore.collection(u"users"_s).where(u"gradeName"_s, grade).get());
            bare.push_back(timer.nsecsElapsed() / 1e6);

            int all = 0;
            panelAnchor.push_back(sum({registerBenchQuery(db, u"students"_s, {}, &all)}));
            if (r == 0)
                out() << "students on the platform: " << all << Qt::endl;
        }
        registerBenchPrint(u"register: open (first body)"_s, opened, u"psql grades+sections"_s, openAnchor);
        registerBenchPrint(u"register: expand the grade of 500 (listed)"_s, listed,
                           u"psql sections+grade students+accounts"_s, expandAnchor);
        registerBenchPrint(u"register: expand the grade of 500 (listed, with activity)"_s, expanded,
                           u"psql sections+grade students+accounts"_s, expandAnchor);
        registerBenchPrint(u"register: the expansion's reads, bare client"_s, bare,
                           u"psql sections+grade students+accounts"_s, expandAnchor);
        registerBenchPrint(u"register: panel's first list"_s, panel, u"psql whole students"_s, panelAnchor);
    } catch (const std::exception &e) {
        out() << "bench_register: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
