// The edge functions of the stand-in, called over plain HTTP as the client calls them.
#include "backend_probe.h"
#include "signed_in_account.h"
#include "standin.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Posts the body as JSON to /functions/v1/ followed by the name and hands the token on as the
// caller's. The name is joined without escaping, so it must already be a plain path segment. A
// refusal comes back as a status in the result rather than as a test failure, which lets the tests
// check for 401, 403 or 404 themselves.
StandIn::HttpResult invoke(const QString &name, const QJsonObject &body, const QByteArray &token)
{
    return StandIn::postJson(u"/functions/v1/"_s + name, body, token);
}

// Starts from a complete title, message and data, then lays the given fields over them. With an
// empty object the result lacks nothing but an addressee, which the NoRecipient case depends on.
// Insert overwrites, so a key such as title in the argument would replace the default.
QJsonObject push(const QJsonObject &recipients)
{
    QJsonObject body{{u"title"_s, u"درجات جديدة"_s},
                     {u"message"_s, u"تم رصد درجاتك"_s},
                     {u"data"_s, QJsonObject{{u"type"_s, u"marks"_s}, {u"eventId"_s, u"marks_1_s1"_s}}}};
    for (auto it = recipients.begin(); it != recipients.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// --- send-notification-dovrane ---------------------------------------------------------------

// A teacher of school s1, with the accounts u1 and u2 of that school and u3 of school s2.
SignedInAccount teacherOfSchool()
{
    // Signing in comes first because the profile row below is keyed by the account's id. That row
    // ties the teacher to s1 through a schoolIds list, and the 200 and 403 recipient cases hang on
    // it.
    const SignedInAccount t = signedInAccount(u"teacher1"_s, u"teacher"_s);
    StandIn::seedDocument(u"users"_s, t.id,
                          QJsonObject{{u"uid"_s, t.id}, {u"username"_s, u"teacher1"_s}, {u"email"_s, t.email},
                                      {u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    // These accounts name their school in a single schoolId while the teacher has a list, so a
    // match has to work across both shapes.
    for (const QString id : {u"u1"_s, u"u2"_s})
        StandIn::seedDocument(u"users"_s, id, QJsonObject{{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
    StandIn::seedDocument(u"users"_s, u"u3"_s, QJsonObject{{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s2"_s}});
    // s1 belongs to accounts department inv1 (s2 to inv2); supervisors name a department, not a school.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, QJsonObject{{u"investorId"_s, u"inv1"_s}});
    // s2 carries its department under parentInvestorId where s1 uses investorId, so the data holds
    // both forms of the link.
    StandIn::seedDocument(u"schools"_s, u"s2"_s, QJsonObject{{u"parentInvestorId"_s, u"inv2"_s}});
    StandIn::seedDocument(u"users"_s, u"mon1"_s, QJsonObject{{u"role"_s, u"monitor"_s}, {u"monitorInvestorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"users"_s, u"mon2"_s, QJsonObject{{u"role"_s, u"monitor"_s}, {u"monitorInvestorId"_s, u"inv2"_s}});
    // The two founders are marked differently: f-all by the isFounder flag and with no school
    // list, f-s2 by accountType and limited to s2. A teacher of s1 may write to the first and not
    // to the second.
    StandIn::seedDocument(u"users"_s, u"f-all"_s, QJsonObject{{u"role"_s, u"investor"_s}, {u"isFounder"_s, true}});
    StandIn::seedDocument(u"users"_s, u"f-s2"_s, QJsonObject{{u"role"_s, u"investor"_s}, {u"accountType"_s, u"founder"_s},
                                                           {u"schoolIds"_s, QJsonArray{u"s2"_s}}});
    // Same role as the founders but with no founder mark and no school, so the role alone must not
    // make it reachable.
    StandIn::seedDocument(u"users"_s, u"plain"_s, QJsonObject{{u"role"_s, u"investor"_s}});
    return t;
}

// The recipients here are what the recorded row must hold, not what the request sent: a request
// for u1, u2, u1 expects u1, u2.
struct AcceptedPush
{
    const char *name;
    QJsonObject body;
    QJsonValue recipients;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside the
// type. Without it a failure would print the struct's raw bytes instead of the case name.
void PrintTo(const AcceptedPush &c, std::ostream *os) { *os << c.name; }

// WithParamInterface is added to the existing fixture because StandInTest already brings in the
// GoogleTest base class; TestWithParam would bring in a second one.
class PushAccepted : public StandInTest, public ::testing::WithParamInterface<AcceptedPush> {};

TEST_P(PushAccepted, IsRecordedWithSenderRecipientsAndBody)
{
    const SignedInAccount teacher = teacherOfSchool();
    const auto r = invoke(u"send-notification-dovrane"_s, GetParam().body, teacher.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonArray pushes = StandIn::pushes();
    // Asserted so that the row checks run only when one call left exactly one row. One row per
    // recipient would stop the test here, with 2 for u1 and u2.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject row = pushes[0].toObject();
    EXPECT_EQ(row.value(u"sender"_s).toString(), teacher.id);
    EXPECT_EQ(row.value(u"recipients"_s), GetParam().recipients);
    // The body is compared whole, so a dropped, added or tidied field fails. In
    // SeveralUsersOnceEach the recorded body must still list u1 twice although the recipients
    // column names it once.
    EXPECT_EQ(row.value(u"body"_s).toObject(), GetParam().body);
    EXPECT_FALSE(row.value(u"created_at"_s).toString().isEmpty());
}

// Duplicates are folded in order of first appearance, and the two recipient forms may be combined
// when they name the same user. The lambda turns each name into part of the test name, so names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Forms, PushAccepted, ::testing::Values(
    AcceptedPush{"OneUser", push({{u"external_id"_s, u"u1"_s}}), QJsonArray{u"u1"_s}},
    AcceptedPush{"SeveralUsersOnceEach", push({{u"external_ids"_s, QJsonArray{u"u1"_s, u"u2"_s, u"u1"_s}}}),
                 QJsonArray{u"u1"_s, u"u2"_s}},
    AcceptedPush{"OneUserInBothForms", push({{u"external_id"_s, u"u1"_s}, {u"external_ids"_s, QJsonArray{u"u1"_s}}}),
                 QJsonArray{u"u1"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedPush
{
    const char *name;
    QJsonObject body;
};

void PrintTo(const RefusedPush &c, std::ostream *os) { *os << c.name; }

class PushRefused : public StandInTest, public ::testing::WithParamInterface<RefusedPush> {};

TEST_P(PushRefused, AnswersBadRequestAndRecordsNothing)
{
    // The sender is the administrator, who may address anyone and may broadcast, so a refusal here
    // comes from the body and not from a missing right.
    const SignedInAccount admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
    const auto r = invoke(u"send-notification-dovrane"_s, GetParam().body, admin.token);
    EXPECT_EQ(r.status, 400) << r.body.toStdString();
    EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// The object is taken by value, so the caller's stays as it was and calls can be nested around
// push(). Removing a key that is absent changes nothing.
QJsonObject without(QJsonObject o, const QString &key)
{
    o.remove(key);
    return o;
}

// Replaces the value when the key is present: MessageNotText turns the message into the number 5
// and leaves title, data and recipient valid.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

// Each case spoils one aspect of an otherwise acceptable push. One bad entry refuses the whole
// list: for u1 and 7 the answer is 400, not a push to u1 alone. TwoDifferentForms is the
// counterpart of the accepted OneUserInBothForms, differing only in naming u2 in the list.
INSTANTIATE_TEST_SUITE_P(Bodies, PushRefused, ::testing::Values(
    RefusedPush{"NoRecipient", push({})},
    RefusedPush{"OneUserAndBroadcast", push({{u"external_id"_s, u"u1"_s}, {u"broadcast"_s, true}})},
    RefusedPush{"TwoDifferentForms", push({{u"external_id"_s, u"u1"_s}, {u"external_ids"_s, QJsonArray{u"u2"_s}}})},
    RefusedPush{"EmptyList", push({{u"external_ids"_s, QJsonArray{}}})},
    RefusedPush{"NumberInList", push({{u"external_ids"_s, QJsonArray{u"u1"_s, 7}}})},
    RefusedPush{"BlankId", push({{u"external_id"_s, u"  "_s}})},
    RefusedPush{"BroadcastNotBoolean", push({{u"broadcast"_s, u"yes"_s}})},
    RefusedPush{"NoTitle", without(push({{u"external_id"_s, u"u1"_s}}), u"title"_s)},
    RefusedPush{"MessageNotText", with(push({{u"external_id"_s, u"u1"_s}}), u"message"_s, 5)},
    RefusedPush{"EmptyMessage", with(push({{u"external_id"_s, u"u1"_s}}), u"message"_s, u""_s)},
    RefusedPush{"NoData", without(push({{u"external_id"_s, u"u1"_s}}), u"data"_s)},
    RefusedPush{"DataWithoutType", with(push({{u"external_id"_s, u"u1"_s}}), u"data"_s, QJsonObject{{u"eventId"_s, u"e"_s}})},
    RefusedPush{"TypeNotText", with(push({{u"external_id"_s, u"u1"_s}}), u"data"_s, QJsonObject{{u"type"_s, 3}})}),
    [](const auto &info) { return std::string(info.param.name); });

class FunctionsTest : public StandInTest {};

TEST_F(FunctionsTest, OnlyTheSystemAdministratorMayBroadcast)
{
    const SignedInAccount teacher = signedInAccount(u"teacher1"_s, u"teacher"_s);
    const SignedInAccount admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
    // Both senders use this same body, so the different answers can come only from who is calling.
    const QJsonObject body = push({{u"broadcast"_s, true}});

    EXPECT_EQ(invoke(u"send-notification-dovrane"_s, body, teacher.token).status, 403);
    // Checked before the administrator's call, because that call adds a row of its own.
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    ASSERT_EQ(invoke(u"send-notification-dovrane"_s, body, admin.token).status, 200);
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    // A broadcast is recorded as the plain text broadcast, not as a list of accounts. toString()
    // on an array would give an empty string and fail here.
    EXPECT_EQ(pushes[0].toObject().value(u"recipients"_s).toString(), u"broadcast"_s);
    EXPECT_EQ(pushes[0].toObject().value(u"sender"_s).toString(), admin.id);
}

// Recipients: at most 2,000 a call, and only accounts of the sender's schools (or itself),
// the administrator excepted.
struct AddressedPush
{
    const char *name;
    const char *sender; // teacher, admin
    QJsonArray ids;
    int status;
};

// Shows the case name in failure output; for the 2,000-entry lists a dump of the parameter would
// be of no use.
void PrintTo(const AddressedPush &c, std::ostream *os) { *os << c.name; }

class PushRecipients : public StandInTest, public ::testing::WithParamInterface<AddressedPush> {};

// Gives x0 up to x(n-1), all different, so folding duplicates cannot bring the list under the cap:
// 2001 yields x0 to x2000. No account is seeded for them, so only a sender allowed to address
// unknown accounts gets as far as the cap with them.
QJsonArray manyIds(int n)
{
    QJsonArray ids;
    for (int i = 0; i < n; ++i)
        ids.append(u"x"_s + QString::number(i));
    return ids;
}

TEST_P(PushRecipients, AreWithinTheSendersSchoolsAndTheCap)
{
    const SignedInAccount teacher = teacherOfSchool();
    const SignedInAccount admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
    // Held as std::string so that the comparison with admin below compares text and not pointers.
    const std::string sender = GetParam().sender;
    QJsonArray ids = GetParam().ids;
    // The parameters are built before the teacher's account exists, so the table cannot contain
    // its id and writes self instead. The whole list is replaced, so self must be the only entry
    // of its case.
    if (ids.contains(u"self"_s)) {
        ids = QJsonArray{teacher.id};
    }
    const auto r = invoke(u"send-notification-dovrane"_s, push({{u"external_ids"_s, ids}}),
                          sender == "admin" ? admin.token : teacher.token);
    EXPECT_EQ(r.status, GetParam().status) << r.body.toStdString();
    // A refusal covers the whole call. TeacherToAnotherSchool names u1, who would be allowed, and
    // u3, who is not, and still nothing may be recorded for u1.
    if (r.status != 200) {
        EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty());
        EXPECT_TRUE(StandIn::pushes().isEmpty());
    }
}

// An unknown account is no error in itself: ghost gives 403 to the teacher, who has no school in
// common with it, and 200 to the administrator. The cap is inclusive, 2000 passing and 2001
// failing, and it answers 400 because it concerns the request and not the sender's rights.
INSTANTIATE_TEST_SUITE_P(Cases, PushRecipients, ::testing::Values(
    AddressedPush{"TeacherToItsSchool", "teacher", QJsonArray{u"u1"_s, u"u2"_s}, 200},
    AddressedPush{"TeacherToItself", "teacher", QJsonArray{u"self"_s}, 200},
    AddressedPush{"TeacherToAnotherSchool", "teacher", QJsonArray{u"u1"_s, u"u3"_s}, 403},
    AddressedPush{"TeacherToAnUnknownAccount", "teacher", QJsonArray{u"ghost"_s}, 403},
    AddressedPush{"TeacherToTheSupervisorOfItsSchoolsDepartment", "teacher", QJsonArray{u"mon1"_s}, 200},
    AddressedPush{"TeacherToAnotherDepartmentsSupervisor", "teacher", QJsonArray{u"mon2"_s}, 403},
    AddressedPush{"TeacherToAFounderOfEverySchool", "teacher", QJsonArray{u"f-all"_s}, 200},
    AddressedPush{"TeacherToAFounderOfAnotherSchool", "teacher", QJsonArray{u"f-s2"_s}, 403},
    AddressedPush{"TeacherToAnAccountWithoutSchool", "teacher", QJsonArray{u"plain"_s}, 403},
    AddressedPush{"AdminToAnyone", "admin", QJsonArray{u"u3"_s, u"ghost"_s}, 200},
    AddressedPush{"AdminAtTheCap", "admin", manyIds(2000), 200},
    AddressedPush{"AdminOverTheCap", "admin", manyIds(2001), 400}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCall
{
    const char *name;
    QString function;
    QByteArray bearer; // "" none, "bad" a token of another secret
    int status;
};

void PrintTo(const RefusedCall &c, std::ostream *os) { *os << c.name; }

class FunctionCallRefused : public StandInTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(FunctionCallRefused, WithoutAUserOrForAnUnknownFunction)
{
    QByteArray bearer = GetParam().bearer;
    // The markers become real tokens here, since the public key is read from the running
    // environment. The bad token carries the claims of an ordinary signed-in user, so only its
    // signature can be the reason for refusing it. An empty bearer passes through unchanged.
    if (bearer == "bad")
        bearer = BackendProbe::signToken(QJsonObject{{u"sub"_s, u"x"_s}, {u"role"_s, u"authenticated"_s}},
                                         "another-secret-of-at-least-32-characters");
    else if (bearer == "anon")
        bearer = StandIn::env().anonKey;
    const auto r = invoke(GetParam().function, push({{u"external_id"_s, u"u1"_s}}), bearer);
    EXPECT_EQ(r.status, GetParam().status) << r.body.toStdString();
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

// UnknownFunction sends the public key, which a known function answers with 401, yet expects 404:
// the name is settled before a user is demanded. Its name is also the beginning of a real one, so
// matching by prefix would not do.
INSTANTIATE_TEST_SUITE_P(Cases, FunctionCallRefused, ::testing::Values(
    RefusedCall{"NoToken", u"send-notification-dovrane"_s, "", 401},
    RefusedCall{"PublicKeyAsToken", u"profile-photo"_s, "anon", 401},
    RefusedCall{"ForeignToken", u"deleteUserAccount"_s, "bad", 401},
    RefusedCall{"UnknownFunction", u"send-notification"_s, "anon", 404}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FunctionsTest, ABodyOverTheSizeLimitIsRefusedAndNothingRecorded)
{
    const SignedInAccount teacher = teacherOfSchool();
    QJsonObject body = push({{u"external_id"_s, u"u1"_s}});
    // The message alone is 17 × 1024 × 1024 = 17,825,792 characters of one byte each, and the rest
    // of the push is valid, so size is the only ground for refusal.
    body.insert(u"message"_s, QString(17 * 1024 * 1024, u'x'));
    EXPECT_EQ(invoke(u"send-notification-dovrane"_s, body, teacher.token).status, 413);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    // An ordinary push straight afterwards shows that the server still serves requests after
    // turning the large one away.
    EXPECT_EQ(invoke(u"send-notification-dovrane"_s, push({{u"external_id"_s, u"u1"_s}}), teacher.token).status, 200);
}

// --- profile-photo ----------------------------------------------------------------------------

const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
// Starts and ends like kJpeg but has two more bytes before the last two, so it passes as the same
// type while a replaced photo can be told from the first.
const QByteArray kOtherJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000aaaaffd9");
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// Both images get the same content type; cases that need the two halves to disagree change one
// field of the result. Base64 is pure ASCII, so the Latin-1 conversion loses nothing.
QJsonObject upload(const QString &kind, const QString &id, const QByteArray &original, const QByteArray &profile,
                   const QString &type = u"image/jpeg"_s)
{
    return QJsonObject{{u"action"_s, u"upload"_s}, {u"kind"_s, kind}, {u"id"_s, id},
                       {u"originalBase64"_s, QString::fromLatin1(original.toBase64())},
                       {u"profileBase64"_s, QString::fromLatin1(profile.toBase64())},
                       {u"originalContentType"_s, type}, {u"profileContentType"_s, type}};
}

// Asks for the profile variant, so what comes back is compared with the second image of an upload
// and not with the original.
QJsonObject getPhoto(const QString &kind, const QString &id)
{
    return QJsonObject{{u"action"_s, u"get"_s}, {u"kind"_s, kind}, {u"id"_s, id}, {u"variant"_s, u"profile"_s}};
}

class ProfilePhotoTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        m_user = signedInAccount(u"driver1"_s, u"driver"_s);
        m_admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
        // The driver of record d1, of school s1.
        StandIn::seedDocument(u"users"_s, m_user.id,
                              QJsonObject{{u"uid"_s, m_user.id}, {u"username"_s, u"driver1"_s}, {u"email"_s, m_user.email},
                                          {u"role"_s, u"driver"_s}, {u"driverId"_s, u"d1"_s}, {u"schoolId"_s, u"s1"_s}});
        // The link is written on both sides: the user row names d1 as its driverId and this record
        // names the user as its uid. Uploads and deletions by m_user on d1 rely on it.
        StandIn::seedDocument(u"transport_drivers"_s, u"d1"_s,
                              QJsonObject{{u"driverId"_s, u"d1"_s}, {u"uid"_s, m_user.id}, {u"schoolId"_s, u"s1"_s}});
    }
    QJsonObject call(const QJsonObject &body, int expectStatus = 200) { return callAs(m_user, body, expectStatus); }
    // The status check does not stop the test, so the answer is returned even when the status is
    // wrong and the caller's own checks still run. Static because the caller's account is passed
    // in, for acting as someone other than m_user.
    static QJsonObject callAs(const SignedInAccount &who, const QJsonObject &body, int expectStatus = 200)
    {
        const auto r = invoke(u"profile-photo"_s, body, who.token);
        EXPECT_EQ(r.status, expectStatus) << r.body.toStdString();
        return r.object();
    }
    SignedInAccount m_user;
    SignedInAccount m_admin;
};

TEST_F(ProfilePhotoTest, BehavesAsAStoreKeyedByKindAndId)
{
    // Compared with an explicit false because a missing field is undefined, which toBool() would
    // also read as false. A photo that is absent is a normal answer with status 200, not a 404.
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));

    const QJsonObject stored = call(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg));
    // After an upload the error field must be present and null; isNull() is false for a missing
    // field. The deletion below differs: there the field must be absent.
    EXPECT_TRUE(stored.value(u"error"_s).isNull());
    QJsonObject got = call(getPhoto(u"drivers"_s, u"d1"_s));
    EXPECT_EQ(got.value(u"found"_s), QJsonValue(true));
    EXPECT_EQ(QByteArray::fromBase64(got.value(u"base64"_s).toString().toLatin1()), kJpeg);
    // Another kind with the same id is another photo.
    EXPECT_EQ(callAs(m_admin, getPhoto(u"students"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));

    // A second upload under the same kind and id replaces the photo. The original stays the same
    // and only the profile image changes, which is the one read back.
    call(upload(u"drivers"_s, u"d1"_s, kJpeg, kOtherJpeg));
    got = call(getPhoto(u"drivers"_s, u"d1"_s));
    EXPECT_EQ(QByteArray::fromBase64(got.value(u"base64"_s).toString().toLatin1()), kOtherJpeg);

    EXPECT_TRUE(call(QJsonObject{{u"action"_s, u"delete"_s}, {u"kind"_s, u"drivers"_s}, {u"id"_s, u"d1"_s}})
                    .value(u"error"_s).isUndefined());
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));
}

TEST_F(ProfilePhotoTest, APhotoIsDeletedOnlyByItsOwnerTheAdministratorOrItsSchoolsManager)
{
    // Each refused caller lacks one thing: driver2 has the owner's role but no link to d1, and
    // manager2 is a manager but of s2.
    const SignedInAccount otherDriver = signedInAccount(u"driver2"_s, u"driver"_s);
    const SignedInAccount elsewhere = signedInAccount(u"manager2"_s, u"manager"_s);
    StandIn::seedDocument(u"users"_s, elsewhere.id,
                          QJsonObject{{u"uid"_s, elsewhere.id}, {u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s2"_s}});
    const SignedInAccount manager = signedInAccount(u"manager1"_s, u"manager"_s);
    StandIn::seedDocument(u"users"_s, manager.id,
                          QJsonObject{{u"uid"_s, manager.id}, {u"role"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s}});
    const QJsonObject remove{{u"action"_s, u"delete"_s}, {u"kind"_s, u"drivers"_s}, {u"id"_s, u"d1"_s}};

    call(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg));
    // Pointers keep the braced list from copying the accounts.
    for (const SignedInAccount *refused : {&otherDriver, &elsewhere}) {
        const auto r = invoke(u"profile-photo"_s, remove, refused->token);
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
        EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty());
    }
    // Confirms that the photo survived both refusals; otherwise its absence at the end would not
    // prove that the manager's call removed it.
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(true));

    EXPECT_EQ(invoke(u"profile-photo"_s, remove, manager.token).status, 200);
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));
}

TEST_F(ProfilePhotoTest, AStudentAccountReadsPhotosButNeverUploadsOrDeletesThemItsOwnIncluded)
{
    const SignedInAccount student = signedInAccount(u"student1"_s, u"student"_s);
    StandIn::seedDocument(u"users"_s, student.id,
                          QJsonObject{{u"uid"_s, student.id}, {u"role"_s, u"student"_s}, {u"studentId"_s, u"st1"_s},
                                      {u"schoolId"_s, u"s1"_s}});
    // Stored by the administrator because the student may not, which gives the refused calls a
    // real photo to overwrite or delete.
    callAs(m_admin, upload(u"students"_s, u"st1"_s, kJpeg, kJpeg));
    const auto remove = [](const QString &id) {
        return QJsonObject{{u"action"_s, u"delete"_s}, {u"kind"_s, u"students"_s}, {u"id"_s, id}};
    };
    // Covers the student's own record id, its account id and another person's photo, so neither
    // way of naming itself opens a path to writing.
    const QJsonObject refused[] = {upload(u"students"_s, u"st1"_s, kOtherJpeg, kOtherJpeg),
                                   upload(u"students"_s, student.id, kJpeg, kJpeg),
                                   upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg), remove(u"st1"_s), remove(student.id)};
    for (const QJsonObject &body : refused) {
        // Cut to 80 bytes so the trace shows which call failed without the full image data.
        SCOPED_TRACE(QJsonDocument(body).toJson(QJsonDocument::Compact).left(80).toStdString());
        const auto r = invoke(u"profile-photo"_s, body, student.token);
        EXPECT_EQ(r.status, 403) << r.body.toStdString();
        // The exact text is checked because other rules also answer 403; this shows that the rule
        // for student accounts did the refusing.
        EXPECT_EQ(r.object().value(u"error"_s).toString(), u"لا يغيّر حساب الطالب الصور"_s);
    }
    const auto got = invoke(u"profile-photo"_s, getPhoto(u"students"_s, u"st1"_s), student.token);
    EXPECT_EQ(got.status, 200);
    // Still the first image, so the student's upload of kOtherJpeg did not replace it and the
    // deletion did not remove it.
    EXPECT_EQ(QByteArray::fromBase64(got.object().value(u"base64"_s).toString().toLatin1()), kJpeg);
    EXPECT_EQ(callAs(m_admin, getPhoto(u"students"_s, student.id)).value(u"found"_s), QJsonValue(false));
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));
}

TEST_F(ProfilePhotoTest, IdsAreKeptExactlyAndStayInsideTheStorage)
{
    // The first two differ only in surrounding spaces, so trimming would make them share one
    // photo. The other two contain path separators and must work as plain keys.
    const QString ids[] = {u" s1 "_s, u"s1"_s, u"../../escape"_s, u"a/b"_s};
    for (int i = 0; i < 4; ++i) {
        QByteArray image = kJpeg;
        // Gives each id its own image by inserting a digit, 0 to 3, after the first four bytes.
        // With identical images, two ids sharing one slot would go unnoticed.
        image.insert(4, char('0' + i));
        callAs(m_admin, upload(u"distinguished_students"_s, ids[i], image, image));
    }
    // Reading starts only after all four are stored; reading each one straight after its upload
    // would miss a later id overwriting an earlier one.
    for (int i = 0; i < 4; ++i) {
        QByteArray image = kJpeg;
        image.insert(4, char('0' + i));
        const QJsonObject got = callAs(m_admin, getPhoto(u"distinguished_students"_s, ids[i]));
        EXPECT_EQ(QByteArray::fromBase64(got.value(u"base64"_s).toString().toLatin1()), image) << ids[i].toStdString();
    }
    // Hidden entries are included because a name starting with a dot would otherwise be skipped.
    // The full path is searched, so the id must appear in neither a folder name nor a file name.
    QDirIterator files(StandIn::env().dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(file.contains(u"escape"_s)) << file.toStdString();
    }
}

struct RefusedPhoto
{
    const char *name;
    QJsonObject body;
};

void PrintTo(const RefusedPhoto &c, std::ostream *os) { *os << c.name; }

// Builds on ProfilePhotoTest so that the caller owns d1 and has the right to upload there, leaving
// the body as the reason for a 400.
class ProfilePhotoRefused : public ProfilePhotoTest, public ::testing::WithParamInterface<RefusedPhoto> {};

TEST_P(ProfilePhotoRefused, StoresNothing)
{
    const QJsonObject answer = call(GetParam().body, 400);
    EXPECT_FALSE(answer.value(u"error"_s).toString().isEmpty());
    // d1 starts without a photo, so finding one here would mean that a refused upload had been
    // stored after all.
    EXPECT_EQ(call(getPhoto(u"drivers"_s, u"d1"_s)).value(u"found"_s), QJsonValue(false));
}

QJsonObject changed(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

// BytesOfAnotherType declares an accepted type that does not match the bytes, whereas
// TypeNotAnImageType fails on the type itself. OnlyOneImageSound keeps a good profile image and
// empties the original: the pair is accepted or refused together.
INSTANTIATE_TEST_SUITE_P(Bodies, ProfilePhotoRefused, ::testing::Values(
    RefusedPhoto{"NotBase64", changed(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg), u"profileBase64"_s, u"***"_s)},
    RefusedPhoto{"NotAnImage", upload(u"drivers"_s, u"d1"_s, "plain text", "plain text")},
    RefusedPhoto{"TypeNotAnImageType", upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg, u"text/html"_s)},
    RefusedPhoto{"BytesOfAnotherType", upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg, u"image/png"_s)},
    RefusedPhoto{"OnlyOneImageSound", changed(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg), u"originalBase64"_s, u""_s)},
    RefusedPhoto{"UnknownKind", upload(u"parents"_s, u"t1"_s, kJpeg, kJpeg)},
    RefusedPhoto{"UnknownAction", changed(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg), u"action"_s, u"move"_s)},
    RefusedPhoto{"BlankId", upload(u"teachers"_s, u"  "_s, kJpeg, kJpeg)},
    RefusedPhoto{"IdNotText", changed(upload(u"drivers"_s, u"d1"_s, kJpeg, kJpeg), u"id"_s, 5)}),
    [](const auto &info) { return std::string(info.param.name); });

// --- deleteUserAccount ------------------------------------------------------------------------

class DeleteUserAccountTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        m_admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
        m_teacher = signedInAccount(u"teacher1"_s, u"teacher"_s);
    }
    // Tries a real sign-in with the account's password, so it covers what the user would
    // experience; an empty result means that it failed.
    bool canSignIn(const SignedInAccount &a) { return !StandIn::signIn(a.email, a.password).isEmpty(); }
    // Counts rows, so 1 means the profile is there and 0 that it is gone. The id goes into the SQL
    // text as it is and must therefore contain no quote.
    qint64 profiles(const SignedInAccount &a)
    {
        return BackendProbe::count("public.norvo_documents WHERE path = 'users/" + a.id.toUtf8() + "'");
    }
    SignedInAccount m_admin;
    SignedInAccount m_teacher;
};

TEST_F(DeleteUserAccountTest, RemovesTheAuthUserAndItsProfile)
{
    // Both fields name the same account; a pair that disagrees is refused with 400.
    const auto r = invoke(u"deleteUserAccount"_s, QJsonObject{{u"userId"_s, m_teacher.id}, {u"uid"_s, m_teacher.id}},
                          m_admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value(u"success"_s), QJsonValue(true));
    EXPECT_FALSE(canSignIn(m_teacher));
    EXPECT_EQ(profiles(m_teacher), 0);
    EXPECT_TRUE(canSignIn(m_admin));

    // Repeating the deletion is not reported as success: once the account is gone the answer is
    // 404 with success false.
    const auto again = invoke(u"deleteUserAccount"_s, QJsonObject{{u"userId"_s, m_teacher.id}, {u"uid"_s, m_teacher.id}},
                              m_admin.token);
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.object().value(u"success"_s), QJsonValue(false));
}

struct RefusedDeletion
{
    const char *name;
    const char *caller;   // "admin" or "teacher"
    // Written as words because the real ids are not known until the accounts exist; the uid below
    // uses the same words.
    const char *userId;   // "admin", "teacher", "other" or a literal
    const char *uid;
    int status;
};

void PrintTo(const RefusedDeletion &c, std::ostream *os) { *os << c.name; }

class DeleteUserAccountRefused : public DeleteUserAccountTest, public ::testing::WithParamInterface<RefusedDeletion> {};

TEST_P(DeleteUserAccountRefused, LeavesEveryAccountAsItWas)
{
    // The role has spaces around it on purpose. AnotherAdministrator expects 403 for deleting this
    // account, so the padded role must still count as an administrator's.
    const SignedInAccount second = signedInAccount(u"admin2"_s, u" superAdmin "_s);
    // Turns the table's words into ids and passes anything else through, so an empty text stays an
    // empty id. The QByteArray makes the comparisons work on text and not on pointers.
    const auto idOf = [&](const char *which) {
        const QByteArray w(which);
        if (w == "admin") return m_admin.id;
        if (w == "teacher") return m_teacher.id;
        if (w == "other") return second.id;
        return QString::fromLatin1(w);
    };
    const SignedInAccount &caller = QByteArray(GetParam().caller) == "admin" ? m_admin : m_teacher;
    const auto r = invoke(u"deleteUserAccount"_s,
                          QJsonObject{{u"userId"_s, idOf(GetParam().userId)}, {u"uid"_s, idOf(GetParam().uid)}},
                          caller.token);
    EXPECT_EQ(r.status, GetParam().status) << r.body.toStdString();
    EXPECT_EQ(r.object().value(u"success"_s), QJsonValue(false));
    EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty());
    // The list type is spelled out because second is const and the two members are not, so their
    // addresses have different pointer types and the type could not be deduced.
    for (const SignedInAccount *a : std::initializer_list<const SignedInAccount *>{&m_admin, &m_teacher, &second}) {
        EXPECT_TRUE(canSignIn(*a)) << a->email.toStdString();
        // One row per account is expected although this fixture seeds no profiles, so it relies on
        // signedInAccount leaving one behind.
        EXPECT_EQ(profiles(*a), 1) << a->email.toStdString();
    }
}

// Being an administrator does not allow deleting another administrator or oneself, both 403. The
// 400 cases come from an administrator with a permitted target, so only the uid, another account's
// or empty, is at fault.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteUserAccountRefused, ::testing::Values(
    RefusedDeletion{"CallerNotAdministrator", "teacher", "teacher", "teacher", 403},
    RefusedDeletion{"AnotherAdministrator", "admin", "other", "other", 403},
    RefusedDeletion{"Itself", "admin", "admin", "admin", 403},
    RefusedDeletion{"ProfileOfAnotherAccount", "admin", "teacher", "other", 400},
    RefusedDeletion{"EmptyUid", "admin", "teacher", "", 400}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
