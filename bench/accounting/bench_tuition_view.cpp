// The students' tuition view (InvestorSchoolStudentsPage) against a running stand-in, over one
// school of S students (3,000 by default) in twelve grades, beside a second school of the same
// department with as many students (which the view reads and filters out), signed in as that
// accounts department:
//  - first figures: from the page's construction to the first grade's cards showing their figures,
//    laid out and painted (the live read of every readable student, the matching, the grouping and
//    the open group's cards);
//  - filtering per snapshot: matching and grouping one snapshot of every read student, alone;
//  - one payment: from the client's write of a new paid amount on a student of the open grade to
//    the write's answer, to the view having applied the snapshot (the realtime change, the matching
//    and the changed card rebuilt), and to that card showing the new remaining amount, painted;
//  - anchor: the school's students read in the database through libpq (containment query).
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_tuition_view [--students S] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the account, at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "investor/investor_school_students_page.h"
#include "services/norvo_firestore_compat.h"
#include "utils/accounting_profile.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

const QStringList kTuitionViewGrades{
    u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s, u"الرابع الابتدائي"_s,
    u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s, u"الأول المتوسط"_s, u"الثاني المتوسط"_s,
    u"الثالث المتوسط"_s, u"الرابع العلمي"_s, u"الخامس العلمي"_s, u"السادس العلمي"_s};

QJsonObject tuitionViewStudent(const QString &school, const QString &schoolName, int i)
{
    QJsonObject record{{u"fullName"_s, u"طالب "_s + QString::number(i)},
                       {u"schoolId"_s, school},
                       {u"schoolName"_s, schoolName},
                       {u"gradeName"_s, kTuitionViewGrades.at(i % kTuitionViewGrades.size())},
                       {u"tuitionFee"_s, 1000000},
                       {u"tuitionPaid"_s, 250000},
                       {u"guardianPhone"_s, u"0770123"_s + QString::number(1000 + i % 9000)},
                       {u"isDeleted"_s, i % 97 == 0}};
    if (i % 5 == 0) {
        record.insert(u"tuitionDiscountEnabled"_s, true);
        record.insert(u"tuitionDiscountType"_s, u"percent"_s);
        record.insert(u"tuitionDiscountValue"_s, 10);
    }
    return record;
}

QString tuitionViewText(QWidget *page, const QString &cardName, const QString &label)
{
    // A rebuilt body leaves its old cards hidden until they are deleted: only a shown one counts.
    for (QWidget *card : page->findChildren<QWidget *>(cardName)) {
        if (!card->isVisibleTo(page))
            continue;
        auto *shown = card->findChild<QLabel *>(label);
        return shown ? shown->text() : QString();
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(kTuitionViewGrades.size(), intArg(args, u"--students"_s, 3000));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_tuition_view_"_s + run;
    const QString email = u"bench.tuitionview."_s + run + u"@dovrane.school"_s;
    const QString school = prefix + u"_school"_s;
    const QString otherSchool = prefix + u"_other"_s;
    const QString schoolName = u"مدرسة القياس"_s;
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"schools/"_s + prefix)}, {email}, {}, {}, {}};

    const auto account = makeAccount(*env, email);
    if (!account)
        return 1;
    const QString password = account->password;
    const QString uid = account->uid;
    QJsonArray setup{
        document(u"users"_s, uid,
                 {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"schoolIds"_s, QJsonArray{school, otherSchool}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, schoolName}}),
        document(u"schools"_s, otherSchool, {{u"name"_s, u"مدرسة الضفة"_s}}),
    };
    for (int i = 0; i < studentCount; ++i) {
        setup << document(u"students"_s, prefix + u"_s_"_s + QString::number(i), tuitionViewStudent(school, schoolName, i));
        setup << document(u"students"_s, prefix + u"_o_"_s + QString::number(i),
                          tuitionViewStudent(otherSchool, u"مدرسة الضفة"_s, i));
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> firstFigures, filtering, payment, updated, written, anchor;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        // Student 0 is in the first grade, which opens at first.
        const QString payingId = prefix + u"_s_12"_s;
        const QString payingCard = u"investorStudentCard_"_s + payingId;
        double paid = 250000;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<InvestorSchoolStudentsPage>(school, schoolName, false);
            page->resize(900, 1400);
            page->show();
            if (!waitUntil([&] { return !tuitionViewText(page.get(), payingCard, u"studentRemaining"_s).isEmpty(); }))
                throw std::runtime_error("the first grade's cards never showed their figures");
            // Laid out and painted once, as the user first sees them.
            page->grab();
            firstFigures.push_back(timer.nsecsElapsed() / 1e6);
            qsizetype listed = 0;
            for (const auto &group : page->groups())
                listed += group.students.size();
            if (listed != studentCount)
                throw std::runtime_error("the view listed another number of students");

            // One payment-like write on a student of the open grade, as the department's own client
            // writes it (the stand-in's seeding control is slower than a client write).
            paid += 1000;
            const QString wanted = u"المتبقي: "_s + AccountingProfile::money(1000000 - paid, QString());
            double shownAt = -1, writtenAt = -1;
            QObject::connect(page.get(), &InvestorSchoolStudentsPage::studentsShown, page.get(),
                             [&] { if (shownAt < 0) shownAt = timer.nsecsElapsed() / 1e6; });
            const QVariantMap change{{u"tuitionPaid"_s, paid}};
            timer.restart();
            auto writing = NorvoFirestoreCompat::instance().collection(u"students"_s).doc(payingId).update(change);
            QCoro::connect(std::move(writing), &app, [&] { writtenAt = timer.nsecsElapsed() / 1e6; });
            if (!waitUntil([&] { return tuitionViewText(page.get(), payingCard, u"studentRemaining"_s) == wanted; }))
                throw std::runtime_error("the payment never showed");
            page->grab();
            payment.push_back(timer.nsecsElapsed() / 1e6);
            updated.push_back(shownAt);
            if (!waitUntil([&] { return writtenAt >= 0; }))
                throw std::runtime_error("the payment write never ended");
            written.push_back(writtenAt);
            page.reset();
            QCoreApplication::processEvents();

            timer.restart();
            QList<QStringList> rows;
            const QByteArray filter = QJsonDocument(QJsonObject{{u"schoolId"_s, school}}).toJson(QJsonDocument::Compact);
            if (!db.exec("SELECT data FROM public.norvo_documents WHERE collection_path = 'students' AND data @> $1::jsonb",
                         {filter}, &rows))
                throw std::runtime_error("the anchor query failed");
            anchor.push_back(timer.nsecsElapsed() / 1e6);
            if (rows.size() != studentCount)
                throw std::runtime_error("the anchor query found another number of students");
        }

        // Matching and grouping alone, over a snapshot of both schools' students as the feed hands it.
        QList<QVariantMap> snapshot;
        snapshot.reserve(2 * studentCount);
        for (int i = 0; i < studentCount; ++i) {
            QVariantMap a = tuitionViewStudent(school, schoolName, i).toVariantMap();
            a.insert(u"_documentId"_s, prefix + u"_s_"_s + QString::number(i));
            QVariantMap b = tuitionViewStudent(otherSchool, u"مدرسة الضفة"_s, i).toVariantMap();
            b.insert(u"_documentId"_s, prefix + u"_o_"_s + QString::number(i));
            snapshot << a << b;
        }
        const InvestorSchoolStudentsPage probe(school, schoolName, true);
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            const auto groups = probe._groupsOf(snapshot);
            filtering.push_back(timer.nsecsElapsed() / 1e6);
            if (groups.size() != kTuitionViewGrades.size())
                throw std::runtime_error("the grouping found another number of grades");
        }
        timing(u"tuition view: first figures"_s, firstFigures, u"psql containment"_s, anchor);
        timing(u"tuition view: filtering one snapshot"_s, filtering, u"psql containment"_s, anchor);
        timing(u"tuition view: one payment, write answered"_s, written, u"psql containment"_s, anchor);
        timing(u"tuition view: one payment, snapshot applied"_s, updated, u"psql containment"_s, anchor);
        timing(u"tuition view: one payment shown on its card"_s, payment, u"psql containment"_s, anchor);
    } catch (const std::exception &e) {
        out() << "bench_tuition_view: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
