#pragma once
// A loopback tile service for the map tests and benchmarks: HTTP/1.1 on QTcpServer, answering
// "/<s>/light_all/<z>/<x>/<y>.png" with a generated 256 px PNG and recording every request. Header
// only, so that the test folders and the benchmarks take it without linking anything more.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>

class TestTileServer
{
public:
    struct Tile
    {
        int z = 0;
        int x = 0;
        int y = 0;
        friend bool operator==(const Tile &, const Tile &) = default;
    };

    struct Request
    {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
        bool answered = false;
        bool dropped = false; // the client closed the connection before the answer

        QByteArray header(const QByteArray &lowerName) const
        {
            for (const auto &h : headers) {
                if (h.first == lowerName)
                    return h.second;
            }
            return {};
        }
    };

    // How tiles look: one flat colour per tile (tests read pixels), or roads over a ground, which
    // makes files and decoding of a real basemap's order (benchmarks).
    enum class Look { Flat, Detailed };

    explicit TestTileServer(Look look = Look::Flat) : m_look(look), m_server(std::make_unique<QTcpServer>())
    {
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    ~TestTileServer()
    {
        // The sockets report their end while the records still stand.
        m_server.reset();
    }
    TestTileServer(const TestTileServer &) = delete;
    TestTileServer &operator=(const TestTileServer &) = delete;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // The address template the maps take: the sub-domain as the first folder.
    QString urlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{s}/light_all/{z}/{x}/{y}.png").arg(port());
    }

    const QList<Request> &requests() const { return m_requests; }
    QList<Tile> requestedTiles() const
    {
        QList<Tile> tiles;
        for (const Request &r : m_requests) {
            if (const auto tile = tileOf(r.path))
                tiles << *tile;
        }
        return tiles;
    }
    int answeredCount() const
    {
        int n = 0;
        for (const Request &r : m_requests)
            n += r.answered ? 1 : 0;
        return n;
    }
    void clearRequests() { m_requests.clear(); m_held.clear(); }

    // While holding, requests are recorded and left unanswered until release().
    void setHolding(bool holding) { m_holding = holding; }
    void release()
    {
        m_holding = false;
        const auto held = m_held;
        m_held.clear();
        for (const Held &h : held) {
            if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState)
                answer(h.socket, h.index);
        }
    }
    // Answers 404 to every tile while set.
    void setFailing(bool failing) { m_failing = failing; }

    static QColor colourOf(int z, int x, int y)
    {
        return QColor(40 + (x % 8) * 25, 40 + (y % 8) * 25, 40 + (z % 8) * 25);
    }

    // "/a/light_all/12/2591/1683.png" -> {12, 2591, 1683}
    static std::optional<Tile> tileOf(const QString &path)
    {
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() != 5 || parts.at(1) != QStringLiteral("light_all") || !parts.at(4).endsWith(QStringLiteral(".png")))
            return std::nullopt;
        bool okZ = false, okX = false, okY = false;
        const Tile tile{parts.at(2).toInt(&okZ), parts.at(3).toInt(&okX), parts.at(4).chopped(4).toInt(&okY)};
        if (!okZ || !okX || !okY)
            return std::nullopt;
        return tile;
    }

    QByteArray pngOf(const Tile &tile)
    {
        const QString key = QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
        auto found = m_pngs.constFind(key);
        if (found != m_pngs.constEnd())
            return *found;
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(colourOf(tile.z, tile.x, tile.y));
        if (m_look == Look::Detailed)
            drawRoads(image, tile);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_pngs.insert(key, bytes);
        return bytes;
    }

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        qsizetype index = 0;
    };

    static void drawRoads(QImage &image, const Tile &tile)
    {
        QRandomGenerator random(quint32(tile.z * 7919 + tile.x * 104729 + tile.y * 1299709));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        image.fill(QColor(0xF2, 0xEF, 0xE9));
        for (int i = 0; i < 40; ++i) {
            const QPointF a(random.bounded(256), random.bounded(256)), b(random.bounded(256), random.bounded(256));
            painter.setPen(QPen(QColor(0xD0 + random.bounded(40), 0xD0 + random.bounded(40), 0xD0), 1 + random.bounded(5)));
            painter.drawLine(a, b);
        }
        painter.setPen(QColor(0x70, 0x70, 0x70));
        for (int i = 0; i < 6; ++i)
            painter.drawText(QPointF(random.bounded(200), random.bounded(240) + 12), QStringLiteral("شارع %1").arg(i));
    }

    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                for (const Held &h : m_held) {
                    if (h.socket == socket && !m_requests[h.index].answered)
                        m_requests[h.index].dropped = true;
                }
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            buffer.remove(0, end + 4);
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = QString::fromUtf8(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
            }
            m_requests.append(request);
            const qsizetype index = m_requests.size() - 1;
            if (m_holding)
                m_held.append({socket, index});
            else
                answer(socket, index);
        }
    }

    void answer(QTcpSocket *socket, qsizetype index)
    {
        Request &request = m_requests[index];
        const auto tile = tileOf(request.path);
        QByteArray head;
        QByteArray body;
        if (!tile || m_failing || request.method != "GET") {
            body = "no such tile";
            head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
        } else {
            body = pngOf(*tile);
            head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: public, max-age=604800\r\n";
        }
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
        socket->write(head + body);
        request.answered = true;
    }

    Look m_look;
    std::unique_ptr<QTcpServer> m_server;
    QList<Request> m_requests;
    QList<Held> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, QByteArray> m_pngs;
    bool m_holding = false;
    bool m_failing = false;
};
