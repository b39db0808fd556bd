#pragma once

#include "backend_error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <QCoroTask>
#include <functional>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QString path;              // e.g. "/rest/v1/norvo_documents"
    QByteArray query;          // already percent-encoded, without "?"
    QByteArray body;
    HttpHeaders headers;
    QByteArray bearer;         // empty: the transport's token source, else the public key
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    HttpHeaders headers;       // names lower-cased

    bool ok() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &lowerName) const;
    bool isJson() const;
    // The backend's error of a non-2xx answer: its message (msg, message, error_description or error)
    // and code (error_code or code), with the status and the raw body.
    NorvoBackendError toError() const;
};

// HTTP/1.1 to the backend: every request carries the public key and a bearer token. Only an answer
// with a status reaches the caller; no answer at all raises NorvoBackendError(0, ..., "network_error")
// with a text that names no host.
class HttpTransport : public QObject
{
    Q_OBJECT
public:
    using TokenSource = std::function<QCoro::Task<QByteArray>()>;

    HttpTransport(QUrl baseUrl, QByteArray apiKey, QNetworkAccessManager *network, QObject *parent = nullptr);

    // Supplies the bearer of requests that name none (the signed-in user's token; empty: the key).
    void setTokenSource(TokenSource source) { m_tokenSource = std::move(source); }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    const QUrl &baseUrl() const { return m_baseUrl; }
    const QByteArray &apiKey() const { return m_apiKey; }

    // How many requests this process has handed to the network (benchmarks count reads with it).
    static quint64 requestsSent();
    // How many requests still wait for their answer (tests wait for a screen's loads with it).
    static int requestsInFlight();

    // The one text the user reads whenever the server cannot be reached.
    static QString networkErrorText();
    // The error of a request that got no answer at all.
    static NorvoBackendError networkFailure();

private:
    QUrl m_baseUrl;
    QByteArray m_apiKey;
    QPointer<QNetworkAccessManager> m_network;
    TokenSource m_tokenSource;
};
