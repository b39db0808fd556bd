/*
 * Pairs two views of the same table, so a test can compare what a caller was told with what was
 * really stored. rest() goes through HTTP with the caller's token, while stored() and storedData()
 * query the database directly as its owner. pathFilter() and upsertBody() build the query and the
 * body that rest() sends.
 */
#pragma once

// The document table over REST as one caller sees it, and the stored documents past the rules.
#include "backend_probe.h"
#include "standin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace DocumentRest {

inline QString pathFilter(const QString &path)
{
    // The slash is encoded too: attendance/day-own becomes path=eq.attendance%2Fday-own.
    return QStringLiteral("path=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

inline StandIn::HttpResult rest(const QByteArray &method, const QString &query, const QByteArray &token,
                                const QByteArray &body = {})
{
    StandIn::Request r;
    r.method = method;
    r.path = QStringLiteral("/rest/v1/norvo_documents") + (query.isEmpty() ? QString() : QStringLiteral("?") + query);
    r.bearer = token;
    r.body = body;
    if (!body.isEmpty())
        r.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
    return StandIn::http(r);
}

// A stored document's data past the rules; empty when there is none.
inline QJsonObject storedData(const QString &path)
{
    // The path is pasted into the SQL text, so it must hold no single quote. A failed statement
    // yields error text that is not JSON, hence also an empty object.
    const QByteArray text = BackendProbe::sql("SELECT coalesce((SELECT data::text FROM public.norvo_documents WHERE path = '"
                                              + path.toUtf8() + "'), '{}')");
    return QJsonDocument::fromJson(text).object();
}

inline bool stored(const QString &path)
{
    // An error text converts to 0 and so reads as not stored.
    return BackendProbe::count("public.norvo_documents WHERE path = '" + path.toUtf8() + "'") == 1;
}

inline QByteArray upsertBody(const QString &collection, const QString &id, const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("path"), collection + u'/' + id},
                                     {QStringLiteral("collection_path"), collection},
                                     {QStringLiteral("document_id"), id},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

} // namespace DocumentRest
