// The media upload service: images stored under keys of its own making, served from their public
// addresses, deleted by those keys alone; no key on the way, but a signed-in session's token: a
// teacher or a committee account uploads, the uploader (or the administrator) deletes.
#include "signed_in_account.h"
#include "small_world.h"
#include "standin.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace MediaApiTests {

// The length is given by hand: 8 signature bytes, 16 characters of text and the literal's closing
// zero make 25, so the stored file must also keep a zero byte. The tests send these bytes under
// several content types, and what is accepted follows the declared type.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n a small picture", 25);

// The token of the teacher every test of this file signs in first (MediaServiceTest).
QByteArray g_teacherToken;

// authorization: the whole header; empty: the signed-in teacher's bearer token; "-": none at all.
StandIn::HttpResult upload(const QByteArray &bytes, const QByteArray &type, StandIn::Headers extra = {},
                           const QByteArray &authorization = {})
{
    StandIn::Request r;
    r.method = "PUT";
    r.path = u"/media/v1/upload"_s;
    r.body = bytes;
    // The request goes out without the API key, so the authorization header is the one thing that
    // can identify the caller.
    r.noApiKey = true;
    r.headers = std::move(extra);
    // Appended after the caller's extra headers, so these can be left empty and the declared type
    // is still sent.
    r.headers.append({"content-type", type});
    if (authorization != "-")
        r.headers.append({"authorization", authorization.isEmpty() ? "Bearer " + g_teacherToken : authorization});
    return StandIn::http(r);
}

StandIn::HttpResult removeByQuery(const QString &query, const QByteArray &authorization = {})
{
    StandIn::Request r;
    r.method = "DELETE";
    // The query is passed on untouched, which lets the tests send a missing, doubled or badly
    // formed key that removeKey would have encoded into one proper value.
    r.path = u"/media/v1/delete?"_s + query;
    r.noApiKey = true;
    if (authorization != "-")
        r.headers.append({"authorization", authorization.isEmpty() ? "Bearer " + g_teacherToken : authorization});
    return StandIn::http(r);
}

StandIn::HttpResult removeKey(const QString &key, const QByteArray &authorization = {})
{
    // Encoding turns the slash into %2F, so the service has to decode the key before it compares
    // it with the stored ones.
    return removeByQuery(u"key="_s + QString::fromLatin1(QUrl::toPercentEncoding(key)), authorization);
}

// The public address fetched as a student's screen does: a plain GET without any key.
StandIn::HttpResult fetch(const QString &url)
{
    StandIn::Request r;
    // Only the path of the address is used and the request goes through StandIn::http as usual.
    // The host part is therefore not tested here; the upload test compares the full address
    // instead.
    r.path = QUrl(url).path(QUrl::FullyEncoded);
    r.noApiKey = true;
    return StandIn::http(r);
}

QStringList storedFiles()
{
    QStringList out;
    // Hidden files and subfolders are included, so temporary files and metadata count as stored
    // too.
    QDirIterator it(StandIn::env().dir + u"/storage"_s, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // The iterator promises no order, and the tests compare a list taken before with one taken
    // after.
    out.sort();
    return out;
}

void expectRefusal(const StandIn::HttpResult &r, int status)
{
    EXPECT_EQ(r.status, status) << r.body.toStdString();
    // Compared with a JSON false and not through toBool(), since a missing "ok" would also read as
    // false there.
    EXPECT_EQ(r.object().value(u"ok"_s), QJsonValue(false)) << r.body.toStdString();
    EXPECT_FALSE(r.object().value(u"error"_s).toString().isEmpty()) << r.body.toStdString();
}

// Every test starts signed in as a teacher of school s1.
class MediaServiceTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // Signed in anew for each test and kept in the global, from which upload and removeByQuery
        // take their default token.
        g_teacherToken = account(u"media.teacher"_s, u"teacher"_s).token;
    }
    static SignedInAccount account(const QString &name, const QString &role, QJsonObject fields = {})
    {
        // The sign-in account comes first, because its id is both the uid in the profile and the
        // id of the document that holds it.
        SignedInAccount a = signedInAccount(name, role);
        fields.insert(u"uid"_s, a.id);
        fields.insert(u"username"_s, name);
        fields.insert(u"email"_s, a.email);
        fields.insert(u"role"_s, role);
        // Just the schools can be replaced by the caller; uid, username, email and role are set
        // above whatever fields held. Further entries pass through, as isActive: false does for a
        // switched-off teacher.
        if (!fields.contains(u"schoolIds"_s))
            fields.insert(u"schoolIds"_s, QJsonArray{u"s1"_s});
        StandIn::seedDocument(u"users"_s, a.id, fields);
        return a;
    }
};

class MediaService : public MediaServiceTest {};

struct StoredType
{
    const char *name;
    QByteArray contentType;
    QString extension;
    // Kept apart from contentType because the two can differ: "Image/PNG; charset=binary" is sent,
    // and "image/png" must come back.
    QByteArray servedType;
};
void PrintTo(const StoredType &c, std::ostream *os) { *os << c.name; }

class MediaServiceUpload : public MediaServiceTest, public ::testing::WithParamInterface<StoredType> {};

TEST_P(MediaServiceUpload, IsServedUnchangedFromItsPublicAddress)
{
    // The file name says .jpg in all cases, the PNG and WebP ones included, so the check on the
    // key below shows that the extension follows the content type and not this name.
    const StandIn::HttpResult stored = upload(kPng, GetParam().contentType,
                                              {{"x-file-name", "board.jpg"}, {"x-upload-source", "exam-question-archive"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    const QJsonObject answer = stored.object();
    EXPECT_EQ(answer.value(u"ok"_s), QJsonValue(true));
    const QString key = answer.value(u"key"_s).toString();
    // The backslash at the end of the first part joins the extension's dot: "\" and ".png" give
    // "\.png", a literal dot. The name must be 32 lower-case hex digits, the shape the delete
    // tests rely on.
    EXPECT_TRUE(QRegularExpression(u"^lessons/[0-9a-f]{32}\\"_s + GetParam().extension + u'$').match(key).hasMatch())
        << key.toStdString();
    const QString url = answer.value(u"url"_s).toString();
    EXPECT_EQ(url, StandIn::env().url + u"/storage/v1/object/public/lesson-media/"_s + key);

    const StandIn::HttpResult served = fetch(url);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, kPng);
    EXPECT_EQ(served.header("content-type"), GetParam().servedType);
}

INSTANTIATE_TEST_SUITE_P(Types, MediaServiceUpload, ::testing::Values(
    StoredType{"Jpeg", "image/jpeg", u".jpg"_s, "image/jpeg"},
    StoredType{"Png", "image/png", u".png"_s, "image/png"},
    StoredType{"Webp", "image/webp", u".webp"_s, "image/webp"},
    StoredType{"WithParameterAndCapitals", "Image/PNG; charset=binary", u".png"_s, "image/png"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaService, GivesEveryUploadAKeyOfItsOwn)
{
    // The same bytes are uploaded twice, so a key computed from the content alone would come out
    // equal and fail the test.
    const QString first = upload(kPng, "image/png").object().value(u"key"_s).toString();
    const QString second = upload(kPng, "image/png").object().value(u"key"_s).toString();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(storedFiles().filter(u"/lesson-media/lessons/"_s).size(), 4); // each image and its metadata
}

TEST_F(MediaService, DeleteLeavesTheAddressDead)
{
    const QJsonObject stored = upload(kPng, "image/jpeg").object();
    const QString key = stored.value(u"key"_s).toString();
    const StandIn::HttpResult removed = removeKey(key);
    EXPECT_EQ(removed.status, 200) << removed.body.toStdString();
    EXPECT_EQ(removed.object().value(u"ok"_s), QJsonValue(true));
    EXPECT_EQ(fetch(stored.value(u"url"_s).toString()).status, 404);
    // Deleting once more must say 404 and not succeed quietly, and the empty folder below shows
    // that the metadata went along with the image.
    expectRefusal(removeKey(key), 404);
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(MediaService, DeleteTakesInjectedFailures)
{
    const QJsonObject stored = upload(kPng, "image/jpeg").object();
    // Set for one DELETE on this path. The first removal gets the injected 404 and leaves the
    // image in place; the second finds the injection used up and really deletes.
    StandIn::failNext(u"/media/v1/delete"_s, 1, 404, "DELETE");
    expectRefusal(removeKey(stored.value(u"key"_s).toString()), 404);
    EXPECT_EQ(fetch(stored.value(u"url"_s).toString()).status, 200); // the failure touched nothing
    EXPECT_EQ(removeKey(stored.value(u"key"_s).toString()).status, 200);
}

struct RefusedKey
{
    const char *name;
    QString query; // of the delete; "<key>" stands for the key of an image that is stored
};
void PrintTo(const RefusedKey &c, std::ostream *os) { *os << c.name; }

class MediaServiceRefusedKey : public MediaServiceTest, public ::testing::WithParamInterface<RefusedKey> {};

TEST_P(MediaServiceRefusedKey, TouchesNothing)
{
    // A real image is stored first, so a key that was repaired instead of refused would have
    // something to delete.
    const QString key = upload(kPng, "image/png").object().value(u"key"_s).toString();
    ASSERT_FALSE(key.isEmpty());
    const QStringList before = storedFiles();
    QString query = GetParam().query;
    // All occurrences are replaced, so the case with two keys names the stored image twice.
    query.replace(u"<key>"_s, key);
    expectRefusal(removeByQuery(query), 400);
    EXPECT_EQ(storedFiles(), before);
}

// Several cases would reach the stored image if the service tidied up its input:
// "lessons/../<key>" becomes "lessons/../lessons/….png", which resolves to the image's own path,
// and the key with blanks would match after trimming. Others have nearly the right shape but a
// short name, capital digits or another extension. All must get 400, the answer to a malformed
// key, and not 404.
INSTANTIATE_TEST_SUITE_P(Keys, MediaServiceRefusedKey, ::testing::Values(
    RefusedKey{"NoKey", u""_s},
    RefusedKey{"BlankKey", u"key="_s},
    RefusedKey{"Spaces", u"key=%20%20"_s},
    RefusedKey{"KeyWithBlanksAround", u"key=%20<key>%20"_s},
    RefusedKey{"TwoKeys", u"key=<key>&key=<key>"_s},
    RefusedKey{"Traversal", u"key=lessons/../<key>"_s},
    RefusedKey{"EncodedTraversal", u"key=lessons%2F..%2F<key>"_s},
    RefusedKey{"OutsideTheBucket", u"key=../../jwt-secret"_s},
    RefusedKey{"AbsolutePath", u"key=/<key>"_s},
    RefusedKey{"AnotherBucket", u"key=norvo-updates/windows/setup.exe"_s},
    RefusedKey{"AnotherFolder", u"key=photos/0123456789abcdef0123456789abcdef.png"_s},
    RefusedKey{"ShortName", u"key=lessons/abc.png"_s},
    RefusedKey{"CapitalHex", u"key=lessons/0123456789ABCDEF0123456789ABCDEF.png"_s},
    RefusedKey{"OtherExtension", u"key=lessons/0123456789abcdef0123456789abcdef.gif"_s},
    RefusedKey{"MetadataFile", u"key=<key>.json"_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedUpload
{
    const char *name;
    QByteArray body;
    QByteArray contentType;
    int status;
};
void PrintTo(const RefusedUpload &c, std::ostream *os) { *os << c.name; }

class MediaServiceRefusedUpload : public MediaServiceTest, public ::testing::WithParamInterface<RefusedUpload> {};

TEST_P(MediaServiceRefusedUpload, StoresNothing)
{
    // Sent with the teacher's token, who may upload, so the refusal is about the body or its type.
    expectRefusal(upload(GetParam().body, GetParam().contentType), GetParam().status);
    EXPECT_TRUE(storedFiles().isEmpty());
}

// The GIF case sends the same bytes that are accepted as PNG, so the declared type decides.
// "image/jpegx" shows that the type is compared whole and not by its beginning.
INSTANTIATE_TEST_SUITE_P(Bodies, MediaServiceRefusedUpload, ::testing::Values(
    RefusedUpload{"EmptyBody", {}, "image/jpeg", 400},
    RefusedUpload{"Gif", kPng, "image/gif", 415},
    RefusedUpload{"Svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml", 415},
    RefusedUpload{"Html", "<html></html>", "text/html", 415},
    RefusedUpload{"Json", R"({"a":1})", "application/json", 415},
    RefusedUpload{"TypeAsAPrefix", kPng, "image/jpegx", 415}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaService, RefusesAnImageOverTheBucketLimitBeforeReadingIt)
{
    const QUrl base(StandIn::env().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    ASSERT_TRUE(socket.waitForConnected(10000));
    // No byte of the body is ever sent, so the answer has to come from the announced length. No
    // token is sent either, and 413 is still expected: the size is judged before the caller.
    socket.write("PUT /media/v1/upload HTTP/1.1\r\nHost: " + base.authority().toUtf8()
                 + "\r\nContent-Type: image/jpeg\r\nContent-Length: 300000000\r\n\r\n");
    QByteArray answer;
    // The error body is a flat JSON object, so the first closing brace marks its end; a ten-second
    // silence ends the loop as well.
    while (!answer.contains("}") && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    EXPECT_EQ(body.value(u"ok"_s), QJsonValue(false)) << answer.toStdString();
    EXPECT_TRUE(storedFiles().isEmpty());
}

struct OtherRoute
{
    const char *name;
    QByteArray method;
    QString path;
    int status;
};
void PrintTo(const OtherRoute &c, std::ostream *os) { *os << c.name; }

class MediaServiceOtherRoute : public MediaServiceTest, public ::testing::WithParamInterface<OtherRoute> {};

TEST_P(MediaServiceOtherRoute, IsRefused)
{
    StandIn::Request r;
    r.method = GetParam().method;
    r.path = GetParam().path;
    r.noApiKey = true;
    // A body and its type are added just for the methods that normally carry one.
    if (r.method != "GET" && r.method != "DELETE") {
        r.body = kPng;
        r.headers = {{"content-type", "image/png"}};
    }
    // No authorization header is sent, and yet the answer is 404 or 405 and not 401: the route is
    // settled before the session is looked at.
    expectRefusal(StandIn::http(r), GetParam().status);
    EXPECT_TRUE(storedFiles().isEmpty());
}

// A known path with the wrong method gives 405, an unknown path 404. "upload/x.png" counts as
// unknown, so a client can't choose the key by extending the path.
INSTANTIATE_TEST_SUITE_P(Routes, MediaServiceOtherRoute, ::testing::Values(
    OtherRoute{"PostUpload", "POST", u"/media/v1/upload"_s, 405},
    OtherRoute{"GetUpload", "GET", u"/media/v1/upload"_s, 405},
    OtherRoute{"DeleteUpload", "DELETE", u"/media/v1/upload"_s, 405},
    OtherRoute{"GetDelete", "GET", u"/media/v1/delete?key=lessons/0123456789abcdef0123456789abcdef.png"_s, 405},
    OtherRoute{"PutDelete", "PUT", u"/media/v1/delete"_s, 405},
    OtherRoute{"UploadBelowAFolder", "PUT", u"/media/v1/upload/x.png"_s, 404},
    OtherRoute{"TheBase", "GET", u"/media/v1"_s, 404},
    OtherRoute{"AnotherPath", "GET", u"/media/v1/list"_s, 404}),
    [](const auto &info) { return std::string(info.param.name); });

// Each role of the small world tries what it has no right to; nothing is stored or removed. The
// uploads and deletes that are its right still work.
TEST_F(MediaService, OnlyTeachersAndTheCommitteeUploadAndOnlyTheUploaderOrTheAdministratorDeletes)
{
    using Role = SmallWorld::Role;
    using School = SmallWorld::School;
    const SmallWorld world = SmallWorld::build();
    const auto bearer = [&world](Role role, School school = School::A) { return "Bearer " + world.token(role, school); };
    // Switched off by its profile alone; it signs in like any other teacher and holds a working
    // token.
    const SignedInAccount offTeacher = account(u"media.off"_s, u"teacher"_s, {{u"isActive"_s, false}});
    // Created and signed in without seeding a users document, so the token is valid but there is
    // no role to be found for it.
    SignedInAccount noProfile;
    noProfile.email = u"media.none@dovrane.school"_s;
    StandIn::createUser(noProfile.email, u"pass-none"_s);
    noProfile.token = StandIn::signIn(noProfile.email, u"pass-none"_s).value(u"access_token"_s).toString().toUtf8();

    struct Refused
    {
        std::string who;
        QByteArray authorization;
        int status;
    };
    // 401 is for callers without a session, 403 for signed-in ones without the right. The public
    // key counts among the former although it is sent as a bearer token.
    QList<Refused> uploads{
        {"no token", "-", 401},
        {"the public key", "Bearer " + StandIn::env().anonKey, 401},
        {"a token that is no session's", "Bearer not-a-token", 401},
        {"a switched-off teacher", "Bearer " + offTeacher.token, 403},
        {"an account without a profile", "Bearer " + noProfile.token, 403},
    };
    // The administrator is among the refused here: it may delete images but not upload them.
    for (const Role role : SmallWorld::roles())
        if (role != Role::Teacher && role != Role::Committee)
            uploads.append({SmallWorld::roleName(role).toStdString(), bearer(role), 403});
    for (const Refused &c : std::as_const(uploads)) {
        SCOPED_TRACE(c.who);
        expectRefusal(upload(kPng, "image/png", {{"x-upload-source", "exam-question-archive"}}, c.authorization),
                      c.status);
        EXPECT_TRUE(storedFiles().isEmpty());
    }

    // A lesson photo of the teacher, a question page of the committee.
    const QJsonObject lesson = upload(kPng, "image/png", {}, bearer(Role::Teacher)).object();
    const QJsonObject page = upload(kPng, "image/jpeg", {{"x-upload-source", "exam-question-archive"}},
                                    bearer(Role::Committee)).object();
    // The keys taken from these answers feed all the refused deletes, so the test stops here if
    // either upload failed.
    ASSERT_EQ(lesson.value(u"ok"_s), QJsonValue(true));
    ASSERT_EQ(page.value(u"ok"_s), QJsonValue(true));
    const QString lessonKey = lesson.value(u"key"_s).toString();
    const QString pageKey = page.value(u"key"_s).toString();

    struct RefusedDelete
    {
        std::string who;
        QByteArray authorization;
        QString key;
        int status;
    };
    // The middle ground is covered here: callers whose role may upload but who did not upload this
    // image. The right role in another school, or the teacher facing the committee's page, is not
    // enough.
    QList<RefusedDelete> deletes{
        {"no token", "-", lessonKey, 401},
        {"a token that is no session's", "Bearer not-a-token", lessonKey, 401},
        {"the teacher of the other school", bearer(Role::Teacher, School::B), lessonKey, 403},
        {"the teacher, the committee's page", bearer(Role::Teacher), pageKey, 403},
        {"the committee of the other school, its page", bearer(Role::Committee, School::B), pageKey, 403},
    };
    // The teacher of school A is left out as the photo's owner and the administrator because it
    // may delete anything; the rest, the committee included, must get 403.
    for (const Role role : SmallWorld::roles())
        if (role != Role::Teacher && role != Role::Admin)
            deletes.append({SmallWorld::roleName(role).toStdString() + ", the teacher's photo", bearer(role), lessonKey,
                            403});
    const QStringList before = storedFiles();
    for (const RefusedDelete &c : std::as_const(deletes)) {
        SCOPED_TRACE(c.who);
        expectRefusal(removeKey(c.key, c.authorization), c.status);
        // Checked after each attempt, so a failure is reported under the caller that caused it,
        // and the fetches confirm that both images are still served.
        EXPECT_EQ(storedFiles(), before);
        EXPECT_EQ(fetch(lesson.value(u"url"_s).toString()).status, 200);
        EXPECT_EQ(fetch(page.value(u"url"_s).toString()).status, 200);
    }

    EXPECT_EQ(removeKey(lessonKey, bearer(Role::Teacher)).status, 200);
    EXPECT_EQ(removeKey(pageKey, bearer(Role::Committee)).status, 200);
    EXPECT_TRUE(storedFiles().isEmpty());

    // The image of a teacher switched off since, and one stored without a recorded uploader: the
    // administrator removes either.
    const SmallWorld::Account &other = world.account(Role::Teacher, School::B);
    const QString theirs = upload(kPng, "image/png", {}, bearer(Role::Teacher, School::B)).object().value(u"key"_s).toString();
    // The profile is stored again with isActive false while the old token stays in use. The 403
    // that follows shows that the state is read at each request and that having uploaded the image
    // doesn't outweigh it.
    QJsonObject switchedOff = other.profile;
    switchedOff.insert(u"isActive"_s, false);
    StandIn::seedDocument(u"users"_s, other.uid, switchedOff);
    expectRefusal(removeKey(theirs, bearer(Role::Teacher, School::B)), 403);
    // The key has the shape the service makes itself, so the delete gets past the check of its
    // form and has to decide by the missing uploader.
    const QString unowned = u"lessons/0123456789abcdef0123456789abcdef.png"_s;
    StandIn::Request stored;
    stored.method = "POST";
    // Stored through the general storage route with the service key and not through the media
    // service, which is why no uploader is on record.
    stored.path = u"/storage/v1/object/lesson-media/"_s + unowned;
    stored.body = kPng;
    stored.apiKey = StandIn::env().serviceKey;
    stored.bearer = StandIn::env().serviceKey;
    stored.headers = {{"content-type", "image/png"}};
    ASSERT_EQ(StandIn::http(stored).status, 200);
    expectRefusal(removeKey(unowned, bearer(Role::Teacher)), 403);
    EXPECT_EQ(removeKey(theirs, bearer(Role::Admin)).status, 200);
    EXPECT_EQ(removeKey(unowned, bearer(Role::Admin)).status, 200);
    EXPECT_TRUE(storedFiles().isEmpty());
}

} // namespace MediaApiTests
