// The school accounts screen (SchoolAccountsPage) against a running stand-in, over one school of S
// students (3,000 by default) spread over six grades, a tenth of them pending, signed in as the
// school's accounts department:
//  - first body: from the page's construction to the built body whose summary counts every student
//    (the live query's first read, the folder rules, the defined grades and the sections);
//  - one payment: from the write of a new paid amount on one student to the summary showing the new
//    paid total (the realtime change, the cache and the rebuilt body);
//  - the same write seen by a bare live query of the school's students (the realtime delivery alone,
//    without the screen), to tell the feed's share of the payment figure from the screen's;
//  - anchor: the same containment query (students of the school) run in the database through libpq.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_school_accounts [--students S] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the run's records through the service key and removes them, and the account, at the end.
#include "accounts/school_accounts_page.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/tuition_accounts_text.h"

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

const QStringList kAccountsBenchGrades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};

QJsonObject accountsBenchStudent(const QString &school, int i)
{
    QJsonObject record{{u"fullName"_s, u"طالب "_s + QString::number(i)},
                       {u"schoolId"_s, school},
                       {u"schoolName"_s, u"مدرسة القياس"_s},
                       {u"gradeName"_s, kAccountsBenchGrades.at(i % kAccountsBenchGrades.size())},
                       {u"tuitionFee"_s, 1000000},
                       {u"tuitionPaid"_s, 250000},
                       {u"isDeleted"_s, i % 97 == 0}};
    if (i % 10 == 0) {
        record.insert(u"registrationStatus"_s, u"pending_manager"_s);
        record.insert(u"pendingManagerAssignment"_s, true);
    }
    return record;
}

QString accountsBenchValue(QWidget *page, const QString &name)
{
    auto *label = page->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_accounts_"_s + run;
    const QString email = u"bench.accounts."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const QString school = prefix + u"_school"_s;
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"grades/"_s + prefix),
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
        document(u"users"_s, uid,
                 {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
    };
    for (int g = 0; g < kAccountsBenchGrades.size(); ++g)
        setup << document(u"grades"_s, prefix + u"_grade_"_s + QString::number(g),
                          {{u"schoolId"_s, school}, {u"name"_s, kAccountsBenchGrades.at(g)}, {u"isGradeHeader"_s, true}});
    for (int i = 0; i < studentCount; ++i)
        setup << document(u"students"_s, prefix + u"_s_"_s + QString::number(i), accountsBenchStudent(school, i));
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
    std::vector<double> firstBody, payment, delivery, anchor;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const QString count = QString::number(studentCount);
        const QString payingId = prefix + u"_s_1"_s;
        QJsonObject paying = accountsBenchStudent(school, 1);
        double paidTotal = 250000.0 * studentCount;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<SchoolAccountsPage>(u"مدرسة القياس"_s, school, SchoolAccountsPage::kAmber,
                                                             false, uid);
            page->resize(760, 1200);
            page->show();
            if (!waitUntil([&] { return accountsBenchValue(page.get(), u"accountsSummaryStudentsValue"_s) == count; }))
                throw std::runtime_error("the screen never counted every student");
            firstBody.push_back(timer.nsecsElapsed() / 1e6);

            // One payment-like write: the student's paid amount grows by 1,000.
            paying.insert(u"tuitionPaid"_s, DovraneTuitionUtils::amount(paying.value(u"tuitionPaid"_s).toVariant()) + 1000);
            paidTotal += 1000;
            const QString wanted = TuitionAccountsText::_money(paidTotal);
            // A bare live query beside the screen's, to time the delivery of the same change.
            auto probe = NorvoDocumentStore::streamCollection(u"students"_s, {{u"schoolId"_s, school}});
            bool probeReady = false;
            double deliveredAt = -1;
            const double newPaid = DovraneTuitionUtils::amount(paying.value(u"tuitionPaid"_s).toVariant());
            QElapsedTimer timerForProbe;
            QObject::connect(probe.data(), &NorvoCollectionStream::docs, probe.data(), [&](const QList<NorvoDoc> &docs) {
                if (!probeReady) {
                    probeReady = true;
                    return;
                }
                for (const NorvoDoc &doc : docs)
                    if (doc.id == payingId && DovraneTuitionUtils::amount(doc.data.value(u"tuitionPaid"_s)) == newPaid
                        && deliveredAt < 0)
                        deliveredAt = timerForProbe.nsecsElapsed() / 1e6;
            });
            if (!waitUntil([&] { return probeReady; }))
                throw std::runtime_error("the bare live query never answered");
            timer.restart();
            timerForProbe.start();
            if (!NorvoBench::seed(*env, QJsonArray{document(u"students"_s, payingId, paying)}))
                throw std::runtime_error("the payment was not written");
            if (!waitUntil([&] { return accountsBenchValue(page.get(), u"accountsSummaryPaidValue"_s) == wanted; }))
                throw std::runtime_error("the payment never showed");
            payment.push_back(timer.nsecsElapsed() / 1e6);
            if (!waitUntil([&] { return deliveredAt >= 0; }))
                throw std::runtime_error("the bare live query never saw the payment");
            delivery.push_back(deliveredAt);
            probe.reset();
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
        timing(u"school accounts: first body"_s, firstBody, u"psql containment"_s, anchor);
        timing(u"school accounts: one payment rebuilt"_s, payment, u"psql containment"_s, anchor);
        timing(u"school accounts: one payment, bare live query"_s, delivery, u"psql containment"_s, anchor);
    } catch (const std::exception &e) {
        out() << "bench_school_accounts: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
