#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QCoroTask>

class HttpTransport;

struct FunctionResponse
{
    int status = 0;
    QVariant body;     // decoded JSON when the answer is JSON, else its text
};

// Edge functions of /functions/v1, called with the signed-in user's token.
class FunctionsClient : public QObject
{
    Q_OBJECT
public:
    explicit FunctionsClient(HttpTransport *transport, QObject *parent = nullptr);

    // POSTs body as JSON. A status outside 200..299 raises NorvoBackendError with the status, the
    // answer's message and the raw answer as body.
    QCoro::Task<FunctionResponse> invoke(QString name, QVariant body = QVariantMap());

private:
    QPointer<HttpTransport> m_transport;
};
