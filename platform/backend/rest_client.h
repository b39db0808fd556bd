#pragma once

#include "rest_query.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QCoroTask>

class HttpTransport;

// The REST dialect of /rest/v1: table requests and remote procedures, on the signed-in user's behalf.
class RestClient : public QObject
{
    Q_OBJECT
public:
    explicit RestClient(HttpTransport *transport, QObject *parent = nullptr);

    // A request on a table; uniqueKey (a unique column such as "path") keeps paged reads stable.
    RestQuery from(const QString &table, const QString &uniqueKey = {}) const;

    // Calls the remote procedure with named arguments; its JSON value (null when it returns none).
    // bearer: the token of another account to call it as (an independent sign-in); empty: the
    // signed-in user's.
    QCoro::Task<QVariant> rpc(QString name, QVariantMap arguments = {}, QByteArray bearer = {});

private:
    QPointer<HttpTransport> m_transport;
};
