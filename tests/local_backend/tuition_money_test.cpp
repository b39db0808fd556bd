// Tuition money as a hostile client moves it: the accounts department's and the other roles' own
// tokens against the money functions and the document table. Every refusal leaves the students,
// payments, refunds, deletion records and the given receipt numbers exactly as they were; requests
// sent at once never take more than the fee or the payment holds.
#include "backend_probe.h"
#include "standin.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TuitionMoneyTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}, {"investorId", "dept1"}});
        StandIn::seedDocument(u"schools"_s, u"sch2"_s, {{"name", "مدرسة الفرات"}});
        // Paid 500,000 of 1,500,000 in one payment.
        StandIn::seedDocument(u"students"_s, u"st1"_s, {{"fullName", "علي حسن"}, {"schoolId", "sch1"},
                                                        {"tuitionFee", 1500000}, {"tuitionPaid", 500000},
                                                        {"tuitionRemaining", 1000000}});
        seedPayment(u"p1"_s, u"st1"_s, 500000);
        // Paid 400,000, of which 100,000 given back.
        StandIn::seedDocument(u"students"_s, u"st2"_s, {{"fullName", "سارة"}, {"schoolId", "sch1"},
                                                        {"tuitionFee", 1000000}, {"tuitionPaid", 300000}});
        seedPayment(u"p2"_s, u"st2"_s, 400000);
        StandIn::seedDocument(u"tuition_payment_refunds"_s, u"rf2"_s,
                              {{"paymentId", "p2"}, {"studentId", "st2"}, {"schoolId", "sch1"}, {"amount", 100000},
                               {"benefitAmount", 300000}, {"benefitCleared", false}});
        // A payment whose student record is gone.
        seedPayment(u"p3"_s, u"ghost"_s, 100000);
    }

    static void seedPayment(const QString &id, const QString &studentId, double amount)
    {
        StandIn::seedDocument(u"tuition_payments"_s, id,
                              {{"studentId", studentId}, {"schoolId", "sch1"}, {"amount", amount},
                               {"receiptNumber", QString::number(12000 + id.mid(1).toInt())},
                               {"paymentDate", "2026-02-01T09:00:00.000Z"}, {"paymentMethod", "cash"}});
    }

    // A signed-in account with a users profile of these fields; its token.
    static QByteArray account(const QString &name, QJsonObject profile)
    {
        const QString email = name + u"@dovrane.school"_s;
        const QString password = u"pass-"_s + name;
        const QString id = StandIn::createUser(email, password).value(u"id"_s).toString();
        profile.insert(u"uid"_s, id);
        profile.insert(u"username"_s, name);
        profile.insert(u"email"_s, email);
        profile.insert(u"fullName"_s, name);
        StandIn::seedDocument(u"users"_s, id, profile);
        const QByteArray token = StandIn::signIn(email, password).value(u"access_token"_s).toString().toUtf8();
        EXPECT_FALSE(token.isEmpty()) << name.toStdString();
        return token;
    }
    static QByteArray accounts(const QString &name, const QString &school, bool active = true)
    {
        return account(name, {{"role", "investor"}, {"schoolIds", QJsonArray{school}}, {"isActive", active}});
    }

    static StandIn::HttpResult rpc(const QByteArray &token, const QString &function, const QJsonObject &arguments)
    {
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/rest/v1/rpc/"_s + function;
        r.bearer = token;
        r.body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
        r.headers = {{"content-type", "application/json"}};
        return StandIn::http(r);
    }

    // Everything money touches, as stored: one text to compare before and after.
    static QByteArray ledger()
    {
        return BackendProbe::sql(
            "SELECT coalesce(string_agg(path || ' ' || data::text, E'\\n' ORDER BY path), '') || E'\\nreceipts '"
            " || (SELECT count(*) FROM norvo_money.receipt_numbers) FROM public.norvo_documents"
            " WHERE collection_path IN ('students', 'tuition_payments', 'tuition_payment_refunds',"
            " 'tuition_payment_deletions')");
    }

    static double storedNumber(const QString &path, const QString &field)
    {
        return BackendProbe::sql("SELECT data ->> '" + field.toUtf8() + "' FROM public.norvo_documents WHERE path = '"
                                 + path.toUtf8() + "'")
            .toDouble();
    }

    static QJsonObject payment(const QJsonValue &cash, const QJsonValue &card = 0, const QString &method = u"cash"_s)
    {
        return {{"paymentMethod", method}, {"cashAmount", cash}, {"cardAmount", card},
                {"paymentDate", "2026-03-05T09:00:00.000Z"}, {"accountantId", "acc1"}, {"accountantName", "سعد"}};
    }

    // Sends every request at once over HTTP; their statuses and bodies in the order given.
    static QList<QPair<int, QByteArray>> atOnce(const QByteArray &token, const QString &function,
                                                const QList<QJsonObject> &calls)
    {
        QNetworkAccessManager nam;
        QList<QPair<int, QByteArray>> answers(calls.size());
        int pending = 0;
        for (int i = 0; i < calls.size(); ++i) {
            QNetworkRequest request(QUrl(StandIn::env().url + u"/rest/v1/rpc/"_s + function));
            request.setRawHeader("apikey", StandIn::env().anonKey);
            request.setRawHeader("Authorization", "Bearer " + token);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            QNetworkReply *reply = nam.post(request, QJsonDocument(calls[i]).toJson(QJsonDocument::Compact));
            ++pending;
            QObject::connect(reply, &QNetworkReply::finished, [&answers, &pending, reply, i] {
                answers[i] = {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
                --pending;
                reply->deleteLater();
            });
        }
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (pending == 0)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        poll.start(5);
        loop.exec();
        EXPECT_EQ(pending, 0) << "requests still open";
        return answers;
    }
};

struct Refusal
{
    const char *what;
    QString caller;
    QString function;
    QJsonObject arguments;
    QString message;
};

TEST_F(TuitionMoneyTest, EveryRefusalLeavesTheMoneyAsItWas)
{
    const QHash<QString, QByteArray> tokens{
        {u"accounts"_s, accounts(u"accounts1"_s, u"sch1"_s)},
        {u"otherSchool"_s, accounts(u"accounts2"_s, u"sch2"_s)},
        {u"deactivated"_s, accounts(u"accounts3"_s, u"sch1"_s, false)},
        {u"manager"_s, account(u"manager1"_s, {{"role", "manager"}, {"schoolId", "sch1"}})},
        {u"teacher"_s, account(u"teacher1"_s, {{"role", "teacher"}, {"schoolId", "sch1"}})},
    };
    const QString record = u"norvo_tuition_record_payment_v1"_s;
    const QString change = u"norvo_tuition_change_payment_v1"_s;
    const QString remove = u"norvo_tuition_delete_payment_v1"_s;
    const QString refund = u"norvo_tuition_refund_v1"_s;
    const QString discount = u"norvo_tuition_set_discount_v1"_s;
    const QString clear = u"norvo_refund_benefit_clear_v1"_s;
    const QString badPayment = u"أدخل مبلغ تسديد صحيحاً"_s;
    const QString cardRights = u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s;
    const QString paymentRights = u"إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام"_s;
    const QString notMine = u"هذا الطالب ليس من مدارسك"_s;
    const QString suspended = u"هذا الحساب موقوف ولا يمكنه تعديل الحسابات"_s;
    const auto onSt1 = [](const QJsonObject &p) { return QJsonObject{{"p_student_id", "st1"}, {"p_payment", p}}; };
    const auto edit = [](const QString &id, const QJsonValue &amount) {
        return QJsonObject{{"p_payment_id", id}, {"p_change", QJsonObject{{"amount", amount}, {"paymentMethod", "cash"}}}};
    };
    const auto giveBack = [](const QString &id, const QJsonValue &amount) {
        return QJsonObject{{"p_payment_id", id}, {"p_amount", amount}, {"p_reason", ""}};
    };
    const auto percent = [](const QJsonValue &value) {
        return QJsonObject{{"p_student_id", "st1"}, {"p_enabled", true}, {"p_type", "percent"}, {"p_value", value},
                           {"p_note", ""}};
    };
    const QList<Refusal> cases{
        {"negative payment", u"accounts"_s, record, onSt1(payment(-500000)), badPayment},
        {"zero payment", u"accounts"_s, record, onSt1(payment(0)), badPayment},
        {"payment as text", u"accounts"_s, record, onSt1(payment(u"500000"_s)), badPayment},
        {"negative card part", u"accounts"_s, record, onSt1(payment(300, -100, u"mixed"_s)), badPayment},
        {"overpayment", u"accounts"_s, record, onSt1(payment(1000001)), u"مبلغ التسديد أكبر من المبلغ المتبقي"_s},
        {"missing student", u"accounts"_s, record, {{"p_student_id", "ghost"}, {"p_payment", payment(100)}},
         u"تعذر العثور على بيانات الطالب"_s},
        {"payment at another school", u"otherSchool"_s, record, onSt1(payment(100)), notMine},
        {"payment by a deactivated account", u"deactivated"_s, record, onSt1(payment(100)), suspended},
        {"payment by a teacher", u"teacher"_s, record, onSt1(payment(100)), cardRights},
        {"payment by a manager", u"manager"_s, record, onSt1(payment(100)), cardRights},
        {"change to -1", u"accounts"_s, change, edit(u"p1"_s, -1), u"أدخل مبلغاً صحيحاً أكبر من صفر"_s},
        {"change as text", u"accounts"_s, change, edit(u"p1"_s, u"300"_s), u"أدخل مبلغاً صحيحاً أكبر من صفر"_s},
        {"change beyond the fee", u"manager"_s, change, edit(u"p1"_s, 1500001),
         u"مجموع الدفعات لا يمكن أن يتجاوز قيمة القسط بعد الخصم"_s},
        {"change below its refunds", u"accounts"_s, change, edit(u"p2"_s, 99999),
         u"قيمة الدفعة بعد التعديل لا يمكن أن تكون أقل من المبلغ المسترجع منها"_s},
        {"change at another school", u"otherSchool"_s, change, edit(u"p1"_s, 100), notMine},
        {"change by a teacher", u"teacher"_s, change, edit(u"p1"_s, 100), paymentRights},
        {"deleting a refunded payment", u"accounts"_s, remove, {{"p_payment_id", "p2"}},
         u"لا يمكن حذف دفعة مسجل عليها استرجاع. سجل الاسترجاع يجب أن يبقى مرتبطاً بالدفعة الأصلية."_s},
        {"deleting at another school", u"otherSchool"_s, remove, {{"p_payment_id", "p1"}}, notMine},
        {"deleting by a deactivated account", u"deactivated"_s, remove, {{"p_payment_id", "p1"}}, suspended},
        {"refund beyond the payment", u"accounts"_s, refund, giveBack(u"p1"_s, 5000000),
         u"مبلغ الاسترجاع أكبر من المبلغ المتاح حالياً"_s},
        {"refund beyond what earlier refunds left", u"manager"_s, refund, giveBack(u"p2"_s, 300001),
         u"مبلغ الاسترجاع أكبر من المبلغ المتاح حالياً"_s},
        {"refund as text", u"accounts"_s, refund, giveBack(u"p1"_s, u"100"_s), u"مبلغ الاسترجاع غير صالح"_s},
        {"zero refund", u"accounts"_s, refund, giveBack(u"p1"_s, 0), u"مبلغ الاسترجاع غير صالح"_s},
        {"refund of a missing student", u"accounts"_s, refund, giveBack(u"p3"_s, 100), u"تعذر العثور على بيانات الطالب"_s},
        {"refund at another school", u"otherSchool"_s, refund, giveBack(u"p1"_s, 100), notMine},
        {"refund by a teacher", u"teacher"_s, refund, giveBack(u"p1"_s, 100), paymentRights},
        {"discount hiding an overpayment", u"accounts"_s, discount, percent(80),
         u"لا يمكن تطبيق هذا الخصم: المسدد يزيد على صافي القسط بمبلغ 200,000، أعد هذا المبلغ أولاً"_s},
        {"discount as text", u"accounts"_s, discount, percent(u"10"_s), u"أدخل قيمة خصم صحيحة"_s},
        {"discount above 100 percent", u"accounts"_s, discount, percent(101), u"نسبة الخصم لا يمكن أن تتجاوز 100"_s},
        {"discount by a manager", u"manager"_s, discount, percent(10), cardRights},
        {"clearing by a manager", u"manager"_s, clear, {{"p_refund_id", "rf2"}}, cardRights},
        {"clearing at another school", u"otherSchool"_s, clear, {{"p_refund_id", "rf2"}}, notMine},
    };
    const QByteArray before = ledger();
    ASSERT_FALSE(before.startsWith("<error")) << before.toStdString();
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        const StandIn::HttpResult r = rpc(tokens.value(c.caller), c.function, c.arguments);
        EXPECT_GE(r.status, 400) << r.body.toStdString();
        EXPECT_EQ(r.object().value(u"message"_s).toString(), c.message) << r.body.toStdString();
        EXPECT_EQ(ledger(), before);
    }
}

// The document table takes no money write of the accounts department: payments, refunds and
// deletion records have no create or update rule of its, and the paid total and the discount of a
// student change only through the functions. Its fee write, which keeps the totals in step, passes.
TEST_F(TuitionMoneyTest, DirectWritesOfMoneyAreRefused)
{
    const QByteArray department = accounts(u"accounts1"_s, u"sch1"_s);
    const QByteArray manager = account(u"manager1"_s, {{"role", "manager"}, {"schoolId", "sch1"}, {"schoolIds", QJsonArray{"sch1"}}});
    QByteArray token = department;
    const auto send = [&](const QByteArray &method, const QString &query, const QJsonObject &body) {
        StandIn::Request r;
        r.method = method;
        r.path = u"/rest/v1/norvo_documents"_s + (query.isEmpty() ? QString() : u"?"_s + query);
        r.bearer = token;
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
        return StandIn::http(r);
    };
    const auto document = [](const QString &collection, const QString &id, const QJsonObject &data) {
        return QJsonObject{{"path", collection + u'/' + id}, {"collection_path", collection}, {"document_id", id},
                           {"data", data}};
    };
    const auto stored = [](const QString &path) {
        return QJsonDocument::fromJson(BackendProbe::sql("SELECT data::text FROM public.norvo_documents WHERE path = '"
                                                         + path.toUtf8() + "'"))
            .object();
    };
    const auto changed = [&](const QString &path, const QJsonObject &fields) {
        QJsonObject data = stored(path);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        return QJsonObject{{"data", data}};
    };
    const QString st1 = u"path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(u"students/st1"_s));
    const QByteArray before = ledger();

    struct Write
    {
        const char *what;
        QByteArray method;
        QString query;
        QJsonObject body;
    };
    const QList<Write> writes{
        {"a payment", "POST", {}, document(u"tuition_payments"_s, u"p9"_s,
                                          {{"studentId", "st1"}, {"schoolId", "sch1"}, {"amount", -500000}})},
        {"a refund", "POST", {}, document(u"tuition_payment_refunds"_s, u"rf9"_s,
                                         {{"paymentId", "p1"}, {"studentId", "st1"}, {"schoolId", "sch1"}, {"amount", 400000}})},
        {"a deletion record", "POST", {}, document(u"tuition_payment_deletions"_s, u"d9"_s,
                                                  {{"paymentId", "p1"}, {"studentId", "st1"}, {"schoolId", "sch1"}})},
        {"a payment's amount", "PATCH", u"path=eq.tuition_payments%2Fp1"_s,
         changed(u"tuition_payments/p1"_s, {{"amount", -1}})},
        {"a refund's benefit", "PATCH", u"path=eq.tuition_payment_refunds%2Frf2"_s,
         changed(u"tuition_payment_refunds/rf2"_s, {{"amount", 400000}, {"benefitAmount", 0}, {"benefitCleared", true}})},
        {"the paid total", "PATCH", st1, changed(u"students/st1"_s, {{"tuitionPaid", 1500000}, {"tuitionRemaining", 0}})},
        {"the discount", "PATCH", st1,
         changed(u"students/st1"_s, {{"tuitionDiscountEnabled", true}, {"tuitionDiscountType", "percent"},
                                     {"tuitionDiscountValue", 80}, {"tuitionRemaining", 0}})},
        {"a remaining amount out of step", "PATCH", st1, changed(u"students/st1"_s, {{"tuitionRemaining", 0}})},
        {"a payment removed", "DELETE", u"path=eq.tuition_payments%2Fp1"_s, {}},
    };
    // The school's manager may write its students, but not their money either.
    for (const QByteArray &writer : {department, manager}) {
        token = writer;
        for (const Write &w : writes) {
            SCOPED_TRACE(std::string(w.what) + (writer == manager ? " by the manager" : ""));
            send(w.method, w.query, w.body);
            EXPECT_EQ(ledger(), before);
        }
    }
    token = department;

    // The fee action's own write: a new fee with the remaining amount it gives.
    const StandIn::HttpResult fee =
        send("PATCH", st1, changed(u"students/st1"_s, {{"tuitionFee", 2000000}, {"tuitionRemaining", 1500000},
                                                       {"tuitionFeeSource", "manual"}}));
    EXPECT_LT(fee.status, 300) << fee.body.toStdString();
    EXPECT_EQ(storedNumber(u"students/st1"_s, u"tuitionFee"_s), 2000000);
}

// Twenty payments of one student sent at once: the fee takes exactly as many as it still holds,
// each under its own receipt number, and the paid total is their sum.
TEST_F(TuitionMoneyTest, PaymentsAtOnceNeverPassTheFeeAndTakeDistinctReceiptNumbers)
{
    const QByteArray token = accounts(u"accounts1"_s, u"sch1"_s);
    QList<QJsonObject> calls;
    for (int i = 0; i < 20; ++i)
        calls << QJsonObject{{"p_student_id", "st1"}, {"p_payment", payment(100000)}};
    const auto answers = atOnce(token, u"norvo_tuition_record_payment_v1"_s, calls);
    int accepted = 0;
    QSet<QString> receipts;
    for (const auto &answer : answers) {
        if (answer.first != 200) {
            EXPECT_TRUE(answer.second.contains("القسط مسدّد بالكامل") || answer.second.contains("أكبر من المبلغ المتبقي"))
                << answer.second.toStdString();
            continue;
        }
        ++accepted;
        receipts << QJsonDocument::fromJson(answer.second).object().value(u"receiptNumber"_s).toString();
    }
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(receipts.size(), accepted);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'tuition_payments' "
                                  "AND data ->> 'studentId' = 'st1'"),
              1 + accepted);
    EXPECT_EQ(BackendProbe::count("(SELECT DISTINCT data ->> 'receiptNumber' FROM public.norvo_documents "
                                  "WHERE collection_path = 'tuition_payments') r"),
              3 + accepted);
    EXPECT_EQ(storedNumber(u"students/st1"_s, u"tuitionPaid"_s), 500000 + 100000.0 * accepted);
    EXPECT_EQ(storedNumber(u"students/st1"_s, u"tuitionRemaining"_s), 1000000 - 100000.0 * accepted);
}

// Twenty students paying at once when only twenty numbers are left: each payment takes its own.
TEST_F(TuitionMoneyTest, PaymentsOfManyStudentsAtOnceShareNoReceiptNumber)
{
    const QByteArray token = accounts(u"accounts1"_s, u"sch1"_s);
    QList<QJsonObject> calls;
    for (int i = 0; i < 20; ++i) {
        const QString id = u"many"_s + QString::number(i);
        StandIn::seedDocument(u"students"_s, id, {{"schoolId", "sch1"}, {"tuitionFee", 1000}, {"tuitionPaid", 0}});
        calls << QJsonObject{{"p_student_id", id}, {"p_payment", payment(100)}};
    }
    const QByteArray filled = BackendProbe::sql(
        "INSERT INTO norvo_money.receipt_numbers (number, payment_id) SELECT g, 'test-filler' FROM generate_series(10000, 99999) g "
        "WHERE g NOT BETWEEN 50000 AND 50019 ON CONFLICT DO NOTHING");
    ASSERT_FALSE(filled.startsWith("<error")) << filled.toStdString();
    const auto answers = atOnce(token, u"norvo_tuition_record_payment_v1"_s, calls);
    BackendProbe::sql("DELETE FROM norvo_money.receipt_numbers WHERE payment_id = 'test-filler'");

    QSet<QString> receipts;
    for (const auto &answer : answers) {
        EXPECT_EQ(answer.first, 200) << answer.second.toStdString();
        receipts << QJsonDocument::fromJson(answer.second).object().value(u"receiptNumber"_s).toString();
    }
    QSet<QString> free;
    for (int n = 50000; n < 50020; ++n)
        free << QString::number(n);
    EXPECT_EQ(receipts, free);
}

// Twenty refunds of one payment sent at once: the payment gives back no more than it held.
TEST_F(TuitionMoneyTest, RefundsAtOnceNeverPassTheirPayment)
{
    const QByteArray token = accounts(u"accounts1"_s, u"sch1"_s);
    QList<QJsonObject> calls;
    for (int i = 0; i < 20; ++i)
        calls << QJsonObject{{"p_payment_id", "p1"}, {"p_amount", 120000}, {"p_reason", "عند الطلب"}};
    const auto answers = atOnce(token, u"norvo_tuition_refund_v1"_s, calls);
    int accepted = 0;
    for (const auto &answer : answers)
        accepted += answer.first == 200 ? 1 : 0;
    // 500,000 holds four refunds of 120,000; the fifth finds 20,000 left.
    EXPECT_EQ(accepted, 4);
    EXPECT_EQ(BackendProbe::sql("SELECT sum((data ->> 'amount')::numeric) FROM public.norvo_documents "
                                "WHERE collection_path = 'tuition_payment_refunds' AND data ->> 'paymentId' = 'p1'")
                  .toDouble(),
              120000.0 * accepted);
    EXPECT_EQ(BackendProbe::sql("SELECT min((data ->> 'benefitAmount')::numeric) FROM public.norvo_documents "
                                "WHERE collection_path = 'tuition_payment_refunds' AND data ->> 'paymentId' = 'p1'")
                  .toDouble(),
              500000 - 120000.0 * accepted);
    EXPECT_EQ(storedNumber(u"students/st1"_s, u"tuitionPaid"_s), 500000 - 120000.0 * accepted);
}

} // namespace
