#include "http_connection.h"

#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace {

// What the socket buffers at most before we read it: a head fits, and a body comes in pieces.
constexpr qint64 kSocketBufferBytes = 64 * 1024;
// After a refusal the client may still be sending its body; it is read and dropped this long.
constexpr int kDrainMs = 5000;
constexpr qsizetype kMaxChunkLine = 1024;

QByteArray _reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
    }
    return "Status";
}

bool _isToken(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (c <= 0x20 || c >= 0x7f || QByteArray("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

bool _hasToken(const QByteArray &list, const QByteArray &token)
{
    for (const QByteArray &part : list.split(','))
        if (part.trimmed().toLower() == token)
            return true;
    return false;
}

} // namespace

QByteArray HttpHead::header(const QByteArray &lowerName) const
{
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

HttpConnection::HttpConnection(QTcpSocket *socket, HttpHandler &handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(handler)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kSocketBufferBytes);
    // Status line, headers and body go out in one write, but a kept-alive client still waits for
    // its delayed ACK (about 40 ms) on mid-size answers without this.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
}

HttpConnection::~HttpConnection() = default;

QHostAddress HttpConnection::peer() const
{
    return m_socket ? m_socket->peerAddress() : QHostAddress();
}

void HttpConnection::finish()
{
    if (m_state == State::Done)
        return;
    m_state = State::Done;
    // An answer still being worked out is dropped when it comes.
    deleteLater();
}

void HttpConnection::process()
{
    if (!m_socket)
        return;
    if (m_state == State::Draining) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    while (m_state == State::Head || m_state == State::Body) {
        const bool progressed = m_state == State::Head ? readHead() : readBody();
        if (!progressed)
            return;
    }
}

bool HttpConnection::readHead()
{
    // Blank lines before a request are allowed.
    while (m_socket->bytesAvailable() >= 2 && m_socket->peek(2) == "\r\n")
        m_socket->skip(2);
    const QByteArray seen = m_socket->peek(kMaxHeadBytes + 4);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxHeadBytes) {
        if (seen.size() <= kMaxHeadBytes && end < 0)
            return false; // more to come
        const qsizetype lineEnd = seen.indexOf("\r\n");
        if (lineEnd < 0 || lineEnd > kMaxHeadBytes)
            refuse(ApiResponse::message(414, QStringLiteral("The request line is longer than %1 bytes").arg(kMaxHeadBytes)));
        else
            refuse(ApiResponse::message(431, QStringLiteral("The request headers are larger than %1 bytes").arg(kMaxHeadBytes)));
        return false;
    }

    HttpHead head;
    const QList<QByteArray> lines = seen.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !_isToken(requestLine[0]) || !requestLine[1].startsWith('/')
        || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(ApiResponse::message(400, QStringLiteral("Malformed request line")));
        return false;
    }
    head.method = requestLine[0].toUpper();
    head.target = requestLine[1];
    head.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !_isToken(line.left(colon))) {
            refuse(ApiResponse::message(400, QStringLiteral("Malformed header line")));
            return false;
        }
        head.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }

    const HeadDecision decision = m_handler.decide(head);
    if (decision.kind == HeadDecision::Kind::Upgrade) {
        // The handshake stays unread: the WebSocket server reads it itself.
        disconnect(m_socket, nullptr, this, nullptr);
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->setParent(nullptr);
        socket->setReadBufferSize(0);
        m_state = State::Done;
        m_handler.upgrade(socket);
        deleteLater();
        return false;
    }
    m_socket->skip(end + 4);
    m_head = std::move(head);
    m_headRequest = m_head.method == "HEAD";
    const QByteArray connection = m_head.header("connection");
    m_keepAlive = m_head.version == "HTTP/1.1" ? !_hasToken(connection, "close") : _hasToken(connection, "keep-alive");
    if (decision.kind == HeadDecision::Kind::Refuse) {
        refuse(decision.refusal);
        return false;
    }

    m_limit = decision.bodyLimit;
    m_body.clear();
    const QByteArray encoding = m_head.header("transfer-encoding").toLower();
    const QList<QByteArray> lengths = [this] {
        QList<QByteArray> out;
        for (const auto &h : m_head.headers)
            if (h.first == "content-length")
                out << h.second;
        return out;
    }();
    m_chunked = !encoding.isEmpty();
    if (m_chunked && (encoding != "chunked" || !lengths.isEmpty())) {
        refuse(ApiResponse::message(400, QStringLiteral("Only a chunked transfer encoding without a length is served")));
        return false;
    }
    m_remaining = 0;
    if (!lengths.isEmpty()) {
        bool ok = true;
        for (const QByteArray &l : lengths) {
            bool one = false;
            const qint64 n = l.toLongLong(&one);
            ok = ok && one && n >= 0 && l == lengths.first();
            m_remaining = n;
        }
        if (!ok) {
            refuse(ApiResponse::message(400, QStringLiteral("Invalid Content-Length")));
            return false;
        }
    }
    m_tooLarge = decision.refusal;
    if (!m_chunked && m_remaining > m_limit) {
        refuse(m_tooLarge);
        return false;
    }
    m_chunkLeft = -1;
    if (_hasToken(m_head.header("expect"), "100-continue") && (m_chunked || m_remaining > 0))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_state = State::Body;
    return true;
}

bool HttpConnection::readBody()
{
    if (m_chunked) {
        if (!readChunked())
            return false;
    } else {
        if (m_remaining > 0) {
            const QByteArray piece = m_socket->read(m_remaining);
            m_remaining -= piece.size();
            m_body += piece;
        }
        if (m_remaining > 0)
            return false;
    }
    m_state = State::Handling;
    m_handler.handle(this, std::move(m_head), std::exchange(m_body, {}));
    return false;
}

// Reads what has come of a chunked body; true once the last chunk and the trailers are in.
bool HttpConnection::readChunked()
{
    while (true) {
        if (m_chunkLeft > 0) {
            const QByteArray piece = m_socket->read(m_chunkLeft);
            if (piece.isEmpty())
                return false;
            m_chunkLeft -= piece.size();
            m_body += piece;
            if (m_body.size() > m_limit) {
                m_body.clear();
                refuse(m_tooLarge);
                return false;
            }
            if (m_chunkLeft == 0)
                m_chunkLeft = -3; // the CRLF after the data
            continue;
        }
        const QByteArray seen = m_socket->peek(kMaxChunkLine);
        const qsizetype eol = seen.indexOf("\r\n");
        if (eol < 0) {
            if (seen.size() >= kMaxChunkLine)
                refuse(ApiResponse::message(400, QStringLiteral("Malformed chunked body")));
            return false;
        }
        const QByteArray line = seen.left(eol);
        m_socket->skip(eol + 2);
        if (m_chunkLeft == -3) {
            if (!line.isEmpty()) {
                refuse(ApiResponse::message(400, QStringLiteral("Malformed chunked body")));
                return false;
            }
            m_chunkLeft = -1;
        } else if (m_chunkLeft == -2) {
            if (line.isEmpty())
                return true; // end of the trailers
        } else {
            bool ok = false;
            const QByteArray size = line.split(';').first().trimmed();
            const qint64 n = size.toLongLong(&ok, 16);
            if (!ok || n < 0 || size.size() > 15) {
                refuse(ApiResponse::message(400, QStringLiteral("Malformed chunked body")));
                return false;
            }
            if (m_body.size() + n > m_limit) {
                m_body.clear();
                refuse(m_tooLarge);
                return false;
            }
            m_chunkLeft = n == 0 ? -2 : n;
        }
    }
}

void HttpConnection::respond(const ApiResponse &response)
{
    if (!m_socket || m_state != State::Handling)
        return;
    write(response, !m_keepAlive);
    if (!m_keepAlive) {
        m_state = State::Done;
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Head;
    // A request that came while we answered is already in the buffer.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::write(const ApiResponse &response, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + _reason(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto &h : response.headers) {
        out += h.first + ": " + h.second + "\r\n";
        hasLength = hasLength || h.first.toLower() == "content-length";
    }
    if (!hasLength)
        out += "content-length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (close)
        out += "connection: close\r\n";
    out += "\r\n";
    if (!m_headRequest)
        out += response.body;
    m_socket->write(out);
}

void HttpConnection::refuse(const ApiResponse &response)
{
    m_body.clear();
    m_headRequest = false;
    write(response, true);
    m_state = State::Draining;
    m_socket->setReadBufferSize(kSocketBufferBytes);
    m_socket->skip(m_socket->bytesAvailable());
    // Closing with unread input would reset the connection before the client reads the answer:
    // end our side once the answer is out, and drop what still comes for a while.
    QTcpSocket *socket = m_socket;
    auto shutDownWhenSent = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(m_socket, &QTcpSocket::bytesWritten, this, shutDownWhenSent);
    m_socket->flush();
    shutDownWhenSent();
    m_drainTimer = new QTimer(this);
    m_drainTimer->setSingleShot(true);
    connect(m_drainTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
    m_drainTimer->start(kDrainMs);
}
