// Previewing, printing and saving finished PDFs: file names, the Downloads folder, the preview page.
#include "task_wait.h"

#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "ui/norvo_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Texts in failure messages as text; found by argument lookup, so it sits beside QString.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds, and gives false once
// hangMs has passed. The condition is tested before the deadline, so one that is already true
// succeeds at once, and one that turns true in the last slice still counts.
bool waitUntil(const std::function<bool()> &condition, int hangMs = 20000)
{
    QDeadlineTimer deadline(hangMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Breaks go between pages, not after them: pages = 3 makes two breaks and three pages, pages = 1
// makes no break. The tests that compare pageCount() rely on this.
QByteArray pdfOfPages(int pages, NorvoPdfPageFormat format = NorvoPdfPageFormat::A4Portrait)
{
    NorvoPdfDocument doc(format);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            doc.pageBreak();
        doc.addParagraph(u"صفحة "_s + QString::number(i));
    }
    return doc.toPdf();
}

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison with
// the expected bytes fails and shows the reason.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The ASSERT leaves this helper alone; the calling test goes on. The file is flushed and closed
// when the QFile goes out of scope, so code that runs after the call sees the full content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A task left running while the test looks at the screen it opened.
struct Pending
{
    // Empty while the task runs. The optional keeps "ended with false" apart from "not ended yet".
    std::optional<bool> result;
    std::exception_ptr error;
    // Tests whether a result is there, not its value: a task that ended with false is done, and so
    // is one that threw.
    bool done() const { return result || error; }
};

// Both parameters are taken by value because they must live in the coroutine's frame: start()
// returns while the task may still be suspended. An exception is stored, as nobody awaits this
// coroutine and it would otherwise go unnoticed.
QCoro::Task<> drive(std::shared_ptr<Pending> pending, QCoro::Task<bool> task)
{
    try {
        pending->result = co_await std::move(task);
    } catch (...) {
        pending->error = std::current_exception();
    }
}

// The task runs up to its first suspension inside this call and continues whenever the test turns
// the event loop. Callers may drop the returned pointer, since the coroutine holds its own share
// of the Pending.
std::shared_ptr<Pending> start(QCoro::Task<bool> task)
{
    auto pending = std::make_shared<Pending>();
    drive(pending, std::move(task));
    return pending;
}

// A private home: USERPROFILE, HOME (whose Downloads the system folder lookup falls back to) and
// the test-mode folders all point into one temporary folder; opened links and print jobs are caught.
class PdfFolders : public ::testing::Test
{
protected:
    // The old values are read before anything is changed, so TearDown can put them back. A test
    // that needs another folder layout changes the environment after this.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedProfile = qgetenv("USERPROFILE");
        // qgetenv gives an empty array both for an unset and for an empty variable, so whether it
        // was set has to be kept separately.
        hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        savedHome = qgetenv("HOME");
        savedTestMode = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", home.path().toUtf8());
        // The profile's Downloads folder exists from the start, which makes it the place where
        // files are saved. PdfArchiveFallback takes this condition away.
        ASSERT_TRUE(QDir().mkpath(profileDownloads()));
        qputenv("USERPROFILE", profile().toUtf8());
        // openSucceeds is read when a link is opened, not here, so a test may change it after
        // SetUp. The link is recorded even when the answer is false.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            openedUrls << url;
            return openSucceeds;
        });
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return printResult;
        });
    }

    // The handlers installed in SetUp capture this fixture, and the share handler of some tests
    // captures a local list, so they must be gone before the next test runs. Resetting all four
    // hooks also covers tests that set just some of them.
    void TearDown() override
    {
        NorvoUi::setOpenUrlHandler(nullptr);
        NorvoPdfOutput::setPrintHandler(nullptr);
        NorvoPdfArchive::setShareHandler(nullptr);
        NorvoClock::setSource(nullptr);
        // An unset variable is unset again rather than left empty.
        if (hadProfile)
            qputenv("USERPROFILE", savedProfile);
        else
            qunsetenv("USERPROFILE");
        qputenv("HOME", savedHome);
        QStandardPaths::setTestModeEnabled(savedTestMode);
        NorvoAppNavigator::key() = nullptr;
        // Windows a test left open, such as a dialog, are closed here, so that a lookup by name in
        // the next test does not find them.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }

    QString profile() const { return home.filePath(u"profile"_s); }
    QString profileDownloads() const { return QDir(profile()).filePath(u"Downloads"_s); }
    QString inProfile(const QString &name) const { return QDir(profileDownloads()).filePath(name); }

    // Blocks until the archive's task has ended. An empty result covers both a file that was not
    // written and one that was written but that nothing opened.
    std::optional<QString> save(const QByteArray &bytes, const QString &name)
    {
        return TaskWait::wait(NorvoPdfArchive::save(bytes, name));
    }

    // The clock stands at a known millisecond, so numbered names can be told exactly.
    static constexpr qint64 fixedMs = 1700000000123;
    // The clock source counts in microseconds: 1700000000123 * 1000 + 456. The extra 456 shows
    // that file names are cut to whole milliseconds, since the tests expect 1700000000123 in them.
    static void fixClock()
    {
        NorvoClock::setSource([] { return fixedMs * 1000 + 456; });
    }

    // Removed with all its files when the fixture is destroyed, which comes after TearDown.
    QTemporaryDir home;
    QByteArray savedProfile;
    QByteArray savedHome;
    bool hadProfile = false;
    bool savedTestMode = false;
    bool openSucceeds = true;
    bool printResult = true;
    QList<QUrl> openedUrls;
    QList<QPair<QByteArray, QString>> printed;
};

// These empty classes give the tests a suite name of their own while sharing the folders and
// handlers above.
class PdfArchive : public PdfFolders {};
class PdfOutputWithoutNavigator : public PdfFolders {};

// --- names --------------------------------------------------------------------------------------

struct NameCase
{
    QString input;
    QString expected;
};

[[maybe_unused]] void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << '"' << c.input.toStdString() << "\" -> \"" << c.expected.toStdString() << '"';
}

class PdfOutputNormalizedFileName : public ::testing::TestWithParam<NameCase> {};

// Blanks around the name are cut, and a name with nothing left gets a default. The extension is
// recognised in either case and kept as written, but only at the very end: "notes.pdf.txt" still
// gets ".pdf" added, while "a.pdf.pdf" stays as it is.
TEST_P(PdfOutputNormalizedFileName, EndsInOnePdfExtension)
{
    EXPECT_EQ(NorvoPdfOutput::normalizedFileName(GetParam().input), GetParam().expected) << GetParam().input.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PdfOutput, PdfOutputNormalizedFileName, ::testing::Values(
    NameCase{u"   "_s, u"Norvo_Report.pdf"_s},
    NameCase{QString(), u"Norvo_Report.pdf"_s},
    NameCase{u"report.PDF"_s, u"report.PDF"_s},
    NameCase{u"report"_s, u"report.pdf"_s},
    NameCase{u"  كشف_درجات.pdf  "_s, u"كشف_درجات.pdf"_s},
    NameCase{u"a.pdf.pdf"_s, u"a.pdf.pdf"_s},
    NameCase{u"notes.pdf.txt"_s, u"notes.pdf.txt.pdf"_s}));

class PdfOutputDisplayTitle : public ::testing::TestWithParam<NameCase> {};

// One extension goes, whatever its case, and underscores become spaces: "monthly_plans.PDF" gives
// "monthly plans". A second extension belongs to the title, so "a.pdf.pdf" gives "a.pdf".
TEST_P(PdfOutputDisplayTitle, DropsOneExtensionAndUnderscores)
{
    EXPECT_EQ(NorvoPdfOutput::displayTitle(GetParam().input), GetParam().expected) << GetParam().input.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PdfOutput, PdfOutputDisplayTitle, ::testing::Values(
    NameCase{u"كشف_درجات_الطلاب.pdf"_s, u"كشف درجات الطلاب"_s},
    NameCase{u"monthly_plans.PDF"_s, u"monthly plans"_s},
    NameCase{u"a.pdf.pdf"_s, u"a.pdf"_s},
    NameCase{u"no_extension"_s, u"no extension"_s}));

// --- saving -------------------------------------------------------------------------------------

class PdfArchiveNames : public PdfFolders, public ::testing::WithParamInterface<NameCase> {};

// Characters that file names may not hold are replaced one for one, so the five in <>"|* become
// five underscores. Path separators are among them: "../../etc/passwd" turns into a single name
// inside Downloads, its dots kept. Trailing dots are dropped before the extension is added, and a
// name made of dots or blanks alone falls back to a fixed one.
TEST_P(PdfArchiveNames, WritesTheSafeNameIntoTheProfileDownloadsAndOpensIt)
{
    const QByteArray bytes = pdfOfPages(1);
    const auto path = save(bytes, GetParam().input);
    ASSERT_TRUE(path.has_value()) << GetParam().input.toStdString();
    EXPECT_EQ(QDir::fromNativeSeparators(*path), inProfile(GetParam().expected));
    // Listing the whole folder also shows that nothing else was left there. Hidden files are
    // included because a name that starts with a dot, such as ".._outside.pdf", counts as hidden
    // on Unix.
    EXPECT_EQ(QDir(profileDownloads()).entryList(QDir::Files | QDir::Hidden), QStringList{GetParam().expected});
    EXPECT_EQ(readFile(*path), bytes);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first(), QUrl::fromLocalFile(*path));
}

INSTANTIATE_TEST_SUITE_P(PdfArchive, PdfArchiveNames, ::testing::Values(
    NameCase{u"a:b?.pdf"_s, u"a_b_.pdf"_s},
    NameCase{u"report..."_s, u"report.pdf"_s},
    NameCase{u"..."_s, u"AL_DOVRANE_Report.pdf"_s},
    NameCase{u" .pdf "_s, u"AL_DOVRANE_Report.pdf"_s},
    NameCase{u"<>\"|*.pdf"_s, u"_____.pdf"_s},
    NameCase{u"../../etc/passwd"_s, u".._.._etc_passwd.pdf"_s},
    NameCase{u"..\\outside"_s, u".._outside.pdf"_s},
    NameCase{u"كشف_الدرجات"_s, u"كشف_الدرجات.pdf"_s}));

struct ClashCase
{
    QString name;
    QString numbered;
};

class PdfArchiveClash : public PdfFolders, public ::testing::WithParamInterface<ClashCase> {};

// The new file steps aside and the old one keeps its name and content. The number goes between
// base name and extension, and the numbered name ends in lower-case ".pdf" even when "X.PDF" was
// asked for.
TEST_P(PdfArchiveClash, AnExistingFileGetsATimeStampedSibling)
{
    fixClock();
    writeFile(inProfile(GetParam().name), "old");
    const auto path = save("new", GetParam().name);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), inProfile(GetParam().numbered));
    EXPECT_EQ(readFile(inProfile(GetParam().name)), "old");
    EXPECT_EQ(readFile(*path), "new");
}

INSTANTIATE_TEST_SUITE_P(PdfArchive, PdfArchiveClash, ::testing::Values(
    ClashCase{u"x.pdf"_s, u"x_1700000000123.pdf"_s},
    ClashCase{u"X.PDF"_s, u"X_1700000000123.pdf"_s}));

// With the clock standing still the time stamp alone cannot tell the files apart. The second save
// takes x_1700000000123, the third finds that taken as well and adds _2, the fourth adds _3; the
// counter starts at 2.
TEST_F(PdfArchive, NumbersClashesWithinOneMillisecondInsteadOfOverwriting)
{
    fixClock();
    writeFile(inProfile(u"x.pdf"_s), "first");
    const auto second = save("second", u"x.pdf"_s);
    const auto third = save("third", u"x.pdf"_s);
    const auto fourth = save("fourth", u"x.pdf"_s);
    ASSERT_TRUE(second && third && fourth);
    EXPECT_EQ(QDir::fromNativeSeparators(*second), inProfile(u"x_1700000000123.pdf"_s));
    EXPECT_EQ(QDir::fromNativeSeparators(*third), inProfile(u"x_1700000000123_2.pdf"_s));
    EXPECT_EQ(QDir::fromNativeSeparators(*fourth), inProfile(u"x_1700000000123_3.pdf"_s));
    EXPECT_EQ(readFile(inProfile(u"x.pdf"_s)), "first");
    EXPECT_EQ(readFile(*second), "second");
    EXPECT_EQ(readFile(*third), "third");
    EXPECT_EQ(readFile(*fourth), "fourth");
}

// Whatever already bears the name counts as a clash, not just a regular file. Trying to write over
// a folder would fail, so the save has to move on to the numbered name.
TEST_F(PdfArchive, TakesAFolderOfThatNameAsAClash)
{
    fixClock();
    ASSERT_TRUE(QDir().mkpath(inProfile(u"x.pdf"_s)));
    const auto path = save("bytes", u"x.pdf"_s);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), inProfile(u"x_1700000000123.pdf"_s));
}

// The states in which USERPROFILE does not lead to an existing Downloads folder: not set, nothing
// but blanks, or a profile folder without one.
enum class Profile { Unset, Blank, WithoutDownloads };

class PdfArchiveFallback : public PdfFolders, public ::testing::WithParamInterface<Profile> {};

TEST_P(PdfArchiveFallback, UsesTheSystemDownloadsFolder)
{
    switch (GetParam()) {
    case Profile::Unset: qunsetenv("USERPROFILE"); break;
    case Profile::Blank: qputenv("USERPROFILE", "   "); break;
    // The folder bare_profile is never created, so its Downloads cannot exist either.
    case Profile::WithoutDownloads: qputenv("USERPROFILE", home.filePath(u"bare_profile"_s).toUtf8()); break;
    }
    // The lookup only names the folder, it does not create it. It has to run after SetUp has
    // redirected HOME, which is what the next check confirms.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString(); // never the real user's folder
    // The system folder must be missing at this point, so that a successful save proves it was
    // created on the way.
    ASSERT_FALSE(QFileInfo::exists(downloads));

    const auto path = save("bytes", u"report.pdf"_s);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QDir::fromNativeSeparators(*path), QDir(downloads).filePath(u"report.pdf"_s));
    EXPECT_EQ(readFile(*path), "bytes");
    // The fallback is home/Downloads, not home/profile/Downloads, which SetUp made and which has
    // to stay empty. The bare profile must not be created as a side effect either.
    EXPECT_TRUE(QDir(profileDownloads()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"bare_profile"_s)));
}

INSTANTIATE_TEST_SUITE_P(PdfArchive, PdfArchiveFallback,
                         ::testing::Values(Profile::Unset, Profile::Blank, Profile::WithoutDownloads));

TEST_F(PdfArchive, GivesNullWhenTheFolderCannotBeMade)
{
    qunsetenv("USERPROFILE");
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(downloads.startsWith(home.path())) << downloads.toStdString();
    // A plain file at the folder's path keeps the folder from being created, so the save fails
    // before there is anything to open.
    writeFile(downloads, "a file where the folder should be");
    EXPECT_FALSE(save("bytes", u"report.pdf"_s).has_value());
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(PdfArchive, GivesNullWhenTheFileCannotBeWritten)
{
    // With ".pdf" added the name has 304 characters, while common file systems allow 255. The
    // folder itself is fine here, so it is the write that fails, and neither a partial file nor an
    // opened link may remain.
    EXPECT_FALSE(save("bytes", QString(300, u'a')).has_value()); // longer than a file name may be
    EXPECT_TRUE(QDir(profileDownloads()).isEmpty());
    EXPECT_TRUE(openedUrls.isEmpty());
}

// Opening is the last step and its failure does not undo the write. The preview's share action
// builds on this: PdfShareDialog starts from the file that was kept.
TEST_F(PdfArchive, GivesNullWhenNothingOpensTheFileButKeepsIt)
{
    openSucceeds = false;
    EXPECT_FALSE(save("bytes", u"report.pdf"_s).has_value());
    EXPECT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(readFile(inProfile(u"report.pdf"_s)), "bytes");
}

// --- preview --------------------------------------------------------------------------------------

// The app's navigator in a window, a first page under it.
class PdfPreview : public PdfFolders
{
protected:
    // The plain first page makes the depth 1, so the tests can tell an opened preview from none.
    // The navigator is published through the app-wide key because the output functions find it
    // there; without it they print instead of previewing.
    void SetUp() override
    {
        PdfFolders::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        navigator = new NorvoNavigator(window.get());
        navigator->resize(window->size());
        navigator->push(new QWidget);
        NorvoAppNavigator::key() = navigator;
        window->show();
    }

    // The navigator is a child of the window and is deleted with it, so the navigator pointer must
    // not be used after this line.
    void TearDown() override
    {
        window.reset();
        PdfFolders::TearDown();
    }

    // Null while some other page is on top. Tests call waitForPreview() first and then use the
    // result without a check.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(navigator->top()); }

    // The preview can be on top while its push is still animating, so the wait covers both before
    // buttons are clicked or sizes are measured.
    bool waitForPreview() const
    {
        return waitUntil([this] { return preview() && !navigator->isAnimating(); });
    }

    // Looks for the button in the top page only. A missing button ends this helper with a failure,
    // but the test itself goes on.
    void click(const QString &name) const
    {
        auto *button = navigator->top()->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    std::unique_ptr<QWidget> window;
    NorvoNavigator *navigator = nullptr;
};

struct LayoutCase
{
    QString fileName;
    QString title;
    QString shownName;
    QString shownTitle;
};

class PdfOutputLayout : public PdfPreview, public ::testing::WithParamInterface<LayoutCase> {};

// layoutPdf builds the document, pushes the preview and stays suspended until the page is popped.
// The builder refers to the local formats list, which is fine because the test does not return
// before the task has ended, unless a check fails.
TEST_P(PdfOutputLayout, BuildsOnceInA4AndWaitsUntilThePreviewIsClosed)
{
    QList<NorvoPdfPageFormat> formats;
    auto builder = [&formats](NorvoPdfPageFormat format) -> QCoro::Task<QByteArray> {
        formats << format;
        co_return pdfOfPages(2, format);
    };
    const auto pending = start(NorvoPdfOutput::layoutPdf(GetParam().fileName, builder, GetParam().title));
    ASSERT_TRUE(waitForPreview());
    // Comparing the whole list checks both the format and that the builder ran exactly once.
    ASSERT_EQ(formats, QList{NorvoPdfPageFormat::A4Portrait});
    EXPECT_FALSE(pending->done());
    EXPECT_EQ(preview()->fileName(), GetParam().shownName);
    EXPECT_EQ(preview()->title(), GetParam().shownTitle);
    EXPECT_EQ(preview()->findChild<QLabel *>(u"pdfPreviewTitle"_s)->text(), GetParam().shownTitle);

    click(u"pdfBackButton"_s);
    ASSERT_TRUE(waitUntil([&] { return pending->done(); }));
    // Closing the preview counts as success although nothing was printed or saved. A builder or
    // preview error would leave the result empty and fail here.
    EXPECT_EQ(pending->result, std::optional(true));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(printed.isEmpty());
}

// An empty title is derived from the normalised file name in the way of displayTitle, so an empty
// name and title show the default name without underscore and extension. A given title is shown
// unchanged and does not affect the file name.
INSTANTIATE_TEST_SUITE_P(PdfOutput, PdfOutputLayout, ::testing::Values(
    LayoutCase{u" كشف_درجات_الطلاب "_s, QString(), u"كشف_درجات_الطلاب.pdf"_s, u"كشف درجات الطلاب"_s},
    LayoutCase{u"grades.PDF"_s, u"معاينة سجل الدرجات العام"_s, u"grades.PDF"_s, u"معاينة سجل الدرجات العام"_s},
    LayoutCase{u""_s, QString(), u"Norvo_Report.pdf"_s, u"Norvo Report"_s}));

// The page constants are checked against the A4 size that Qt knows, converted from millimetres by
// NorvoPdf::mm, and the margin against 20 mm. The margin of a real document is compared with a
// wider tolerance, 1e-2 instead of 1e-3.
TEST(PdfOutputFormat, TheStandardFormatIsA4PortraitWithTwoCentimetreMargins)
{
    EXPECT_EQ(NorvoPdfOutput::standardPageFormat, NorvoPdfPageFormat::A4Portrait);
    const QSizeF a4 = NorvoPdf::pageSize(NorvoPdfOutput::standardPageFormat).size(QPageSize::Millimeter);
    EXPECT_NEAR(NorvoPdf::mm(a4.width()), NorvoPdfOutput::standardPageWidth, 1e-3);
    EXPECT_NEAR(NorvoPdf::mm(a4.height()), NorvoPdfOutput::standardPageHeight, 1e-3);
    EXPECT_NEAR(NorvoPdf::mm(20), NorvoPdfOutput::standardMargin, 1e-3);
    EXPECT_NEAR(NorvoPdfDocument(NorvoPdfOutput::standardPageFormat).margins().left(), NorvoPdfOutput::standardMargin, 1e-2);
}

TEST_F(PdfPreview, ABuilderErrorReachesTheCallerAndNothingIsPushed)
{
    auto builder = [](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
        throw NorvoPdfError(u"تعذر قراءة الصورة"_s);
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling through the task that layoutPdf awaits.
        co_return QByteArray();
    };
    try {
        TaskWait::wait(NorvoPdfOutput::layoutPdf(u"report"_s, builder));
        FAIL() << "the builder's error was swallowed";
    } catch (const NorvoPdfError &e) {
        EXPECT_EQ(e.message(), u"تعذر قراءة الصورة"_s);
    }
    EXPECT_EQ(navigator->depth(), 1);
}

// With no navigator to push on, previewBytes hands the bytes to the print handler and returns its
// answer, so both answers are tried. The title plays no part, and the name is normalised as for a
// preview.
TEST_F(PdfOutputWithoutNavigator, PrintsInsteadOfPreviewing)
{
    NorvoAppNavigator::key() = nullptr;
    const QByteArray bytes = pdfOfPages(1);
    for (const bool sent : {true, false}) {
        printResult = sent;
        // Cleared for each round, so a size of 1 means one job per call.
        printed.clear();
        EXPECT_EQ(TaskWait::wait(NorvoPdfOutput::previewBytes(bytes, u"  monthly_plans "_s, u"t"_s)), sent);
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed.first().first, bytes);
        EXPECT_EQ(printed.first().second, u"monthly_plans.pdf"_s);
    }
}

TEST(PdfOutputPrint, UnreadableBytesFailBeforeAnyPrintDialogOpens)
{
    // Without a handler, print() takes its real path. The bytes must be rejected before a dialog
    // opens, as the test would otherwise wait for a user.
    NorvoPdfOutput::setPrintHandler(nullptr);
    EXPECT_THROW(TaskWait::wait(NorvoPdfOutput::print("not a pdf", u"x.pdf"_s)), NorvoPdfError);
}

TEST_F(PdfPreview, ShowsEveryPageOfTheBytesWithTheBarsTwoActions)
{
    const auto pending = start(NorvoPdfOutput::previewBytes(pdfOfPages(3), u"report.pdf"_s, u"كشف الحضور"_s));
    ASSERT_TRUE(waitForPreview());
    QWidget *view = preview()->findChild<QWidget *>(u"pdfView"_s);
    ASSERT_NE(view, nullptr);
    // Reads the document and the view's modes through Qt's property system, so the test needs no
    // QPdfView header.
    auto *document = view->property("document").value<QPdfDocument *>();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(document->pageCount(), 3);
    EXPECT_EQ(view->property("pageMode").toInt(), 1);  // QPdfView::PageMode::MultiPage
    EXPECT_EQ(view->property("zoomMode").toInt(), 1);  // QPdfView::ZoomMode::FitToWidth
    EXPECT_EQ(preview()->findChild<QAbstractButton *>(u"pdfPrintButton"_s)->toolTip(), u"طباعة"_s);
    EXPECT_EQ(preview()->findChild<QAbstractButton *>(u"pdfSaveButton"_s)->toolTip(), u"تحميل PDF"_s);
    EXPECT_EQ(preview()->findChild<QLabel *>(u"pdfPreviewTitle"_s)->text(), u"كشف الحضور"_s);
    EXPECT_FALSE(pending->done());
}

TEST_F(PdfPreview, ALongTitleStaysOnOneLineInTheBar)
{
    const QString title = QString(u"كشف درجات الطلاب "_s).repeated(30);
    start(NorvoPdfOutput::previewBytes(pdfOfPages(1), u"report.pdf"_s, title));
    ASSERT_TRUE(waitForPreview());
    auto *label = preview()->findChild<QLabel *>(u"pdfPreviewTitle"_s);
    // The label still reports the full title of 30 repeats; the checks below are about its size,
    // not about the text that fits.
    EXPECT_EQ(label->text(), title);
    EXPECT_LE(label->width(), window->width());
    // At most twice the font's line height, which leaves room for some padding around the single
    // line.
    EXPECT_LT(label->height(), 2 * label->fontMetrics().height() + 1);
}

// The job carries the normalised file name, not the title shown in the bar, and the preview stays
// open after printing.
TEST_F(PdfPreview, PrintHandsTheSameBytesUnderThePagesName)
{
    const QByteArray bytes = pdfOfPages(2);
    start(NorvoPdfOutput::previewBytes(bytes, u"plan"_s, u"الخطة"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfPrintButton"_s);
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(printed.first().first, bytes);
    EXPECT_EQ(printed.first().second, u"plan.pdf"_s);
    EXPECT_EQ(preview()->fileName(), u"plan.pdf"_s);
}

TEST_F(PdfPreview, SaveWritesTheFileOpensItAndSaysSo)
{
    const QByteArray bytes = pdfOfPages(2);
    start(NorvoPdfOutput::previewBytes(bytes, u"كشف_الحضور"_s, u"كشف الحضور"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfSaveButton"_s);
    const QString path = inProfile(u"كشف_الحضور.pdf"_s);
    // The bar says where the file went.
    const QString said = u"تم حفظ ملف PDF\n"_s + NorvoWidgetKit::leftToRightIsolate(QDir::toNativeSeparators(path));
    // The path is wrapped in a left-to-right isolate because it stands in a right-to-left message.
    // The bar is looked up for the preview page, where the message has to appear.
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(preview()) == said; }))
        << NorvoSnackBar::currentText(preview()).toStdString();
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(NorvoPdfReader(readFile(path)).pageCount(), 2);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first(), QUrl::fromLocalFile(path));
}

TEST_F(PdfPreview, SaveThatFailsHandsTheBytesToTheShareAction)
{
    qunsetenv("USERPROFILE");
    // With USERPROFILE unset the save falls back to the system folder, and a file in its place
    // makes that fail too. The preview then turns to the share handler.
    writeFile(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), "not a folder");
    QList<QPair<QByteArray, QString>> shared;
    NorvoPdfArchive::setShareHandler([&shared](QByteArray bytes, QString name) -> QCoro::Task<std::optional<QString>> {
        shared.append({bytes, name});
        // An empty result means that nothing was saved, so the preview must not report success
        // afterwards.
        co_return std::nullopt;
    });
    const QByteArray bytes = pdfOfPages(1);
    start(NorvoPdfOutput::previewBytes(bytes, u"receipt.pdf"_s, u"إيصال"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfSaveButton"_s);
    ASSERT_TRUE(waitUntil([&] { return !shared.isEmpty(); }));
    EXPECT_EQ(shared.first().first, bytes);
    EXPECT_EQ(shared.first().second, u"receipt.pdf"_s);
    // Gives the page a turn of the event loop to react to the empty result before the bar is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(NorvoSnackBar::currentText(preview()).startsWith(u"تم حفظ ملف PDF"_s));
}

TEST_F(PdfPreview, AShareErrorIsShownAfterTheFixedPhrase)
{
    qunsetenv("USERPROFILE");
    writeFile(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), "not a folder");
    NorvoPdfArchive::setShareHandler([](QByteArray, QString) -> QCoro::Task<std::optional<QString>> {
        // As in the builder test, the co_return after the throw keeps this a coroutine, so the
        // error arrives through the awaited task. The preview appends its message to a fixed
        // Arabic phrase.
        throw NorvoError(u"القرص ممتلئ"_s);
        co_return std::nullopt;
    });
    start(NorvoPdfOutput::previewBytes(pdfOfPages(1), u"receipt.pdf"_s, u"إيصال"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfSaveButton"_s);
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(preview()) == u"تعذر تحميل PDF: القرص ممتلئ"_s; }))
        << NorvoSnackBar::currentText(preview()).toStdString();
}

// --- the desktop's share action -------------------------------------------------------------------

// The preview's save when nothing opens the written file: the real "save as" dialog takes over.
class PdfShareDialog : public PdfPreview
{
protected:
    void SetUp() override
    {
        PdfPreview::SetUp();
        // Set after the base SetUp; the link handler reads it when the file is opened. The write
        // then succeeds, the save still reports failure, and with no share handler installed the
        // real dialog opens.
        openSucceeds = false;
    }

    static QFileDialog *saveDialog()
    {
        return qobject_cast<QFileDialog *>(NorvoDialogs::findOpen(u"pdfSaveDialog"_s));
    }

    // Waits for the save dialog and accepts the name it proposes.
    static void acceptProposedName()
    {
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = saveDialog()) != nullptr; }));
        // QFileDialog declares accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    }

    QStringList filesInDownloads() const { return QDir(profileDownloads()).entryList(QDir::Files); }
};

TEST_F(PdfShareDialog, StartsAtTheFileSaveWroteAndKeepsItWithoutAQuestion)
{
    const QByteArray bytes = pdfOfPages(1);
    start(NorvoPdfOutput::previewBytes(bytes, u"receipt.pdf"_s, u"إيصال"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfSaveButton"_s);
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = saveDialog()) != nullptr; }));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(profileDownloads()).canonicalPath());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), u"receipt.pdf"_s);
    static_cast<QDialog *>(dialog)->accept();

    ASSERT_TRUE(waitUntil([] { return !saveDialog(); }));
    // A few turns of the event loop, so that a question that comes up late would be seen by the
    // check below.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(NorvoDialogs::findOpen(u"pdfReplaceConfirm"_s), nullptr) << "asked about the file it wrote itself";
    EXPECT_EQ(filesInDownloads(), QStringList{u"receipt.pdf"_s});
    EXPECT_EQ(readFile(inProfile(u"receipt.pdf"_s)), bytes);
}

// The older receipt was there first, so the save itself wrote a numbered sibling, yet the dialog
// proposes the plain name. Accepting it meets a file the save did not write, which is why the
// question appears here and not in the test above.
TEST_F(PdfShareDialog, AnotherFileOfThatNameIsReplacedOnlyAfterTheUserAgrees)
{
    writeFile(inProfile(u"receipt.pdf"_s), "an older receipt");
    const QByteArray bytes = pdfOfPages(1);
    start(NorvoPdfOutput::previewBytes(bytes, u"receipt.pdf"_s, u"إيصال"_s));
    ASSERT_TRUE(waitForPreview());
    click(u"pdfSaveButton"_s);

    // "إلغاء" goes back to the dialog and leaves the file alone.
    acceptProposedName();
    QDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = NorvoDialogs::findOpen(u"pdfReplaceConfirm"_s)) != nullptr; }));
    EXPECT_EQ(question->findChild<QLabel *>(u"dialogText"_s)->text(), u"receipt.pdf موجود بالفعل. هل تريد استبداله؟"_s);
    EXPECT_EQ(question->findChild<QAbstractButton *>(u"dialogButton1"_s)->text(), u"استبدال"_s);
    // Button 0 declines and button 1 replaces. After declining, the save dialog has to come back,
    // as the second acceptProposedName() waits for it.
    question->findChild<QAbstractButton *>(u"dialogButton0"_s)->click();
    EXPECT_EQ(readFile(inProfile(u"receipt.pdf"_s)), "an older receipt");

    acceptProposedName();
    ASSERT_TRUE(waitUntil([&] { return (question = NorvoDialogs::findOpen(u"pdfReplaceConfirm"_s)) != nullptr; }));
    question->findChild<QAbstractButton *>(u"dialogButton1"_s)->click();
    // The write follows the click asynchronously, so the test waits for the new content rather
    // than reading it once.
    ASSERT_TRUE(waitUntil([&] { return readFile(inProfile(u"receipt.pdf"_s)) == bytes; }));
    EXPECT_EQ(saveDialog(), nullptr);
}

} // namespace
