// Who reaches which photo of the profile-photo function: in the small world of two schools, each
// role's get, upload and delete of every person's photo, answered as its screens need and refused
// otherwise, with the stored photo unchanged.
#include "small_world.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace ProfilePhotoScopeTests {

// Drives the profile-photo endpoint over HTTP and compares its answers with a table of expected
// rights. The fixture fills that table, one row per photo with the roles that may read and change
// it, and stores the same first image for each row. The tests then send get, upload and delete
// through one request helper, and read the stored image back with the administrator's token after
// each attempted change. Later steps count on that first image being in place, so a test that
// visits a photo again must put it back. The last test asks the database procedures directly
// instead of the endpoint.
const QByteArray kStored = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
// Differs from kStored only by two extra bytes before the last two, so a read-back tells a
// replaced photo from an untouched one.
const QByteArray kNew = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000bbbbffd9");

// Builds the body the action needs: get names the variant to read, upload carries image data, and
// delete sends just action, kind and id. The bytes argument is ignored unless the action is
// upload, so a loop over actions may pass it every time. An empty token stands for a caller who is
// not signed in.
StandIn::HttpResult photoCall(const QByteArray &token, const QString &action, const QString &kind, const QString &id,
                              const QByteArray &bytes = {})
{
    QJsonObject body{{u"action"_s, action}, {u"kind"_s, kind}, {u"id"_s, id}};
    if (action == u"get"_s)
        body.insert(u"variant"_s, u"profile"_s);
    if (action == u"upload"_s) {
        // The same bytes go in as both variants, so reading back the profile variant is enough to
        // see what an upload stored.
        for (const QString variant : {u"original"_s, u"profile"_s}) {
            body.insert(variant + u"Base64"_s, QString::fromLatin1(bytes.toBase64()));
            body.insert(variant + u"ContentType"_s, u"image/jpeg"_s);
        }
    }
    return StandIn::postJson(u"/functions/v1/profile-photo"_s, body, token);
}

using Role = SmallWorld::Role;
using School = SmallWorld::School;

// One photo of a school: its kind and id, and the roles of that school whose accounts see it and
// change it (no account of the other school does either).
struct Photo
{
    // Used only in failure messages; it points at a string literal, so nothing has to own it.
    const char *name;
    School school;
    QString kind;
    QString id;
    // Roles of the photo's own school. A role missing from this list is expected to get 403 there,
    // just as every non-administrator role of the other school is.
    QList<Role> readers;
    QList<Role> changers;
};

// The small world of two schools, each school's people with a stored photo, and an honour-roll
// entry of each school with its photo.
class ProfilePhotoScope : public StandInTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the world, because the ids and account uids used below
        // are taken from the world.
        StandInTest::SetUp();
        world = SmallWorld::build();
        for (const School school : {School::A, School::B}) {
            // The manager's uid keeps the two schools' entries apart. The same string serves as
            // document id, as imageId and as the id in the photo request.
            const QString honour = u"1700000000000_"_s + world.account(Role::Manager, school).uid;
            StandIn::seedDocument(u"distinguished_students"_s, honour,
                                  {{u"schoolId"_s, SmallWorld::schoolId(school)}, {u"studentName"_s, u"سارة"_s},
                                   {u"average"_s, 97}, {u"graduationYear"_s, 2025}, {u"imageId"_s, honour}});
            const QList<Role> staff{Role::Manager, Role::Teacher, Role::Supervisor, Role::Contractor};
            // The student's own account and the driver are added to the staff here but not for the
            // classmate below. The pair shows that these two roles reach one particular student
            // and not the whole school.
            m_photos.append({"student", school, u"students"_s, SmallWorld::studentId(school),
                             staff + QList<Role>{Role::Student, Role::Driver}, {Role::Manager}});
            m_photos.append({"classmate", school, u"students"_s, SmallWorld::classmateId(school), staff, {Role::Manager}});
            const QList<Role> driver{Role::Manager, Role::Contractor, Role::Driver};
            m_photos.append({"driver", school, u"drivers"_s, SmallWorld::driverId(school), driver, driver});
            const QList<Role> contractor{Role::Manager, Role::Contractor};
            m_photos.append({"contractor", school, u"contractors"_s, SmallWorld::contractorId(school), contractor,
                             contractor});
            const QList<Role> teacher{Role::Manager, Role::Teacher};
            m_photos.append({"teacher", school, u"teachers"_s, world.account(Role::Teacher, school).uid, teacher,
                             teacher});
            // Students read the honour roll although they may not read a classmate's photo;
            // changing it stays with the manager.
            m_photos.append({"honour roll", school, u"distinguished_students"_s, honour, {Role::Manager, Role::Student},
                             {Role::Manager}});
        }
        // Stores the first image for all twelve photos, six per school. A fatal failure in SetUp
        // makes GoogleTest skip the test body, so no test runs against a half-filled store.
        for (const Photo &p : std::as_const(m_photos))
            ASSERT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kStored).status, 200) << p.name;
    }

    QByteArray admin() const { return world.token(Role::Admin); }
    // The stored profile image, as the administrator reads it; empty when there is none.
    QByteArray stored(const Photo &p) const
    {
        // A reply without a base64 field decodes to an empty array, which is what the tests
        // compare with after a delete.
        const QJsonObject got = photoCall(admin(), u"get"_s, p.kind, p.id).object();
        return QByteArray::fromBase64(got.value(u"base64"_s).toString().toLatin1());
    }

    SmallWorld world;
    QList<Photo> m_photos;
};

TEST_F(ProfilePhotoScope, EachAccountReachesThePhotosItsScreensShowAndNoOther)
{
    for (const School school : {School::A, School::B}) {
        for (const Role role : SmallWorld::roles()) {
            // The administrator belongs to neither school's lists and reaches every photo, so the
            // table does not apply; the next test covers that account.
            if (role == Role::Admin)
                continue;
            const QByteArray token = world.token(role, school);
            for (const Photo &p : std::as_const(m_photos)) {
                SCOPED_TRACE(SmallWorld::roleName(role).toStdString() + " of " + SmallWorld::schoolId(school).toStdString()
                             + " / " + p.name + " of " + SmallWorld::schoolId(p.school).toStdString());
                // Both the school and the role must match. For example, the driver of school A
                // reads the driver photo of A, but gets 403 for the driver photo of B although the
                // role is listed there.
                const bool reads = p.school == school && p.readers.contains(role);
                const bool changes = p.school == school && p.changers.contains(role);

                const StandIn::HttpResult got = photoCall(token, u"get"_s, p.kind, p.id);
                EXPECT_EQ(got.status, reads ? 200 : 403) << got.body.toStdString();
                if (reads)
                    EXPECT_EQ(QByteArray::fromBase64(got.object().value(u"base64"_s).toString().toLatin1()), kStored);
                else
                    EXPECT_FALSE(got.object().value(u"error"_s).toString().isEmpty());

                const StandIn::HttpResult replaced = photoCall(token, u"upload"_s, p.kind, p.id, kNew);
                EXPECT_EQ(replaced.status, changes ? 200 : 403) << replaced.body.toStdString();
                // Read with the administrator's token, so the check also works for callers who may
                // not read the photo, and a refusal that still changed the image would show.
                EXPECT_EQ(stored(p), changes ? kNew : kStored);

                const StandIn::HttpResult removed = photoCall(token, u"delete"_s, p.kind, p.id);
                EXPECT_EQ(removed.status, changes ? 200 : 403) << removed.body.toStdString();
                // For a caller without the right, the upload above was refused too, so the first
                // image must still be there.
                EXPECT_EQ(stored(p), changes ? QByteArray() : kStored);
                // Puts the first image back, since the next role's get expects kStored for this
                // same photo.
                if (changes)
                    ASSERT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kStored).status, 200);
            }
        }
    }
}

TEST_F(ProfilePhotoScope, WithoutATokenNothingIsReachedAndTheAdministratorReachesEverything)
{
    for (const Photo &p : std::as_const(m_photos)) {
        // The parentheses make a std::string first; p.name + " " alone would add two character
        // pointers and not compile.
        SCOPED_TRACE(p.name + (" " + p.id.toStdString()));
        // A missing token gives 401, unlike the 403 for a signed-in account without the right. The
        // upload carries kNew, so the read-back below would reveal a write.
        for (const QString action : {u"get"_s, u"upload"_s, u"delete"_s})
            EXPECT_EQ(photoCall({}, action, p.kind, p.id, kNew).status, 401) << action.toStdString();
        EXPECT_EQ(stored(p), kStored);
        EXPECT_EQ(photoCall(admin(), u"upload"_s, p.kind, p.id, kNew).status, 200);
        EXPECT_EQ(stored(p), kNew);
        // Nothing is restored after this delete, because each photo is visited once and SetUp runs
        // again for the next test.
        EXPECT_EQ(photoCall(admin(), u"delete"_s, p.kind, p.id).status, 200);
        EXPECT_EQ(stored(p), QByteArray());
    }
}

// A photo of a person the server knows no record of: only the administrator reaches it.
TEST_F(ProfilePhotoScope, APersonWithoutARecordIsNobodysButTheAdministrators)
{
    for (const QString kind : {u"students"_s, u"drivers"_s, u"contractors"_s, u"teachers"_s}) {
        SCOPED_TRACE(kind.toStdString());
        for (const Role role : {Role::Manager, Role::Teacher, Role::Contractor, Role::Driver}) {
            // Even the manager, who may change all four kinds of photo within the school, is
            // refused when the id has no record.
            EXPECT_EQ(photoCall(world.token(role), u"upload"_s, kind, u"nobody"_s, kNew).status, 403)
                << SmallWorld::roleName(role).toStdString();
            EXPECT_EQ(photoCall(world.token(role), u"get"_s, kind, u"nobody"_s).status, 403)
                << SmallWorld::roleName(role).toStdString();
        }
        // The administrator gets an answer saying that there is no photo, which also confirms that
        // the uploads above stored nothing. A reply lacking the found field would fail, as an
        // undefined JSON value does not equal false.
        EXPECT_EQ(photoCall(admin(), u"get"_s, kind, u"nobody"_s).object().value(u"found"_s), QJsonValue(false));
    }
}

// The same answers for the hosted function and media service, asked with the caller's own token.
TEST_F(ProfilePhotoScope, TheProceduresAnswerAsTheServicesDecide)
{
    // Returns the whole result, since the call without a token is judged by its status and the
    // others by the raw JSON text true or false.
    const auto allowed = [](const QByteArray &token, const QString &action, const QString &kind, const QString &id) {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_profile_photo_allowed"_s,
                                 QJsonObject{{u"p_action"_s, action}, {u"p_kind"_s, kind}, {u"p_id"_s, id}}, token);
    };
    const QByteArray manager = world.token(Role::Manager);
    EXPECT_EQ(allowed(manager, u"upload"_s, u"students"_s, SmallWorld::studentId(School::A)).body, "true");
    EXPECT_EQ(allowed(manager, u"get"_s, u"students"_s, SmallWorld::studentId(School::B)).body, "false");
    // Matches the table above: a driver reads the student's photo but not the classmate's.
    EXPECT_EQ(allowed(world.token(Role::Driver), u"get"_s, u"students"_s, SmallWorld::classmateId(School::A)).body,
              "false");
    const StandIn::HttpResult anonymous = allowed({}, u"get"_s, u"students"_s, SmallWorld::studentId(School::A));
    // Without a token the call itself must fail with some client error, rather than succeed with
    // the answer false.
    EXPECT_GE(anonymous.status, 400);
    EXPECT_LT(anonymous.status, 500);

    // Returns only the body, as every media question below is asked by a signed-in account.
    const auto media = [](const QByteArray &token, const QString &action, const QString &uploader) {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_media_allowed"_s,
                                 QJsonObject{{u"p_action"_s, action}, {u"p_uploader"_s, uploader}}, token)
            .body;
    };
    const QString teacher = world.account(Role::Teacher).uid;
    EXPECT_EQ(media(world.token(Role::Teacher), u"upload"_s, {}), QByteArray("true"));
    EXPECT_EQ(media(world.token(Role::Committee), u"upload"_s, {}), QByteArray("true"));
    EXPECT_EQ(media(manager, u"upload"_s, {}), QByteArray("false"));
    // Deleting depends on who uploaded: the teacher may delete an own upload, a teacher of the
    // other school may not delete it, and the administrator may.
    EXPECT_EQ(media(world.token(Role::Teacher), u"delete"_s, teacher), QByteArray("true"));
    EXPECT_EQ(media(world.token(Role::Teacher, School::B), u"delete"_s, teacher), QByteArray("false"));
    EXPECT_EQ(media(admin(), u"delete"_s, teacher), QByteArray("true"));
}

} // namespace ProfilePhotoScopeTests
