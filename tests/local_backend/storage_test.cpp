// The storage surface: buckets as folders, uploads, public links, deletes and path checks.
#include "signed_in_account.h"
#include "standin.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kInstaller = u"/storage/v1/object/norvo-updates/windows/Norvo_Setup_1.0.10.exe"_s;
const QString kInstallerLink = u"/storage/v1/object/public/norvo-updates/windows/Norvo_Setup_1.0.10.exe"_s;
const QByteArray kExeType = "application/vnd.microsoft.portable-executable";

StandIn::HttpResult uploadObject(const QString &path, const QByteArray &bytes, const QByteArray &token,
                           const QByteArray &type = kExeType, const QByteArray &upsert = "true",
                           const QByteArray &method = "POST")
{
    StandIn::Request r;
    r.method = method;
    r.path = path;
    r.body = bytes;
    r.bearer = token;
    r.headers = {{"content-type", type}, {"x-upsert", upsert}, {"cache-control", "max-age=3600"}};
    return StandIn::http(r);
}

// A public link fetched as a browser or a download would: without any key.
StandIn::HttpResult fetchLink(const QString &path)
{
    StandIn::Request r;
    r.path = path;
    r.noApiKey = true;
    return StandIn::http(r);
}

// One request written byte for byte, so that no client tidies its path first.
int rawStatus(const QByteArray &method, const QByteArray &path, const QByteArray &token, const QByteArray &body = {})
{
    const QUrl base(StandIn::env().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(10000))
        return 0;
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: " + base.host().toLatin1() + "\r\napikey: " + StandIn::env().anonKey
                 + "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: text/plain\r\nx-upsert: true\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.contains("\r\n"))
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
}

QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

class StorageTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        m_admin = signedInAccount(u"admin1"_s, u"superAdmin"_s);
        m_teacher = signedInAccount(u"teacher1"_s, u"teacher"_s);
    }
    SignedInAccount m_admin;
    SignedInAccount m_teacher;
};

TEST_F(StorageTest, AnUploadedInstallerDownloadsUnchangedFromItsPublicLink)
{
    QByteArray installer("MZ");
    for (int i = 0; i < 70000; ++i)
        installer.append(char(i * 7));
    const auto r = uploadObject(kInstaller, installer, m_admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value(u"Key"_s).toString(), u"norvo-updates/windows/Norvo_Setup_1.0.10.exe"_s);
    EXPECT_FALSE(r.object().value(u"Id"_s).toString().isEmpty());

    const auto link = fetchLink(kInstallerLink);
    ASSERT_EQ(link.status, 200) << link.body.toStdString();
    EXPECT_EQ(link.body, installer);
    EXPECT_EQ(link.header("content-length"), QByteArray::number(installer.size()));
    EXPECT_EQ(link.header("content-type"), kExeType);
    EXPECT_EQ(link.header("cache-control"), "max-age=3600");
}

TEST_F(StorageTest, UpsertDecidesWhetherAnExistingObjectIsReplaced)
{
    ASSERT_EQ(uploadObject(kInstaller, "first", m_admin.token).status, 200);
    const auto refused = uploadObject(kInstaller, "second", m_admin.token, kExeType, "false");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.object().value(u"error"_s).toString(), u"Duplicate"_s);
    EXPECT_EQ(fetchLink(kInstallerLink).body, "first");

    ASSERT_EQ(uploadObject(kInstaller, "third", m_admin.token, "application/octet-stream", "true").status, 200);
    const auto link = fetchLink(kInstallerLink);
    EXPECT_EQ(link.body, "third");
    EXPECT_EQ(link.header("content-type"), "application/octet-stream");

    // PUT updates an object that exists and finds none that does not.
    EXPECT_EQ(uploadObject(kInstaller, "fourth", m_admin.token, kExeType, "false", "PUT").status, 200);
    EXPECT_EQ(fetchLink(kInstallerLink).body, "fourth");
    EXPECT_EQ(uploadObject(kInstaller + u".missing"_s, "x", m_admin.token, kExeType, "false", "PUT").status, 404);
}

TEST_F(StorageTest, AMultipartUploadStoresItsFilePart)
{
    const QByteArray boundary = "----norvo42";
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n"
                            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                            "Content-Type: image/png\r\n\r\n\x89PNG\r\n--not-the-boundary\r\n"
                            "--" + boundary + "--\r\n";
    const auto r = uploadObject(u"/storage/v1/object/norvo-updates/logos/a.png"_s, body, m_admin.token,
                          "multipart/form-data; boundary=" + boundary);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const auto link = fetchLink(u"/storage/v1/object/public/norvo-updates/logos/a.png"_s);
    EXPECT_EQ(link.body, "\x89PNG\r\n--not-the-boundary");
    EXPECT_EQ(link.header("content-type"), "image/png");
    EXPECT_EQ(link.header("cache-control"), "max-age=60");
}

struct RefusedUpload
{
    const char *name;
    const char *who; // "anon", "teacher", "bad"
    QString path;
    int status;
};

void PrintTo(const RefusedUpload &c, std::ostream *os) { *os << c.name; }

class StorageUploadRefused : public StorageTest, public ::testing::WithParamInterface<RefusedUpload> {};

TEST_P(StorageUploadRefused, WritesNothing)
{
    const QByteArray who(GetParam().who);
    const QByteArray token = who == "teacher" ? m_teacher.token : who == "bad" ? QByteArray("a.b.c") : QByteArray();
    const auto r = uploadObject(GetParam().path, "bytes", token);
    EXPECT_EQ(r.status, GetParam().status) << r.body.toStdString();
    EXPECT_FALSE(r.object().value(u"message"_s).toString().isEmpty());
    EXPECT_TRUE(filesUnder(StandIn::env().dir + u"/storage"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageUploadRefused, ::testing::Values(
    RefusedUpload{"PublicKeyToUpdates", "anon", kInstaller, 403},
    RefusedUpload{"PublicKeyAnywhere", "anon", u"/storage/v1/object/school-files/a.txt"_s, 403},
    RefusedUpload{"TeacherToUpdates", "teacher", kInstaller, 403},
    RefusedUpload{"RefusedToken", "bad", u"/storage/v1/object/school-files/a.txt"_s, 400},
    RefusedUpload{"PhotoBucket", "teacher", u"/storage/v1/object/profile-photos/drivers/x/profile"_s, 403},
    RefusedUpload{"BadBucketName", "teacher", u"/storage/v1/object/Bad.Bucket/a.txt"_s, 400},
    RefusedUpload{"NoObjectName", "teacher", u"/storage/v1/object/school-files/"_s, 400}),
    [](const auto &info) { return std::string(info.param.name); });

struct EscapingPath
{
    const char *name;
    QByteArray method;
    QByteArray path;
};

void PrintTo(const EscapingPath &c, std::ostream *os) { *os << c.name; }

class StorageEscapingPath : public StorageTest, public ::testing::WithParamInterface<EscapingPath> {};

TEST_P(StorageEscapingPath, IsRefusedAndReachesNothingOutsideItsBucket)
{
    // Something outside the buckets worth reading, and an object inside to delete.
    ASSERT_EQ(uploadObject(u"/storage/v1/object/norvo-updates/keep.txt"_s, "keep", m_admin.token).status, 200);
    const QStringList before = filesUnder(StandIn::env().dir);
    const int status = rawStatus(GetParam().method, GetParam().path, m_admin.token, "escaped");
    EXPECT_GE(status, 400) << GetParam().path.toStdString();
    EXPECT_LT(status, 500) << GetParam().path.toStdString();
    QStringList after = filesUnder(StandIn::env().dir);
    after.removeAll(StandIn::env().dir + u"/server.log"_s);
    QStringList expected = before;
    expected.removeAll(StandIn::env().dir + u"/server.log"_s);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/norvo-updates/keep.txt"_s).body, "keep");
}

INSTANTIATE_TEST_SUITE_P(Paths, StorageEscapingPath, ::testing::Values(
    EscapingPath{"DotDotUpload", "POST", "/storage/v1/object/norvo-updates/../../escaped.txt"},
    EscapingPath{"EncodedDotDotUpload", "POST", "/storage/v1/object/norvo-updates/%2e%2e/%2e%2e/escaped.txt"},
    EscapingPath{"EncodedSlash", "POST", "/storage/v1/object/norvo-updates/..%2f..%2fescaped.txt"},
    EscapingPath{"EncodedBackslash", "POST", "/storage/v1/object/norvo-updates/..%5C..%5Cescaped.txt"},
    EscapingPath{"AbsoluteName", "POST", "/storage/v1/object/norvo-updates//tmp/escaped.txt"},
    EscapingPath{"DotDotBucket", "POST", "/storage/v1/object/../escaped.txt"},
    EscapingPath{"DotDotRead", "GET", "/storage/v1/object/public/norvo-updates/../../jwt-secret"},
    EscapingPath{"EncodedDotDotRead", "GET", "/storage/v1/object/public/norvo-updates/%2e%2e/%2e%2e/jwt-secret"},
    EscapingPath{"DotDotDelete", "DELETE", "/storage/v1/object/norvo-updates/../norvo-updates/keep.txt"},
    EscapingPath{"NulInName", "POST", "/storage/v1/object/norvo-updates/a%00b.txt"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StorageTest, DeletedObjectsLeaveTheirLinksDead)
{
    ASSERT_EQ(uploadObject(kInstaller, "one", m_admin.token).status, 200);
    ASSERT_EQ(uploadObject(u"/storage/v1/object/norvo-updates/windows/old.exe"_s, "two", m_admin.token).status, 200);

    StandIn::Request teacherDelete;
    teacherDelete.method = "DELETE";
    teacherDelete.path = kInstaller;
    teacherDelete.bearer = m_teacher.token;
    EXPECT_EQ(StandIn::http(teacherDelete).status, 403);
    EXPECT_EQ(fetchLink(kInstallerLink).status, 200);

    StandIn::Request one = teacherDelete;
    one.bearer = m_admin.token;
    EXPECT_EQ(StandIn::http(one).status, 200);
    EXPECT_EQ(fetchLink(kInstallerLink).status, 404);
    EXPECT_EQ(StandIn::http(one).status, 404);

    StandIn::Request many;
    many.method = "DELETE";
    many.path = u"/storage/v1/object/norvo-updates"_s;
    many.bearer = m_admin.token;
    many.body = R"({"prefixes": ["windows/old.exe", "windows/never.exe"]})";
    const auto r = StandIn::http(many);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    ASSERT_EQ(r.array().size(), 1);
    EXPECT_EQ(r.array()[0].toObject().value(u"name"_s).toString(), u"windows/old.exe"_s);
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/norvo-updates/windows/old.exe"_s).status, 404);
}

TEST_F(StorageTest, PhotosOfTheProfileFunctionHaveNoPublicLink)
{
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946ffd9");
    const auto stored = StandIn::postJson(u"/functions/v1/profile-photo"_s,
                                          QJsonObject{{u"action"_s, u"upload"_s}, {u"kind"_s, u"students"_s}, {u"id"_s, u"s1"_s},
                                                      {u"originalBase64"_s, QString::fromLatin1(jpeg.toBase64())},
                                                      {u"profileBase64"_s, QString::fromLatin1(jpeg.toBase64())},
                                                      {u"originalContentType"_s, u"image/jpeg"_s},
                                                      {u"profileContentType"_s, u"image/jpeg"_s}},
                                          m_admin.token);
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    const QString folder = u"students/"_s + QString::fromLatin1(QByteArray("s1").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/profile-photos/"_s + folder + u"/profile"_s).status, 404);
    StandIn::Request signedIn;
    signedIn.path = u"/storage/v1/object/profile-photos/"_s + folder + u"/profile"_s;
    signedIn.bearer = m_admin.token;
    EXPECT_EQ(StandIn::http(signedIn).status, 404);
}

TEST_F(StorageTest, ABucketNotListedIsReadAndWrittenByTheServiceRoleAlone)
{
    EXPECT_EQ(uploadObject(u"/storage/v1/object/school-files/a.txt"_s, "mine", m_admin.token).status, 403);
    ASSERT_EQ(uploadObject(u"/storage/v1/object/school-files/a.txt"_s, "kept", StandIn::env().serviceKey).status, 200);
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/school-files/a.txt"_s).status, 404);
    // Signed-in reads find nothing there, by either route, not even the administrator's.
    for (const QString path : {u"/storage/v1/object/authenticated/school-files/a.txt"_s, u"/storage/v1/object/school-files/a.txt"_s}) {
        for (const QByteArray &token : {m_teacher.token, m_admin.token}) {
            StandIn::Request read;
            read.path = path;
            read.bearer = token;
            const auto r = StandIn::http(read);
            EXPECT_EQ(r.status, 404) << path.toStdString();
            EXPECT_FALSE(r.body.contains("kept"));
        }
        StandIn::Request service;
        service.path = path;
        service.bearer = StandIn::env().serviceKey;
        EXPECT_EQ(StandIn::http(service).body, "kept") << path.toStdString();
    }
}

struct ServedType
{
    const char *type;
    bool attachment;
};

void PrintTo(const ServedType &c, std::ostream *os) { *os << c.type; }

class StorageServedType : public StorageTest, public ::testing::WithParamInterface<ServedType> {};

TEST_P(StorageServedType, ComesWithNosniffAndActiveContentAsAnAttachment)
{
    ASSERT_EQ(uploadObject(u"/storage/v1/object/norvo-updates/notes/page"_s, "<script>alert(1)</script>", m_admin.token,
                     GetParam().type).status, 200);
    const auto link = fetchLink(u"/storage/v1/object/public/norvo-updates/notes/page"_s);
    ASSERT_EQ(link.status, 200);
    EXPECT_EQ(link.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(link.header("content-disposition").startsWith("attachment"), GetParam().attachment);
}

INSTANTIATE_TEST_SUITE_P(Types, StorageServedType, ::testing::Values(
    ServedType{"text/html", true}, ServedType{"text/html; charset=utf-8", true}, ServedType{"image/svg+xml", true},
    ServedType{"application/javascript", true}, ServedType{"application/xhtml+xml", true},
    ServedType{"image/png", false}, ServedType{"application/vnd.microsoft.portable-executable", false}));

TEST_F(StorageTest, AMissingObjectOrBucketAnswersNotFound)
{
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/norvo-updates/windows/none.exe"_s).status, 404);
    EXPECT_EQ(fetchLink(u"/storage/v1/object/public/no-such-bucket/a"_s).status, 404);
    EXPECT_EQ(fetchLink(u"/storage/v1/bucket"_s).status, 401); // other routes still need the key
}

} // namespace
