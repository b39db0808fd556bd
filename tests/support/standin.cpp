#include "standin.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace StandIn {

namespace {

// The env file of a stand-in this process has to itself. The test run starts several, each with
// a lock file; a process takes the first free one and keeps it until it ends, so cases run side
// by side however many ctest starts at once, each alone on its stand-in. With every stand-in busy
// it waits for one.
QString _envFile()
{
    const QString file = qEnvironmentVariable("NORVO_STANDIN_ENV");
    if (file.isEmpty())
        return file;
    const QString dir = QFileInfo(file).absolutePath();
    QStringList standIns;
    for (int n = 1; QFileInfo::exists(dir + u"/env-"_s + QString::number(n)); ++n)
        standIns << QString::number(n);
    if (standIns.isEmpty())
        return file;
    const auto lockOf = [&](const QString &slot, int how) {
        const QByteArray path = QFile::encodeName(dir + u'/' + slot + u"/lock"_s);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, how) == 0)
            return true; // held until the process ends
        ::close(fd);
        return false;
    };
    for (const QString &slot : standIns) {
        if (lockOf(slot, LOCK_EX | LOCK_NB))
            return dir + u"/env-"_s + slot;
    }
    const QString slot = standIns.at(int(QCoreApplication::applicationPid() % standIns.size()));
    if (lockOf(slot, LOCK_EX))
        return dir + u"/env-"_s + slot;
    return file;
}

Env _load()
{
    Env e;
    const QString file = _envFile();
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no stand-in: run the tests through ctest (NORVO_STANDIN_ENV=" << file.toStdString() << ")";
        return e;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "NORVO_BACKEND_URL") e.url = QString::fromUtf8(value);
        else if (key == "NORVO_MEDIA_SERVICE_URL") e.mediaServiceUrl = QString::fromUtf8(value);
        else if (key == "NORVO_BACKEND_ANON_KEY") e.anonKey = value;
        else if (key == "NORVO_SERVICE_ROLE_KEY") e.serviceKey = value;
        else if (key == "NORVO_JWT_SECRET") e.jwtSecret = value;
        else if (key == "NORVO_STANDIN_PGCONN") e.pgConn = QString::fromUtf8(value);
        else if (key == "NORVO_STANDIN_DIR") e.dir = QString::fromUtf8(value);
        else if (key == "NORVO_STANDIN_SERVER") e.serverBinary = QString::fromUtf8(value);
    }
    return e;
}

QNetworkAccessManager &_nam()
{
    static QNetworkAccessManager *nam = new QNetworkAccessManager(QCoreApplication::instance());
    return *nam;
}

void _expectOk(const HttpResult &r, const char *what)
{
    EXPECT_TRUE(r.status >= 200 && r.status < 300)
        << what << ": " << r.status << " " << r.body.toStdString() << r.networkError.toStdString();
}

} // namespace

const Env &env()
{
    static const Env e = _load();
    return e;
}

QJsonValue HttpResult::json() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue();
}

QByteArray HttpResult::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

HttpResult http(const Request &request)
{
    QNetworkRequest req(QUrl(env().url + request.path));
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!request.noApiKey)
        req.setRawHeader("apikey", request.apiKey.isEmpty() ? env().anonKey : request.apiKey);
    if (!request.bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + request.bearer);
    bool hasType = false;
    for (const auto &h : request.headers) {
        req.setRawHeader(h.first, h.second);
        hasType = hasType || h.first.toLower() == "content-type";
    }
    if (!hasType && !request.body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    // A HEAD sent as a custom verb makes the reply wait for a body that never comes.
    QNetworkReply *reply = request.method == "HEAD" ? _nam().head(req)
                                                    : _nam().sendCustomRequest(req, request.method, request.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only catches hangs
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    if (!reply->isFinished()) {
        reply->abort();
        result.networkError = QStringLiteral("timeout");
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &h : reply->rawHeaderPairs())
        result.headers.append({h.first.toLower(), h.second});
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
        result.networkError = reply->errorString();
    reply->deleteLater();
    return result;
}

HttpResult get(const QString &path, const QByteArray &bearer)
{
    Request r;
    r.path = path;
    r.bearer = bearer;
    return http(r);
}

HttpResult postJson(const QString &path, const QJsonValue &body, const QByteArray &bearer, Headers headers)
{
    Request r;
    r.method = "POST";
    r.path = path;
    r.bearer = bearer;
    r.headers = std::move(headers);
    r.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return http(r);
}

namespace {

HttpResult _control(const QByteArray &method, const QString &path, const QJsonValue &body = QJsonValue())
{
    Request r;
    r.method = method;
    r.path = QStringLiteral("/__test") + path;
    r.apiKey = env().serviceKey;
    if (body.isArray())
        r.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (body.isObject())
        r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return http(r);
}

} // namespace

void reset()
{
    _expectOk(_control("POST", QStringLiteral("/reset")), "reset");
}

QJsonObject createUser(const QString &email, const QString &password, const QJsonObject &metadata)
{
    const HttpResult r = _control("POST", QStringLiteral("/users"),
                                  QJsonObject{{"email", email}, {"password", password}, {"user_metadata", metadata}});
    _expectOk(r, "create user");
    return r.object();
}

void seedDocument(const QString &collection, const QString &id, const QJsonObject &data)
{
    _expectOk(_control("POST", QStringLiteral("/documents"),
                       QJsonObject{{"collection", collection}, {"id", id}, {"data", data}}),
              "seed document");
}

void failNext(const QString &route, int count, int status, const QByteArray &method, const QString &queryContains)
{
    QJsonObject body{{"route", route}, {"count", count}, {"status", status}};
    if (!method.isEmpty())
        body.insert("method", QString::fromLatin1(method));
    if (!queryContains.isEmpty())
        body.insert("query", queryContains);
    _expectOk(_control("POST", QStringLiteral("/fail"), body), "fail next");
}

void answerNext(const QString &route, int count, int status, const QByteArray &body, const QByteArray &method)
{
    QJsonObject control{{"route", route}, {"count", count}, {"status", status}, {"body", QString::fromUtf8(body)}};
    if (!method.isEmpty())
        control.insert("method", QString::fromLatin1(method));
    _expectOk(_control("POST", QStringLiteral("/fail"), control), "answer next");
}

void delayNext(const QString &route, int count, qint64 delayMs, const QByteArray &method)
{
    QJsonObject control{{"route", route}, {"count", count}, {"status", 0}, {"delayMs", delayMs}};
    if (!method.isEmpty())
        control.insert("method", QString::fromLatin1(method));
    _expectOk(_control("POST", QStringLiteral("/fail"), control), "delay next");
}

QJsonArray mediaRequests()
{
    const HttpResult r = _control("GET", QStringLiteral("/media/requests"));
    _expectOk(r, "media requests");
    return r.array();
}

QJsonArray pushes()
{
    const HttpResult r = _control("GET", QStringLiteral("/pushes"));
    _expectOk(r, "pushes");
    return r.array();
}

void dropRealtimeSockets()
{
    _expectOk(_control("POST", QStringLiteral("/realtime/drop")), "drop realtime sockets");
}

void openCollections(const QStringList &collections, const QStringList &operations)
{
    QJsonArray rules;
    for (const QString &collection : collections)
        for (const QString &operation : operations)
            rules.append(QJsonObject{{QStringLiteral("collection"), collection}, {QStringLiteral("operation"), operation},
                                     {QStringLiteral("scope"), QStringLiteral("signed_in")}});
    Request r;
    r.method = "POST";
    r.path = QStringLiteral("/__test/access");
    r.apiKey = env().serviceKey;
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("rules"), rules}}).toJson(QJsonDocument::Compact);
    const HttpResult result = http(r);
    EXPECT_EQ(result.status, 204) << result.body.toStdString();
}

void setOptions(const QJsonObject &options)
{
    _expectOk(_control("POST", QStringLiteral("/options"), options), "options");
}

QJsonObject signIn(const QString &email, const QString &password)
{
    const HttpResult r = postJson(QStringLiteral("/auth/v1/token?grant_type=password"),
                                  QJsonObject{{"email", email}, {"password", password}});
    return r.status == 200 ? r.object() : QJsonObject();
}

} // namespace StandIn
