// The image picker and cropper on real files: upright turning, scaling, JPEG output, the crop frame
// and its ratio, cancelling and files that are no image.
#include "task_wait.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_crop_area.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "wait_for.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// An image split into a red left half and a blue right half.
QImage twoColourImage(int width, int height)
{
    // The fill covers everything and the red is painted over it. With an odd width the division
    // rounds down and blue gets the extra column.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

QByteArray jpegBytes(const QImage &image, int quality = 95)
{
    // Encoded in memory so that a caller can change the bytes before they reach a file. The buffer
    // has to be open before the writer uses it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG carrying an EXIF orientation tag: an APP1 segment with one IFD0 entry (0x0112, SHORT),
// written by hand after the JFIF header.
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    QByteArray jpeg = jpegBytes(image);
    // The length 0x0022 is 34 and counts itself (2), the Exif marker (6) and the 26 bytes after
    // it, so it must change with the content. The marker is given its size because it ends in two
    // zero bytes. The orientation goes in as one byte, the low half of the SHORT.
    QByteArray exif = QByteArray::fromHex("FFE10022") + QByteArray("Exif\0\0", 6)
        + QByteArray::fromHex("4D4D002A00000008" "0001" "011200030000000100") + char(orientation)
        + QByteArray::fromHex("0000" "00000000");
    qsizetype at = 2; // after SOI
    // The two length bytes count themselves but not the marker before them, so the segment ends at
    // 4 + length. A length of 16 puts the tag at byte 20.
    if (quint8(jpeg.at(2)) == 0xFF && quint8(jpeg.at(3)) == 0xE0)
        at = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
    jpeg.insert(at, exif);
    return jpeg;
}

// Noise, so that the JPEG quality shows in the file's size.
QImage noiseImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in every run, so the file sizes compared later do not
    // vary.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000);
    return image;
}

// The limits are wide because JPEG shifts pure colours a little. Pixels are sampled away from the
// seam between the halves, where the two colours bleed into each other.
bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; }
bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }

// Gives each test a temporary folder and a shown parent window, and wraps picker and cropper calls
// so that a chooser set by the test answers in place of a dialog.
class ImagePickerCropper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override
    {
        // The choosers are static and outlive the test. One left behind would answer for the next
        // test, and some capture locals by reference that are gone by then.
        NorvoImagePicker::setFileChooser({});
        NorvoImageCropper::setCropChooser({});
        window.reset();
        // Objects given to deleteLater() wait for an event loop to pick them up; this deletes them
        // now, before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // Truncate lets a test write the same name again, as the loops over orientations and
        // broken contents do.
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QString writeImage(const QString &name, const QImage &image)
    {
        // save() takes the format from the suffix. The tests use .png, which is lossless, so any
        // change of colour comes from the picker or cropper.
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::optional<QString> pickFile(const QString &path, NorvoImagePickOptions options)
    {
        // The path is captured by copy because the chooser stays installed after this method
        // returns. An error thrown by the pick passes through wait() to the caller, which the
        // tests for broken files rely on.
        NorvoImagePicker::setFileChooser([path](QWidget *) { return path; });
        return TaskWait::wait(NorvoImagePicker::pick(window.get(), options), 10000);
    }
    std::optional<QString> cropWith(const QString &path, std::optional<QRect> answer, NorvoImageCropOptions options)
    {
        // The answer replaces the dialog: a rectangle in image pixels, or nullopt for a cancelled
        // crop. As in pickFile, it is held by copy and stays set until replaced or cleared.
        NorvoImageCropper::setCropChooser([answer](QWidget *, const QImage &, const NorvoImageCropOptions &) {
            return answer;
        });
        return TaskWait::wait(NorvoImageCropper::crop(window.get(), path, options), 10000);
    }

    // The written file decodes as JPEG (by its content, not its name) and is the image handed back.
    static QImage readJpeg(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(3) == QByteArray("\xFF\xD8\xFF", 3)) << path.toStdString();
        file.close();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        // QImageReader ignores orientation tags unless told otherwise, so the size and pixels
        // returned are the ones really stored.
        return reader.read();
    }

    QTemporaryDir files;
    std::unique_ptr<QWidget> window;
};

// --- picker --------------------------------------------------------------------------------------

struct PickCase
{
    const char *name;
    QSize source;
    // In order: JPEG quality, widest width, greatest height. A limit of 0 means none.
    NorvoImagePickOptions options;
    QSize expected;
};

// Takes WithParamInterface rather than TestWithParam, since the fixture already derives from Test
// and a second Test base would clash.
class PickScaling : public ImagePickerCropper, public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(PickScaling, ScalesDownToFitTheLimitsKeepingTheShape)
{
    const PickCase &c = GetParam();
    const QString source = writeImage(u"source.png"_s, twoColourImage(c.source.width(), c.source.height()));
    const auto picked = pickFile(source, c.options);
    ASSERT_TRUE(picked);
    // Holds for images inside the limits too: the result is a new file and never the user's own.
    EXPECT_NE(*picked, source);
    const QImage image = readJpeg(*picked);
    EXPECT_EQ(image.size(), c.expected);
}

// One factor serves both sides, the smaller of the two limit ratios, and it never enlarges.
// 3000x2000 gives min(0.4, 0.6) and so 1200x800; 1000x2500 gives 0.48 and so 480x1200; 640x480
// stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases, PickScaling, ::testing::Values(
    PickCase{"WiderThanBoth", {3000, 2000}, {82, 1200, 1200}, {1200, 800}},
    PickCase{"TallerThanBoth", {1000, 2500}, {82, 1200, 1200}, {480, 1200}},
    PickCase{"OnlyTooTall", {600, 1800}, {82, 1200, 1200}, {400, 1200}},
    PickCase{"InsideTheLimits", {640, 480}, {82, 1200, 1200}, {640, 480}},
    PickCase{"ExactlyTheLimit", {1200, 1200}, {82, 1200, 1200}, {1200, 1200}},
    PickCase{"WidthLimitOnly", {4000, 1000}, {95, 2000, 0}, {2000, 500}},
    PickCase{"NoLimits", {900, 300}, {95, 0, 0}, {900, 300}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImagePickerCropper, PickerTurnsTheImageUprightByItsOrientationTag)
{
    struct Case { const char *name; quint16 orientation; QSize size; bool redOnTop; bool redOnLeft; };
    // The stored image is 80x40 with red on the left. Tag 6 turns it clockwise, so the left edge
    // becomes the top; tag 8 turns it the other way and red ends at the bottom. Wide results use
    // only redOnLeft, tall ones only redOnTop.
    const Case cases[] = {
        {"upright", 1, {80, 40}, false, true},
        {"turned right", 6, {40, 80}, true, false},
        {"turned left", 8, {40, 80}, false, false},
        {"upside down", 3, {80, 40}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = writeFile(u"rotated.jpg"_s, jpegWithOrientation(twoColourImage(80, 40), c.orientation));
        const auto picked = pickFile(source, {90, 1200, 1200});
        ASSERT_TRUE(picked);
        const QImage image = readJpeg(*picked);
        // Stops here on a wrong size, because the pixel read at y = 75 exists only in an image 80
        // high.
        ASSERT_EQ(image.size(), c.size);
        const QRgb topLeft = image.pixel(4, 4);
        if (c.size.width() > c.size.height()) {
            EXPECT_TRUE(c.redOnLeft ? isRed(topLeft) : isBlue(topLeft));
        } else {
            EXPECT_TRUE(c.redOnTop ? isRed(topLeft) : isBlue(topLeft));
            EXPECT_TRUE(c.redOnTop ? isBlue(image.pixel(4, 75)) : isRed(image.pixel(4, 75)));
        }
        // The written file has no tag left to turn it again.
        QImageReader again(*picked);
        again.setAutoTransform(true);
        // A leftover quarter-turn tag would swap the sides here and read 40x80 as 80x40.
        EXPECT_EQ(again.read().size(), c.size);
    }
}

TEST_F(ImagePickerCropper, PickerWritesAtTheAskedQualityAndTransparencyAsWhite)
{
    const QString noise = writeImage(u"noise.png"_s, noiseImage(300, 300));
    const auto fine = pickFile(noise, {95, 0, 0});
    const auto coarse = pickFile(noise, {20, 0, 0});
    ASSERT_TRUE(fine && coarse);
    // Two picks of one source need separate files; if the second overwrote the first, the size
    // comparison below would compare a file with itself.
    EXPECT_NE(*fine, *coarse);
    EXPECT_GT(QFileInfo(*fine).size(), 2 * QFileInfo(*coarse).size());

    // Qt::transparent is black with zero alpha and JPEG stores no alpha, so merely dropping the
    // channel would give black instead of white.
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto picked = pickFile(writeImage(u"clear.png"_s, clear), {90, 0, 0});
    ASSERT_TRUE(picked);
    const QRgb c = readJpeg(*picked).pixel(20, 20);
    EXPECT_GT(qRed(c), 240);
    EXPECT_GT(qGreen(c), 240);
    EXPECT_GT(qBlue(c), 240);
}

TEST_F(ImagePickerCropper, PickerCancelGivesNothingAndAFileThatIsNoImageThrows)
{
    // An empty path is how the chooser says that the user cancelled. It must end in nullopt and
    // not in the error for an unreadable file.
    NorvoImagePicker::setFileChooser([](QWidget *) { return QString(); });
    EXPECT_EQ(TaskWait::wait(NorvoImagePicker::pick(window.get(), {82, 1200, 1200}), 10000), std::nullopt);

    // Plain text, an empty file and a JPEG that breaks off after four bytes. The last begins like
    // a real one, so looking at the first bytes is not enough to reject it. Its length is passed
    // explicitly.
    for (const QByteArray &bytes : {QByteArray("not an image at all"), QByteArray(), QByteArray("\xFF\xD8\xFF\xE0", 4)}) {
        const QString path = writeFile(u"broken.jpg"_s, bytes);
        try {
            pickFile(path, {82, 1200, 1200});
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining contents are still tried.
            ADD_FAILURE() << "no error for " << bytes.toHex().toStdString();
        } catch (const NorvoImageError &e) {
            EXPECT_EQ(e.message(), u"الصورة غير صالحة"_s);
        }
    }
    try {
        pickFile(files.filePath(u"missing.jpg"_s), {82, 1200, 1200});
        ADD_FAILURE() << "no error for a missing file";
    } catch (const NorvoImageError &e) {
        EXPECT_EQ(e.message(), u"الصورة غير صالحة"_s);
    }
}

TEST_F(ImagePickerCropper, PickerWithoutATestSourceAsksTheFileDialog)
{
    const QString source = writeImage(u"chosen.png"_s, twoColourImage(60, 30));
    bool shown = false;
    // Queued before the pick starts, because wait() blocks this function while the dialog is open;
    // the timer fires inside that event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // ASSERT_NE returns only from the lambda, so the test itself learns through shown whether
        // the dialog was found.
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->selectFile(source);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept(); // through the dialog: the file dialog checks the choice
    });
    const auto picked = TaskWait::wait(NorvoImagePicker::pick(window.get(), {90, 0, 0}), 10000);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(picked);
    EXPECT_EQ(readJpeg(*picked).size(), QSize(60, 30));
}

// --- cropper, answered by the test ----------------------------------------------------------------

struct CropCase
{
    const char *name;
    QSize source;
    std::optional<QRect> answer;
    bool locked;
    // Width divided by height; 0 stands for the image's own ratio.
    qreal ratio;
    QSize expected;
};

class CropAnswer : public ImagePickerCropper, public ::testing::WithParamInterface<CropCase>
{
};

TEST_P(CropAnswer, WritesTheFramedPartAsJpeg)
{
    const CropCase &c = GetParam();
    const QString source = writeImage(u"source.png"_s, twoColourImage(c.source.width(), c.source.height()));
    NorvoImageCropOptions options;
    options.initialRatio = c.ratio;
    options.ratioLocked = c.locked;
    options.jpegQuality = 90;
    const auto cropped = cropWith(source, c.answer, options);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(readJpeg(*cropped).size(), c.expected);
}

// The answer is first cut to the image: 300,250 with 300x300 keeps 100x50 of 400x300. A locked
// ratio then shrinks it, so 300x200 becomes 200x200, and 1600x1600 on a 1600x900 image ends at
// 1600x900. With no overlap at all, the largest frame of the ratio is used, here 300x300.
INSTANTIATE_TEST_SUITE_P(Cases, CropAnswer, ::testing::Values(
    CropCase{"FreeRectangle", {400, 300}, QRect(10, 20, 150, 90), false, 1, {150, 90}},
    CropCase{"WholeImage", {400, 300}, QRect(0, 0, 400, 300), false, 1, {400, 300}},
    CropCase{"ReachingOutsideIsClamped", {400, 300}, QRect(300, 250, 300, 300), false, 1, {100, 50}},
    CropCase{"LockedSquareShrinksAboutItsCentre", {400, 300}, QRect(0, 0, 300, 200), true, 1, {200, 200}},
    CropCase{"LockedSixteenByNine", {1600, 900}, QRect(0, 0, 1600, 1600), true, 16.0 / 9.0, {1600, 900}},
    CropCase{"LockedImagesOwnRatio", {300, 200}, QRect(0, 0, 300, 300), true, 0, {300, 200}},
    CropCase{"EntirelyOutsideGivesTheLargestFrame", {400, 300}, QRect(500, 500, 20, 20), true, 1, {300, 300}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImagePickerCropper, CropperKeepsTheFramedPixelsCancelGivesNothingAndANonImageThrows)
{
    const QString source = writeImage(u"halves.png"_s, twoColourImage(200, 100));
    NorvoImageCropOptions options;
    options.jpegQuality = 86;
    const auto left = cropWith(source, QRect(0, 0, 100, 100), options);
    ASSERT_TRUE(left);
    const QImage red = readJpeg(*left);
    // Both samples lie ten pixels or more from the blue half, so a frame shifted by much to the
    // right would show.
    EXPECT_TRUE(isRed(red.pixel(10, 10)) && isRed(red.pixel(90, 90)));
    // Covers x from 100 to 199, which is exactly the blue half.
    const auto right = cropWith(source, QRect(100, 0, 100, 100), options);
    ASSERT_TRUE(right);
    EXPECT_TRUE(isBlue(readJpeg(*right).pixel(50, 50)));

    EXPECT_EQ(cropWith(source, std::nullopt, options), std::nullopt);

    const QString broken = writeFile(u"broken.jpg"_s, "plain text");
    // Stays false only if the file is decoded before the chooser is called, so nobody is asked to
    // frame an image that cannot be read.
    bool asked = false;
    NorvoImageCropper::setCropChooser([&asked](QWidget *, const QImage &, const NorvoImageCropOptions &) {
        asked = true;
        return std::optional<QRect>(QRect(0, 0, 1, 1));
    });
    try {
        TaskWait::wait(NorvoImageCropper::crop(window.get(), broken, options), 10000);
        ADD_FAILURE() << "no error";
    } catch (const NorvoImageError &e) {
        EXPECT_EQ(e.message(), u"الصورة غير صالحة"_s);
    }
    EXPECT_FALSE(asked);
}

TEST_F(ImagePickerCropper, CropperFramesTheUprightImage)
{
    const QString source = writeFile(u"rotated.jpg"_s, jpegWithOrientation(twoColourImage(80, 40), 6));
    // The size tells the two cases apart: stored, the image is 80x40, and turned upright it is
    // 40x80. The colour alone would not, since the 40x40 frame at the origin is red either way.
    QSize seen;
    NorvoImageCropper::setCropChooser([&seen](QWidget *, const QImage &image, const NorvoImageCropOptions &) {
        seen = image.size();
        return std::optional<QRect>(QRect(0, 0, 40, 40));
    });
    const auto cropped = TaskWait::wait(NorvoImageCropper::crop(window.get(), source, {}), 10000);
    EXPECT_EQ(seen, QSize(40, 80));
    ASSERT_TRUE(cropped);
    EXPECT_TRUE(isRed(readJpeg(*cropped).pixel(20, 20)));
}

// --- cropper dialog -------------------------------------------------------------------------------

void cropAreaMouse(QWidget *area, QEvent::Type type, QPointF at)
{
    // Qt reports the buttons still held after the event, so a release carries none. A move, in
    // turn, names no button as its cause but keeps the left one held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, area->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the frame can be read on the next line without
    // waiting.
    QCoreApplication::sendEvent(area, &event);
}

void cropAreaDrag(NorvoImageCropArea *area, QPointF fromImage, QPointF toImage)
{
    // Callers give image coordinates and the mouse needs widget ones. Both ends are converted
    // before the press, so nothing that happens during the drag can shift the target.
    const QPointF from = area->toWidget(fromImage);
    const QPointF to = area->toWidget(toImage);
    cropAreaMouse(area, QEvent::MouseButtonPress, from);
    // A stop halfway gives the area two moves, so errors that add up from move to move would show
    // in the final frame.
    cropAreaMouse(area, QEvent::MouseMove, (from + to) / 2);
    cropAreaMouse(area, QEvent::MouseMove, to);
    cropAreaMouse(area, QEvent::MouseButtonRelease, to);
}

void cropAreaWheel(NorvoImageCropArea *area, int steps)
{
    const QPointF at = area->toWidget(area->frame().center());
    // 120 is the angle delta of one wheel notch. Positive steps enlarge the frame and negative
    // ones shrink it.
    QWheelEvent event(at, area->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area, &event);
}

bool insideImage(const QRectF &frame, const QSize &image)
{
    // The small tolerance absorbs rounding from converting between widget and image coordinates.
    return frame.left() >= -0.001 && frame.top() >= -0.001 && frame.right() <= image.width() + 0.001
        && frame.bottom() <= image.height() + 0.001;
}

// Sets no crop chooser, so the real dialog opens and the test works its controls while the crop is
// still pending.
class CropDialog : public ImagePickerCropper
{
protected:
    QDialog *openCropper(const QString &path, NorvoImageCropOptions options)
    {
        // The outer optional is empty until the crop ends; the inner one is empty when it was
        // cancelled. One level could not tell a pending crop from a cancelled one.
        m_result = std::make_shared<std::optional<std::optional<QString>>>();
        // The callback holds its own reference, so it writes to this call's result even if
        // m_result is replaced later.
        auto result = m_result;
        // Connecting instead of waiting returns control while the crop is suspended on the dialog.
        // The window is the context object, which ties the callback to its lifetime.
        QCoro::connect(NorvoImageCropper::crop(window.get(), path, options), window.get(),
                       [result](std::optional<QString> path) { *result = std::move(path); });
        QDialog *dialog = nullptr;
        // The dialog is looked up by its object name until it appears. On a timeout the pointer
        // stays null, which is why callers assert it first.
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"norvoImageCropper"_s)) != nullptr; }));
        return dialog;
    }
    std::optional<QString> result()
    {
        EXPECT_TRUE(waitFor([this] { return m_result->has_value(); }));
        // After a timeout this also gives nullopt, like a cancel, but the expectation above has
        // already failed the test.
        return m_result->value_or(std::nullopt);
    }
    std::shared_ptr<std::optional<std::optional<QString>>> m_result;
};

TEST_F(CropDialog, ALockedRatioStaysThroughDragsHandlesAndTheWheel)
{
    const QString source = writeImage(u"wide.png"_s, twoColourImage(400, 200));
    NorvoImageCropOptions options;
    options.initialRatio = 1;
    options.ratioLocked = true;
    options.circularGuide = true;
    options.presets = NorvoImageCropOptions::standardPresets();
    options.title = u"قص الصورة"_s;
    options.jpegQuality = 90;
    QDialog *dialog = openCropper(source, options);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"قص الصورة"_s);
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"norvoImageCropPreset0"_s), nullptr); // locked: no presets
    auto *area = dialog->findChild<NorvoImageCropArea *>(u"norvoImageCropArea"_s);
    ASSERT_NE(area, nullptr);
    // The largest square in 400x200 is 200 wide and centred, so it starts at (400 - 200) / 2 =
    // 100.
    EXPECT_EQ(area->frame(), QRectF(100, 0, 200, 200));

    const auto square = [&](const char *step) {
        SCOPED_TRACE(step);
        const QRectF f = area->frame();
        EXPECT_NEAR(f.width(), f.height(), 0.001);
        EXPECT_TRUE(insideImage(f, QSize(400, 200))) << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
    };
    // The bottom-right handle pulled up and left.
    cropAreaDrag(area, QPointF(300, 200), QPointF(220, 180));
    square("corner pulled in");
    EXPECT_LT(area->frame().width(), 200);
    // The corner opposite the dragged handle stays where it was.
    EXPECT_EQ(area->frame().topLeft(), QPointF(100, 0));
    // Kept as a copy because the next drag moves the frame, and both of its ends are worked out
    // from this position.
    const QRectF shrunk = area->frame();
    // Dragged far to the right: it stops at the image's edge.
    cropAreaDrag(area, shrunk.center(), shrunk.center() + QPointF(500, 50));
    square("moved");
    EXPECT_NEAR(area->frame().right(), 400, 0.001);
    // The top-left handle pulled far out: the frame grows up to the image's height only.
    cropAreaDrag(area, area->frame().topLeft(), QPointF(-300, -10));
    square("corner pulled out");
    // The square's side cannot exceed the image's shorter side, so 200 is the limit however far
    // the handle is pulled.
    EXPECT_NEAR(area->frame().height(), 200, 0.001);
    cropAreaWheel(area, -3);
    square("wheel down");
    EXPECT_LT(area->frame().width(), 200);
    // Far more notches than were taken away, so the frame runs into its limit instead of merely
    // returning to its former size.
    cropAreaWheel(area, 20);
    square("wheel up");
    EXPECT_NEAR(area->frame().width(), 200, 0.001);

    dialog->findChild<QPushButton *>(u"norvoImageCropConfirm"_s)->click();
    const auto cropped = result();
    ASSERT_TRUE(cropped);
    EXPECT_EQ(readJpeg(*cropped).size(), QSize(200, 200));
}

TEST_F(CropDialog, AFreeFrameStartsAtTheInitialRatioAndTakesPresetsAndAnyShape)
{
    const QString source = writeImage(u"photo.png"_s, twoColourImage(600, 400));
    NorvoImageCropOptions options;
    options.initialRatio = 1;
    options.presets = NorvoImageCropOptions::standardPresets();
    options.jpegQuality = 86;
    QDialog *dialog = openCropper(source, options);
    ASSERT_NE(dialog, nullptr);
    auto *area = dialog->findChild<NorvoImageCropArea *>(u"norvoImageCropArea"_s);
    ASSERT_NE(area, nullptr);
    // The ratio is not locked here but still shapes the first frame: a 400 square, centred at (600
    // - 400) / 2 = 100.
    EXPECT_EQ(area->frame(), QRectF(100, 0, 400, 400));

    QStringList labels;
    // The buttons are numbered from 0 without gaps, so the first name that is not found ends the
    // loop.
    for (int i = 0; auto *button = dialog->findChild<QPushButton *>(u"norvoImageCropPreset%1"_s.arg(i)); ++i)
        labels << button->text();
    EXPECT_EQ(labels, (QStringList{u"الأصلية"_s, u"مربع"_s, u"3:2"_s, u"4:3"_s, u"16:9"_s}));

    struct Preset { int index; qreal ratio; };
    // Preset 0 is the image's own shape, 600 / 400 = 1.5. The order jumps about so that each
    // choice has to replace a different ratio, and it ends on the square that the drag below
    // starts from.
    for (const Preset p : {Preset{4, 16.0 / 9.0}, Preset{0, 1.5}, Preset{3, 4.0 / 3.0}, Preset{1, 1.0}}) {
        SCOPED_TRACE(p.index);
        dialog->findChild<QPushButton *>(u"norvoImageCropPreset%1"_s.arg(p.index))->click();
        const QRectF f = area->frame();
        EXPECT_NEAR(f.width() / f.height(), p.ratio, 0.001);
        EXPECT_TRUE(insideImage(f, QSize(600, 400)));
    }

    // Free: a handle changes the shape.
    const QRectF before = area->frame();
    cropAreaDrag(area, before.bottomRight(), before.bottomRight() - QPointF(200, 40));
    const QRectF after = area->frame();
    EXPECT_EQ(after.topLeft(), before.topLeft());
    // The width loses 200 and the height only 40, so a ratio still held from the last preset would
    // fail here. Half a pixel is allowed for the mapping between widget and image.
    EXPECT_NEAR(after.width(), before.width() - 200, 0.5);
    EXPECT_NEAR(after.height(), before.height() - 40, 0.5);

    dialog->findChild<QPushButton *>(u"norvoImageCropConfirm"_s)->click();
    const auto cropped = result();
    ASSERT_TRUE(cropped);
    // The frame has fractions but the file has whole pixels, so the size is compared after
    // rounding.
    EXPECT_EQ(readJpeg(*cropped).size(), QSize(qRound(after.width()), qRound(after.height())));
}

TEST_F(CropDialog, CancelGivesNothing)
{
    QDialog *dialog = openCropper(writeImage(u"photo.png"_s, twoColourImage(300, 300)), {});
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>(u"norvoImageCropCancel"_s)->click();
    // result() first waits for the crop to finish, so this nullopt is a real answer from the
    // dialog and not a crop still pending.
    EXPECT_EQ(result(), std::nullopt);
}

} // namespace
