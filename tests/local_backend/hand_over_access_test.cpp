// Hand-overs of collected money as an accounts department writes them over REST: under its own key
// it may write one that names no school (the overnight reminder's), and a school only through the
// school rows, one of its own. A record naming another department's school would count in that
// school's day book.
#include "backend_probe.h"
#include "signed_in_account.h"
#include "standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kClosings = u"dovrane_accountant_daily_closings"_s;

// The department of school A, and another department of school B.
class HandOverAccessTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"schoolA"_s, QJsonObject{{u"name"_s, u"مدرسة الأمل"_s}});
        StandIn::seedDocument(u"schools"_s, u"schoolB"_s, QJsonObject{{u"name"_s, u"مدرسة النور"_s}});
        own = department(u"deptA"_s, u"schoolA"_s);
        other = department(u"deptB"_s, u"schoolB"_s);
    }

    static SignedInAccount department(const QString &name, const QString &school)
    {
        SignedInAccount a = signedInAccount(name, u"investor"_s);
        StandIn::seedDocument(u"users"_s, a.id,
                              QJsonObject{{u"uid"_s, a.id}, {u"username"_s, name}, {u"email"_s, a.email},
                                          {u"role"_s, u"investor"_s}, {u"schoolIds"_s, QJsonArray{school}}});
        return a;
    }

    // A new hand-over written whole, as the client's set() sends it.
    static StandIn::HttpResult create(const QString &id, const QJsonObject &data, const QByteArray &token)
    {
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/rest/v1/norvo_documents"_s;
        r.bearer = token;
        r.headers = {{"content-type", "application/json"}, {"prefer", "return=minimal"}};
        r.body = QJsonDocument(QJsonObject{{u"path"_s, kClosings + u'/' + id}, {u"collection_path"_s, kClosings},
                                           {u"document_id"_s, id}, {u"data"_s, data}})
                     .toJson(QJsonDocument::Compact);
        return StandIn::http(r);
    }

    static bool stored(const QString &id)
    {
        return BackendProbe::count("public.norvo_documents WHERE path = '" + (kClosings + u'/' + id).toUtf8() + "'") == 1;
    }

    SignedInAccount own, other;
};

// Each case's fields over a reminder-like record of the department of school A: a past day's
// delivered amount under the department's accountant and its own key, naming no school.
TEST_F(HandOverAccessTest, UnderItsOwnKeyADepartmentNamesNoSchoolButItsOwn)
{
    struct Case
    {
        const char *what;
        QJsonObject fields;
        bool allowed;
        QStringList dropped = {};
    };
    const QString otherKey = other.id;
    const Case cases[] = {
        {"no school, as the reminder writes it", {}, true},
        {"no school fields at all", {}, true, {u"schoolId"_s, u"schoolName"_s}},
        {"school fields null", {{u"schoolId"_s, QJsonValue::Null}, {u"schoolName"_s, QJsonValue::Null}}, true},
        {"school fields blank as the client trims them",
         {{u"schoolId"_s, u" \t\u00a0"_s}, {u"schoolName"_s, u"\u3000 "_s}}, true},
        {"its own school, through the school row",
         {{u"schoolId"_s, u"schoolA"_s}, {u"schoolName"_s, u"مدرسة الأمل"_s}, {u"accountantId"_s, u"schoolA"_s}}, true},
        {"no school, its own school as the accountant", {{u"accountantId"_s, u"schoolA"_s}}, true},
        {"another department's school", {{u"schoolId"_s, u"schoolB"_s}, {u"schoolName"_s, u"مدرسة النور"_s}}, false},
        {"another department's school padded", {{u"schoolId"_s, u"\u00a0schoolB "_s}}, false},
        {"another department's school by name alone", {{u"schoolName"_s, u"مدرسة النور"_s}}, false},
        {"another department's school as the accountant", {{u"accountantId"_s, u" schoolB"_s}}, false},
        {"a school id that is not text", {{u"schoolId"_s, QJsonArray{u"schoolB"_s}}}, false},
        {"another department's key", {{u"investorKey"_s, otherKey}}, false},
        {"no key", {}, false, {u"investorKey"_s}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject data{{u"accountantId"_s, own.id},
                         {u"accountantName"_s, u"المحاسب"_s},
                         {u"schoolId"_s, u""_s},
                         {u"schoolName"_s, u""_s},
                         {u"date"_s, u"2026-06-14"_s},
                         {u"deliveredAmount"_s, 300},
                         {u"delivered"_s, true},
                         {u"deliveredAt"_s, u"2026-06-15T08:00:00.000Z"_s},
                         {u"investorKey"_s, own.id},
                         {u"confirmedNextDay"_s, true}};
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            data.insert(it.key(), it.value());
        for (const QString &key : c.dropped)
            data.remove(key);
        const QString id = u"h%1"_s.arg(++n);
        const StandIn::HttpResult r = create(id, data, own.token);
        EXPECT_EQ(r.status, c.allowed ? 201 : 403) << r.body.toStdString();
        EXPECT_EQ(stored(id), c.allowed);
    }
}

// Nothing the department of school A could write reaches the other department: it reads no
// hand-over of A's, and its own school-less one stays readable to itself.
TEST_F(HandOverAccessTest, ASchoollessHandOverIsReadByItsDepartmentAlone)
{
    const QJsonObject data{{u"accountantId"_s, own.id}, {u"schoolId"_s, u""_s}, {u"schoolName"_s, u""_s},
                           {u"date"_s, u"2026-06-14"_s}, {u"deliveredAmount"_s, 300}, {u"delivered"_s, true},
                           {u"investorKey"_s, own.id}};
    ASSERT_EQ(create(u"mine"_s, data, own.token).status, 201);
    const QString read = u"/rest/v1/norvo_documents?select=document_id&collection_path=eq."_s + kClosings;
    EXPECT_EQ(StandIn::get(read, own.token).array().size(), 1);
    EXPECT_EQ(StandIn::get(read, other.token).array().size(), 0);
}

} // namespace
