#include "api.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray ApiRequest::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

QList<QByteArray> ApiRequest::headerValues(const QByteArray &lowerName) const
{
    QList<QByteArray> out;
    for (const auto &h : headers)
        if (h.first == lowerName)
            out << h.second;
    return out;
}

QStringList ApiRequest::queryValues(const QString &name) const
{
    QStringList out;
    for (const auto &item : query.queryItems(QUrl::FullyEncoded))
        if (QUrl::fromPercentEncoding(item.first.toUtf8()) == name)
            out << QUrl::fromPercentEncoding(item.second.toUtf8().replace('+', ' '));
    return out;
}

QString ApiRequest::queryValue(const QString &name) const
{
    const QStringList all = queryValues(name);
    return all.isEmpty() ? QString() : all.last();
}

ApiResponse ApiResponse::json(int status, const QJsonValue &value)
{
    QByteArray body;
    if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isNull() || value.isUndefined())
        body = "null";
    else {
        // a scalar: wrap it in an array and cut the brackets off
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        body = wrapped.mid(1, wrapped.size() - 2);
    }
    return rawJson(status, body);
}

ApiResponse ApiResponse::rawJson(int status, QByteArray body)
{
    ApiResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

ApiResponse ApiResponse::empty(int status)
{
    ApiResponse r;
    r.status = status;
    return r;
}

ApiResponse ApiResponse::restError(int status, const QString &code, const QString &message,
                                   const QJsonValue &details, const QJsonValue &hint)
{
    return json(status, QJsonObject{{"code", code}, {"message", message}, {"details", details}, {"hint", hint}});
}

ApiResponse ApiResponse::authError(int status, const QString &errorCode, const QString &message,
                                   const QJsonObject &extra)
{
    QJsonObject body{{"code", status}, {"error_code", errorCode}, {"msg", message}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return json(status, body);
}

ApiResponse ApiResponse::message(int status, const QString &text)
{
    return json(status, QJsonObject{{"message", text}});
}
