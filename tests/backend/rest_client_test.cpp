#include "backend_fixture.h"

#include "backend/backend_error.h"
#include "backend/rest_client.h"

#include <QSet>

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
    EXPECT_EQ(wait(teacher.rest().rpc(u"norvo_dovrane_structure_get"_s)), QVariant(config));
}

TEST_F(RestClientTest, ProcedureNamesCannotReachOtherPaths)
{
    EXPECT_THROW(wait(client->rest().rpc(u"../norvo_documents"_s)), NorvoBackendError);
}

} // namespace
