#include "document_store_fixture.h"

#include "backend/http_transport.h"
#include "backend/rest_query.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"

#include <QDateTime>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Drops order and duplicates, so comparing two id sets says nothing about a document returned
// twice; tests that care also compare the list's size with the set's size.
QSet<QString> idSetOf(const QList<QVariantMap> &documents)
{
    QSet<QString> ids;
    for (const QVariantMap &d : documents)
        ids.insert(d.value(u"_documentId"_s).toString());
    return ids;
}

// Takes the map by value, so the caller's copy keeps its row times and can still be checked for
// them afterwards.
QVariantMap withoutRowTimes(QVariantMap data)
{
    data.remove(u"_createdAt"_s);
    data.remove(u"_updatedAt"_s);
    return data;
}

} // namespace

TEST_F(DocumentStoreTest, ReadsOverwriteTheDocumentsOwnRowKeys)
{
    // The document carries its own _documentId and _createdAt as decoys. The read has to replace
    // both with the row's values, otherwise a stored field could pass for the row's identity.
    seed(u"students"_s, u"s1"_s, R"({"name":"a","_documentId":"other","_createdAt":"yesterday","n":5,"x":5.0})");
    const auto document = wait(NorvoDocumentStore::get(u"students"_s, u"s1"_s));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(u"_documentId"_s), u"s1"_s);
    EXPECT_EQ(document->value(u"_path"_s), u"students/s1"_s);
    EXPECT_NE(document->value(u"_createdAt"_s), u"yesterday"_s);
    EXPECT_FALSE(document->value(u"_createdAt"_s).toString().isEmpty());
    // 5 and 5.0 are equal as numbers, so only the type ids show that the whole number and the
    // decimal stay distinct through the read.
    EXPECT_EQ(document->value(u"n"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(document->value(u"x"_s).typeId(), QMetaType::Double);
}

TEST_F(DocumentStoreTest, ARowWithoutCreationTimeReadsAsEmptyText)
{
    // seed() passes only collection, id and data, so a row whose created_at is null has to be
    // posted straight to the table.
    StandIn::Request r;
    r.method = "POST";
    r.path = u"/rest/v1/norvo_documents?on_conflict=path"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    r.headers = {{"Prefer", "resolution=merge-duplicates"}};
    r.body = R"({"path":"students/s1","collection_path":"students","document_id":"s1","data":{"a":1},"created_at":null})";
    // Integer division accepts every 2xx status: 201 / 100 and 204 / 100 both give 2.
    ASSERT_EQ(StandIn::http(r).status / 100, 2);
    const auto document = wait(NorvoDocumentStore::get(u"students"_s, u"s1"_s));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(u"_createdAt"_s), QString());
    // The type check tells empty text from a null or absent value, so callers can treat _createdAt
    // as a string in either case.
    EXPECT_EQ(document->value(u"_createdAt"_s).typeId(), QMetaType::QString);
}

// One call of set(): what is stored before it, what is passed in, and what has to be stored after
// it.
struct SetCase
{
    // Also becomes the test's name suffix, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char *name;
    const char *stored;      // null: no document
    QVariantMap data;
    bool merge;
    QVariantMap expected;    // stored data, row times left out
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the struct's raw bytes.
void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class DocumentStoreSet : public DocumentStoreTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(DocumentStoreSet, StoresTheMergedOrReplacedData)
{
    // A null stored text must skip the seeding: seed() would paste it in as nothing and post
    // malformed JSON. In that case rawRow() gives an empty map and createdBefore stays invalid,
    // which is why it is compared only when something was stored.
    const SetCase &c = GetParam();
    if (c.stored)
        seed(u"items"_s, u"d"_s, c.stored);
    const QVariant createdBefore = rawRow(u"items"_s, u"d"_s).value(u"created_at"_s);
    wait(NorvoDocumentStore::set(u"items"_s, u"d"_s, c.data, c.merge));
    const QVariantMap row = rawRow(u"items"_s, u"d"_s);
    const QVariantMap data = row.value(u"data"_s).toMap();
    // The row times differ from run to run, so they are left out of the comparison and only their
    // presence is checked below.
    EXPECT_EQ(withoutRowTimes(data), c.expected) << NorvoJson::serialize(data).toStdString();
    if (c.stored) {
        EXPECT_EQ(row.value(u"created_at"_s), createdBefore);   // the upsert keeps the row
        // A merge onto a live document carries the stored row times along as fields.
        const bool live = !QByteArray(c.stored).contains("_deleted");
        // The search is on the case's text, so any mention of _deleted makes it count as not live.
        // Among the stored cases, the merges onto live data expect _createdAt, while the
        // soft-deleted one and the plain replacement do not.
        EXPECT_EQ(data.contains(u"_createdAt"_s), c.merge && live);
    }
    // Both keys are added when a document is read. Stored in the data, they would be a second copy
    // of the row's identity.
    EXPECT_FALSE(data.contains(u"_documentId"_s));
    EXPECT_FALSE(data.contains(u"_path"_s));
}

// The merge is shallow: {"a":{"x":1},"b":3} merged with {"a":{"y":2}} gives {"a":{"y":2},"b":3},
// so x is lost and b stays. A soft-deleted document counts as absent, so neither its old fields
// nor its _deleted mark survive the merge. The key "a.b" does not reach into a; it is stored
// beside it. Expected integers are written as qint64 because that is the type they have after
// parsing.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentStoreSet, ::testing::Values(
    SetCase{"MergeReplacesANestedMapWhole", R"({"a":{"x":1},"b":3})", {{u"a"_s, QVariantMap{{u"y"_s, 2}}}}, true,
            {{u"a"_s, QVariantMap{{u"y"_s, qint64(2)}}}, {u"b"_s, qint64(3)}}},
    SetCase{"MergeOntoASoftDeletedDocumentKeepsOnlyTheNewFields", R"({"_deleted":true,"old":1})",
            {{u"n"_s, 1}}, true, {{u"n"_s, qint64(1)}}},
    SetCase{"MergeOntoNoDocumentWritesTheData", nullptr, {{u"n"_s, 1.5}}, true, {{u"n"_s, 1.5}}},
    SetCase{"WithoutMergeTheDataIsReplacedWhole", R"({"a":1,"b":2})", {{u"c"_s, 3}}, false, {{u"c"_s, qint64(3)}}},
    SetCase{"ADottedKeyIsAnOrdinaryKey", R"({"a":{"b":0}})", {{u"a.b"_s, 1}}, true,
            {{u"a"_s, QVariantMap{{u"b"_s, qint64(0)}}}, {u"a.b"_s, qint64(1)}}},
    SetCase{"DateTimesAreWrittenAsUtcText", nullptr,
            {{u"when"_s, QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 89), Qt::UTC)}}, false,
            {{u"when"_s, u"2024-03-04T05:06:07.089Z"_s}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentStoreTest, WritesTheClocksTimeAsUpdateTime)
{
    // Milliseconds times 1000 plus 901 gives a time ending in .678901 seconds. The odd last digits
    // catch any step that would round the update time to milliseconds.
    const qint64 at = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toMSecsSinceEpoch() * 1000 + 901;
    // The fixed time stays in force until TearDown() clears the clock's source, so it does not
    // reach the next test.
    fixClock(at);
    wait(NorvoDocumentStore::set(u"items"_s, u"d"_s, {{u"a"_s, 1}}));
    const auto stored = Timestamp::parse(rawRow(u"items"_s, u"d"_s).value(u"updated_at"_s).toString());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->microsecondsSinceEpoch(), at);
}

// Ids have the form time, underscore, user id. The part before the first underscore is compared as
// a number, and strictly, so two adds in quick succession must still get rising time parts.
TEST_F(DocumentStoreTest, AddMakesAnIdFromTheTimeAndTheUser)
{
    const QString first = wait(NorvoDocumentStore::add(u"notes"_s, {{u"a"_s, 1}}));
    const QString second = wait(NorvoDocumentStore::add(u"notes"_s, {{u"a"_s, 2}}));
    EXPECT_TRUE(first.endsWith(u'_' + userId)) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_LT(first.section(u'_', 0, 0).toLongLong(), second.section(u'_', 0, 0).toLongLong());
    EXPECT_EQ(NorvoDocumentStore::currentUserId(), userId);
    EXPECT_EQ(wait(NorvoDocumentStore::get(u"notes"_s, first))->value(u"a"_s), qint64(1));
}

TEST_F(DocumentStoreTest, WithoutASessionIdsEndInLocal)
{
    // The service key writes past the row permissions, without any user's session.
    NorvoBackend::shutdown();
    // Cleared between shutdown and the new start, so that nothing the signed-in client kept in the
    // settings can give the new client a user.
    QSettings().clear();
    NorvoBackend::initialize(QUrl(StandIn::env().url), StandIn::env().serviceKey);
    // No session gives an empty user id rather than an error, and add() then puts "local" in the
    // user's place.
    EXPECT_EQ(NorvoDocumentStore::currentUserId(), QString());
    const QString id = wait(NorvoDocumentStore::add(u"notes"_s, {{u"a"_s, 1}}));
    EXPECT_TRUE(id.endsWith(u"_local"_s)) << id.toStdString();
    EXPECT_EQ(rawData(u"notes"_s, id).value(u"a"_s), qint64(1));
}

TEST_F(DocumentStoreTest, SetRefusesAnEmptyId)
{
    // Unlike add(), set() never makes up an id; an empty one has to end in a NorvoError.
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"notes"_s, QString(), {{u"a"_s, 1}})), NorvoError);
}

// The same filters on the server (JSON containment, type-sensitive and partial) and on the fallback
// after a failed read (text forms).
struct WhereCase
{
    // One filter with two expected results, since the server and the fallback compare values
    // differently.
    const char *name;
    QVariantMap equals;
    QSet<QString> onServer;
    QSet<QString> onFallback;
};
void PrintTo(const WhereCase &c, std::ostream *os) { *os << c.name; }

// Seeds the same rows for every case, so the server test and the fallback test are judged on
// identical data.
class DocumentStoreWhere : public DocumentStoreTest, public ::testing::WithParamInterface<WhereCase>
{
protected:
    void SetUp() override
    {
        // The base has to run first: it sets up the backend and signs in before any rows are
        // seeded. The row "gone" has grade 5 but is soft-deleted, so it belongs in no expected
        // set.
        DocumentStoreTest::SetUp();
        seedRaw(R"([
            {"collection":"students","id":"int","data":{"grade":5}},
            {"collection":"students","id":"text","data":{"grade":"5"}},
            {"collection":"students","id":"float","data":{"grade":5.0}},
            {"collection":"students","id":"tags","data":{"tags":["a","b"]}},
            {"collection":"students","id":"info","data":{"info":{"x":1,"y":2}}},
            {"collection":"students","id":"flag","data":{"flag":true}},
            {"collection":"students","id":"null","data":{"n":null}},
            {"collection":"students","id":"gone","data":{"grade":5,"_deleted":true}},
            {"collection":"other","id":"int","data":{"grade":5}}])");
    }
};

TEST_P(DocumentStoreWhere, FiltersOnTheServer)
{
    EXPECT_EQ(idSetOf(wait(NorvoDocumentStore::where(u"students"_s, GetParam().equals))), GetParam().onServer);
}

TEST_P(DocumentStoreWhere, FallsBackToTextComparisonAfterAFailedRead)
{
    // Exactly one GET fails, so the filtered read is refused and the read that follows it gets
    // through. The caller sees a result, not an exception.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_EQ(idSetOf(wait(NorvoDocumentStore::where(u"students"_s, GetParam().equals))), GetParam().onFallback);
}

// Every seeded student except the soft-deleted "gone".
const QSet<QString> kAllLive{u"int"_s, u"text"_s, u"float"_s, u"tags"_s, u"info"_s, u"flag"_s, u"null"_s};

// On the server the number 5 matches 5 and 5.0 but not "5", since JSON containment compares
// numbers by value and keeps types apart. The fallback compares texts: 5 becomes "5" and matches
// the number 5 and the text "5", while 5.0 becomes "5.0" and matches only the float. Partial lists
// and maps match nothing there. A null filter lets every live document through on the fallback,
// including those without the field, but on the server it finds only the stored null.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentStoreWhere, ::testing::Values(
    WhereCase{"EmptyMapIsTheWholeCollection", {}, kAllLive, kAllLive},
    WhereCase{"IntegerMatchesNumbersOnlyOnTheServer", {{u"grade"_s, 5}}, {u"int"_s, u"float"_s}, {u"int"_s, u"text"_s}},
    WhereCase{"TextMatchesTextOnlyOnTheServer", {{u"grade"_s, u"5"_s}}, {u"text"_s}, {u"int"_s, u"text"_s}},
    WhereCase{"FloatTextIsFivePointZero", {{u"grade"_s, 5.0}}, {u"int"_s, u"float"_s}, {u"float"_s}},
    WhereCase{"ListIsContainedPartly", {{u"tags"_s, QVariantList{u"a"_s}}}, {u"tags"_s}, {}},
    WhereCase{"MapIsContainedPartly", {{u"info"_s, QVariantMap{{u"x"_s, 1}}}}, {u"info"_s}, {}},
    WhereCase{"BooleanMatchesBoolean", {{u"flag"_s, true}}, {u"flag"_s}, {u"flag"_s}},
    WhereCase{"NullMatchesStoredNullOnlyOnTheServer", {{u"n"_s, QVariant()}}, {u"null"_s}, kAllLive}),
    [](const auto &info) { return std::string(info.param.name); });

// A field's value among many, over several requests of bounded length, as texts; the same documents
// from the fallback after a failed read.
TEST_F(DocumentStoreTest, WhereInReadsTheListedValuesInRunsAndFallsBackToTheSameDocuments)
{
    QByteArray documents = "[";
    QStringList listed;
    QSet<QString> expected;
    // Every third document's student is listed, 300 in all, but only even ones have kind "a". The
    // expected ids are therefore the multiples of 6 below 900, which makes 150.
    for (int i = 0; i < 900; ++i) {
        const QByteArray n = QByteArray::number(i);
        documents += (i ? "," : "") + QByteArray(R"({"collection":"items","id":"r)") + n
                     + R"(","data":{"studentId":"a long student id number )" + n + R"(","kind":")" + (i % 2 ? "b" : "a")
                     + "\"}}";
        if (i % 3 == 0)
            listed << u"a long student id number "_s + QString::fromLatin1(n);
        if (i % 3 == 0 && i % 2 == 0)
            expected << u"r"_s + QString::fromLatin1(n);
    }
    // Three special rows: a studentId stored as the number 7, which the listed text "7" must find,
    // a soft-deleted match, and a match in another collection. Only the first may add to the
    // result.
    documents += R"(,{"collection":"items","id":"number","data":{"studentId":7,"kind":"a"}})"
                 R"(,{"collection":"items","id":"gone","data":{"studentId":"a long student id number 0","kind":"a","_deleted":true}})"
                 R"(,{"collection":"notes","id":"r0","data":{"studentId":"a long student id number 0","kind":"a"}}])";
    seedRaw(documents);
    listed << u"7"_s << u"nobody"_s;
    expected << u"number"_s;
    // Guards the test itself: if the list fitted into one or two chunks, the reads below would no
    // longer show that results from several requests are joined.
    ASSERT_GT(RestQuery::inChunks(listed).size(), 2);

    const QVariantMap equals{{u"kind"_s, u"a"_s}};
    EXPECT_EQ(idSetOf(wait(NorvoDocumentStore::whereIn(u"items"_s, u"studentId"_s, listed, equals))), expected);
    // An empty list means no documents. Treating it as a missing filter would return everything of
    // kind "a".
    EXPECT_TRUE(wait(NorvoDocumentStore::whereIn(u"items"_s, u"studentId"_s, {}, equals)).isEmpty());

    // No silent fall-back to the whole collection: a failed chunk fails the read.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    // where() still answers after a single failed GET, but whereIn() has to throw. The exception's
    // type is left open here.
    EXPECT_ANY_THROW(wait(NorvoDocumentStore::whereIn(u"items"_s, u"studentId"_s, listed, equals)));
}

TEST_F(DocumentStoreTest, ReadsAndCountsPastTheBackendsRowCap)
{
    // 1205 rows are more than the backend hands out in one response, so each read has to go on to
    // a further page.
    QByteArray documents = "[";
    for (int i = 0; i < 1205; ++i)
        documents += (i ? "," : "") + QByteArray(R"({"collection":"marks","id":"m)") + QByteArray::number(i)
                     + R"(","data":{"kind":"monthly","i":)" + QByteArray::number(i) + "}}";
    seedRaw(documents + "]");
    EXPECT_EQ(wait(NorvoDocumentStore::all(u"marks"_s)).size(), 1205);
    // Counted through the id set, so a row delivered on two pages cannot make up for one that was
    // skipped.
    EXPECT_EQ(idSetOf(wait(NorvoDocumentStore::where(u"marks"_s, {{u"kind"_s, u"monthly"_s}}))).size(), 1205);
    EXPECT_EQ(wait(NorvoDocumentStore::countWhere(u"marks"_s, {{u"kind"_s, u"monthly"_s}})), 1205);
    EXPECT_EQ(wait(NorvoDocumentStore::countWhere(u"marks"_s, {})), 1205);
}

// Long reads turn rows into documents as the pages are decoded, on other threads: soft-deleted ones
// drop out of every page without moving the pages' bounds, and each document keeps its row's keys.
TEST_F(DocumentStoreTest, LongReadsLeaveSoftDeletedDocumentsOutOfEveryPage)
{
    // Numbering from 10000 gives all ids the same width, m10000 to m12499, so their text order is
    // also their numeric order. One document in ten, those with i ending in 3, is soft-deleted:
    // 250 of 2500, which leaves 2250.
    QByteArray documents = "[";
    for (int i = 0; i < 2500; ++i)
        documents += (i ? "," : "") + QByteArray(R"({"collection":"marks","id":"m)") + QByteArray::number(10000 + i)
                     + R"(","data":{"kind":"monthly","i":)" + QByteArray::number(i)
                     + (i % 10 == 3 ? R"(,"_deleted":true)" : "") + "}}";
    seedRaw(documents + "]");
    for (const QList<QVariantMap> &read : {wait(NorvoDocumentStore::all(u"marks"_s)),
                                           wait(NorvoDocumentStore::where(u"marks"_s, {{u"kind"_s, u"monthly"_s}}))}) {
        ASSERT_EQ(read.size(), 2250);
        QSet<qint64> seen;
        for (const QVariantMap &document : read) {
            const qint64 i = document.value(u"i"_s).toLongLong();
            EXPECT_NE(i % 10, 3) << i;
            // Ties the row's keys to the data: the document with i = 42 must carry the id m10042.
            // Rows mixed up during decoding would fail here even though the totals agree.
            EXPECT_EQ(document.value(u"_documentId"_s), u"m%1"_s.arg(10000 + i));
            EXPECT_EQ(document.value(u"_path"_s), u"marks/m%1"_s.arg(10000 + i));
            seen.insert(i);
        }
        EXPECT_EQ(seen.size(), 2250);
    }
    // Counting works on rows and does not leave out soft-deleted documents, so it can exceed the
    // size of the matching read.
    EXPECT_EQ(wait(NorvoDocumentStore::countWhere(u"marks"_s, {})), 2500);
}

// Many documents by id, or by the text of a field, in a few requests: each found document once, soft-
// deleted and missing ones left out, the containment filter applied, past the chunk and row caps.
TEST_F(DocumentStoreTest, ReadsManyByIdOrByFieldInFewRequests)
{
    // Each of the 500 students has three documents, i, i + 500 and i + 1000. Every third document
    // is "final" and the rest "monthly"; the 15 with i % 100 == 7 are soft-deleted, which leaves
    // 1485. The Arabic prefix checks that non-ASCII ids survive the request and the response.
    QByteArray documents = "[";
    for (int i = 0; i < 1500; ++i)
        documents += (i ? "," : "") + QByteArray(R"({"collection":"marks","id":"مادة_m)") + QByteArray::number(i)
                     + R"(","data":{"studentId":"st)" + QByteArray::number(i % 500) + R"(","kind":")"
                     + (i % 3 ? "monthly" : "final") + '"' + (i % 100 == 7 ? R"(,"_deleted":true)" : "") + "}}";
    seedRaw(documents + "]");
    QStringList ids, students;
    for (int i = 0; i < 1500; ++i)
        ids << u"مادة_m%1"_s.arg(i);
    // An id listed twice must still give one document, and an unknown id must give none and no
    // error.
    ids << u"مادة_m1"_s << u"absent"_s;
    for (int i = 0; i < 400; ++i)
        students << u"st%1"_s.arg(i);

    // The counter runs on from earlier requests, such as the sign-in, so only the difference
    // belongs to getMany(). Fewer than 30 requests for 1502 ids rules out one request per id.
    const quint64 before = HttpTransport::requestsSent();
    const QList<QVariantMap> byId = wait(NorvoDocumentStore::getMany(u"marks"_s, ids));
    EXPECT_EQ(byId.size(), 1485);
    EXPECT_EQ(idSetOf(byId).size(), 1485);
    EXPECT_FALSE(idSetOf(byId).contains(u"مادة_m7"_s));
    const quint64 idRequests = HttpTransport::requestsSent() - before;
    EXPECT_LT(idRequests, 30u);

    const QList<QVariantMap> final = wait(NorvoDocumentStore::getMany(u"marks"_s, ids, {{u"kind"_s, u"final"_s}}));
    // 500 documents are "final"; of the soft-deleted ones 207, 507, 807, 1107 and 1407 are
    // divisible by 3, so 495 remain.
    EXPECT_EQ(final.size(), 495);
    const QList<QVariantMap> byStudent = wait(NorvoDocumentStore::whereIn(u"marks"_s, u"studentId"_s, students));
    // 400 students with three documents each make 1200. Students 7, 107, 207 and 307 have all
    // three soft-deleted, so 12 drop out and 1188 remain.
    EXPECT_EQ(byStudent.size(), 1188);
    EXPECT_EQ(idSetOf(byStudent).size(), 1188);
    EXPECT_TRUE(wait(NorvoDocumentStore::whereIn(u"marks"_s, u"studentId"_s, {})).isEmpty());
    EXPECT_TRUE(wait(NorvoDocumentStore::getMany(u"marks"_s, {})).isEmpty());
}

TEST_F(DocumentStoreTest, GetGivesNothingForAMissingOrSoftDeletedDocument)
{
    seed(u"items"_s, u"gone"_s, R"({"_deleted":true})");
    seed(u"items"_s, u"textflag"_s, R"({"_deleted":"true"})");
    EXPECT_FALSE(wait(NorvoDocumentStore::get(u"items"_s, u"missing"_s)));
    EXPECT_FALSE(wait(NorvoDocumentStore::get(u"items"_s, u"gone"_s)));
    // Only the boolean true hides a document.
    EXPECT_TRUE(wait(NorvoDocumentStore::get(u"items"_s, u"textflag"_s)));
}

TEST_F(DocumentStoreTest, DeleteTrimsTheIdAndRemovesTheRow)
{
    seed(u"items"_s, u"d1"_s, R"({"a":1})");
    // The blanks around the id are trimmed before the delete; otherwise no row would match and the
    // document would quietly stay.
    wait(NorvoDocumentStore::remove(u"items"_s, u"  d1 "_s));
    EXPECT_TRUE(rawRow(u"items"_s, u"d1"_s).isEmpty());
    wait(NorvoDocumentStore::remove(u"items"_s, u"never-there"_s));   // no row: no error
}

TEST_F(DocumentStoreTest, DeleteOfABlankIdFailsBeforeAnyRequest)
{
    // Used as a tripwire: a request to the document table would use up the armed failure, so
    // finding it still armed afterwards shows that none was sent.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    try {
        wait(NorvoDocumentStore::remove(u"items"_s, u"   "_s));
        FAIL() << "no error";
    } catch (const NorvoError &e) {
        // The exact text is part of the contract, so a change of wording in the store has to be
        // made here too.
        EXPECT_EQ(e.message(), u"معرف المستند غير صالح."_s);
    }
    EXPECT_EQ(probeDelete(), 500);   // the injected failure is still waiting
}

TEST_F(DocumentStoreTest, DeleteThatTheServerRefusesSoftDeletesTheDocument)
{
    seed(u"items"_s, u"d1"_s, R"({"kind":"x","a":1})");
    const qint64 at = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9, 10), Qt::UTC).toMSecsSinceEpoch() * 1000;
    fixClock(at);
    // Two failures are needed because the store tries the delete twice before it falls back to
    // marking the document.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    wait(NorvoDocumentStore::remove(u"items"_s, u"d1"_s));

    const QVariantMap data = rawData(u"items"_s, u"d1"_s);
    // The mark is merged into the stored data: the three _deleted fields appear and a keeps its
    // value. The time comes from the fixed clock, with 10 milliseconds written as .010.
    EXPECT_EQ(data.value(u"_deleted"_s), true);
    EXPECT_EQ(data.value(u"_deletedAt"_s), u"2031-05-06T07:08:09.010Z"_s);
    EXPECT_EQ(data.value(u"_deletedBy"_s), userId);
    EXPECT_EQ(data.value(u"a"_s), qint64(1));
    EXPECT_FALSE(wait(NorvoDocumentStore::get(u"items"_s, u"d1"_s)));
    EXPECT_TRUE(wait(NorvoDocumentStore::all(u"items"_s)).isEmpty());
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"items"_s, {{u"kind"_s, u"x"_s}})).isEmpty());
    // The row still exists, so the count is 1 although the reads above find nothing.
    EXPECT_EQ(wait(NorvoDocumentStore::countWhere(u"items"_s, {{u"kind"_s, u"x"_s}})), 1);
    EXPECT_EQ(probeDelete() / 100, 2);   // both injected failures were used by the two deletes
}

TEST_F(DocumentStoreTest, DeleteThatCanNeitherRemoveNorMarkFails)
{
    seed(u"items"_s, u"d1"_s, R"({"a":1})");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    // The soft-delete mark is written with a POST, so failing that as well leaves the store no way
    // to delete, and remove() has to throw.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    try {
        wait(NorvoDocumentStore::remove(u"items"_s, u"d1"_s));
        FAIL() << "no error";
    } catch (const NorvoError &e) {
        EXPECT_EQ(e.message(), u"تعذر حذف المستند. تحقق من صلاحيات قاعدة البيانات."_s);
    }
    // The failed removal must leave the data untouched, without a partial mark. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rawData(u"items"_s, u"d1"_s), (QVariantMap{{u"a"_s, qint64(1)}}));
}

TEST_F(DocumentStoreTest, DeleteWhereAndUpdateWhereWorkThroughTheMatches)
{
    seedRaw(R"([
        {"collection":"marks","id":"a","data":{"sectionId":"s1","v":1}},
        {"collection":"marks","id":"b","data":{"sectionId":"s1","v":2}},
        {"collection":"marks","id":"c","data":{"sectionId":"s2","v":3}}])");
    // The return value is the number of matches worked through. The new field is merged in, so v
    // stays as it was, and the document of section s2 is not touched.
    EXPECT_EQ(wait(NorvoDocumentStore::updateWhere(u"marks"_s, {{u"sectionId"_s, u"s1"_s}}, {{u"sectionName"_s, u"أ"_s}})), 2);
    EXPECT_EQ(rawData(u"marks"_s, u"a"_s).value(u"sectionName"_s), u"أ"_s);
    EXPECT_EQ(rawData(u"marks"_s, u"a"_s).value(u"v"_s), qint64(1));
    EXPECT_FALSE(rawData(u"marks"_s, u"c"_s).contains(u"sectionName"_s));

    EXPECT_EQ(wait(NorvoDocumentStore::deleteWhere(u"marks"_s, {{u"sectionId"_s, u"s1"_s}})), 2);
    EXPECT_EQ(idSetOf(wait(NorvoDocumentStore::all(u"marks"_s))), QSet<QString>{u"c"_s});
}

TEST_F(DocumentStoreTest, DeleteWhereWithoutMatchesSendsNoDelete)
{
    seed(u"marks"_s, u"a"_s, R"({"sectionId":"s1"})");
    // Only DELETE is set to fail, so the search for matches runs normally. The probe then receives
    // the 500 itself, which shows that deleteWhere() sent no delete.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "DELETE");
    EXPECT_EQ(wait(NorvoDocumentStore::deleteWhere(u"marks"_s, {{u"sectionId"_s, u"none"_s}})), 0);
    EXPECT_EQ(probeDelete(), 500);
}

TEST_F(DocumentStoreTest, UpdateRowNeedsTheDocumentsId)
{
    seed(u"items"_s, u"d1"_s, R"({"a":1})");
    // The row passed in has no _documentId, so the call changes nothing: it does not throw,
    // creates no document and leaves d1 alone.
    wait(NorvoDocumentStore::updateRow(u"items"_s, {{u"a"_s, 1}}, {{u"b"_s, 2}}));
    EXPECT_EQ(wait(NorvoDocumentStore::all(u"items"_s)).size(), 1);
    EXPECT_FALSE(rawData(u"items"_s, u"d1"_s).contains(u"b"_s));

    // A document that came from a read carries its _documentId, which is how updateRow() finds the
    // row to change.
    const auto document = wait(NorvoDocumentStore::get(u"items"_s, u"d1"_s));
    wait(NorvoDocumentStore::updateRow(u"items"_s, *document, {{u"b"_s, 2}}));
    EXPECT_EQ(rawData(u"items"_s, u"d1"_s).value(u"b"_s), qint64(2));
}

TEST_F(DocumentStoreTest, DocsWherePairsEachDocumentWithItsId)
{
    seed(u"attendance"_s, u"day1"_s, R"({"sectionId":"s1"})");
    const QList<NorvoDoc> docs = wait(NorvoDocumentStore::docsWhere(u"attendance"_s, {{u"sectionId"_s, u"s1"_s}}));
    // Stops the test here on a wrong size, because first() must not be called on an empty list.
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.first().id, u"day1"_s);
    EXPECT_EQ(docs.first().data.value(u"sectionId"_s), u"s1"_s);
}

TEST_F(DocumentStoreTest, DeleteBehaviorNoteChecksItsId)
{
    // A blank id is refused with a message of its own, different from the one remove() gives.
    try {
        wait(NorvoDocumentStore::deleteBehaviorNote(u" "_s));
        FAIL() << "no error";
    } catch (const NorvoError &e) {
        EXPECT_EQ(e.message(), u"معرف ملاحظة السلوك غير صالح."_s);
    }
    seed(u"behavior_notes"_s, u"n1"_s, R"({"text":"x"})");
    wait(NorvoDocumentStore::deleteBehaviorNote(u" n1"_s));
    EXPECT_TRUE(rawRow(u"behavior_notes"_s, u"n1"_s).isEmpty());
}

TEST_F(DocumentStoreTest, DeleteBehaviorNoteMarksTheNoteWhenTheDeleteFails)
{
    seed(u"behavior_notes"_s, u"n1"_s, R"({"text":"x"})");
    // Both deletes fail and the first mark is refused: the store's delete fails, the second try marks.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    // Two refused deletes and one refused mark are enough to make remove() throw. Here the call
    // goes on to mark the note once more, and with no failures left that write succeeds, so no
    // exception reaches the caller.
    wait(NorvoDocumentStore::deleteBehaviorNote(u"n1"_s));
    EXPECT_EQ(rawData(u"behavior_notes"_s, u"n1"_s).value(u"_deleted"_s), true);
}
