// The result cards' preview: the builder's pages on screen, saving into the Downloads folder (else
// the share action) and printing, each with a document built afresh; a failing builder's message.
#include "exam_results/exam_result_cards_pdf_service.h"
#include "exam_results/exam_result_cards_preview_page.h"
#include "pages/norvo_pdf_pages_view.h"
#include "pdf/pdf_error.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives ExamResultCardsPreviewPage with builders that count their runs, and follows the bytes
// from the builder to the screen, the saved file, the share action and the printer. Opening the
// page runs the builder once, and each press of download or print runs it again, so the counter
// tells which step built. The fixture replaces the handlers for opening, sharing and printing with
// ones that record what they receive. Those results arrive through the event loop, so the tests
// click first and then wait here for a record to appear. This wait returns false at its time limit
// instead of failing by itself, so its callers assert on it.
bool cardsPreviewWait(const std::function<bool()> &condition, int hangMs = 20000)
{
    QDeadlineTimer deadline(hangMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Events must be run while waiting, otherwise work queued by a click would not go on and
        // the condition could not come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A card without subjects is enough here, since the tests look at page counts and bytes rather
// than at marks.
ExamResultCardData cardsPreviewCard(const QString &name)
{
    ExamResultCardData card;
    card.studentId = name;
    card.studentName = name;
    card.result = u"ناجح"_s;
    card.originalResult = u"ناجح"_s;
    return card;
}

} // namespace

// A private Downloads folder (USERPROFILE and HOME in a temporary folder); opened files, shares and
// print jobs are caught; the builder counts its runs and keeps the bytes it last gave.
class ExamResultCardsPreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Kept apart from the value because qgetenv gives an empty array both for an unset
        // variable and for an empty one; TearDown needs the difference to choose between restoring
        // and unsetting.
        hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        savedProfile = qgetenv("USERPROFILE");
        savedHome = qgetenv("HOME");
        savedTestMode = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", home.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(downloads()));
        // Must name the same "profile" folder that downloads() builds on, so that the tests look
        // where the page saves.
        qputenv("USERPROFILE", home.filePath(u"profile"_s).toUtf8());
        // The path is recorded before the answer is given, so "opened" also holds files whose
        // opening is reported as failed.
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return openSucceeds;
        });
        NorvoPdfArchive::setShareHandler([this](QByteArray bytes, QString name) -> QCoro::Task<std::optional<QString>> {
            shared.append({bytes, name});
            co_return std::nullopt;
        });
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return true;
        });
    }

    void TearDown() override
    {
        // The handlers capture this fixture, so they have to go before it is destroyed.
        NorvoUi::setOpenUrlHandler(nullptr);
        NorvoPdfArchive::setShareHandler(nullptr);
        NorvoPdfOutput::setPrintHandler(nullptr);
        if (hadProfile)
            qputenv("USERPROFILE", savedProfile);
        else
            qunsetenv("USERPROFILE");
        qputenv("HOME", savedHome);
        QStandardPaths::setTestModeEnabled(savedTestMode);
        // The test's own page is already gone, being a local of the test body; this closes
        // top-level windows that are still there, so they do not reach into the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }

    QString downloads() const { return home.filePath(u"profile/Downloads"_s); }

    // Each run overwrites lastBuilt, so comparing with it checks the bytes of the newest build,
    // not those of the page's opening. The builder refers to the fixture and must not outlive it.
    ExamResultCardsPreviewPage::Builder cardsBuilder()
    {
        return [this] {
            ++builds;
            lastBuilt = ExamResultCardsPdfService::buildPdf(
                {cardsPreviewCard(u"علي حسن"_s), cardsPreviewCard(u"مريم سعد"_s), cardsPreviewCard(u"حيدر جاسم"_s)},
                true);
            return lastBuilt;
        };
    }

    ExamResultCardsPreviewPage::Builder failingBuilder()
    {
        return [this]() -> QByteArray {
            // Counted before the throw, so failed attempts can be waited for as well.
            ++builds;
            throw NorvoPdfError(u"تعذر تحميل خطوط PDF"_s);
        };
    }

    std::unique_ptr<ExamResultCardsPreviewPage> open(ExamResultCardsPreviewPage::Builder builder)
    {
        auto page = std::make_unique<ExamResultCardsPreviewPage>(u"معاينة بطاقات النتائج"_s, std::move(builder));
        page->resize(900, 700);
        page->show();
        return page;
    }

    // The assertion ends only this helper: after a missing button the test itself goes on, with
    // the failure recorded.
    static void click(QWidget *page, const QString &name)
    {
        auto *button = page->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    QTemporaryDir home;
    QByteArray savedProfile;
    QByteArray savedHome;
    bool hadProfile = false;
    bool savedTestMode = false;
    bool openSucceeds = true;
    int builds = 0;
    QByteArray lastBuilt;
    QStringList opened;
    QList<QPair<QByteArray, QString>> shared;
    QList<QPair<QByteArray, QString>> printed;
};

TEST_F(ExamResultCardsPreview, ShowsTheBuiltPagesUnderItsTitle)
{
    auto page = open(cardsBuilder());
    // Checked without waiting: the first build has to be done by the time open() returns.
    EXPECT_EQ(builds, 1);
    auto *title = page->findChild<QLabel *>(u"examResultCardsPreviewTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"معاينة بطاقات النتائج"_s);
    auto *pages = page->findChild<NorvoPdfPagesView *>(u"examResultCardsPreviewPages"_s);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible());
    // Three cards at two to a page make two pages.
    EXPECT_EQ(pages->pageCount(), 2);
    EXPECT_EQ(pages->bytes(), lastBuilt);
    EXPECT_FALSE(page->findChild<QLabel *>(u"examResultCardsPreviewError"_s)->isVisible());
}

TEST_F(ExamResultCardsPreview, SavingBuildsAfreshIntoTheDownloadsFolder)
{
    auto page = open(cardsBuilder());
    const QString path = QDir(downloads()).filePath(ExamResultCardsPdfService::kFileName);
    click(page.get(), u"examResultCardsPreviewDownload"_s);
    // The handler is given the path of the saved file, so once it has recorded one the file can be
    // read back.
    ASSERT_TRUE(cardsPreviewWait([&] { return !opened.isEmpty(); }));
    // One build on opening and one for the save.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(opened, QStringList{path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), lastBuilt);
    EXPECT_TRUE(shared.isEmpty());
}

TEST_F(ExamResultCardsPreview, SavingWithoutAPathHandsTheBytesToTheShareAction)
{
    openSucceeds = false; // the saver reports no path when the file cannot be opened
    auto page = open(cardsBuilder());
    click(page.get(), u"examResultCardsPreviewDownload"_s);
    ASSERT_TRUE(cardsPreviewWait([&] { return !shared.isEmpty(); }));
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(shared.first().first, lastBuilt);
    // Written out instead of taken from kFileName, so a changed constant shows up here.
    EXPECT_EQ(shared.first().second, u"al_dovrane_student_results.pdf"_s);
}

TEST_F(ExamResultCardsPreview, PrintingBuildsAfreshUnderTheDocumentName)
{
    auto page = open(cardsBuilder());
    click(page.get(), u"examResultCardsPreviewPrint"_s);
    ASSERT_TRUE(cardsPreviewWait([&] { return !printed.isEmpty(); }));
    // One build on opening and one for the print job, whose bytes must be the newer ones.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(printed.first().first, lastBuilt);
    EXPECT_EQ(printed.first().second, u"al_dovrane_student_results.pdf"_s);
}

TEST_F(ExamResultCardsPreview, FailingBuilderShowsItsMessageAndHandsOverNothing)
{
    auto page = open(failingBuilder());
    auto *error = page->findChild<QLabel *>(u"examResultCardsPreviewError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"تعذر تحميل خطوط PDF"_s);
    EXPECT_FALSE(page->findChild<NorvoPdfPagesView *>(u"examResultCardsPreviewPages"_s)->isVisible());

    click(page.get(), u"examResultCardsPreviewDownload"_s);
    click(page.get(), u"examResultCardsPreviewPrint"_s);
    // Three attempts: opening, download and print. Each one throws, so there are no bytes to wait
    // for and the counter is the signal.
    ASSERT_TRUE(cardsPreviewWait([&] { return builds == 3; }));
    // The count rises before the exception reaches the page, so one more turn of the loop lets its
    // message appear.
    QCoreApplication::processEvents();
    EXPECT_EQ(NorvoSnackBar::currentText(page.get()), u"تعذر تحميل خطوط PDF"_s);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_TRUE(printed.isEmpty());
    // Looks at the folder itself, as a file could have been written without being opened.
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}
