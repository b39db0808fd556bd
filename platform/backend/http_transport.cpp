#include "http_transport.h"

#include "json_codec.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QCoroNetworkReply>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTransferTimeoutMs = 30000;

QString textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (!v.isValid() || v.isNull())
        return {};
    return QString::fromUtf8(NorvoJson::serialize(v));
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

bool HttpResponse::isJson() const
{
    const QByteArray type = header("content-type").toLower();
    return type.startsWith("application/json") || type.contains("+json");
}

NorvoBackendError HttpResponse::toError() const
{
    QString message;
    QString code;
    try {
        const QVariant parsed = body.trimmed().isEmpty() ? QVariant() : NorvoJson::parse(body);
        const QVariantMap map = parsed.toMap();
        for (const char *key : {"msg", "message", "error_description", "error"}) {
            const QString text = textOf(map.value(QLatin1StringView(key)));
            if (!text.isEmpty()) {
                message = text;
                break;
            }
        }
        for (const char *key : {"error_code", "code"}) {
            const QString text = textOf(map.value(QLatin1StringView(key)));
            if (!text.isEmpty()) {
                code = text;
                break;
            }
        }
        if (parsed.typeId() == QMetaType::QString)
            message = parsed.toString();
    } catch (const NorvoBackendError &) {
        // Not JSON: the text itself, when it is short enough to be a message.
        const QString text = QString::fromUtf8(body).trimmed();
        if (text.size() <= 500)
            message = text;
    }
    if (message.isEmpty())
        message = u"HTTP %1"_s.arg(status);
    return NorvoBackendError(status, message, code, body);
}

HttpTransport::HttpTransport(QUrl baseUrl, QByteArray apiKey, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_apiKey(std::move(apiKey)), m_network(network)
{
}

NorvoBackendError HttpTransport::networkFailure()
{
    return NorvoBackendError(0, networkErrorText(), u"network_error"_s);
}

QString HttpTransport::networkErrorText()
{
    return u"تعذر الاتصال بالخادم، تحقق من الاتصال ثم أعد المحاولة"_s;
}

namespace {
std::atomic<quint64> httpRequestsSent{0};
std::atomic<int> httpRequestsOpen{0};
} // namespace

quint64 HttpTransport::requestsSent()
{
    return httpRequestsSent.load();
}

int HttpTransport::requestsInFlight()
{
    return httpRequestsOpen.load();
}

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request)
{
    httpRequestsSent.fetch_add(1);
    httpRequestsOpen.fetch_add(1);
    const auto answered = qScopeGuard([] { httpRequestsOpen.fetch_sub(1); });
    QPointer<HttpTransport> self(this);
    QByteArray bearer = request.bearer;
    if (bearer.isEmpty() && m_tokenSource)
        bearer = co_await m_tokenSource();
    if (!self || !m_network)
        throw networkFailure();
    if (bearer.isEmpty())
        bearer = m_apiKey;

    QUrl url = m_baseUrl;
    url.setPath(m_baseUrl.path() + request.path, QUrl::TolerantMode); // request.path is percent-encoded
    if (!request.query.isEmpty())
        url.setQuery(QString::fromLatin1(request.query), QUrl::StrictMode);

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // An API answer never redirects; following one would carry the key and token elsewhere.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(kTransferTimeoutMs);
    req.setRawHeader("apikey", m_apiKey);
    req.setRawHeader("Authorization", "Bearer " + bearer);
    bool hasType = false;
    for (const auto &h : request.headers) {
        req.setRawHeader(h.first, h.second);
        hasType = hasType || h.first.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType && (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT"))
        req.setRawHeader("Content-Type", "application/json");

    QNetworkReply *reply = nullptr;
    if (request.method == "GET")
        reply = m_network->get(req);
    else if (request.method == "DELETE" && request.body.isEmpty())
        reply = m_network->deleteResource(req);
    else if (request.method == "POST")
        reply = m_network->post(req, request.body);
    else if (request.method == "PUT")
        reply = m_network->put(req, request.body);
    else
        reply = m_network->sendCustomRequest(req, request.method, request.body);
    QPointer<QNetworkReply> replyAlive(reply);
    const auto cleanup = qScopeGuard([replyAlive] {
        if (replyAlive)
            replyAlive->deleteLater();
    });

    co_await reply;
    if (!replyAlive)
        throw networkFailure();

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.status == 0) {
        // Qt's own text names the host and port; keep it out of what users see.
        qDebug().noquote() << "HttpTransport:" << "no answer, error" << int(reply->error());
        throw networkFailure();
    }
    response.body = reply->readAll();
    const auto pairs = reply->rawHeaderPairs();
    response.headers.reserve(pairs.size());
    for (const auto &h : pairs)
        response.headers.append({h.first.toLower(), h.second});
    co_return response;
}
