#include "jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray _mac(const QByteArray &data, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

// Unpadded base64url and nothing else: any other character, a dangling last character or unused
// bits that are not zero refuse the part, so that one token has exactly one spelling.
std::optional<QByteArray> _decode(const QByteArray &part)
{
    if (part.isEmpty() || part.size() % 4 == 1)
        return std::nullopt;
    for (const char c : part)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(part, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64(kBase64Url) != part)
        return std::nullopt;
    return decoded.decoded;
}

bool _equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = QJsonDocument(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}})
                                  .toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray body = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray signingInput = header + '.' + body;
    return signingInput + '.' + _mac(signingInput, secret).toBase64(kBase64Url);
}

std::optional<QJsonObject> verify(const QByteArray &token, const QByteArray &secret, QString *error)
{
    auto fail = [error](const char *why) -> std::optional<QJsonObject> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return fail("invalid JWT: unable to parse or verify signature, token is malformed");
    const auto headerBytes = _decode(parts[0]);
    const auto bodyBytes = _decode(parts[1]);
    const auto signature = _decode(parts[2]);
    if (!headerBytes || !bodyBytes || !signature)
        return fail("invalid JWT: unable to parse or verify signature, token is malformed");
    const auto header = QJsonDocument::fromJson(*headerBytes).object();
    if (header.value("alg").toString() != QLatin1String("HS256"))
        return fail("invalid JWT: unable to parse or verify signature, signing method is invalid");
    const QByteArray expected = _mac(parts[0] + '.' + parts[1], secret);
    if (!_equalConstantTime(expected, *signature))
        return fail("invalid JWT: unable to parse or verify signature, signature is invalid");
    const QJsonDocument doc = QJsonDocument::fromJson(*bodyBytes);
    if (!doc.isObject())
        return fail("invalid JWT: unable to parse or verify signature, token is malformed");
    const QJsonObject claims = doc.object();
    if (claims.contains("exp") && claims.value("exp").toInteger() <= QDateTime::currentSecsSinceEpoch())
        return fail("JWT expired");
    return claims;
}

QByteArray makeKey(const QByteArray &role, const QByteArray &secret)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return sign(QJsonObject{{"iss", "supabase"}, {"role", QString::fromLatin1(role)}, {"iat", now},
                            {"exp", now + qint64(10) * 365 * 24 * 3600}},
                secret);
}

} // namespace Jwt
