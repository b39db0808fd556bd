#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// A signed-in session of the auth service.
struct AuthSession
{
    QByteArray accessToken;
    QString tokenType;
    QString refreshToken;
    qint64 expiresIn = 0;      // seconds, as the service gave it
    qint64 expiresAtMs = 0;    // our clock, milliseconds since the epoch
    QVariantMap user;          // the service's user object: id, email, user_metadata, ...

    bool isNull() const { return accessToken.isEmpty(); }
    QString userId() const { return user.value(QStringLiteral("id")).toString(); }

    // The service's session answer; expiry counted on our clock from expires_in (expires_at when absent).
    static AuthSession fromAnswer(const QVariantMap &answer, qint64 nowMs);
    // The stored form (the service's field names) and back.
    QVariantMap toStored() const;
    static AuthSession fromStored(const QVariantMap &stored);
};
