#include "ui_fixture.h"

#include "backend/norvo_backend.h"
#include "backend/storage_client.h"
#include "pages/system_update_management_page.h"
#include "services/norvo_clock.h"
#include "services/norvo_update_service.h"
#include "services/norvo_windows_update_runner.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/norvo_update_checker.h"
#include "widgets/norvo_update_dialog.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Together these two name the single record that seedRelease() writes and storedRelease() reads,
// so each publication replaces the last one.
const QString releaseCollection = u"system_settings"_s;
const QString releaseId = u"windows_release"_s;
const QString contentType = u"application/vnd.microsoft.portable-executable"_s;

QString sha256Of(const QByteArray &bytes)
{
    // toHex() gives lowercase digits, and the tests compare this text exactly with the stored
    // digest.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Installer-like bytes that differ per seed and span several network chunks.
QByteArray installerBytes(char seed, int size = 300 * 1024)
{
    // The loop writes each byte, so the buffer may start uninitialized. With seed 7 the bytes
    // begin 7, 38, 69 and wrap at 256: index 9 gives 286, stored as 30. Two different seeds differ
    // at each index, so their digests differ too.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xff);
    return bytes;
}

// Runs the event loop long enough for zero-delay timers posted now, and those they post, to fire.
void drainEvents()
{
    // processEvents() does not wait for new events, so a timer started by a handler may need a
    // later pass. The count is fixed because callers use this to show that something did not
    // happen, where there is no condition to wait for.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The installed version is 1.0.9 whatever the build says; installers are kept, and temporary
// folders made, in folders of the test's own.
class UpdateTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        NorvoUpdateService::setCurrentVersionSource([] { return u"1.0.9"_s; });
        // A failed assertion here makes GoogleTest skip the test body, so no test runs without its
        // own folders.
        ASSERT_TRUE(kept.isValid() && temp.isValid());
        NorvoWindowsUpdateRunner::setKeptFolder(kept.path());
        // The old value is saved before it is overwritten so that TearDown() can restore it. The
        // temp member was created with the fixture, before this change, so it does not lie inside
        // itself.
        previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
    }

    void TearDown() override
    {
        // These settings outlive the fixture object. Left in place, they would point later tests
        // at deleted folders, a fixed version or a stopped clock. The base class is torn down
        // last, mirroring SetUp().
        qputenv("TMPDIR", previousTmp);
        NorvoWindowsUpdateRunner::setKeptFolder({});
        NorvoUpdateService::setCurrentVersionSource(nullptr);
        SystemUpdateManagementPage::setFilePicker(nullptr);
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    void signInAsSuperAdmin()
    {
        seedAccount(u"sysadmin"_s, u"secret-1"_s, {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
        signInAs(u"sysadmin"_s, u"secret-1"_s);
    }

    // Writes the record directly, without the checks of publishWindowsRelease(), which lets tests
    // store incomplete or old releases.
    static void seedRelease(const QJsonObject &record) { StandIn::seedDocument(releaseCollection, releaseId, record); }

    static QVariantMap storedRelease() { return stored(releaseCollection, releaseId); }

    // The bytes behind a public link (plain HTTP, not our client); empty unless found.
    static QByteArray fetched(const QString &link)
    {
        // Only the path of the link is requested, so the host is ignored. It stays percent-encoded
        // so that escaped characters reach the server as they stand in the link.
        const StandIn::HttpResult result = StandIn::get(QUrl(link).path(QUrl::FullyEncoded));
        return result.status == 200 ? result.body : QByteArray();
    }

    // Tells whether an installer was stored for a version: 404 means there is none. The version
    // goes into the path unchanged, so callers must percent-encode unusual characters first.
    static int objectStatus(const QString &version)
    {
        return StandIn::get(u"/storage/v1/object/public/norvo-updates/windows/Norvo_Setup_"_s + version + u".exe"_s)
            .status;
    }

    // Hidden entries are included, so a leftover partial file or folder with a leading dot also
    // counts.
    static QStringList filesIn(const QTemporaryDir &dir)
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Takes the version before the flag and the notes, unlike the service call, so that those two
    // can have defaults. It waits until the publication is over, and the signed-in account must be
    // allowed to publish.
    NorvoRelease publish(const QByteArray &bytes, const QString &version, bool mandatory = false,
                         const QString &notes = {})
    {
        return wait(NorvoUpdateService::publishWindowsRelease(bytes, mandatory, notes, version));
    }

    // Each QTemporaryDir removes its folder when the fixture is destroyed, which is after
    // TearDown() has reset the hooks that refer to it.
    QTemporaryDir kept;
    QTemporaryDir temp;
    QByteArray previousTmp;
};

// --- versions ---

struct Comparison
{
    const char *a;
    const char *b;
    // The exact result for a against b: 1 when a is newer, -1 when it is older, 0 when they are
    // equal.
    int expected;
};

class CompareVersions : public ::testing::TestWithParam<Comparison> {};

TEST_P(CompareVersions, OrdersByNumericPiecesBeforeThePlus)
{
    const Comparison c = GetParam();
    EXPECT_EQ(NorvoUpdateService::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
        << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so each row checks both directions and a result
    // of 0 must stay 0.
    EXPECT_EQ(NorvoUpdateService::compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected);
}

// Pieces compare as numbers, so 10 beats 9 although it sorts lower as text. A missing piece counts
// as 0, which makes 1.1 equal to 1.1.0, and so does a piece that is not a number: 1.x.3 equals
// 1.0.3 and is below 1.1.0.
INSTANTIATE_TEST_SUITE_P(Table, CompareVersions, ::testing::Values(
    Comparison{"1.0.10", "1.0.9", 1},
    Comparison{"1.1", "1.1.0", 0},
    Comparison{"1.0.9+31", "1.0.9", 0},
    Comparison{"1.0.9+5", "1.0.9", 0},
    Comparison{"1.x.3", "1.0.3", 0},
    Comparison{"1.x.3", "1.1.0", -1},
    Comparison{"2", "1.99.99", 1},
    Comparison{"1.0", "1.0.9", -1}));

struct Suggestion
{
    const char *installed;
    const char *next;
};

class SuggestedNextVersion : public ::testing::TestWithParam<Suggestion> {};

TEST_P(SuggestedNextVersion, RaisesTheThirdNumberOfTheInstalledVersion)
{
    EXPECT_EQ(NorvoUpdateService::suggestedNextVersion(QString::fromUtf8(GetParam().installed)),
              QString::fromUtf8(GetParam().next));
}

INSTANTIATE_TEST_SUITE_P(Table, SuggestedNextVersion, ::testing::Values(
    Suggestion{"1.0.9", "1.0.10"},
    Suggestion{"2.3", "2.3.1"},
    Suggestion{"1.0.9.4", "1.0.10"},
    Suggestion{"1.0.9+31", "1.0.10"},
    Suggestion{"x", "0.0.1"}));

TEST(UpdateInstallerFile, KeepsOnlySafeCharactersOfTheVersionInItsName)
{
    EXPECT_EQ(NorvoWindowsUpdateRunner::installerFileName(u"1.0.10"_s), u"Norvo_Update_1.0.10.exe"_s);
    // The space and both slashes turn into underscores while the dots stay. Without a separator,
    // the ".." is just part of one file name and cannot lead to another folder.
    EXPECT_EQ(NorvoWindowsUpdateRunner::installerFileName(u"1.0 b/../x"_s), u"Norvo_Update_1.0_b_.._x.exe"_s);
    EXPECT_EQ(NorvoWindowsUpdateRunner::installerArguments(),
              QStringList({u"/VERYSILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s, u"/CLOSEAPPLICATIONS"_s,
                           u"/RESTARTAPPLICATIONS"_s}));
}

TEST(UpdateDownloadLink, OnlyHttpsOrPlainHttpToThisMachineIsFollowed)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/windows/Norvo_Setup_1.0.10.exe", true},
        {"http://127.0.0.1:54321/storage/v1/object/public/x.exe", true},
        {"http://localhost/x.exe", true},
        {"http://[::1]:8080/x.exe", true},
        {"http://updates.example.com/x.exe", false},
        {"http://10.0.0.5/x.exe", false},
        {"ftp://127.0.0.1/x.exe", false},
        {"file:///tmp/x.exe", false},
        {"not a link", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NorvoWindowsUpdateRunner::isAllowedDownloadUrl(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

TEST(NorvoReleaseRecord, TrimsTextsAndTakesOnlyABooleanTrueAsMandatory)
{
    // The flag is given as the text "true" and the notes are left out. A wrongly typed flag must
    // not make an update mandatory, and a missing text must read as empty.
    const NorvoRelease release = NorvoRelease::fromMap(
        {{u"version"_s, u" 1.0.10 "_s}, {u"downloadUrl"_s, u"https://x/y.exe"_s}, {u"sha256"_s, u"AB"_s},
         {u"mandatory"_s, u"true"_s}});
    EXPECT_EQ(release.version, u"1.0.10"_s);
    EXPECT_EQ(release.notes, u""_s);
    EXPECT_FALSE(release.mandatory);
    EXPECT_TRUE(NorvoRelease::fromMap({{u"mandatory"_s, true}}).mandatory);
}

// --- the release record ---

TEST_F(UpdateTest, OnlyACompleteStrictlyNewerReleaseIsOffered)
{
    EXPECT_FALSE(wait(NorvoUpdateService::latestRelease()).has_value()); // no record at all

    const QString link = u"https://updates.example.com/Norvo_Setup.exe"_s;
    const QString digest = sha256Of("x");
    // "complete" is what latestRelease() needs: a version that is not blank, a link and a digest.
    // "offered" also needs a version above the installed 1.0.9, so 1.0, read as 1.0.0, is complete
    // but not offered.
    const struct
    {
        const char *name;
        QJsonObject record;
        bool complete;
        bool offered;
    } cases[] = {
        {"newer", {{"version", "1.0.10"}, {"downloadUrl", link}, {"sha256", digest}}, true, true},
        {"same", {{"version", "1.0.9"}, {"downloadUrl", link}, {"sha256", digest}}, true, false},
        {"same with build", {{"version", "1.0.9+5"}, {"downloadUrl", link}, {"sha256", digest}}, true, false},
        {"older", {{"version", "1.0"}, {"downloadUrl", link}, {"sha256", digest}}, true, false},
        {"empty link", {{"version", "1.0.10"}, {"downloadUrl", ""}, {"sha256", digest}}, false, false},
        {"empty version", {{"version", "  "}, {"downloadUrl", link}, {"sha256", digest}}, false, false},
        {"no digest", {{"version", "1.0.10"}, {"downloadUrl", link}}, false, false},
    };
    for (const auto &c : cases) {
        // Each row must replace the whole record. A digest left over from the row before would
        // make the "no digest" case look complete.
        seedRelease(c.record);
        EXPECT_EQ(wait(NorvoUpdateService::latestRelease()).has_value(), c.complete) << c.name;
        const auto offer = wait(NorvoUpdateService::availableUpdate());
        EXPECT_EQ(offer.has_value(), c.offered) << c.name;
        if (offer)
            EXPECT_EQ(offer->version, u"1.0.10"_s);
    }
}

// --- publishing ---

TEST_F(UpdateTest, InvalidVersionsAndEmptyInstallersAreRefusedBeforeAnythingIsUploaded)
{
    signInAsSuperAdmin();
    // Each entry breaks the three-number form in its own way: too few numbers, a suffix, a leading
    // letter, an inner space, an empty piece, and digits that are not ASCII.
    for (const QString &version : {u"1.0"_s, u"1.0.1-beta"_s, u"a1.0.1"_s, u"1. 0.1"_s, u"1..0"_s, u"١.٠.١"_s}) {
        EXPECT_EQ(norvoErrorOf(NorvoUpdateService::publishWindowsRelease(installerBytes(1), false, {}, version)),
                  u"رقم الإصدار يجب أن يكون مثل 1.0.1"_s)
            << version.toStdString();
        // The encoding matters for the entries with a space or non-ASCII digits, which could not
        // stand in a request path as they are.
        EXPECT_EQ(objectStatus(QString::fromLatin1(QUrl::toPercentEncoding(version))), 404) << version.toStdString();
    }
    // The version is valid here, so the refusal can only come from the empty installer.
    EXPECT_EQ(norvoErrorOf(NorvoUpdateService::publishWindowsRelease({}, false, {}, u"1.0.10"_s)),
              u"ملف التثبيت فارغ."_s);
    EXPECT_EQ(objectStatus(u"1.0.10"_s), 404);
    EXPECT_TRUE(storedRelease().isEmpty());
}

TEST_F(UpdateTest, APublicationUploadsTheInstallerAndWritesEveryKeyOfTheRecordTrimmed)
{
    signInAsSuperAdmin();
    const QByteArray bytes = installerBytes(7);
    // Spaces and a tab surround the version, and the object name must use the trimmed text, as the
    // link below shows.
    const NorvoRelease release = publish(bytes, u"  1.0.10 \t"_s, false, u"  إصلاحات  "_s);
    EXPECT_EQ(release.version, u"1.0.10"_s);
    EXPECT_EQ(release.notes, u"إصلاحات"_s);
    EXPECT_EQ(release.sha256, sha256Of(bytes));
    EXPECT_EQ(fetched(release.downloadUrl), bytes);
    EXPECT_TRUE(release.downloadUrl.endsWith(u"/norvo-updates/windows/Norvo_Setup_1.0.10.exe"_s))
        << release.downloadUrl.toStdString();

    const QVariantMap record = storedRelease();
    EXPECT_EQ(record.value(u"version"_s), u"1.0.10"_s);
    EXPECT_EQ(record.value(u"downloadUrl"_s), release.downloadUrl);
    EXPECT_EQ(record.value(u"sha256"_s), sha256Of(bytes));
    EXPECT_EQ(record.value(u"notes"_s), u"إصلاحات"_s);
    EXPECT_EQ(record.value(u"mandatory"_s), false);
    EXPECT_TRUE(QDateTime::fromString(record.value(u"publishedAt"_s).toString(), Qt::ISODateWithMs).isValid());
    // Reading the record back must give a release equal to the one returned by publishing, so no
    // field is lost or changed on the way through the store.
    EXPECT_EQ(wait(NorvoUpdateService::latestRelease()), release);
}

TEST_F(UpdateTest, PublishingTheSameVersionAgainReplacesTheObjectAndTheRecord)
{
    signInAsSuperAdmin();
    // The clock counts in microseconds, hence the factor 1000 on the milliseconds. Adding
    // 3600'000'000 moves it one hour on, from 08:00 to 09:00 UTC, so the two publications have
    // different times.
    const qint64 first = QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    NorvoClock::setSource([first] { return first; });
    publish(installerBytes(1), u"1.0.10"_s);
    const qint64 second = first + 3600'000'000LL;
    NorvoClock::setSource([second] { return second; });
    // The replacement has 1000 bytes against 307200 for the first installer, so a leftover tail of
    // the old object would also show up in the comparison.
    const QByteArray replacement = installerBytes(2, 1000);
    const NorvoRelease release = publish(replacement, u"1.0.10"_s);

    EXPECT_EQ(fetched(release.downloadUrl), replacement);
    const QVariantMap record = storedRelease();
    EXPECT_EQ(record.value(u"sha256"_s), sha256Of(replacement));
    EXPECT_EQ(record.value(u"publishedAt"_s), NorvoClock::isoText(second));
}

TEST_F(UpdateTest, ANormalPublicationAfterAMandatoryOneLeavesTheRecordNotMandatory)
{
    signInAsSuperAdmin();
    EXPECT_TRUE(publish(installerBytes(1), u"1.0.10"_s, true, u"ضروري"_s).mandatory);
    EXPECT_EQ(storedRelease().value(u"mandatory"_s), true);
    // Neither the flag nor the notes carry over from the mandatory release: the record must hold
    // an explicit false and an empty text.
    publish(installerBytes(2), u"1.0.11"_s, false);
    const QVariantMap record = storedRelease();
    EXPECT_EQ(record.value(u"mandatory"_s), false);
    EXPECT_EQ(record.value(u"version"_s), u"1.0.11"_s);
    EXPECT_EQ(record.value(u"notes"_s), u""_s);
}

// --- downloading ---

TEST_F(UpdateTest, AVerifiedDownloadIsKeptFromAPrivateFolderAndItsPathReported)
{
    signInAsSuperAdmin();
    const QByteArray bytes = installerBytes(3);
    const NorvoRelease release = publish(bytes, u"1.0.10"_s);

    QList<double> fractions;
    bool privateFolder = false;
    const QString path = wait(NorvoUpdateService::install(release, [&](double fraction) {
        // Only the first progress report looks at the folder, because it exists only during the
        // download; by the end it has been removed again.
        if (fractions.isEmpty()) {
            // While it downloads, the file sits in a folder of its own that only we may enter.
            const QFileInfoList folders = QDir(temp.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
            privateFolder = folders.size() == 1
                            && !(folders.first().permissions()
                                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                    | QFile::WriteOther | QFile::ExeOther));
        }
        fractions << fraction;
    }));
    // The flag starts as false, so this also fails when no progress was ever reported.
    EXPECT_TRUE(privateFolder);
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.last(), 1.0);
    // Progress may repeat a value but must never go back, and it has to end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    EXPECT_EQ(path, QDir(kept.path()).filePath(u"Norvo_Update_1.0.10.exe"_s));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_TRUE(filesIn(temp).isEmpty()) << filesIn(temp).join(u' ').toStdString();
    EXPECT_EQ(closeRequests, 0); // nothing to run here: the application goes on
}

TEST_F(UpdateTest, AnInstallerReplacedAfterPublishingIsDeletedAndReported)
{
    signInAsSuperAdmin();
    const NorvoRelease release = publish(installerBytes(4), u"1.0.10"_s);
    // Overwrites the stored object directly, without a new publication. The release in hand still
    // carries the digest of the bytes from seed 4, while the link now delivers those from seed 5.
    wait(NorvoBackend::instance().storage().upload(u"norvo-updates"_s, u"windows/Norvo_Setup_1.0.10.exe"_s,
                                                   installerBytes(5), contentType, true));

    EXPECT_EQ(norvoErrorOf(NorvoUpdateService::install(release, {})),
              u"ملف التحديث الذي تم تنزيله لا يطابق بصمة الإصدار المنشور، فتم حذفه ولم يُثبَّت. حاول مجددًا لاحقًا."_s);
    // The rejected file must be gone from both places: it was not moved to the kept folder, and
    // the private download folder was cleaned up.
    EXPECT_TRUE(filesIn(kept).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

TEST_F(UpdateTest, ARefusedOrUnsafeDownloadFailsWithItsOwnMessage)
{
    NorvoRelease missing;
    missing.version = u"1.0.10"_s;
    missing.sha256 = sha256Of("x");
    missing.downloadUrl = StandIn::env().url + u"/storage/v1/object/public/norvo-updates/windows/none.exe"_s;
    EXPECT_EQ(norvoErrorOf(NorvoUpdateService::install(missing, {})), u"فشل تنزيل التحديث (404)"_s);

    // Only the link differs from the case above, so the other message must come from the plain
    // HTTP address of another machine.
    NorvoRelease plain = missing;
    plain.downloadUrl = u"http://updates.example.com/Norvo_Setup_1.0.10.exe"_s;
    EXPECT_EQ(norvoErrorOf(NorvoUpdateService::install(plain, {})), u"رابط تنزيل التحديث غير آمن، فلم يتم التنزيل."_s);
    EXPECT_TRUE(filesIn(kept).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// --- the checker and the dialog ---

TEST_F(UpdateTest, TheCheckerChecksOnceAfterItIsFirstEnabled)
{
    seedRelease({{"version", "1.0.10"}, {"downloadUrl", "https://updates.example.com/a.exe"}, {"sha256", sha256Of("a")}});
    auto window = std::make_unique<QWidget>();
    auto *content = new QLabel(u"المحتوى"_s);
    // The checker starts disabled, and takes the content as its child so that it can sit around
    // the normal screen.
    auto *checker = new NorvoUpdateChecker(content, false, window.get());
    window->resize(800, 600);
    window->show();
    // Gives a check scheduled by mistake the chance to run before the test claims that none did.
    drainEvents();
    EXPECT_EQ(checker->child(), content);
    EXPECT_FALSE(checker->checkScheduled());
    EXPECT_FALSE(checker->checkRan());

    checker->setCheckEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return checker->dialog() && checker->dialog()->isVisible(); }));
    EXPECT_EQ(checker->dialog()->release().version, u"1.0.10"_s);
    // Answering the dialog is what lets the check finish: checkDone() is awaited only after this
    // click, and the dialog pointer must then be null.
    QTest::mouseClick(find<QPushButton>(checker->dialog(), u"updateDialogLater"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return checker->checkDone(); }));
    EXPECT_EQ(checker->dialog(), nullptr);

    // Switching off and on again must not start a second check; the count stays at 1 for the
    // lifetime of the checker.
    checker->setCheckEnabled(false);
    checker->setCheckEnabled(true);
    drainEvents();
    EXPECT_EQ(checker->checkCount(), 1);
    EXPECT_EQ(checker->dialog(), nullptr);
}

TEST_F(UpdateTest, OnlyANonMandatoryIdleDialogClosesOnEscapeOrAClickOutside)
{
    for (const bool mandatory : {true, false}) {
        NorvoRelease release;
        release.version = u"1.0.10"_s;
        release.downloadUrl = u"https://updates.example.com/a.exe"_s;
        release.sha256 = sha256Of("a");
        release.mandatory = mandatory;
        auto window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        auto *dialog = new NorvoUpdateDialog(release, window.get());
        QPointer<NorvoUpdateDialog> guard(dialog);
        bool closed = false;
        // run() gives a task that ends when the dialog closes. The callback records that in
        // closed, so the test can go on working the dialog meanwhile.
        QCoro::connect(dialog->run(), window.get(), [&closed](int) { closed = true; });
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->width(), NorvoUpdateDialog::dialogWidth);
        EXPECT_EQ(shownText(dialog, u"updateDialogTitle"_s), u"تحديث الدوفران 1.0.10"_s);
        EXPECT_EQ(shownText(dialog, u"updateDialogNotes"_s), u"يتوفر إصدار جديد يتضمن تحسينات وإصلاحات."_s);
        EXPECT_EQ(shownText(dialog, u"updateDialogMandatory"_s).isEmpty(), !mandatory);
        EXPECT_EQ(find<QPushButton>(dialog, u"updateDialogLater"_s)->isVisibleTo(dialog), !mandatory);
        EXPECT_TRUE(find<QPushButton>(dialog, u"updateDialogInstall"_s)->isVisibleTo(dialog));

        // The same key press is sent in both rounds: it must close the normal dialog and leave the
        // mandatory one open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        drainEvents();
        EXPECT_EQ(closed, !mandatory) << "mandatory " << mandatory;
        // The normal dialog is closed at this point, so the remaining attempts apply to the
        // mandatory one alone.
        if (!mandatory)
            continue;
        dialog->close(); // the close box
        // The point lies near the corner of the 800 by 600 window, away from the dialog.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
        drainEvents();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(closed);
        // This dialog is still open, so the test ends it while closed, which the callback writes
        // to, still exists.
        delete dialog;
    }

    // A click on the window behind closes a normal release's dialog.
    NorvoRelease normal;
    normal.version = u"1.0.10"_s;
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    auto *dialog = new NorvoUpdateDialog(normal, window.get());
    bool closed = false;
    QCoro::connect(dialog->run(), window.get(), [&closed](int) { closed = true; });
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(UpdateTest, TheDialogDownloadsAndSaysWhereTheInstallerIsKeptOrWhyItFailed)
{
    signInAsSuperAdmin();
    const QByteArray bytes = installerBytes(6);
    NorvoRelease release = publish(bytes, u"1.0.10"_s, true, u"تحسينات الأداء"_s);
    // The good link is set aside and replaced by one to an object that was never uploaded, so the
    // first attempt fails and the second can succeed.
    const QString link = release.downloadUrl;
    release.downloadUrl = StandIn::env().url + u"/storage/v1/object/public/norvo-updates/windows/none.exe"_s;

    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    auto *dialog = new NorvoUpdateDialog(release, window.get());
    QCoro::connect(dialog->run(), window.get(), [](int) {});
    auto *install = find<QPushButton>(dialog, u"updateDialogInstall"_s);
    int finished = 0;
    QObject::connect(dialog, &NorvoUpdateDialog::installFinished, window.get(), [&finished] { ++finished; });

    QTest::mouseClick(install, Qt::LeftButton);
    // These checks run straight after the click, before the event loop turns, so they see the
    // state that the click handler sets itself.
    EXPECT_FALSE(install->isEnabled());
    EXPECT_TRUE(dialog->isDownloading());
    EXPECT_EQ(shownText(dialog, u"updateDialogProgressText"_s), u"جاري التنزيل 0%"_s);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    const QString error = shownText(dialog, u"updateDialogError"_s);
    EXPECT_EQ(error, u"فشل تنزيل التحديث (404)"_s);
    // The message shown to the user must not reveal the address of the server.
    EXPECT_FALSE(error.contains(QUrl(StandIn::env().url).host()));
    // After a failure the dialog returns to its idle look, so the user can try again.
    EXPECT_TRUE(install->isEnabled());
    EXPECT_FALSE(find<QProgressBar>(dialog, u"updateDialogProgress"_s)->isVisibleTo(dialog));

    // A second attempt at a good link (the dialog keeps its release: a new one for the link).
    delete dialog;
    release.downloadUrl = link;
    dialog = new NorvoUpdateDialog(release, window.get());
    QCoro::connect(dialog->run(), window.get(), [](int) {});
    // The earlier connection ended with the old dialog, so the new one needs its own. The counter
    // is shared and goes from 1 to 2.
    QObject::connect(dialog, &NorvoUpdateDialog::installFinished, window.get(), [&finished] { ++finished; });
    QTest::mouseClick(find<QPushButton>(dialog, u"updateDialogInstall"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // The label shows the path with the separators of the platform. The marks expected around it
    // are the Unicode left-to-right isolate and its closing character.
    const QString path = QDir::toNativeSeparators(QDir(kept.path()).filePath(u"Norvo_Update_1.0.10.exe"_s));
    // The path keeps its left-to-right order inside the Arabic sentence.
    EXPECT_TRUE(shownText(dialog, u"updateDialogKept"_s).endsWith(QChar(0x2066) + path + QChar(0x2069)));
    EXPECT_TRUE(shownText(dialog, u"updateDialogError"_s).isEmpty());
    EXPECT_TRUE(dialog->isClosable()); // kept: even a mandatory release lets the user go on here
    EXPECT_EQ(closeRequests, 0);
    saveScreenshot(dialog, u"update_dialog_kept"_s);
}

// --- the publishing screen ---

class UpdatePageTest : public UpdateTest
{
protected:
    SystemUpdateManagementPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        auto *layout = new QVBoxLayout(window.get());
        // The page is created without a parent; adding it to the layout makes the window its
        // owner.
        page = new SystemUpdateManagementPage;
        layout->addWidget(page);
        window->show();
        // The version field is filled some time after the page is shown. Waiting for it keeps a
        // test from reading or publishing an empty version.
        waitUntil([&] { return !find<QLineEdit>(page, u"systemUpdateVersion"_s)->text().isEmpty(); });
        return page;
    }

    // The picker hands back a file of the test's own.
    void pickFile(const QByteArray &bytes)
    {
        const QString path = QDir(files.path()).filePath(u"Norvo_Setup.exe"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out buffered bytes, so the page finds the complete file when the click
        // below makes it ask the picker.
        file.close();
        SystemUpdateManagementPage::setFilePicker([path](QWidget *) { return path; });
        QTest::mouseClick(find<QPushButton>(page, u"systemUpdateFileButton"_s), Qt::LeftButton);
    }

    bool publishAndWait()
    {
        bool done = false;
        // Connected before the click because publishing can end at once, for example when no file
        // is picked.
        auto connection = QObject::connect(page, &SystemUpdateManagementPage::publishFinished, page,
                                           [&done] { done = true; });
        QTest::mouseClick(find<QPushButton>(page, u"systemUpdatePublishButton"_s), Qt::LeftButton);
        const bool ended = waitUntil([&] { return done; });
        // The callback refers to the local variable done, so it must be cut off before this method
        // returns; the page lives on and may emit the signal again.
        QObject::disconnect(connection);
        return ended;
    }

    void TearDown() override
    {
        // The page goes first, while the hooks and the backend it may use are still in place; the
        // base class then resets them.
        window.reset();
        UpdateTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    // Owned by window through its layout, so it must not be used once the window is reset.
    SystemUpdateManagementPage *page = nullptr;
    QTemporaryDir files;
};

TEST_F(UpdatePageTest, PublishingWithoutAFileOnlyAsksForOne)
{
    openPage();
    // The field is filled with the next version after the installed 1.0.9, as
    // suggestedNextVersion() gives it.
    EXPECT_EQ(find<QLineEdit>(page, u"systemUpdateVersion"_s)->text(), u"1.0.10"_s);
    EXPECT_EQ(find<QPushButton>(page, u"systemUpdateFileButton"_s)->text(), u"اختيار ملف التحديث"_s);
    EXPECT_LE(find<QWidget>(page, u"systemUpdateCard"_s)->maximumWidth(), 620);
    // The finished signal comes even when nothing was sent, so callers can wait for it in each
    // outcome.
    ASSERT_TRUE(publishAndWait());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"اختر ملف التحديث أولاً."_s);
    EXPECT_TRUE(storedRelease().isEmpty());
}

TEST_F(UpdatePageTest, APickedInstallerIsPublishedAndThePickCleared)
{
    signInAsSuperAdmin();
    openPage();
    const QByteArray bytes = installerBytes(8);
    pickFile(bytes);
    auto *fileButton = find<QPushButton>(page, u"systemUpdateFileButton"_s);
    EXPECT_EQ(fileButton->text(), u"Norvo_Setup.exe"_s);
    find<QPlainTextEdit>(page, u"systemUpdateNotes"_s)->setPlainText(u"إصلاح الطباعة"_s);
    find<QCheckBox>(page, u"systemUpdateMandatory"_s)->setChecked(true);

    bool done = false;
    // publishAndWait() is not used here because the busy state has to be inspected between the
    // click and the end. This connection stays in place and fires again for the second publication
    // below, while done is still in scope.
    QObject::connect(page, &SystemUpdateManagementPage::publishFinished, page, [&done] { done = true; });
    auto *publishButton = find<QPushButton>(page, u"systemUpdatePublishButton"_s);
    QTest::mouseClick(publishButton, Qt::LeftButton);
    // Both buttons are locked during the upload, so neither a second publication nor another file
    // can be started in the middle of one.
    EXPECT_EQ(publishButton->text(), u"جاري رفع التحديث..."_s);
    EXPECT_FALSE(publishButton->isEnabled());
    EXPECT_FALSE(fileButton->isEnabled());
    saveScreenshot(window.get(), u"system_update_busy"_s);
    ASSERT_TRUE(waitUntil([&] { return done; }));

    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم نشر تحديث الدوفران 1.0.10 بنجاح."_s);
    EXPECT_EQ(fileButton->text(), u"اختيار ملف التحديث"_s);
    EXPECT_EQ(publishButton->text(), u"نشر التحديث"_s);
    EXPECT_TRUE(publishButton->isEnabled());
    // Success clears the picked file but leaves the mandatory tick as it was.
    EXPECT_TRUE(find<QCheckBox>(page, u"systemUpdateMandatory"_s)->isChecked());
    const QVariantMap record = storedRelease();
    EXPECT_EQ(record.value(u"sha256"_s), sha256Of(bytes));
    EXPECT_EQ(record.value(u"notes"_s), u"إصلاح الطباعة"_s);
    EXPECT_EQ(record.value(u"mandatory"_s), true);

    // The pick is gone: publishing again asks for a file.
    ASSERT_TRUE(publishAndWait());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"اختر ملف التحديث أولاً."_s);
}

TEST_F(UpdatePageTest, ARefusedPublicationIsReportedInArabicAndKeepsThePick)
{
    // A teacher can sign in but may not publish, so the refusal comes from the role and not from a
    // missing session.
    seedAccount(u"teacher1"_s, u"secret-1"_s, {{"role", "teacher"}});
    signInAs(u"teacher1"_s, u"secret-1"_s);
    openPage();
    pickFile(installerBytes(9));
    ASSERT_TRUE(publishAndWait());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر نشر التحديث: لا تملك صلاحية نشر التحديثات."_s);
    // The file stays picked after a failure, so the user can try again without choosing it anew.
    EXPECT_EQ(find<QPushButton>(page, u"systemUpdateFileButton"_s)->text(), u"Norvo_Setup.exe"_s);
    EXPECT_TRUE(storedRelease().isEmpty());

    // With 1.0 the version rule is broken instead. Getting that message, and not the request for a
    // file, also shows that the pick survived the first refusal.
    find<QLineEdit>(page, u"systemUpdateVersion"_s)->setText(u"1.0"_s);
    ASSERT_TRUE(publishAndWait());
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر نشر التحديث: رقم الإصدار يجب أن يكون مثل 1.0.1"_s);
}

} // namespace
