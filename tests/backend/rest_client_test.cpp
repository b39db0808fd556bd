#include "backend_fixture.h"

#include "backend/backend_error.h"
#include "backend/http_transport.h"
#include "backend/rest_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSet>
#include <QUrlQuery>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kTable = u"norvo_documents"_s;

QVariantMap row(const QString &collection, const QString &id, const QVariantMap &data)
{
    return {{u"path"_s, collection + u'/' + id},
            {u"collection_path"_s, collection},
            {u"document_id"_s, id},
            {u"data"_s, data}};
}

class RestClientTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        accountWithRole(u"amal@dovrane.school"_s, u"secret-1"_s, u"superAdmin"_s);
        openTestCollections();
        client = newClient();
        wait(client->auth().signInWithPassword(u"amal@dovrane.school"_s, u"secret-1"_s));
    }

    RestQuery documents() const { return client->rest().from(kTable, u"path"_s); }

    QVariantList idsOf(RestQuery query) const
    {
        QVariantList ids;
        for (const QVariant &r : wait(query.get()))
            ids << r.toMap().value(u"document_id"_s);
        return ids;
    }

    void seedRows(const QString &collection, int count)
    {
        QVariantList rows;
        for (int i = 0; i < count; ++i) {
            rows << row(collection, u"d%1"_s.arg(i, 5, 10, QLatin1Char('0')), {{u"n"_s, i}});
            if (rows.size() == 500 || i == count - 1) {
                wait(documents().upsert(rows, u"path"_s));
                rows.clear();
            }
        }
    }

    std::unique_ptr<NorvoBackend> client;
};

TEST_F(RestClientTest, ReadsEveryRowPastTheAnswerCap)
{
    seedRows(u"bulk"_s, 2500);
    const QVariantList rows = wait(documents().select(u"document_id, data"_s).eq(u"collection_path"_s, u"bulk"_s).get());
    ASSERT_EQ(rows.size(), 2500);
    QSet<QString> ids;
    for (const QVariant &r : rows)
        ids.insert(r.toMap().value(u"document_id"_s).toString());
    EXPECT_EQ(ids.size(), 2500);
}

TEST_F(RestClientTest, CallersLimitIsKeptAcrossPages)
{
    seedRows(u"bulk"_s, 1200);
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"bulk"_s).limit(1100)).size(), 1100);
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"bulk"_s).limit(1)).size(), 1);
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"bulk"_s).limit(0)).size(), 0);
}

TEST_F(RestClientTest, OrderIsTheCallers)
{
    seedRows(u"bulk"_s, 3);
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"bulk"_s).order(u"document_id"_s, false)),
              (QVariantList{u"d00002"_s, u"d00001"_s, u"d00000"_s}));
}

class RestEqValues : public RestClientTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RestEqValues, FindsExactlyTheRowWhoseValueHoldsQueryCharacters)
{
    const QString id = QString::fromUtf8(GetParam());
    wait(documents().upsert(QVariantList{row(u"odd"_s, id, {}), row(u"odd"_s, u"plain"_s, {})}, u"path"_s));
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"odd"_s).eq(u"document_id"_s, id)),
              QVariantList{id});
}

INSTANTIATE_TEST_SUITE_P(Values, RestEqValues, ::testing::Values(
    "a&document_id=plain", "x+y z", "50%25", "ضيف#1?", "a,b.c", "(eq.plain)", "\"quoted\"", "new\nline"));

TEST_F(RestClientTest, ContainmentIsTypeSensitive)
{
    wait(documents().upsert(QVariantList{row(u"students"_s, u"n"_s, {{u"grade"_s, 5}, {u"name"_s, u"سارة"_s}}),
                                         row(u"students"_s, u"t"_s, {{u"grade"_s, u"5"_s}}),
                                         row(u"students"_s, u"d"_s, {{u"grade"_s, 5.5}})},
                            u"path"_s));
    auto match = [&](const QVariantMap &filter) {
        return idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"students"_s).contains(u"data"_s, filter));
    };
    EXPECT_EQ(match({{u"grade"_s, 5}}), QVariantList{u"n"_s});
    EXPECT_EQ(match({{u"grade"_s, u"5"_s}}), QVariantList{u"t"_s});
    EXPECT_EQ(match({{u"grade"_s, 5.5}}), QVariantList{u"d"_s});
    EXPECT_EQ(match({{u"grade"_s, 5}, {u"name"_s, u"سارة"_s}}), QVariantList{u"n"_s});
}

// A containment of a field the server indexes by its text stays type-sensitive and exact: the index
// only narrows the rows.
TEST_F(RestClientTest, ContainmentOfAnIndexedFieldIsExact)
{
    wait(documents().upsert(QVariantList{row(u"students"_s, u"text"_s, {{u"schoolId"_s, u"5"_s}, {u"n"_s, 1}}),
                                         row(u"students"_s, u"number"_s, {{u"schoolId"_s, 5}}),
                                         row(u"students"_s, u"list"_s, {{u"schoolId"_s, QVariantList{u"5"_s}}}),
                                         row(u"students"_s, u"nested"_s, {{u"school"_s, QVariantMap{{u"schoolId"_s, u"5"_s}}}}),
                                         row(u"students"_s, u"padded"_s, {{u"schoolId"_s, u" 5"_s}})},
                            u"path"_s));
    auto match = [&](const QVariantMap &filter) {
        return idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"students"_s).contains(u"data"_s, filter));
    };
    EXPECT_EQ(match({{u"schoolId"_s, u"5"_s}}), QVariantList{u"text"_s});
    EXPECT_EQ(match({{u"schoolId"_s, 5}}), QVariantList{u"number"_s});
    EXPECT_EQ(match({{u"schoolId"_s, QVariantList{u"5"_s}}}), QVariantList{u"list"_s});
    EXPECT_EQ(match({{u"schoolId"_s, u"5"_s}, {u"n"_s, 1}}), QVariantList{u"text"_s});
    EXPECT_EQ(match({{u"schoolId"_s, u"5"_s}, {u"n"_s, 2}}), QVariantList{});
}

class RestInValues : public RestClientTest, public ::testing::WithParamInterface<const char *> {};

// A list filter takes each value as it is, whatever the dialect's own characters in it.
TEST_P(RestInValues, FindsExactlyTheRowsWhoseValuesAreListed)
{
    const QString id = QString::fromUtf8(GetParam());
    wait(documents().upsert(QVariantList{row(u"odd"_s, id, {{u"tag"_s, id}}), row(u"odd"_s, u"plain"_s, {{u"tag"_s, u"plain"_s}}),
                                         row(u"odd"_s, u"other"_s, {{u"tag"_s, u"other"_s}})},
                            u"path"_s));
    const QStringList listed{id, u"plain"_s};
    const auto found = [&](const QString &column) {
        QStringList ids;
        for (const QVariant &found : idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"odd"_s).in(column, listed)))
            ids << found.toString();
        ids.sort();
        return ids;
    };
    QStringList expected = listed;
    expected.sort();
    EXPECT_EQ(found(u"document_id"_s), expected);
    EXPECT_EQ(found(u"data->>tag"_s), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, RestInValues, ::testing::Values(
    "a,b", "(x)", "\"quoted\"", "back\\slash", "a&document_id=plain", "50%25", "ضيف #1?", " padded ", "in.(plain)"));

// A list filter of a data field compares texts (a number 5 as "5"); no value matches no row.
TEST_F(RestClientTest, ListFiltersCompareTextsAndAnEmptyListMatchesNothing)
{
    wait(documents().upsert(QVariantList{row(u"students"_s, u"n"_s, {{u"studentId"_s, 5}}),
                                         row(u"students"_s, u"t"_s, {{u"studentId"_s, u"5"_s}}),
                                         row(u"students"_s, u"l"_s, {{u"studentId"_s, QVariantList{u"5"_s}}}),
                                         row(u"students"_s, u"x"_s, {{u"studentId"_s, u"6"_s}})},
                            u"path"_s));
    const auto in = [&](const QStringList &values) {
        return idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"students"_s).in(u"data->>studentId"_s, values));
    };
    EXPECT_EQ(in({u"5"_s}), (QVariantList{u"n"_s, u"t"_s}));
    EXPECT_EQ(in({u"6"_s, u"7"_s}), QVariantList{u"x"_s});
    EXPECT_EQ(in({}), QVariantList{});
}

// Chunks keep every value once, in order, each chunk's filter within its budget unless a value alone
// exceeds it.
TEST(RestInChunks, KeepEveryValueInOrderWithinTheBudget)
{
    QStringList values;
    for (int i = 0; i < 500; ++i)
        values << u"قيمة_%1"_s.arg(i);
    values << QString(3000, u'ق');
    const QList<QStringList> chunks = RestQuery::inChunks(values, 2048);
    ASSERT_GT(chunks.size(), 2);
    QStringList joined;
    for (const QStringList &chunk : chunks) {
        joined << chunk;
        const QByteArray encoded = QUrl::toPercentEncoding(u"\""_s + chunk.join(u"\",\""_s) + u"\""_s);
        if (chunk.size() > 1)
            EXPECT_LE(encoded.size(), 2048);
    }
    EXPECT_EQ(joined, values);
    EXPECT_EQ(chunks.last(), QStringList{values.last()});
    EXPECT_TRUE(RestQuery::inChunks({}).isEmpty());
}

// A count reads no rows and counts what the caller may see under its filters.
TEST_F(RestClientTest, CountsTheFilteredRows)
{
    seedRows(u"bulk"_s, 1500);
    EXPECT_EQ(wait(documents().eq(u"collection_path"_s, u"bulk"_s).count()), 1500);
    EXPECT_EQ(wait(documents().eq(u"collection_path"_s, u"bulk"_s).contains(u"data"_s, QVariantMap{{u"n"_s, 7}}).count()), 1);
    EXPECT_EQ(wait(documents().eq(u"collection_path"_s, u"none"_s).count()), 0);
}

TEST_F(RestClientTest, UpsertMergesOnTheConflictColumnAndKeepsCreatedAt)
{
    wait(documents().upsert(row(u"notes"_s, u"a"_s, {{u"v"_s, 1}}), u"path"_s));
    const QVariantMap before = wait(documents().eq(u"path"_s, u"notes/a"_s).get()).value(0).toMap();
    QVariantMap second = row(u"notes"_s, u"a"_s, {{u"v"_s, 2.0}});
    second[u"updated_at"_s] = u"2030-01-01T00:00:00.000Z"_s;
    const QVariantList written = wait(documents().upsert(second, u"path"_s, true));
    ASSERT_EQ(written.size(), 1);

    const QVariantList rows = wait(documents().eq(u"collection_path"_s, u"notes"_s).get());
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap after = rows[0].toMap();
    EXPECT_EQ(after.value(u"created_at"_s), before.value(u"created_at"_s));
    EXPECT_EQ(after.value(u"data"_s).toMap().value(u"v"_s).typeId(), QMetaType::Double);
    EXPECT_EQ(after.value(u"data"_s).toMap().value(u"v"_s).toDouble(), 2.0);
}

TEST_F(RestClientTest, DeleteRemovesOnlyTheFilteredRows)
{
    wait(documents().upsert(QVariantList{row(u"notes"_s, u"a"_s, {}), row(u"notes"_s, u"b"_s, {})}, u"path"_s));
    wait(documents().eq(u"collection_path"_s, u"notes"_s).eq(u"document_id"_s, u"a"_s).remove());
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"notes"_s)), QVariantList{u"b"_s});
}

TEST_F(RestClientTest, DeleteWithoutAFilterIsRefused)
{
    wait(documents().upsert(row(u"notes"_s, u"a"_s, {}), u"path"_s));
    EXPECT_THROW(wait(documents().remove()), NorvoBackendError);
    EXPECT_EQ(idsOf(documents().select(u"document_id"_s).eq(u"collection_path"_s, u"notes"_s)).size(), 1);
}

TEST_F(RestClientTest, ErrorsCarryTheServiceStatusAndMessage)
{
    try {
        wait(documents().select(u"no_such_column"_s).get());
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 400);
        EXPECT_TRUE(e.message().contains(u"no_such_column"_s)) << e.message().toStdString();
        EXPECT_FALSE(e.code().isEmpty());
    }
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 503);
    try {
        wait(documents().get());
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
}

TEST_F(RestClientTest, ProceduresTakeNamedArgumentsAndAnswerJson)
{
    const QVariantMap config{{u"branches"_s, QVariantList{QVariantMap{{u"id"_s, u"b1"_s}, {u"rank"_s, 1.0}}}}};
    // Only the system administrator (the client here) may write the structure.
    accountWithRole(u"teacher@dovrane.school"_s, u"secret-2"_s, u"teacher"_s);
    NorvoBackend::Options noSession;
    noSession.persistSession = false;
    NorvoBackend teacher(standInUrl(), StandIn::env().anonKey, noSession);
    wait(teacher.auth().signInWithPassword(u"teacher@dovrane.school"_s, u"secret-2"_s));
    try {
        wait(teacher.rest().rpc(u"norvo_dovrane_structure_set"_s, {{u"p_config"_s, config}}));
        FAIL() << "no error";
    } catch (const NorvoBackendError &e) {
        EXPECT_GE(e.status(), 400);
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(wait(client->rest().rpc(u"norvo_dovrane_structure_set"_s, {{u"p_config"_s, config}})), QVariant(config));
    // A school manager reads it back (its teacher import spans the branches).
    accountWithRole(u"manager@dovrane.school"_s, u"secret-3"_s, u"manager"_s);
    NorvoBackend manager(standInUrl(), StandIn::env().anonKey, noSession);
    wait(manager.auth().signInWithPassword(u"manager@dovrane.school"_s, u"secret-3"_s));
    EXPECT_EQ(wait(manager.rest().rpc(u"norvo_dovrane_structure_get"_s)), QVariant(config));
}

TEST_F(RestClientTest, ProcedureNamesCannotReachOtherPaths)
{
    EXPECT_THROW(wait(client->rest().rpc(u"../norvo_documents"_s)), NorvoBackendError);
}

// Sees every read of the document table go out, and may change the table before it does.
class ReadWatchingNetwork : public QNetworkAccessManager
{
public:
    QStringList reads;
    std::function<void(int)> beforeRead; // the read's number, from 0

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        if (op == GetOperation && request.url().path().endsWith(u"/rest/v1/norvo_documents"_s)) {
            if (beforeRead)
                beforeRead(int(reads.size()));
            reads << request.url().query(QUrl::FullyDecoded);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

class RestPagingTest : public RestClientTest
{
protected:
    void SetUp() override
    {
        RestClientTest::SetUp();
        transport = std::make_unique<HttpTransport>(standInUrl(), StandIn::env().anonKey, &network);
        transport->setTokenSource([this]() { return client->auth().accessToken(); });
        watched = std::make_unique<RestClient>(transport.get());
    }

    // The rows through the stand-in's seeding control: the reads, not the writes, are under test.
    static void seedQuickly(const QString &collection, int count)
    {
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{u"collection"_s, collection},
                                     {u"id"_s, u"d%1"_s.arg(i, 5, 10, QLatin1Char('0'))},
                                     {u"data"_s, QJsonObject{{u"n"_s, i}}}});
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/__test/documents"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.body = QJsonDocument(items).toJson(QJsonDocument::Compact);
        ASSERT_EQ(StandIn::http(r).status, 204);
    }

    QStringList readIds(const QString &collection)
    {
        QStringList ids;
        const QVariantList rows = wait(watched->from(kTable, u"path"_s)
                                           .select(u"path, document_id"_s)
                                           .eq(u"collection_path"_s, collection)
                                           .get());
        for (const QVariant &r : rows)
            ids << r.toMap().value(u"document_id"_s).toString();
        return ids;
    }

    ReadWatchingNetwork network;
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<RestClient> watched;
};

struct PageCase
{
    int rows;
    int requests;
};

class RestPageCounts : public RestPagingTest, public ::testing::WithParamInterface<PageCase> {};

// A page holds one row less than an answer may: the answer's extra row tells whether another page
// follows, so a read never ends on an empty request.
TEST_P(RestPageCounts, AReadAsksForNoPageBeyondItsRows)
{
    if (GetParam().rows > 0)
        seedQuickly(u"bulk"_s, GetParam().rows);
    const QStringList ids = readIds(u"bulk"_s);
    EXPECT_EQ(ids.size(), GetParam().rows);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), GetParam().rows);
    EXPECT_EQ(network.reads.size(), GetParam().requests) << network.reads.join(u" | "_s).left(400).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestPageCounts, ::testing::Values(
    PageCase{0, 1}, PageCase{RestQuery::kPageRows - 1, 1}, PageCase{RestQuery::kPageRows, 2},
    PageCase{2 * (RestQuery::kPageRows - 1), 2}, PageCase{2500, 3}));

TEST_F(RestPagingTest, PagesFollowTheKeyRatherThanAnOffset)
{
    seedQuickly(u"bulk"_s, 1500);
    readIds(u"bulk"_s);
    ASSERT_EQ(network.reads.size(), 2);
    EXPECT_FALSE(network.reads.at(1).contains(u"offset="_s)) << network.reads.at(1).toStdString();
    EXPECT_TRUE(network.reads.at(1).contains(u"path=gt.bulk/d00998"_s)) << network.reads.at(1).toStdString();
}

// Rows removed behind the read and others added ahead of it between two pages: every row that was
// there throughout comes exactly once, and nothing already read comes again.
TEST_F(RestPagingTest, EveryRowComesOnceWhileRowsComeAndGoBetweenPages)
{
    seedQuickly(u"bulk"_s, 2500);
    network.beforeRead = [](int read) {
        if (read != 1)
            return;
        StandIn::seedDocument(u"bulk"_s, u"d00000a"_s, QJsonObject{{"n", -1}});   // behind the read
        StandIn::seedDocument(u"bulk"_s, u"d09999"_s, QJsonObject{{"n", 9999}});  // ahead of it
        StandIn::Request remove;
        remove.method = "DELETE";
        remove.path = u"/rest/v1/norvo_documents?collection_path=eq.bulk&document_id=in.(d00000,d00001,d00002,d01700)"_s;
        remove.apiKey = StandIn::env().serviceKey;
        remove.headers = {{"Prefer", "return=representation"}};
        const StandIn::HttpResult removed = StandIn::http(remove);
        EXPECT_EQ(removed.array().size(), 4) << removed.body.toStdString();
    };
    const QStringList ids = readIds(u"bulk"_s);
    const QSet<QString> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "a row came twice";
    for (int i = 3; i < 2500; ++i) {
        const QString id = u"d%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        if (id != u"d01700"_s)
            EXPECT_TRUE(unique.contains(id)) << id.toStdString();
    }
    EXPECT_TRUE(unique.contains(u"d09999"_s));
    EXPECT_FALSE(unique.contains(u"d01700"_s));
}

// The next page is found in the answer's text before it is decoded: brackets and quotes inside the
// documents, and ids that need quoting, do not mislead it.
TEST_F(RestPagingTest, PageKeysSurviveAwkwardTextAtThePageBoundary)
{
    QJsonArray items;
    for (int i = 0; i < 1500; ++i)
        items.append(QJsonObject{{u"collection"_s, u"bulk"_s},
                                 {u"id"_s, u"x%1,(\"]})"_s.arg(i, 5, 10, QLatin1Char('0'))},
                                 {u"data"_s, QJsonObject{{u"text"_s, u"]}, {\"path\": \"z\"} [\\"_s},
                                                        {u"list"_s, QJsonArray{u"]"_s, QJsonObject{{u"path"_s, u"q"_s}}}}}}});
    StandIn::Request r;
    r.method = "POST";
    r.path = u"/__test/documents"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.body = QJsonDocument(items).toJson(QJsonDocument::Compact);
    ASSERT_EQ(StandIn::http(r).status, 204);
    const QStringList ids = readIds(u"bulk"_s);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 1500);
    EXPECT_EQ(ids.size(), 1500);
    EXPECT_EQ(network.reads.size(), 2);
}

// Pages are decoded on worker threads while later ones travel: the mapped rows still come in the
// key's order, a dropped row is gone, and the limit counts the rows the server sent.
struct MappedReadCase
{
    qint64 limit;     // -1: none
    int expectedRows; // after every seventh row is dropped
};

class RestMappedReads : public RestPagingTest, public ::testing::WithParamInterface<MappedReadCase> {};

TEST_P(RestMappedReads, MappedRowsComeInTheKeysOrder)
{
    seedQuickly(u"bulk"_s, 3500);
    RestQuery query = watched->from(kTable, u"path"_s).select(u"path, data"_s).eq(u"collection_path"_s, u"bulk"_s);
    if (GetParam().limit >= 0)
        query.limit(GetParam().limit);
    query.mapRows([](QVariantMap &&row) {
        const qint64 n = row.value(u"data"_s).toMap().value(u"n"_s).toLongLong();
        return n % 7 == 0 ? QVariant() : QVariant(n);
    });
    const QVariantList rows = wait(query.get());
    ASSERT_EQ(rows.size(), GetParam().expectedRows);
    qint64 expected = 1;
    for (const QVariant &n : rows) {
        ASSERT_EQ(n.toLongLong(), expected);
        expected += expected % 7 == 6 ? 2 : 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RestMappedReads, ::testing::Values(
    MappedReadCase{-1, 3000}, MappedReadCase{2100, 1800}, MappedReadCase{999, 856}));

// A page that fails after others were read and handed to the workers fails the whole read.
TEST_F(RestPagingTest, AFailedLaterPageFailsTheRead)
{
    seedQuickly(u"bulk"_s, 3500);
    network.beforeRead = [](int read) {
        if (read == 2)
            StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 503);
    };
    try {
        readIds(u"bulk"_s);
        FAIL() << "the read ended without its third page";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
    EXPECT_EQ(network.reads.size(), 3);
}

// An order of the caller's own still pages, at offsets in that order.
TEST_F(RestPagingTest, TheCallersOwnOrderPagesByOffset)
{
    seedQuickly(u"bulk"_s, 1200);
    const QVariantList rows = wait(watched->from(kTable, u"path"_s)
                                       .select(u"document_id"_s)
                                       .eq(u"collection_path"_s, u"bulk"_s)
                                       .order(u"document_id"_s, false)
                                       .get());
    ASSERT_EQ(rows.size(), 1200);
    EXPECT_EQ(rows.first().toMap().value(u"document_id"_s), u"d01199"_s);
    EXPECT_EQ(rows.last().toMap().value(u"document_id"_s), u"d00000"_s);
}

} // namespace
