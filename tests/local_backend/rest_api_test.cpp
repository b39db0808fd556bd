// The document table over the REST dialect: reads, filters, paging, upserts, updates, deletes,
// row permissions, and refusals that leave the data alone.
#include "backend_probe.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using StandIn::HttpResult;

namespace {

// Request paths are built by appending text straight to this constant, so a query passed to the
// helpers below has to bring its own leading "?".
const QString kTable = u"/rest/v1/norvo_documents"_s;

// Percent-encodes everything but letters, digits and "-._~", so quotes, braces, "&" or "=" inside
// a filter value cannot split the query. {"grade":5} becomes %7B%22grade%22%3A5%7D. The result is
// plain ASCII, which is why Latin-1 is enough to turn it back into a QString.
QString _enc(const QString &v)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

// Derives path from the other two keys, so "grades" and "g1" give "grades/g1". The upserts resolve
// conflicts on path, and two rows built with the same collection and id therefore address one
// document. created_at is left out on purpose of the row, so the server has to supply it.
QJsonObject _row(const QString &collection, const QString &id, const QJsonObject &data, const QString &updatedAt)
{
    return QJsonObject{{"path", collection + u'/' + id}, {"collection_path", collection}, {"document_id", id},
                       {"data", data}, {"updated_at", updatedAt}};
}

class RestApiTest : public StandInTest
{
protected:
    // The order matters: the base set-up runs first, the account must exist before its id can name
    // the users row, and the token is fetched last with the same e-mail and password.
    void SetUp() override
    {
        StandInTest::SetUp();
        // The writer is the system administrator; the collections only these tests use are open.
        m_writerId = StandIn::createUser(u"writer@dovrane.school"_s, u"secret-1"_s).value("id").toString();
        // This row gives the account its role and stays in the table during each test. That is why
        // the counts below exclude the users collection, and why an unfiltered read by the
        // administrator includes one row more than a test seeded.
        StandIn::seedDocument(u"users"_s, m_writerId, QJsonObject{{"uid", m_writerId}, {"role", "superAdmin"}});
        StandIn::openCollections({u"notes"_s, u"other"_s, u"keep"_s, u"c"_s, u"a"_s});
        m_token = StandIn::signIn(u"writer@dovrane.school"_s, u"secret-1"_s).value("access_token").toString().toUtf8();
    }

    // Posts as the writer with path as the conflict key. Anything in query follows an existing
    // parameter and so must start with "&".
    HttpResult upsert(const QByteArray &body, StandIn::Headers headers = {}, const QString &query = {})
    {
        StandIn::Request r;
        r.method = "POST";
        r.path = kTable + u"?on_conflict=path"_s + query;
        r.bearer = m_token;
        r.body = body;
        // Given headers replace the default ones instead of adding to them, so a caller that
        // passes its own Prefer must repeat resolution=merge-duplicates to keep the merge. An
        // empty list counts as not given; a POST without a preference has to go through send.
        r.headers = headers.isEmpty()
            ? StandIn::Headers{{"Prefer", "resolution=merge-duplicates,return=representation"}}
            : headers;
        return StandIn::http(r);
    }
    // Sends exactly what it is given as the writer: no conflict key and no Prefer header are
    // added. An empty pathAndQuery addresses the whole table, which the cases without a filter
    // rely on.
    HttpResult send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                    StandIn::Headers headers = {})
    {
        StandIn::Request r;
        r.method = method;
        r.path = kTable + pathAndQuery;
        r.bearer = m_token;
        r.body = body;
        r.headers = std::move(headers);
        return StandIn::http(r);
    }
    QByteArray m_token;
    QString m_writerId;
};

// Anything that is not an array goes through toObject, so a scalar would come out as {}. Bodies
// that are scalar, malformed or sensitive to number spelling are therefore written as literals in
// the tests.
QByteArray _json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

TEST_F(RestApiTest, UpsertingOnePathTwiceKeepsCreatedAtAndChangesTheRest)
{
    HttpResult first = upsert(_json(_row(u"grades"_s, u"g1"_s, {{"name", "أول"}, {"order", 1}},
                                         u"2024-05-01T10:00:00.000Z"_s)));
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    // return=representation answers with an array even for a single row, hence the step through
    // first().
    const QJsonObject a = first.array().first().toObject();
    ASSERT_FALSE(a.value("created_at").toString().isEmpty());

    HttpResult second = upsert(_json(_row(u"grades"_s, u"g1"_s, {{"name", "ثاني"}},
                                          u"2024-05-02T11:30:00.250Z"_s)));
    // An upsert that lands on an existing row is still answered with 201, the same as one that
    // creates it.
    ASSERT_EQ(second.status, 201) << second.body.toStdString();
    const QJsonObject b = second.array().first().toObject();
    EXPECT_EQ(b.value("created_at"), a.value("created_at"));
    EXPECT_NE(b.value("updated_at"), a.value("updated_at"));
    // The timestamp comes back in the database's form: .250 loses its trailing zero and Z becomes
    // +00:00. It is the same instant, but a comparison with the text that was sent would fail.
    EXPECT_EQ(b.value("updated_at").toString(), u"2024-05-02T11:30:00.25+00:00"_s);
    // The first version also had "order"; its absence here shows that the new data object is not
    // merged key by key into the old one.
    EXPECT_EQ(b.value("data").toObject(), (QJsonObject{{"name", "ثاني"}})) << "data is replaced whole";
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 1);

    // Only the columns sent change: data alone leaves updated_at as it was.
    HttpResult third = upsert(_json(QJsonObject{{"path", "grades/g1"}, {"collection_path", "grades"},
                                                {"document_id", "g1"}, {"data", QJsonObject{{"x", 1}}}}));
    ASSERT_EQ(third.status, 201) << third.body.toStdString();
    EXPECT_EQ(third.array().first().toObject().value("updated_at"), b.value("updated_at"));
    EXPECT_EQ(third.array().first().toObject().value("created_at"), a.value("created_at"));
}

TEST_F(RestApiTest, ContainmentIsTypeSensitiveAndNumbersKeepTheirForm)
{
    StandIn::seedDocument(u"marks"_s, u"num"_s, QJsonObject{{"grade", 5}, {"kind", "a"}});
    StandIn::seedDocument(u"marks"_s, u"text"_s, QJsonObject{{"grade", "5"}, {"kind", "a"}});
    // Has the same numeric grade but sits in another collection. If the collection filter and the
    // containment filter were not both applied, the query by number would return two rows instead
    // of one.
    StandIn::seedDocument(u"other"_s, u"num"_s, QJsonObject{{"grade", 5}});
    // 5.0 goes in as written; QJsonDocument would make it 5, so it is written by hand.
    upsert(R"({"path":"notes/dbl","collection_path":"notes","document_id":"dbl","data":{"avg":5.0,"grade":6}})");

    const HttpResult byNumber = send("GET", u"?select=document_id&collection_path=eq.marks&data=cs."_s
                                                + _enc(u"{\"grade\":5}"_s));
    ASSERT_EQ(byNumber.status, 200) << byNumber.body.toStdString();
    EXPECT_EQ(byNumber.array(), (QJsonArray{QJsonObject{{"document_id", "num"}}}));

    const HttpResult byText = send("GET", u"?select=document_id&collection_path=eq.marks&data=cs."_s
                                              + _enc(u"{\"grade\":\"5\"}"_s));
    EXPECT_EQ(byText.array(), (QJsonArray{QJsonObject{{"document_id", "text"}}}));

    // The check looks at the raw body, because parsing it into a QJsonDocument could lose the ".0"
    // it is looking for. The answer to the upsert above is not checked on its own, so a failed
    // write would show up here as well.
    const HttpResult dbl = send("GET", u"?select=data&path=eq."_s + _enc(u"notes/dbl"_s));
    EXPECT_TRUE(dbl.body.contains("5.0")) << dbl.body.toStdString();
}

TEST_F(RestApiTest, AnswersAreCappedAtOneThousandRowsAndPageStably)
{
    // The ids are padded to four digits, s0000 to s2499, so ordering them as text gives the same
    // sequence as ordering them by number. Unpadded, s10 would come before s2.
    QJsonArray docs;
    for (int i = 0; i < 2500; ++i)
        docs.append(QJsonObject{{"collection", "students"}, {"id", u"s%1"_s.arg(i, 4, 10, QChar(u'0'))},
                                {"data", QJsonObject{{"n", i}}}});
    StandIn::Request seed;
    seed.method = "POST";
    seed.path = u"/__test/documents"_s;
    seed.apiKey = StandIn::env().serviceKey;
    seed.body = _json(docs);
    ASSERT_EQ(StandIn::http(seed).status, 204);

    // Without a limit the answer stops at 1000 of the 2500 rows. The request after it shows that
    // asking for 5000 is not an error either: the larger limit is cut down to the same cap.
    const HttpResult capped = send("GET", u"?select=document_id&collection_path=eq.students"_s);
    EXPECT_EQ(capped.array().size(), 1000);
    const HttpResult bigLimit = send("GET", u"?select=document_id&collection_path=eq.students&limit=5000"_s);
    EXPECT_EQ(bigLimit.array().size(), 1000);

    QSet<QString> seen;
    // Offsets 0, 1000, 2000 and 3000 over 2500 rows leave 1000, 1000, 500 and 0 rows. The last
    // page starts past the end and must still be a 200 with an empty array, so a client can page
    // until it gets nothing.
    const int expected[] = {1000, 1000, 500, 0};
    for (int page = 0; page < 4; ++page) {
        // The explicit order on a unique key is what makes paging dependable. SQL promises no row
        // order without it, so separate requests could repeat some rows and miss others.
        const HttpResult r = send("GET", u"?select=document_id&collection_path=eq.students&order=document_id.asc"
                                         u"&limit=1000&offset=%1"_s.arg(page * 1000));
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        EXPECT_EQ(r.array().size(), expected[page]) << "page " << page;
        for (const QJsonValue &v : r.array())
            seen.insert(v.toObject().value("document_id").toString());
    }
    // The page sizes add up to 2500, so 2500 distinct ids mean that no row was repeated and none
    // was skipped.
    EXPECT_EQ(seen.size(), 2500);

    // The range is zero-based and inclusive, so ten rows read 0-9, while the total after the slash
    // ignores the limit and counts all matches.
    const HttpResult counted = send("GET", u"?select=document_id&collection_path=eq.students&limit=10"_s, {},
                                    {{"Prefer", "count=exact"}});
    EXPECT_EQ(counted.header("content-range"), "0-9/2500");
    // HEAD reports the range a GET would have returned, capped at rows 0 to 999, but carries no
    // body. Both 200 and 206 are accepted, since the answer covers only part of the matches.
    const HttpResult head = send("HEAD", u"?select=document_id&collection_path=eq.students"_s, {},
                                 {{"Prefer", "count=exact"}});
    EXPECT_TRUE(head.status == 200 || head.status == 206) << head.status;
    EXPECT_EQ(head.header("content-range"), "0-999/2500");
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(RestApiTest, ReadsSelectFilterAndOrder)
{
    // Seeded as b, a, c, so insertion order satisfies neither the descending id order nor the
    // ascending one, and a missing sort would be noticed.
    StandIn::seedDocument(u"sections"_s, u"b"_s, QJsonObject{{"name", "ب"}, {"rank", 2}});
    StandIn::seedDocument(u"sections"_s, u"a"_s, QJsonObject{{"name", "أ"}, {"rank", 1}});
    StandIn::seedDocument(u"sections"_s, u"c"_s, QJsonObject{{"name", "ج"}, {"rank", 3}});

    // The column list as the client writes it, with a blank after each comma.
    const HttpResult all = send("GET", u"?select="_s + _enc(u"path, collection_path, document_id, data, created_at, updated_at"_s)
                                           + u"&collection_path=eq.sections&order=document_id.desc"_s);
    ASSERT_EQ(all.status, 200) << all.body.toStdString();
    ASSERT_EQ(all.array().size(), 3);
    const QJsonObject first = all.array().first().toObject();
    // Finding the value under the plain name also shows that the blank after each comma did not
    // become part of the column name.
    EXPECT_EQ(first.value("document_id").toString(), u"c"_s);
    EXPECT_EQ(first.keys().size(), 6);
    EXPECT_TRUE(first.value("data").isObject());

    // The in filter keeps ranks 1 and 2, the descending sort on rank puts b first and the limit
    // cuts off a. If the in filter were ignored, c with rank 3 would win. The part before each
    // colon renames the output key, and ->> returns the name as text.
    const HttpResult one = send("GET", u"?select=id:document_id,name:data->>name&collection_path=eq.sections"
                                       u"&document_id=in.(a,b)&order=data->rank.desc&limit=1"_s);
    EXPECT_EQ(one.array(), (QJsonArray{QJsonObject{{"id", "b"}, {"name", "ب"}}})) << one.body.toStdString();

    const HttpResult star = send("GET", u"?collection_path=eq.sections&document_id=neq.a&order=path"_s);
    EXPECT_EQ(star.array().size(), 2);

    // This Accept type asks for a bare object instead of an array, which only works when exactly
    // one row matches. The next request matches three rows and has to be refused, not shortened to
    // the first.
    const HttpResult single = send("GET", u"?select=document_id&path=eq.sections/a"_s, {},
                                   {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(single.object(), (QJsonObject{{"document_id", "a"}})) << single.body.toStdString();
    const HttpResult many = send("GET", u"?select=document_id&collection_path=eq.sections"_s, {},
                                 {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(many.status, 406);
    EXPECT_EQ(many.object().value("code").toString(), u"PGRST116"_s);

    const HttpResult profile = send("GET", u"?select=path"_s, {}, {{"Accept-Profile", "public"}});
    EXPECT_EQ(profile.status, 200);
}

// The request is sent raw so that it can carry two separate Prefer lines, which must be combined:
// the returned rows depend on the first, the counted range on the second. The columns parameter
// decides which keys are taken, so "extra" is dropped here, whereas an unknown key without such a
// list is refused with PGRST204.
TEST_F(RestApiTest, BulkUpsertTakesTheClientsColumnsAndPreferences)
{
    // The second row lacks updated_at: with missing=default it takes the column's default.
    const HttpResult res = BackendProbe::rawRequest(
        "POST",
        kTable + u"?on_conflict=path&columns="_s
            + _enc(u"\"path\",\"collection_path\",\"document_id\",\"data\",\"updated_at\""_s),
        {{"Authorization", "Bearer " + m_token},
         {"Content-Type", "application/json"},
         {"Prefer", "return=representation, resolution=merge-duplicates"},
         {"Prefer", "missing=default,count=exact"},
         {"Content-Profile", "public"}},
        R"([{"path":"a/1","collection_path":"a","document_id":"1","data":{"v":1},"updated_at":"2024-01-01T00:00:00Z","extra":"ignored"},
            {"path":"a/2","collection_path":"a","document_id":"2","data":{"v":2.50}}])");
    ASSERT_EQ(res.status, 201) << res.body.toStdString();
    ASSERT_EQ(res.array().size(), 2);
    EXPECT_EQ(res.array().at(0).toObject().value("document_id").toString(), u"1"_s);
    EXPECT_FALSE(res.array().at(1).toObject().value("updated_at").toString().isEmpty());
    // Checked on the raw text, since a parsed number could not tell 2.50 from 2.5.
    EXPECT_TRUE(res.body.contains("2.50")) << res.body.toStdString();
    EXPECT_EQ(res.header("content-range"), "0-1/2");
    EXPECT_TRUE(res.header("preference-applied").contains("resolution=merge-duplicates"));

    const HttpResult minimal = upsert(R"([{"path":"a/1","collection_path":"a","document_id":"1","data":{"v":9}}])",
                                      {{"Prefer", "resolution=merge-duplicates, return=minimal"}});
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.isEmpty());
    EXPECT_EQ(BackendProbe::sql("SELECT data->>'v' FROM norvo_documents WHERE path = 'a/1'"), "9");

    // Without a column list every row must name the same columns.
    const HttpResult mismatch = upsert(R"([{"path":"a/3","collection_path":"a","document_id":"3","data":{}},
                                           {"path":"a/4","collection_path":"a","document_id":"4"}])");
    // The second row lacks "data". The batch is refused as a whole, and the final count of two
    // shows that a/3 was not stored either.
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_EQ(mismatch.object().value("code").toString(), u"PGRST102"_s);

    // A plain insert of an existing path conflicts.
    const HttpResult duplicate = send("POST", {}, R"({"path":"a/1","collection_path":"a","document_id":"1"})");
    // Sent through send, so there is neither on_conflict nor a merge preference, and the primary
    // rule applies: 23505 is PostgreSQL's unique violation, reported as 409.
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.object().value("code").toString(), u"23505"_s);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 2);
}

TEST_F(RestApiTest, PatchAndDeleteFollowTheirFilters)
{
    StandIn::seedDocument(u"notes"_s, u"1"_s, QJsonObject{{"t", "a"}});
    StandIn::seedDocument(u"notes"_s, u"2"_s, QJsonObject{{"t", "b"}});
    StandIn::seedDocument(u"other"_s, u"1"_s, QJsonObject{{"t", "c"}});

    // Each filter has a decoy: notes/2 shares the collection and other/1 shares the id. Only a
    // server that requires both conditions changes exactly one row.
    const HttpResult patched = send("PATCH", u"?collection_path=eq.notes&document_id=eq.1"_s,
                                    R"({"data":{"t":"z"}})", {{"Prefer", "return=representation"}});
    ASSERT_EQ(patched.status, 200) << patched.body.toStdString();
    EXPECT_EQ(patched.array().size(), 1);
    EXPECT_EQ(BackendProbe::sql("SELECT data->>'t' FROM norvo_documents WHERE path = 'notes/1'"), "z");
    EXPECT_EQ(BackendProbe::sql("SELECT data->>'t' FROM norvo_documents WHERE path = 'notes/2'"), "b");

    EXPECT_EQ(send("DELETE", u"?collection_path=eq.notes&document_id=eq.2"_s).status, 204);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path = 'notes'"), 1);
    // A delete that matches nothing is not an error. With return=representation it answers 200 and
    // an empty array, where the delete above, without the preference, answers 204.
    const HttpResult none = send("DELETE", u"?path=eq.nothing/here"_s, {}, {{"Prefer", "return=representation"}});
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.array().size(), 0);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 2);
}

TEST_F(RestApiTest, RowPermissionsFollowTheCaller)
{
    StandIn::seedDocument(u"users"_s, u"u1"_s, QJsonObject{{"role", "teacher"}, {"password", "p-1"}});
    StandIn::seedDocument(u"system_settings"_s, u"windows_release"_s, QJsonObject{{"version", "1.0.0"}});
    StandIn::seedDocument(u"students"_s, u"s1"_s, QJsonObject{{"name", "x"}});

    // The public key alone reads the release record only (no account: the sign-in asks its
    // e-mail look-up), and writes nothing.
    const HttpResult anonAll = StandIn::get(kTable + u"?select=collection_path&order=collection_path"_s);
    ASSERT_EQ(anonAll.status, 200) << anonAll.body.toStdString();
    // Rows the caller may not see are left out silently: the status stays 200 and the users and
    // students rows are simply absent. A write, by contrast, is refused outright with 42501,
    // insufficient privilege.
    EXPECT_EQ(anonAll.array(), (QJsonArray{QJsonObject{{"collection_path", "system_settings"}}}));
    const HttpResult anonWrite = StandIn::postJson(kTable, _row(u"students"_s, u"s2"_s, {}, u"2024-01-01T00:00:00Z"_s));
    EXPECT_EQ(anonWrite.status, 401);
    EXPECT_EQ(anonWrite.object().value("code").toString(), u"42501"_s);
    StandIn::Request anonDelete;
    anonDelete.method = "DELETE";
    anonDelete.path = kTable + u"?collection_path=eq.users"_s;
    // Only a server failure is ruled out here; a refusal and a delete that finds no visible row
    // both pass.
    EXPECT_LT(StandIn::http(anonDelete).status, 500);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 2);

    // The administrator reads and writes every collection the client uses.
    EXPECT_EQ(send("GET", u"?select=path"_s).array().size(), 4);
    EXPECT_EQ(send("DELETE", u"?path=eq.students/s1"_s).status, 204);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 1);

    // The service key bypasses the row permissions, also for collections without rules.
    StandIn::Request service;
    service.method = "POST";
    service.path = kTable;
    // The service key goes in both as the API key and as the bearer token, in place of a signed-in
    // user's token.
    service.apiKey = StandIn::env().serviceKey;
    service.bearer = StandIn::env().serviceKey;
    service.body = _json(_row(u"unlisted"_s, u"s3"_s, {}, u"2024-01-01T00:00:00Z"_s));
    EXPECT_EQ(StandIn::http(service).status, 201);
    // The row was just stored under the service key, yet the administrator's read returns nothing,
    // because the "unlisted" collection is not among those opened in SetUp.
    EXPECT_TRUE(send("GET", u"?select=path&collection_path=eq.unlisted"_s).array().isEmpty());

    StandIn::Request noKey;
    noKey.path = kTable;
    noKey.noApiKey = true;
    // Sending no key at all is refused with 401, unlike the public key alone, which may read and
    // gets a filtered answer.
    EXPECT_EQ(StandIn::http(noKey).status, 401);
}

// One refused request and the answer it must get. The query is appended to the table path and
// empty headers mean none are sent. The code is either a PGRST code of the REST dialect or a
// five-character SQLSTATE from PostgreSQL.
struct BadRequest
{
    const char *name;
    QByteArray method;
    QString query;
    QByteArray body;
    StandIn::Headers headers;
    int status;
    const char *code;
};

TEST_F(RestApiTest, BadRequestsGetAJsonErrorAndChangeNothing)
{
    StandIn::seedDocument(u"keep"_s, u"1"_s, QJsonObject{{"v", 1}});
    // Takes the whole table as one text value. The ORDER BY inside the aggregate is needed because
    // json_agg otherwise has no fixed order, and two snapshots of equal data could differ.
    const QByteArray before = BackendProbe::sql("SELECT json_agg(d ORDER BY path)::text FROM norvo_documents d");
    // Needed by the cases that post to the existing keep/1: without the merge preference they
    // could fail as duplicates before reaching the error they are meant to show.
    const StandIn::Headers merge{{"Prefer", "resolution=merge-duplicates"}};
    // Builds requests that are too long or too deep. With an empty separator the items run
    // together, so "->a" repeated 33 times gives a path of 33 steps.
    const auto repeated = [](const QString &item, int n, const QString &separator) {
        QStringList items;
        for (int i = 0; i < n; ++i)
            items << item;
        return items.join(separator);
    };

    const BadRequest cases[] = {
        {"malformed JSON", "POST", u"?on_conflict=path"_s, R"({"path": "keep/1", )", merge, 400, "PGRST102"},
        {"empty body", "POST", {}, {}, {}, 400, "PGRST102"},
        {"a scalar body", "POST", {}, "42", {}, 400, "PGRST102"},
        {"unknown column in the body", "POST", u"?on_conflict=path"_s,
         R"({"path":"keep/1","collection_path":"keep","document_id":"1","colour":"red"})", merge, 400, "PGRST204"},
        {"unknown column in columns", "POST", u"?columns=path,colour"_s, R"({"path":"x"})", {}, 400, "PGRST204"},
        {"unknown column in select", "GET", u"?select=path,colour"_s, {}, {}, 400, "42703"},
        {"unknown column in a filter", "GET", u"?colour=eq.red"_s, {}, {}, 400, "42703"},
        {"unknown column in order", "DELETE", u"?path=eq.keep/1&order=colour"_s, {}, {}, 400, "42703"},
        {"unknown operator", "GET", u"?path=like_a.keep"_s, {}, {}, 400, "PGRST100"},
        {"bad limit", "GET", u"?limit=-3"_s, {}, {}, 400, "PGRST100"},
        {"containment with bad JSON", "GET", u"?data=cs.%7Bnot-json"_s, {}, {}, 400, "22P02"},
        {"bad timestamp", "POST", u"?on_conflict=path"_s,
         R"({"path":"keep/1","collection_path":"keep","document_id":"1","updated_at":"yesterday-ish"})", merge, 400,
         "22007"},
        {"missing key column", "POST", {}, R"({"collection_path":"keep","document_id":"2"})", {}, 400, "23502"},
        {"NUL inside JSON text", "POST", u"?on_conflict=path"_s,
         R"({"path":"keep/1","collection_path":"keep","document_id":"1","data":{"v":"a\u0000b"}})", merge, 400,
         "22P05"},
        {"delete without a filter", "DELETE", {}, {}, {}, 400, "21000"},
        {"update without a filter", "PATCH", {}, R"({"data":{}})", {}, 400, "21000"},
        {"another schema", "GET", {}, {}, {{"Accept-Profile", "private"}}, 406, "PGRST106"},
        {"another schema on write", "POST", {}, R"({"path":"x"})", {{"Content-Profile", "auth"}}, 406, "PGRST106"},
        {"too many filters", "GET", u"?"_s + repeated(u"path=neq.x"_s, 101, u"&"_s), {}, {}, 400, "PGRST100"},
        {"too many select items", "GET", u"?select="_s + repeated(u"path"_s, 201, u","_s), {}, {}, 400, "PGRST100"},
        {"too deep a select path", "GET", u"?select=data"_s + repeated(u"->a"_s, 33, {}), {}, {}, 400, "PGRST100"},
        {"too deep a filter path", "DELETE", u"?data"_s + repeated(u"->a"_s, 33, {}) + u"=eq.1"_s, {}, {}, 400,
         "PGRST100"},
        {"too many order items", "GET", u"?order="_s + repeated(u"path"_s, 33, u","_s), {}, {}, 400, "PGRST100"},
    };
    for (const BadRequest &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = send(c.method, c.query, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        const QJsonObject e = r.object();
        EXPECT_EQ(e.value("code").toString(), QLatin1String(c.code)) << r.body.toStdString();
        // Only the presence of the keys is required; details and hint may be null.
        EXPECT_TRUE(e.contains("message") && e.contains("details") && e.contains("hint")) << r.body.toStdString();
    }

    StandIn::Request unknownTable;
    unknownTable.path = u"/rest/v1/no_such_table?select=*"_s;
    const HttpResult missing = StandIn::http(unknownTable);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.object().value("code").toString(), u"PGRST205"_s);

    // A body over the cap is refused before it is read as JSON.
    const QByteArray huge = R"({"path":"keep/1","collection_path":"keep","document_id":"1","data":{"v":")"
        + QByteArray(17 * 1024 * 1024, 'x') + R"("}})";
    // The body is complete, valid JSON for an existing row and asks for a merge, so its size of
    // just over 17 MiB is the only ground for refusal.
    const HttpResult oversized = upsert(huge, merge);
    EXPECT_EQ(oversized.status, 413);
    EXPECT_FALSE(oversized.object().value("message").toString().isEmpty());

    // The snapshot includes the timestamps, so even a write that put back the same data but moved
    // updated_at would be caught.
    EXPECT_EQ(BackendProbe::sql("SELECT json_agg(d ORDER BY path)::text FROM norvo_documents d"), before);
    // Still serving.
    EXPECT_EQ(send("GET", u"?select=document_id&path=eq.keep/1"_s).array().size(), 1);
}

TEST_F(RestApiTest, FilterValuesNeverReachTheSqlText)
{
    StandIn::seedDocument(u"c"_s, u"1"_s, QJsonObject{{"v", 1}});
    // Pasted between quotes, this value would make the condition true for every row. Bound as a
    // value it is just an odd collection name, so the read succeeds and finds nothing.
    const QString hostile = u"x' OR '1'='1"_s;
    const HttpResult r = send("GET", u"?select=path&collection_path=eq."_s + _enc(hostile));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 0);
    // An alias becomes a name and not a compared value, so one with a double quote in it is
    // refused instead of being matched literally.
    const HttpResult alias = send("GET", u"?select="_s + _enc(u"a\"b:path"_s));
    EXPECT_EQ(alias.status, 400);
    const HttpResult del = send("DELETE", u"?path=eq."_s + _enc(u"c/1' OR 'a'='a"_s));
    // The 204 says only that the delete ran. The count after it shows that c/1 is still there, so
    // the text was compared as one whole path.
    EXPECT_EQ(del.status, 204);
    EXPECT_EQ(BackendProbe::count("norvo_documents WHERE collection_path <> 'users'"), 1);
}

} // namespace
