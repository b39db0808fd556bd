#include "system_admin_fixture.h"

#include "backend/rest_client.h"
#include "system_admin/system_database_usage_card.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRoute = u"/rest/v1/rpc/norvo_system_usage"_s;

// A label's text without the marks that keep sizes left to right.
QString plain(QString text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They are invisible, so an
    // unstripped label would differ from an expected text that looks the same.
    text.remove(QChar(0x2066));
    text.remove(QChar(0x2069));
    return text;
}

struct SizeCase
{
    qint64 bytes;
    QString text;
};

class SystemUsageSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SystemUsageSize, IsWrittenInItsUnit)
{
    EXPECT_EQ(SystemDatabaseUsageCard::_size(GetParam().bytes), GetParam().text) << GetParam().bytes;
}

// Units change at powers of 1024, before rounding: 1048575 bytes is still below a megabyte and is
// written 1024.0 KB, while one byte more gives 1.0 MB. Bytes have no decimals, KB and MB one, GB
// two.
INSTANTIATE_TEST_SUITE_P(Bytes, SystemUsageSize, ::testing::Values(
    SizeCase{0, u"0 B"_s}, SizeCase{1023, u"1023 B"_s}, SizeCase{1024, u"1.0 KB"_s}, SizeCase{1536, u"1.5 KB"_s},
    SizeCase{1048575, u"1024.0 KB"_s}, SizeCase{1048576, u"1.0 MB"_s}, SizeCase{1073741823, u"1024.0 MB"_s},
    SizeCase{1073741824, u"1.00 GB"_s}, SizeCase{8589934592, u"8.00 GB"_s}));

// Spaces around the number are allowed. Zero, a negative number, a fraction, an exponent,
// Arabic-Indic digits and a number too large for 64 bits are refused, each with an empty optional
// and not with 0.
TEST(SystemUsageQuotaInput, OnlyAWholeNumberAboveZeroIsAQuota)
{
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {u"500"_s, 500}, {u" 8192 "_s, 8192}, {u"0"_s, std::nullopt}, {u""_s, std::nullopt},
        {u"-5"_s, std::nullopt}, {u"12.5"_s, std::nullopt}, {u"1e3"_s, std::nullopt}, {u"abc"_s, std::nullopt},
        {u"٥٠٠"_s, std::nullopt}, {u"99999999999999999999"_s, std::nullopt}};
    for (const auto &[text, megabytes] : cases)
        EXPECT_EQ(SystemDatabaseUsageCard::quotaMegabytesOf(text), megabytes) << text.toStdString();
}

class SystemUsageCardTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 700);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        SystemAdminTest::TearDown();
    }

    SystemDatabaseUsageCard *open()
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *card = new SystemDatabaseUsageCard(page);
        layout->addWidget(card);
        layout->addStretch(1);
        window->push(page);
        // Nothing here starts the measurement; the card does so itself, and it has ended, well or
        // badly, when the card is returned. A reply scripted for it therefore has to be set before
        // open().
        EXPECT_TRUE(waitUntil([&] { return !card->isLoading(); }));
        return card;
    }

    // Returns null, after recording a failure, if the dialog does not appear; callers assert on
    // the result before using it.
    QDialog *openQuotaDialog(SystemDatabaseUsageCard *card)
    {
        findShown<QToolButton>(card, u"usageEditQuota"_s)->click();
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"usageQuotaDialog"_s)) != nullptr; }));
        return dialog;
    }

    std::unique_ptr<NorvoNavigator> window;
};

struct ShownCase
{
    const char *name;
    // Sizes may come as JSON numbers or as texts of digits, and the quota may be missing.
    QJsonObject reply;
    QString percent;
    QString tone;
    QString sizes;
    QString remaining;
    // Counts tenths of a percent, so 70.0% is 700.
    int barValue; // of 1000
};

void PrintTo(const ShownCase &c, std::ostream *os) { *os << c.name; }

class SystemUsageShown : public SystemUsageCardTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(SystemUsageShown, ShowsTheShareInItsColour)
{
    signInAsAdmin();
    StandIn::answerNext(kRoute, 1, 200, QJsonDocument(GetParam().reply).toJson(QJsonDocument::Compact), "POST");
    SystemDatabaseUsageCard *card = open();
    ASSERT_TRUE(card->usage());
    EXPECT_EQ(shownText(card, u"usagePercent"_s), GetParam().percent);
    EXPECT_EQ(findShown(card, u"usagePercent"_s)->property("tone").toString(), GetParam().tone);
    EXPECT_EQ(findShown(card, u"usageBar"_s)->property("tone").toString(), GetParam().tone);
    EXPECT_EQ(findShown<QProgressBar>(card, u"usageBar"_s)->value(), GetParam().barValue);
    EXPECT_EQ(plain(shownText(card, u"usageSizes"_s)), GetParam().sizes);
    EXPECT_EQ(plain(shownText(card, u"usageRemaining"_s)), GetParam().remaining);
}

// The tone follows the share used: green below 70 percent, amber from 70, red from 90, with both
// limits included.
const QString kGreen = u"#2e7d32"_s;
const QString kAmber = u"#f59e0b"_s;
const QString kRed = u"#d32f2f"_s;

// JustUnderSeventy is 733954048 / 1048576000 = 0.69995: the text rounds to 70.0% yet the tone
// stays green, so the colour comes from the unrounded share. Without a quota the share is shown as
// 0. 2000000 of 1048576 bytes is about 191 percent, capped at 100.0% with 0 B left. The texts 1536
// and 1048576 give 0.146 percent, shown as 0.1%, with 1047040 bytes or 1022.5 KB left.
INSTANTIATE_TEST_SUITE_P(Replies, SystemUsageShown, ::testing::Values(
    ShownCase{"NoQuota", {{"databaseBytes", 5000}}, u"0.0%"_s, kGreen, u"4.9 KB من 0 B"_s, u"المتبقي 0 B"_s, 0},
    ShownCase{"LargerThanTheQuota", {{"databaseBytes", 2000000}, {"quotaBytes", 1048576}}, u"100.0%"_s, kRed,
              u"1.9 MB من 1.0 MB"_s, u"المتبقي 0 B"_s, 1000},
    ShownCase{"ExactlySeventyPercent", {{"databaseBytes", 734003200}, {"quotaBytes", 1048576000}}, u"70.0%"_s, kAmber,
              u"700.0 MB من 1000.0 MB"_s, u"المتبقي 300.0 MB"_s, 700},
    ShownCase{"JustUnderSeventy", {{"databaseBytes", 733954048}, {"quotaBytes", 1048576000}}, u"70.0%"_s, kGreen,
              u"700.0 MB من 1000.0 MB"_s, u"المتبقي 300.0 MB"_s, 700},
    ShownCase{"ExactlyNinetyPercent", {{"databaseBytes", 943718400}, {"quotaBytes", 1048576000}}, u"90.0%"_s, kRed,
              u"900.0 MB من 1000.0 MB"_s, u"المتبقي 100.0 MB"_s, 900},
    ShownCase{"TextsOfDigits", {{"databaseBytes", "1536"}, {"quotaBytes", "1048576"}}, u"0.1%"_s, kGreen,
              u"1.5 KB من 1.0 MB"_s, u"المتبقي 1022.5 KB"_s, 1},
    ShownCase{"AFractionCountsAsZero", {{"databaseBytes", 12.5}, {"quotaBytes", 1073741824}}, u"0.0%"_s, kGreen,
              u"0 B من 1.00 GB"_s, u"المتبقي 1.00 GB"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SystemUsageCardTest, MeasuresTheStandInWithTheStoredQuotaAndLiveCounts)
{
    StandIn::seedDocument(u"system_settings"_s, u"database_usage"_s, {{"quotaBytes", 524288000}, {"note", "plan"}});
    seedUser(u"t1"_s, {{"role", "teacher"}});
    // Marked deleted, so it must be missing from the user, teacher and document counts.
    seedUser(u"t2"_s, {{"role", "teacher"}, {"_deleted", true}});
    StandIn::seedDocument(u"students"_s, u"st1"_s, {{"schoolId", "s1"}});
    StandIn::seedDocument(u"students"_s, u"st2"_s, {{"schoolId", "s1"}});
    signInAsAdmin();
    SystemDatabaseUsageCard *card = open();
    ASSERT_TRUE(card->usage());
    const SystemDatabaseUsage usage = *card->usage();
    EXPECT_EQ(usage.quotaBytes, 524288000);
    // The real size depends on the database, so it is just checked to be positive.
    EXPECT_GT(usage.databaseBytes, 0);
    EXPECT_EQ(usage.usersCount, 3) << "the administrator, the manager and one teacher; the deleted one not";
    EXPECT_EQ(usage.teachersCount, 1);
    EXPECT_EQ(usage.studentsCount, 2);
    // Documents without the flag count as live, hence the coalesce to false.
    EXPECT_EQ(usage.documentsCount, BackendProbe::count("public.norvo_documents WHERE NOT coalesce((data->>'_deleted')::boolean, false)"));
    EXPECT_EQ(shownText(card, u"usageUsers"_s), u"3 مستخدم"_s);
    EXPECT_EQ(shownText(card, u"usageTeachers"_s), u"1 مدرس"_s);
    EXPECT_EQ(shownText(card, u"usageStudents"_s), u"2 طالب"_s);
    QCoreApplication::processEvents();
    saveScreenshot(card, u"system_database_usage_card"_s);

    // Asks the server again for the raw reply, to check two fields that the checks above leave
    // out. The Z marks the time as UTC.
    const QVariant reply = wait(NorvoBackend::instance().rest().rpc(u"norvo_system_usage"_s));
    const QString checkedAt = reply.toMap().value(u"checkedAt"_s).toString();
    EXPECT_TRUE(checkedAt.endsWith(u'Z')) << checkedAt.toStdString();
    EXPECT_TRUE(reply.toMap().contains(u"documentsBytes"_s));
}

TEST_F(SystemUsageCardTest, AManagerIsRefusedTheMeasurementAndSeesTheFailure)
{
    signInAsManager();
    EXPECT_EQ(backendErrorOf(NorvoBackend::instance().rest().rpc(u"norvo_system_usage"_s)),
              u"هذه العملية متاحة لمدير النظام فقط."_s);
    // The card shows its own text and not the server's refusal.
    SystemDatabaseUsageCard *card = open();
    EXPECT_FALSE(card->usage());
    EXPECT_EQ(shownText(card, u"usageFailed"_s), u"تعذر قياس قاعدة البيانات حالياً. تأكد من الإنترنت ونشر تحديث Supabase."_s);
}

TEST_F(SystemUsageCardTest, AReplyThatIsNoObjectFailsAndTheRetryMeasuresAgain)
{
    signInAsAdmin();
    // Valid JSON with status 200, but an array. One reply is scripted, so the retry reaches the
    // real measurement.
    StandIn::answerNext(kRoute, 1, 200, "[1, 2]", "POST");
    SystemDatabaseUsageCard *card = open();
    EXPECT_FALSE(card->usage());
    ASSERT_NE(findShown(card, u"usageFailed"_s), nullptr);

    findShown<QToolButton>(card, u"usageRetry"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return card->usage().has_value(); }));
    EXPECT_NE(findShown(card, u"usagePercent"_s), nullptr);
}

TEST_F(SystemUsageCardTest, TheQuickChoiceOfEightGigabytesIsStoredInBytes)
{
    StandIn::seedDocument(u"system_settings"_s, u"database_usage"_s, {{"quotaBytes", 524288000}, {"note", "plan"}});
    signInAsAdmin();
    SystemDatabaseUsageCard *card = open();
    ASSERT_TRUE(card->usage());
    QDialog *dialog = openQuotaDialog(card);
    ASSERT_NE(dialog, nullptr);
    // The dialog works in megabytes of 1048576 bytes: 524288000 / 1048576 = 500, and the choice
    // 8192 is stored as 8192 * 1048576 = 8589934592.
    EXPECT_EQ(findShown<QLineEdit>(dialog, u"usageQuotaField"_s)->text(), u"500"_s);
    findShown<QPushButton>(dialog, u"usageQuotaChoice1"_s)->click();
    EXPECT_EQ(findShown<QLineEdit>(dialog, u"usageQuotaField"_s)->text(), u"8192"_s);
    // Created after the first measurement has ended, so a signal means the refresh that follows
    // the save.
    QSignalSpy refreshed(card, &SystemDatabaseUsageCard::refreshed);
    findShown<QPushButton>(dialog, u"usageQuotaSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));

    const QVariantMap settings = stored(u"system_settings"_s, u"database_usage"_s);
    EXPECT_EQ(settings.value(u"quotaBytes"_s).toLongLong(), 8589934592);
    EXPECT_EQ(settings.value(u"note"_s).toString(), u"plan"_s) << "other fields stay";
    EXPECT_FALSE(settings.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_EQ(card->usage()->quotaBytes, 8589934592);
    // Takes the part after the separator, which is the quota; the used size before it is not
    // predictable.
    EXPECT_EQ(plain(shownText(card, u"usageSizes"_s)).section(u" من "_s, 1), u"8.00 GB"_s);
}

TEST_F(SystemUsageCardTest, BadQuotaInputKeepsTheDialogOpenAndWritesNothing)
{
    signInAsAdmin();
    SystemDatabaseUsageCard *card = open();
    ASSERT_TRUE(card->usage());
    QDialog *dialog = openQuotaDialog(card);
    ASSERT_NE(dialog, nullptr);
    auto *field = findShown<QLineEdit>(dialog, u"usageQuotaField"_s);
    for (const QString &typed : {u"0"_s, u" "_s, u"12.5"_s, u"-1"_s, u"كثير"_s}) {
        field->setText(typed);
        findShown<QPushButton>(dialog, u"usageQuotaSave"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(NorvoDialogs::findOpen(u"usageQuotaDialog"_s), dialog) << typed.toStdString();
    }
    findShown<QPushButton>(dialog, u"usageQuotaCancel"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"usageQuotaDialog"_s) == nullptr; }));
    // This test seeds no settings document, so an empty map shows that no write happened.
    EXPECT_TRUE(stored(u"system_settings"_s, u"database_usage"_s).isEmpty());
}

TEST_F(SystemUsageCardTest, AFailedQuotaWriteShowsABarAndKeepsTheMeasurement)
{
    StandIn::seedDocument(u"system_settings"_s, u"database_usage"_s, {{"quotaBytes", 524288000}});
    signInAsAdmin();
    SystemDatabaseUsageCard *card = open();
    ASSERT_TRUE(card->usage());
    QDialog *dialog = openQuotaDialog(card);
    ASSERT_NE(dialog, nullptr);
    findShown<QLineEdit>(dialog, u"usageQuotaField"_s)->setText(u"2048"_s);
    // Armed when the dialog is already open, so that the one failing POST is the save and not an
    // earlier request.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    findShown<QPushButton>(dialog, u"usageQuotaSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(card).startsWith(u"تعذر حفظ حد الخطة: "_s); }))
        << NorvoSnackBar::currentText(card).toStdString();
    EXPECT_EQ(stored(u"system_settings"_s, u"database_usage"_s).value(u"quotaBytes"_s).toLongLong(), 524288000);
    // The rejected 2048 MB must not reach the card, which goes on holding the stored quota.
    EXPECT_EQ(card->usage()->quotaBytes, 524288000);
    EXPECT_EQ(shownText(card, u"usagePercent"_s).isEmpty(), false);
}

} // namespace
