// Who reaches which photo of the profile-photo function: two schools with an account of every role
// that shows or changes photos, and each account's get, upload and delete of every photo, answered
// as its screens need and refused otherwise, with the stored photo unchanged.
#include "signed_in_account.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace ProfilePhotoScopeTests {

const QByteArray kStored = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
const QByteArray kNew = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000bbbbffd9");

StandIn::HttpResult photoCall(const QByteArray &token, const QString &action, const QString &kind, const QString &id,
                              const QByteArray &bytes = {})
{
    QJsonObject body{{u"action"_s, action}, {u"kind"_s, kind}, {u"id"_s, id}};
    if (action == u"get"_s)
        body.insert(u"variant"_s, u"profile"_s);
    if (action == u"upload"_s) {
        for (const QString variant : {u"original"_s, u"profile"_s}) {
            body.insert(variant + u"Base64"_s, QString::fromLatin1(bytes.toBase64()));
            body.insert(variant + u"ContentType"_s, u"image/jpeg"_s);
        }
    }
    return StandIn::postJson(u"/functions/v1/profile-photo"_s, body, token);
}

// One photo: its kind and id, and the names of the accounts that see it and that change it.
struct Photo
{
    const char *name;
    QString kind;
    QString id;
    QStringList readers;
    QStringList changers;
};

// Schools s1 and s2, each with a manager, a teacher, a supervisor, a committee member, an
// accounts department, two students (the first rides with the school's driver), a contractor and
// its driver, and an honour-roll entry; one system administrator.
class ProfilePhotoScope : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        m_accounts.insert(u"admin"_s, signedInAccount(u"ph.admin"_s, u"superAdmin"_s));
        for (const QString school : {u"1"_s, u"2"_s}) {
            const QString s = u"s"_s + school;
            const QJsonArray schools{s};
            const SignedInAccount manager = person(u"manager"_s + school, u"manager"_s, {{u"schoolId"_s, s}});
            const SignedInAccount teacher = person(u"teacher"_s + school, u"teacher"_s, {{u"schoolIds"_s, schools}});
            person(u"monitor"_s + school, u"monitor"_s, {{u"schoolIds"_s, schools}});
            person(u"committee"_s + school, u"examCommittee"_s, {{u"schoolIds"_s, schools}});
            person(u"investor"_s + school, u"investor"_s, {{u"schoolIds"_s, schools}});
            const SignedInAccount student = person(u"student"_s + school, u"student"_s,
                                                   {{u"studentId"_s, u"st"_s + school}, {u"schoolId"_s, s}});
            person(u"classmate"_s + school, u"student"_s, {{u"studentId"_s, u"mate"_s + school}, {u"schoolId"_s, s}});
            const SignedInAccount contractor = person(u"contractor"_s + school, u"contractor"_s,
                                                      {{u"contractorId"_s, u"c"_s + school}, {u"schoolId"_s, s},
                                                       {u"schoolIds"_s, schools}});
            const SignedInAccount driver = person(u"driver"_s + school, u"driver"_s,
                                                  {{u"driverId"_s, u"d"_s + school}, {u"schoolId"_s, s}});

            StandIn::seedDocument(u"students"_s, u"st"_s + school, {{u"schoolId"_s, s}, {u"userUid"_s, student.id}});
            StandIn::seedDocument(u"students"_s, u"mate"_s + school, {{u"schoolId"_s, s}});
            StandIn::seedDocument(u"transport_contractors"_s, u"c"_s + school,
                                  {{u"uid"_s, contractor.id}, {u"schoolId"_s, s}, {u"schoolIds"_s, schools}});
            StandIn::seedDocument(u"transport_drivers"_s, u"d"_s + school,
                                  {{u"driverId"_s, u"d"_s + school}, {u"uid"_s, driver.id}, {u"schoolId"_s, s},
                                   {u"contractorId"_s, u"c"_s + school}, {u"contractorUid"_s, contractor.id}});
            StandIn::seedDocument(u"transport_assignments"_s, u"st"_s + school,
                                  {{u"studentId"_s, u"st"_s + school}, {u"schoolId"_s, s}, {u"transportEnabled"_s, true},
                                   {u"driverId"_s, u"d"_s + school}, {u"driverUid"_s, driver.id},
                                   {u"contractorId"_s, u"c"_s + school}, {u"contractorUid"_s, contractor.id}});
            const QString honour = u"1700000000000_"_s + manager.id;
            StandIn::seedDocument(u"distinguished_students"_s, honour,
                                  {{u"schoolId"_s, s}, {u"studentName"_s, u"سارة"_s}, {u"imageId"_s, honour}});

            const QStringList staff{u"manager"_s + school, u"teacher"_s + school, u"monitor"_s + school,
                                    u"contractor"_s + school};
            m_photos.append({"student", u"students"_s, u"st"_s + school,
                             staff + QStringList{u"student"_s + school, u"driver"_s + school}, {u"manager"_s + school}});
            m_photos.append({"classmate", u"students"_s, u"mate"_s + school,
                             staff + QStringList{u"classmate"_s + school}, {u"manager"_s + school}});
            const QStringList driverPeople{u"manager"_s + school, u"contractor"_s + school, u"driver"_s + school};
            m_photos.append({"driver", u"drivers"_s, u"d"_s + school, driverPeople, driverPeople});
            const QStringList contractorPeople{u"manager"_s + school, u"contractor"_s + school};
            m_photos.append({"contractor", u"contractors"_s, u"c"_s + school, contractorPeople, contractorPeople});
            const QStringList teacherPeople{u"manager"_s + school, u"teacher"_s + school};
            m_photos.append({"teacher", u"teachers"_s, teacher.id, teacherPeople, teacherPeople});
            m_photos.append({"honour roll", u"distinguished_students"_s, honour,
                             {u"manager"_s + school, u"student"_s + school, u"classmate"_s + school},
                             {u"manager"_s + school}});
        }
        for (const Photo &p : std::as_const(m_photos))
            ASSERT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kStored).status, 200) << p.name;
    }

    SignedInAccount person(const QString &name, const QString &role, QJsonObject fields)
    {
        SignedInAccount a = signedInAccount(u"ph."_s + name, role);
        fields.insert(u"uid"_s, a.id);
        fields.insert(u"username"_s, u"ph."_s + name);
        fields.insert(u"email"_s, a.email);
        fields.insert(u"role"_s, role);
        StandIn::seedDocument(u"users"_s, a.id, fields);
        m_accounts.insert(name, a);
        return a;
    }
    QByteArray admin() const { return m_accounts.value(u"admin"_s).token; }
    // The stored profile image, as the administrator reads it; empty when there is none.
    QByteArray stored(const Photo &p) const
    {
        const QJsonObject got = photoCall(admin(), u"get"_s, p.kind, p.id).object();
        return QByteArray::fromBase64(got.value(u"base64"_s).toString().toLatin1());
    }

    QMap<QString, SignedInAccount> m_accounts;
    QList<Photo> m_photos;
};

TEST_F(ProfilePhotoScope, EachAccountReachesThePhotosItsScreensShowAndNoOther)
{
    for (auto who = m_accounts.cbegin(); who != m_accounts.cend(); ++who) {
        if (who.key() == u"admin"_s)
            continue;
        for (const Photo &p : std::as_const(m_photos)) {
            SCOPED_TRACE(who.key().toStdString() + " / " + p.name + " " + p.id.toStdString());
            const bool reads = p.readers.contains(who.key());
            const bool changes = p.changers.contains(who.key());

            const StandIn::HttpResult got = photoCall(who->token, u"get"_s, p.kind, p.id);
            EXPECT_EQ(got.status, reads ? 200 : 403) << got.body.toStdString();
            if (reads)
                EXPECT_EQ(QByteArray::fromBase64(got.object().value(u"base64"_s).toString().toLatin1()), kStored);
            else
                EXPECT_FALSE(got.object().value(u"error"_s).toString().isEmpty());

            const StandIn::HttpResult replaced = photoCall(who->token, u"upload"_s, p.kind, p.id, kNew);
            EXPECT_EQ(replaced.status, changes ? 200 : 403) << replaced.body.toStdString();
            EXPECT_EQ(stored(p), changes ? kNew : kStored);

            const StandIn::HttpResult removed = photoCall(who->token, u"delete"_s, p.kind, p.id);
            EXPECT_EQ(removed.status, changes ? 200 : 403) << removed.body.toStdString();
            EXPECT_EQ(stored(p), changes ? QByteArray() : kStored);
            if (changes)
                ASSERT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kStored).status, 200);
        }
    }
}

TEST_F(ProfilePhotoScope, WithoutATokenNothingIsReachedAndTheAdministratorReachesEverything)
{
    for (const Photo &p : std::as_const(m_photos)) {
        SCOPED_TRACE(p.name + (" " + p.id.toStdString()));
        for (const QString action : {u"get"_s, u"upload"_s, u"delete"_s})
            EXPECT_EQ(photoCall({}, action, p.kind, p.id, kNew).status, 401) << action.toStdString();
        EXPECT_EQ(stored(p), kStored);
        EXPECT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kNew).status, 200);
        EXPECT_EQ(stored(p), kNew);
        EXPECT_EQ(photoCall(admin(), u"delete"_s, p.kind, p.id).status, 200);
        EXPECT_EQ(stored(p), QByteArray());
    }
}

// A photo of a person the server knows no record of: only the administrator reaches it.
TEST_F(ProfilePhotoScope, APersonWithoutARecordIsNobodysButTheAdministrators)
{
    for (const QString kind : {u"students"_s, u"drivers"_s, u"contractors"_s, u"teachers"_s}) {
        SCOPED_TRACE(kind.toStdString());
        for (const QString who : {u"manager1"_s, u"teacher1"_s, u"contractor1"_s, u"driver1"_s}) {
            EXPECT_EQ(photoCall(m_accounts.value(who).token, u"upload"_s, kind, u"nobody"_s, kNew).status, 403)
                << who.toStdString();
            EXPECT_EQ(photoCall(m_accounts.value(who).token, u"get"_s, kind, u"nobody"_s).status, 403)
                << who.toStdString();
        }
        EXPECT_EQ(photoCall(admin(), u"get"_s, kind, u"nobody"_s).object().value(u"found"_s), QJsonValue(false));
    }
}

// The same answers for the hosted function, asked with the caller's own token.
TEST_F(ProfilePhotoScope, TheProcedureAnswersAsTheFunctionDecides)
{
    const auto allowed = [](const QByteArray &token, const QString &action, const QString &kind, const QString &id) {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_profile_photo_allowed"_s,
                                 QJsonObject{{u"p_action"_s, action}, {u"p_kind"_s, kind}, {u"p_id"_s, id}}, token);
    };
    const QByteArray manager1 = m_accounts.value(u"manager1"_s).token;
    EXPECT_EQ(allowed(manager1, u"upload"_s, u"students"_s, u"st1"_s).body, "true");
    EXPECT_EQ(allowed(manager1, u"get"_s, u"students"_s, u"st2"_s).body, "false");
    EXPECT_EQ(allowed(m_accounts.value(u"driver1"_s).token, u"get"_s, u"students"_s, u"mate1"_s).body,
              "false");
    const StandIn::HttpResult anonymous = allowed({}, u"get"_s, u"students"_s, u"st1"_s);
    EXPECT_GE(anonymous.status, 400);
    EXPECT_LT(anonymous.status, 500);

    const auto media = [](const QByteArray &token, const QString &action, const QString &uploader) {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_media_allowed"_s,
                                 QJsonObject{{u"p_action"_s, action}, {u"p_uploader"_s, uploader}}, token)
            .body;
    };
    const SignedInAccount teacher1 = m_accounts.value(u"teacher1"_s);
    EXPECT_EQ(media(teacher1.token, u"upload"_s, {}), QByteArray("true"));
    EXPECT_EQ(media(m_accounts.value(u"committee1"_s).token, u"upload"_s, {}), QByteArray("true"));
    EXPECT_EQ(media(manager1, u"upload"_s, {}), QByteArray("false"));
    EXPECT_EQ(media(teacher1.token, u"delete"_s, teacher1.id), QByteArray("true"));
    EXPECT_EQ(media(m_accounts.value(u"teacher2"_s).token, u"delete"_s, teacher1.id), QByteArray("false"));
    EXPECT_EQ(media(admin(), u"delete"_s, teacher1.id), QByteArray("true"));
}

} // namespace ProfilePhotoScopeTests
