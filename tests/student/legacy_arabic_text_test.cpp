// Notice texts whose UTF-8 was read as Windows-1256 are restored for display, layer by layer, and
// everything that is not such a text comes back as it was, trimmed.
#include "student/utils/legacy_arabic_text.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// The text as a Windows-1256 reader shows its UTF-8 bytes, `layers` times over; the code page
// comes from the platform's converter, not from the code under test.
QString legacyGarbled(const QString &text, int layers = 1)
{
    QString garbled = text;
    for (int layer = 0; layer < layers; ++layer) {
        QStringDecoder codePage("windows-1256");
        EXPECT_TRUE(codePage.isValid());
        garbled = codePage.decode(garbled.toUtf8());
        EXPECT_FALSE(codePage.hasError());
    }
    return garbled;
}

TEST(LegacyArabicGarbling, GreetingShowsAsTheKnownTenCharacters)
{
    // Guards the fixture: مرحبا read so is ten characters starting with ظ and holding ط four times.
    const QString garbled = legacyGarbled(u"مرحبا"_s);
    EXPECT_EQ(garbled.size(), 10);
    EXPECT_TRUE(garbled.startsWith(u"ظ"_s));
    EXPECT_EQ(garbled.count(u"ط"_s), 4);
}

struct RepairCase
{
    const char *name;
    QVariant value;
    QString fallback;
    QString expected;
};

void PrintTo(const RepairCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegacyArabicRepair : public ::testing::TestWithParam<RepairCase>
{
};

TEST_P(LegacyArabicRepair, GivesTheTextToShow)
{
    const RepairCase &c = GetParam();
    EXPECT_EQ(repairLegacyArabicText(c.value, c.fallback), c.expected);
}

const QString kLegacyGreeting = u"مرحبا"_s;
const QString kLegacyNotice = u"تم تحديث درجات الفصل الأول: 95 من 100"_s;

INSTANTIATE_TEST_SUITE_P(
    Values, LegacyArabicRepair,
    ::testing::Values(
        RepairCase{"OneLayer", legacyGarbled(kLegacyGreeting), {}, kLegacyGreeting},
        RepairCase{"OneLayerWithDigitsAndPunctuation", legacyGarbled(kLegacyNotice), {}, kLegacyNotice},
        RepairCase{"TwoLayers", legacyGarbled(kLegacyNotice, 2), {}, kLegacyNotice},
        RepairCase{"ThreeLayers", legacyGarbled(kLegacyNotice, 3), {}, kLegacyNotice},
        RepairCase{"FourthLayerStays", legacyGarbled(kLegacyNotice, 4), {}, legacyGarbled(kLegacyNotice)},
        RepairCase{"GarbledAndPadded", u"  "_s + legacyGarbled(kLegacyGreeting) + u"\n"_s, {}, kLegacyGreeting},
        RepairCase{"PlainArabicWithBothLeadLetters", u"ظهر الطالب"_s, {}, u"ظهر الطالب"_s},
        RepairCase{"SingleMarkerUntouched", u"طالب مجتهد"_s, {}, u"طالب مجتهد"_s},
        RepairCase{"Windows1252GarblingUnchanged", u"Ã©tÃ©"_s, {}, u"Ã©tÃ©"_s},
        RepairCase{"EmojiInsideSuspectTextUnchanged", legacyGarbled(kLegacyGreeting) + u" 😀"_s, {},
                   legacyGarbled(kLegacyGreeting) + u" 😀"_s},
        // The last letter's second byte is missing: not UTF-8, so nothing is changed.
        RepairCase{"CutOffSequenceUnchanged", legacyGarbled(kLegacyGreeting) + u"ط"_s, {},
                   legacyGarbled(kLegacyGreeting) + u"ط"_s},
        RepairCase{"LatinAndDigitsUnchanged", u"Grade 10 - A"_s, {}, u"Grade 10 - A"_s},
        RepairCase{"PlainTextTrimmed", u"\t مرحبا بك  "_s, {}, u"مرحبا بك"_s},
        RepairCase{"AbsentTakesTheFallback", QVariant(), u"إشعار"_s, u"إشعار"_s},
        RepairCase{"NullTakesTheFallback", QVariant::fromValue(nullptr), u"إشعار"_s, u"إشعار"_s},
        RepairCase{"FallbackTrimmedAndRepaired", QVariant(), u" "_s + legacyGarbled(kLegacyGreeting), kLegacyGreeting},
        RepairCase{"AbsentWithoutFallbackEmpty", QVariant(), {}, u""_s},
        RepairCase{"EmptyIgnoresTheFallback", QVariant(u""_s), u"إشعار"_s, u""_s},
        RepairCase{"BlankIgnoresTheFallback", QVariant(u"   "_s), u"إشعار"_s, u""_s},
        RepairCase{"IntegerByItsTextForm", QVariant(42), u"إشعار"_s, u"42"_s},
        RepairCase{"DecimalByItsTextForm", QVariant(2.5), {}, u"2.5"_s},
        RepairCase{"BooleanByItsTextForm", QVariant(true), {}, u"true"_s}));

struct SuspectCase
{
    const char *name;
    QString text;
    bool expected;
};

void PrintTo(const SuspectCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegacyArabicSuspect : public ::testing::TestWithParam<SuspectCase>
{
};

TEST_P(LegacyArabicSuspect, CountsDistinctMarkersOrTheCommonPairs)
{
    EXPECT_EQ(LegacyArabicText::_looksMojibake(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyArabicSuspect,
    ::testing::Values(SuspectCase{"TwoLeadLetters", u"ظهر الطالب"_s, true},
                      SuspectCase{"TwoSymbols", u"© €"_s, true},
                      SuspectCase{"LatinPair", u"â Ã"_s, true},
                      SuspectCase{"AlefPairAlone", u"ط§"_s, true},
                      SuspectCase{"LamPairAlone", u"ظ„"_s, true},
                      SuspectCase{"OneMarker", u"طالب"_s, false},
                      SuspectCase{"OneMarkerRepeated", u"ط ط ط"_s, false},
                      SuspectCase{"OneLatinMarkerRepeated", u"ÃÃÃ"_s, false},
                      SuspectCase{"PlainArabic", u"مرحبا"_s, false},
                      SuspectCase{"Latin", u"hello"_s, false},
                      SuspectCase{"Empty", u""_s, false}));

struct DecodeCase
{
    const char *name;
    QString text;
    std::optional<QString> expected;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class LegacyArabicDecode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(LegacyArabicDecode, ReadsTheCodePageBytesStrictlyAsUtf8)
{
    EXPECT_EQ(LegacyArabicText::_decodeWindows1256AsUtf8(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyArabicDecode,
    ::testing::Values(
        DecodeCase{"Ascii", u"abc 123"_s, u"abc 123"_s},
        DecodeCase{"Empty", u""_s, u""_s},
        DecodeCase{"Garbled", legacyGarbled(kLegacyNotice), kLegacyNotice},
        DecodeCase{"NotUtf8", u"ظهر"_s, std::nullopt},
        DecodeCase{"OutsideTheCodePage", u"Ã"_s, std::nullopt},
        DecodeCase{"SupplementaryCharacter", u"😀"_s, std::nullopt},
        DecodeCase{"LoneSurrogate", QString(QChar(0xD83D)), std::nullopt},
        DecodeCase{"CutOffSequence", u"ط"_s, std::nullopt},
        // C0 80: an overlong form of NUL.
        DecodeCase{"OverlongForm", u"ہ€"_s, std::nullopt},
        // ED A0 80: an encoded surrogate.
        DecodeCase{"EncodedSurrogate", u"ي\u00A0€"_s, std::nullopt}));

TEST(LegacyArabicCodePage, EveryCharacterComesBackFromItsGarbledForm)
{
    // Every byte that UTF-8 uses goes through the code-page table on the way back: the whole
    // basic plane and a sample of the others.
    QString all;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
        if (!QChar::isSurrogate(c))
            all.append(QChar(c));
    for (char32_t c : {char32_t(0x1F600), char32_t(0x10000), char32_t(0x10FFFF), char32_t(0x20000)})
        all.append(QString::fromUcs4(&c, 1));
    const QString garbled = legacyGarbled(all);
    const std::optional<QString> decoded = LegacyArabicText::_decodeWindows1256AsUtf8(garbled);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == all);
}

} // namespace
