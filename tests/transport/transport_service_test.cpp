// The transport service's own rules: the credentials it draws and how it reads the backend's
// answers, and the manager's student rows built from students and their links.
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses a literal answer into the QVariant that the service's readers take, so a case can be
// written as plain JSON, including a bare null, number or text.
QVariant transportJson(const char *text)
{
    return NorvoJson::parse(QByteArray(text));
}

} // namespace

TEST(TransportCredentialsTest, DrawsOnlyTheirAlphabetAndReachEveryCharacter)
{
    // 2,000 draws of each: every letter and digit turns up, nothing else does.
    QSet<QChar> letters, digits;
    // 200 rounds of ten characters make the 2,000 draws. With even draws the chance that one given
    // letter never appears is (25/26)^2000, about 1 in 10^34, so the size checks do not fail by
    // bad luck.
    for (int i = 0; i < 200; ++i) {
        const QString name = TransportCredentials::letters(*QRandomGenerator::system(), 10);
        const QString password = TransportService::_digits(10);
        // The pattern is anchored at both ends, so it checks the length of ten as well as the
        // alphabet.
        ASSERT_TRUE(QRegularExpression(u"^[a-z]{10}$"_s).match(name).hasMatch()) << name.toStdString();
        ASSERT_TRUE(QRegularExpression(u"^[0-9]{10}$"_s).match(password).hasMatch()) << password.toStdString();
        for (QChar c : name)
            letters.insert(c);
        for (QChar c : password)
            digits.insert(c);
    }
    // Every character has already matched its range, so 26 different letters and 10 different
    // digits mean that the whole alphabet was reached.
    EXPECT_EQ(letters.size(), 26);
    EXPECT_EQ(digits.size(), 10);
}

TEST(TransportCredentialsTest, PasswordsHaveSixDigitsAndMayStartWithZero)
{
    bool leadingZero = false;
    // Stops at the first leading zero. With even digits, 400 passwords without one have a chance
    // of 0.9^400, below 1 in 10^18.
    for (int i = 0; i < 400 && !leadingZero; ++i) {
        const QString password = TransportService::_digits(TransportCredentials::kPasswordDigits);
        // The password is text of fixed length; handled as a number, one like 012345 would shrink
        // to five digits.
        ASSERT_EQ(password.size(), 6);
        leadingZero = password.startsWith(u'0');
    }
    EXPECT_TRUE(leadingZero) << "400 passwords and none began with 0";
}

// The driver id of a creation's answer.
struct DriverIdCase
{
    const char *name;
    const char *answer;
    // Empty when the answer holds no usable driver id.
    const char *id;
};

class TransportDriverIdTest : public ::testing::TestWithParam<DriverIdCase>
{
};

TEST_P(TransportDriverIdTest, ReadsTheAnswersId)
{
    EXPECT_EQ(TransportService::_driverIdOf(transportJson(GetParam().answer)), QString::fromUtf8(GetParam().id));
}

// driverId is preferred, and driver_id is read only if driverId is missing or null. An empty
// driverId counts as present, so d-4 is not used. The 16-digit number must come out with all its
// digits and not in exponent form. An answer that is not a map gives an empty id, even a list
// whose first item holds one.
INSTANTIATE_TEST_SUITE_P(
    Answers, TransportDriverIdTest,
    ::testing::Values(DriverIdCase{"DriverIdText", R"({"driverId": "d-1"})", "d-1"},
                      DriverIdCase{"DriverIdNumber", R"({"driverId": 1765000000123456})", "1765000000123456"},
                      DriverIdCase{"OlderFieldOnly", R"({"driver_id": "d-2"})", "d-2"},
                      DriverIdCase{"NullFallsBack", R"({"driverId": null, "driver_id": "d-3"})", "d-3"},
                      DriverIdCase{"EmptyWinsOverOlder", R"({"driverId": "", "driver_id": "d-4"})", ""},
                      DriverIdCase{"Neither", R"({"id": "d-5"})", ""},
                      DriverIdCase{"List", R"([{"driverId": "d-6"}])", ""},
                      DriverIdCase{"Text", R"("d-7")", ""},
                      DriverIdCase{"Null", "null", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// List answers keep their map items only, in order.
struct ListAnswerCase
{
    const char *name;
    const char *answer;
    // The id of each item that should be kept, in the order of the answer.
    QStringList ids;
};

class TransportListAnswerTest : public ::testing::TestWithParam<ListAnswerCase>
{
};

TEST_P(TransportListAnswerTest, KeepsTheMapItems)
{
    QStringList ids;
    for (const QVariantMap &row : TransportService::_listOf(transportJson(GetParam().answer)))
        ids << row.value(u"id"_s).toString();
    EXPECT_EQ(ids, GetParam().ids);
}

// A single map is not treated as a list of one, and nested lists are dropped rather than
// flattened: in the last case "a" is lost with its inner list and only "b" remains.
INSTANTIATE_TEST_SUITE_P(
    Answers, TransportListAnswerTest,
    ::testing::Values(ListAnswerCase{"Null", "null", {}},
                      ListAnswerCase{"Map", R"({"id": "a"})", {}},
                      ListAnswerCase{"Number", "3", {}},
                      ListAnswerCase{"TextAndTwoMaps", R"(["x", {"id": "a"}, {"id": "b"}])", {u"a"_s, u"b"_s}},
                      ListAnswerCase{"NestedListsDropped", R"([[{"id": "a"}], {"id": "b"}, null, 1])", {u"b"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransportAnswersTest, MapAnswersAreCopiesOrEmpty)
{
    EXPECT_EQ(TransportService::_mapOf(transportJson(R"({"affectedStudents": 2})")).value(u"affectedStudents"_s).toInt(), 2);
    // The map inside a list is not unwrapped: the answer itself must be a map.
    EXPECT_TRUE(TransportService::_mapOf(transportJson(R"([{"affectedStudents": 2}])")).isEmpty());
    EXPECT_TRUE(TransportService::_mapOf(transportJson("null")).isEmpty());
    EXPECT_TRUE(TransportService::_mapOf(transportJson("7")).isEmpty());
}

// Counts are read through their text form as whole numbers.
struct CountCase
{
    const char *name;
    const char *answer;
    // Zero also stands for an answer that cannot be read, so the result alone does not tell the
    // two apart.
    int count;
};

class TransportCountTest : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(TransportCountTest, ReadsTheMovedCount)
{
    EXPECT_EQ(TransportService::_countOf(transportJson(GetParam().answer), u"movedStudents"_s), GetParam().count);
}

// Both 4 and "4" give 4. "4.5" gives 0 and not 4, since text that is not a whole number is
// rejected instead of being cut off.
INSTANTIATE_TEST_SUITE_P(
    Answers, TransportCountTest,
    ::testing::Values(CountCase{"Number", R"({"movedStudents": 4})", 4},
                      CountCase{"Text", R"({"movedStudents": "4"})", 4},
                      CountCase{"TextNotWhole", R"({"movedStudents": "4.5"})", 0},
                      CountCase{"Words", R"({"movedStudents": "four"})", 0},
                      CountCase{"Missing", R"({"affectedStudents": 4})", 0},
                      CountCase{"NullField", R"({"movedStudents": null})", 0},
                      CountCase{"NotAMap", "[4]", 0},
                      CountCase{"BareNumber", "4", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransportManagerRowsTest, LinksCountOnlyWhenEnabledAndRowsSortByName)
{
    // The students differ in what they lack: s2 has only name, s3 has no name at all, and doc-4
    // carries a studentId field, s4, that must win over its document id.
    const QList<QVariantMap> students{
        {{u"_documentId"_s, u"s1"_s}, {u"fullName"_s, u"سامر"_s}, {u"gradeName"_s, u"الأول"_s}},
        {{u"_documentId"_s, u"s2"_s}, {u"name"_s, u"باسم"_s}, {u"sectionName"_s, u"ب"_s}},
        {{u"_documentId"_s, u"s3"_s}},
        {{u"_documentId"_s, u"doc-4"_s}, {u"studentId"_s, u"s4"_s}, {u"fullName"_s, u"أحمد"_s}},
        {{u"_documentId"_s, u"s5"_s}, {u"fullName"_s, u"ثامر"_s}},
    };
    const QList<QVariantMap> links{
        // Linked, keyed by its document id.
        {{u"_documentId"_s, u"s1"_s}, {u"transportEnabled"_s, true}, {u"driverId"_s, u"d1"_s}, {u"driverName"_s, u"سائق1"_s}},
        // Names a driver but is not enabled.
        {{u"_documentId"_s, u"s2"_s}, {u"transportEnabled"_s, false}, {u"driverId"_s, u"d2"_s}, {u"driverName"_s, u"سائق2"_s}},
        // Keyed by its studentId field, a later link replacing an earlier one.
        {{u"_documentId"_s, u"x"_s}, {u"studentId"_s, u"s4"_s}, {u"transportEnabled"_s, false}},
        {{u"_documentId"_s, u"y"_s}, {u"studentId"_s, u"s4"_s}, {u"transportEnabled"_s, true}, {u"driverId"_s, u"d4"_s}},
        // "true" as text is no link.
        {{u"_documentId"_s, u"s5"_s}, {u"transportEnabled"_s, u"true"_s}, {u"driverId"_s, u"d5"_s}},
    };
    // Both lists go in directly, so the test needs no stored documents and no sign-in.
    const QList<QVariantMap> rows = TransportService::_studentRowsWithTransport(students, links);
    // The three lists are filled in step, so position i in each of them describes the same row.
    QStringList order, drivers;
    QList<bool> enabled;
    for (const QVariantMap &row : rows) {
        order << row.value(u"studentId"_s).toString();
        drivers << row.value(u"driverId"_s).toString();
        enabled << row.value(u"transportEnabled"_s).toBool();
    }
    // By code units: ا (أحمد: U+0623) < ب < ث < س < ط.
    EXPECT_EQ(order, (QStringList{u"s4"_s, u"s2"_s, u"s5"_s, u"s1"_s, u"s3"_s}));
    // The drivers of s2 and s5 are left out even though their links name d2 and d5, because only a
    // boolean true in transportEnabled makes a link count.
    EXPECT_EQ(drivers, (QStringList{u"d4"_s, QString(), QString(), u"d1"_s, QString()}));
    EXPECT_EQ(enabled, (QList<bool>{true, false, false, true, false}));
    // A student without any name is shown as طالب. The sort uses that name as well, which puts s3
    // last.
    EXPECT_EQ(rows.last().value(u"fullName"_s).toString(), u"طالب"_s);
    // name is used when fullName is missing.
    EXPECT_EQ(rows.at(1).value(u"fullName"_s).toString(), u"باسم"_s);
    EXPECT_EQ(rows.at(1).value(u"sectionName"_s).toString(), u"ب"_s);
    // A link that is not enabled hides the driver's name along with the id.
    EXPECT_EQ(rows.at(1).value(u"driverName"_s).toString(), QString());
}

// The user name draws, against the users collection of the stand-in, as the contractor that makes
// drivers asks it (nobody else lists the accounts of other schools).
class TransportUsernameTest : public TransportAccountsTest
{
protected:
    // The base set-up has to come first, as the contractor is created in what it prepares. Its
    // sign-in then stays in force for the name lookups of each test.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        signInAs(makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s}));
    }
};

TEST_F(TransportUsernameTest, SkipsTakenNamesAndFallsBackAfterThirty)
{
    // The same seed gives the same draws: the names the routine will try, taken beforehand.
    QRandomGenerator preview(20261216);
    // Holds the kNameTries names in the order in which the routine will draw them.
    QStringList drawn;
    for (int i = 0; i < TransportCredentials::kNameTries; ++i)
        drawn << u"dr"_s + TransportCredentials::letters(preview, TransportCredentials::kNameLetters);
    // Must be drawn after the loop from the same generator: the fallback depends on how many
    // characters were taken before it.
    const QString fallback = u"dr"_s + TransportCredentials::letters(preview, TransportCredentials::kFallbackLetters);

    // Two taken: the third draw is chosen.
    seedUser(u"taken-0"_s, {{u"username"_s, drawn.at(0)}, {u"role"_s, u"teacher"_s}});
    // The owners have different roles, teacher and driver here and student below, because a name
    // is taken whoever holds it.
    seedUser(u"taken-1"_s, {{u"username"_s, drawn.at(1)}, {u"role"_s, u"driver"_s}});
    // A new generator with the same seed starts again at the first draw; reusing preview would
    // continue after the fallback.
    QRandomGenerator twoTaken(20261216);
    EXPECT_EQ(wait(TransportCredentials::uniqueUsername(u"dr"_s, twoTaken)), drawn.at(2));

    // All thirty taken: the ten-letter name of the next draw, unchecked.
    for (int i = 2; i < drawn.size(); ++i)
        seedUser(u"taken-%1"_s.arg(i), {{u"username"_s, drawn.at(i)}, {u"role"_s, u"student"_s}});
    QRandomGenerator allTaken(20261216);
    const QString chosen = wait(TransportCredentials::uniqueUsername(u"dr"_s, allTaken));
    EXPECT_EQ(chosen, fallback);
    // Two letters of prefix and ten drawn ones.
    EXPECT_EQ(chosen.size(), 12);
}

TEST_F(TransportUsernameTest, AFreeNameHasThePrefixAndSixLetters)
{
    // This call takes no generator, so the name cannot be predicted and only its form is checked.
    const QString name = wait(TransportService::_uniqueUsername(u"tr"_s));
    EXPECT_TRUE(QRegularExpression(u"^tr[a-z]{6}$"_s).match(name).hasMatch()) << name.toStdString();
}
