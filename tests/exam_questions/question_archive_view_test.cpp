// The archived exam pages on screen: the full-screen preview with its thumbnails and its print (two
// pictures as a two-page A4 PDF, a missing picture, a second tap, a page left during the print), and
// the side-by-side comparison (panel widths, headings, panels paging on their own). The pictures are
// served by the stand-in's media service.
#include "ui_fixture.h"
#include "widget_input.h"

#include "exam_questions/question_archive_compare_page.h"
#include "exam_questions/question_archive_image_preview_page.h"
#include "exam_questions/question_archive_pager.h"
#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_reader.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/network_photo_view.h"

#include <QJsonArray>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVariantList>
#include <QWheelEvent>

// Named, not anonymous: the folder's test files are compiled together.
namespace QuestionArchiveViewTests {

// Prefix of the object names looked up on the preview page: joined with a suffix it gives, for
// example, "questionArchiveImagePreviewThumb2".
const QString kPreview = u"questionArchiveImagePreview"_s;
// Opens the lines that begin with the year, so that they read right to left.
const QString kRtl = u"\u200F"_s;
// Route whose next answers the print tests script, with answerNext or delayNext. Each of those
// calls covers a count of requests, so a test has to be sure who sends the next one.
const QString kStorageRoute = u"/storage/v1/object/public/lesson-media"_s;

// Encodes a one-colour picture in memory. PNG is lossless, so the stored picture holds exactly the
// colour given, and the print test can look for that colour in the rendered PDF.
QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the bytes land in the array the buffer
    // was built on.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture stored by the stand-in's media service, uploaded by a committee account of its own;
// its public address.
QString storePicture(QSize size, QColor colour)
{
    // Lives across calls, so each picture gets an account with a fresh address: view.committee1,
    // then view.committee2, and so on. Tests that store several pictures therefore never sign up
    // the same address twice.
    static int uploaders = 0;
    const QString email = u"view.committee%1@dovrane.school"_s.arg(++uploaders);
    const QString uid = StandIn::createUser(email, u"pass-view-1"_s).value(u"id"_s).toString();
    // The profile is stored under the id that createUser returned, so the role and the school
    // belong to the same account whose token signs the upload.
    StandIn::seedDocument(u"users"_s, uid, {{u"uid"_s, uid}, {u"role"_s, u"examCommittee"_s}, {u"email"_s, email},
                                            {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    const QByteArray token = StandIn::signIn(email, u"pass-view-1"_s).value(u"access_token"_s).toString().toUtf8();
    StandIn::Request request;
    request.method = "PUT";
    // Only the path part of the service's address goes into the request, with the upload route
    // appended to it.
    request.path = QUrl(StandIn::env().mediaServiceUrl).path() + u"/upload"_s;
    request.body = png(size, colour);
    request.headers = {{"Content-Type", "image/png"}, {"X-File-Name", "page.png"},
                       {"Authorization", "Bearer " + token}};
    const StandIn::HttpResult stored = StandIn::http(request);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failed upload the function carries on and returns whatever address the answer holds,
    // which is an empty string when there is none.
    EXPECT_EQ(stored.status, 200) << stored.body.toStdString();
    return stored.object().value(u"url"_s).toString();
}

// An address of the same service whose key holds nothing (answered 404).
QString missingPicture(const QString &stored)
{
    // Keeps everything up to and including the last slash and swaps the file name:
    // ".../media/abc.png" becomes ".../media/" followed by the zeros and ".png". The request still
    // reaches the same service and folder, so the answer is about the missing picture and not
    // about a wrong route.
    return stored.left(stored.lastIndexOf(u'/') + 1) + u"00000000000000000000000000000000.png"_s;
}

// Builds one archive record as the pages receive it, with an image entry per address in the given
// order. An invalid QVariant for the year or the exam leaves that field out altogether, while a
// blank string is stored as it is, so tests can tell a missing field from a blank one.
QVariantMap period(const QStringList &urls, const QVariant &year = u"2024-2025"_s,
                   const QVariant &exam = u"نصف السنة"_s)
{
    QVariantList images;
    // Entries differ in their address only; key, name and size are the same fixed values, so
    // repeating an address gives entirely equal entries.
    for (const QString &url : urls)
        images << QVariantMap{{u"url"_s, url}, {u"key"_s, u"k"_s}, {u"name"_s, u"p.jpg"_s}, {u"sizeBytes"_s, 10}};
    QVariantMap record{{u"images"_s, images}, {u"_documentId"_s, u"question_archive_1_2"_s}};
    if (year.isValid())
        record.insert(u"academicYear"_s, year);
    if (exam.isValid())
        record.insert(u"examLabel"_s, exam);
    return record;
}

// A navigator window that is also the app's, so the PDF preview is pushed onto it.
class ArchiveViewTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        look = std::make_unique<AppLook>();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        // An empty page lies at the bottom of the stack. A page pushed by a test therefore makes
        // the depth 2 and a PDF preview above it makes 3, which the depth checks rely on.
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window and its pages go first, while the look they were built
        // under still exists, and the base fixture goes last.
        window.reset();
        look.reset();
        UiTest::TearDown();
    }

    // Pushes a page and returns it under its own type once the navigator has stopped animating, so
    // that geometry read afterwards is final. The wait uses EXPECT because the function returns a
    // value; a timeout is recorded and the test goes on.
    template <typename Page>
    Page *push(Page *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Every picture on the screen has loaded or failed: later requests are the print's own.
    static bool settled(const QWidget *page)
    {
        // The views are listed afresh on each poll, so one created while waiting is counted too. A
        // page without any views counts as settled at once, and a failed picture does not hold the
        // wait up.
        return waitUntil([page] {
            const auto views = page->findChildren<NetworkPhotoView *>();
            return std::none_of(views.begin(), views.end(),
                                [](const NetworkPhotoView *v) { return v->state() == NetworkPhotoView::State::Loading; });
        });
    }

    // Null while any other kind of page is on top, so it serves both as a wait condition and as
    // the way to reach the preview.
    NorvoPdfPreviewPage *preview() const { return qobject_cast<NorvoPdfPreviewPage *>(window->top()); }

    // Declared before the window, so that it is also destroyed after it when the members are
    // destroyed in reverse order.
    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
};

// --- The preview

struct CountCase
{
    const char *name;
    // Number of usable addresses; the test adds a blank one on top of it.
    int pictures;
    QString count;
    // Whether the "1/3" position text is shown.
    bool position;
    // Whether the row of thumbnails exists at all.
    bool strip;
};
// GoogleTest finds this by the type's namespace and prints the case's name in a failure message
// instead of its raw bytes.
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class ArchiveViewPreviewCounts : public ArchiveViewTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ArchiveViewPreviewCounts, ShowTheCountThePositionAndTheStripAsThePicturesAsk)
{
    const CountCase &c = GetParam();
    QStringList urls;
    // One stored picture serves all entries of the case, since only their number matters here.
    // Nothing is uploaded when the case has no pictures.
    const QString url = c.pictures > 0 ? storePicture({40, 60}, Qt::red) : QString();
    for (int i = 0; i < c.pictures; ++i)
        urls << url;
    urls << u"   "_s; // an entry without a usable address counts nowhere
    auto *page = push(new _QuestionArchiveImagePreviewPage(period(urls), u"باسل"_s, u"رياضيات"_s));

    EXPECT_EQ(shownText(page, kPreview + u"Count"_s), c.count);
    EXPECT_EQ(findShown(page, kPreview + u"Position"_s) != nullptr, c.position);
    if (c.position)
        EXPECT_EQ(shownText(page, kPreview + u"Position"_s), u"1/"_s + QString::number(c.pictures));
    EXPECT_EQ(find(page, kPreview + u"Strip"_s) != nullptr, c.strip);
    // The pattern is anchored and wants digits right after "Thumb", so "Thumb2" is counted but the
    // picture inside it, named "ThumbPhoto2", is not.
    EXPECT_EQ(page->findChildren<QPushButton *>(QRegularExpression(u"^"_s + kPreview + u"Thumb\\d+$"_s)).size(),
              c.strip ? c.pictures : 0);
    EXPECT_EQ(shownText(page, kPreview + u"Empty"_s), c.pictures == 0 ? u"لا توجد صور"_s : QString());
    EXPECT_EQ(find<QToolButton>(page, kPreview + u"Print"_s)->isEnabled(), c.pictures > 0);
    EXPECT_EQ(find<QToolButton>(page, kPreview + u"Print"_s)->toolTip(), u"طباعة / تحميل"_s);
    if (c.pictures == 0)
        return;
    // Every page is the stored picture, fitted on white and zoomable from 0.8 to 5.
    auto *first = find<NetworkPhotoView>(page, kPreview + u"Photo0"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(page->findChildren<NetworkPhotoView *>(QRegularExpression(u"^"_s + kPreview + u"Photo\\d+$"_s)).size(),
              c.pictures);
    EXPECT_EQ(first->minimumZoom(), 0.8);
    EXPECT_EQ(first->maximumZoom(), 5.0);
    // Waits for the end of loading and not for success, so a picture that failed shows up in the
    // next check as a wrong state and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return first->state() != NetworkPhotoView::State::Loading; }));
    EXPECT_EQ(first->state(), NetworkPhotoView::State::Shown);
    EXPECT_EQ(first->image().size(), QSize(40, 60));
}

INSTANTIATE_TEST_SUITE_P(Pictures, ArchiveViewPreviewCounts, ::testing::Values(
    CountCase{"None", 0, u"0 صورة محفوظة لنفس الامتحان"_s, false, false},
    CountCase{"One", 1, u"1 صورة محفوظة لنفس الامتحان"_s, false, false},
    CountCase{"Three", 3, u"3 صورة محفوظة لنفس الامتحان"_s, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Follows one tap through two stages. The position text, the index and the frame change at once,
// while the pictures are still sliding; the geometry is only checked after the slide has ended.
TEST_F(ArchiveViewTest, ATappedThumbnailSlidesThePagerThereAndFramesIt)
{
    const QStringList urls{storePicture({40, 60}, Qt::red), storePicture({40, 60}, Qt::green),
                           storePicture({40, 60}, Qt::blue)};
    auto *page = push(new _QuestionArchiveImagePreviewPage(period(urls), u"باسل"_s, u"رياضيات"_s));
    auto *pager = find<QuestionArchivePager>(page, kPreview + u"Pager"_s);
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(shownText(page, kPreview + u"Position"_s), u"1/3"_s);
    auto *strip = find<QScrollArea>(page, kPreview + u"Strip"_s);
    EXPECT_EQ(strip->height(), 78);
    auto *third = find<QPushButton>(page, kPreview + u"Thumb2"_s);
    EXPECT_EQ(third->width(), 56);
    EXPECT_EQ(find<NetworkPhotoView>(third, kPreview + u"ThumbPhoto2"_s)->address(), urls.at(2));
    EXPECT_TRUE(find(page, kPreview + u"Thumb0"_s)->property("shown").toBool());
    EXPECT_FALSE(third->property("shown").toBool());

    tap(third);
    EXPECT_EQ(shownText(page, kPreview + u"Position"_s), u"3/3"_s);
    EXPECT_EQ(page->currentIndex(), 2);
    EXPECT_TRUE(third->property("shown").toBool());
    EXPECT_FALSE(find(page, kPreview + u"Thumb0"_s)->property("shown").toBool());
    // It slides, and comes to rest with the third picture filling the pager.
    EXPECT_TRUE(pager->isTurning());
    ASSERT_TRUE(waitUntil([&] { return !pager->isTurning(); }));
    // A page's geometry is in the pager's own coordinates, so at rest the current page equals the
    // pager's rectangle and the first one lies wholly outside it.
    EXPECT_EQ(pager->page(2)->geometry(), pager->rect());
    EXPECT_FALSE(pager->rect().intersects(pager->page(0)->geometry()));
}

struct TitleCase
{
    const char *name;
    // An invalid QVariant means the record has no such field at all.
    QVariant year;
    QVariant exam;
    QString title;
    QString fileName;
};
void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.name; }

class ArchiveViewPreviewTitles : public ArchiveViewTest, public ::testing::WithParamInterface<TitleCase> {};

// The title, the subtitle and the file name come from the record and the two names passed in, so
// the picture's address need not lead anywhere and nothing is stored.
TEST_P(ArchiveViewPreviewTitles, NameTheYearAndTheExamOnScreenAndInTheFile)
{
    const TitleCase &c = GetParam();
    auto *page = push(new _QuestionArchiveImagePreviewPage(period({u"http://127.0.0.1:1/x.png"_s}, c.year, c.exam),
                                                           u"باسل"_s, u"رياضيات"_s));
    EXPECT_EQ(shownText(page, kPreview + u"Title"_s), c.title);
    EXPECT_EQ(shownText(page, kPreview + u"Subtitle"_s), u"باسل • رياضيات"_s);
    EXPECT_EQ(page->printFileName(), c.fileName);
}

// A missing and a blank exam label both fall back to the word "امتحان". A missing year has no
// fallback: the title then starts with the separator after the direction mark, and the file name
// keeps an empty slot, seen as two underscores in a row. A year stored as the number 2025 reads
// like the text "2025". The direction marks are for the screen only and stay out of the file name.
INSTANTIATE_TEST_SUITE_P(Records, ArchiveViewPreviewTitles, ::testing::Values(
    TitleCase{"YearAndExam", u"2024-2025"_s, u"نصف السنة"_s,
              kRtl + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s) + u" • نصف السنة"_s,
              u"اسئلة_باسل_رياضيات_2024-2025_نصف السنة.pdf"_s},
    TitleCase{"NoExamLabel", u"2024-2025"_s, QVariant(),
              kRtl + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s) + u" • امتحان"_s,
              u"اسئلة_باسل_رياضيات_2024-2025_امتحان.pdf"_s},
    TitleCase{"BlankExamLabel", u"2024-2025"_s, u"  "_s,
              kRtl + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s) + u" • امتحان"_s,
              u"اسئلة_باسل_رياضيات_2024-2025_امتحان.pdf"_s},
    TitleCase{"NoYear", QVariant(), u"الشهر الأول"_s, kRtl + u" • الشهر الأول"_s, u"اسئلة_باسل_رياضيات__الشهر الأول.pdf"_s},
    TitleCase{"NumericYear", 2025, u"الشهر الأول"_s, kRtl + NorvoWidgetKit::leftToRightIsolate(u"2025"_s) + u" • الشهر الأول"_s,
              u"اسئلة_باسل_رياضيات_2025_الشهر الأول.pdf"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Printing

class ArchiveViewPrint : public ArchiveViewTest
{
protected:
    // The print has ended: its bar shown, or its preview closed.
    static bool printEnded(const _QuestionArchiveImagePreviewPage *page) { return !page->isPrinting(); }
};

// The colour at a point of a page rendered at one pixel per point.
QColor at(const QImage &page, double x, double y)
{
    // At 72 dots per inch a pixel is a point, so page coordinates can be used directly; fractions
    // are cut off, for example 595.28 - 14 = 581.28 reads column 581.
    return page.pixelColor(int(x), int(y));
}
// The three colour tests leave room for small shifts in rendering but do not overlap. A
// half-blended edge pixel such as (255, 128, 128) is neither white nor red, which is why the
// samples keep 4 points away from each edge.
bool isWhite(const QColor &c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; }
bool isRed(const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isBlue(const QColor &c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

// The two shapes, 2:1 and 1:2, are held by different sides of the page: the wide picture by the
// left and right margins, the tall one by the top and bottom. Together they check the fitting in
// both directions, and their colours check the page order.
TEST_F(ArchiveViewPrint, TwoPicturesMakeATwoPageA4PdfEachCentredInsideTheMargins)
{
    // A wide red picture and a tall blue one.
    const QStringList urls{storePicture({400, 200}, Qt::red), storePicture({200, 400}, Qt::blue)};
    auto *page = push(new _QuestionArchiveImagePreviewPage(period(urls), u"باسل"_s, u"رياضيات"_s));
    auto *print = find<QToolButton>(page, kPreview + u"Print"_s);
    tap(print);
    // Checked straight after the tap with no waiting in between: the page must mark itself as
    // printing, disable the button and start the ring before the first picture has arrived.
    EXPECT_TRUE(page->isPrinting());
    EXPECT_FALSE(print->isEnabled());
    EXPECT_TRUE(find<DovraneBusyRing>(page, kPreview + u"PrintBusy"_s)->isRunning());
    // The navigator must be at rest as well as showing the preview. If the preview never comes,
    // the text of the bar is printed, as it carries the reason why the print stopped.
    ASSERT_TRUE(waitUntil([&] { return preview() && !window->isAnimating(); }))
        << NorvoSnackBar::currentText(page).toStdString();

    NorvoPdfPreviewPage *shown = preview();
    EXPECT_EQ(shown->fileName(), u"اسئلة_باسل_رياضيات_2024-2025_نصف السنة.pdf"_s);
    EXPECT_EQ(shown->title(), u"باسل • "_s + NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s) + u" • نصف السنة"_s);
    const NorvoPdfReader reader(shown->bytes());
    // ASSERT, because the sizes and renderings below ask for pages 0 and 1.
    ASSERT_EQ(reader.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        // A4 is 210 by 297 mm, which at 72 points per 25.4 mm is 595.28 by 841.89; a difference of
        // up to one point is accepted.
        EXPECT_NEAR(reader.pageSize(p).width(), 595.28, 1.0);
        EXPECT_NEAR(reader.pageSize(p).height(), 841.89, 1.0);
    }
    const double w = reader.pageSize(0).width();
    const double h = reader.pageSize(0).height();
    // The wide one spans the width inside 18 points and stands in the middle of the height.
    const QImage wide = reader.renderPage(0, 72);
    // The picture is w - 36 wide and half as high. With A4 that is 559.28 by 279.64, so its top
    // edge lies at (841.89 - 279.64) / 2, about 281.1. The samples 4 points above and below that
    // edge must be white and red.
    const double wideTop = (h - (w - 36) / 2) / 2;
    // The margin ends at 18, so 14 is still paper and 22 is already picture; the right side is
    // tested the same way from w.
    EXPECT_TRUE(isWhite(at(wide, 14, h / 2)));
    EXPECT_TRUE(isRed(at(wide, 22, h / 2)));
    EXPECT_TRUE(isRed(at(wide, w - 22, h / 2)));
    EXPECT_TRUE(isWhite(at(wide, w - 14, h / 2)));
    EXPECT_TRUE(isWhite(at(wide, w / 2, wideTop - 4)));
    EXPECT_TRUE(isRed(at(wide, w / 2, wideTop + 4)));
    EXPECT_TRUE(isRed(at(wide, w / 2, h - wideTop - 4)));
    EXPECT_TRUE(isWhite(at(wide, w / 2, h - wideTop + 4)));
    // The tall one spans the height inside 18 points and stands in the middle of the width.
    const QImage tall = reader.renderPage(1, 72);
    // The same sum with the sides exchanged: the picture is 805.89 high and about 402.9 wide,
    // which puts its left edge at about 96.2.
    const double tallLeft = (w - (h - 36) / 2) / 2;
    EXPECT_TRUE(isWhite(at(tall, w / 2, 14)));
    EXPECT_TRUE(isBlue(at(tall, w / 2, 22)));
    EXPECT_TRUE(isBlue(at(tall, w / 2, h - 22)));
    EXPECT_TRUE(isWhite(at(tall, w / 2, h - 14)));
    EXPECT_TRUE(isWhite(at(tall, tallLeft - 4, h / 2)));
    EXPECT_TRUE(isBlue(at(tall, tallLeft + 4, h / 2)));
    EXPECT_TRUE(isBlue(at(tall, w - tallLeft - 4, h / 2)));
    EXPECT_TRUE(isWhite(at(tall, w - tallLeft + 4, h / 2)));

    // Printing lasts until the preview is closed.
    EXPECT_TRUE(page->isPrinting());
    // Closing the preview is what ends the print. Only then does the page give the button back and
    // stop the ring, and it shows no bar, as nothing failed.
    window->popPage(shown);
    ASSERT_TRUE(waitUntil([&] { return printEnded(page) && !window->isAnimating(); }));
    EXPECT_TRUE(print->isEnabled());
    EXPECT_FALSE(find<DovraneBusyRing>(page, kPreview + u"PrintBusy"_s)->isRunning());
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
}

// The first picture is good and only the second is missing, so the test shows that one failure
// stops the whole print and that no shorter PDF is offered. It need not wait for the pictures on
// screen, as no answer is scripted: the missing address gives 404 to whoever asks.
TEST_F(ArchiveViewPrint, AMissingPictureStopsThePrintWithTheBar)
{
    const QString stored = storePicture({40, 60}, Qt::red);
    auto *page = push(new _QuestionArchiveImagePreviewPage(period({stored, missingPicture(stored)}), u"باسل"_s,
                                                           u"رياضيات"_s));
    tap(find(page, kPreview + u"Print"_s));
    ASSERT_TRUE(waitUntil([&] { return printEnded(page); }));
    const QString bar = NorvoSnackBar::currentText(page);
    // The fixed opening and the closing reason with its status are checked apart, so whatever
    // stands between them may change.
    EXPECT_TRUE(bar.startsWith(u"تعذر تجهيز الطباعة: "_s)) << bar.toStdString();
    EXPECT_TRUE(bar.endsWith(u"تعذر تحميل إحدى الصور (404)"_s)) << bar.toStdString();
    EXPECT_EQ(window->top(), page); // no preview
    EXPECT_TRUE(find(page, kPreview + u"Print"_s)->isEnabled());
}

TEST_F(ArchiveViewPrint, PicturesThePdfCannotTakeStopThePrintWithTheBar)
{
    // The stored address answers with text, not a picture.
    auto *page = push(new _QuestionArchiveImagePreviewPage(period({storePicture({40, 60}, Qt::red)}), u"باسل"_s,
                                                           u"رياضيات"_s));
    // Without this wait a picture still loading on screen could use up the one scripted answer,
    // and the print would then receive the real picture and succeed.
    ASSERT_TRUE(settled(page));
    StandIn::answerNext(kStorageRoute, 1, 200, "not a picture");
    tap(find(page, kPreview + u"Print"_s));
    ASSERT_TRUE(waitUntil([&] { return printEnded(page); }));
    const QString bar = NorvoSnackBar::currentText(page);
    EXPECT_TRUE(bar.startsWith(u"تعذر تجهيز الطباعة: "_s)) << bar.toStdString();
    // The answer is a 200, so the print is stopped by the content and not by the status. The
    // wording of the reason is left open; the bar must only say more than its opening.
    EXPECT_GT(bar.size(), QString(u"تعذر تجهيز الطباعة: "_s).size()) << bar.toStdString();
    EXPECT_EQ(window->top(), page);
}

// Two ways of starting a second print are tried while the first is held up: a tap on the button
// and a call to the method behind it.
TEST_F(ArchiveViewPrint, ASecondTapWhilePrintingDoesNothing)
{
    const QStringList urls{storePicture({40, 60}, Qt::red), storePicture({60, 40}, Qt::blue)};
    auto *page = push(new _QuestionArchiveImagePreviewPage(period(urls), u"باسل"_s, u"رياضيات"_s));
    ASSERT_TRUE(settled(page));
    // Holds back the print's first picture, so that the second tap and the direct call surely fall
    // inside the running print.
    StandIn::delayNext(kStorageRoute, 1, 1500);
    tap(find(page, kPreview + u"Print"_s));
    ASSERT_TRUE(page->isPrinting());
    // Both the disabled button and a direct call are turned away at once.
    tap(find(page, kPreview + u"Print"_s));
    auto again = page->_printExam();
    // Ready at once, while the first print is still waiting for its picture: the second call
    // returned early and did not queue up behind it.
    EXPECT_TRUE(again.isReady());
    ASSERT_TRUE(waitUntil([&] { return preview() && !window->isAnimating(); }));
    EXPECT_EQ(window->depth(), 3); // the first page, this one and one preview
    EXPECT_EQ(NorvoPdfReader(preview()->bytes()).pageCount(), 2);
    window->popPage(preview());
    ASSERT_TRUE(waitUntil([&] { return printEnded(page) && !window->isAnimating(); }));
    EXPECT_EQ(window->top(), page);
}

// The page is popped while its print waits for a picture, so the print resumes when the page is
// gone. It must then end quietly, with neither a preview nor a bar.
TEST_F(ArchiveViewPrint, APrintOutlivingThePageEndsWithoutTouchingIt)
{
    const QStringList urls{storePicture({40, 60}, Qt::red)};
    auto *page = push(new _QuestionArchiveImagePreviewPage(period(urls), u"باسل"_s, u"رياضيات"_s));
    ASSERT_TRUE(settled(page));
    StandIn::delayNext(kStorageRoute, 1, 800);
    // Called directly and not through the button, because the test needs the task itself in order
    // to wait for its end.
    auto printing = page->_printExam();
    window->popPage(page);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating() && window->depth() == 1; }));
    // Carries out deletions postponed with deleteLater now, so that a page waiting for its
    // deletion is really gone before the print resumes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The depth and the bar mean something only after the print has run to its end; checked
    // earlier, they would pass while the picture was still held back.
    TaskWait::wait(std::move(printing));
    EXPECT_EQ(window->depth(), 1); // no preview over the page that left
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), QString());
}

// --- The comparison

struct WidthCase
{
    int available;
    int panel;
};
void PrintTo(const WidthCase &c, std::ostream *os) { *os << c.available << " -> " << c.panel; }

class ArchiveViewPanelWidth : public ArchiveViewTest, public ::testing::WithParamInterface<WidthCase> {};

// Checks the width twice: as the static calculation gives it, and as the panels take it in a
// window of that size.
TEST_P(ArchiveViewPanelWidth, FollowsTheAvailableWidth)
{
    const WidthCase &c = GetParam();
    EXPECT_EQ(_QuestionArchiveComparePage::panelWidth(c.available), c.panel);

    window->resize(c.available, 800);
    auto *page = push(new _QuestionArchiveComparePage({period({}), period({})}));
    // The page must really have the width of the case, or the panel widths below would be measured
    // against another one.
    ASSERT_EQ(page->width(), c.available);
    ASSERT_TRUE(waitUntil([&] {
        return page->panels().at(0)->width() == c.panel && page->panels().at(1)->width() == c.panel;
    })) << page->panels().at(0)->width();
    // Right to left: the first panel at the right, 12 apart.
    EXPECT_EQ(page->panels().at(0)->geometry().left() - page->panels().at(1)->geometry().right() - 1, 12);
}

// The pairs agree with the available width less 48, kept between 300 and 420: 400 gives 352, 300
// would give 252 and is raised to 300, and 600 would give 552 and is held at 420.
INSTANTIATE_TEST_SUITE_P(Widths, ArchiveViewPanelWidth,
                         ::testing::Values(WidthCase{1280, 420}, WidthCase{900, 420}, WidthCase{600, 420},
                                           WidthCase{400, 352}, WidthCase{300, 300}));

// The three records cover a panel with several pictures, one with a single picture, and one with
// neither a usable picture nor a year nor an exam. The last still counts in the summary and keeps
// its place.
TEST_F(ArchiveViewTest, TheComparisonNamesEveryPeriodInOrder)
{
    const QString url = storePicture({40, 60}, Qt::red);
    auto *page = push(new _QuestionArchiveComparePage(
        {period({url, url, url}, u"2024-2025"_s, u"نصف السنة"_s), period({url}, u"2023-2024"_s, u"الشهر الأول"_s),
         period({u" "_s}, QVariant(), QVariant())}));
    EXPECT_EQ(shownText(page, u"questionArchiveCompareTitle"_s), u"المقارنة بين الأسئلة"_s);
    EXPECT_EQ(shownText(page, u"questionArchiveCompareSummary"_s),
              u"مقارنة 3 اختيارات • مرر أفقياً بين السنوات والفترات"_s);

    const QString isolated2425 = NorvoWidgetKit::leftToRightIsolate(u"2024-2025"_s);
    const QString isolated2324 = NorvoWidgetKit::leftToRightIsolate(u"2023-2024"_s);
    // The labels put the exam before the year, while the panel headings below put the year first
    // behind a direction mark. They also treat a missing exam differently: the label falls back to
    // "امتحان", the heading leaves it blank.
    const QStringList labels{u"نصف السنة • "_s + isolated2425, u"الشهر الأول • "_s + isolated2324, u"امتحان • "_s};
    for (int i = 0; i < 3; ++i) {
        QWidget *label = find(page, u"questionArchiveCompareLabel"_s + QString::number(i));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(shownText(label, u"questionArchiveCompareLabelText"_s), labels.at(i)) << i;
    }

    struct Panel
    {
        QString heading;
        QString position; // empty: none shown
        // False means that the panel has no pager and shows the "no pictures" text in its place.
        bool pictures;
    };
    // The second panel has a pager but no position text, as a single picture leaves nothing to
    // count.
    const QList<Panel> expected{{kRtl + isolated2425 + u" • نصف السنة"_s, u"1/3"_s, true},
                                {kRtl + isolated2324 + u" • الشهر الأول"_s, {}, true},
                                {kRtl + u" • "_s, {}, false}};
    ASSERT_EQ(page->panels().size(), 3);
    for (int i = 0; i < 3; ++i) {
        _ComparisonPanel *panel = page->panels().at(i);
        EXPECT_EQ(panel->objectName(), u"questionArchiveComparePanel"_s + QString::number(i));
        EXPECT_EQ(shownText(panel, u"questionArchiveComparePanelHeading"_s), expected.at(i).heading) << i;
        EXPECT_EQ(shownText(panel, u"questionArchiveComparePanelPosition"_s), expected.at(i).position) << i;
        EXPECT_EQ(panel->pager() != nullptr, expected.at(i).pictures) << i;
        EXPECT_EQ(shownText(panel, u"questionArchiveComparePanelEmpty"_s),
                  expected.at(i).pictures ? QString() : u"لا توجد صور"_s)
            << i;
    }
    auto *photo = find<NetworkPhotoView>(page->panels().at(0), u"questionArchiveComparePanelPhoto2"_s);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->minimumZoom(), 0.8);
    EXPECT_EQ(photo->maximumZoom(), 5.0);
}

// The panels hold equally many pictures, so a shared index would go unnoticed by a range check;
// turning the second must leave both the text and the index of the first as they were.
TEST_F(ArchiveViewTest, TurningOnePanelLeavesTheOtherOnItsFirstPicture)
{
    const QString url = storePicture({40, 60}, Qt::red);
    auto *page = push(new _QuestionArchiveComparePage(
        {period({url, url, url}, u"2024-2025"_s), period({url, url, url}, u"2023-2024"_s)}));
    _ComparisonPanel *first = page->panels().at(0);
    _ComparisonPanel *second = page->panels().at(1);
    second->pager()->setCurrentIndex(2);
    EXPECT_EQ(shownText(second, u"questionArchiveComparePanelPosition"_s), u"3/3"_s);
    EXPECT_EQ(second->currentIndex(), 2);
    EXPECT_EQ(shownText(first, u"questionArchiveComparePanelPosition"_s), u"1/3"_s);
    EXPECT_EQ(first->currentIndex(), 0);
    EXPECT_EQ(first->pager()->currentIndex(), 0);
}

// --- Turning the pages by hand (right to left: the next page comes from the left)

enum class Gesture { KeyLeft, KeyRight, WheelLeftwards, WheelRightwards, WheelUp, LongDragRight, ShortDragRight, LongDragLeft };

struct TurnCase
{
    const char *name;
    Gesture gesture;
    // Index of the page shown before the gesture.
    int start;
    // Index expected afterwards; equal to the start where the pager must stay.
    int end;
};
void PrintTo(const TurnCase &c, std::ostream *os) { *os << c.name; }

class ArchiveViewPagerTurns : public ArchiveViewTest, public ::testing::WithParamInterface<TurnCase> {};

// Sends one gesture to a pager of three pictures. Keys go to the pager itself, while wheel and
// drag go to the picture in it, as they would under a real pointer, so the picture has to pass on
// what is meant for turning.
TEST_P(ArchiveViewPagerTurns, MoveOnePageAtATime)
{
    const TurnCase &c = GetParam();
    const QString url = storePicture({40, 60}, Qt::red);
    auto *page = push(new _QuestionArchiveImagePreviewPage(period({url, url, url}), u"باسل"_s, u"رياضيات"_s));
    auto *pager = find<QuestionArchivePager>(page, kPreview + u"Pager"_s);
    pager->setCurrentIndex(c.start, false);
    QWidget *view = pager->page(c.start);
    // The gesture waits until the picture is shown, so that the zoom case acts on a loaded
    // picture.
    ASSERT_TRUE(waitUntil([&] { return pager->page(c.start)->state() == NetworkPhotoView::State::Shown; }));
    const QPoint middle = view->rect().center();
    // The movement is given as an angle, with no pixel distance; 120 is one notch of an ordinary
    // wheel in Qt.
    const auto wheel = [&](QPoint delta) {
        QWheelEvent event(middle, view->mapToGlobal(middle), {}, delta, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    // Press, one move and release. The move is built by hand so that it reports the left button as
    // held, which is what makes it a drag.
    const auto drag = [&](int dx) {
        QTest::mousePress(view, Qt::LeftButton, {}, middle);
        QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(dx, 0)), view->mapToGlobal(QPointF(middle + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(dx, 0));
    };
    switch (c.gesture) {
    case Gesture::KeyLeft: sendKey(pager, Qt::Key_Left); break;
    case Gesture::KeyRight: sendKey(pager, Qt::Key_Right); break;
    case Gesture::WheelLeftwards: wheel({120, 0}); break;
    case Gesture::WheelRightwards: wheel({-120, 0}); break;
    case Gesture::WheelUp: wheel({0, 120}); break;
    // Half the pager's width is enough to turn the page and a twentieth is not: on a pager 900
    // wide that is 450 against 45.
    case Gesture::LongDragRight: drag(pager->width() / 2); break;
    case Gesture::ShortDragRight: drag(pager->width() / 20); break;
    case Gesture::LongDragLeft: drag(-pager->width() / 2); break;
    }
    EXPECT_EQ(pager->currentIndex(), c.end);
    EXPECT_EQ(page->currentIndex(), c.end);
    // The upward wheel must not merely be ignored by the pager: it has to enlarge the picture.
    if (c.gesture == Gesture::WheelUp)
        EXPECT_GT(pager->page(c.start)->zoom(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !pager->isTurning(); }));
    // Checked for gestures that stay as well: after a short drag the page must have slid back into
    // its exact place.
    EXPECT_EQ(pager->page(c.end)->geometry(), pager->rect());
}

// The arrows at the first and the last page show that the pager stops at its ends and does not
// wrap round. The backward wheel starts at 2 and ends at 1, so one notch is one page and not a
// jump to the start.
INSTANTIATE_TEST_SUITE_P(Gestures, ArchiveViewPagerTurns, ::testing::Values(
    TurnCase{"LeftArrowShowsTheNext", Gesture::KeyLeft, 0, 1},
    TurnCase{"RightArrowShowsThePrevious", Gesture::KeyRight, 1, 0},
    TurnCase{"RightArrowOnTheFirstStays", Gesture::KeyRight, 0, 0},
    TurnCase{"LeftArrowOnTheLastStays", Gesture::KeyLeft, 2, 2},
    TurnCase{"SidewaysWheelShowsTheNext", Gesture::WheelLeftwards, 0, 1},
    TurnCase{"SidewaysWheelBackShowsThePrevious", Gesture::WheelRightwards, 2, 1},
    TurnCase{"UpwardWheelZoomsAndStays", Gesture::WheelUp, 0, 0},
    TurnCase{"LongDragRightShowsTheNext", Gesture::LongDragRight, 0, 1},
    TurnCase{"ShortDragSlidesBack", Gesture::ShortDragRight, 0, 0},
    TurnCase{"LongDragLeftShowsThePrevious", Gesture::LongDragLeft, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace QuestionArchiveViewTests
