#include "document_store_fixture.h"
#include "firestore_test_helpers.h"

#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"

#include <QCoroAsyncGenerator>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

struct QueryCase
{
    const char *name;
    std::function<Query(Query)> build;
    QStringList expected;
    bool ordered;   // compare the order too
};
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class FirestoreQuery : public DocumentStoreTest, public ::testing::WithParamInterface<QueryCase>
{
protected:
    void SetUp() override
    {
        DocumentStoreTest::SetUp();
        seedRaw(R"([
            {"collection":"q","id":"a1","data":{"a":1,"n":5,"name":"b","m":5}},
            {"collection":"q","id":"a2","data":{"a":2,"n":"5","m":"5","x":null,"s":"10"}},
            {"collection":"q","id":"a3","data":{"a":2,"x":"","name":"a","m":5.0,"s":"9"}},
            {"collection":"q","id":"gone","data":{"a":2,"_deleted":true}}])");
    }
};

TEST_P(FirestoreQuery, GivesTheDocuments)
{
    const QuerySnapshot snapshot = wait(GetParam().build(collection(u"q"_s)).get());
    if (GetParam().ordered)
        EXPECT_EQ(idsOf(snapshot), GetParam().expected);
    else
        EXPECT_EQ(sorted(idsOf(snapshot)), sorted(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirestoreQuery, ::testing::Values(
    QueryCase{"WholeCollection", [](Query q) { return q; }, {u"a1"_s, u"a2"_s, u"a3"_s}, false},
    QueryCase{"LaterFilterOnAFieldWins", [](Query q) { return q.where(u"a"_s, 1).where(u"a"_s, 2); },
              {u"a2"_s, u"a3"_s}, false},
    QueryCase{"WithANullFilterEveryFilterComparesByText",
              [](Query q) { return q.where(u"a"_s, 1).where(u"a"_s, 2).where(u"z"_s, QVariant()); }, {}, false},
    QueryCase{"NullMatchesMissingNullAndEmpty", [](Query q) { return q.where(u"x"_s, QVariant()); },
              {u"a1"_s, u"a2"_s, u"a3"_s}, false},
    QueryCase{"NumberOnTheServerDoesNotMatchText", [](Query q) { return q.where(u"n"_s, 5); }, {u"a1"_s}, false},
    QueryCase{"TextComparisonMatchesNumberAndTextButNotFivePointZero",
              [](Query q) { return q.where(u"zz"_s, QVariant()).where(u"m"_s, 5); }, {u"a1"_s, u"a2"_s}, false},
    QueryCase{"OrderPutsMissingFirst", [](Query q) { return q.orderBy(u"name"_s); }, {u"a2"_s, u"a3"_s, u"a1"_s}, true},
    QueryCase{"OrderDescending", [](Query q) { return q.orderBy(u"name"_s, true); }, {u"a1"_s, u"a3"_s, u"a2"_s}, true},
    QueryCase{"OrderOfNumberTextsIsTextOrder", [](Query q) { return q.where(u"a"_s, 2).orderBy(u"s"_s); },
              {u"a2"_s, u"a3"_s}, true},
    QueryCase{"LimitZeroIsEmpty", [](Query q) { return q.limit(0); }, {}, true},
    QueryCase{"LimitAfterOrder", [](Query q) { return q.orderBy(u"name"_s).limit(2); }, {u"a2"_s, u"a3"_s}, true},
    QueryCase{"LimitLargerThanTheResultKeepsAll", [](Query q) { return q.orderBy(u"name"_s).limit(10); },
              {u"a2"_s, u"a3"_s, u"a1"_s}, true},
    // Unordered pages are cut on the server, in the order of the stored paths.
    QueryCase{"UnorderedLimitGivesAPage", [](Query q) { return q.limit(2); }, {u"a1"_s, u"a2"_s}, false},
    QueryCase{"UnorderedLimitWithAFilter", [](Query q) { return q.where(u"a"_s, 2).limit(1); }, {u"a2"_s}, false},
    QueryCase{"UnorderedLimitWithANullFilterComparesByText",
              [](Query q) { return q.where(u"x"_s, QVariant()).limit(5); }, {u"a1"_s, u"a2"_s, u"a3"_s}, false},
    QueryCase{"UnorderedLimitPastTheEndKeepsAll", [](Query q) { return q.limit(10); },
              {u"a1"_s, u"a2"_s, u"a3"_s}, false},
    // A list filter compares text forms, on the server beside the equality filters or here.
    QueryCase{"ListFilterByText", [](Query q) { return q.whereIn(u"n"_s, {u"5"_s, u"7"_s}); }, {u"a1"_s, u"a2"_s}, false},
    QueryCase{"ListFilterWithEqualities", [](Query q) { return q.where(u"a"_s, 2).whereIn(u"m"_s, {u"5"_s}); },
              {u"a2"_s}, false},
    QueryCase{"ListFilterWithANullFilter",
              [](Query q) { return q.where(u"x"_s, QVariant()).whereIn(u"name"_s, {u"a"_s, u"b"_s}); },
              {u"a1"_s, u"a3"_s}, false},
    QueryCase{"LaterListFilterWins", [](Query q) { return q.whereIn(u"a"_s, {u"1"_s}).whereIn(u"a"_s, {u"2"_s}); },
              {u"a2"_s, u"a3"_s}, false},
    QueryCase{"EmptyListFilterMatchesNothing", [](Query q) { return q.whereIn(u"a"_s, {}); }, {}, false},
    QueryCase{"ListFilterThenOrderAndLimit",
              [](Query q) { return q.whereIn(u"a"_s, {u"1"_s, u"2"_s}).orderBy(u"name"_s).limit(2); },
              {u"a2"_s, u"a3"_s}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A live query and a count of a list filter see the same documents as its read.
TEST_F(DocumentStoreTest, FirestoreListFilterHoldsForLiveQueriesAndCounts)
{
    seedRaw(R"([{"collection":"q","id":"a1","data":{"a":1,"k":"x"}},
                {"collection":"q","id":"a2","data":{"a":2,"k":"y"}},
                {"collection":"q","id":"a3","data":{"a":2,"k":"z"}}])");
    const Query query = collection(u"q"_s).where(u"a"_s, 2).whereIn(u"k"_s, {u"x"_s, u"y"_s});
    EXPECT_EQ(wait(query.count().get()).count, 1);
    auto stream = query.snapshots();
    std::optional<QStringList> shown;
    QObject::connect(stream.data(), &QuerySnapshotStream::snapshot, stream.data(),
                     [&](const QuerySnapshot &snapshot) { shown = idsOf(snapshot); });
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(*shown, QStringList{u"a2"_s});
}

TEST_F(DocumentStoreTest, FirestoreQueryOrdersDateOnlyAndZonedTextsByInstant)
{
    seedRaw(R"([
        {"collection":"q","id":"dateOnly","data":{"when":"2024-05-06"}},
        {"collection":"q","id":"zoned","data":{"when":"2024-05-05T23:00:00-14:00"}}])");
    // As texts the zoned one would come first.
    EXPECT_EQ(idsOf(wait(collection(u"q"_s).orderBy(u"when"_s).get())), (QStringList{u"dateOnly"_s, u"zoned"_s}));
}

TEST_F(DocumentStoreTest, FirestoreQueryFallsBackAfterAFailedRead)
{
    seedRaw(R"([{"collection":"q","id":"num","data":{"n":5}},{"collection":"q","id":"text","data":{"n":"5"}}])");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_EQ(sorted(idsOf(wait(collection(u"q"_s).where(u"n"_s, 5).get()))), (QStringList{u"num"_s, u"text"_s}));
}

TEST_F(DocumentStoreTest, FirestoreUnorderedPageSkipsSoftDeletedRowsAndStillFillsIt)
{
    // The first rows by path are soft-deleted: the page asks again for more rows.
    seedRaw(R"([
        {"collection":"q","id":"0a","data":{"k":1,"_deleted":true}},
        {"collection":"q","id":"0b","data":{"k":1,"_deleted":true}},
        {"collection":"q","id":"0c","data":{"k":1,"_deleted":true}},
        {"collection":"q","id":"b1","data":{"k":1}},
        {"collection":"q","id":"b2","data":{"k":1}},
        {"collection":"q","id":"b3","data":{"k":2}}])");
    EXPECT_EQ(sorted(idsOf(wait(collection(u"q"_s).limit(2).get()))), (QStringList{u"b1"_s, u"b2"_s}));
    EXPECT_EQ(sorted(idsOf(wait(collection(u"q"_s).where(u"k"_s, 1).limit(3).get()))), (QStringList{u"b1"_s, u"b2"_s}));
}

TEST_F(DocumentStoreTest, FirestoreUnorderedPageFallsBackAfterAFailedRead)
{
    seedRaw(R"([{"collection":"q","id":"num","data":{"n":5}},{"collection":"q","id":"text","data":{"n":"5"}},
                {"collection":"q","id":"other","data":{"n":6}}])");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_EQ(sorted(idsOf(wait(collection(u"q"_s).where(u"n"_s, 5).limit(5).get()))),
              (QStringList{u"num"_s, u"text"_s}));
}

TEST_F(DocumentStoreTest, FirestoreSnapshotsCarryDisplayConvertedData)
{
    seed(u"users"_s, u"u1"_s, R"({"createdAt":"2024-05-06T07:00:00Z","dueDate":"2024-05-06T07:00:00Z","n":5,"f":5.0,"bytes":[1,2]})");
    const DocumentSnapshot snapshot = wait(collection(u"users"_s).doc(u"u1"_s).get());
    ASSERT_TRUE(snapshot.exists());
    EXPECT_EQ(snapshot.id(), u"u1"_s);
    EXPECT_EQ(snapshot[u"createdAt"_s].typeId(), qMetaTypeId<Timestamp>());
    EXPECT_EQ(snapshot[u"dueDate"_s].typeId(), QMetaType::QString);
    EXPECT_EQ(snapshot[u"_createdAt"_s].typeId(), qMetaTypeId<Timestamp>());
    EXPECT_EQ(snapshot[u"_documentId"_s], u"u1"_s);
    EXPECT_EQ(snapshot[u"n"_s].typeId(), QMetaType::LongLong);
    EXPECT_EQ(snapshot[u"f"_s].typeId(), QMetaType::Double);
    EXPECT_EQ(snapshot[u"bytes"_s].value<Blob>(), Blob({1, 2}));

    const QueryDocumentSnapshot first = wait(collection(u"users"_s).get()).documents().first();
    QVariantMap copy = first.data();
    copy.insert(u"extra"_s, 1);
    EXPECT_FALSE(first.data().contains(u"extra"_s));
}

TEST_F(DocumentStoreTest, FirestoreAbsentAndSoftDeletedDocumentsHaveNoData)
{
    seed(u"users"_s, u"gone"_s, R"({"_deleted":true})");
    EXPECT_FALSE(wait(collection(u"users"_s).doc(u"gone"_s).get()).exists());
    const DocumentSnapshot missing = wait(collection(u"users"_s).doc(u"none"_s).get());
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.data());
    EXPECT_FALSE(missing[u"a"_s].isValid());
}

TEST_F(DocumentStoreTest, FirestoreCountIncludesSoftDeletedOnlyOnTheServer)
{
    seedRaw(R"([
        {"collection":"c","id":"a","data":{"k":1}},
        {"collection":"c","id":"b","data":{"k":1,"_deleted":true}}])");
    EXPECT_EQ(wait(collection(u"c"_s).count().get()).count, 2);
    EXPECT_EQ(wait(collection(u"c"_s).where(u"k"_s, 1).limit(1).count().get()).count, 2);
    EXPECT_EQ(wait(collection(u"c"_s).where(u"k"_s, 1).where(u"z"_s, QVariant()).count().get()).count, 1);
}

TEST_F(DocumentStoreTest, FirestoreSetResolvesDottedKeysAndMarkers)
{
    const qint64 at = QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11, 12), Qt::UTC).toMSecsSinceEpoch() * 1000;
    fixClock(at);
    const DocumentReference ref = collection(u"items"_s).doc(u"d"_s);
    wait(ref.set({{u"a.b"_s, 1}, {u"c.d"_s, QVariant::fromValue(FieldValue::serverTimestamp())}}));
    EXPECT_EQ(rawData(u"items"_s, u"d"_s),
              (QVariantMap{{u"a"_s, QVariantMap{{u"b"_s, qint64(1)}}}, {u"c.d"_s, u"2026-07-08T09:10:11.012Z"_s}}));

    wait(ref.set({{u"a.e"_s, 2}, {u"n"_s, QVariant::fromValue(FieldValue::increment(3))}}, SetOptions{true}));
    const QVariantMap merged = rawData(u"items"_s, u"d"_s);
    EXPECT_EQ(merged.value(u"a"_s), (QVariantMap{{u"b"_s, qint64(1)}, {u"e"_s, qint64(2)}}));
    EXPECT_EQ(merged.value(u"n"_s), qint64(3));
    EXPECT_EQ(merged.value(u"c.d"_s), u"2026-07-08T09:10:11.012Z"_s);

    // Without merge the resolved data replaces the stored data.
    wait(ref.set({{u"only"_s, true}}));
    EXPECT_EQ(rawData(u"items"_s, u"d"_s), (QVariantMap{{u"only"_s, true}}));
}

TEST_F(DocumentStoreTest, FirestoreUpdateWithDeleteMarker)
{
    seed(u"items"_s, u"d"_s, R"({"a":1,"b":2})");
    const DocumentReference ref = collection(u"items"_s).doc(u"d"_s);
    wait(ref.update({{u"missing"_s, QVariant::fromValue(FieldValue::deleteField())}}));
    EXPECT_EQ(wait(ref.get()).data()->value(u"b"_s), qint64(2));
    wait(ref.update({{u"a"_s, QVariant::fromValue(FieldValue::deleteField())},
                     {u"tags"_s, QVariant::fromValue(FieldValue::arrayUnion({u"x"_s}))}}));
    QVariantMap data = rawData(u"items"_s, u"d"_s);
    data.remove(u"_createdAt"_s);
    data.remove(u"_updatedAt"_s);
    EXPECT_EQ(data, (QVariantMap{{u"b"_s, qint64(2)}, {u"tags"_s, QVariantList{u"x"_s}}}));

    // On an absent document the update creates one with no fields.
    const DocumentReference absent = collection(u"items"_s).doc(u"new"_s);
    wait(absent.update({{u"a"_s, QVariant::fromValue(FieldValue::deleteField())}}));
    EXPECT_TRUE(wait(absent.get()).exists());
    EXPECT_EQ(rawData(u"items"_s, u"new"_s), QVariantMap());
}

TEST_F(DocumentStoreTest, FirestoreDateOnlyCreatedAtReadsAsLocalMidnightAndWritesBackAsUtc)
{
    seed(u"items"_s, u"d"_s, R"({"createdAt":"2024-03-10","bytes":[1,2]})");
    const DocumentReference ref = collection(u"items"_s).doc(u"d"_s);
    const DocumentSnapshot read = wait(ref.get());
    const QDateTime midnight(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(read[u"createdAt"_s].value<Timestamp>().toDate(), midnight);
    wait(ref.set(*read.data()));
    const QVariantMap stored = rawData(u"items"_s, u"d"_s);
    EXPECT_EQ(stored.value(u"createdAt"_s), Timestamp::fromDate(midnight).toIsoUtc());
    EXPECT_EQ(stored.value(u"bytes"_s), (QVariantList{qint64(1), qint64(2)}));
}

TEST_F(DocumentStoreTest, FirestoreAddAndDocIds)
{
    fixClock(1'700'000'000'000'000);
    const CollectionReference c = collection(u"items"_s);
    const DocumentReference first = c.doc();
    const DocumentReference second = c.doc(QString());
    EXPECT_NE(first.id(), second.id());   // the clock stands still, the ids do not repeat
    EXPECT_EQ(first.id().toLongLong() + 1, second.id().toLongLong());
    EXPECT_EQ(c.doc(u"fixed"_s).id(), u"fixed"_s);

    const DocumentReference added = wait(c.add({{u"at"_s, QVariant::fromValue(FieldValue::serverTimestamp())}}));
    EXPECT_TRUE(added.id().endsWith(u'_' + userId)) << added.id().toStdString();
    EXPECT_EQ(rawData(u"items"_s, added.id()).value(u"at"_s), u"2023-11-14T22:13:20.000Z"_s);
}

TEST_F(DocumentStoreTest, FirestoreDeletePassesTheStoresErrors)
{
    seed(u"items"_s, u"d"_s, R"({"a":1})");
    EXPECT_THROW(wait(collection(u"items"_s).doc(u"  "_s).remove()), NorvoError);
    wait(collection(u"items"_s).doc(u"d"_s).remove());
    EXPECT_TRUE(rawRow(u"items"_s, u"d"_s).isEmpty());
}

TEST_F(DocumentStoreTest, FirestoreConnectionChangesYieldTrueOnce)
{
    auto task = [](NorvoFirestoreCompat &db) -> QCoro::Task<QList<bool>> {
        QList<bool> seen;
        auto changes = db.connectionChanges();
        QCORO_FOREACH(bool connected, changes) {
            seen.append(connected);
        }
        co_return seen;
    };
    EXPECT_EQ(wait(task(NorvoFirestoreCompat::instance())), QList<bool>{true});
}
