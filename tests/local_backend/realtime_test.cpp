// The realtime surface: Phoenix channel frames over a real WebSocket, changes written by SQL.
#include "backend_probe.h"
#include "standin.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The upper bound of a wait, not a delay: waitUntil() returns as soon as its condition holds, so a
// larger value costs time only in a test that fails.
constexpr int kHangMs = 10000;

// One channel message, the same for both framings, so the tests never look at how it was encoded.
// The order of the fields matters: take() fills them by position, in the order of the array
// framing.
struct Frame
{
    // Both refs stay QJsonValue because they may be null on the wire. A joinRef taken from a reply
    // can be pushed back unchanged and compared directly with that of a later frame.
    QJsonValue joinRef;
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonObject payload;

    // A missing or non-text status gives an empty string, so a frame without one simply compares
    // unequal to "ok".
    QString status() const { return payload.value(u"status"_s).toString(); }
    QJsonObject response() const { return payload.value(u"response"_s).toObject(); }
    // The changed row and its metadata. The ids of the matching bindings lie beside it in the
    // payload, not inside it.
    QJsonObject data() const { return payload.value(u"data"_s).toObject(); }
};

// Runs the event loop until done() holds or the hang timeout passes.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kHangMs)
{
    // Most callers wait for something that may have arrived already, so the condition is asked
    // before an event loop is started.
    if (done())
        return true;
    // Socket callbacks run on this thread, so the nested loop is what lets frames arrive while the
    // test waits. Without it a condition over received frames could not change.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the context object of the single shot: if the condition ends the wait first,
    // destroying the loop also cancels this pending call, and nothing touches a dead loop later.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // The condition is asked once more instead of remembering why the loop ended, so one that
    // becomes true right at the timeout still counts. It therefore runs several times per wait and
    // must be repeatable.
    return done();
}

// A plain Phoenix client over QWebSocket, speaking either framing.
class PhoenixSocket
{
public:
    explicit PhoenixSocket(QString vsn = u"2.0.0"_s, QByteArray key = {}, QString baseUrl = {})
        : m_arrays(vsn == u"2.0.0"_s)
    {
        QUrl url((baseUrl.isEmpty() ? StandIn::env().url : baseUrl) + u"/realtime/v1/websocket"_s);
        url.setScheme(u"ws"_s);
        QUrlQuery query;
        query.addQueryItem(u"apikey"_s, QString::fromUtf8(key.isEmpty() ? StandIn::env().anonKey : key));
        if (!vsn.isEmpty())
            query.addQueryItem(u"vsn"_s, vsn);
        url.setQuery(query);
        // The handlers are connected before open(), so neither an early frame nor an early close
        // is missed. They capture this and end with m_socket, which is a member of the same
        // object.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) { take(text); });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] {
            m_closed = true;
            // The close code is copied at the moment of closing, so closeCode() answers for that
            // close and stays 0 while the connection is up.
            m_closeCode = m_socket.closeCode();
        });
        // This only starts the connection. The handshake proceeds once an event loop runs, which
        // is why a test calls waitOpen() before it sends anything.
        m_socket.open(url);
    }

    bool waitOpen()
    {
        // A close also ends the wait, so a refused connection does not have to use up the whole
        // timeout. That is why m_closed must be checked again before the result counts as open.
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed; })
            && !m_closed;
    }
    bool waitClosed(int timeoutMs = kHangMs) { return waitUntil([this] { return m_closed; }, timeoutMs); }
    bool isClosed() const { return m_closed; }
    int closeCode() const { return m_closeCode; }

    void sendText(const QString &text) { m_socket.sendTextMessage(text); }
    // The counterpart of take(): the array is join_ref, ref, topic, event, payload in that order,
    // while the object form carries the same five values under their names.
    void push(const QJsonValue &joinRef, const QString &ref, const QString &topic, const QString &event,
              const QJsonObject &payload)
    {
        // An empty ref stands for a message without one and goes out as null, not as an empty
        // string.
        const QJsonValue refValue = ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
        if (m_arrays)
            sendText(QString::fromUtf8(QJsonDocument(QJsonArray{joinRef, refValue, topic, event, payload}).toJson(QJsonDocument::Compact)));
        else
            sendText(QString::fromUtf8(QJsonDocument(QJsonObject{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload},
                                                                 {u"ref"_s, refValue}, {u"join_ref"_s, joinRef}})
                                           .toJson(QJsonDocument::Compact)));
    }
    // Sends phx_join and returns its reply.
    std::optional<Frame> join(const QString &topic, const QJsonArray &bindings, const QJsonValue &token = {})
    {
        // The join's own ref doubles as the channel's join_ref. A second join of the same topic
        // thus gets a different join_ref, which is how tests tell the two apart.
        const QString ref = nextRef();
        // The bindings are the only part of the config that varies; broadcast and presence are
        // switched off so that the frames on a channel stem from its changes and its lifecycle.
        QJsonObject payload{{u"config"_s, QJsonObject{{u"broadcast"_s, QJsonObject{{u"ack"_s, false}, {u"self"_s, false}}},
                                                       {u"presence"_s, QJsonObject{{u"key"_s, u""_s}, {u"enabled"_s, false}}},
                                                       {u"postgres_changes"_s, bindings},
                                                       {u"private"_s, false}}}};
        // A default QJsonValue is null, not undefined, so a join without a token sends
        // "access_token": null. Only an explicitly undefined value leaves the key out.
        if (!token.isUndefined())
            payload.insert(u"access_token"_s, token);
        push(ref, ref, topic, u"phx_join"_s, payload);
        return replyTo(ref);
    }
    std::optional<Frame> replyTo(const QString &ref)
    {
        // Replies are matched by ref alone, whatever their topic, so a ref must not be used twice
        // on one socket. Refs made by hand, such as "hb1" or "leave1", cannot collide with the
        // plain numbers of nextRef().
        return waitFor([ref](const Frame &f) { return f.event == u"phx_reply"_s && f.ref.toString() == ref; });
    }
    // Searches all frames received since the socket was made, oldest first, and takes none out. A
    // frame that came before the call is found at once, and a second wait with the same condition
    // returns the same frame again. A test that expects another one has to count instead.
    std::optional<Frame> waitFor(const std::function<bool(const Frame &)> &match, int timeoutMs = kHangMs)
    {
        std::optional<Frame> found;
        // The whole list is scanned again at each poll. This keeps the match function free of
        // state, and the lists here are short.
        waitUntil([&] {
            for (const Frame &f : std::as_const(m_frames))
                if (match(f)) {
                    found = f;
                    return true;
                }
            return false;
        }, timeoutMs);
        // Empty when the time ran out, which lets callers assert on the optional itself.
        return found;
    }
    // The changes received on a topic so far.
    QList<Frame> changes(const QString &topic) const
    {
        // A snapshot in order of arrival; it does not wait. An empty result means something only
        // after a later change has been seen to arrive, so tests first wait for a change written
        // afterwards.
        QList<Frame> out;
        for (const Frame &f : m_frames)
            if (f.topic == topic && f.event == u"postgres_changes"_s)
                out << f;
        return out;
    }
    std::optional<Frame> waitChange(const QString &topic, const QString &type, const QString &documentId)
    {
        // Matches topic, kind and document together, since one socket may hold several channels
        // over the same collection and one document may go through all three kinds of change.
        return waitFor([&](const Frame &f) {
            if (f.topic != topic || f.event != u"postgres_changes"_s || f.data().value(u"type"_s).toString() != type)
                return false;
            // A deleted row exists only as the old one. For an insert or an update the row to
            // identify is the new one.
            const QJsonObject row = f.data().value(type == u"DELETE"_s ? u"old_record"_s : u"record"_s).toObject();
            return row.value(u"document_id"_s).toString() == documentId;
        });
    }
    // Counts up from "1" per socket, so refs are unique within a connection but repeat between
    // connections.
    QString nextRef() { return QString::number(++m_ref); }
    const QList<Frame> &frames() const { return m_frames; }
    // The raw messages as they came. They are needed where parsing would lose something, such as
    // the exact digits of a number.
    const QStringList &texts() const { return m_texts; }
    void sendBinary(const QByteArray &data) { m_socket.sendBinaryMessage(data); }
    // Drops the TCP connection without a closing handshake, like a client that crashes or loses
    // its network.
    void abort() { m_socket.abort(); }

private:
    void take(const QString &text)
    {
        // The text is stored before it is parsed, so even a message that does not parse remains
        // visible in texts(). Such a message becomes a frame with empty fields, which matches no
        // test's condition.
        m_texts << text;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        Frame f;
        if (m_arrays) {
            // The array is const so that indexing reads: beyond its end it yields an undefined
            // value. A short array therefore gives a frame with empty fields instead of an
            // assertion.
            const QJsonArray a = doc.array();
            f = Frame{a[0], a[1], a[2].toString(), a[3].toString(), a[4].toObject()};
        } else {
            const QJsonObject o = doc.object();
            f = Frame{o.value(u"join_ref"_s), o.value(u"ref"_s), o.value(u"topic"_s).toString(),
                      o.value(u"event"_s).toString(), o.value(u"payload"_s).toObject()};
        }
        m_frames << f;
    }

    QWebSocket m_socket;
    // Fixed by the vsn at construction, since both directions of a connection must use the same
    // framing.
    bool m_arrays;
    bool m_closed = false;
    int m_closeCode = 0;
    int m_ref = 0;
    // Frames are only ever appended, so an index or a count taken earlier stays valid; the burst
    // test relies on this to look at one round at a time.
    QList<Frame> m_frames;
    QStringList m_texts;
};

// A subscription to one collection. For "students" the filter reads collection_path=eq.students;
// with the default event "*" it covers inserts, updates and deletes.
QJsonObject binding(const QString &collection, const QString &event = u"*"_s)
{
    return QJsonObject{{u"event"_s, event}, {u"schema"_s, u"public"_s}, {u"table"_s, u"norvo_documents"_s},
                       {u"filter"_s, u"collection_path=eq."_s + collection}};
}

// The token of a signed-in system administrator, who may read every collection the client uses.
QByteArray userToken(qint64 expiresIn = 3600)
{
    // A new id per call means a new account per call. Tests that need several tokens of one
    // account use FeedAccount instead.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The role lives in the users document and not in the token, so the document has to exist
    // before the token is used.
    StandIn::seedDocument(u"users"_s, id, QJsonObject{{u"uid"_s, id}, {u"role"_s, u"superAdmin"_s}});
    // A negative lifetime gives a token that has already expired, as the late join test uses it.
    return BackendProbe::userToken(id, expiresIn);
}

// Statements below take only the tests' own constants.
void insertDoc(const QString &collection, const QString &id, const QByteArray &dataJson = "{}")
{
    // The path is the collection and the id joined by a slash, for example students/s1. The JSON
    // is placed between single quotes as it is, so it must not contain a single quote.
    const QByteArray r = BackendProbe::sql(
        "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) VALUES ('"
        + (collection + u'/' + id).toUtf8() + "', '" + collection.toUtf8() + "', '" + id.toUtf8() + "', '" + dataJson
        + "'::jsonb)");
    // BackendProbe::sql() reports a failure as text that starts with "<error". A failed assertion
    // here marks the test as failed but returns only from this helper, so the test goes on to its
    // next wait.
    ASSERT_FALSE(r.startsWith("<error")) << r.toStdString();
}

// Replaces the whole data column and does not merge into it, so a caller repeats the fields that
// are to remain. The result is not checked: a failed statement shows itself as a change that does
// not arrive.
void updateDoc(const QString &collection, const QString &id, const QByteArray &dataJson)
{
    BackendProbe::sql("UPDATE public.norvo_documents SET data = '" + dataJson + "'::jsonb, updated_at = now() WHERE path = '"
                      + (collection + u'/' + id).toUtf8() + "'");
}

// Deleting a path that does not exist touches no row, so there is then no change to wait for.
void deleteDoc(const QString &collection, const QString &id)
{
    BackendProbe::sql("DELETE FROM public.norvo_documents WHERE path = '" + (collection + u'/' + id).toUtf8() + "'");
}

class RealtimeTest : public StandInTest {};
// Runs its tests once per protocol version; the parameter is passed as vsn and thereby also picks
// the framing PhoenixSocket uses.
class RealtimeFraming : public StandInTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RealtimeFraming, JoinEchoesEveryBindingInOrderWithNumericIds)
{
    PhoenixSocket socket(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(socket.waitOpen());
    // This binding has no filter key at all, so the echo can be checked for not inventing one.
    QJsonObject unfiltered{{u"event"_s, u"INSERT"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"norvo_documents"_s}};
    // The topic is only a name chosen by the client. What the channel receives is decided by its
    // bindings, so the "students:7" in it selects nothing.
    const auto reply = socket.join(u"realtime:norvo:students:7"_s, QJsonArray{binding(u"students"_s), unfiltered},
                                   QString::fromUtf8(userToken()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), u"ok"_s);
    EXPECT_EQ(reply->topic, u"realtime:norvo:students:7"_s);
    const QJsonArray echoed = reply->response().value(u"postgres_changes"_s).toArray();
    // The size is asserted and not just expected because the lines below index into the array.
    ASSERT_EQ(echoed.size(), 2);
    EXPECT_EQ(echoed[0].toObject().value(u"filter"_s).toString(), u"collection_path=eq.students"_s);
    EXPECT_EQ(echoed[0].toObject().value(u"event"_s).toString(), u"*"_s);
    EXPECT_EQ(echoed[1].toObject().value(u"event"_s).toString(), u"INSERT"_s);
    EXPECT_FALSE(echoed[1].toObject().contains(u"filter"_s));
    for (const QJsonValue &e : echoed) {
        EXPECT_EQ(e.toObject().value(u"schema"_s).toString(), u"public"_s);
        EXPECT_EQ(e.toObject().value(u"table"_s).toString(), u"norvo_documents"_s);
        // The id must be a JSON number, not a text of digits; isDouble() is true for whole numbers
        // too.
        EXPECT_TRUE(e.toObject().value(u"id"_s).isDouble());
        EXPECT_GT(e.toObject().value(u"id"_s).toInteger(), 0);
    }
    // A change names the bindings it matched by these ids, so two bindings of one channel must be
    // distinguishable by them.
    EXPECT_NE(echoed[0].toObject().value(u"id"_s), echoed[1].toObject().value(u"id"_s));
}

TEST_P(RealtimeFraming, SqlWritesArriveAsInsertUpdateAndDeleteWithWholeRows)
{
    PhoenixSocket socket(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(socket.waitOpen());
    const QString topic = u"realtime:norvo:students:1"_s;
    const auto reply = socket.join(topic, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken()));
    ASSERT_TRUE(reply && reply->status() == u"ok"_s);
    // Kept to compare with the ids of the change: the number given in the join reply is the one by
    // which later changes refer to this binding.
    const qint64 bindingId = reply->response().value(u"postgres_changes"_s).toArray()[0].toObject().value(u"id"_s).toInteger();

    // The update below changes the grade from 5 to 6, so the old and the new row can be told apart
    // in one frame.
    insertDoc(u"students"_s, u"s1"_s, R"({"name": "سارة", "grade": 5.0})");
    const auto insert = socket.waitChange(topic, u"INSERT"_s, u"s1"_s);
    ASSERT_TRUE(insert);
    // The array holds exactly this one id, since the channel has a single binding.
    EXPECT_EQ(insert->payload.value(u"ids"_s).toArray(), QJsonArray{bindingId});
    const QJsonObject data = insert->data();
    EXPECT_EQ(data.value(u"schema"_s).toString(), u"public"_s);
    EXPECT_EQ(data.value(u"table"_s).toString(), u"norvo_documents"_s);
    // The trailing Z marks the commit time as UTC.
    EXPECT_TRUE(data.value(u"commit_timestamp"_s).toString().endsWith(u'Z'));
    EXPECT_TRUE(data.value(u"errors"_s).isNull());
    EXPECT_FALSE(data.value(u"columns"_s).toArray().isEmpty());
    const QJsonObject record = data.value(u"record"_s).toObject();
    EXPECT_EQ(record.value(u"path"_s).toString(), u"students/s1"_s);
    EXPECT_EQ(record.value(u"collection_path"_s).toString(), u"students"_s);
    EXPECT_EQ(record.value(u"data"_s).toObject().value(u"name"_s).toString(), u"سارة"_s);

    updateDoc(u"students"_s, u"s1"_s, R"({"name": "سارة", "grade": 6})");
    const auto update = socket.waitChange(topic, u"UPDATE"_s, u"s1"_s);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->data().value(u"record"_s).toObject().value(u"data"_s).toObject().value(u"grade"_s).toInt(), 6);
    // The old row comes with all its data and not only its key. It holds the stored 5.0, which
    // toInt() reads as 5 because the value is whole.
    EXPECT_EQ(update->data().value(u"old_record"_s).toObject().value(u"data"_s).toObject().value(u"grade"_s).toInt(), 5);

    deleteDoc(u"students"_s, u"s1"_s);
    const auto removed = socket.waitChange(topic, u"DELETE"_s, u"s1"_s);
    ASSERT_TRUE(removed);
    // A delete has to carry the old row in full: the collection path is what the filter is matched
    // against, and there is no new row to take it from.
    const QJsonObject old = removed->data().value(u"old_record"_s).toObject();
    EXPECT_EQ(old.value(u"collection_path"_s).toString(), u"students"_s);
    EXPECT_EQ(old.value(u"data"_s).toObject().value(u"name"_s).toString(), u"سارة"_s);
    EXPECT_TRUE(old.contains(u"created_at"_s));
    // One insert, one update and one delete make three. A change delivered twice before the delete
    // arrived would show here.
    EXPECT_EQ(socket.changes(topic).size(), 3);
}

// Test names may hold only letters, digits and underscores, so the version numbers with their dots
// are replaced by the kind of framing they select.
INSTANTIATE_TEST_SUITE_P(Vsn, RealtimeFraming, ::testing::Values("1.0.0", "2.0.0"),
                         [](const auto &info) { return std::string(info.param) == "1.0.0" ? "Objects" : "Arrays"; });

TEST_F(RealtimeTest, NumbersOfTheRowGoOutAsStored)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    ASSERT_TRUE(socket.join(u"realtime:n"_s, QJsonArray{binding(u"marks"_s)}, QString::fromUtf8(userToken())));
    // The integer is above 9223372036854775807, the largest signed 64-bit value, and a double
    // cannot hold all its digits. Any step that parses and rewrites the row would alter it.
    insertDoc(u"marks"_s, u"m1"_s, R"({"exam": 5.0, "big": 12345678901234567890})");
    ASSERT_TRUE(socket.waitChange(u"realtime:n"_s, u"INSERT"_s, u"m1"_s));
    // The frame's text, not its parse: a double stays 5.0 and a big integer keeps every digit.
    QString text;
    // The join reply contains the words postgres_changes as well, because it echoes the bindings.
    // The loop therefore keeps the last match, which is the change that was waited for.
    for (const QString &t : socket.texts())
        if (t.contains(u"postgres_changes"_s))
            text = t;
    // The space after the colon is how PostgreSQL prints jsonb, so the expected text is that of
    // the database and not of Qt's compact writer.
    EXPECT_TRUE(text.contains(u"\"exam\": 5.0"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"12345678901234567890"_s)) << text.toStdString();
}

TEST_F(RealtimeTest, RowsLargerThanANotificationArriveWhole)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    ASSERT_TRUE(socket.join(u"realtime:logos"_s, QJsonArray{binding(u"schools"_s)}, QString::fromUtf8(userToken())));
    // A PostgreSQL notification must stay below 8000 bytes by default, so a row of 60000
    // characters cannot travel inside one and has to reach the subscriber another way.
    const QByteArray logo = QByteArray(60000, 'A');
    insertDoc(u"schools"_s, u"big"_s, "{\"logo\": \"" + logo + "\"}");
    const auto change = socket.waitChange(u"realtime:logos"_s, u"INSERT"_s, u"big"_s);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->data().value(u"record"_s).toObject().value(u"data"_s).toObject().value(u"logo"_s).toString().size(),
              logo.size());
}

TEST_F(RealtimeTest, ARowStoredApartArrivesWholeInEveryKindOfChange)
{
    // Noise does not compress: the data is stored apart from its row, and an update that leaves
    // it alone shares it between the old row and the new.
    QByteArray noise(225000, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(5);
    for (char &c : noise)
        c = char(random.bounded(256));
    // 225000 bytes become 300000 base64 characters. The encoding keeps the noise hard to compress
    // and yields only characters that need no escaping in JSON or in SQL.
    const QString logo = QString::fromLatin1(noise.toBase64());
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    ASSERT_TRUE(socket.join(u"realtime:wide"_s, QJsonArray{binding(u"schools"_s)}, QString::fromUtf8(userToken())));
    // Gives an empty string when there is no change, so a missing frame shows up as a plain
    // mismatch with the expected logo.
    const auto logoOf = [](const std::optional<Frame> &change, const QString &side) {
        return change ? change->data().value(side).toObject().value(u"data"_s).toObject().value(u"logo"_s).toString()
                      : QString();
    };

    insertDoc(u"schools"_s, u"wide"_s, "{\"logo\": \"" + logo.toLatin1() + "\"}");
    const auto insert = socket.waitChange(u"realtime:wide"_s, u"INSERT"_s, u"wide"_s);
    ASSERT_TRUE(insert);
    EXPECT_EQ(logoOf(insert, u"record"_s), logo);
    EXPECT_EQ(insert->data().value(u"record"_s).toObject().value(u"path"_s).toString(), u"schools/wide"_s);

    // Only updated_at is set. updateDoc() would write the data anew, and then the old and the new
    // row would no longer share the value stored apart.
    BackendProbe::sql("UPDATE public.norvo_documents SET updated_at = now() WHERE path = 'schools/wide'");
    const auto update = socket.waitChange(u"realtime:wide"_s, u"UPDATE"_s, u"wide"_s);
    ASSERT_TRUE(update);
    EXPECT_EQ(logoOf(update, u"record"_s), logo);
    // The shared value has to be complete on both sides of the change, although the statement did
    // not mention it.
    EXPECT_EQ(logoOf(update, u"old_record"_s), logo);

    deleteDoc(u"schools"_s, u"wide"_s);
    const auto removed = socket.waitChange(u"realtime:wide"_s, u"DELETE"_s, u"wide"_s);
    ASSERT_TRUE(removed);
    EXPECT_EQ(logoOf(removed, u"old_record"_s), logo);
    EXPECT_EQ(removed->data().value(u"old_record"_s).toObject().value(u"collection_path"_s).toString(), u"schools"_s);
}

TEST_F(RealtimeTest, ARowWithoutDataArrivesWithANullData)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    ASSERT_TRUE(socket.join(u"realtime:bare"_s, QJsonArray{binding(u"schools"_s)}, QString::fromUtf8(userToken())));
    // Written by hand because insertDoc() quotes its data as jsonb, and a quoted null would be the
    // JSON value null, not an SQL NULL.
    const QByteArray r = BackendProbe::sql("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                                           "VALUES ('schools/bare', 'schools', 'bare', NULL)");
    ASSERT_FALSE(r.startsWith("<error")) << r.toStdString();
    const auto insert = socket.waitChange(u"realtime:bare"_s, u"INSERT"_s, u"bare"_s);
    ASSERT_TRUE(insert);
    const QJsonObject record = insert->data().value(u"record"_s).toObject();
    // The key must be present with a null value; leaving out the column would look to a client
    // like an incomplete row.
    EXPECT_TRUE(record.contains(u"data"_s));
    EXPECT_TRUE(record.value(u"data"_s).isNull());
    EXPECT_EQ(record.value(u"document_id"_s).toString(), u"bare"_s);
}

TEST_F(RealtimeTest, OnlyChannelsWhoseFilterMatchesReceiveAChange)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const QString token = QString::fromUtf8(userToken());
    // Two channel names on one collection, and a third collection, on one socket.
    const auto first = socket.join(u"realtime:norvo:grades:1"_s, QJsonArray{binding(u"grades"_s)}, token);
    // A channel is told apart by its topic, so the same filter may be used twice on one socket,
    // and both channels get a copy of the change.
    const auto second = socket.join(u"realtime:norvo:grades:2"_s, QJsonArray{binding(u"grades"_s)}, token);
    const auto other = socket.join(u"realtime:norvo:sections:3"_s, QJsonArray{binding(u"sections"_s)}, token);
    ASSERT_TRUE(first && second && other);
    // The same topic name on another connection is a separate channel, which must neither replace
    // nor silence the first one.
    PhoenixSocket elsewhere;
    ASSERT_TRUE(elsewhere.waitOpen());
    ASSERT_TRUE(elsewhere.join(u"realtime:norvo:grades:1"_s, QJsonArray{binding(u"grades"_s)}, token));

    insertDoc(u"grades"_s, u"g1"_s);
    insertDoc(u"sections"_s, u"sec1"_s);
    // The section is written last, so once it has arrived the earlier grade has gone out too. Only
    // then do the exact counts below mean that nothing was sent twice or to the wrong channel.
    ASSERT_TRUE(socket.waitChange(u"realtime:norvo:sections:3"_s, u"INSERT"_s, u"sec1"_s));
    ASSERT_TRUE(elsewhere.waitChange(u"realtime:norvo:grades:1"_s, u"INSERT"_s, u"g1"_s));

    // The ids array a change should carry for a channel with one binding, taken from that
    // channel's own join reply.
    const auto ids = [](const std::optional<Frame> &reply) {
        return QJsonArray{reply->response().value(u"postgres_changes"_s).toArray()[0].toObject().value(u"id"_s)};
    };
    // Asserted before the lines below take element 0 of the same lists.
    ASSERT_EQ(socket.changes(u"realtime:norvo:grades:1"_s).size(), 1);
    ASSERT_EQ(socket.changes(u"realtime:norvo:grades:2"_s).size(), 1);
    EXPECT_EQ(socket.changes(u"realtime:norvo:grades:1"_s)[0].payload.value(u"ids"_s).toArray(), ids(first));
    EXPECT_EQ(socket.changes(u"realtime:norvo:grades:2"_s)[0].payload.value(u"ids"_s).toArray(), ids(second));
    EXPECT_EQ(socket.changes(u"realtime:norvo:sections:3"_s).size(), 1);
    EXPECT_EQ(elsewhere.changes(u"realtime:norvo:grades:1"_s).size(), 1);
}

TEST_F(RealtimeTest, EventBindingsSelectTheKindsOfChange)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    // The delete binding is put first on purpose: the order of the bindings then differs from that
    // of the writes, so matching ids by position would be noticed.
    const auto reply = socket.join(u"realtime:kinds"_s, QJsonArray{binding(u"marks"_s, u"DELETE"_s), binding(u"marks"_s, u"INSERT"_s)},
                                   QString::fromUtf8(userToken()));
    ASSERT_TRUE(reply && reply->status() == u"ok"_s);
    const QJsonArray echoed = reply->response().value(u"postgres_changes"_s).toArray();
    // The three writes follow one another without waiting. The delete comes last, so its arrival
    // shows that the update before it had its chance to be delivered.
    insertDoc(u"marks"_s, u"n1"_s);
    updateDoc(u"marks"_s, u"n1"_s, R"({"read": true})");
    deleteDoc(u"marks"_s, u"n1"_s);
    const auto removed = socket.waitChange(u"realtime:kinds"_s, u"DELETE"_s, u"n1"_s);
    ASSERT_TRUE(removed);
    const QList<Frame> changes = socket.changes(u"realtime:kinds"_s);
    ASSERT_EQ(changes.size(), 2); // no UPDATE
    // The insert arrives first but belongs to the second binding, hence echoed[1]; the delete
    // arrives second and belongs to echoed[0].
    EXPECT_EQ(changes[0].payload.value(u"ids"_s).toArray(), QJsonArray{echoed[1].toObject().value(u"id"_s)});
    EXPECT_EQ(changes[1].payload.value(u"ids"_s).toArray(), QJsonArray{echoed[0].toObject().value(u"id"_s)});
}

TEST_F(RealtimeTest, ThePublicKeyReceivesOnlyRowsItMayRead)
{
    PhoenixSocket anon;
    ASSERT_TRUE(anon.waitOpen());
    // Without a token the channel runs on the key given in the URL. The join succeeds although
    // this key may not read students: access is decided for the rows, not for the subscription.
    ASSERT_EQ(anon.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)})->status(), u"ok"_s);
    ASSERT_EQ(anon.join(u"realtime:u"_s, QJsonArray{binding(u"system_settings"_s)})->status(), u"ok"_s);
    PhoenixSocket user;
    ASSERT_TRUE(user.waitOpen());
    // The signed-in user watches the same collection, to show that the row was really sent to
    // those who may see it.
    ASSERT_EQ(user.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken()))->status(), u"ok"_s);

    insertDoc(u"students"_s, u"hidden"_s);
    insertDoc(u"system_settings"_s, u"windows_release"_s); // the one record the public key reads
    // This record was written after the hidden one and goes to the same socket, so its arrival
    // makes the empty list checked below meaningful.
    ASSERT_TRUE(anon.waitChange(u"realtime:u"_s, u"INSERT"_s, u"windows_release"_s));
    ASSERT_TRUE(user.waitChange(u"realtime:s"_s, u"INSERT"_s, u"hidden"_s));
    EXPECT_TRUE(anon.changes(u"realtime:s"_s).isEmpty());
}

TEST_F(RealtimeTest, AnAccessTokenUpdateWidensTheChannel)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const auto join = socket.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)});
    ASSERT_EQ(join->status(), u"ok"_s);
    ASSERT_EQ(socket.join(u"realtime:u"_s, QJsonArray{binding(u"system_settings"_s)})->status(), u"ok"_s);
    // Written while the channel still has only the public key's rights; it must not be delivered,
    // neither now nor after the token has been replaced.
    insertDoc(u"students"_s, u"before"_s);
    insertDoc(u"system_settings"_s, u"windows_release"_s); // the one record the public key reads
    ASSERT_TRUE(socket.waitChange(u"realtime:u"_s, u"INSERT"_s, u"windows_release"_s));
    EXPECT_TRUE(socket.changes(u"realtime:s"_s).isEmpty());

    const QString ref = socket.nextRef();
    // The update carries the join_ref of the channel it is meant for, and the reply is awaited so
    // that the next row is written under the new rights.
    socket.push(join->joinRef, ref, u"realtime:s"_s, u"access_token"_s,
                QJsonObject{{u"access_token"_s, QString::fromUtf8(userToken())}});
    ASSERT_TRUE(socket.replyTo(ref));
    insertDoc(u"students"_s, u"after"_s);
    ASSERT_TRUE(socket.waitChange(u"realtime:s"_s, u"INSERT"_s, u"after"_s));
    // Exactly one: the row written after the update. The earlier one is not sent afterwards, since
    // a wider token does not replay what was withheld.
    EXPECT_EQ(socket.changes(u"realtime:s"_s).size(), 1);
}

TEST_F(RealtimeTest, AnInvalidAccessTokenUpdateClosesTheChannel)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const auto join = socket.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken()));
    ASSERT_EQ(join->status(), u"ok"_s);
    // The ref is not kept, because the test looks for the closing of the channel and not for a
    // reply to this message.
    socket.push(join->joinRef, socket.nextRef(), u"realtime:s"_s, u"access_token"_s,
                QJsonObject{{u"access_token"_s, u"not.a.token"_s}});
    const auto closed = socket.waitFor([](const Frame &f) { return f.event == u"phx_close"_s; });
    ASSERT_TRUE(closed);
    // The close names the join it ends, which lets a client that has joined the topic again ignore
    // a close of its earlier channel.
    EXPECT_EQ(closed->joinRef, join->joinRef);
    // The error notice may have come before or after the close; waitFor() searches from the first
    // frame, so the order does not matter.
    EXPECT_TRUE(socket.waitFor([](const Frame &f) { return f.event == u"system"_s && f.payload.value(u"status"_s).toString() == u"error"_s; }));
}

TEST_F(RealtimeTest, AChannelWhoseTokenExpiresIsClosed)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    // One second is long enough for the join to be accepted and far shorter than the ten seconds
    // the waits below allow.
    const auto join = socket.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken(1)));
    ASSERT_EQ(join->status(), u"ok"_s);
    // Nothing is written and nothing is sent meanwhile, so the server has to notice the expiry by
    // itself and not at the next change.
    const auto notice = socket.waitFor([](const Frame &f) {
        return f.event == u"system"_s && f.payload.value(u"message"_s).toString() == u"Token has expired"_s;
    });
    ASSERT_TRUE(notice);
    EXPECT_TRUE(socket.waitFor([](const Frame &f) { return f.event == u"phx_close"_s; }));
}

// One join the server must turn down, with the bindings and the token that make it unacceptable.
struct RefusedJoin
{
    const char *name;
    QJsonArray bindings;
    // A null token means the join relies on the public key alone, so in those cases the bindings
    // are the reason for the refusal.
    QJsonValue token;
};

// GoogleTest finds this through the argument's type and uses it in its messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const RefusedJoin &c, std::ostream *os) { *os << c.name; }

class RealtimeRefusedJoin : public StandInTest, public ::testing::WithParamInterface<RefusedJoin> {};

TEST_P(RealtimeRefusedJoin, AnswersAnErrorAndSubscribesNothing)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    // The topic is the same in all cases, since a refused join must leave nothing behind on it.
    const auto reply = socket.join(u"realtime:refused"_s, GetParam().bindings, GetParam().token);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), u"error"_s);
    // The wording differs from case to case, so only the presence of a reason is checked.
    EXPECT_FALSE(reply->response().value(u"reason"_s).toString().isEmpty());
    // A sound channel on the same socket shows the change went by without reaching the refused one.
    ASSERT_EQ(socket.join(u"realtime:sound"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken()))->status(), u"ok"_s);
    // This row matches the filter of the refused join wherever that join named students, so a
    // subscription kept by mistake would receive it.
    insertDoc(u"students"_s, u"x"_s);
    ASSERT_TRUE(socket.waitChange(u"realtime:sound"_s, u"INSERT"_s, u"x"_s));
    EXPECT_TRUE(socket.changes(u"realtime:refused"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RealtimeRefusedJoin, ::testing::Values(
    RefusedJoin{"TokenOfAnotherSecret", QJsonArray{binding(u"students"_s)},
                QString::fromUtf8(BackendProbe::signToken(QJsonObject{{u"sub"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                                      {u"role"_s, u"authenticated"_s}},
                                                          "another-secret-of-at-least-32-characters"))},
    RefusedJoin{"MalformedToken", QJsonArray{binding(u"students"_s)}, QJsonValue(u"abc"_s)},
    RefusedJoin{"AnotherTable", QJsonArray{QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"other"_s}}}, QJsonValue()},
    RefusedJoin{"UnknownEvent", QJsonArray{binding(u"students"_s, u"TRUNCATE"_s)}, QJsonValue()},
    RefusedJoin{"UnsupportedFilter", QJsonArray{QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"norvo_documents"_s},
                                                            {u"filter"_s, u"data=cs.{}"_s}}}, QJsonValue()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RealtimeTest, AnExpiredJoinTokenIsRefused)
{
    // Built here, not at start-up, so that it has expired by the time it is sent.
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    // The token ended ten seconds ago, and its account exists, so expiry is the only thing wrong
    // with it.
    const auto reply = socket.join(u"realtime:late"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken(-10)));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), u"error"_s);
    // The same text as in the notice sent when a running channel's token expires, so a client can
    // treat both alike.
    EXPECT_EQ(reply->response().value(u"reason"_s).toString(), u"Token has expired"_s);
}

TEST_F(RealtimeTest, HeartbeatsAreAnsweredOnThePhoenixTopic)
{
    PhoenixSocket socket(u"1.0.0"_s);
    ASSERT_TRUE(socket.waitOpen());
    // A heartbeat belongs to the connection and not to a channel, hence the null join_ref and the
    // reserved topic "phoenix".
    socket.push(QJsonValue::Null, u"hb1"_s, u"phoenix"_s, u"heartbeat"_s, {});
    const auto reply = socket.replyTo(u"hb1"_s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->topic, u"phoenix"_s);
    EXPECT_EQ(reply->status(), u"ok"_s);
}

TEST_F(RealtimeTest, LeavingAChannelStopsItsChanges)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const QString token = QString::fromUtf8(userToken());
    const auto join = socket.join(u"realtime:left"_s, QJsonArray{binding(u"students"_s)}, token);
    // A second channel with the same filter on the same socket. It shows later that the change was
    // delivered while the left channel received none.
    ASSERT_TRUE(socket.join(u"realtime:stays"_s, QJsonArray{binding(u"students"_s)}, token));
    socket.push(join->joinRef, u"leave1"_s, u"realtime:left"_s, u"phx_leave"_s, {});
    const auto reply = socket.replyTo(u"leave1"_s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), u"ok"_s);
    // Leaving has two answers: a reply to the request and a close of the channel itself. A client
    // may rely on either, so both are required.
    EXPECT_TRUE(socket.waitFor([](const Frame &f) { return f.event == u"phx_close"_s && f.topic == u"realtime:left"_s; }));
    insertDoc(u"students"_s, u"later"_s);
    ASSERT_TRUE(socket.waitChange(u"realtime:stays"_s, u"INSERT"_s, u"later"_s));
    EXPECT_TRUE(socket.changes(u"realtime:left"_s).isEmpty());
}

TEST_F(RealtimeTest, AJoinOfAJoinedTopicReplacesTheFirst)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const QString token = QString::fromUtf8(userToken());
    const auto first = socket.join(u"realtime:again"_s, QJsonArray{binding(u"students"_s)}, token);
    // The first channel is not left before, so the server has to replace it by itself and still
    // answer this join.
    const auto second = socket.join(u"realtime:again"_s, QJsonArray{binding(u"students"_s)}, token);
    ASSERT_TRUE(first && second);
    // Both channels share one topic, so only the join_ref shows that the older one was closed and
    // not the new one.
    EXPECT_TRUE(socket.waitFor([&](const Frame &f) { return f.event == u"phx_close"_s && f.joinRef == first->joinRef; }));
    insertDoc(u"students"_s, u"once"_s);
    ASSERT_TRUE(socket.waitChange(u"realtime:again"_s, u"INSERT"_s, u"once"_s));
    // Two channels left alive under one topic would each deliver the row and give two changes
    // here.
    EXPECT_EQ(socket.changes(u"realtime:again"_s).size(), 1);
    EXPECT_EQ(socket.changes(u"realtime:again"_s)[0].joinRef, second->joinRef);
}

// One malformed or misplaced message, and whether the server can still answer it.
struct BadFrame
{
    const char *name;
    QString text;
    // True for text that cannot be taken as a frame in the chosen framing. False for a readable
    // frame with an unacceptable content, which gets an error reply and leaves the connection
    // open.
    bool closesSocket;
};

void PrintTo(const BadFrame &c, std::ostream *os) { *os << c.name; }

class RealtimeBadFrame : public StandInTest, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(RealtimeBadFrame, GetsAProtocolErrorWhileOthersAreServed)
{
    PhoenixSocket bystander;
    ASSERT_TRUE(bystander.waitOpen());
    // The bystander is subscribed before the bad text is sent, so the row written at the end also
    // shows that its existing subscription survived.
    ASSERT_TRUE(bystander.join(u"realtime:b"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken())));
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    socket.sendText(GetParam().text);
    if (GetParam().closesSocket) {
        EXPECT_TRUE(socket.waitClosed());
    } else {
        // The cases that expect a reply use "bad" as their ref, which is what is looked for here;
        // a new case of this kind has to do the same.
        const auto reply = socket.replyTo(u"bad"_s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status(), u"error"_s);
        EXPECT_FALSE(socket.isClosed());
    }
    insertDoc(u"students"_s, u"still"_s);
    EXPECT_TRUE(bystander.waitChange(u"realtime:b"_s, u"INSERT"_s, u"still"_s));
}

// Read the arrays as join_ref, ref, topic, event, payload. In TopicNotText the third element is
// the number 5, which makes the frame unreadable although its ref is fine; in PayloadNotObject
// only the last element is wrong, so a reply can still be addressed.
INSTANTIATE_TEST_SUITE_P(Cases, RealtimeBadFrame, ::testing::Values(
    BadFrame{"NotJson", u"{[nope"_s, true},
    BadFrame{"ObjectInArrayFraming", u"{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"1\"}"_s, true},
    BadFrame{"ShortArray", u"[null,\"1\",\"phoenix\"]"_s, true},
    BadFrame{"TopicNotText", u"[null,\"bad\",5,\"phx_join\",{}]"_s, true},
    BadFrame{"PayloadNotObject", u"[null,\"bad\",\"realtime:x\",\"phx_join\",\"p\"]"_s, false},
    BadFrame{"UnknownTopic", u"[\"bad\",\"bad\",\"elsewhere:x\",\"phx_join\",{}]"_s, false},
    BadFrame{"EventOnTopicNotJoined", u"[\"1\",\"bad\",\"realtime:nobody\",\"broadcast\",{}]"_s, false},
    BadFrame{"UnknownPhoenixEvent", u"[null,\"bad\",\"phoenix\",\"shutdown\",{}]"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RealtimeTest, UnknownEventOnAJoinedChannelIsAnErrorReply)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const auto join = socket.join(u"realtime:j"_s, QJsonArray{binding(u"students"_s)}, QString::fromUtf8(userToken()));
    // The channel is joined and the join_ref is right, so the event is the only thing the server
    // can object to.
    socket.push(join->joinRef, u"odd"_s, u"realtime:j"_s, u"presence"_s, QJsonObject{{u"type"_s, u"track"_s}});
    const auto reply = socket.replyTo(u"odd"_s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status(), u"error"_s);
}

TEST_F(RealtimeTest, BinaryFramesAndOversizedMessagesCloseOnlyTheirSocket)
{
    PhoenixSocket binary;
    PhoenixSocket oversized;
    PhoenixSocket bystander;
    ASSERT_TRUE(binary.waitOpen() && oversized.waitOpen() && bystander.waitOpen());
    // The length is given because the data contains zero bytes; without it the byte array would
    // end at the first of them.
    binary.sendBinary(QByteArray("\x03\x00\x00", 3));
    EXPECT_TRUE(binary.waitClosed());
    // A well-formed heartbeat except for a padding of 2097152 characters, so size is the only
    // reason to refuse it.
    oversized.sendText(u"[null,\"1\",\"phoenix\",\"heartbeat\",{\"pad\":\""_s + QString(2 * 1024 * 1024, u'x') + u"\"}]"_s);
    EXPECT_TRUE(oversized.waitClosed());
    // A heartbeat needs no channel, so it is the shortest way to see that the server still answers
    // on this connection.
    bystander.push(QJsonValue::Null, u"alive"_s, u"phoenix"_s, u"heartbeat"_s, {});
    EXPECT_TRUE(bystander.replyTo(u"alive"_s));
}

// A request that must fail during the HTTP exchange, before there is a WebSocket on which an error
// could be sent.
struct RefusedUpgrade
{
    const char *name;
    QString query;
    int status;
};

void PrintTo(const RefusedUpgrade &c, std::ostream *os) { *os << c.name; }

class RealtimeRefusedUpgrade : public StandInTest, public ::testing::WithParamInterface<RefusedUpgrade> {};

TEST_P(RealtimeRefusedUpgrade, NeverOpens)
{
    // A bare QWebSocket is used because the test sets the whole query itself and also listens for
    // errors.
    QWebSocket socket;
    QString query = GetParam().query;
    query.replace(u"ANON_KEY"_s, QString::fromUtf8(StandIn::env().anonKey));
    QUrl url(StandIn::env().url + u"/realtime/v1/websocket?"_s + query);
    url.setScheme(u"ws"_s);
    bool failed = false;
    // Either signal counts as the refusal. Success is watched for as well, so a connection that
    // wrongly opens fails the test at once and not after the timeout.
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { failed = true; });
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { failed = true; });
    socket.open(url);
    ASSERT_TRUE(waitUntil([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
    // The same request over plain HTTP shows the status.
    StandIn::Request r;
    r.path = u"/realtime/v1/websocket?"_s + query;
    // The query is what is under test; a key added in a header would make the case without a key
    // meaningless.
    r.noApiKey = true;
    // The headers of a real upgrade request, so that the refusal concerns the query and not a
    // badly formed handshake.
    r.headers = {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                 {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    EXPECT_EQ(StandIn::http(r).status, GetParam().status);

    // By hand, to the end of the connection: one answer, and no handshake after it.
    const QUrl base(StandIn::env().url);
    // The request is repeated on a plain socket because the clients above stop at the first answer
    // and would not show a second one behind it.
    QTcpSocket raw;
    raw.connectToHost(base.host(), quint16(base.port()));
    ASSERT_TRUE(raw.waitForConnected(kHangMs));
    raw.write("GET /realtime/v1/websocket?" + query.toUtf8() + " HTTP/1.1\r\nHost: " + base.authority().toUtf8()
              + "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    QByteArray in;
    // Reads until the server ends the connection or stays silent for the whole timeout. The read
    // after the loop picks up bytes that came in together with the close.
    while (raw.state() == QAbstractSocket::ConnectedState && raw.waitForReadyRead(kHangMs))
        in += raw.readAll();
    in += raw.readAll();
    // Two status lines would mean that the refusal was followed by another answer on the same
    // connection.
    EXPECT_EQ(in.count("HTTP/1.1 "), 1) << in.toStdString();
    EXPECT_TRUE(in.startsWith("HTTP/1.1 " + QByteArray::number(GetParam().status))) << in.toStdString();
    EXPECT_FALSE(in.contains("101")) << in.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RealtimeRefusedUpgrade, ::testing::Values(
    RefusedUpgrade{"NoKey", u"vsn=2.0.0"_s, 401},
    RefusedUpgrade{"ForeignKey", u"vsn=2.0.0&apikey=abc.def.ghi"_s, 401},
    RefusedUpgrade{"UnknownVsn", u"vsn=3.0.0&apikey=ANON_KEY"_s, 400}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RealtimeTest, ADroppedOrVanishedSubscriberLeavesTheOthersServed)
{
    // Held by pointer so that this client can be destroyed in the middle of the test while the
    // others live on.
    auto leaving = std::make_unique<PhoenixSocket>();
    PhoenixSocket staying;
    ASSERT_TRUE(leaving->waitOpen() && staying.waitOpen());
    const QString token = QString::fromUtf8(userToken());
    ASSERT_TRUE(leaving->join(u"realtime:a"_s, QJsonArray{binding(u"students"_s)}, token));
    ASSERT_TRUE(staying.join(u"realtime:a"_s, QJsonArray{binding(u"students"_s)}, token));
    // The connection vanishes while its channel is still subscribed, so the next change meets a
    // subscriber that is gone without having left.
    leaving->abort();
    leaving.reset();
    insertDoc(u"students"_s, u"after-abort"_s);
    // The change went past the vanished subscriber and still reached the one that stayed.
    ASSERT_TRUE(staying.waitChange(u"realtime:a"_s, u"INSERT"_s, u"after-abort"_s));

    StandIn::dropRealtimeSockets();
    EXPECT_TRUE(staying.waitClosed());
    // The closed client is not used again; a new connection joins with the same token, as the
    // account itself is not affected by the drop.
    PhoenixSocket again;
    ASSERT_TRUE(again.waitOpen());
    ASSERT_TRUE(again.join(u"realtime:a"_s, QJsonArray{binding(u"students"_s)}, token));
    insertDoc(u"students"_s, u"after-drop"_s);
    EXPECT_TRUE(again.waitChange(u"realtime:a"_s, u"INSERT"_s, u"after-drop"_s));
}

TEST_F(RealtimeTest, ALostFeedErrorsTheChannelsAndComesBack)
{
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const QString token = QString::fromUtf8(userToken());
    const auto join = socket.join(u"realtime:feed"_s, QJsonArray{binding(u"students"_s)}, token);
    ASSERT_EQ(join->status(), u"ok"_s);
    // Only this stand-in's feed: the other stand-ins of the cluster serve other tests meanwhile.
    BackendProbe::sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                      "WHERE application_name = 'norvo_realtime_feed' AND datname = current_database()");
    // The socket stays open when the feed is lost; the channel is told instead, since changes
    // written during the gap would otherwise be missed unnoticed.
    const auto error = socket.waitFor([](const Frame &f) { return f.event == u"phx_error"_s && f.topic == u"realtime:feed"_s; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->joinRef, join->joinRef);
    // The client joins again, as the official one does after phx_error, once the feed is back.
    ASSERT_TRUE(waitUntil([] { return BackendProbe::count("pg_stat_activity WHERE application_name = 'norvo_realtime_feed' "
                                                                  "AND datname = current_database()") > 0; }));
    // The join uses the same connection and topic again, which shows that the error ended the
    // channel and not the socket.
    ASSERT_EQ(socket.join(u"realtime:feed"_s, QJsonArray{binding(u"students"_s)}, token)->status(), u"ok"_s);
    insertDoc(u"students"_s, u"back"_s);
    EXPECT_TRUE(socket.waitChange(u"realtime:feed"_s, u"INSERT"_s, u"back"_s));
}

// Upserts of a burst of documents, all in flight at once over the REST surface; true when all answered 2xx.
bool upsertBurst(const QString &collection, int count, int round)
{
    QNetworkAccessManager nam;
    // Each finished request lowers this count on the test's own thread, so no locking is needed;
    // the wait at the end runs the loop that delivers those signals.
    int pending = count;
    bool allOk = true;
    for (int i = 0; i < count; ++i) {
        // The conflict target is the path, so a document that exists already is found by its path
        // and updated.
        QNetworkRequest request(QUrl(StandIn::env().url + u"/rest/v1/norvo_documents?on_conflict=path"_s));
        request.setRawHeader("apikey", StandIn::env().serviceKey);
        request.setRawHeader("Authorization", "Bearer " + StandIn::env().serviceKey);
        // merge-duplicates turns the insert of an existing path into an update, which round 2 of
        // the burst test depends on; return=minimal spares the rows in the answer.
        request.setRawHeader("Prefer", "resolution=merge-duplicates,return=minimal");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QString id = u"b"_s + QString::number(i);
        // The round is stored in the row, so a change can be assigned to the burst that caused it.
        // The ids run from b0 upwards and are the same in each round.
        const QJsonObject row{{u"path"_s, collection + u'/' + id}, {u"collection_path"_s, collection},
                              {u"document_id"_s, id}, {u"data"_s, QJsonObject{{u"round"_s, round}}}};
        QNetworkReply *reply = nam.post(request, QJsonDocument(row).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, [reply, &pending, &allOk] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A request that got no HTTP answer has status 0 and so counts as failed.
            allOk = allOk && status >= 200 && status < 300;
            --pending;
            // The reply is in the middle of its own signal here, so it is released later by the
            // event loop and not deleted directly.
            reply->deleteLater();
        });
    }
    // The wait stands on the left so that allOk is read only after all answers are in.
    return waitUntil([&] { return pending == 0; }, 60000) && allOk;
}

TEST_F(RealtimeTest, BurstsArriveWholeAndInOrderRunAfterRunOnOneServer)
{
    constexpr int kBurst = 100;
    PhoenixSocket socket;
    ASSERT_TRUE(socket.waitOpen());
    const QString topic = u"realtime:burst"_s;
    StandIn::openCollections({u"bursts"_s}, {u"read"_s});
    ASSERT_TRUE(socket.join(topic, QJsonArray{binding(u"bursts"_s)}, QString::fromUtf8(userToken())));
    const auto lastChangeId = [] {
        // A sequence that has not been used yet already shows its start value as last_value, with
        // is_called false. The CASE turns that into 0, so a first id of 1 differs from no id at
        // all.
        return BackendProbe::sql("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM norvo_local.document_changes_id_seq")
            .toLongLong();
    };
    const qint64 idsBefore = lastChangeId();

    // Round 1 inserts, round 2 updates the same rows, round 3 inserts again after a reset.
    for (int round = 1; round <= 3; ++round) {
        if (round == 3) {
            // The reset comes between two bursts while the subscriber stays connected. Afterwards
            // the collection is opened, the account seeded and the channel joined anew.
            StandIn::reset();
            StandIn::openCollections({u"bursts"_s}, {u"read"_s});
            // Change ids go on after a reset: a late notification never names a new change.
            EXPECT_GE(lastChangeId(), idsBefore + 2 * kBurst);
            ASSERT_TRUE(socket.join(topic, QJsonArray{binding(u"bursts"_s)}, QString::fromUtf8(userToken())));
        }
        // Changes of earlier rounds stay in the list. Round 2 starts at 100, for example, and
        // waits for 200; only the entries from this index on are examined.
        const qsizetype seenBefore = socket.changes(topic).size();
        ASSERT_TRUE(upsertBurst(u"bursts"_s, kBurst, round)) << "round " << round;
        ASSERT_TRUE(waitUntil([&] { return socket.changes(topic).size() >= seenBefore + kBurst; }))
            << "round " << round << ": " << socket.changes(topic).size() - seenBefore << " of " << kBurst;
        const QList<Frame> all = socket.changes(topic);
        QSet<QString> documents;
        for (qsizetype i = seenBefore; i < all.size(); ++i) {
            const QJsonObject data = all[i].data();
            // The same paths are written in each round: they are new in round 1, exist in round 2,
            // and are new again after the reset.
            EXPECT_EQ(data.value(u"type"_s).toString(), round == 2 ? u"UPDATE"_s : u"INSERT"_s);
            EXPECT_EQ(data.value(u"record"_s).toObject().value(u"data"_s).toObject().value(u"round"_s).toInt(), round);
            documents.insert(data.value(u"record"_s).toObject().value(u"document_id"_s).toString());
        }
        // A count of 100 alone could hide one document twice and another missing; 100 different
        // ids rule that out.
        EXPECT_EQ(documents.size(), kBurst) << "round " << round;
    }
    // Nothing came twice and no error frame came.
    EXPECT_EQ(socket.changes(topic).size(), 3 * kBurst);
    // With a timeout of 0 this looks at what has been received and does not wait for an error that
    // should not come.
    EXPECT_FALSE(socket.waitFor([](const Frame &f) { return f.event == u"phx_error"_s; }, 0));
}

// A WebSocket client by hand over a socket whose reading the test controls: it can stop reading.
class StalledSubscriber
{
public:
    bool open()
    {
        const QUrl base(StandIn::env().url);
        m_socket.connectToHost(base.host(), quint16(base.port()));
        if (!m_socket.waitForConnected(kHangMs))
            return false;
        m_socket.write("GET /realtime/v1/websocket?vsn=2.0.0&apikey=" + StandIn::env().anonKey + " HTTP/1.1\r\nHost: "
                       + base.authority().toUtf8()
                       + "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        // Bytes that follow the header stay in m_in, so a frame sent right after the handshake is
        // not lost to later searches.
        return readUntil("\r\n\r\n") && m_in.startsWith("HTTP/1.1 101");
    }
    // A client frame: text, masked (with a zero key, which leaves the payload as it is).
    void sendText(const QByteArray &text)
    {
        // The first byte marks a complete message of text in a single frame.
        QByteArray frame("\x81", 1);
        // Up to 125 the length fits into the second byte. Longer texts put 126 there and the
        // length in two bytes, high byte first: 300 gives FE 01 2C. The text must therefore stay
        // below 65536 bytes.
        if (text.size() < 126) {
            frame += char(0x80 | text.size());
        } else {
            frame += char(0x80 | 126);
            frame += char((text.size() >> 8) & 0xff);
            frame += char(text.size() & 0xff);
        }
        // Clients have to mask their frames, and masking is an XOR with the key, so four zero
        // bytes satisfy the format and leave the text unchanged.
        frame += QByteArray(4, '\0') + text;
        m_socket.write(frame);
        // There is no event loop in this class, so the write is pushed out here before the caller
        // waits for an answer.
        m_socket.waitForBytesWritten(kHangMs);
    }
    bool readUntil(const QByteArray &marker)
    {
        // Searches all that was received so far, not only new data, so a marker that is already
        // there is found without reading. Server frames are not masked, so their text can be
        // searched in the raw bytes.
        while (!m_in.contains(marker)) {
            if (!m_socket.waitForReadyRead(kHangMs))
                return false;
            m_in += m_socket.readAll();
        }
        return true;
    }
    // Qt reads no more than this from the kernel until the test reads: the server's sends back up.
    void stopReading() { m_socket.setReadBufferSize(4096); }
    // Reads everything until the server ends the connection.
    QByteArray readToTheEnd()
    {
        // Zero lifts the limit set by stopReading(), so the backlog can flow again and the end of
        // the connection can be reached.
        m_socket.setReadBufferSize(0);
        m_in += m_socket.readAll();
        while (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.waitForReadyRead(kHangMs))
            m_in += m_socket.readAll();
        // Takes what arrived together with the close, which the loop does not read once the state
        // has changed.
        m_in += m_socket.readAll();
        return m_in;
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
};

TEST_F(RealtimeTest, ASubscriberThatStopsReadingIsClosedWithAnErrorFrame)
{
    // The limit is 1 MB while 30 MB will be sent, so the backlog exceeds it by far even after the
    // buffers of the network have taken their share.
    StandIn::setOptions(QJsonObject{{u"realtimeSendBufferBytes"_s, 1024 * 1024}});
    StandIn::openCollections({u"stall"_s}, {u"read"_s});
    const QString token = QString::fromUtf8(userToken());
    StalledSubscriber stalled;
    ASSERT_TRUE(stalled.open());
    const QJsonArray join{u"1"_s, u"1"_s, u"realtime:stall"_s, u"phx_join"_s,
                          QJsonObject{{u"config"_s, QJsonObject{{u"postgres_changes"_s, QJsonArray{binding(u"stall"_s)}}}},
                                      {u"access_token"_s, token}}};
    stalled.sendText(QJsonDocument(join).toJson(QJsonDocument::Compact));
    // The confirmation of the subscription is awaited before reading stops; otherwise the changes
    // might be written before the channel listens.
    ASSERT_TRUE(stalled.readUntil("Subscribed to PostgreSQL"));
    stalled.stopReading();
    // A second subscriber on another collection gets none of the large rows. It marks the point up
    // to which the server has worked and shows that it was not held up.
    PhoenixSocket reading;
    ASSERT_TRUE(reading.waitOpen());
    ASSERT_TRUE(reading.join(u"realtime:marks"_s, QJsonArray{binding(u"marks"_s)}, token));

    // 30 MB of changes for the stalled subscriber, then one for the reading one: once that one has
    // arrived, the server has sent (or tried to send) all the others.
    const QByteArray r = BackendProbe::sql(
        "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
        "SELECT 'stall/' || g, 'stall', g::text, jsonb_build_object('pad', repeat('x', 500000)) FROM generate_series(1, 60) g");
    ASSERT_FALSE(r.startsWith("<error")) << r.toStdString();
    insertDoc(u"marks"_s, u"after"_s);
    // Waiting here runs the event loop as well, but the stalled socket takes no more than its
    // small buffer meanwhile.
    ASSERT_TRUE(reading.waitChange(u"realtime:marks"_s, u"INSERT"_s, u"after"_s));

    const QByteArray got = stalled.readToTheEnd();
    EXPECT_FALSE(stalled.isConnected());
    // The channel's error frame has to be among the last bytes sent, so that the client learns why
    // its changes stop before the connection ends.
    EXPECT_TRUE(got.contains("\"phx_error\"")) << got.size() << " bytes";
    // Fewer than the 60 changes arrived: the server gave the subscriber up and did not keep the
    // whole backlog for it.
    EXPECT_LT(got.count("\"postgres_changes\",{\"ids\""), 60);
    // The one that kept reading is still served.
    insertDoc(u"marks"_s, u"later"_s);
    EXPECT_TRUE(reading.waitChange(u"realtime:marks"_s, u"INSERT"_s, u"later"_s));
    EXPECT_FALSE(reading.waitFor([](const Frame &f) { return f.event == u"phx_error"_s; }, 0));
}

// A server of its own with a short heartbeat timeout, on the same database.
class RealtimeIdleServer : public StandInTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the server started below uses the database, the secret and
        // the binary of the shared environment.
        StandInTest::SetUp();
        ASSERT_TRUE(m_storage.isValid());
        // Starts from a copy of the current environment, as setting a process environment replaces
        // all of it and the server would otherwise lose variables it needs.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NORVO_REALTIME_IDLE_TIMEOUT_MS"_s, u"1500"_s);
        m_server.setProcessEnvironment(environment);
        // Errors are merged into the normal output so that a failed start shows its reason in the
        // assertion messages below.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(StandIn::env().serverBinary,
                       {u"--port"_s, u"0"_s, u"--db"_s, StandIn::env().pgConn, u"--jwt-secret-file"_s,
                        StandIn::env().dir + u"/jwt-secret"_s, u"--storage-dir"_s, m_storage.path()});
        QByteArray out;
        // The wait also ends when the process stops, so a server that fails at start is reported
        // at once with its output.
        ASSERT_TRUE(waitUntil([&] {
            out += m_server.readAll();
            return out.contains("listening on ") || m_server.state() == QProcess::NotRunning;
        }, 30000)) << out.toStdString();
        const qsizetype at = out.indexOf("http://");
        ASSERT_GE(at, 0) << out.toStdString();
        m_url = QString::fromUtf8(out.mid(at).split('\n').first().trimmed());
    }
    void TearDown() override
    {
        // Asks the process to end and waits, so the directory is not removed while the server is
        // still running.
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    // Declared before the process and so destroyed after it, since the server works in this
    // directory.
    QTemporaryDir m_storage;
    QProcess m_server;
    QString m_url;
};

TEST_F(RealtimeIdleServer, DropsASocketThatStopsSendingHeartbeats)
{
    // Both clients connect alike and join nothing, so the heartbeats are the only difference
    // between them.
    PhoenixSocket silent(u"2.0.0"_s, {}, m_url);
    PhoenixSocket beating(u"2.0.0"_s, {}, m_url);
    ASSERT_TRUE(silent.waitOpen() && beating.waitOpen());
    QTimer heartbeat;
    int n = 0;
    // The beats go out while the test waits below, because that wait runs the event loop the timer
    // depends on.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        beating.push(QJsonValue::Null, u"hb"_s + QString::number(++n), u"phoenix"_s, u"heartbeat"_s, {});
    });
    // At 200 ms, seven beats fit into the 1500 ms the server allows, so a delayed one does not
    // endanger the connection.
    heartbeat.start(200);
    EXPECT_TRUE(silent.waitClosed(20000));
    heartbeat.stop();
    // The beating client has been connected for as long as the silent one, so the timeout counts
    // silence and not age.
    EXPECT_FALSE(beating.isClosed());
    beating.push(QJsonValue::Null, u"last"_s, u"phoenix"_s, u"heartbeat"_s, {});
    EXPECT_TRUE(beating.replyTo(u"last"_s));
}

} // namespace

// Each subscriber receives the rows and fields its own access rules show it.
TEST_F(RealtimeTest, SubscribersReceiveOnlyTheRowsAndFieldsTheyMayRead)
{
    const QString studentId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The student belongs to school s1 and is tied to the record st1; the rows written below lie
    // on either side of these two values.
    StandIn::seedDocument(u"users"_s, studentId,
                          QJsonObject{{u"uid"_s, studentId}, {u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s},
                                      {u"studentId"_s, u"st1"_s}});
    PhoenixSocket student, anon, admin;
    ASSERT_TRUE(student.waitOpen() && anon.waitOpen() && admin.waitOpen());
    const QString studentToken = QString::fromUtf8(BackendProbe::userToken(studentId, 3600));
    ASSERT_EQ(student.join(u"realtime:s"_s, QJsonArray{binding(u"students"_s)}, studentToken)->status(), u"ok"_s);
    ASSERT_EQ(student.join(u"realtime:u"_s, QJsonArray{binding(u"users"_s)}, studentToken)->status(), u"ok"_s);
    ASSERT_EQ(anon.join(u"realtime:u"_s, QJsonArray{binding(u"users"_s)})->status(), u"ok"_s);
    ASSERT_EQ(anon.join(u"realtime:x"_s, QJsonArray{binding(u"system_settings"_s)})->status(), u"ok"_s);
    ASSERT_EQ(admin.join(u"realtime:u"_s, QJsonArray{binding(u"users"_s)}, QString::fromUtf8(userToken()))->status(), u"ok"_s);

    // The foreign student is written before the own one, so by the time st1 has arrived st2 has
    // been passed over and not merely delayed.
    insertDoc(u"students"_s, u"st2"_s, R"({"name": "other", "schoolId": "s2"})");
    insertDoc(u"students"_s, u"st1"_s, R"({"name": "own", "schoolId": "s1"})");
    // The account is in the student's own school and carries fields of different sensitivity, so
    // one row shows both that it is delivered and what is taken out of it.
    insertDoc(u"users"_s, u"kept"_s,
              R"({"username": "kept", "fullName": "k", "schoolId": "s1", "password": "p-1", "platformPassword": "p-2", "phone": "0770"})");
    insertDoc(u"system_settings"_s, u"windows_release"_s); // the one record the public key reads

    ASSERT_TRUE(student.waitChange(u"realtime:s"_s, u"INSERT"_s, u"st1"_s));
    const auto shown = student.waitChange(u"realtime:u"_s, u"INSERT"_s, u"kept"_s);
    const auto whole = admin.waitChange(u"realtime:u"_s, u"INSERT"_s, u"kept"_s);
    ASSERT_TRUE(shown && whole);
    // Only st1. The filter matches both students, so it is the access rule that keeps st2 back.
    EXPECT_EQ(student.changes(u"realtime:s"_s).size(), 1);
    // A schoolmate's account shows the student its name alone.
    const QJsonObject shownData = shown->data().value(u"record"_s).toObject().value(u"data"_s).toObject();
    EXPECT_EQ(shownData.value(u"fullName"_s).toString(), u"k"_s);
    // The fields must be absent altogether; an emptied field would still tell that the account has
    // one.
    for (const QString &field : {u"username"_s, u"password"_s, u"platformPassword"_s, u"phone"_s})
        EXPECT_FALSE(shownData.contains(field)) << field.toStdString();
    // The public key receives no account at all.
    ASSERT_TRUE(anon.waitChange(u"realtime:x"_s, u"INSERT"_s, u"windows_release"_s));
    EXPECT_TRUE(anon.changes(u"realtime:u"_s).isEmpty());
    // The administrator's copy of the same change is complete, so the fields are removed per
    // subscriber and not from the change itself.
    const QJsonObject adminData = whole->data().value(u"record"_s).toObject().value(u"data"_s).toObject();
    EXPECT_EQ(adminData.value(u"password"_s).toString(), u"p-1"_s);
    EXPECT_EQ(adminData.value(u"phone"_s).toString(), u"0770"_s);

    // A deleted row is judged by its old content, as there is no new one: the foreign student's
    // deletion must stay hidden just like its insertion.
    deleteDoc(u"students"_s, u"st2"_s);
    deleteDoc(u"students"_s, u"st1"_s);
    ASSERT_TRUE(student.waitChange(u"realtime:s"_s, u"DELETE"_s, u"st1"_s));
    // The insert and the delete of st1 make two; the two changes of st2 are not among them.
    EXPECT_EQ(student.changes(u"realtime:s"_s).size(), 2);
}

namespace {

// A signed-in system administrator of its own id: its tokens, as many as asked, are of one account.
struct FeedAccount
{
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The id is initialised before this body runs, so the document and the tokens agree on it.
    // Creating one writes to the database and therefore belongs inside a running test.
    FeedAccount() { StandIn::seedDocument(u"users"_s, id, QJsonObject{{u"uid"_s, id}, {u"role"_s, u"superAdmin"_s}}); }
    // Each call a token of its own (another expiry): another session of the same account.
    QString token(qint64 expiresIn = 3600) const { return QString::fromUtf8(BackendProbe::userToken(id, expiresIn)); }
};

QString joinStatus(PhoenixSocket &socket, const QString &topic, const QJsonValue &token = {})
{
    // All joins go to students, so one inserted student can later show which of the channels are
    // alive.
    const auto reply = socket.join(topic, QJsonArray{binding(u"students"_s)}, token);
    // Folds the outcome into one text: "no reply", "ok" or the server's reason. A failed
    // comparison then prints what really happened.
    return !reply ? u"no reply"_s : reply->status() == u"ok"_s ? u"ok"_s : reply->response().value(u"reason"_s).toString();
}

void leave(PhoenixSocket &socket, const QString &topic)
{
    // The reply is awaited because the callers go on to use the place this frees; a join sent on
    // another socket could otherwise be handled before the leave.
    const QString ref = socket.nextRef();
    socket.push(QJsonValue::Null, ref, topic, u"phx_leave"_s, {});
    ASSERT_TRUE(socket.replyTo(ref));
}

} // namespace

class RealtimeAccountCapsTest : public StandInTest {};

// Over its cap of channels an account's join is refused as the hosted service refuses it; its
// other channels, and other accounts, go on as before.
TEST_F(RealtimeAccountCapsTest, AJoinOverTheAccountsChannelCapIsRefused)
{
    // The socket limit is set above the two sockets used here, so a refusal can come only from the
    // limit of three channels.
    StandIn::setOptions(QJsonObject{{u"realtimeChannelsPerAccount"_s, 3}, {u"realtimeSocketsPerAccount"_s, 5}});
    const FeedAccount a, b;
    PhoenixSocket first, second;
    ASSERT_TRUE(first.waitOpen() && second.waitOpen());
    // The first account's channels lie on two sockets and use two tokens, so neither the socket
    // nor the session alone would reach three.
    EXPECT_EQ(joinStatus(first, u"realtime:a1"_s, a.token()), u"ok"_s);
    EXPECT_EQ(joinStatus(first, u"realtime:a2"_s, a.token(3500)), u"ok"_s);
    EXPECT_EQ(joinStatus(second, u"realtime:a3"_s, a.token()), u"ok"_s);
    // The cap counts the account's channels over all its sockets and sessions.
    EXPECT_EQ(joinStatus(second, u"realtime:a4"_s, a.token()), u"ChannelRateLimitReached: Too many channels"_s);
    // The other socket and token give the same refusal. A refused join takes no place, so
    // repeating it changes nothing.
    EXPECT_EQ(joinStatus(first, u"realtime:a4"_s, a.token(3500)), u"ChannelRateLimitReached: Too many channels"_s);
    // A join that replaces one of its channels adds none.
    EXPECT_EQ(joinStatus(second, u"realtime:a3"_s, a.token()), u"ok"_s);
    // Other accounts, and the public key, on the same sockets too.
    EXPECT_EQ(joinStatus(first, u"realtime:b1"_s, b.token()), u"ok"_s);
    EXPECT_EQ(joinStatus(second, u"realtime:b2"_s, b.token()), u"ok"_s);
    EXPECT_EQ(joinStatus(second, u"realtime:anon"_s), u"ok"_s);
    // A refusal for too many channels leaves the connection open, unlike one for too many sockets.
    EXPECT_FALSE(first.isClosed() || second.isClosed());

    // A channel left frees its place.
    leave(first, u"realtime:a1"_s);
    // With a1 gone the account holds a2 and a3, so a4 becomes its third channel and is accepted
    // where it was refused before.
    EXPECT_EQ(joinStatus(second, u"realtime:a4"_s, a.token()), u"ok"_s);
    insertDoc(u"students"_s, u"after-cap"_s);
    // The channels that existed before the refusals still get changes, those of the second account
    // included.
    for (const QString &topic : {u"realtime:a2"_s, u"realtime:b1"_s})
        EXPECT_TRUE(first.waitChange(topic, u"INSERT"_s, u"after-cap"_s)) << topic.toStdString();
    for (const QString &topic : {u"realtime:a3"_s, u"realtime:a4"_s, u"realtime:b2"_s})
        EXPECT_TRUE(second.waitChange(topic, u"INSERT"_s, u"after-cap"_s)) << topic.toStdString();
    EXPECT_TRUE(first.changes(u"realtime:a1"_s).isEmpty());
}

// A socket that would be one more than its account may hold is refused its join and closed; a
// socket counts once it holds a channel of the account, and no longer once it holds none.
TEST_F(RealtimeAccountCapsTest, ASocketOverTheAccountsSocketCapIsClosed)
{
    // The limit of two is reached by the first two sockets below, so the third shows the refusal.
    StandIn::setOptions(QJsonObject{{u"realtimeSocketsPerAccount"_s, 2}});
    const FeedAccount a, b;
    PhoenixSocket one, two, three, other;
    // All four are open before the first join, which shows that merely being connected is not
    // counted against anyone: the account is known only from a join.
    ASSERT_TRUE(one.waitOpen() && two.waitOpen() && three.waitOpen() && other.waitOpen());
    EXPECT_EQ(joinStatus(one, u"realtime:1"_s, a.token()), u"ok"_s);
    EXPECT_EQ(joinStatus(two, u"realtime:2"_s, a.token(3500)), u"ok"_s);
    // More channels on a socket it holds are no more sockets.
    EXPECT_EQ(joinStatus(two, u"realtime:2b"_s, a.token(3500)), u"ok"_s);
    // An open socket without a channel counted for nothing until now.
    EXPECT_EQ(joinStatus(three, u"realtime:3"_s, a.token()), u"ConnectionRateLimitReached: Too many connected users"_s);
    // The refusal arrives as a reply first and then the connection ends, so the client can read
    // the reason.
    ASSERT_TRUE(three.waitClosed());
    EXPECT_EQ(three.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
    // Another account's sockets are its own.
    EXPECT_EQ(joinStatus(other, u"realtime:o"_s, b.token()), u"ok"_s);
    // One socket may carry channels of two accounts and then counts for both: the second account
    // now holds two, its full number.
    EXPECT_EQ(joinStatus(one, u"realtime:ob"_s, b.token()), u"ok"_s);

    // A socket that left the account's channels frees its place.
    leave(one, u"realtime:1"_s);
    PhoenixSocket four;
    ASSERT_TRUE(four.waitOpen());
    EXPECT_EQ(joinStatus(four, u"realtime:4"_s, a.token()), u"ok"_s);
    insertDoc(u"students"_s, u"after-cap"_s);
    EXPECT_TRUE(four.waitChange(u"realtime:4"_s, u"INSERT"_s, u"after-cap"_s));
    EXPECT_TRUE(two.waitChange(u"realtime:2b"_s, u"INSERT"_s, u"after-cap"_s));
    EXPECT_TRUE(other.waitChange(u"realtime:o"_s, u"INSERT"_s, u"after-cap"_s));
    // Neither the refusal nor the leaving may have closed any of the other sockets.
    EXPECT_FALSE(one.isClosed() || two.isClosed() || four.isClosed() || other.isClosed());
}

// What a subscriber sees is asked of the rules at every change, with the caller as it is then:
// the sessions of an account switched off meanwhile see only what the public key sees.
TEST_F(RealtimeTest, AnAccountSwitchedOffStopsSeeingWhatItsUidOpened)
{
    const FeedAccount a;
    PhoenixSocket laptop, desktop;
    ASSERT_TRUE(laptop.waitOpen() && desktop.waitOpen());
    // Two sessions of one account on separate connections, because the change of the account has
    // to reach both and not just one of them.
    for (PhoenixSocket *s : {&laptop, &desktop}) {
        ASSERT_EQ(joinStatus(*s, u"realtime:s"_s, s == &laptop ? a.token() : a.token(3500)), u"ok"_s);
        ASSERT_EQ(s->join(u"realtime:x"_s, QJsonArray{binding(u"system_settings"_s)}, s == &laptop ? a.token() : a.token(3500))
                      ->status(),
                  u"ok"_s);
    }
    insertDoc(u"students"_s, u"before"_s, R"({"name": "before"})");
    for (PhoenixSocket *s : {&laptop, &desktop})
        ASSERT_TRUE(s->waitChange(u"realtime:s"_s, u"INSERT"_s, u"before"_s));

    // updateDoc() replaces the data, so uid and role are written again; the only real difference
    // is isActive. The tokens themselves stay valid, so the effect can come only from the stored
    // account.
    updateDoc(u"users"_s, a.id, ("{\"uid\": \"" + a.id + "\", \"role\": \"superAdmin\", \"isActive\": false}").toUtf8());
    insertDoc(u"students"_s, u"after"_s, R"({"name": "after"})");
    insertDoc(u"system_settings"_s, u"windows_release"_s); // read by the public key, after the other
    for (PhoenixSocket *s : {&laptop, &desktop}) {
        // This record is written last and readable by the public key, so its arrival shows both
        // that the channels are still open and that the student before it was withheld.
        ASSERT_TRUE(s->waitChange(u"realtime:x"_s, u"INSERT"_s, u"windows_release"_s));
        // The one change is the row written before the account was switched off.
        EXPECT_EQ(s->changes(u"realtime:s"_s).size(), 1);
    }
}
