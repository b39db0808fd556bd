// The card scanner and the QR reader under it: images drawn with our own QR writer stand in for
// camera frames.
#include "pdf/pdf_qr_code.h"
#include "qr/norvo_qr_reader.h"
#include "student/pages/student_qr_login_scanner_page.h"
#include "ui/norvo_navigator.h"
#include "ui_fixture.h"

#include <QImage>
#include <QCoroTask>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <memory>
#include <optional>

namespace {

// Feeds the card scanner page drawn pictures or plain texts in place of camera frames and checks
// what it hands back through the navigator. A student card pops the page with its credentials;
// other non-blank text changes the message and leaves the page on top. openScanner pushes the page
// and starts scannerAwaitResult, which fills a shared optional once the page is gone, and the
// tests wait on that optional. The last tests call the reader alone, with no page or navigator.
const QString scannerPrompt = u"وجّه الكاميرا نحو QR الخاص بحساب الطالب"_s;
const QString scannerRejection = u"هذا QR ليس لحساب طالب في تطبيق الدوفران"_s;

// A white picture holding one QR code per text, side by side.
QImage scannerCodesImage(const QStringList &texts, int side = 260)
{
    // Each code takes side + 40 pixels, with 40 more at the end, so white surrounds it on all
    // sides. Two texts at side 260 give 640 by 340, with the codes at x 40 and x 340. qMax keeps
    // room for one code when the list is empty.
    QImage image(qMax(1, int(texts.size())) * (side + 40) + 40, side + 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < texts.size(); ++i)
        NorvoPdfQrCode(texts[i]).draw(painter, QRectF(40 + i * (side + 40), 40, side, side));
    return image;
}

QImage scannerCodeImage(const QString &text)
{
    return scannerCodesImage({text});
}

// A QCoro task starts at once and runs on after its returned object is dropped, which the callers
// rely on. The shared pointer is taken by value so that the optional outlives the co_await.
QCoro::Task<> scannerAwaitResult(NorvoNavigator *navigator, QWidget *page, std::shared_ptr<std::optional<QVariant>> out)
{
    QVariant result = co_await navigator->pushForResult(page);
    *out = std::move(result);
}

class StudentQrScannerTest : public UiTest
{
protected:
    void TearDown() override
    {
        // The navigator goes first, so its widgets are destroyed while the base fixture is still
        // set up.
        navigator.reset();
        UiTest::TearDown();
    }

    // The scanner pushed over a first page, as the sign-in screen pushes it.
    StudentQrLoginScannerPage *openScanner()
    {
        navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(480, 900);
        navigator->push(new QWidget);
        navigator->show();
        auto *page = new StudentQrLoginScannerPage;
        result = std::make_shared<std::optional<QVariant>>();
        scannerAwaitResult(navigator.get(), page, result);
        return page;
    }

    bool waitForResult() { return waitUntil([&] { return result->has_value(); }); }

    std::unique_ptr<NorvoNavigator> navigator;
    // Empty until the page is popped. After that it holds a QVariant, which is invalid when the
    // page was left without a card.
    std::shared_ptr<std::optional<QVariant>> result;
};

TEST_F(StudentQrScannerTest, ABatchOfAForeignCodeAndACardPopsWithTheCard)
{
    StudentQrLoginScannerPage *page = openScanner();
    const QString card = StudentQrCredentials{u"علي.حسن"_s, u" pass 1 "_s}.encode();
    // The foreign code comes first, so a scanner that gave up on a batch at its first foreign text
    // would miss the card.
    page->detectImages({scannerCodeImage(u"https://example.com/menu"_s), scannerCodeImage(card)});
    ASSERT_TRUE(waitForResult());
    // Checked before value(), which would quietly give default credentials for a QVariant of
    // another type.
    ASSERT_EQ(result->value().metaType(), QMetaType::fromType<StudentQrCredentials>());
    const auto credentials = result->value().value<StudentQrCredentials>();
    EXPECT_EQ(credentials.username, u"علي.حسن"_s);
    // The spaces at both ends belong to the password and must survive encoding, drawing and
    // reading.
    EXPECT_EQ(credentials.password, u" pass 1 "_s);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(StudentQrScannerTest, AForeignCodeShowsTheRejectionAndScanningGoesOn)
{
    StudentQrLoginScannerPage *page = openScanner();
    EXPECT_EQ(page->message(), scannerPrompt);
    page->detectImages({scannerCodeImage(u"DOVRANE_STUDENT_LOGIN_V1:bm90LWpzb24"_s)});
    EXPECT_EQ(page->message(), scannerRejection);
    EXPECT_EQ(shownText(page, u"studentQrScannerMessage"_s), scannerRejection);
    EXPECT_EQ(navigator->top(), page);
    EXPECT_FALSE(result->has_value());

    page->detectImages({scannerCodeImage(StudentQrCredentials{u"s.card"_s, u"pw1"_s}.encode())});
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->value().value<StudentQrCredentials>().username, u"s.card"_s);
}

TEST_F(StudentQrScannerTest, ARejectedTextSeenAgainIsNotRedrawn)
{
    StudentQrLoginScannerPage *page = openScanner();
    QSignalSpy redraws(page, &StudentQrLoginScannerPage::messageChanged);
    page->_onDetect({u""_s, u"   "_s}); // codes without text count for nothing
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(page->message(), scannerPrompt);

    page->_onDetect({u"first"_s});
    EXPECT_EQ(redraws.count(), 1);
    page->_onDetect({u" first\n"_s, u"first"_s}); // the same text once trimmed
    EXPECT_EQ(redraws.count(), 1);
    // The message keeps the same words here, yet the signal fires again: a repeat is judged by the
    // scanned text, not by the message.
    page->_onDetect({u"second"_s});
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(page->message(), scannerRejection);
    EXPECT_EQ(navigator->top(), page);
}

TEST_F(StudentQrScannerTest, NothingCountsAfterTheFirstCard)
{
    navigator = std::make_unique<NorvoNavigator>();
    navigator->resize(480, 900);
    navigator->push(new QWidget);
    navigator->push(new QWidget); // a page that a second pop would wrongly take away
    navigator->show();
    // The pop may delete the page between the two _onDetect calls; the QPointer then turns null
    // and the second call is skipped.
    QPointer<StudentQrLoginScannerPage> page = new StudentQrLoginScannerPage;
    result = std::make_shared<std::optional<QVariant>>();
    scannerAwaitResult(navigator.get(), page, result);

    const QString first = StudentQrCredentials{u"first"_s, u"pw1"_s}.encode();
    const QString second = StudentQrCredentials{u"second"_s, u"pw2"_s}.encode();
    QSignalSpy redraws(page.data(), &StudentQrLoginScannerPage::messageChanged);
    page->_onDetect({first, second});
    if (page)
        page->_onDetect({u"foreign"_s, second});
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(result->value().value<StudentQrCredentials>().username, u"first"_s);
    // Had the foreign text been handled after the card, it would have raised this count.
    EXPECT_EQ(redraws.count(), 0);
    // Three pages were pushed: one pop leaves two, a second would leave one.
    EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(StudentQrScannerTest, TheBackActionPopsWithoutAValue)
{
    StudentQrLoginScannerPage *page = openScanner();
    ASSERT_TRUE(waitUntil([&] { return !navigator->isAnimating(); }));
    EXPECT_EQ(shownText(page, u"studentQrScannerTitle"_s), u"مسح QR الطالب"_s);
    find<QPushButton>(page, u"studentQrScannerBack"_s)->click();
    ASSERT_TRUE(waitForResult());
    // The optional is filled but its QVariant is invalid, which is how the caller tells leaving
    // from a scanned card.
    EXPECT_FALSE(result->value().isValid());
}

TEST_F(StudentQrScannerTest, WithoutACameraTheCameraMessageIsShown)
{
    if (StudentQrLoginScannerPage::cameraAvailable())
        GTEST_SKIP() << "this machine has a camera";
    StudentQrLoginScannerPage *page = openScanner();
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    EXPECT_TRUE(page->cameraFailed());
    EXPECT_EQ(shownText(page, u"studentQrScannerCameraError"_s),
              u"تعذر تشغيل الكاميرا. تأكد من منح التطبيق صلاحية الكاميرا ثم حاول مجددًا."_s);
    // Cards can still be read from pictures; the page stays until the user leaves.
    EXPECT_EQ(page->message(), scannerPrompt);
    EXPECT_EQ(navigator->top(), page);
    ASSERT_TRUE(waitUntil([&] { return !navigator->isAnimating(); }));
    saveScreenshot(navigator.get(), u"student_qr_scanner_no_camera"_s);
    // No aiming frame is drawn under the message: the middle of the frame's edge stays black.
    auto *view = find<QWidget>(page, u"studentQrScannerView"_s);
    ASSERT_NE(view, nullptr);
    const QImage drawn = view->grab().toImage();
    // One pixel inside the left edge of a centred square 260 wide: in a view 480 wide that is x
    // 111.
    const QPoint edge((view->width() - 260) / 2 + 1, view->height() / 2 - 60);
    EXPECT_LT(qGray(drawn.pixel(edge)), 60) << "the frame's left edge is drawn";
}

TEST(NorvoQrReader, ReadsEveryCodeOfAnImage)
{
    const QString card = StudentQrCredentials{u"علي"_s, u"pw1"_s}.encode();
    QStringList texts = NorvoQrReader::read(scannerCodesImage({u"https://example.com/a"_s, card}));
    // Both lists are sorted because the test does not depend on the order in which the codes are
    // found.
    texts.sort();
    QStringList expected{u"https://example.com/a"_s, card};
    expected.sort();
    EXPECT_EQ(texts, expected);
}

TEST(NorvoQrReader, ReadsUtf8TextAndTurnedCodes)
{
    const QString text = u"الطالب علاء صلاح"_s;
    const QImage image = scannerCodeImage(text);
    EXPECT_EQ(NorvoQrReader::read(image), QStringList{text});
    // The quarter turn and the other pixel format must give the same text as the upright RGB32
    // picture.
    EXPECT_EQ(NorvoQrReader::read(image.transformed(QTransform().rotate(90))), QStringList{text});
    EXPECT_EQ(NorvoQrReader::read(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)), QStringList{text});
}

TEST(NorvoQrReader, FindsNothingInABlankOrNullImage)
{
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(NorvoQrReader::read(blank).isEmpty());
    EXPECT_TRUE(NorvoQrReader::read(QImage()).isEmpty());
}

} // namespace
