#include "functions_client.h"

#include "backend_error.h"
#include "http_transport.h"
#include "json_codec.h"

#include <QUrl>

using namespace Qt::StringLiterals;

FunctionsClient::FunctionsClient(HttpTransport *transport, QObject *parent) : QObject(parent), m_transport(transport)
{
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, QVariant body)
{
    if (name.isEmpty() || name.contains(u'/'))
        throw NorvoBackendError(0, u"Invalid function name"_s, u"invalid_request"_s);
    if (!m_transport)
        throw NorvoBackendError(0, HttpTransport::networkErrorText(), u"network_error"_s);
    HttpRequest request;
    request.method = "POST";
    request.path = u"/functions/v1/"_s + QString::fromLatin1(QUrl::toPercentEncoding(name));
    request.body = NorvoJson::serialize(body);
    request.headers = {{"Content-Type", "application/json"}};
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    FunctionResponse result;
    result.status = response.status;
    if (response.isJson()) {
        try {
            result.body = response.body.trimmed().isEmpty() ? QVariant() : NorvoJson::parse(response.body);
        } catch (const NorvoBackendError &) {
            result.body = QString::fromUtf8(response.body);
        }
    } else {
        result.body = QString::fromUtf8(response.body);
    }
    co_return result;
}
