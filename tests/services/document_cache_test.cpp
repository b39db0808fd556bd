// How a live list follows row changes, change by change, without a backend.
#include "services/norvo_document_cache.h"

#include "backend/realtime_channel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QVariantMap row(const QString &id, QVariantMap data, const QString &collection = u"students"_s)
{
    return {{u"path"_s, collection + u'/' + id},
            {u"collection_path"_s, collection},
            {u"document_id"_s, id},
            {u"data"_s, data},
            {u"created_at"_s, u"2024-01-01T00:00:00+00:00"_s},
            {u"updated_at"_s, u"2024-01-01T00:00:00+00:00"_s}};
}

RealtimeChange upsert(const QVariantMap &record)
{
    RealtimeChange c;
    c.type = u"UPDATE"_s;
    c.record = record;
    return c;
}

RealtimeChange removal(const QVariantMap &oldRecord)
{
    RealtimeChange c;
    c.type = u"DELETE"_s;
    c.oldRecord = oldRecord;
    return c;
}

QStringList idsOf(const NorvoDocumentCache &cache)
{
    QStringList ids;
    for (const QVariantMap &d : cache.documents())
        ids << d.value(u"_documentId"_s).toString();
    return ids;
}

} // namespace

struct CacheCase
{
    const char *name;
    RealtimeChange change;
    QStringList after;   // ids of the list; the cache starts with a and b of section s1
};
void PrintTo(const CacheCase &c, std::ostream *os) { *os << c.name; }

class StreamCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(StreamCache, AppliesTheChange)
{
    NorvoDocumentCache cache(u"students"_s, {{u"sectionId"_s, u"s1"_s}});
    cache.applyRow(row(u"a"_s, {{u"sectionId"_s, u"s1"_s}}), false);
    cache.applyRow(row(u"b"_s, {{u"sectionId"_s, u"s1"_s}}), false);
    cache.apply(GetParam().change);
    EXPECT_EQ(idsOf(cache), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Changes, StreamCache, ::testing::Values(
    CacheCase{"InsertGoesToTheEnd", upsert(row(u"c"_s, {{u"sectionId"_s, u"s1"_s}})), {u"a"_s, u"b"_s, u"c"_s}},
    CacheCase{"UpdateKeepsItsPlace", upsert(row(u"a"_s, {{u"sectionId"_s, u"s1"_s}, {u"n"_s, 1}})), {u"a"_s, u"b"_s}},
    CacheCase{"OtherSectionIsNotTaken", upsert(row(u"c"_s, {{u"sectionId"_s, u"s2"_s}})), {u"a"_s, u"b"_s}},
    CacheCase{"MovingOutRemoves", upsert(row(u"a"_s, {{u"sectionId"_s, u"s2"_s}})), {u"b"_s}},
    CacheCase{"SoftDeleteRemoves", upsert(row(u"a"_s, {{u"sectionId"_s, u"s1"_s}, {u"_deleted"_s, true}})), {u"b"_s}},
    CacheCase{"TextDeletedFlagDoesNotRemove", upsert(row(u"a"_s, {{u"sectionId"_s, u"s1"_s}, {u"_deleted"_s, u"true"_s}})),
              {u"a"_s, u"b"_s}},
    CacheCase{"DeleteRemoves", removal(row(u"a"_s, {{u"sectionId"_s, u"s1"_s}})), {u"b"_s}},
    CacheCase{"DeleteByPathAloneRemoves", removal({{u"path"_s, u"students/a"_s}}), {u"b"_s}},
    CacheCase{"DeleteByPathOfAnotherCollectionIsIgnored", removal({{u"path"_s, u"studentsx/a"_s}}), {u"a"_s, u"b"_s}},
    CacheCase{"IdWithASlashSplitsAtTheFirst", removal({{u"path"_s, u"students/a/b"_s}}), {u"a"_s, u"b"_s}},
    CacheCase{"OtherCollectionIsIgnored", upsert(row(u"c"_s, {{u"sectionId"_s, u"s1"_s}}, u"teachers"_s)), {u"a"_s, u"b"_s}},
    CacheCase{"RowWithoutIdIsIgnored", upsert(row(QString(), {{u"sectionId"_s, u"s1"_s}})), {u"a"_s, u"b"_s}},
    CacheCase{"DataSentAsTextIsRead", upsert([] {
                  QVariantMap r = row(u"c"_s, {});
                  r.insert(u"data"_s, uR"({"sectionId":"s1"})"_s);
                  return r;
              }()), {u"a"_s, u"b"_s, u"c"_s}},
    CacheCase{"EmptyChangeDoesNothing", RealtimeChange{}, {u"a"_s, u"b"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StreamCacheText, NumbersAndTextsMatchByText)
{
    NorvoDocumentCache cache(u"marks"_s, {{u"n"_s, 5}});
    cache.applyRow(row(u"int"_s, {{u"n"_s, qint64(5)}}, u"marks"_s), false);
    cache.applyRow(row(u"text"_s, {{u"n"_s, u"5"_s}}, u"marks"_s), false);
    cache.applyRow(row(u"float"_s, {{u"n"_s, 5.0}}, u"marks"_s), false);
    EXPECT_EQ(idsOf(cache), (QStringList{u"int"_s, u"text"_s}));
}

TEST(StreamCacheText, ReadDocumentsAreCopies)
{
    NorvoDocumentCache cache(u"marks"_s, {});
    cache.applyRow(row(u"a"_s, {{u"v"_s, 1}}, u"marks"_s), false);
    QList<QVariantMap> first = cache.documents();
    first[0].insert(u"v"_s, 2);
    EXPECT_EQ(cache.documents().first().value(u"v"_s), 1);
}
