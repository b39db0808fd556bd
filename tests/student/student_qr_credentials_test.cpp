// The text printed in a student card's QR code: what the writer writes is what the reader takes, in
// the one format printed cards carry.
#include "student/utils/student_qr_credentials.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Written out here so that a changed marker in the writer fails these tests. Case and the closing
// colon are part of it, as the rejected cases below show.
const QString cardMarker = u"DOVRANE_STUDENT_LOGIN_V1:"_s;

// The marker and a payload of the given bytes, the way a card writes it.
QString cardTextOf(const QByteArray &json)
{
    // Takes raw bytes and not a QString, so that cases can also carry broken JSON or invalid
    // UTF-8. Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    return cardMarker
           + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Comparing the whole text fixes the member order, the absence of spaces and the trimming of the
// user name at once. A QJsonObject keeps its keys sorted and would write "p" before "u", giving a
// different text.
TEST(StudentQrCredentialsEncode, WritesTheCompactObjectWithTheUserNameFirst)
{
    const StudentQrCredentials credentials{u"  ali.h "_s, u"pw1"_s};
    EXPECT_EQ(credentials.encode(), cardTextOf(R"({"u":"ali.h","p":"pw1"})"));
}

// The password has five characters, a"b\c, and takes seven in the JSON, because the quote and the
// backslash each gain a backslash.
TEST(StudentQrCredentialsEncode, EscapesQuotesAndBackslashesInThePassword)
{
    const StudentQrCredentials credentials{u"ali"_s, u"a\"b\\c"_s};
    EXPECT_EQ(credentials.encode(), cardTextOf(R"({"u":"ali","p":"a\"b\\c"})"));
}

// There is no expected password, since it must come back exactly as given. The name becomes part
// of the test name, so it has to be unique and made of ASCII letters and digits.
struct RoundTripCase
{
    const char *name;
    QString username;
    QString password;
    QString expectedUsername;
};

class StudentQrRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(StudentQrRoundTrip, GivesBackTheTrimmedUserNameAndTheUnchangedPassword)
{
    const RoundTripCase &c = GetParam();
    const QString text = StudentQrCredentials{c.username, c.password}.encode();
    const std::optional<StudentQrCredentials> read = StudentQrCredentials::tryDecode(text);
    ASSERT_TRUE(read.has_value()) << text.toStdString();
    EXPECT_EQ(read->username, c.expectedUsername);
    EXPECT_EQ(read->password, c.password);
}

// The user name loses outer spaces and line breaks, while the password keeps its own. The emoji
// need a surrogate pair in UTF-16 and four bytes in UTF-8, so handling single 16-bit units on the
// way would damage them.
INSTANTIATE_TEST_SUITE_P(Cards, StudentQrRoundTrip, ::testing::Values(
    RoundTripCase{"Latin", u"s.card"_s, u"card-pass1"_s, u"s.card"_s},
    RoundTripCase{"ArabicNameOuterSpaces", u"  علي.حسن \n"_s, u"  كلمة سر 1 "_s, u"علي.حسن"_s},
    RoundTripCase{"QuotesAndControls", u"a\"b"_s, u"x\\y\t\"z\n"_s, u"a\"b"_s},
    RoundTripCase{"OutsideTheBasicPlane", u"طالب😀"_s, u"🔑 pass"_s, u"طالب😀"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StudentQrCredentialsEncode, PayloadHoldsOnlyTheUrlSafeAlphabetWithoutPadding)
{
    // Passwords of every length modulo 3 and bytes that the standard alphabet writes as "+" and "/".
    bool standardWouldDiffer = false;
    // The JSON around the password takes 18 bytes. "~" makes 19, which standard Base64 pads with
    // two equals signs, "?>" makes 20 and needs one, and "?>?>?>" makes 24 and needs none.
    for (const QString &password : {u"~"_s, u"?>"_s, u"ÿû?"_s, u"~~~~"_s, u"ÿÿÿÿÿ"_s, u"?>?>?>"_s, u"ﾟ?"_s}) {
        const StudentQrCredentials credentials{u"ali"_s, password};
        const QString payload = credentials.encode().mid(cardMarker.size());
        EXPECT_FALSE(payload.contains(u'=')) << payload.toStdString();
        EXPECT_FALSE(payload.contains(u'+')) << payload.toStdString();
        EXPECT_FALSE(payload.contains(u'/')) << payload.toStdString();
        // Decoding the payload and encoding the same bytes with the standard alphabet shows what
        // the text would have looked like without the URL-safe options.
        const QByteArray json = QByteArray::fromBase64(payload.toLatin1(), QByteArray::Base64UrlEncoding);
        const QByteArray standard = json.toBase64();
        standardWouldDiffer = standardWouldDiffer || standard.contains('+') || standard.contains('/')
                              || standard.contains('=');
    }
    EXPECT_TRUE(standardWouldDiffer); // the cases do reach the characters that must not appear
}

// For a rejected text the password is left empty and is not compared.
struct QrDecodeCase
{
    const char *name;
    QString text;
    std::optional<QString> username; // nothing: rejected
    QString password;
};

class StudentQrDecode : public ::testing::TestWithParam<QrDecodeCase> {};

TEST_P(StudentQrDecode, TakesOnlyTheCardFormat)
{
    const QrDecodeCase &c = GetParam();
    const std::optional<StudentQrCredentials> read = StudentQrCredentials::tryDecode(c.text);
    // Both sides must agree on acceptance before anything is read. After this, a value in read
    // also means that c.username holds one, so dereferencing it below is valid.
    ASSERT_EQ(read.has_value(), c.username.has_value()) << c.text.toStdString();
    if (read) {
        EXPECT_EQ(read->username, *c.username);
        EXPECT_EQ(read->password, c.password);
    }
}

// A payload of whole groups of four with one character more: a lenient decoder would drop the
// extra character and read a valid card.
QString oneCharacterTooMany()
{
    const QByteArray json = R"({"u":"ali","p":"pw1"})"; // 21 bytes: 28 characters, no padding
    // The result has 29 payload characters. One character left over after whole groups carries six
    // bits, less than a byte, so no encoder produces such a length.
    return cardTextOf(json) + u"A"_s;
}

// Built from cardMarker during static initialisation, so it has to stay below it: within one file
// such objects are initialised in order of definition.
const QString validCard = cardTextOf(R"({"u":"ali","p":"pw1"})");

// White space around the card is accepted, but text before the marker is not. A numeric user name
// is read as its digits, 12345 as "12345", while null is rejected. Unknown members are skipped.
// The bytes FF and FE never occur in UTF-8; a lenient decoder would replace them and return a user
// name that was never on the card. A name of spaces counts as empty because trimming comes before
// the check.
INSTANTIATE_TEST_SUITE_P(Texts, StudentQrDecode, ::testing::Values(
    QrDecodeCase{"Valid", validCard, u"ali"_s, u"pw1"_s},
    QrDecodeCase{"SpacesAndLineBreaksAround", u" \r\n\t"_s + validCard + u"\n  "_s, u"ali"_s, u"pw1"_s},
    QrDecodeCase{"NumberUserName", cardTextOf(R"({"u":12345,"p":"pw1"})"), u"12345"_s, u"pw1"_s},
    QrDecodeCase{"UserNameTrimmedPasswordKept", cardTextOf(R"({"u":"  ali ","p":" pw1 "})"), u"ali"_s, u" pw1 "_s},
    QrDecodeCase{"OtherMembersAndOrderIgnored", cardTextOf(R"({"p":"pw1","x":[1],"u":"ali"})"), u"ali"_s, u"pw1"_s},
    QrDecodeCase{"SpacedJson", cardTextOf("{ \"u\" : \"ali\" ,\n \"p\" : \"pw1\" }"), u"ali"_s, u"pw1"_s},
    QrDecodeCase{"Empty", QString(), std::nullopt, {}},
    QrDecodeCase{"MarkerOnly", cardMarker, std::nullopt, {}},
    QrDecodeCase{"MarkerInLowerCase", u"dovrane_student_login_v1:"_s + validCard.mid(cardMarker.size()), std::nullopt, {}},
    QrDecodeCase{"MarkerWithoutColon", u"DOVRANE_STUDENT_LOGIN_V1"_s + validCard.mid(cardMarker.size()), std::nullopt, {}},
    QrDecodeCase{"TextBeforeMarker", u"x"_s + validCard, std::nullopt, {}},
    QrDecodeCase{"ForeignCode", u"https://dovrane.school/login"_s, std::nullopt, {}},
    QrDecodeCase{"OneCharacterTooMany", oneCharacterTooMany(), std::nullopt, {}},
    QrDecodeCase{"BadBase64Character", cardMarker + u"eyJ1Ijoi*WxpIiwicCI6InB3MSJ9"_s, std::nullopt, {}},
    QrDecodeCase{"StandardAlphabet", cardMarker + u"eyJ1IjoiPz4/PiIsInAiOiJwdzEifQ+/"_s, std::nullopt, {}},
    QrDecodeCase{"NonAsciiInPayload", cardMarker + u"eyJ1Ijoiع"_s, std::nullopt, {}},
    QrDecodeCase{"BadUtf8", cardTextOf("{\"u\":\"a\xff\xfe\",\"p\":\"pw1\"}"), std::nullopt, {}},
    QrDecodeCase{"BadJson", cardTextOf(R"({"u":"ali","p":)"), std::nullopt, {}},
    QrDecodeCase{"JsonArray", cardTextOf(R"(["ali","pw1"])"), std::nullopt, {}},
    QrDecodeCase{"JsonText", cardTextOf(R"("ali")"), std::nullopt, {}},
    QrDecodeCase{"BlankUserName", cardTextOf(R"({"u":"   ","p":"pw1"})"), std::nullopt, {}},
    QrDecodeCase{"EmptyPassword", cardTextOf(R"({"u":"ali","p":""})"), std::nullopt, {}},
    QrDecodeCase{"MissingPassword", cardTextOf(R"({"u":"ali"})"), std::nullopt, {}},
    QrDecodeCase{"NullUserName", cardTextOf(R"({"u":null,"p":"pw1"})"), std::nullopt, {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
