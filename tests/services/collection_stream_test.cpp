#include "document_store_fixture.h"
#include "firestore_test_helpers.h"

#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QStringList idsOf(const QList<QVariantMap> &documents)
{
    QStringList ids;
    for (const QVariantMap &d : documents)
        ids << d.value(u"_documentId"_s).toString();
    return ids;
}

// Every list a stream emits, in order, as ids.
class Lists
{
public:
    template <typename Stream, typename Signal>
    Lists(Stream *stream, Signal signal)
    {
        QObject::connect(stream, signal, &m_context, [this](const auto &list) { seen.append(idsOf(list)); });
        QObject::connect(stream, &Stream::error, &m_context, [this](const QString &message) { errors.append(message); });
    }
    // Waits for a list, after the last one waited for, that is exactly ids.
    bool waitFor(const QStringList &ids)
    {
        return waitUntil([&] {
            for (qsizetype i = m_checked; i < seen.size(); ++i)
                if (seen.at(i) == ids) {
                    m_checked = i + 1;
                    return true;
                }
            return false;
        });
    }

    QList<QStringList> seen;
    QStringList errors;

private:
    qsizetype m_checked = 0;
    QObject m_context;
};

QByteArray student(const char *section, const char *extra = "")
{
    return QByteArray(R"({"sectionId":")") + section + "\"" + extra + "}";
}

} // namespace

TEST_F(DocumentStoreTest, StreamFollowsAddsChangesMovesAndDeletes)
{
    seed(u"students"_s, u"a"_s, student("s1"));
    seed(u"students"_s, u"b"_s, student("s1"));
    seed(u"students"_s, u"other"_s, student("s2"));
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s, {{u"sectionId"_s, u"s1"_s}});
    Lists lists(stream.data(), &NorvoCollectionStream::documents);
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"b"_s}));

    seed(u"students"_s, u"c"_s, student("s1"));                         // added: at the end
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"b"_s, u"c"_s}));
    seed(u"students"_s, u"d"_s, student("s2"));                         // another section: the same list again
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"b"_s, u"c"_s}));
    seed(u"students"_s, u"a"_s, student("s1", R"(,"name":"x")"));       // changed: keeps its place
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"b"_s, u"c"_s}));
    seed(u"students"_s, u"b"_s, student("s2"));                         // moved out
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"c"_s}));
    seed(u"students"_s, u"a"_s, student("s1", R"(,"_deleted":true)"));  // soft-deleted
    ASSERT_TRUE(lists.waitFor({u"c"_s}));
    seed(u"students"_s, u"a"_s, student("s1"));                         // brought back: at the end
    ASSERT_TRUE(lists.waitFor({u"c"_s, u"a"_s}));
    wait(NorvoDocumentStore::remove(u"students"_s, u"c"_s));            // deleted
    ASSERT_TRUE(lists.waitFor({u"a"_s}));
    EXPECT_TRUE(lists.errors.isEmpty());
}

TEST_F(DocumentStoreTest, StreamListsAreCopies)
{
    seed(u"students"_s, u"a"_s, student("s1"));
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s);
    QList<QList<QVariantMap>> seen;
    QObject::connect(stream.data(), &NorvoCollectionStream::documents, stream.data(), [&](QList<QVariantMap> l) {
        if (!l.isEmpty())
            l[0].insert(u"sectionId"_s, u"changed"_s);
        seen.append(l);
    });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    seed(u"students"_s, u"b"_s, student("s1"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2 && seen.last().size() == 2; }));
    EXPECT_EQ(seen.last().at(1).value(u"sectionId"_s), u"s1"_s);
}

TEST_F(DocumentStoreTest, StreamDocsPairsDocumentsWithIds)
{
    seed(u"attendance"_s, u"day1"_s, R"({"sectionId":"s1"})");
    auto stream = NorvoDocumentStore::streamDocs(u"attendance"_s, {{u"sectionId"_s, u"s1"_s}});
    QList<NorvoDoc> last;
    QObject::connect(stream.data(), &NorvoCollectionStream::docs, stream.data(), [&](const QList<NorvoDoc> &d) { last = d; });
    ASSERT_TRUE(waitUntil([&] { return !last.isEmpty(); }));
    EXPECT_EQ(last.first().id, u"day1"_s);
    EXPECT_EQ(last.first().data.value(u"sectionId"_s), u"s1"_s);
}

TEST_F(DocumentStoreTest, StreamOfANumberFilterTakesTheTextAtItsNextChange)
{
    // The seeds' own changes must have gone out before the filtered stream joins: arriving late,
    // the text's insert would already be its next change.
    auto all = NorvoDocumentStore::streamCollection(u"marks"_s);
    Lists allLists(all.data(), &NorvoCollectionStream::documents);
    ASSERT_TRUE(allLists.waitFor({}));
    seed(u"marks"_s, u"num"_s, R"({"n":5})");
    seed(u"marks"_s, u"text"_s, R"({"n":"5"})");
    ASSERT_TRUE(allLists.waitFor({u"num"_s, u"text"_s}));
    auto stream = collection(u"marks"_s).where(u"n"_s, 5).snapshots();
    Lists lists(stream.data(), &QuerySnapshotStream::snapshot);
    ASSERT_TRUE(lists.waitFor({u"num"_s}));           // the server's filter is type-sensitive
    seed(u"marks"_s, u"text"_s, R"({"n":"5","v":1})");
    ASSERT_TRUE(lists.waitFor({u"num"_s, u"text"_s})); // changes compare by text
}

TEST_F(DocumentStoreTest, StreamOfAQueryOrdersAndLimitsEachList)
{
    seed(u"notes"_s, u"b"_s, R"({"name":"b"})");
    seed(u"notes"_s, u"c"_s, R"({"name":"c"})");
    auto stream = collection(u"notes"_s).orderBy(u"name"_s).limit(2).snapshots();
    Lists lists(stream.data(), &QuerySnapshotStream::snapshot);
    ASSERT_TRUE(lists.waitFor({u"b"_s, u"c"_s}));
    seed(u"notes"_s, u"a"_s, R"({"name":"a"})");
    ASSERT_TRUE(lists.waitFor({u"a"_s, u"b"_s}));
}

TEST_F(DocumentStoreTest, StreamsOnOneCollectionAreIndependent)
{
    auto first = NorvoDocumentStore::streamCollection(u"students"_s);
    auto second = NorvoDocumentStore::streamCollection(u"students"_s);
    EXPECT_NE(first->channelName(), second->channelName());
    Lists lists(second.data(), &NorvoCollectionStream::documents);
    QPointer<NorvoCollectionStream> gone = first.data();
    ASSERT_TRUE(lists.waitFor({}));

    first.reset();   // the last holder lets go: its channel is removed
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    seed(u"students"_s, u"a"_s, student("s1"));
    EXPECT_TRUE(lists.waitFor({u"a"_s}));
}

TEST_F(DocumentStoreTest, StreamCancelledDuringItsFirstReadEmitsNothing)
{
    seed(u"students"_s, u"a"_s, student("s1"));
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s);
    Lists lists(stream.data(), &NorvoCollectionStream::documents);
    QPointer<NorvoCollectionStream> gone = stream.data();
    stream.reset();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    drainEvents();
    EXPECT_TRUE(lists.seen.isEmpty());
    EXPECT_TRUE(lists.errors.isEmpty());
}

TEST_F(DocumentStoreTest, StreamKeepsAChangeMadeRightAfterItStarts)
{
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s);
    Lists lists(stream.data(), &NorvoCollectionStream::documents);
    seed(u"students"_s, u"early"_s, student("s1"));   // while the stream joins and reads
    EXPECT_TRUE(lists.waitFor({u"early"_s}));
}

TEST_F(DocumentStoreTest, StreamReadsAgainAfterTheConnectionCameBack)
{
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s);
    Lists lists(stream.data(), &NorvoCollectionStream::documents);
    ASSERT_TRUE(lists.waitFor({}));
    StandIn::dropRealtimeSockets();
    seed(u"students"_s, u"during"_s, student("s1"));   // the feed may be down when this lands
    EXPECT_TRUE(lists.waitFor({u"during"_s}));
}

TEST_F(DocumentStoreTest, StreamReportsAFailedFirstRead)
{
    // The filtered read and the store's fallback both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto stream = NorvoDocumentStore::streamCollection(u"students"_s, {{u"sectionId"_s, u"s1"_s}});
    Lists lists(stream.data(), &NorvoCollectionStream::documents);
    ASSERT_TRUE(waitUntil([&] { return !lists.errors.isEmpty(); }));
    seed(u"students"_s, u"a"_s, student("s1"));
    EXPECT_FALSE(stream->isReady());
    EXPECT_TRUE(lists.seen.isEmpty());
}

TEST_F(DocumentStoreTest, StreamOfADocumentFollowsItsExistence)
{
    const DocumentReference ref = collection(u"users"_s).doc(u"u1"_s);
    auto stream = ref.snapshots();
    QList<DocumentSnapshot> seen;
    QObject::connect(stream.data(), &DocumentSnapshotStream::snapshot, stream.data(),
                     [&](const DocumentSnapshot &s) { seen.append(s); });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_FALSE(seen.last().exists());

    seed(u"users"_s, u"u1"_s, R"({"lastSeenAt":"2024-05-06T07:00:00Z"})");
    ASSERT_TRUE(waitUntil([&] { return seen.last().exists(); }));
    EXPECT_EQ(seen.last()[u"lastSeenAt"_s].typeId(), qMetaTypeId<Timestamp>());
    EXPECT_EQ(seen.last().id(), u"u1"_s);

    wait(ref.remove());
    ASSERT_TRUE(waitUntil([&] { return !seen.last().exists(); }));
}
