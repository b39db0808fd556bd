#include "auth_session.h"

using namespace Qt::StringLiterals;

AuthSession AuthSession::fromAnswer(const QVariantMap &answer, qint64 nowMs)
{
    AuthSession s;
    s.accessToken = answer.value(u"access_token"_s).toString().toUtf8();
    s.tokenType = answer.value(u"token_type"_s).toString();
    s.refreshToken = answer.value(u"refresh_token"_s).toString();
    s.expiresIn = answer.value(u"expires_in"_s).toLongLong();
    s.user = answer.value(u"user"_s).toMap();
    if (s.expiresIn > 0)
        s.expiresAtMs = nowMs + s.expiresIn * 1000;
    else if (answer.value(u"expires_at"_s).toLongLong() > 0)
        s.expiresAtMs = answer.value(u"expires_at"_s).toLongLong() * 1000;
    return s;
}

QVariantMap AuthSession::toStored() const
{
    return {
        {u"access_token"_s, QString::fromUtf8(accessToken)},
        {u"token_type"_s, tokenType},
        {u"refresh_token"_s, refreshToken},
        {u"expires_in"_s, expiresIn},
        // Rounded down: a restored session is refreshed a little early rather than late.
        {u"expires_at"_s, expiresAtMs / 1000},
        {u"user"_s, user},
    };
}

AuthSession AuthSession::fromStored(const QVariantMap &stored)
{
    AuthSession s;
    s.accessToken = stored.value(u"access_token"_s).toString().toUtf8();
    s.tokenType = stored.value(u"token_type"_s).toString();
    s.refreshToken = stored.value(u"refresh_token"_s).toString();
    s.expiresIn = stored.value(u"expires_in"_s).toLongLong();
    s.expiresAtMs = stored.value(u"expires_at"_s).toLongLong() * 1000;
    s.user = stored.value(u"user"_s).toMap();
    return s;
}
