#include "rest_client.h"

#include "backend_error.h"
#include "http_transport.h"
#include "json_codec.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

RestClient::RestClient(HttpTransport *transport, QObject *parent) : QObject(parent), m_transport(transport)
{
}

RestQuery RestClient::from(const QString &table, const QString &uniqueKey) const
{
    return RestQuery(m_transport, table, uniqueKey);
}

QCoro::Task<QVariant> RestClient::rpc(QString name, QVariantMap arguments, QByteArray bearer)
{
    // The name becomes part of the path: plain identifiers only.
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    if (!identifier.match(name).hasMatch())
        throw NorvoBackendError(0, u"Invalid remote procedure name"_s, u"invalid_request"_s);
    if (!m_transport)
        throw NorvoBackendError(0, HttpTransport::networkErrorText(), u"network_error"_s);
    HttpRequest request;
    request.method = "POST";
    request.path = u"/rest/v1/rpc/"_s + name;
    request.body = NorvoJson::serialize(arguments);
    request.bearer = std::move(bearer);
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    if (response.body.trimmed().isEmpty())
        co_return QVariant();
    co_return NorvoJson::parse(response.body);
}
