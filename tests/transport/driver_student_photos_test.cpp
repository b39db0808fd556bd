// The driver's own photos of the students, kept as files on this device: safe names, one file per
// student that never touches another student's, cancels and failures that keep the earlier photo,
// the preview, the deletion and the options sheet. Offscreen; the picker and cropper get their
// answers from the tests, fed with real image files.
#include "services/norvo_clock.h"
#include "task_wait.h"
#include "transport/driver_student_photos.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "wait_for.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the storing, showing and deleting of student photos by running the real
// DriverStudentPhotos against a folder on disk, first through a table of id conversions and then
// through a fixture. The fixture stands in for the clock, the file picker and the cropper, so a
// test decides which image comes in, which frame is cut and which time ends up in the file name.
// Results are then read from three places that must agree: the path the owner remembers, the files
// in the folder, and the photoChanged signal or snack bar. Tasks that need no user are waited for
// directly, while those that open a sheet or dialog are started first, answered by clicks and then
// awaited. The clock, both choosers and the application name are process-wide, so SetUp and
// TearDown have to set and restore them around each test.
struct DriverPhotoSafeIdCase
{
    const char *name;
    QString id;
    QString safe;
};

class DriverStudentPhotosSafeId : public ::testing::TestWithParam<DriverPhotoSafeIdCase>
{
};

// Every character outside the allowed set turns into exactly one underscore, so the length is
// kept: "../x\y/z" has two dots, a slash and a backslash among its characters and becomes
// "___x_y_z". An empty id stays empty rather than getting a placeholder.
TEST_P(DriverStudentPhotosSafeId, KeepsOnlyLatinLettersDigitsUnderscoreAndHyphen)
{
    EXPECT_EQ(DriverStudentPhotos::_safeStudentId(GetParam().id), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, DriverStudentPhotosSafeId,
    ::testing::Values(DriverPhotoSafeIdCase{"plain", u"st-12_Ab9"_s, u"st-12_Ab9"_s},
                      DriverPhotoSafeIdCase{"arabic letters", u"طالب7"_s, u"____7"_s},
                      DriverPhotoSafeIdCase{"spaces and dots", u"a b.c 1.jpg"_s, u"a_b_c_1_jpg"_s},
                      DriverPhotoSafeIdCase{"path separators", u"../x\\y/z"_s, u"___x_y_z"_s},
                      DriverPhotoSafeIdCase{"accented latin", u"é1"_s, u"_1"_s}, DriverPhotoSafeIdCase{"empty", u""_s, u""_s}),
    [](const ::testing::TestParamInfo<DriverPhotoSafeIdCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and the
        // names must differ, so "spaces and dots" is registered as "spaces_and_dots".
        std::string name = info.param.name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// Gives each test an empty photo folder, a clock it controls, a fresh owner and a visible window.
// The helpers arrange the answers of the picker and cropper before a task is started, because the
// task asks for them while it runs.
class DriverStudentPhotosTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // ASSERT leaves SetUp at once, and GoogleTest then skips the test body, so no test runs
        // without its source folder.
        ASSERT_TRUE(sources.isValid());
        look = std::make_unique<AppLook>();
        // A folder of this process alone: the test cases run side by side in several processes.
        savedAppName = QCoreApplication::applicationName();
        // Test mode and the application name both have to be in place before the directory is
        // asked for, since the standard paths are derived from them.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(u"driver_photos_test_"_s + QString::number(QCoreApplication::applicationPid()));
        folder = DriverStudentPhotos::_studentImagesDirectory();
        // The folder is removed recursively on the next line, so a path with an unexpected ending
        // has to stop the test here.
        ASSERT_TRUE(folder.endsWith(u"/transport_students"_s)) << folder.toStdString();
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));

        clockMs = 1'700'000'000'000;
        // The source answers in microseconds while clockMs holds milliseconds. The lambda reads
        // the field at each call, so changing clockMs later is enough to move the clock.
        NorvoClock::setSource([this] { return clockMs * 1000; });
        photos = std::make_unique<DriverStudentPhotos>();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    void TearDown() override
    {
        // The choosers and the clock hold lambdas that capture this fixture, so they are dropped
        // before it is destroyed and the next test starts without them.
        NorvoImagePicker::setFileChooser({});
        NorvoImageCropper::setCropChooser({});
        NorvoClock::setSource({});
        photos.reset();
        window.reset();
        // No event loop runs at this point, so objects waiting in deleteLater have to be flushed
        // by hand while the look they were built with still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A test that stopped early may have left the folder read-only, and its files could not be
        // removed then.
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // One test puts a plain file where the folder belongs, and QDir cannot remove that.
        if (QFileInfo(folder).isDir())
            QDir(folder).removeRecursively();
        else
            QFile::remove(folder);
        QCoreApplication::setApplicationName(savedAppName);
        look.reset();
    }

    static QVariantMap student(const QString &id, const QString &name = u"سارة"_s)
    {
        return QVariantMap{{u"studentId"_s, id}, {u"studentName"_s, name}};
    }

    // The picker hands out a real image file; the cropper answers a frame (or nothing: a cancel).
    void chooseImage(QSize size = {300, 200}, QRgb colour = 0xFF2E7D32)
    {
        // One flat colour is enough, since the tests check the size and format of what is stored
        // and not its pixels.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // The counter gives each call a source file of its own, so a later image does not
        // overwrite one handed out earlier.
        const QString path = sources.filePath(u"source_%1.png"_s.arg(++sourceCount));
        ASSERT_TRUE(image.save(path));
        // The path is captured by value and the chooser stays installed, so each following pick
        // gets the same file until another chooser replaces it.
        NorvoImagePicker::setFileChooser([this, path](QWidget *) {
            ++pickerCalls;
            return path;
        });
    }
    void cancelPicker()
    {
        // An empty path is the picker's answer for a cancel. The call is still counted, so a test
        // can tell a cancelled picker from one that was not opened.
        NorvoImagePicker::setFileChooser([this](QWidget *) {
            ++pickerCalls;
            return QString();
        });
    }
    void answerCrop(std::optional<QRect> frame)
    {
        // Keeps the options the cropper was opened with, so a test can check them after the pick.
        // A frame of nullopt plays the cancelled cropper.
        NorvoImageCropper::setCropChooser([this, frame](QWidget *, const QImage &, const NorvoImageCropOptions &o) {
            cropOptions = o;
            ++cropCalls;
            return frame;
        });
    }

    void pick(DriverStudentPhotos &owner, const QString &id)
    {
        // Blocks until the whole pick has finished, so the folder, the signal and the snack bar
        // can be checked on the next line.
        TaskWait::wait(owner._pickStudentImage(window.get(), student(id)));
    }
    // A successful pick of a 100 x 100 frame at the given clock time.
    QString pickPhoto(DriverStudentPhotos &owner, const QString &id, qint64 atMs)
    {
        // The clock has to be set before the pick, because its milliseconds become part of the
        // file name: id "12" at 1000 gives "12_1000.jpg".
        clockMs = atMs;
        chooseImage();
        answerCrop(QRect(20, 20, 100, 100));
        pick(owner, id);
        const std::optional<QString> saved = owner.photoOf(id);
        EXPECT_TRUE(saved.has_value());
        // After a failed pick the caller gets an empty path, and the expectation above has already
        // recorded the failure.
        return saved.value_or(QString());
    }

    QStringList folderFiles() const
    {
        // Lists plain files only, so a subfolder does not appear here and has to be checked
        // separately. Sorting makes the result comparable with a fixed list.
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }
    // A bar of the test's own: still there afterwards means nothing new was shown.
    void markBar() { NorvoSnackBar::show(window.get(), u"-"_s); }

    // A file of the folder the test puts there itself.
    void putFile(const QString &name)
    {
        // The single byte is no image. That is enough, because these files are only matched by
        // name, listed or deleted.
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // The folder made read-only; false when this process may write in it anyway (the superuser).
    bool makeFolderReadOnly()
    {
        // Creating or deleting an entry needs write permission on the folder itself, so taking it
        // away makes both fail while the files stay readable. After a true result the caller has
        // to give the permission back.
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(QDir(folder).filePath(u"probe"_s));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        // The superuser got the probe created in spite of the permissions, so the probe is removed
        // and the folder restored before the caller is told that the case cannot be staged.
        probe.close();
        probe.remove();
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return false;
    }

    NorvoBottomSheet *openOptions(const QString &id, int *navigations)
    {
        // Starts the task without waiting for it, because it cannot end before the sheet is
        // answered. optionsDone rises when the task is over, including any picking, preview or
        // deletion the sheet led to, so tests wait for its next value.
        QCoro::connect(photos->_showImageOptions(window.get(), student(id), [navigations] { ++*navigations; }),
                       window.get(), [this] { ++optionsDone; });
        NorvoBottomSheet *sheet = nullptr;
        // The predicate stores what it finds, so the pointer is set once the wait succeeds. After
        // a timeout it is still null, which is why callers assert on it.
        EXPECT_TRUE(waitFor([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        return sheet;
    }

    QDialog *waitForDialog(const QString &objectName)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(objectName)) != nullptr; }));
        return dialog;
    }

    QTemporaryDir sources;
    std::unique_ptr<AppLook> look;
    QString savedAppName;
    QString folder;
    // The test's present time in milliseconds, read by the clock source installed in SetUp.
    qint64 clockMs = 0;
    std::unique_ptr<DriverStudentPhotos> photos;
    std::unique_ptr<QWidget> window;
    int sourceCount = 0;
    int pickerCalls = 0;
    int cropCalls = 0;
    // Counts finished options tasks over the whole test and is not reset between sheets, so the
    // second sheet is waited for with 2, the third with 3.
    int optionsDone = 0;
    NorvoImageCropOptions cropOptions;
};

TEST_F(DriverStudentPhotosTest, PickingStoresTheSquareCropUnderTheSafeIdAndTellsTheDriver)
{
    const QString id = u"طالب 1.ب"_s;
    // Four letters and a space give five underscores, the digit stays, and the dot and the last
    // letter give two more.
    EXPECT_EQ(DriverStudentPhotos::_safeStudentId(id), u"_____1__"_s);
    // The run's scratch folder of the picker and the cropper, and what it holds before.
    const QDir scratch(QFileInfo(NorvoImagePicker::writeJpeg(QImage(1, 1, QImage::Format_RGB32), 90)).absolutePath());
    const qsizetype scratchBefore = scratch.entryList(QDir::Files).size();
    QSignalSpy changed(photos.get(), &DriverStudentPhotos::photoChanged);
    clockMs = 1'712'345'678'901;
    chooseImage(QSize(400, 300));
    answerCrop(QRect(10, 20, 150, 150));
    pick(*photos, id);

    // The converted id ends in two underscores and a third separates it from the milliseconds,
    // hence the three before 1712345678901.
    const QString name = u"_____1___1712345678901.jpg"_s;
    EXPECT_EQ(folderFiles(), QStringList{name});
    EXPECT_EQ(photos->photoOf(id), std::optional<QString>(QDir(folder).filePath(name)));
    EXPECT_EQ(DriverStudentPhotos::filesOf(id), QStringList{QDir(folder).filePath(name)});
    ASSERT_EQ(changed.count(), 1);
    // Listeners get the student's id as it was passed in, not the converted form used in the file
    // name.
    EXPECT_EQ(changed.at(0).at(0).toString(), id);
    EXPECT_EQ(barText(), u"تم حفظ صورة الطالب داخل الجهاز فقط."_s);

    QImageReader stored(QDir(folder).filePath(name));
    EXPECT_EQ(stored.format(), QByteArray("jpeg"));
    // The frame was 150 x 150 in a 400 x 300 source, so this size shows that the photo was cut and
    // not scaled.
    EXPECT_EQ(stored.size(), QSize(150, 150));

    EXPECT_EQ(cropOptions.title, u"تحديد صورة الطالب"_s);
    EXPECT_TRUE(cropOptions.ratioLocked);
    EXPECT_EQ(cropOptions.initialRatio, 1.0);
    EXPECT_TRUE(cropOptions.circularGuide);
    EXPECT_EQ(cropOptions.jpegQuality, 90);
    // The count has to hold before the next line reads the entry at index 1.
    ASSERT_EQ(cropOptions.presets.size(), 5);
    EXPECT_EQ(cropOptions.presets.at(1).ratio, 1.0);

    // Only the photo itself is left behind: the picker's and the cropper's copies are gone.
    EXPECT_EQ(scratch.entryList(QDir::Files).size(), scratchBefore);
}

TEST_F(DriverStudentPhotosTest, ReplacingLeavesOneFileAndNeverTouchesAnotherStudentsFilesOrFolders)
{
    // "12_a" and "120" begin like "12"; a folder carries a name of "12"'s form.
    const QStringList others{u"12_a_100.jpg"_s, u"120_100.jpg"_s, u"12_100.jpg.bak"_s, u"12_x.jpg"_s,
                             u"x12_100.jpg"_s};
    // The last three names each miss the form of id, underscore, digits and ".jpg" in one place:
    // "12_100.jpg.bak" has something after it, "12_x.jpg" has no digits and "x12_100.jpg" has
    // something before it.
    for (const QString &name : others)
        putFile(name);
    // This name fits the form fully, so only the check for a plain file keeps the folder from
    // being listed or removed as a photo of "12".
    ASSERT_TRUE(QDir(folder).mkdir(u"12_7.jpg"_s));

    const QString first = pickPhoto(*photos, u"12"_s, 1000);
    EXPECT_EQ(QFileInfo(first).fileName(), u"12_1000.jpg"_s);
    const QString second = pickPhoto(*photos, u"12"_s, 2000);
    EXPECT_EQ(QFileInfo(second).fileName(), u"12_2000.jpg"_s);
    // The two picks have different times and therefore different names, so the first file goes
    // only if it is removed on purpose; nothing overwrites it.
    EXPECT_FALSE(QFile::exists(first));

    QStringList expected = others;
    expected << u"12_2000.jpg"_s;
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(u"12_7.jpg"_s)).isDir());
    EXPECT_EQ(DriverStudentPhotos::filesOf(u"12"_s), QStringList{second});
    EXPECT_EQ(DriverStudentPhotos::filesOf(u"12_a"_s), QStringList{QDir(folder).filePath(u"12_a_100.jpg"_s)});

    // Removing every file of "12" leaves the others too.
    DriverStudentPhotos::_deleteAllStudentImages(u"12"_s);
    expected.removeAll(u"12_2000.jpg"_s);
    EXPECT_EQ(folderFiles(), expected);
}

TEST_F(DriverStudentPhotosTest, CancelsAndABrokenImageKeepThePreviousPhotoAndItsFile)
{
    // Each case sets up one way for a pick to end without a new photo, and gives the snack bar
    // text expected afterwards.
    struct Case
    {
        const char *name;
        std::function<void(DriverStudentPhotosTest &)> arrange;
        QString bar; // "-": nothing shown
    };
    const Case cases[] = {
        {"the picker cancelled", [](DriverStudentPhotosTest &t) { t.cancelPicker(); }, u"-"_s},
        {"the cropper cancelled",
         [](DriverStudentPhotosTest &t) {
             t.chooseImage();
             t.answerCrop(std::nullopt);
         },
         u"-"_s},
        {"a file that is no image",
         [](DriverStudentPhotosTest &t) {
             const QString path = t.sources.filePath(u"broken.jpg"_s);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not an image");
             file.close();
             NorvoImagePicker::setFileChooser([path](QWidget *) { return path; });
             // The cropper would answer with a frame, so the pick can only fail because of the
             // unreadable image and not through a cancel.
             t.answerCrop(QRect(0, 0, 10, 10));
         },
         u"تعذر حفظ صورة الطالب: الصورة غير صالحة"_s},
    };
    const QString id = u"st-5"_s;
    const QString saved = pickPhoto(*photos, id, 5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A photo stored by mistake would be named after 6000, 7000 or 8000, so the folder check
        // below would notice it beside st-5_5000.jpg.
        clockMs += 1000;
        c.arrange(*this);
        QSignalSpy changed(photos.get(), &DriverStudentPhotos::photoChanged);
        // Also replaces the bar left by the previous pick, whose success message would otherwise
        // still be read.
        markBar();
        pick(*photos, id);
        EXPECT_EQ(barText(), c.bar);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(photos->photoOf(id), std::optional<QString>(saved));
        EXPECT_EQ(folderFiles(), QStringList{u"st-5_5000.jpg"_s});
    }
}

TEST_F(DriverStudentPhotosTest, AFolderThatCannotBeWrittenIsToldAndThePhotoStaysRemembered)
{
    // arrange spoils the folder after a first photo was stored, and fileKept tells whether that
    // first file should still be on disk after the failed second pick.
    struct Case
    {
        const char *name;
        std::function<bool(DriverStudentPhotosTest &)> arrange; // false: not possible here
        QString bar;
        bool fileKept;
    };
    const Case cases[] = {
        {"a read-only folder", [](DriverStudentPhotosTest &t) { return t.makeFolderReadOnly(); },
         u"تعذر حفظ صورة الطالب: تعذر حذف صورة الطالب السابقة من الجهاز"_s, true},
        {"a file in the folder's place",
         [](DriverStudentPhotosTest &t) {
             // Clearing the folder takes the saved photo with it, which is why this case expects
             // fileKept to be false. Opening the blocker creates an empty file, and no folder of
             // that name can be made while it is there.
             QDir(t.folder).removeRecursively();
             QFile blocker(t.folder);
             return blocker.open(QIODevice::WriteOnly);
         },
         u"تعذر حفظ صورة الطالب: تعذر إنشاء مجلد صور الطلاب على الجهاز"_s, false},
    };
    const QString id = u"st-9"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a plain file left in the folder's place by an earlier case. A real folder is not
        // affected by this call, and mkpath is content with one that already exists.
        QFile::remove(folder);
        QDir().mkpath(folder);
        photos = std::make_unique<DriverStudentPhotos>();
        const QString saved = pickPhoto(*photos, id, 9000);
        if (!c.arrange(*this)) {
            // GTEST_SKIP would end the whole test, so the case is only reported and the loop goes
            // on with the next one.
            std::cout << "[ SKIPPED  ] " << c.name << ": this process writes in read-only folders\n";
            continue;
        }
        QSignalSpy changed(photos.get(), &DriverStudentPhotos::photoChanged);
        clockMs = 9500;
        chooseImage();
        answerCrop(QRect(0, 0, 50, 50));
        pick(*photos, id);
        EXPECT_EQ(barText(), c.bar);
        EXPECT_EQ(changed.count(), 0);
        // The remembered path must survive the failure in both cases, even in the second, where
        // the file behind it no longer exists.
        EXPECT_EQ(photos->photoOf(id), std::optional<QString>(saved));
        EXPECT_EQ(QFile::exists(saved), c.fileKept);
        // Given back inside the loop, because the next case has to clear the folder and store a
        // photo in it.
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(DriverStudentPhotosTest, PreviewWithoutAFileToShowStartsPicking)
{
    struct Case
    {
        const char *name;
        bool pickedBefore;
        bool fileRemoved;
    };
    const Case cases[] = {
        {"nothing picked", false, false},
        {"the file removed outside the application", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner per case, so that nothing remembered from the case before can be
        // previewed.
        photos = std::make_unique<DriverStudentPhotos>();
        if (c.pickedBefore) {
            const QString saved = pickPhoto(*photos, u"st-3"_s, 3000);
            if (c.fileRemoved)
                ASSERT_TRUE(QFile::remove(saved));
        }
        chooseImage();
        // Cancelling at the cropper lets the test see that picking was started and got that far,
        // without storing a photo.
        answerCrop(std::nullopt);
        // The preparing pickPhoto has already counted one call of each chooser, so both counters
        // start again just before the preview.
        pickerCalls = 0;
        cropCalls = 0;
        TaskWait::wait(photos->_previewStudentImage(window.get(), student(u"st-3"_s)));
        EXPECT_EQ(pickerCalls, 1);
        EXPECT_EQ(cropCalls, 1);
        EXPECT_EQ(NorvoDialogs::findOpen(u"driverStudentPhotoPreview"_s), nullptr);
    }
}

TEST_F(DriverStudentPhotosTest, PreviewShowsThePhotoWholeInABoxThatFitsTheWindowAndZoomsWithinLimits)
{
    struct Case
    {
        QSize window;
        QString name;
        QString shownName;
    };
    const Case cases[] = {
        {QSize(800, 600), u"سارة علي"_s, u"سارة علي"_s}, // the height limits the box
        {QSize(400, 800), u"  "_s, u"الطالب"_s},         // the width limits the box
    };
    const QString saved = pickPhoto(*photos, u"st-7"_s, 7000);
    ASSERT_FALSE(saved.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.width());
        window->resize(c.window);
        bool closed = false;
        // The preview ends only when its dialog is closed, so it is started here and awaited at
        // the end of the loop body. closed is captured by reference, so that wait also has to
        // finish before the variable goes out of scope.
        QCoro::connect(photos->_previewStudentImage(window.get(), student(u"st-7"_s, c.name)), window.get(),
                       [&closed] { closed = true; });
        QDialog *dialog = waitForDialog(u"driverStudentPhotoPreview"_s);
        ASSERT_NE(dialog, nullptr);
        // The one call comes from the pickPhoto before the loop.
        EXPECT_EQ(pickerCalls, 1) << "no picking while there is a photo";
        EXPECT_EQ(dialog->size(), c.window);
        // The backdrop: black at 87 %.
        const QImage drawn = dialog->grab().toImage();
        EXPECT_EQ(QColor(drawn.pixel(2, 2)).rgb(), QColor(Qt::black).rgb());
        EXPECT_NEAR(drawn.pixelColor(2, 2).alphaF(), 0.87, 0.01);

        auto *view = dialog->findChild<QWidget *>(u"driverStudentPhotoPreviewImage"_s);
        ASSERT_NE(view, nullptr);
        const QRect box = view->geometry();
        const int w = c.window.width();
        const int h = c.window.height();
        // Cut down to whole pixels as the expected side, with one pixel of tolerance below for
        // rounding in the layout.
        const int side = int(std::min({w * 0.95, w - 36.0, h * 0.78, h - 36.0}));
        EXPECT_NEAR(box.width(), side, 1);
        EXPECT_EQ(box.width(), box.height()) << "the square photo whole";
        EXPECT_GE(box.left(), 18);
        EXPECT_LE(box.right(), c.window.width() - 18);
        EXPECT_NEAR(box.center().x(), c.window.width() / 2, 1);
        EXPECT_NEAR(box.center().y(), c.window.height() / 2, 1);

        auto *name = dialog->findChild<QLabel *>(u"driverStudentPhotoPreviewName"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), c.shownName);
        // QRect::right() and bottom() give the last pixel inside the rectangle, so a margin of 12
        // needs one more subtracted. The name is measured within the photo's box, not within the
        // window.
        EXPECT_EQ(name->geometry().right(), box.width() - 12 - 1);
        EXPECT_EQ(name->geometry().bottom(), box.height() - 12 - 1);
        auto *close = dialog->findChild<QToolButton *>(u"driverStudentPhotoPreviewClose"_s);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->geometry().topLeft(), QPoint(8, 8));

        // Zoom stops at 4 and at 0.8; a drag pans no further than the zoomed photo reaches.
        const auto wheel = [view](int steps) {
            for (int i = 0; i < std::abs(steps); ++i) {
                const QPointF at = QRectF(view->rect()).center();
                QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view, &event);
            }
        };
        // Thirty notches are meant to run well past the limit, so the check does not depend on how
        // much one notch zooms.
        wheel(30);
        EXPECT_DOUBLE_EQ(view->property("zoom").toDouble(), 4.0);
        const QPoint from = view->rect().center();
        // Five box widths is more than the photo can move, so the pan has to stop at its limit.
        const QPoint to = from + QPoint(5 * box.width(), 0);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        // At zoom 4 the photo is four boxes wide and sticks out by (4 - 1) / 2 = 1.5 box widths on
        // each side. For the 468 pixel box that is 702.
        EXPECT_NEAR(view->property("pan").toPointF().x(), 1.5 * box.width(), 1);
        wheel(-30);
        EXPECT_DOUBLE_EQ(view->property("zoom").toDouble(), 0.8);
        // Below zoom 1 the photo is smaller than its box and nothing sticks out, so the earlier
        // pan has to be drawn back to zero.
        EXPECT_EQ(view->property("pan").toPointF(), QPointF(0, 0));

        close->click();
        EXPECT_TRUE(waitFor([&] { return closed; }));
        EXPECT_EQ(NorvoDialogs::findOpen(u"driverStudentPhotoPreview"_s), nullptr);
    }
}

TEST_F(DriverStudentPhotosTest, ANewOwnerRemembersNothingAndItsPickRemovesTheEarlierFile)
{
    const QString earlier = pickPhoto(*photos, u"st-4"_s, 4000);
    photos = std::make_unique<DriverStudentPhotos>(); // the home opened again
    EXPECT_TRUE(QFile::exists(earlier));
    // photoOf answers from the owner's memory and not from the folder, so a new owner reports no
    // photo although the file is there.
    EXPECT_EQ(photos->photoOf(u"st-4"_s), std::nullopt);

    int navigations = 0;
    NorvoBottomSheet *sheet = openOptions(u"st-4"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    // With nothing remembered the row offers to add a photo rather than change one, and the
    // preview row is left out.
    EXPECT_EQ(sheet->content()->findChild<QPushButton *>(u"driverStudentOptionPick"_s)->text(), u"إضافة صورة الطالب"_s);
    EXPECT_EQ(sheet->content()->findChild<QPushButton *>(u"driverStudentOptionPreview"_s), nullptr);
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 1; }));

    const QString later = pickPhoto(*photos, u"st-4"_s, 4500);
    // The new owner did not know this path, so the earlier file can only have been found by its
    // name in the folder.
    EXPECT_FALSE(QFile::exists(earlier));
    EXPECT_EQ(folderFiles(), QStringList{QFileInfo(later).fileName()});
}

TEST_F(DriverStudentPhotosTest, DeletionAsksAndOnlyDeleteRemovesTheFilesWithoutAMessage)
{
    const QString saved = pickPhoto(*photos, u"st-6"_s, 6000);
    putFile(u"st-6_10.jpg"_s); // an older file of the same student, left by an earlier run
    // Belongs to the id "st-6_b", whose name begins like that of "st-6", and has to survive the
    // deletion.
    putFile(u"st-6_b_10.jpg"_s);
    QSignalSpy changed(photos.get(), &DriverStudentPhotos::photoChanged);

    // Opens the question, checks its texts and clicks the button with the given object name. The
    // ASSERT inside leaves only this lambda, not the test.
    const auto runDelete = [&](const QString &button) {
        bool done = false;
        QCoro::connect(photos->_deleteStudentImage(window.get(), student(u"st-6"_s)), window.get(),
                       [&done] { done = true; });
        QDialog *dialog = waitForDialog(u"driverStudentPhotoDeleteDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف الصورة"_s);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
                  u"هل تريد حذف صورة الطالب المحفوظة على هذا الجهاز؟"_s);
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"driverStudentPhotoDeleteCancel"_s)->text(), u"إلغاء"_s);
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"driverStudentPhotoDeleteConfirm"_s)->text(), u"حذف"_s);
        dialog->findChild<QPushButton *>(button)->click();
        EXPECT_TRUE(waitFor([&] { return done; }));
    };

    markBar();
    runDelete(u"driverStudentPhotoDeleteCancel"_s);
    EXPECT_EQ(photos->photoOf(u"st-6"_s), std::optional<QString>(saved));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(folderFiles(), (QStringList{u"st-6_10.jpg"_s, u"st-6_6000.jpg"_s, u"st-6_b_10.jpg"_s}));
    EXPECT_EQ(changed.count(), 0);

    // A file that cannot be removed ends the deletion quietly: the photo stays remembered.
    if (makeFolderReadOnly()) {
        // Even after a confirmed deletion the photo may be forgotten only once its file is gone,
        // so memory, file and signal all have to stay as they were.
        runDelete(u"driverStudentPhotoDeleteConfirm"_s);
        EXPECT_EQ(photos->photoOf(u"st-6"_s), std::optional<QString>(saved));
        EXPECT_TRUE(QFile::exists(saved));
        EXPECT_EQ(changed.count(), 0);
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        std::cout << "[ SKIPPED  ] the unremovable file: this process writes in read-only folders\n";
    }

    runDelete(u"driverStudentPhotoDeleteConfirm"_s);
    EXPECT_EQ(photos->photoOf(u"st-6"_s), std::nullopt);
    // Both files of the student are gone, the remembered one and the older one the owner had not
    // stored itself.
    EXPECT_EQ(folderFiles(), QStringList{u"st-6_b_10.jpg"_s});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), u"st-6"_s);
    // The mark set before the first question is still showing, so neither the cancel, the failure
    // nor the deletion put up a message.
    EXPECT_EQ(barText(), u"-"_s);
}

TEST_F(DriverStudentPhotosTest, AStudentWithoutIdIsNeitherPickedNorAskedAbout)
{
    // Both choosers would give a usable answer, so a pick that started by mistake would run to its
    // end and leave a file behind.
    chooseImage();
    answerCrop(QRect(0, 0, 50, 50));
    // An id of spaces has to count as missing, just like an empty one. The call after the loop
    // covers a student map without the key at all.
    for (const QString &id : {QString(), u"  "_s}) {
        TaskWait::wait(photos->_pickStudentImage(window.get(), student(id)));
        TaskWait::wait(photos->_deleteStudentImage(window.get(), student(id)));
    }
    TaskWait::wait(photos->_pickStudentImage(window.get(), QVariantMap{{u"studentName"_s, u"سارة"_s}}));
    EXPECT_EQ(pickerCalls, 0);
    EXPECT_EQ(NorvoDialogs::findOpen(u"driverStudentPhotoDeleteDialog"_s), nullptr);
    EXPECT_TRUE(folderFiles().isEmpty());
}

// The sheet is right to left: a row's glyph sits at its right edge with the text just beside it, and
// its left part stays empty (Qt's text-align put both at the left edge, or the text there alone).
TEST_F(DriverStudentPhotosTest, AnOptionRowStartsAtItsRightEdgeWithItsTextBesideTheGlyph)
{
    int navigations = 0;
    NorvoBottomSheet *sheet = openOptions(u"st-9"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    QPushButton *row = sheet->content()->findChild<QPushButton *>(u"driverStudentOptionPick"_s);
    ASSERT_NE(row, nullptr);
    // From this width on the three strips checked below cannot overlap: at 300 the left one ends
    // at 105 and the text strip begins at 196.
    ASSERT_GT(row->width(), 300);
    const QImage image = row->grab().toImage();
    // Taken near the left edge at half height, where the row should be empty, as the colour that
    // everything drawn is told apart from.
    const QRgb ground = image.pixel(2, image.height() / 2);
    // Looks at whole pixel columns from the first x up to but not including the second, cut to the
    // image, and stops at the first pixel that differs from the ground.
    const auto inkBetween = [&](int from, int to) {
        for (int x = std::max(0, from); x < std::min(image.width(), to); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != ground)
                    return true;
        return false;
    };
    const int w = image.width();
    // For a row 400 wide the glyph is sought from 366 to 390, the text from 296 to 356, and the
    // columns from 0 to 140 must be plain.
    EXPECT_TRUE(inkBetween(w - 34, w - 10)) << "no glyph at the right edge";
    EXPECT_TRUE(inkBetween(w - 104, w - 44)) << "no text beside the glyph";
    EXPECT_FALSE(inkBetween(0, w * 35 / 100)) << "something drawn at the left edge";
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 1; }));
}

TEST_F(DriverStudentPhotosTest, TheOptionsSheetOffersTheWayHomeAndThePhotoActionsItHas)
{
    struct Row
    {
        QString objectName;
        QString text;
    };
    const QList<Row> without{{u"driverStudentOptionNavigate"_s, u"الاتجاه إلى منزل الطالب"_s},
                             {u"driverStudentOptionPick"_s, u"إضافة صورة الطالب"_s}};
    const QList<Row> with{{u"driverStudentOptionNavigate"_s, u"الاتجاه إلى منزل الطالب"_s},
                          {u"driverStudentOptionPick"_s, u"تغيير صورة الطالب"_s},
                          {u"driverStudentOptionPreview"_s, u"معاينة الصورة"_s},
                          {u"driverStudentOptionDelete"_s, u"حذف الصورة"_s}};
    // Collects each button with its text in the order findChildren returns them, so comparing the
    // lists also catches an extra, missing or moved row.
    const auto rowsOf = [](NorvoBottomSheet *sheet) {
        QList<QPair<QString, QString>> rows;
        for (QPushButton *b : sheet->content()->findChildren<QPushButton *>())
            rows.append({b->objectName(), b->text()});
        return rows;
    };
    const auto expectedOf = [](const QList<Row> &rows) {
        QList<QPair<QString, QString>> pairs;
        for (const Row &r : rows)
            pairs.append({r.objectName, r.text});
        return pairs;
    };

    int navigations = 0;
    NorvoBottomSheet *sheet = openOptions(u"st-8"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rowsOf(sheet), expectedOf(without));
    EXPECT_NE(sheet->content()->findChild<QWidget *>(u"driverStudentOptionsHandle"_s), nullptr);
    EXPECT_NE(sheet->content()->findChild<QWidget *>(u"driverStudentOptionsDivider"_s), nullptr);
    // The way home: the sheet closes and the navigation runs.
    sheet->content()->findChild<QPushButton *>(u"driverStudentOptionNavigate"_s)->click();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 1; }));
    EXPECT_EQ(navigations, 1);
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);

    // Adding picks.
    chooseImage();
    answerCrop(QRect(0, 0, 80, 80));
    sheet = openOptions(u"st-8"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    sheet->content()->findChild<QPushButton *>(u"driverStudentOptionPick"_s)->click();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 2; }));
    // Only the pick row led to the picker; choosing the way home before did not.
    EXPECT_EQ(pickerCalls, 1);
    ASSERT_TRUE(photos->photoOf(u"st-8"_s).has_value());

    // With a photo: all four rows; the preview opens the photo, the deletion asks.
    sheet = openOptions(u"st-8"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rowsOf(sheet), expectedOf(with));
    sheet->content()->findChild<QPushButton *>(u"driverStudentOptionPreview"_s)->click();
    QDialog *preview = waitForDialog(u"driverStudentPhotoPreview"_s);
    ASSERT_NE(preview, nullptr);
    // The options task waits for the preview it opened, so optionsDone reaches 3 only after this
    // click.
    preview->findChild<QToolButton *>(u"driverStudentPhotoPreviewClose"_s)->click();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 3; }));

    sheet = openOptions(u"st-8"_s, &navigations);
    ASSERT_NE(sheet, nullptr);
    sheet->content()->findChild<QPushButton *>(u"driverStudentOptionDelete"_s)->click();
    QDialog *ask = waitForDialog(u"driverStudentPhotoDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    ask->findChild<QPushButton *>(u"driverStudentPhotoDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitFor([&] { return optionsDone == 4; }));
    EXPECT_EQ(photos->photoOf(u"st-8"_s), std::nullopt);
    // The counters still stand where the first two sheets left them, so neither the preview nor
    // the deletion navigated or picked again.
    EXPECT_EQ(navigations, 1);
    EXPECT_EQ(pickerCalls, 1);
}

TEST_F(DriverStudentPhotosTest, AnOwnerGoneWhileTheCropperIsOpenStillStoresThePhoto)
{
    putFile(u"st-2_1.jpg"_s);
    clockMs = 2000;
    chooseImage();
    NorvoImageCropper::setCropChooser([this](QWidget *, const QImage &, const NorvoImageCropOptions &) {
        // Destroys the owner in the middle of its own pick, so whatever the task does after the
        // cropper must not need the object any more.
        photos.reset(); // the home closed meanwhile
        return std::optional<QRect>(QRect(0, 0, 40, 40));
    });
    TaskWait::wait(photos->_pickStudentImage(window.get(), student(u"st-2"_s)));
    EXPECT_FALSE(photos);
    // The earlier st-2_1.jpg is gone and the new photo is there, so replacing the file works to
    // the end without the owner.
    EXPECT_EQ(folderFiles(), QStringList{u"st-2_2000.jpg"_s});
    EXPECT_EQ(barText(), QString()) << "no message about a home that has closed";
}

} // namespace
