#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// HS256 tokens as the hosted service issues them.
namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

// The claims of a token whose signature is ours and which has not expired; otherwise nothing,
// with the reason in error ("JWT expired", "invalid JWT").
std::optional<QJsonObject> verify(const QByteArray &token, const QByteArray &secret, QString *error = nullptr);

// A long-lived key for a role ("anon" or "service_role"), as the hosted project's keys are.
QByteArray makeKey(const QByteArray &role, const QByteArray &secret);

} // namespace Jwt
