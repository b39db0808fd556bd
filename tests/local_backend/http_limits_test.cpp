// Size limits of the stand-in's HTTP surface: checked on the request line, the headers and the
// declared or streamed body before anything is kept, with the server's memory staying flat.
#include "backend_probe.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Resident memory of the stand-in's process, in kB, from /proc.
qint64 serverRssKb()
{
    QFile pidFile(StandIn::env().dir + u"/server.pid.txt"_s);
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    QFile status(u"/proc/"_s + QString::fromLatin1(pidFile.readAll().trimmed()) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A matching line looks like "VmRSS:    51234 kB": mid(6) drops the label, trimmed() the
    // padding, and the first word left is the number, here 51234.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

struct RawAnswer
{
    QByteArray bytes;   // everything the server sent until it closed or the answer was whole
    // "HTTP/1.1 " is nine characters long, so the three from index 9 are the code: "HTTP/1.1 413
    // ..." gives 413. An empty or foreign answer gives 0, which equals no status a test expects.
    // With several answers in bytes, this is the first one's.
    int status() const { return bytes.startsWith("HTTP/1.1 ") ? bytes.mid(9, 3).toInt() : 0; }
    QByteArray body() const { return bytes.mid(bytes.indexOf("\r\n\r\n") + 4); }
};

// Sends a head by hand, then streamBytes of body (raw, or as 1 MB chunks), and reads the answer
// meanwhile; reads on until the server closes when untilClosed is set.
RawAnswer send(const QByteArray &head, qint64 streamBytes, bool chunked, bool untilClosed = false)
{
    // A raw socket lets a test announce one length and send another, or stop in the middle of a
    // body.
    const QUrl base(StandIn::env().url);
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    RawAnswer answer;
    // Without a connection the answer stays empty, so its status() is 0 and the caller's check
    // fails.
    if (!socket.waitForConnected(10000))
        return answer;
    socket.write(head);
    const QByteArray piece(1024 * 1024, 'x');
    // The body goes out in whole pieces of 1 MB, so 64 MB takes 64 rounds, and a server that
    // closes early ends the loop. In chunked mode no closing zero-length chunk follows: the body
    // never ends by itself, and a refusal has to come while it is still growing.
    for (qint64 sent = 0; sent < streamBytes && socket.state() == QAbstractSocket::ConnectedState; sent += piece.size()) {
        // The chunk size is written in hexadecimal, as the chunked encoding wants it: 1048576
        // bytes become "100000".
        if (chunked)
            socket.write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        else
            socket.write(piece);
        // No event loop runs here, so this wait is what moves the buffered bytes out. Reading
        // after each piece collects an answer that arrives while the body is still under way.
        socket.waitForBytesWritten(10000);
        answer.bytes += socket.readAll();
    }
    // The head of the answer and as much body as it announces, or everything until the close.
    while (socket.state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = answer.bytes.indexOf("\r\n\r\n");
        if (!untilClosed && end >= 0) {
            const QByteArray lower = answer.bytes.left(end).toLower();
            const qsizetype at = lower.indexOf("content-length:");
            // "content-length:" is 15 characters, so the number starts at at + 15 and runs to the
            // end of that header line. An answer without the header counts as having no body, and
            // its head alone completes it.
            const qint64 length = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (answer.bytes.size() - end - 4 >= length)
                break;
        }
        // Ten seconds of silence, or the server's close, ends the reading, so a server that never
        // answers can't hang the test.
        if (!socket.waitForReadyRead(10000))
            break;
        answer.bytes += socket.readAll();
    }
    // Bytes that arrived together with the close are still in the socket's buffer after the loop
    // has ended.
    answer.bytes += socket.readAll();
    return answer;
}

QByteArray headOf(const QByteArray &requestLine, const QByteArray &extraHeaders)
{
    // Each line in extraHeaders must bring its own line end, because the last "\r\n" here is the
    // blank line that closes the head. A body can be appended directly to the result.
    return requestLine + "\r\nHost: " + QUrl(StandIn::env().url).authority().toUtf8() + "\r\napikey: "
        + StandIn::env().serviceKey + "\r\nAuthorization: Bearer " + StandIn::env().serviceKey + "\r\n" + extraHeaders
        + "\r\n";
}

struct Oversized
{
    const char *name;
    QByteArray (*head)();
    qint64 streamBytes;
    bool chunked;
    int status;
};

// GoogleTest finds this overload by its argument type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const Oversized &c, std::ostream *os) { *os << c.name; }

class HttpLimits : public StandInTest, public ::testing::WithParamInterface<Oversized> {};

TEST_P(HttpLimits, RefusesBeforeKeepingAnythingWithMemoryStayingFlat)
{
    const qint64 before = serverRssKb();
    ASSERT_GT(before, 0);
    const RawAnswer answer = send(GetParam().head(), GetParam().streamBytes, GetParam().chunked);
    EXPECT_EQ(answer.status(), GetParam().status) << answer.bytes.left(300).toStdString();
    // An interim "100 Continue" would invite the client to send the very body that is to be
    // refused.
    EXPECT_FALSE(answer.bytes.contains("100 Continue"));
    EXPECT_FALSE(answer.body().isEmpty());
    // Up to 64 MB went out; none of it may stay in the server.
    EXPECT_LT(serverRssKb() - before, 24 * 1024) << "kB before: " << before;

    EXPECT_EQ(BackendProbe::count("norvo_documents"), 0);
    // Hidden entries are listed too, so a half-written temporary file with a leading dot would
    // also fail the check.
    EXPECT_TRUE(QDir(StandIn::env().dir + u"/storage"_s)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    // After the refusal the server must still answer an ordinary request on a new connection.
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path"_s).status, 200);
}

// The digit 1 stands in the path and in the document id and nowhere else, so replacing "1" by "2"
// yields a second valid row of the same 54 bytes.
const QByteArray kRow = R"({"path":"a/1","collection_path":"a","document_id":"1"})";

INSTANTIATE_TEST_SUITE_P(Requests, HttpLimits, ::testing::Values(
    Oversized{"RequestLineOver16KB", [] {
        return headOf("GET /rest/v1/norvo_documents?select=path&path=eq." + QByteArray(20000, 'a') + " HTTP/1.1", {});
    }, 0, false, 414},
    Oversized{"HugeUrl", [] {
        return headOf("GET /rest/v1/norvo_documents?select=" + QByteArray(2 * 1024 * 1024, 'a') + " HTTP/1.1", {});
    }, 0, false, 414},
    Oversized{"OneHeaderOver16KB", [] {
        // The request line is short here, so the limit that trips is the one on headers: 431 and
        // not 414.
        return headOf("GET /rest/v1/norvo_documents HTTP/1.1", "x-pad: " + QByteArray(20000, 'a') + "\r\n");
    }, 0, false, 431},
    Oversized{"ManySmallHeaders", [] {
        // The lines run from 9 bytes ("x-h0: v" and its line end) to 12, about 35 kB together. No
        // single header is large, so the refusal must come from their sum or their number.
        QByteArray many;
        for (int i = 0; i < 3000; ++i)
            many += "x-h" + QByteArray::number(i) + ": v\r\n";
        return headOf("GET /rest/v1/norvo_documents HTTP/1.1", many);
    }, 0, false, 431},
    Oversized{"RestBodyDeclaredOverTheLimit", [] {
        return headOf("POST /rest/v1/norvo_documents HTTP/1.1", "Content-Type: application/json\r\nContent-Length: 300000000\r\n");
    }, 64 * 1024 * 1024, false, 413},
    Oversized{"RestBodyDeclaredAndWaitingForContinue", [] {
        // Nothing is streamed, as a client waiting for the go-ahead would behave, so the head
        // alone must bring the 413.
        return headOf("POST /rest/v1/norvo_documents HTTP/1.1",
                      "Content-Type: application/json\r\nContent-Length: 300000000\r\nExpect: 100-continue\r\n");
    }, 0, false, 413},
    Oversized{"ChunkedRestBodyGrowingOverTheLimit", [] {
        // No length is announced, so the server can find the excess only by counting what arrives.
        return headOf("POST /rest/v1/norvo_documents HTTP/1.1", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n");
    }, 64 * 1024 * 1024, true, 413},
    Oversized{"FunctionBodyOverTheLimit", [] {
        // The announced 7000000 bytes are far fewer than in the other declared cases; the seven
        // pieces streamed make 7340032, slightly more than announced.
        return headOf("POST /functions/v1/send-notification-dovrane HTTP/1.1",
                      "Content-Type: application/json\r\nContent-Length: 7000000\r\n");
    }, 7 * 1024 * 1024, false, 413},
    Oversized{"UploadOverItsBucketLimit", [] {
        return headOf("POST /storage/v1/object/documents/big.bin HTTP/1.1",
                      "Content-Type: application/octet-stream\r\nContent-Length: 300000000\r\n");
    }, 64 * 1024 * 1024, false, 413},
    Oversized{"ChunkedUploadOverItsBucketLimit", [] {
        return headOf("POST /storage/v1/object/documents/big.bin HTTP/1.1",
                      "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n");
    }, 64 * 1024 * 1024, true, 413}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StandInTest, BodiesWithinTheLimitAreServedWhetherDeclaredOrChunked)
{
    const RawAnswer declared = send(headOf("POST /rest/v1/norvo_documents HTTP/1.1",
                                           "Content-Type: application/json\r\nContent-Length: "
                                               + QByteArray::number(kRow.size()) + "\r\n")
                                        + kRow,
                                    0, false);
    EXPECT_EQ(declared.status(), 201) << declared.bytes.toStdString();
    const QByteArray row2 = QByteArray(kRow).replace("1", "2");
    // The row is cut by hand into chunks of 10 and 44 bytes, sizes "a" and "2c", with the cut
    // inside the path's value; the server has to join them before it can parse the JSON. The
    // zero-length chunk ends the body.
    const RawAnswer chunked = send(headOf("POST /rest/v1/norvo_documents HTTP/1.1",
                                          "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")
                                       + QByteArray::number(10, 16) + "\r\n" + row2.left(10) + "\r\n"
                                       + QByteArray::number(row2.size() - 10, 16) + "\r\n" + row2.mid(10)
                                       + "\r\n0\r\n\r\n",
                                   0, false);
    EXPECT_EQ(chunked.status(), 201) << chunked.bytes.toStdString();
    EXPECT_EQ(BackendProbe::count("norvo_documents"), 2);
}

TEST_F(StandInTest, KeptAliveRequestsAreAnsweredInTurnOnOneConnection)
{
    // untilClosed is needed here, since send() would otherwise stop after the first whole answer.
    // The "Connection: close" on the third request then ends the reading without a ten-second
    // wait.
    const QByteArray get = headOf("GET /rest/v1/norvo_documents?select=path HTTP/1.1", {});
    // Three requests in one write; the last one closes.
    const RawAnswer answers = send(get + get + headOf("GET /rest/v1/norvo_documents?select=path HTTP/1.1", "Connection: close\r\n"),
                                   0, false, true);
    EXPECT_EQ(answers.bytes.count("HTTP/1.1 200 OK"), 3) << answers.bytes.toStdString();
}

} // namespace
