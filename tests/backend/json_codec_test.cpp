#include "backend/backend_error.h"
#include "backend/json_codec.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct RoundTrip
{
    const char *input;
    const char *output;   // canonical form after parse + serialize
};

void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << ::testing::PrintToString(std::string(c.input));
}

class JsonRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(JsonRoundTrip, KeepsNumbersAndTextsAsWritten)
{
    const QVariant value = NorvoJson::parse(GetParam().input);
    EXPECT_EQ(NorvoJson::serialize(value).toStdString(), std::string(GetParam().output)) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Values, JsonRoundTrip, ::testing::Values(
    RoundTrip{"5", "5"},
    RoundTrip{"5.0", "5.0"},
    RoundTrip{"-0.0", "-0.0"},
    RoundTrip{"0.1", "0.1"},
    RoundTrip{"1e3", "1000.0"},
    RoundTrip{"1.5e300", "1.5e+300"},
    RoundTrip{"9007199254740993", "9007199254740993"},
    RoundTrip{"-9223372036854775808", "-9223372036854775808"},
    RoundTrip{"18446744073709551616", "18446744073709551616.0"},
    RoundTrip{" [ 1 , 2.5 , \"x\" , true , false , null ] ", "[1,2.5,\"x\",true,false,null]"},
    RoundTrip{"{\"b\":{\"c\":[]},\"a\":{}}", "{\"a\":{},\"b\":{\"c\":[]}}"},
    RoundTrip{"\"\\u0627\\u0644\\ud83d\\ude00 \\\"q\\\" \\\\ \\/ \\n\\t\\b\\f\\r\\u0001\"",
              "\"\xd8\xa7\xd9\x84\xf0\x9f\x98\x80 \\\"q\\\" \\\\ / \\n\\t\\b\\f\\r\\u0001\""},
    RoundTrip{"\"\xd8\xb6\xd9\x8a\xd9\x81\"", "\"\xd8\xb6\xd9\x8a\xd9\x81\""}));

TEST(JsonCodec, ParsesIntegersAndDoublesToDifferentTypes)
{
    const QVariantList list = NorvoJson::parse("[5, 5.0, 5e0, -7]").toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[1].typeId(), QMetaType::Double);
    EXPECT_EQ(list[2].typeId(), QMetaType::Double);
    EXPECT_EQ(list[3].toLongLong(), -7);
    EXPECT_FALSE(NorvoJson::parse("null").isValid());
}

TEST(JsonCodec, WritesQtValues)
{
    const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 60), Qt::UTC);
    const QVariantMap value{
        {u"int"_s, 5},
        {u"uint"_s, 7u},
        {u"double"_s, 5.0},
        {u"float"_s, 2.5f},
        {u"nan"_s, std::nan("")},
        {u"when"_s, time},
        {u"names"_s, QStringList{u"a"_s, u"b"_s}},
        {u"null"_s, QVariant()},
        {u"bytes"_s, QByteArray("raw")},
    };
    EXPECT_EQ(NorvoJson::serialize(value).toStdString(),
              "{\"bytes\":\"raw\",\"double\":5.0,\"float\":2.5,\"int\":5,\"names\":[\"a\",\"b\"],\"nan\":null,"
              "\"null\":null,\"uint\":7,\"when\":\"2026-01-02T03:04:05.060Z\"}");
}

class JsonMalformed : public ::testing::TestWithParam<const char *> {};

TEST_P(JsonMalformed, RaisesInvalidJson)
{
    try {
        NorvoJson::parse(GetParam());
        FAIL() << "parsed: " << GetParam();
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.code(), u"invalid_json"_s);
        EXPECT_EQ(e.status(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, JsonMalformed, ::testing::Values(
    "", " ", "{", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{a:1}", "01", "1.", ".5", "-", "1e", "+1",
    "tru", "nul", "\"abc", "\"a\\x\"", "\"\\u12\"", "\"tab\there\"", "[] []", "NaN"));

TEST(JsonCodec, RefusesDeepNestingWithoutCrashing)
{
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(NorvoJson::parse(deep), NorvoBackendError);
}

struct IsoCase
{
    QDateTime time;
    int micro;
    const char *text;
};

void PrintTo(const IsoCase &c, std::ostream *os)
{
    *os << c.text;
}

class JsonIsoUtc : public ::testing::TestWithParam<IsoCase> {};

TEST_P(JsonIsoUtc, WritesUtcWithMillisecondsAndOptionalMicroseconds)
{
    EXPECT_EQ(NorvoJson::isoUtc(GetParam().time, GetParam().micro).toStdString(), std::string(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Times, JsonIsoUtc, ::testing::Values(
    IsoCase{QDateTime(QDate(2026, 12, 15), QTime(4, 5, 6, 123), Qt::UTC), 0, "2026-12-15T04:05:06.123Z"},
    IsoCase{QDateTime(QDate(2026, 12, 15), QTime(4, 5, 6, 123), Qt::UTC), 456, "2026-12-15T04:05:06.123456Z"},
    IsoCase{QDateTime(QDate(2026, 12, 15), QTime(4, 5, 6, 0), Qt::UTC), 7, "2026-12-15T04:05:06.000007Z"},
    IsoCase{QDateTime(QDate(2026, 1, 1), QTime(1, 30, 0, 5), Qt::OffsetFromUTC, 3 * 3600), 0,
            "2025-12-31T22:30:00.005Z"}));

} // namespace
