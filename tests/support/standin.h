#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The stand-in started by the test run's fixture, and plain HTTP to it (no client of ours).
namespace StandIn {

struct Env
{
    QString url;          // http://127.0.0.1:PORT
    QString mediaServiceUrl; // its media upload service, http://127.0.0.1:PORT/media/v1
    QByteArray anonKey;
    QByteArray serviceKey;
    QByteArray jwtSecret;
    QString pgConn;       // libpq connection string of the stand-in's database
    QString dir;
    QString serverBinary;
};
// Read once from the file that NORVO_STANDIN_ENV names; fails the test when there is none.
const Env &env();

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct HttpResult
{
    int status = 0;       // 0: no answer
    QByteArray body;
    Headers headers;      // names lower-cased
    QString networkError;

    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
    QByteArray header(const QByteArray &lowerName) const;
};

struct Request
{
    QByteArray method = "GET";
    QString path;                 // path and query, e.g. "/rest/v1/norvo_documents?select=path"
    QByteArray body;
    Headers headers;
    QByteArray apiKey;            // empty: the anon key
    QByteArray bearer;            // empty: no Authorization header
    bool noApiKey = false;
};

HttpResult http(const Request &request);
HttpResult get(const QString &path, const QByteArray &bearer = {});
HttpResult postJson(const QString &path, const QJsonValue &body, const QByteArray &bearer = {}, Headers headers = {});

// Test controls.
void reset();
QJsonObject createUser(const QString &email, const QString &password, const QJsonObject &metadata = {});
void seedDocument(const QString &collection, const QString &id, const QJsonObject &data);
// queryContains: only requests whose decoded query holds it ("collection_path=eq.grades") fail, so a
// live list's read arriving meanwhile is served as usual.
void failNext(const QString &route, int count, int status, const QByteArray &method = {},
              const QString &queryContains = {});
// The next count requests to route get status with exactly this body (empty included), unserved.
void answerNext(const QString &route, int count, int status, const QByteArray &body, const QByteArray &method = {});
// The next count requests to route are served as usual, and answered delayMs later.
void delayNext(const QString &route, int count, qint64 delayMs, const QByteArray &method = {});
// What reached the media upload service since the last reset, oldest first: {method, path,
// headers: {lower-cased name: value}, bytes, body (base64), status}.
QJsonArray mediaRequests();
QJsonArray pushes();
void dropRealtimeSockets();
void setOptions(const QJsonObject &options);
// Access rules that let any signed-in account do these operations on collections only tests use,
// until the next reset.
void openCollections(const QStringList &collections,
                     const QStringList &operations = {QStringLiteral("read"), QStringLiteral("create"),
                                                      QStringLiteral("update"), QStringLiteral("delete")}); // {"requireEmailConfirmation": bool, "jwtLifetimeSeconds": n}

// Password sign-in over plain HTTP; the session object, or an empty object on failure.
QJsonObject signIn(const QString &email, const QString &password);

} // namespace StandIn

// Base of every test that talks to the stand-in: its data is reset before each case.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override { StandIn::reset(); }
};
