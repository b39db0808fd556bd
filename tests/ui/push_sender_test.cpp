#include "ui_fixture.h"

#include "services/norvo_push_error.h"
#include "services/norvo_push_sender.h"

#include <QJsonDocument>
#include <functional>

namespace {

// Pushes sent by a signed-in account, read back from what the stand-in recorded.
class PushSenderTest : public UiTest
{
protected:
    // The login name is the role with 1 appended, so manager becomes manager1, and seeding and
    // sign-in must use the same name and password. The returned id is later compared with the
    // recorded sender.
    QString signInWithRole(const QString &role)
    {
        // A sender of school s1, which the addressed accounts u1, u2 and t1 belong to.
        const QString id = seedAccount(role + u"1"_s, u"secret123"_s, {{u"role"_s, role}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        for (const QString user : {u"u1"_s, u"u2"_s, u"t1"_s})
            seedUser(user, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
        signInAs(role + u"1"_s, u"secret123"_s);
        return id;
    }

public:
    // Public and static because the SendCase lambdas call it from outside the class, without a
    // fixture object. Its entries must stay equal to the data object in noticeBody.
    static QVariantMap noticeData()
    {
        return {{u"type"_s, u"tuitionPayment"_s}, {u"eventId"_s, u"tuitionPayment_1_s1"_s},
                {u"amount"_s, 150000}, {u"studentName"_s, u"سارة"_s}};
    }

    // Takes the recipient keys by value and adds the common part: {external_id: u1} comes back
    // with title, message and data beside it. The texts must match those passed in the Forms
    // cases, since bodies are compared whole.
    static QJsonObject noticeBody(QJsonObject recipients)
    {
        recipients.insert(u"title"_s, u"دفعة جديدة"_s);
        recipients.insert(u"message"_s, u"تم تسجيل دفعة"_s);
        recipients.insert(u"data"_s, QJsonObject{{u"type"_s, u"tuitionPayment"_s},
                                                 {u"eventId"_s, u"tuitionPayment_1_s1"_s},
                                                 {u"amount"_s, 150000},
                                                 {u"studentName"_s, u"سارة"_s}});
        return recipients;
    }
};

struct SendCase
{
    const char *name;
    QString role;
    // Held as a function because the case values exist before the test body runs, while the send
    // may start only after signInWithRole.
    std::function<QCoro::Task<NorvoPushReply>()> send;
    QJsonObject body;          // the request the stand-in recorded
    // A QJsonValue because it is an array of ids for addressed sends but the plain string
    // broadcast for a send to everybody.
    QJsonValue recipients;     // whom it was addressed to
};

void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one from the fixture.
class PushSent : public PushSenderTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(PushSent, SendsTheRequestOfItsRecipientForm)
{
    const QString sender = signInWithRole(GetParam().role);
    const NorvoPushReply reply = wait(GetParam().send());
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.reply.toMap().value(u"id"_s).toString().isEmpty()) << "the decoded reply";

    const QJsonArray pushes = StandIn::pushes();
    // Exactly one push is expected, even for the salary notice that carries both recipient keys.
    // The assertion also guards the index on the next line.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject row = pushes[0].toObject();
    EXPECT_EQ(row.value(u"sender"_s).toString(), sender);
    EXPECT_EQ(row.value(u"recipients"_s), GetParam().recipients);
    EXPECT_EQ(row.value(u"body"_s).toObject(), GetParam().body)
        << QJsonDocument(row.value(u"body"_s).toObject()).toJson().toStdString();
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Forms, PushSent, ::testing::Values(
    SendCase{"OneUser", u"manager"_s,
             [] { return NorvoPushSender::toUser(u" u1 "_s, u"دفعة جديدة"_s, u"تم تسجيل دفعة"_s, PushSenderTest::noticeData()); },
             PushSenderTest::noticeBody({{u"external_id"_s, u"u1"_s}}), QJsonArray{u"u1"_s}},
    SendCase{"SeveralUsersWithoutBlanksOrRepeats", u"manager"_s,
             [] {
                 // Four entries shrink to two: the blank one is dropped, the second u1 is a
                 // repeat, and u1 and u2 keep their order.
                 return NorvoPushSender::toUsers({u"u1"_s, u"u2"_s, u"  "_s, u"u1"_s}, u"دفعة جديدة"_s, u"تم تسجيل دفعة"_s,
                                                 PushSenderTest::noticeData());
             },
             PushSenderTest::noticeBody({{u"external_ids"_s, QJsonArray{u"u1"_s, u"u2"_s}}}),
             QJsonArray{u"u1"_s, u"u2"_s}},
    SendCase{"Everybody", u"superAdmin"_s,
             [] { return NorvoPushSender::broadcast(u"دفعة جديدة"_s, u"تم تسجيل دفعة"_s, PushSenderTest::noticeData()); },
             PushSenderTest::noticeBody({{u"broadcast"_s, true}}), QJsonValue(u"broadcast"_s)},
    SendCase{"SalaryNoticeInBothForms", u"investor"_s,
             [] { return NorvoPushSender::salaryNotice(u"t1"_s, u"دفعة جديدة"_s, u"تم تسجيل دفعة"_s, PushSenderTest::noticeData()); },
             PushSenderTest::noticeBody({{u"external_id"_s, u"t1"_s}, {u"external_ids"_s, QJsonArray{u"t1"_s}}}),
             QJsonArray{u"t1"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// The failure's status and reply, or a failed test when the task does not throw NorvoPushError.
template <typename T>
std::optional<NorvoPushError> pushErrorOf(QCoro::Task<T> &&task)
{
    // Both other outcomes, a different exception or no exception, record a test failure and return
    // nullopt, so callers assert on the result before dereferencing it.
    try {
        TaskWait::wait(std::move(task));
    } catch (const NorvoPushError &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another error: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

TEST_F(PushSenderTest, AFailingFunctionGivesAnErrorWithItsStatusAndReply)
{
    signInWithRole(u"manager"_s);
    // One failure with status 503 is queued for this path, which is why the second send at the end
    // can expect 200.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 503);
    const auto error = pushErrorOf(NorvoPushSender::toUser(u"u1"_s, u"t"_s, u"m"_s, noticeData()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 503);
    EXPECT_EQ(error->reply().toMap().value(u"message"_s).toString(), u"Injected failure"_s);
    EXPECT_TRUE(error->message().contains(u"تعذر إرسال الإشعار"_s)) << error->message().toStdString();
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    // The next request goes through again.
    EXPECT_EQ(wait(NorvoPushSender::toUser(u"u1"_s, u"t"_s, u"m"_s, noticeData())).status, 200);
}

TEST_F(PushSenderTest, ARefusedRequestIsAFailureNotASuccess)
{
    signInWithRole(u"teacher"_s); // only the system administrator may send to everybody
    const auto error = pushErrorOf(NorvoPushSender::broadcast(u"t"_s, u"m"_s, noticeData()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 403);
    EXPECT_FALSE(error->reply().toMap().value(u"error"_s).toString().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(PushSenderTest, WithoutARecipientNothingIsSent)
{
    signInWithRole(u"manager"_s);
    // Functions rather than tasks, so each send starts inside the loop and is awaited before the
    // next begins.
    const std::function<QCoro::Task<NorvoPushReply>()> sends[] = {
        [] { return NorvoPushSender::toUser(u"  "_s, u"t"_s, u"m"_s, noticeData()); },
        [] { return NorvoPushSender::toUsers({u""_s, u" "_s}, u"t"_s, u"m"_s, noticeData()); },
        [] { return NorvoPushSender::toUsers({}, u"t"_s, u"m"_s, noticeData()); },
        [] { return NorvoPushSender::salaryNotice(QString(), u"t"_s, u"m"_s, noticeData()); },
    };
    for (const auto &send : sends) {
        const auto error = pushErrorOf(send());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), u"no_recipient"_s);
        // Status 0 sets this failure apart from the 403 and 503 cases; the code is what identifies
        // it.
        EXPECT_EQ(error->status(), 0);
    }
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

} // namespace
