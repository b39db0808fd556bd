// Value rules that need no backend: text forms, ISO date texts, display conversion, resolved writes.
#include "services/firestore/blob.h"
#include "services/firestore/field_value.h"
#include "services/firestore/firestore_values.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"

#include "backend/json_codec.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

qint64 utcMicros(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch() * 1000;
}

qint64 localMicros(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

std::string show(const QVariant &v)
{
    if (v.typeId() == qMetaTypeId<Timestamp>())
        return "Timestamp(" + v.value<Timestamp>().toIsoUtc().toStdString() + ")";
    if (v.typeId() == qMetaTypeId<Blob>())
        return "Blob(" + std::to_string(v.value<Blob>().bytes().size()) + ")";
    return NorvoJson::serialize(v).toStdString();
}

} // namespace

struct TextCase
{
    QVariant value;
    QString text;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.text.toStdString(); }

class StoreTextForm : public ::testing::TestWithParam<TextCase> {};

TEST_P(StoreTextForm, IsTheComparedText)
{
    EXPECT_EQ(NorvoDocumentValues::textForm(GetParam().value), GetParam().text) << show(GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, StoreTextForm, ::testing::Values(
    TextCase{u"نص"_s, u"نص"_s},
    TextCase{qint64(-42), u"-42"_s},
    TextCase{5, u"5"_s},
    TextCase{5.0, u"5.0"_s},
    TextCase{0.1, u"0.1"_s},
    TextCase{-2.5, u"-2.5"_s},
    TextCase{1e20, u"100000000000000000000.0"_s},
    TextCase{true, u"true"_s},
    TextCase{false, u"false"_s},
    TextCase{QVariant(), QString()},
    TextCase{QVariant::fromValue(nullptr), QString()},
    TextCase{QVariantList{1, u"a"_s}, u"[1, a]"_s}));

TEST(StoreJsonSafe, ConvertsDatesInsideListsAndMaps)
{
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5, 6), QTimeZone(3 * 3600));
    const QVariant converted = NorvoDocumentValues::jsonSafe(
        QVariantMap{{u"list"_s, QVariantList{when, 1, 2.5f}}, {u"n"_s, QVariant()}, {u"u"_s, 7u}});
    const QVariantMap expected{{u"list"_s, QVariantList{u"2024-01-02T00:04:05.006Z"_s, qint64(1), 2.5}},
                               {u"n"_s, QVariant()},
                               {u"u"_s, qint64(7)}};
    EXPECT_EQ(converted, QVariant(expected)) << show(converted);
}

struct IsoCase
{
    const char *text;
    std::optional<qint64> micros;
};
void PrintTo(const IsoCase &c, std::ostream *os) { *os << c.text; }

class FirestoreIsoDate : public ::testing::TestWithParam<IsoCase> {};

TEST_P(FirestoreIsoDate, ParsesTheInstant)
{
    const auto parsed = Timestamp::parse(QString::fromUtf8(GetParam().text));
    ASSERT_EQ(parsed.has_value(), GetParam().micros.has_value()) << GetParam().text;
    if (parsed)
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), *GetParam().micros) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, FirestoreIsoDate, ::testing::Values(
    IsoCase{"2024-05-06T07:08:09.123Z", utcMicros(2024, 5, 6, 7, 8, 9, 123)},
    IsoCase{"2024-05-06T07:08:09.123456Z", utcMicros(2024, 5, 6, 7, 8, 9, 123) + 456},
    IsoCase{"2024-05-06T07:08:09.1234567Z", utcMicros(2024, 5, 6, 7, 8, 9, 123) + 456},
    IsoCase{"2024-05-06 07:08:09,5z", utcMicros(2024, 5, 6, 7, 8, 9, 500)},
    IsoCase{"2024-05-06T07:08:09+03:00", utcMicros(2024, 5, 6, 4, 8, 9)},
    IsoCase{"2024-05-06T07:08:09.654321+00:00", utcMicros(2024, 5, 6, 7, 8, 9, 654) + 321},
    IsoCase{"20240506T0708-0130", utcMicros(2024, 5, 6, 8, 38)},
    IsoCase{"2024-05-06T07 Z", utcMicros(2024, 5, 6, 7)},
    IsoCase{"+002024-05-06", localMicros(2024, 5, 6)},
    IsoCase{"2024-05-06", localMicros(2024, 5, 6)},
    IsoCase{"2024-05-06T07:08", localMicros(2024, 5, 6, 7, 8)},
    IsoCase{"2024-13-01T00:00:00Z", utcMicros(2025, 1, 1)},
    IsoCase{"2024-5-06", std::nullopt},
    IsoCase{"06/05/2024", std::nullopt},
    IsoCase{"2024-05-06Z", std::nullopt},
    IsoCase{"2024-05-06T07:08:09.Z", std::nullopt},
    IsoCase{"", std::nullopt}));

TEST(FirestoreTimestamp, MillisecondsRoundTowardMinusInfinity)
{
    EXPECT_EQ(Timestamp::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
    EXPECT_EQ(Timestamp::fromMicrosecondsSinceEpoch(1999).millisecondsSinceEpoch(), 1);
    EXPECT_EQ(Timestamp::fromMicrosecondsSinceEpoch(1).compareTo(Timestamp::fromMicrosecondsSinceEpoch(2)), -1);
    EXPECT_EQ(Timestamp::fromMicrosecondsSinceEpoch(1500).toIsoUtc(), u"1970-01-01T00:00:00.001500Z"_s);
}

struct DisplayCase
{
    const char *name;
    QString key;
    QVariant stored;
    QVariant shown;
};
void PrintTo(const DisplayCase &c, std::ostream *os) { *os << c.name; }

class FirestoreDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(FirestoreDisplay, ConvertsUnderItsKey)
{
    const DisplayCase &c = GetParam();
    const QVariant shown = FirestoreValues::display(c.key, c.stored);
    EXPECT_EQ(shown.typeId(), c.shown.typeId()) << show(shown);
    EXPECT_EQ(shown, c.shown) << show(shown) << " vs " << show(c.shown);
}

const QVariant kMay6 = QVariant::fromValue(Timestamp::fromMicrosecondsSinceEpoch(utcMicros(2024, 5, 6, 7)));

INSTANTIATE_TEST_SUITE_P(Cases, FirestoreDisplay, ::testing::Values(
    DisplayCase{"CreatedAt", u"createdAt"_s, u"2024-05-06T07:00:00Z"_s, kMay6},
    DisplayCase{"AnyCase", u"LASTSEENAT"_s, u"2024-05-06T07:00:00Z"_s, kMay6},
    DisplayCase{"FormatEndsInAt", u"format"_s, u"2024-05-06T07:00:00Z"_s, kMay6},
    DisplayCase{"DueDateStaysText", u"dueDate"_s, u"2024-05-06T07:00:00Z"_s, u"2024-05-06T07:00:00Z"_s},
    DisplayCase{"UnparsableStaysText", u"createdAt"_s, u"yesterday"_s, u"yesterday"_s},
    DisplayCase{"EmptyStaysText", u"_createdAt"_s, u""_s, u""_s},
    DisplayCase{"NumberUnderAtStays", u"updatedAt"_s, qint64(5), qint64(5)},
    DisplayCase{"EmptyBytesIsABlob", u"bytes"_s, QVariantList{}, QVariant::fromValue(Blob())},
    DisplayCase{"BytesCutFractions", u"bytes"_s, QVariantList{qint64(1), 2.9}, QVariant::fromValue(Blob({1, 2}))},
    DisplayCase{"MixedBytesStayAList", u"bytes"_s, QVariantList{qint64(1), u"x"_s}, QVariantList{qint64(1), u"x"_s}},
    DisplayCase{"ListElementsUnderTheListsKey", u"sentAt"_s, QVariantList{u"2024-05-06T07:00:00Z"_s, u"x"_s},
                QVariantList{kMay6, u"x"_s}},
    DisplayCase{"NestedMapsUnderTheirOwnKeys", u"meta"_s,
                QVariantMap{{u"seenAt"_s, u"2024-05-06T07:00:00Z"_s}, {u"date"_s, u"2024-05-06"_s}},
                QVariantMap{{u"seenAt"_s, kMay6}, {u"date"_s, u"2024-05-06"_s}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ResolveCase
{
    const char *name;
    QVariantMap base;
    QVariantMap data;
    QVariantMap expected;
};
void PrintTo(const ResolveCase &c, std::ostream *os) { *os << c.name; }

class FirestoreResolveWrite : public ::testing::TestWithParam<ResolveCase>
{
protected:
    void SetUp() override
    {
        NorvoClock::setSource([] { return utcMicros(2025, 2, 3, 4, 5, 6, 7) + 8; });
    }
    void TearDown() override { NorvoClock::setSource({}); }
};

TEST_P(FirestoreResolveWrite, GivesTheDocumentToWrite)
{
    const ResolveCase &c = GetParam();
    const QVariantMap resolved = FirestoreValues::resolveWrite(c.base, c.data);
    EXPECT_EQ(NorvoJson::serialize(resolved), NorvoJson::serialize(c.expected));
}

const QString kNow = u"2025-02-03T04:05:06.007008Z"_s;
const QVariant kStamp = QVariant::fromValue(FieldValue::serverTimestamp());
const QVariant kDelete = QVariant::fromValue(FieldValue::deleteField());

INSTANTIATE_TEST_SUITE_P(Cases, FirestoreResolveWrite, ::testing::Values(
    ResolveCase{"ServerTimeIsTheWritersClock", {}, {{u"updatedAt"_s, kStamp}}, {{u"updatedAt"_s, kNow}}},
    ResolveCase{"ServerTimeUnderADottedKeyIsTopLevel", {}, {{u"a.b"_s, kStamp}}, {{u"a.b"_s, kNow}}},
    ResolveCase{"DeleteRemovesTheKey", {{u"a"_s, 1}, {u"b"_s, 2}}, {{u"a"_s, kDelete}}, {{u"b"_s, 2}}},
    ResolveCase{"DeleteOfAMissingKeyChangesNothing", {{u"b"_s, 2}}, {{u"a"_s, kDelete}}, {{u"b"_s, 2}}},
    ResolveCase{"DeleteTakesADottedKeyLiterally", {{u"a"_s, QVariantMap{{u"b"_s, 1}}}, {u"a.b"_s, 2}},
                {{u"a.b"_s, kDelete}}, {{u"a"_s, QVariantMap{{u"b"_s, 1}}}}},
    ResolveCase{"IncrementAddsIntegers", {{u"n"_s, qint64(4)}}, {{u"n"_s, QVariant::fromValue(FieldValue::increment(3))}},
                {{u"n"_s, qint64(7)}}},
    ResolveCase{"IncrementWithAFractionGivesAFraction", {{u"n"_s, qint64(4)}},
                {{u"n"_s, QVariant::fromValue(FieldValue::increment(0.5))}}, {{u"n"_s, 4.5}}},
    ResolveCase{"IncrementOfAMissingOrTextValueIsTheAmount", {{u"t"_s, u"4"_s}},
                {{u"n"_s, QVariant::fromValue(FieldValue::increment(2))}, {u"t"_s, QVariant::fromValue(FieldValue::increment(2))}},
                {{u"n"_s, qint64(2)}, {u"t"_s, qint64(2)}}},
    ResolveCase{"ArrayUnionAddsWhatIsMissing", {{u"l"_s, QVariantList{1, u"a"_s}}},
                {{u"l"_s, QVariant::fromValue(FieldValue::arrayUnion({u"a"_s, 2, 2, 1.0}))}},
                {{u"l"_s, QVariantList{1, u"a"_s, 2, 1.0}}}},
    ResolveCase{"ArrayUnionOnNoListStartsOne", {{u"l"_s, u"x"_s}},
                {{u"l"_s, QVariant::fromValue(FieldValue::arrayUnion({u"a"_s}))}}, {{u"l"_s, QVariantList{u"a"_s}}}},
    ResolveCase{"ArrayRemoveDropsEveryCopy", {{u"l"_s, QVariantList{1, 2, 1, u"1"_s}}},
                {{u"l"_s, QVariant::fromValue(FieldValue::arrayRemove({1}))}}, {{u"l"_s, QVariantList{2, u"1"_s}}}},
    ResolveCase{"DottedKeyIsAPath", {}, {{u"a.b"_s, 1}}, {{u"a"_s, QVariantMap{{u"b"_s, 1}}}}},
    ResolveCase{"DottedKeyKeepsSiblings", {{u"a"_s, QVariantMap{{u"c"_s, 2}}}}, {{u"a.b.d"_s, 1}},
                {{u"a"_s, QVariantMap{{u"c"_s, 2}, {u"b"_s, QVariantMap{{u"d"_s, 1}}}}}}},
    ResolveCase{"DottedKeyReplacesANonMap", {{u"a"_s, 3}}, {{u"a.b"_s, 1}}, {{u"a"_s, QVariantMap{{u"b"_s, 1}}}}},
    ResolveCase{"TimestampAndBlobBecomeStorable", {},
                {{u"at"_s, QVariant::fromValue(Timestamp::fromMicrosecondsSinceEpoch(utcMicros(2024, 1, 1) + 5))},
                 {u"bytes"_s, QVariant::fromValue(Blob({7, 8}))},
                 {u"nested"_s, QVariantMap{{u"t"_s, QVariant::fromValue(Timestamp::fromMicrosecondsSinceEpoch(0))}}}},
                {{u"at"_s, u"2024-01-01T00:00:00.000005Z"_s}, {u"bytes"_s, QVariantList{7, 8}},
                 {u"nested"_s, QVariantMap{{u"t"_s, u"1970-01-01T00:00:00.000Z"_s}}}}},
    ResolveCase{"RowKeysOfTheBaseAreDroppedAndTimesKept",
                {{u"_documentId"_s, u"d"_s}, {u"_path"_s, u"c/d"_s}, {u"_createdAt"_s, u"x"_s}, {u"a"_s, 1}},
                {{u"b"_s, 2}}, {{u"_createdAt"_s, u"x"_s}, {u"a"_s, 1}, {u"b"_s, 2}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct OrderCase
{
    const char *name;
    QVariant a;
    QVariant b;
    int sign;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class FirestoreOrderCompare : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FirestoreOrderCompare, ComparesStoredValues)
{
    EXPECT_EQ(FirestoreValues::compareStored(GetParam().a, GetParam().b), GetParam().sign);
    EXPECT_EQ(FirestoreValues::compareStored(GetParam().b, GetParam().a), -GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirestoreOrderCompare, ::testing::Values(
    // Local midnight of 6 May comes before 13:00 UTC that day in every zone; as texts it would not.
    OrderCase{"DateOnlyAgainstZonedDateByInstant", u"2024-05-06"_s, u"2024-05-05T23:00:00-14:00"_s, -1},
    OrderCase{"NumbersByValue", qint64(9), 10.5, -1},
    OrderCase{"NumberTextsAsText", u"10"_s, u"9"_s, -1},
    OrderCase{"MissingFirst", QVariant(), u"a"_s, -1},
    OrderCase{"DateAgainstPlainTextAsText", u"2024-01-01"_s, u"Z"_s, -1},
    OrderCase{"NumberAgainstTextAsText", qint64(5), u"5"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });
