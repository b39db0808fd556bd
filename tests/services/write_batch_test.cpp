#include "document_store_fixture.h"
#include "firestore_test_helpers.h"

#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"

using namespace Qt::StringLiterals;

namespace {

// A value the database refuses to store in a JSON column (a NUL character): the write carrying it
// fails on the server while every other write goes through.
const QVariantMap kRefused{{u"note"_s, QString(QChar(0))}};

} // namespace

TEST_F(DocumentStoreTest, BatchWithoutWritesSendsNothing)
{
    // The armed failure serves as a detector: a request to the documents path uses it up. An empty
    // commit() must leave it in place, so that probeDelete() is the one that meets the 500.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    wait(NorvoFirestoreCompat::instance().batch().commit());
    EXPECT_EQ(probeDelete(), 500);
}

TEST_F(DocumentStoreTest, BatchRunsItsWritesInOrder)
{
    seed(u"items"_s, u"b"_s, R"({"v":1})");
    seed(u"items"_s, u"c"_s, R"({"v":1})");
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // Document a is written first and last. It ends with both v=1 and x=3 only if the merging set
    // runs after the plain one; in the other order the plain set would replace the document and x
    // would be lost.
    batch.set(collection(u"items"_s).doc(u"a"_s), {{u"v"_s, 1}})
        .update(collection(u"items"_s).doc(u"b"_s), {{u"w"_s, 2}})
        .remove(collection(u"items"_s).doc(u"c"_s))
        .set(collection(u"items"_s).doc(u"a"_s), {{u"x"_s, 3}}, SetOptions{true});
    wait(batch.commit());
    EXPECT_EQ(rawData(u"items"_s, u"a"_s).value(u"v"_s), qint64(1));
    EXPECT_EQ(rawData(u"items"_s, u"a"_s).value(u"x"_s), qint64(3));
    EXPECT_EQ(rawData(u"items"_s, u"b"_s).value(u"w"_s), qint64(2));
    EXPECT_TRUE(rawRow(u"items"_s, u"c"_s).isEmpty());
}

TEST_F(DocumentStoreTest, BatchWhoseSecondWriteFailsLeavesEveryDocumentAsItWas)
{
    // Values that a read converts (dates under "...At", byte lists, numbers written with a fraction)
    // must come back exactly as they were stored.
    seedRaw(R"([
        {"collection":"items","id":"a","data":{"createdAt":"2024-03-10","bytes":[1,2],"f":5.0,"n":{"seenAt":"2024-01-01T00:00:00+03:00"}}},
        {"collection":"items","id":"b","data":{"v":1,"_createdAt":"kept"}},
        {"collection":"items","id":"c","data":{"v":2}}])");
    const QVariantMap before[] = {rawData(u"items"_s, u"a"_s), rawData(u"items"_s, u"b"_s), rawData(u"items"_s, u"c"_s)};

    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // The refused write stands in the middle: a is already replaced when it fails, while the
    // removal of c is still to come. Both the finished write and the later one must leave no
    // trace.
    batch.set(collection(u"items"_s).doc(u"a"_s), {{u"v"_s, 9}})
        .update(collection(u"items"_s).doc(u"b"_s), kRefused)
        .remove(collection(u"items"_s).doc(u"c"_s));
    EXPECT_THROW(wait(batch.commit()), NorvoBackendError);

    const QVariantMap after[] = {rawData(u"items"_s, u"a"_s), rawData(u"items"_s, u"b"_s), rawData(u"items"_s, u"c"_s)};
    // QVariant equality takes 5.0 and an integer 5 as the same value, so the maps are compared as
    // serialized text.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(NorvoJson::serialize(after[i]), NorvoJson::serialize(before[i])) << "document " << i;
}

TEST_F(DocumentStoreTest, BatchDeletesADocumentItCreatedBeforeAFailure)
{
    seed(u"items"_s, u"b"_s, R"({"v":1})");
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // The document "new" has no row before the batch, so putting it back means deleting it.
    batch.set(collection(u"items"_s).doc(u"new"_s), {{u"v"_s, 1}}).set(collection(u"items"_s).doc(u"b"_s), kRefused);
    EXPECT_THROW(wait(batch.commit()), NorvoBackendError);
    EXPECT_TRUE(rawRow(u"items"_s, u"new"_s).isEmpty());
    EXPECT_EQ(rawData(u"items"_s, u"b"_s), (QVariantMap{{u"v"_s, qint64(1)}}));
}

TEST_F(DocumentStoreTest, BatchRestoresADocumentWrittenTwiceToItsFirstState)
{
    seed(u"items"_s, u"a"_s, R"({"v":1})");
    const DocumentReference a = collection(u"items"_s).doc(u"a"_s);
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // Both writes go to a. The state to return to is v=1 from before the batch, not the v=2 that a
    // read just before the second write would find.
    batch.set(a, {{u"v"_s, 2}}).update(a, kRefused);
    EXPECT_THROW(wait(batch.commit()), NorvoBackendError);
    EXPECT_EQ(rawData(u"items"_s, u"a"_s), (QVariantMap{{u"v"_s, qint64(1)}}));
}

TEST_F(DocumentStoreTest, BatchTreatsASoftDeletedDocumentAsAbsent)
{
    seed(u"items"_s, u"gone"_s, R"({"v":1,"_deleted":true})");
    seed(u"items"_s, u"b"_s, R"({"v":1})");
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    batch.set(collection(u"items"_s).doc(u"gone"_s), {{u"v"_s, 2}}).update(collection(u"items"_s).doc(u"b"_s), kRefused);
    EXPECT_THROW(wait(batch.commit()), NorvoBackendError);
    EXPECT_TRUE(rawRow(u"items"_s, u"gone"_s).isEmpty());   // restored by deleting; the row could be removed
}

TEST_F(DocumentStoreTest, BatchCommittedTwiceRunsItsWritesAgain)
{
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    // No row is seeded, so the first commit counts from nothing to 1 and the second to 2. The
    // batch has to keep its writes after commit() for this to work.
    batch.update(collection(u"items"_s).doc(u"a"_s), {{u"n"_s, QVariant::fromValue(FieldValue::increment(1))}});
    wait(batch.commit());
    wait(batch.commit());
    EXPECT_EQ(rawData(u"items"_s, u"a"_s).value(u"n"_s), qint64(2));
}

TEST_F(DocumentStoreTest, BatchFailsWithoutWritingWhenAFirstReadFails)
{
    seed(u"items"_s, u"a"_s, R"({"v":1})");
    WriteBatch batch = NorvoFirestoreCompat::instance().batch();
    batch.set(collection(u"items"_s).doc(u"a"_s), {{u"v"_s, 2}});
    // Only the next GET fails, so a write would still go through. The earlier state has to be read
    // before the first write is sent; otherwise v would be 2 below.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_THROW(wait(batch.commit()), NorvoBackendError);
    EXPECT_EQ(rawData(u"items"_s, u"a"_s), (QVariantMap{{u"v"_s, qint64(1)}}));
}
