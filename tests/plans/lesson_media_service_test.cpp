// The media upload client: against a canned loopback service for the answers the stand-in never
// gives, and against the stand-in's own media service for the round trip.
#include "plans/lesson_media_service.h"

#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace LessonMediaServiceTests {

// A media service on loopback that answers every request with one fixed status and body, or not
// at all, and records what it was sent.
class CannedMediaServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
        QByteArray body;

        QByteArray header(const QByteArray &lowerName) const
        {
            for (const auto &h : headers)
                if (h.first == lowerName)
                    return h.second;
            return {};
        }
        QString path() const { return QString::fromUtf8(target).section(u'?', 0, 0); }
        QString queryValue(const QString &name) const
        {
            return QUrlQuery(QString::fromUtf8(target).section(u'?', 1)).queryItemValue(name, QUrl::FullyDecoded);
        }
    };

    CannedMediaServer() : m_server(std::make_unique<QTcpServer>())
    {
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
        m_server->listen(QHostAddress::LocalHost, 0);
    }
    ~CannedMediaServer() { m_server.reset(); } // the sockets end while the records still stand
    CannedMediaServer(const CannedMediaServer &) = delete;
    CannedMediaServer &operator=(const CannedMediaServer &) = delete;

    QString baseUrl() const { return u"http://127.0.0.1:%1/media/v1"_s.arg(m_server->serverPort()); }
    void answerWith(int status, QByteArray body)
    {
        m_status = status;
        m_body = std::move(body);
    }
    // Takes requests whole and never answers.
    void setSilent(bool silent) { m_silent = silent; }

    const QList<Request> &requests() const { return m_requests; }
    int closedByClient() const { return m_closedByClient; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (!m_answered.contains(socket))
                    ++m_closedByClient;
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        const qint64 length = request.header("content-length").toLongLong();
        if (buffer.size() - end - 4 < length)
            return; // the rest of the body is still on its way
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        m_requests.append(request);
        if (m_silent)
            return;
        const QByteArray body = m_status == 204 ? QByteArray() : m_body; // a 204 carries none
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Canned\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_answered.insert(socket);
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> m_server;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_answered;
    int m_status = 200;
    QByteArray m_body = R"({"ok":true,"url":"http://media.test/lessons/a.jpg","key":"lessons/a.jpg"})";
    bool m_silent = false;
    int m_closedByClient = 0;
};

// Writes a file (folders of its name included) under dir; its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

const QByteArray kImageBytes = QByteArray("\xFF\xD8\xFF\xE0 not much of a picture \xFF\xD9", 27);

template <typename T>
T await(QCoro::Task<T> &&task)
{
    return TaskWait::wait(std::move(task), 30000);
}

template <typename T>
QString errorOf(QCoro::Task<T> &&task)
{
    try {
        await(std::move(task));
    } catch (const NorvoError &e) {
        return e.message();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// The client pointed at a canned service.
class LessonMediaClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_previousUrl = qgetenv("NORVO_MEDIA_SERVICE_URL");
        qputenv("NORVO_MEDIA_SERVICE_URL", (u"  "_s + server.baseUrl() + u"/ "_s).toUtf8());
    }
    void TearDown() override
    {
        LessonMediaService::setUploadTimeoutForTests(0);
        qputenv("NORVO_MEDIA_SERVICE_URL", m_previousUrl);
    }

    QString image(const QString &name = u"photo.jpg"_s) { return writeFile(dir, name, kImageBytes); }

    CannedMediaServer server;
    QTemporaryDir dir;

private:
    QByteArray m_previousUrl;
};

TEST_F(LessonMediaClient, PutsTheBytesUnchangedWithTheirTypeAndNoHeaderOfItsOwn)
{
    const LessonMediaUploadResult result = await(LessonMediaService::upload(image()));
    EXPECT_EQ(result.key, u"lessons/a.jpg"_s);
    EXPECT_EQ(result.url, u"http://media.test/lessons/a.jpg"_s);

    ASSERT_EQ(server.requests().size(), 1);
    const CannedMediaServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/media/v1/upload"); // the setting's blanks and trailing "/" dropped
    EXPECT_EQ(request.header("content-type"), "image/jpeg");
    EXPECT_EQ(request.body, kImageBytes);
    for (const QByteArray name : {"apikey", "authorization", "x-file-name", "x-upload-source"})
        EXPECT_TRUE(request.header(name).isEmpty()) << name.constData();
}

struct NamedFile
{
    const char *name;
    QString file;
    QByteArray contentType;
};
void PrintTo(const NamedFile &c, std::ostream *os) { *os << c.name; }

class LessonMediaContentType : public LessonMediaClient, public ::testing::WithParamInterface<NamedFile> {};

TEST_P(LessonMediaContentType, ComesFromTheLowerCasedNameAfterTheLastSeparator)
{
    await(LessonMediaService::upload(image(GetParam().file)));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("content-type"), GetParam().contentType);
}

// On this system a backslash is an ordinary character of a file name, so "dir\f.Png" is one file
// whose name the client still cuts at the backslash, as a Windows path.
INSTANTIATE_TEST_SUITE_P(Names, LessonMediaContentType, ::testing::Values(
    NamedFile{"UpperCasePng", u"A.PNG"_s, "image/png"},
    NamedFile{"Webp", u"b.webp"_s, "image/webp"},
    NamedFile{"NoExtension", u"c"_s, "image/jpeg"},
    NamedFile{"Jpeg", u"d.jpeg"_s, "image/jpeg"},
    NamedFile{"OtherExtension", u"e.gif"_s, "image/jpeg"},
    NamedFile{"AfterABackslash", u"dir\\f.Png"_s, "image/png"},
    NamedFile{"PngOnlyInTheFolder", u"shots.png/g"_s, "image/jpeg"},
    NamedFile{"PngOnlyBeforeABackslash", u"h.png\\i"_s, "image/jpeg"}),
    [](const auto &info) { return std::string(info.param.name); });

struct UploadAnswer
{
    const char *name;
    int status;
    QByteArray body;
    QString error; // empty: accepted
    QString key;
    QString url;
};
void PrintTo(const UploadAnswer &c, std::ostream *os) { *os << c.name; }

class LessonMediaUploadAnswer : public LessonMediaClient, public ::testing::WithParamInterface<UploadAnswer> {};

TEST_P(LessonMediaUploadAnswer, IsAcceptedOnlyWithOkAndAnAddress)
{
    const UploadAnswer &c = GetParam();
    server.answerWith(c.status, c.body);
    if (c.error.isEmpty()) {
        const LessonMediaUploadResult result = await(LessonMediaService::upload(image()));
        EXPECT_EQ(result.key, c.key);
        EXPECT_EQ(result.url, c.url);
    } else {
        EXPECT_EQ(errorOf(LessonMediaService::upload(image())), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LessonMediaUploadAnswer, ::testing::Values(
    UploadAnswer{"Created", 201, R"({"ok":true,"url":"http://m/x.png","key":"k1"})", {}, u"k1"_s, u"http://m/x.png"_s},
    UploadAnswer{"WithoutKey", 200, R"({"ok":true,"url":"http://m/x.png"})", {}, {}, u"http://m/x.png"_s},
    UploadAnswer{"RefusedWithItsReason", 200, R"({"ok":false,"error":"الملف كبير"})", u"الملف كبير"_s},
    UploadAnswer{"RefusedWithoutReason", 200, R"({"ok":false,"url":"http://m/x.png"})", u"فشل رفع الصورة"_s},
    UploadAnswer{"OkWithEmptyUrl", 200, R"({"ok":true,"url":"","key":"k1"})", u"فشل رفع الصورة"_s},
    UploadAnswer{"OkWithoutUrl", 200, R"({"ok":true,"key":"k1"})", u"فشل رفع الصورة"_s},
    UploadAnswer{"OkAsText", 200, R"({"ok":"true","url":"http://m/x.png"})", u"فشل رفع الصورة"_s},
    UploadAnswer{"ServerError", 500, R"({"ok":true,"url":"http://m/x.png"})", u"فشل رفع الصورة (500)"_s},
    UploadAnswer{"TooLarge", 413, R"({"ok":false,"error":"too large"})", u"فشل رفع الصورة (413)"_s},
    UploadAnswer{"NotJson", 200, "<html>bad gateway</html>", u"استجابة خدمة رفع الصور غير صالحة"_s},
    UploadAnswer{"JsonArray", 200, R"([{"ok":true,"url":"http://m/x.png"}])", u"استجابة خدمة رفع الصور غير صالحة"_s},
    UploadAnswer{"EmptyBody", 200, "", u"استجابة خدمة رفع الصور غير صالحة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LessonMediaClient, AnEmptyOrMissingFileFailsBeforeAnyRequest)
{
    EXPECT_EQ(errorOf(LessonMediaService::upload(writeFile(dir, u"empty.png"_s, {}))), u"الصورة فارغة"_s);
    EXPECT_TRUE(errorOf(LessonMediaService::upload(dir.filePath(u"gone.jpg"_s))).startsWith(u"تعذر قراءة ملف الصورة: "_s));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LessonMediaClient, AServiceThatNeverAnswersEndsTheUploadWithTheTimeOut)
{
    server.setSilent(true);
    LessonMediaService::setUploadTimeoutForTests(300);
    EXPECT_EQ(errorOf(LessonMediaService::upload(image())), u"انتهت مهلة رفع الصورة"_s);
    EXPECT_EQ(server.requests().size(), 1);
    // The request is given up, not left hanging on the connection.
    EXPECT_TRUE(waitFor([&] { return server.closedByClient() == 1; }));
}

TEST_F(LessonMediaClient, NoServiceAtTheAddressFailsAsANetworkFailure)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there any more
    qputenv("NORVO_MEDIA_SERVICE_URL", u"http://127.0.0.1:%1/media/v1"_s.arg(port).toUtf8());
    EXPECT_TRUE(errorOf(LessonMediaService::upload(image())).startsWith(u"تعذر الاتصال بخدمة رفع الصور: "_s));
    EXPECT_TRUE(errorOf(LessonMediaService::remove(u"k"_s)).startsWith(u"تعذر الاتصال بخدمة رفع الصور: "_s));
}

struct DeleteAnswer
{
    int status;
    QString error; // empty: done
};
void PrintTo(const DeleteAnswer &c, std::ostream *os) { *os << c.status; }

class LessonMediaDelete : public LessonMediaClient, public ::testing::WithParamInterface<DeleteAnswer> {};

TEST_P(LessonMediaDelete, SendsTheTrimmedKeyAndCountsGoneAsDone)
{
    server.answerWith(GetParam().status, R"({"ok":false})");
    const QString key = u"  lessons/a b+c&d=é.jpg \t"_s;
    if (GetParam().error.isEmpty())
        EXPECT_NO_THROW(await(LessonMediaService::remove(key)));
    else
        EXPECT_EQ(errorOf(LessonMediaService::remove(key)), GetParam().error);

    ASSERT_EQ(server.requests().size(), 1);
    const CannedMediaServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path(), u"/media/v1/delete"_s);
    EXPECT_EQ(request.queryValue(u"key"_s), u"lessons/a b+c&d=é.jpg"_s);
    EXPECT_TRUE(request.body.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, LessonMediaDelete, ::testing::Values(
    DeleteAnswer{200}, DeleteAnswer{204}, DeleteAnswer{404}, DeleteAnswer{405},
    DeleteAnswer{500, u"تعذر حذف ملف الصورة (500)"_s}, DeleteAnswer{403, u"تعذر حذف ملف الصورة (403)"_s},
    DeleteAnswer{400, u"تعذر حذف ملف الصورة (400)"_s}),
    [](const auto &info) { return "Status" + std::to_string(info.param.status); });

TEST_F(LessonMediaClient, ABlankKeySendsNothing)
{
    for (const QString &key : {QString(), u"   "_s, u"\t\n"_s})
        EXPECT_NO_THROW(await(LessonMediaService::remove(key)));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The client at the stand-in's media service, as the tests and local runs point it, signed in.
class LessonMediaStandIn : public SessionTest
{
protected:
    void signInAs(const QString &username, const QString &role)
    {
        const QString uid = account(email(username), kPassword);
        seedUser(uid, QJsonObject{{u"uid"_s, uid}, {u"username"_s, username}, {u"email"_s, email(username)},
                                  {u"role"_s, role}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
        wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), kPassword));
    }
    static QString pngFile(const QTemporaryDir &dir)
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = dir.filePath(u"board.PNG"_s);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
    static inline const QString kPassword = u"media-pass-1"_s;
};

TEST_F(LessonMediaStandIn, AnUploadedPhotoIsServedUntilItsKeyIsDeleted)
{
    signInAs(u"media.teacher"_s, u"teacher"_s);
    EXPECT_EQ(LessonMediaService::serviceUrl(), StandIn::env().mediaServiceUrl);
    QTemporaryDir dir;
    const QString path = pngFile(dir);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    const LessonMediaUploadResult result = wait(LessonMediaService::upload(path));
    EXPECT_TRUE(QRegularExpression(u"^lessons/[0-9a-f]{32}\\.png$"_s).match(result.key).hasMatch()) << result.key.toStdString();
    EXPECT_EQ(result.url, StandIn::env().url + u"/storage/v1/object/public/lesson-media/"_s + result.key);

    StandIn::Request link; // a plain GET, as a student's screen loads it
    link.path = QUrl(result.url).path();
    link.noApiKey = true;
    const StandIn::HttpResult served = StandIn::http(link);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bytes);
    EXPECT_EQ(served.header("content-type"), "image/png");

    wait(LessonMediaService::remove(u" "_s + result.key + u" "_s));
    EXPECT_EQ(StandIn::http(link).status, 404);
    EXPECT_NO_THROW(wait(LessonMediaService::remove(result.key))); // already gone: done
}

// The upload and the delete carry the session: the service keeps and removes images for the
// accounts that may, and no other.
TEST_F(LessonMediaStandIn, TheSessionTravelsWithEveryRequestAndDecidesWhatTheServiceDoes)
{
    QTemporaryDir dir;
    const QString path = pngFile(dir);
    signInAs(u"media.teacher"_s, u"teacher"_s);
    const LessonMediaUploadResult result = wait(LessonMediaService::upload(path));
    const QByteArray teacherToken = wait(NorvoBackend::instance().auth().accessToken());

    // Another teacher's delete is refused and leaves the image; a student may not upload at all.
    signInAs(u"media.other"_s, u"teacher"_s);
    EXPECT_EQ(norvoErrorOf(LessonMediaService::remove(result.key)), u"تعذر حذف ملف الصورة (403)"_s);
    signInAs(u"media.student"_s, u"student"_s);
    EXPECT_EQ(norvoErrorOf(LessonMediaService::upload(path)), u"فشل رفع الصورة (403)"_s);
    StandIn::Request link;
    link.path = QUrl(result.url).path();
    link.noApiKey = true;
    EXPECT_EQ(StandIn::http(link).status, 200);

    const QJsonArray requests = StandIn::mediaRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests.at(0)[u"headers"_s][u"authorization"_s].toString().toUtf8(), "Bearer " + teacherToken);
    for (const QJsonValue request : requests)
        EXPECT_TRUE(request[u"headers"_s][u"authorization"_s].toString().startsWith(u"Bearer "_s));
}

} // namespace LessonMediaServiceTests
