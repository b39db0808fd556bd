// The manager's search of a student's driver against a running stand-in, over one school of N
// students (3,000 by default) of whom L (1,000) are linked to drivers, signed in as the school's
// manager:
//  - the screen's load: TransportService::managerSchoolStudentsWithTransport through the client
//    (two document reads to sorted rows), beside the same two reads in libpq as the same caller
//    (its claims set as the server sets them), without the HTTP hop, the server and the JSON parse;
//  - one keystroke on the loaded screen: the search field's text set to the next prefix of a name,
//    typed letter by letter, until the results show (filter and the first batch of cards), beside
//    a plain QString::contains over the raw names (no normal form, no cards).
// Timings are p50 and p99 over the rounds and keystrokes.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_manager_student_search [--students N] [--links L] [--rounds R] [--names K]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the manager's account, at the
// end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "transport/manager_transport_page.h"
#include "transport/transport_service.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

const QStringList kSearchBenchFirst{u"محمد"_s, u"أحمد"_s, u"علي"_s,   u"حسين"_s, u"مصطفى"_s, u"زينب"_s, u"فاطمة"_s,
                                    u"مريم"_s, u"إسراء"_s, u"آمنة"_s, u"يوسف"_s, u"عمر"_s,   u"حسن"_s,  u"سجاد"_s,
                                    u"نور"_s,  u"هدى"_s,  u"كرار"_s, u"منتظر"_s, u"رقية"_s, u"عباس"_s};
const QStringList kSearchBenchFather{u"عبدالله"_s, u"كريم"_s, u"جاسم"_s, u"ناصر"_s,  u"سعد"_s,   u"فاضل"_s,
                                     u"رحيم"_s,   u"خالد"_s, u"مهدي"_s, u"صادق"_s,  u"عادل"_s,  u"طارق"_s,
                                     u"حميد"_s,   u"كاظم"_s, u"جبار"_s, u"عدنان"_s, u"ماجد"_s,  u"هادي"_s,
                                     u"وليد"_s,   u"رياض"_s, u"قاسم"_s, u"نبيل"_s,  u"سلمان"_s, u"يحيى"_s};

// Keeps the plain count from being optimised away.
volatile int searchBenchSink = 0;

QString searchBenchName(int i)
{
    return kSearchBenchFirst.at(i % kSearchBenchFirst.size()) + u' '
           + kSearchBenchFather.at((i / kSearchBenchFirst.size()) % kSearchBenchFather.size()) + u' '
           + QString::number(i);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(10, intArg(args, u"--students"_s, 3000));
    const int linkCount = qBound(0, intArg(args, u"--links"_s, 1000), studentCount);
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 40));
    const int typedNames = qMax(1, intArg(args, u"--names"_s, 6));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_mss_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString email = u"bench.search."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"transport_assignments/"_s + prefix),
                         startingWith(u"schools/"_s + prefix)},
                        {email},
                        {},
                        {},
                        {}};

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{
        document(u"users"_s, uid, {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير القياس"_s}, {u"uid"_s, uid},
                                   {u"email"_s, email}, {u"schoolId"_s, school}, {u"schoolIds"_s, QJsonArray{school}},
                                   {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}, {u"transportEnabled"_s, true}}),
    };
    for (int i = 0; i < studentCount; ++i) {
        const QString id = prefix + u"_st_"_s + QString::number(i);
        setup << document(u"students"_s, id,
                          {{u"fullName"_s, searchBenchName(i)}, {u"schoolId"_s, school},
                           {u"gradeName"_s, u"الصف "_s + QString::number(i % 6 + 1)},
                           {u"sectionName"_s, QString(QChar(u'أ' + i % 4))}});
        if (i < linkCount)
            setup << document(u"transport_assignments"_s, id,
                              {{u"studentId"_s, id}, {u"schoolId"_s, school}, {u"transportEnabled"_s, true},
                               {u"driverId"_s, prefix + u"_driver_"_s + QString::number(i % 10)},
                               {u"driverName"_s, u"سائق "_s + QString::number(i % 10)}});
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!seed(*env, setup)) {
        removeSeeded(*env, seeded);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> client, direct, keystroke, plain;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        Database db(env->pgConn);
        if (!db.isOpen())
            throw std::runtime_error("cannot open the stand-in's database");
        const QByteArray claims = QJsonDocument(QJsonObject{{u"sub"_s, uid}, {u"role"_s, u"authenticated"_s},
                                                            {u"email"_s, email}})
                                      .toJson(QJsonDocument::Compact);
        const QByteArray schoolFilter =
            QJsonDocument(QJsonObject{{u"schoolId"_s, school}}).toJson(QJsonDocument::Compact);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const QList<QVariantMap> rows = await(TransportService::managerSchoolStudentsWithTransport(school));
            client.push_back(timer.nsecsElapsed() / 1e6);
            if (rows.size() != studentCount)
                throw std::runtime_error("the list did not hold every student");

            // The same two reads, as the caller, under the same row rules.
            timer.restart();
            QList<QStringList> students, links;
            const char *read = "SELECT document_id, data FROM public.norvo_documents WHERE collection_path = $1 "
                               "AND data OPERATOR(norvo_access.@>) $2::jsonb";
            const bool ok = db.exec("BEGIN") && db.exec("SET LOCAL ROLE authenticated")
                            && db.exec("SELECT set_config('request.jwt.claims', $1, true)", {claims})
                            && db.exec(read, {"students", schoolFilter}, &students)
                            && db.exec(read, {"transport_assignments", schoolFilter}, &links) && db.exec("COMMIT");
            direct.push_back(timer.nsecsElapsed() / 1e6);
            if (!ok || students.size() != studentCount || links.size() != linkCount) {
                db.exec("ROLLBACK");
                throw std::runtime_error("the direct reads did not find every record");
            }
        }

        // The screen, loaded once; then names typed letter by letter.
        auto *page = new ManagerStudentDriverSearchPage(school);
        page->resize(720, 1000);
        page->show();
        if (!waitUntil([&] { return page->loadState() != ManagerStudentDriverSearchPage::LoadState::Loading; }))
            throw std::runtime_error("the screen did not load");
        if (page->loadState() != ManagerStudentDriverSearchPage::LoadState::Loaded
            || page->students().size() != studentCount)
            throw std::runtime_error("the screen did not load every student");
        auto *field = page->findChild<QLineEdit *>(u"studentSearchField"_s);
        QStringList rawNames;
        for (const QVariantMap &row : page->students())
            rawNames << row.value(u"fullName"_s).toString();
        for (int k = 0; k < typedNames; ++k) {
            // Names spread over the list, typed without their hamza where the user would skip it.
            QString name = searchBenchName((k * 997) % studentCount);
            name.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'آ', u'ا');
            field->clear();
            for (int n = 1; n <= name.size(); ++n) {
                const QString typed = name.left(n);
                QElapsedTimer timer;
                timer.start();
                field->setText(typed);
                keystroke.push_back(timer.nsecsElapsed() / 1e6);
                if (page->resultCount() < 1)
                    throw std::runtime_error("a typed prefix found nothing");

                timer.restart();
                int found = 0;
                for (const QString &raw : std::as_const(rawNames))
                    found += raw.contains(typed) ? 1 : 0;
                plain.push_back(timer.nsecsElapsed() / 1e6);
                searchBenchSink = found;
                // The cards of the previous query go, and the photos asked for come back, untimed.
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    const bool cleaned = removeSeeded(*env, seeded) && deleteSeeded(*env, u"users"_s, uid);
    if (status != 0)
        return status;

    out() << "manager student search, " << studentCount << " students, " << linkCount << " links, " << rounds
          << " load rounds, " << keystroke.size() << " keystrokes" << Qt::endl;
    timing(u"manager search load via client"_s, client, u"two reads in libpq"_s, direct);
    timing(u"manager search keystroke"_s, keystroke, u"plain contains over names"_s, plain);
    return cleaned ? 0 : 1;
}
