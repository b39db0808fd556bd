#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "database.h"
#include "document_statistics.h"
#include "rate_limiter.h"

#include <QJsonDocument>

// Who makes a request: taken from the Bearer token, else from the public key.
struct Caller
{
    enum class Role { Anon, Authenticated, Service };
    Role role = Role::Anon;
    QString userId;      // the token's "sub"; empty for keys
    QString email;
    QString sessionId;
    QJsonObject claims;  // the verified claims of the token in force
    QByteArray token;    // the token in force (key or user token)
    QString tokenError;  // a Bearer token was sent but refused ("JWT expired", ...)

    bool isUser() const { return role == Role::Authenticated && !userId.isEmpty(); }
    QByteArray roleName() const
    {
        switch (role) {
        case Role::Service: return "service_role";
        case Role::Authenticated: return "authenticated";
        case Role::Anon: break;
        }
        return "anon";
    }
};

struct ApiRequest
{
    QByteArray method;               // upper case
    QString path;                    // decoded path, e.g. "/rest/v1/norvo_documents"
    QByteArray rawPath;              // path as sent, still percent-encoded
    QUrl url;
    QUrlQuery query;                 // raw query items (values still percent-encoded: use queryValue)
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;
    QHostAddress peer;
    Caller caller;

    QByteArray header(const QByteArray &lowerName) const;
    QList<QByteArray> headerValues(const QByteArray &lowerName) const;
    // Every value of one query parameter, fully decoded, in the order sent.
    QStringList queryValues(const QString &name) const;
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const { return query.hasQueryItem(name); }
};

struct ApiResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 delayMs = 0; // test controls: the answer leaves this much later

    static ApiResponse json(int status, const QJsonValue &value);
    static ApiResponse rawJson(int status, QByteArray body);
    static ApiResponse empty(int status);
    // {code, message, details, hint}: the REST dialect's error body.
    static ApiResponse restError(int status, const QString &code, const QString &message,
                                 const QJsonValue &details = QJsonValue::Null, const QJsonValue &hint = QJsonValue::Null);
    // The auth service's error body: {code, error_code, msg}.
    static ApiResponse authError(int status, const QString &errorCode, const QString &message,
                                 const QJsonObject &extra = {});
    // Edge functions, storage and the gateway answer {message} or {error, message}.
    static ApiResponse message(int status, const QString &message);

    ApiResponse &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

// Options of the running server that the test controls may change.
struct BackendOptions
{
    QByteArray jwtSecret;
    qint64 jwtLifetimeSeconds = 3600;
    bool requireEmailConfirmation = false;
    qint64 refreshTokenReuseSeconds = 10;           // a rotated refresh token may come back this long
    bool testControls = false;
    QString storageDir;
    qint64 maxBodyBytes = 6 * 1024 * 1024;          // auth, rest, rpc, functions
    qint64 maxObjectBytes = 50 * 1024 * 1024;       // storage uploads
    qint64 maxStorageBodyBytes = 200 * 1024 * 1024; // storage uploads of installers
    qint64 realtimeSendBufferBytes = 16 * 1024 * 1024; // unsent bytes one realtime subscriber may hold
    // Realtime sockets (holding a channel) and channels of one account; far above what a client
    // opens (a few dozen channels per session, a few devices), they stop one account's runaway
    // from weighing on everyone else's changes.
    qint64 realtimeSocketsPerAccount = 20;
    qint64 realtimeChannelsPerAccount = 500;
    // Sign-ins and sign-ups per client address and window, as the hosted service allows them.
    qint64 authRateLimit = 30;
    qint64 authRateWindowSeconds = 300;
    // Longest a statement of one request may run, as the hosted service sets it per role.
    qint64 anonStatementTimeoutMs = 3000;
    qint64 userStatementTimeoutMs = 8000;
};

// What every module of the server shares.
struct BackendContext
{
    DatabaseHandle db; // the leased connection of the running request
    BackendOptions options;
    RateLimiter authRequests; // sign-ins and sign-ups per client address
    DocumentStatistics documentStatistics;
};

// Runs fn inside one transaction as the caller: the database role of the caller and its JWT
// claims are set for the transaction, so SQL functions and row policies see who calls.
// Rolls back when fn throws, and rethrows.
template<typename F>
auto runAsCaller(BackendContext &ctx, const Caller &caller, F &&fn) -> decltype(fn())
{
    ctx.db->begin();
    try {
        QJsonObject claims = caller.claims;
        if (!claims.contains("role"))
            claims.insert("role", QString::fromLatin1(caller.roleName()));
        // The service key is the server's own: no time-out, as on the hosted service.
        const qint64 timeoutMs = caller.role == Caller::Role::Anon ? ctx.options.anonStatementTimeoutMs
            : caller.role == Caller::Role::Authenticated          ? ctx.options.userStatementTimeoutMs
                                                                  : 0;
        ctx.db->exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                     "set_config('statement_timeout', $3, true)",
                     {caller.roleName(), QJsonDocument(claims).toJson(QJsonDocument::Compact),
                      QByteArray::number(timeoutMs)});
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            ctx.db->commit();
        } else {
            auto result = fn();
            ctx.db->commit();
            return result;
        }
    } catch (...) {
        ctx.db->rollback();
        throw;
    }
}
