#pragma once

#include "api.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpSocket;
class QTimer;

// The request line and headers of one HTTP/1.1 request, as read before any of its body.
struct HttpHead
{
    QByteArray method;
    QByteArray target;  // origin-form, still percent-encoded
    QByteArray version; // "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased

    QByteArray header(const QByteArray &lowerName) const;
};

// What the server makes of a request head before any body is read.
struct HeadDecision
{
    enum class Kind { ReadBody, Refuse, Upgrade };
    Kind kind = Kind::ReadBody;
    qint64 bodyLimit = 0;  // ReadBody: most body bytes the request may carry
    // Refuse: the one answer, after which the connection closes; ReadBody: the answer to a body
    // over the limit.
    ApiResponse refusal;
};

// Decides on heads and answers whole requests; the connection calls it from the event loop.
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;
    virtual HeadDecision decide(const HttpHead &head) = 0;
    // The socket goes to the WebSocket server with the handshake still unread.
    virtual void upgrade(QTcpSocket *socket) = 0;
    // A whole request; the answer comes later through HttpConnection::respond, on the event loop.
    virtual void handle(class HttpConnection *connection, HttpHead head, QByteArray body) = 0;
};

// One client connection: reads heads and bodies within their limits before anything is kept,
// one request at a time, and writes the answers. Over a limit the answer is the one refusal, the
// rest of what the client sends is read and dropped, and the connection closes.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    HttpConnection(QTcpSocket *socket, HttpHandler &handler, QObject *parent = nullptr);
    ~HttpConnection() override;

    QHostAddress peer() const;
    // The answer of the request handed out last; HEAD answers carry no body.
    void respond(const ApiResponse &response);

private:
    enum class State { Head, Body, Handling, Draining, Done };

    void process();
    bool readHead();
    bool readBody();
    bool readChunked();
    void refuse(const ApiResponse &response);
    void write(const ApiResponse &response, bool close);
    void finish();

    QTcpSocket *m_socket;
    HttpHandler &m_handler;
    State m_state = State::Head;
    HttpHead m_head;
    QByteArray m_body;
    qint64 m_limit = 0;
    ApiResponse m_tooLarge;
    qint64 m_remaining = 0;     // body bytes still to come (Content-Length)
    bool m_chunked = false;
    qint64 m_chunkLeft = -1;    // -1: a chunk-size line comes next
    bool m_keepAlive = true;
    bool m_headRequest = false;
    QTimer *m_drainTimer = nullptr;
};
