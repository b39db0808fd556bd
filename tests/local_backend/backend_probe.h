#pragma once

// Looks behind the stand-in's wire: direct SQL on its database, and tokens signed with its secret.
#include "standin.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <libpq-fe.h>

namespace BackendProbe {

// The first value of the first row of a statement run as the database owner; "<null>" for SQL null,
// "<error: ...>" when it fails.
inline QByteArray sql(const QByteArray &statement)
{
    PGconn *conn = PQconnectdb(StandIn::env().pgConn.toUtf8().constData());
    QByteArray out;
    if (PQstatus(conn) != CONNECTION_OK) {
        out = "<error: " + QByteArray(PQerrorMessage(conn)) + '>';
    } else {
        PGresult *res = PQexec(conn, statement.constData());
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            out = "<error: " + QByteArray(PQresultErrorMessage(res)).trimmed() + '>';
        else if (PQntuples(res) > 0 && PQnfields(res) > 0)
            out = PQgetisnull(res, 0, 0) ? QByteArray("<null>") : QByteArray(PQgetvalue(res, 0, 0));
        PQclear(res);
    }
    PQfinish(conn);
    return out;
}

inline qint64 count(const QByteArray &from)
{
    return sql("SELECT count(*) FROM " + from).toLongLong();
}

// An HS256 token over the given claims, signed with the stand-in's secret (or another one).
inline QByteArray signToken(const QJsonObject &claims, const QByteArray &secret = StandIn::env().jwtSecret)
{
    constexpr auto enc = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray head = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(enc);
    const QByteArray body = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(enc);
    const QByteArray mac = QMessageAuthenticationCode::hash(head + '.' + body, secret, QCryptographicHash::Sha256);
    return head + '.' + body + '.' + mac.toBase64(enc);
}

// The claims of a token, unchecked.
inline QJsonObject claimsOf(const QByteArray &token)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

// A user token as the auth service issues them, for a user id, with exp relative to now.
inline QByteArray userToken(const QString &userId, qint64 expiresInSeconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return signToken(QJsonObject{{"sub", userId}, {"role", "authenticated"}, {"aud", "authenticated"},
                                 {"iat", now}, {"exp", now + expiresInSeconds}});
}

// One HTTP/1.1 request written by hand, for what QNetworkRequest cannot send (the same header
// twice). The apikey header is added.
inline StandIn::HttpResult rawRequest(const QByteArray &method, const QString &pathAndQuery,
                                      const StandIn::Headers &headers, const QByteArray &body)
{
    const QUrl base(StandIn::env().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    StandIn::HttpResult result;
    if (!socket.waitForConnected(10000)) {
        result.networkError = socket.errorString();
        return result;
    }
    QByteArray out = method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: " + base.authority().toUtf8()
        + "\r\nConnection: close\r\napikey: " + StandIn::env().anonKey + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    socket.write(out + "\r\n" + body);
    // Read the head, then as many body bytes as content-length announces.
    QByteArray in;
    qsizetype end = -1;
    qint64 length = -1;
    while (true) {
        if (end < 0 && (end = in.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = in.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
        if (end >= 0 && in.size() - end - 4 >= length)
            break;
        if (!socket.waitForReadyRead(10000))
            break;
        in += socket.readAll();
    }
    if (end < 0) {
        result.networkError = QStringLiteral("no answer");
        return result;
    }
    const QList<QByteArray> lines = in.left(end).split('\n');
    result.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            result.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    result.body = in.mid(end + 4);
    return result;
}

} // namespace BackendProbe
