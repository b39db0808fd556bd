#pragma once

#include <QByteArray>
#include <QVariant>

// JSON in and out of the backend. Unlike QJsonDocument it keeps integers and doubles apart across a
// round trip (5 stays 5, 5.0 stays 5.0) and writes date-times as UTC ISO-8601 text with three digits of
// milliseconds, three more of microseconds only when not zero, and "Z".
//
// Values: null (QVariant()), bool, qint64, double, QString, QVariantList, QVariantMap; QDateTime on
// output only. Anything else is written as its text form.
namespace NorvoJson {

// Throws NorvoBackendError (status 0, code "invalid_json") on malformed input.
QVariant parse(const QByteArray &json);
QByteArray serialize(const QVariant &value);

// "2026-12-15T04:05:06.123Z", or "...06.123456Z" when the microseconds are not zero; microseconds is
// the part below the millisecond (0..999), which QDateTime does not hold.
QString isoUtc(const QDateTime &time, int microseconds = 0);

} // namespace NorvoJson
