// Tuition money on the server against a running stand-in, signed in as a school's accounts
// department:
//  - one payment through norvo_tuition_record_payment_v1 (receipt number, payment and the student's
//    totals in one call), beside the client-side writes it replaces (the receipt number's check,
//    the student's read, the student's update, the payment's write), made by the administrator
//    under the direct write rules of before, opened for the run;
//  - one refund through norvo_tuition_refund_v1 beside the client-side reads and batch it replaces
//    (the payment's refunds, the student, its payments and refunds, the school, the batch's reads
//    and writes);
//  - 20 payments of one student sent at once (they wait for each other on the student's ledger).
// Requests are counted as the client hands them to the network; timings are p50 and p99 over the
// rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_tuition_money [--rounds R]
//
// Seeds the run's records through the service key and removes them, and the accounts, at the end.
#include "accounts/tuition_money_call.h"
#include "backend/auth_client.h"
#include "backend/http_transport.h"
#include "backend/norvo_backend.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

// The whole amount is put down as cash with nothing on the card, so the two parts add up to the
// payment. Date and accountant are fixed, so calls of one loop differ only in the student.
QVariantMap moneyBenchPayment(double amount)
{
    return {{u"paymentMethod"_s, u"cash"_s}, {u"cashAmount"_s, amount}, {u"cardAmount"_s, 0},
            {u"paymentDate"_s, Timestamp::fromDate(QDateTime(QDate(2026, 3, 5), QTime(12, 0))).toIsoUtc()},
            {u"accountantId"_s, u"acc1"_s}, {u"accountantName"_s, u"سعد"_s}};
}

// A placeholder for the server's clock instead of a time read on this machine, wrapped in a
// QVariant so that it fits in the field maps written below.
QVariant moneyBenchNow() { return QVariant::fromValue(FieldValue::serverTimestamp()); }

// The writes a payment took before the server held them. (Named locals only inside co_await:
// see DEVELOPERS.md.)
QCoro::Task<> clientSidePayment(QString studentId, double amount)
{
    // bounded(90000) gives 0 to 89999, so the receipt always has five digits: a draw of 0 becomes
    // 10000 and 89999 becomes 99999.
    const QString receipt = QString::number(QRandomGenerator::system()->bounded(90000) + 10000);
    const QVariantMap byReceipt{{u"receiptNumber"_s, receipt}};
    const QString payments = u"tuition_payments"_s;
    // The answer is dropped: the query is here for its round trip, which belongs to the measured
    // cost, and a match does not lead to a new draw.
    co_await NorvoDocumentStore::where(payments, byReceipt);
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    const DocumentReference student = db.collection(u"students"_s).doc(studentId);
    const DocumentSnapshot fresh = co_await student.get();
    const QVariantMap record = fresh.data().value_or(QVariantMap());
    // The new total rests on the record read just above, so two of these running for one student
    // could both start from the same paid sum. main awaits each call and gives each round its own
    // student.
    const double paid = DovraneTuitionUtils::paid(record) + amount;
    QVariantMap totals;
    totals.insert(u"tuitionPaid"_s, paid);
    // What is left never goes below zero. With a net fee of 1,000,000 and 500,000 paid, 500,000
    // remains; with 1,200,000 paid the difference of -200,000 is stored as 0.
    totals.insert(u"tuitionRemaining"_s, std::max(0.0, DovraneTuitionUtils::netFee(record) - paid));
    totals.insert(u"tuitionUpdatedAt"_s, moneyBenchNow());
    // The totals and the payment are two separate writes, each awaited, so their latencies add up;
    // the refund below sends its two writes in one commit.
    co_await student.update(totals);
    QVariantMap payment;
    // main finds this payment again by studentId before it times the refund, so the field must
    // hold the same id the round was given.
    payment.insert(u"studentId"_s, studentId);
    // Copied from the student's record, which ties the payment to the run's school, the value the
    // cleanup searches by.
    payment.insert(u"schoolId"_s, record.value(u"schoolId"_s));
    payment.insert(u"receiptNumber"_s, receipt);
    payment.insert(u"amount"_s, amount);
    payment.insert(u"createdAt"_s, moneyBenchNow());
    const DocumentReference reference = db.collection(payments).doc();
    co_await reference.set(payment);
}

// The reads and the batch a refund took before the server held them.
QCoro::Task<> clientSideRefund(QString paymentId, QString studentId, QString schoolId, double amount)
{
    const QString refundsName = u"tuition_payment_refunds"_s;
    const QString paymentsName = u"tuition_payments"_s;
    const QString studentsName = u"students"_s;
    const QString schoolsName = u"schools"_s;
    const QVariantMap byPayment{{u"paymentId"_s, paymentId}};
    // Read for its cost alone, like the school further down; neither answer enters the sums.
    co_await NorvoDocumentStore::where(refundsName, byPayment);
    const std::optional<QVariantMap> student = co_await NorvoDocumentStore::get(studentsName, studentId);
    const QVariantMap byStudent{{u"studentId"_s, studentId}};
    // The reads are awaited one after another, not sent together, so the measured time holds the
    // sum of their round trips.
    const QList<QVariantMap> payments = co_await NorvoDocumentStore::where(paymentsName, byStudent);
    const QList<QVariantMap> refunds = co_await NorvoDocumentStore::where(refundsName, byStudent);
    co_await NorvoDocumentStore::get(schoolsName, schoolId);
    // The paid sum is rebuilt from the student's payments and refunds, not taken from the stored
    // tuitionPaid. One payment of 500,000, no earlier refund and a refund of 100,000 now give
    // 400,000.
    double paid = 0;
    for (const QVariantMap &p : payments)
        paid += DovraneTuitionUtils::amount(p.value(u"amount"_s));
    for (const QVariantMap &r : refunds)
        paid -= DovraneTuitionUtils::amount(r.value(u"amount"_s));
    // The new refund is not yet among the rows read, so it is taken off here; the floor keeps the
    // paid sum from turning negative.
    paid = std::max(0.0, paid - amount);
    QVariantMap totals;
    totals.insert(u"tuitionPaid"_s, paid);
    totals.insert(u"tuitionRemaining"_s,
                  std::max(0.0, DovraneTuitionUtils::netFee(student.value_or(QVariantMap())) - paid));
    totals.insert(u"tuitionUpdatedAt"_s, moneyBenchNow());
    QVariantMap refund;
    refund.insert(u"paymentId"_s, paymentId);
    refund.insert(u"studentId"_s, studentId);
    refund.insert(u"schoolId"_s, schoolId);
    refund.insert(u"amount"_s, amount);
    refund.insert(u"refundedAt"_s, moneyBenchNow());
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    // Both writes are only collected here; commit() sends them, so the student's totals and the
    // refund row travel together.
    WriteBatch batch = db.batch();
    batch.update(db.collection(studentsName).doc(studentId), totals);
    batch.set(db.collection(refundsName).doc(), refund);
    co_await batch.commit();
}

} // namespace

// Runs in a fixed order: accounts, seeded records, opened rules, the server path, the client path,
// the report, the cleanup. Server refunds need the ids of the server payments, and client refunds
// need the stored client payments. Returns 2 without a usable env file, 1 when setup, a measured
// step or the cleanup fails, otherwise 0.
int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Points the standard paths at Qt's test locations, so the run stays out of the user's own
    // settings and data folders.
    QStandardPaths::setTestModeEnabled(true);
    const int rounds = qMax(2, intArg(app.arguments(), u"--rounds"_s, 20));
    // The label of the last timing spells out 20, so it has to change together with this number.
    constexpr int kAtOnce = 20;

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }
    // Milliseconds since the epoch become part of the ids and e-mails, which keeps the records of
    // separate runs apart.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_money_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString accountsEmail = u"bench.money."_s + run + u"@dovrane.school"_s;
    const QString adminEmail = u"bench.money.admin."_s + run + u"@dovrane.school"_s;
    const auto accounts = makeAccount(*env, accountsEmail);
    const auto admin = makeAccount(*env, adminEmail);
    if (!accounts || !admin)
        return 1;
    // Payments, refunds and the stamps the server gives them are found by the run's school.
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"schools/"_s + prefix)},
                        {accountsEmail, adminEmail},
                        school,
                        {u"tuition_payments"_s, u"tuition_payment_refunds"_s},
                        {u"tuition_payments"_s, u"tuition_payment_refunds"_s}};

    // One student per round and path, each owing 1,000,000; one more for the payments at once.
    QJsonArray setup{
        document(u"users"_s, accounts->uid,
                 {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s}, {u"uid"_s, accounts->uid},
                  {u"email"_s, accountsEmail}, {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"users"_s, admin->uid,
                 {{u"role"_s, u"superAdmin"_s}, {u"fullName"_s, u"مدير القياس"_s}, {u"uid"_s, admin->uid},
                  {u"email"_s, adminEmail}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
    };
    // Builds ids such as prefix_server_0. Seeding and measuring both go through it, so the path
    // words must match in both places, and the shared prefix is what the cleanup pattern matches.
    const auto studentOf = [&](const QString &path, int i) { return prefix + u'_' + path + u'_' + QString::number(i); };
    for (const QString &path : {u"server"_s, u"client"_s})
        for (int i = 0; i < rounds; ++i)
            setup << document(u"students"_s, studentOf(path, i),
                              {{u"fullName"_s, u"طالب القياس"_s}, {u"schoolId"_s, school}, {u"tuitionFee"_s, 1000000},
                               {u"tuitionPaid"_s, 0}});
    // The fee is far above the 20 x 1,000 = 20,000 paid in one round, so these payments never come
    // near the full amount.
    for (int i = 0; i < rounds; ++i)
        setup << document(u"students"_s, studentOf(u"atOnce"_s, i),
                          {{u"fullName"_s, u"طالب القياس"_s}, {u"schoolId"_s, school}, {u"tuitionFee"_s, 100000000},
                           {u"tuitionPaid"_s, 0}});
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        return 1;
    }
    // The direct writes of payments and refunds the old path made, opened to the administrator for
    // the run (the accounts department's own rows are gone, and the write guard keeps its paid totals).
    // An upsert needs its row readable by its writer.
    QJsonArray directRules;
    // Two collections times two operations make four rules.
    for (const QString &collection : {u"tuition_payments"_s, u"tuition_payment_refunds"_s})
        for (const QString &operation : {u"create"_s, u"read"_s})
            directRules << QJsonObject{{u"collection"_s, collection}, {u"operation"_s, operation},
                                       {u"roles"_s, QJsonArray{}}, {u"scope"_s, u"admin"_s}, {u"scope_fields"_s, QJsonArray{}}};
    if (!control(*env, u"/access"_s, QJsonObject{{u"rules"_s, directRules}})) {
        removeSeeded(*env, seeded);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    // Has to precede the first NorvoBackend::instance() below.
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> serverPayment, clientPayment, serverRefund, clientRefund, atOnce;
    // Each round overwrites its counter, so the report shows the requests of the last round, not a
    // sum or an average.
    quint64 serverPaymentRequests = 0, clientPaymentRequests = 0, serverRefundRequests = 0, clientRefundRequests = 0;
    // Exceptions end here rather than leaving main, so the shutdown and the cleanup below still
    // run after a failed round.
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(accountsEmail, accounts->password));
        out() << "server functions, as the accounts department" << Qt::endl;
        QStringList paymentIds;
        for (int i = 0; i < rounds; ++i) {
            QVariantMap arguments{{u"p_student_id"_s, studentOf(u"server"_s, i)}, {u"p_payment"_s, moneyBenchPayment(500000)}};
            // The counter is read before and after the call and the difference is reported, so
            // nothing else may send requests in between.
            const quint64 sent = HttpTransport::requestsSent();
            QElapsedTimer timer;
            timer.start();
            const QVariantMap answer = await(TuitionMoneyCall::run(u"norvo_tuition_record_payment_v1"_s, arguments));
            serverPayment.push_back(timer.nsecsElapsed() / 1e6);
            serverPaymentRequests = HttpTransport::requestsSent() - sent;
            // Kept in round order: the refund loop uses entry i for the payment made in round i.
            paymentIds << answer.value(u"paymentId"_s).toString();
        }
        for (int i = 0; i < rounds; ++i) {
            // Refunds 100,000 of the 500,000 paid in the same round, the same amounts the
            // client-side path uses, so the two can be compared.
            QVariantMap arguments{{u"p_payment_id"_s, paymentIds.at(i)}, {u"p_amount"_s, 100000}, {u"p_reason"_s, QString()}};
            const quint64 sent = HttpTransport::requestsSent();
            QElapsedTimer timer;
            timer.start();
            await(TuitionMoneyCall::run(u"norvo_tuition_refund_v1"_s, arguments));
            serverRefund.push_back(timer.nsecsElapsed() / 1e6);
            serverRefundRequests = HttpTransport::requestsSent() - sent;
        }
        for (int i = 0; i < rounds; ++i) {
            // QCoro tasks start running when they are called, so filling this vector puts the
            // calls under way together; the loop after it only collects the answers.
            std::vector<QCoro::Task<QVariantMap>> calls;
            QElapsedTimer timer;
            timer.start();
            for (int n = 0; n < kAtOnce; ++n) {
                QVariantMap arguments{{u"p_student_id"_s, studentOf(u"atOnce"_s, i)},
                                      {u"p_payment"_s, moneyBenchPayment(1000)}};
                calls.push_back(TuitionMoneyCall::run(u"norvo_tuition_record_payment_v1"_s, arguments));
            }
            for (auto &call : calls)
                await(std::move(call));
            // One figure per round: the time from the first call until all 20 answers are in, not
            // the time of a single payment.
            atOnce.push_back(timer.nsecsElapsed() / 1e6);
            // Read after the time is taken, so the check does not count. The paid total must be
            // exactly 20,000; whole numbers of this size are exact in a double, so comparing with
            // != works.
            const auto student = await(NorvoDocumentStore::get(u"students"_s, studentOf(u"atOnce"_s, i)));
            if (DovraneTuitionUtils::paid(student.value_or(QVariantMap())) != 1000.0 * kAtOnce)
                throw std::runtime_error("payments at once lost one");
        }

        // The direct writes below were opened to the administrator only, so the accounts
        // department's session has to end first.
        await(NorvoBackend::instance().auth().signOut());
        await(NorvoBackend::instance().auth().signInWithPassword(adminEmail, admin->password));
        out() << "client-side writes, as the administrator" << Qt::endl;
        for (int i = 0; i < rounds; ++i) {
            const quint64 sent = HttpTransport::requestsSent();
            QElapsedTimer timer;
            timer.start();
            await(clientSidePayment(studentOf(u"client"_s, i), 500000));
            clientPayment.push_back(timer.nsecsElapsed() / 1e6);
            clientPaymentRequests = HttpTransport::requestsSent() - sent;
        }
        for (int i = 0; i < rounds; ++i) {
            const QString studentId = studentOf(u"client"_s, i);
            // The payment's id is looked up before the counter and the timer start, because
            // clientSidePayment returns nothing and this extra read is not part of a refund.
            const auto payments = await(NorvoDocumentStore::where(u"tuition_payments"_s, {{u"studentId"_s, studentId}}));
            if (payments.isEmpty())
                throw std::runtime_error("the client-side payment was not stored");
            const QString paymentId = payments.first().value(u"_documentId"_s).toString();
            const quint64 sent = HttpTransport::requestsSent();
            QElapsedTimer timer;
            timer.start();
            await(clientSideRefund(paymentId, studentId, school, 100000));
            clientRefund.push_back(timer.nsecsElapsed() / 1e6);
            clientRefundRequests = HttpTransport::requestsSent() - sent;
        }

        timing(u"tuition money: one payment, server function"_s, serverPayment, u"client-side writes"_s, clientPayment);
        result(u"tuition money: one payment, requests"_s, double(serverPaymentRequests), u"requests"_s,
               u"client-side writes"_s, double(clientPaymentRequests));
        timing(u"tuition money: one refund, server function"_s, serverRefund, u"client-side reads and batch"_s, clientRefund);
        result(u"tuition money: one refund, requests"_s, double(serverRefundRequests), u"requests"_s,
               u"client-side reads and batch"_s, double(clientRefundRequests));
        // Printed without a second series, since the client-side path has no run of simultaneous
        // payments.
        timing(u"tuition money: 20 payments of one student at once"_s, atOnce);
    } catch (const std::exception &e) {
        out() << "bench_tuition_money: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    // The profile rows are removed by uid, because the seeded patterns cover only students and
    // schools. A failed cleanup makes the exit code 1 even when the measurements succeeded.
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, accounts->uid)
        || !deleteSeeded(*env, u"users"_s, admin->uid))
        status = 1;
    return status;
}
