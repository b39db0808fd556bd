// The archive's upload dialog against the stand-in and its media service, signed in as a real
// committee: a saved exam and its record, a failed upload that writes nothing and keeps the pages,
// the input refused before anything is sent, the teacher and course lists, the four ways it is
// opened, the notice about large pictures and the default school year.
#include "ui_fixture.h"
#include "widget_input.h"

#include "backend/json_codec.h"
#include "committee/exam_committee_clamped_text.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_question_image_picker.h"
#include "exam_questions/question_archive_upload_dialog.h"
#include "fixed_time_zone.h"
#include "local_backend/backend_probe.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace QuestionArchiveUploadDialogTests {

using Dialog = _QuestionArchiveUploadDialog;

const QString kPassword = u"archive-upload-pass-1"_s;
const QString kUploadRoute = u"/media/v1/upload"_s;

// Builds one entry of a teacher's assignments. The grade is the same throughout, so two entries
// can differ only in school, subject and section, and the section's id doubles as its name.
QJsonObject assignment(const QString &school, const QString &schoolName, const QString &subjectId,
                       const QString &subject, const QString &section)
{
    return {{"schoolId", school}, {"schoolName", schoolName}, {"subjectId", subjectId}, {"subject", subject},
            {"gradeId", "g5"},    {"gradeName", "الخامس"},     {"sectionId", section},   {"sectionName", section}};
}

// باسل teaches mathematics in two sections and science at مدرسة النور, and music at another school;
// سامر teaches Arabic at مدرسة النور.
QVariantMap basil()
{
    // The order of the assignments matters: mathsOfBasil reads the entry at index 1. Science
    // stands first on purpose, so a course list that merely followed this order would not match
    // the one the tests expect.
    return QJsonObject{
        {"uid", "t1"}, {"_documentId", "t1"}, {"fullName", "باسل"}, {"role", "teacher"},
        {"assignments", QJsonArray{assignment("s1", "مدرسة النور", "sci", "علوم", "أ"),
                                   assignment("s1", "مدرسة النور", "math", "رياضيات", "أ"),
                                   assignment("s1", "مدرسة النور", "math", "رياضيات", "ب"),
                                   assignment("s2", "مدرسة الأمل", "music", "موسيقى", "أ")}}}.toVariantMap();
}

QVariantMap samer()
{
    return QJsonObject{
        {"uid", "t2"}, {"_documentId", "t2"}, {"fullName", "سامر"}, {"role", "teacher"},
        {"assignments", QJsonArray{assignment("s1", "مدرسة النور", "ar", "عربي", "أ")}}}.toVariantMap();
}

_TeacherCourse mathsOfBasil()
{
    // Index 1 is mathematics in the first section. The course is derived by the same helper class
    // the application has for it, so it has the form the dialog expects from an opener.
    return ExamTeacherCourses::courseOf(basil().value(u"assignments"_s).toList().at(1).toMap());
}

// Makes a test picture of one colour, or of random pixels where noise asks for them. noise is the
// share of pixels replaced: 0 leaves the plain colour, 1.0 replaces every pixel, because
// generateDouble stays below 1. The fixed seed makes the same arguments give the same picture on
// each run.
QImage picture(int width, int height, QRgb colour, double noise = 0.0, quint32 seed = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    if (noise > 0) {
        QRandomGenerator random(seed);
        for (int y = 0; y < height; ++y) {
            // Format_RGB32 stores one 32-bit value per pixel, which is what allows a scan line to
            // be written as QRgb. The top byte is set to 0xff below because the format expects it
            // so.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                if (random.generateDouble() < noise)
                    line[x] = random.generate() | 0xff000000u;
        }
    }
    return image;
}

// The shown dialog's parts, found by name.
struct Shown
{
    QDialog *dialog = nullptr;
    Dialog *view = nullptr;

    // Looks a part up by object name at any depth, whether it is visible or not. A missing part is
    // recorded as a failure under its name. EXPECT is used because ASSERT can't be used in a
    // function that returns a value, so the test goes on with a null pointer.
    template <typename T>
    T *get(const QString &name) const
    {
        T *widget = dialog ? dialog->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QComboBox *teachers() const { return get<QComboBox>(u"questionArchiveUploadTeacher"_s); }
    QComboBox *courses() const { return get<QComboBox>(u"questionArchiveUploadCourse"_s); }
    QLineEdit *year() const { return get<QLineEdit>(u"questionArchiveUploadYear"_s); }
    QLineEdit *exam() const { return get<QLineEdit>(u"questionArchiveUploadExam"_s); }
    QPushButton *pick() const { return get<QPushButton>(u"questionArchiveUploadPick"_s); }
    QPushButton *save() const { return get<QPushButton>(u"questionArchiveUploadSave"_s); }
    QPushButton *cancel() const { return get<QPushButton>(u"questionArchiveUploadCancel"_s); }
    QString title() const { return get<QLabel>(u"dialogTitle"_s)->text(); }
    QStringList courseEntries() const
    {
        QStringList entries;
        for (int i = 0; i < courses()->count(); ++i)
            entries << courses()->itemText(i);
        return entries;
    }
};

// A committee of مدرسة النور signed in, the media service's pauses short, the picker answering
// with the files a test gives it.
class ArchiveUploadDialogTest : public UiTest
{
protected:
    // The order counts: the base fixture comes first, the account must exist before it can sign
    // in, and its uid is kept because fromHome reads the profile by it. The school s1 given here
    // is the one fromHome allows.
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        committeeUid = seedAccount(u"archive.upload.committee"_s, kPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"مدرسة النور"}}});
        signInAs(u"archive.upload.committee"_s, kPassword);
        // TearDown passes -1 for all three values, so only the second and third are changed here.
        ExamQuestionArchiveService::setUploadTimingForTests(-1, 1, 1);
        // Stands in for the file dialog. Each press of the pick button takes the next entry of
        // picks, and once picks is empty the answer is an empty list, as from a cancelled dialog.
        // The dialog must ask for many files at once.
        ExamQuestionImagePicker::setChooser([this](QWidget *, bool many) {
            EXPECT_TRUE(many);
            return picks.isEmpty() ? QStringList() : picks.takeFirst();
        });
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        window->show();
    }

    void TearDown() override
    {
        // The chooser holds a pointer to this fixture and the timing outlives it too, so both are
        // put back before anything else. The window goes before the base fixture is torn down,
        // since it is the parent of the dialogs opened here.
        ExamQuestionImagePicker::setChooser({});
        ExamQuestionArchiveService::setUploadTimingForTests(-1, -1, -1);
        window.reset();
        UiTest::TearDown();
    }

    // Arguments as from the archive home: teachers to choose from, but no teacher or course fixed.
    // Only s1 is allowed, so the teacher's music course at s2 must not be offered. The profile is
    // the stored user record, from which the saved record's creator is later checked.
    Dialog::Arguments fromHome(QList<QVariantMap> teachers) const
    {
        Dialog::Arguments arguments;
        arguments.profile = stored(u"users"_s, committeeUid);
        arguments.allowedSchoolIds = {u"s1"_s};
        arguments.teachers = std::move(teachers);
        return arguments;
    }

    // Arguments with teacher and course already fixed. The same teacher is also the only one in
    // the list, so list and fixed choice agree.
    Dialog::Arguments forCourse() const
    {
        Dialog::Arguments arguments = fromHome({basil()});
        arguments.teacher = basil();
        arguments.course = mathsOfBasil();
        return arguments;
    }

    // Opens the dialog; its answer lands in answer.
    Shown open(Dialog::Arguments arguments)
    {
        // Cleared first because a test may open the dialog twice, and the answer of the first
        // would otherwise end the wait for the second.
        answer.reset();
        // Opening is asynchronous: the task ends only when the dialog is closed, so it can't be
        // waited for here. The window is the context object, so no answer is written into the
        // fixture once the window is gone.
        QCoro::connect(Dialog::open(window.get(), std::move(arguments)), window.get(),
                       [this](bool saved) { answer = saved; });
        Shown shown;
        // The lambda both searches and stores the result, so shown.dialog is set as soon as the
        // wait succeeds and stays null if it runs out.
        EXPECT_TRUE(waitUntil([&] {
            return (shown.dialog = NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s)) != nullptr;
        }));
        if (shown.dialog)
            shown.view = shown.dialog->findChild<Dialog *>();
        EXPECT_NE(shown.view, nullptr);
        return shown;
    }

    // The notice's text, after checking its title and button and pressing it.
    static QString notice()
    {
        QDialog *shown = nullptr;
        // When no notice appears a marker text is returned, so the caller's comparison fails with
        // a readable message instead of the test crashing on a null dialog.
        if (!waitUntil([&] { return (shown = NorvoDialogs::findOpen(u"questionArchiveUploadNotice"_s)) != nullptr; }))
            return u"<no notice>"_s;
        EXPECT_EQ(shown->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تنبيه"_s);
        auto *ok = shown->findChild<QPushButton *>(u"dialogButton0"_s);
        EXPECT_EQ(ok->text(), u"حسنًا"_s);
        const QString text = shown->findChild<QLabel *>(u"dialogText"_s)->text();
        tap(ok);
        // Waits until the notice has gone, so that a later search by the same name can't find this
        // one again.
        EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"questionArchiveUploadNotice"_s) == nullptr; }));
        return text;
    }

    // Chooses an entry as a user would. setCurrentIndex does not emit activated, which Qt keeps
    // for choices made by the user, so the signal is sent by hand.
    static void choose(QComboBox *list, int index)
    {
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    // Writes the picture as PNG, which is lossless, into the temporary folder and returns its full
    // path. The tests compare these paths with pickedFiles.
    QString file(const QString &name, const QImage &image)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The stored archive records, read past the procedures: id to data.
    static QVariantMap storedArchive()
    {
        // jsonb_object_agg gives NULL over no rows, so coalesce turns an empty table into an empty
        // object. Tests can then use isEmpty to show that nothing was written.
        return NorvoJson::parse(BackendProbe::sql("SELECT coalesce(jsonb_object_agg(document_id, data), '{}')::text "
                                                  "FROM norvo_local.exam_question_archive"))
            .toMap();
    }

    static QList<QJsonObject> acceptedUploads()
    {
        QList<QJsonObject> accepted;
        for (const QJsonValue &request : StandIn::mediaRequests())
            if (request[u"status"_s].toInt() == 200)
                accepted << request.toObject();
        return accepted;
    }

    // The log holds the body as base64 text. Decoded, it is the exact bytes that were sent, so
    // their count can be compared with sizeBytes in the record.
    static QByteArray bodyOf(const QJsonObject &request)
    {
        return QByteArray::fromBase64(request[u"body"_s].toString().toLatin1());
    }

    QTemporaryDir dir;
    QString committeeUid;
    // One inner list for each time the picker opens, used up from the front. An empty inner list
    // is a cancelled pick.
    QList<QStringList> picks;
    std::unique_ptr<QWidget> window;
    // Empty while the dialog is open, true after a save, false after a cancel. A failed save must
    // leave it empty.
    std::optional<bool> answer;
};

TEST_F(ArchiveUploadDialogTest, SavesOneRecordWithThePagesInPickOrder)
{
    // The pictures differ in size and colour so that an uploaded page can be recognised by its
    // dimensions. The first has a space and an Arabic digit in its name, which must survive into
    // the record.
    const QString first = file(u"ورقة ١.png"_s, picture(300, 400, qRgb(200, 30, 30)));
    const QString second = file(u"second.png"_s, picture(500, 300, qRgb(30, 200, 30)));
    const QString third = file(u"third.png"_s, picture(200, 200, qRgb(30, 30, 200)));
    picks = {{first, second, third}, {first}}; // a second pick adds after the first; a file twice counts twice
    const Shown shown = open(forCourse());
    tap(shown.pick());
    tap(shown.pick());
    ASSERT_EQ(shown.view->pickedFiles(), (QStringList{first, second, third, first}));
    EXPECT_EQ(shownText(shown.dialog, u"questionArchiveUploadPickedCount"_s), u"تم اختيار 4 صفحة لهذا الامتحان"_s);
    // The blanks and the tab around both texts must not reach the record, which is expected to
    // hold 2024-2025 and the bare exam name.
    shown.year()->setText(u"  2024-2025 \t"_s);
    shown.exam()->setText(u" نصف السنة "_s);

    // The first page's answer comes late: meanwhile nothing can start a second save, pick or removal.
    StandIn::delayNext(kUploadRoute, 1, 3000, "PUT");
    tap(shown.save());
    ASSERT_TRUE(waitUntil([&] {
        return shownText(shown.dialog, u"questionArchiveUploadProgressText"_s) == u"ضغط ورفع الصورة 1 من 4"_s;
    }));
    EXPECT_TRUE(shown.view->isSaving());
    EXPECT_NE(findShown<QProgressBar>(shown.dialog, u"questionArchiveUploadProgress"_s), nullptr);
    // The casts give the list one element type, since the compiler can't deduce one from different
    // pointer types. The remove button of row 0 stands for those of all rows.
    for (QWidget *control : {static_cast<QWidget *>(shown.save()), static_cast<QWidget *>(shown.cancel()),
                             static_cast<QWidget *>(shown.pick()),
                             findShown<QWidget>(shown.dialog, u"questionArchiveUploadPageRemove0"_s)})
    {
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(shown.year()->isReadOnly());

    // A long limit, because four pages are compressed and uploaded and the first answer is held
    // back.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 120000));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s), nullptr);

    const QVariantMap archive = storedArchive();
    ASSERT_EQ(archive.size(), 1);
    EXPECT_TRUE(archive.firstKey().startsWith(u"question_archive_"_s));
    const QVariantMap record = archive.first().toMap();
    // Pages are expected to be uploaded one after another in pick order, so upload i, image i of
    // the record, names i and sizes i all belong together. The first file was picked twice and so
    // is uploaded twice, giving four uploads from three files.
    const QList<QJsonObject> uploads = acceptedUploads();
    ASSERT_EQ(uploads.size(), 4);
    const QVariantList images = record.value(u"images"_s).toList();
    ASSERT_EQ(images.size(), 4);
    EXPECT_EQ(record.value(u"imageCount"_s).toInt(), 4);
    // The suffix becomes .jpg because the pages are sent compressed, while the rest of the name
    // stays as picked.
    const QStringList names{u"ورقة ١.jpg"_s, u"second.jpg"_s, u"third.jpg"_s, u"ورقة ١.jpg"_s};
    const QList<QSize> sizes{{300, 400}, {500, 300}, {200, 200}, {300, 400}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap image = images.at(i).toMap();
        // A QVariantMap returns its keys sorted, so this comparison is independent of how the
        // record was written and also fails on a key too many.
        EXPECT_EQ(image.keys(), (QStringList{u"key"_s, u"name"_s, u"sizeBytes"_s, u"url"_s}));
        EXPECT_EQ(image.value(u"name"_s).toString(), names.at(i));
        // The size in the record is that of the bytes sent, not of the PNG that was picked.
        EXPECT_EQ(image.value(u"sizeBytes"_s).toLongLong(), bodyOf(uploads.at(i)).size());
        EXPECT_FALSE(image.value(u"url"_s).toString().isEmpty());
        EXPECT_EQ(QImage::fromData(bodyOf(uploads.at(i))).size(), sizes.at(i));
    }
    // Teacher, school, subject and grade come from the course the dialog was opened for, year and
    // exam from the trimmed fields, and the creator from the signed-in committee's profile.
    const QVariantMap expected{
        {u"schoolId"_s, u"s1"_s},          {u"schoolName"_s, u"مدرسة النور"_s}, {u"subjectId"_s, u"math"_s},
        {u"subjectName"_s, u"رياضيات"_s},  {u"gradeId"_s, u"g5"_s},           {u"gradeName"_s, u"الخامس"_s},
        {u"teacherUid"_s, u"t1"_s},        {u"teacherName"_s, u"باسل"_s},      {u"academicYear"_s, u"2024-2025"_s},
        {u"examLabel"_s, u"نصف السنة"_s},  {u"createdByUid"_s, committeeUid}, {u"createdByName"_s, u"لجنة النور"_s}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(record.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    // The time is stored as UTC text in ISO form. On a new record both times must be the same
    // text, so a list sorted by either places it alike.
    const QString createdAt = record.value(u"createdAt"_s).toString();
    EXPECT_TRUE(createdAt.endsWith(u'Z')) << createdAt.toStdString();
    EXPECT_TRUE(QDateTime::fromString(createdAt, Qt::ISODateWithMs).isValid()) << createdAt.toStdString();
    EXPECT_EQ(record.value(u"updatedAt"_s).toString(), createdAt);
}

TEST_F(ArchiveUploadDialogTest, ASecondUploadFailingWritesNothingAndKeepsEveryPageForANewTry)
{
    const QString first = file(u"a.png"_s, picture(320, 240, qRgb(90, 90, 20)));
    const QString second = file(u"b.png"_s, picture(240, 320, qRgb(20, 90, 90)));
    picks = {{first, second}};
    Dialog::Arguments arguments = forCourse();
    arguments.examLabel = u"الشهر الأول"_s;
    const Shown shown = open(arguments);
    tap(shown.pick());
    // Remembers the default year the dialog filled in, to show after the failure that the field
    // was not reset.
    const QString year = shown.year()->text();

    // The first page is stored; every attempt of the second is refused.
    StandIn::delayNext(kUploadRoute, 1, 1, "PUT");
    // The tiny delay above takes the first upload, so the three failures fall on the attempts for
    // the second page. That makes 1 + 3 = 4 requests in the log, of which one is accepted, as
    // checked below.
    StandIn::failNext(kUploadRoute, 3, 500, "PUT");
    tap(shown.save());
    const QString message = notice();
    EXPECT_TRUE(message.startsWith(u"تعذر حفظ الأرشيف: فشل رفع الصورة إلى خدمة الصور بعد 3 محاولات. "_s))
        << message.toStdString();

    // No record may exist that names only some of the pages, so the write has to wait until the
    // last upload has succeeded.
    EXPECT_TRUE(storedArchive().isEmpty());
    EXPECT_EQ(acceptedUploads().size(), 1); // the first page stays in the media service, unreferenced
    EXPECT_EQ(StandIn::mediaRequests().size(), 4);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s), shown.dialog);
    EXPECT_FALSE(shown.view->isSaving());
    EXPECT_EQ(shown.view->pickedFiles(), (QStringList{first, second}));
    EXPECT_EQ(shown.year()->text(), year);
    EXPECT_EQ(shown.exam()->text(), u"الشهر الأول"_s);
    EXPECT_TRUE(shown.save()->isEnabled());
    EXPECT_TRUE(shown.pick()->isEnabled());
    EXPECT_TRUE(shown.cancel()->isEnabled());
    EXPECT_FALSE(shown.year()->isReadOnly());
    EXPECT_EQ(findShown<QProgressBar>(shown.dialog, u"questionArchiveUploadProgress"_s), nullptr);
    // Read through get, which finds the label even when it is hidden. The text itself must be
    // cleared, or the next save would start with the old progress.
    EXPECT_EQ(shown.get<QLabel>(u"questionArchiveUploadProgressText"_s)->text(), QString());

    // Saving again uploads both pages again.
    tap(shown.save());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 120000));
    EXPECT_TRUE(*answer);
    const QList<QJsonObject> uploads = acceptedUploads();
    // Counted over both tries: one page accepted in the first and two in the second.
    ASSERT_EQ(uploads.size(), 3);
    const QVariantMap archive = storedArchive();
    ASSERT_EQ(archive.size(), 1);
    const QVariantList images = archive.first().toMap().value(u"images"_s).toList();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images.at(0).toMap().value(u"name"_s).toString(), u"a.jpg"_s);
    EXPECT_EQ(images.at(1).toMap().value(u"name"_s).toString(), u"b.jpg"_s);
    // Index 1 is the first page of the second try. The record must refer to that new upload and
    // not to the one left over at index 0.
    EXPECT_EQ(images.at(0).toMap().value(u"sizeBytes"_s).toLongLong(), bodyOf(uploads.at(1)).size());
}

TEST_F(ArchiveUploadDialogTest, AFailedWriteOfTheRecordIsShownAndKeepsTheDialogEditing)
{
    picks = {{file(u"only.png"_s, picture(200, 100, qRgb(10, 10, 10)))}};
    Dialog::Arguments arguments = forCourse();
    arguments.examLabel = u"نصف السنة"_s;
    const Shown shown = open(arguments);
    tap(shown.pick());
    // Only the write of the record fails, after the page has been uploaded. This is the other half
    // of a save, so one upload is accepted while the archive stays empty.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_question_archive_write"_s, 1, 500);
    tap(shown.save());
    EXPECT_TRUE(notice().startsWith(u"تعذر حفظ الأرشيف: "_s));
    EXPECT_TRUE(storedArchive().isEmpty());
    EXPECT_EQ(acceptedUploads().size(), 1);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(shown.view->pickedFiles().size(), 1);
    EXPECT_TRUE(shown.save()->isEnabled());
}

// --- Input refused before anything is sent

struct Refusal
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char *name;
    int teachers;         // 1: باسل alone, 2: باسل and سامر, from the archive home
    bool chooseCourse;    // choose باسل's first course
    QString year;
    QString exam;
    bool pickPage;
    QString message;
};
// Lets GoogleTest print the case by its name in a failure message.
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

class ArchiveUploadDialogRefusal : public ArchiveUploadDialogTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ArchiveUploadDialogRefusal, ShowsItsNoticeAndSendsNothing)
{
    const Refusal &c = GetParam();
    picks = {{file(u"page.png"_s, picture(100, 100, qRgb(1, 2, 3)))}};
    // A single teacher is preselected and fills the course list; with two, nothing is chosen. That
    // is how the case without a teacher differs from the one without a course.
    const Shown shown = open(fromHome(c.teachers == 1 ? QList<QVariantMap>{basil()} : QList<QVariantMap>{basil(), samer()}));
    // Works only with one teacher, since the course list is empty until a teacher is selected.
    if (c.chooseCourse)
        choose(shown.courses(), 0);
    shown.year()->setText(c.year);
    shown.exam()->setText(c.exam);
    if (c.pickPage)
        tap(shown.pick());

    tap(shown.save());
    EXPECT_EQ(notice(), c.message);
    EXPECT_TRUE(StandIn::mediaRequests().isEmpty());
    EXPECT_TRUE(storedArchive().isEmpty());
    EXPECT_EQ(NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s), shown.dialog);
    EXPECT_FALSE(shown.view->isSaving());
    EXPECT_TRUE(shown.save()->isEnabled());
    // The refused text stays exactly as typed: the year of three blanks is still three blanks, so
    // trimming is done for the check and not in the field.
    EXPECT_EQ(shown.year()->text(), c.year);
}

// Each row lacks something needed at one step and is valid in the rest, so the message shows which
// check refused it. A missing teacher and a missing course share one message.
INSTANTIATE_TEST_SUITE_P(Inputs, ArchiveUploadDialogRefusal, ::testing::Values(
    Refusal{"NoTeacher", 2, false, u"2024-2025"_s, u"نصف السنة"_s, true, u"اختر المدرس والمادة/الصف"_s},
    Refusal{"NoCourse", 1, false, u"2024-2025"_s, u"نصف السنة"_s, true, u"اختر المدرس والمادة/الصف"_s},
    Refusal{"YearOfBlanks", 1, true, u"   "_s, u"نصف السنة"_s, true, u"اكتب السنة الدراسية واسم الامتحان"_s},
    Refusal{"NoExamName", 1, true, u"2024-2025"_s, u" \t"_s, true, u"اكتب السنة الدراسية واسم الامتحان"_s},
    Refusal{"NoPage", 1, true, u"2024-2025"_s, u"نصف السنة"_s, false, u"اختر صورة واحدة على الأقل"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Teachers and courses

TEST_F(ArchiveUploadDialogTest, OneLoadedTeacherIsPreselectedAndTwoLeaveTheChoiceOpen)
{
    {
        const Shown one = open(fromHome({basil()}));
        EXPECT_EQ(one.teachers()->currentText(), u"باسل"_s);
        EXPECT_TRUE(one.teachers()->isEnabled());
        ASSERT_TRUE(one.view->selectedTeacher().has_value());
        EXPECT_EQ(one.view->selectedTeacher()->value(u"uid"_s).toString(), u"t1"_s);
        // Four assignments give two courses: music falls away with its school, and the two
        // sections of mathematics become one.
        EXPECT_EQ(one.courses()->count(), 2);
        // The teacher is preselected but the course is not, even though the list is filled. The
        // user has to choose it.
        EXPECT_EQ(one.courses()->currentIndex(), -1);
        // The first dialog must be closed before the second opens, because open finds its dialog
        // by a name both share. Cancelling answers false.
        tap(one.cancel());
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
    }
    const Shown two = open(fromHome({basil(), samer()}));
    EXPECT_EQ(two.teachers()->count(), 2);
    EXPECT_EQ(two.teachers()->currentIndex(), -1);
    EXPECT_FALSE(two.view->selectedTeacher().has_value());
    EXPECT_EQ(two.courses()->count(), 0);
}

TEST_F(ArchiveUploadDialogTest, ChangingTheTeacherClearsTheCourseAndOffersOnlyTheCommitteesSchools)
{
    const Shown shown = open(fromHome({basil(), samer()}));
    choose(shown.teachers(), 0);
    // Two sections of mathematics make one course; music at the other school is not offered.
    EXPECT_EQ(shown.courseEntries(), (QStringList{u"رياضيات • الخامس • مدرسة النور"_s, u"علوم • الخامس • مدرسة النور"_s}));
    // Index 1 is science. Choosing something other than the first entry makes sure the selection
    // follows the index.
    choose(shown.courses(), 1);
    ASSERT_TRUE(shown.view->selectedCourse().has_value());
    EXPECT_EQ(shown.view->selectedCourse()->subjectName, u"علوم"_s);
    EXPECT_EQ(shown.courses()->currentText(), u"علوم • الخامس • مدرسة النور"_s);

    // The selected course belongs to the former teacher. If it were kept, a record could pair one
    // teacher with another's subject, so both the selection and the list's index must be empty.
    choose(shown.teachers(), 1);
    EXPECT_EQ(shown.view->selectedTeacher()->value(u"uid"_s).toString(), u"t2"_s);
    EXPECT_FALSE(shown.view->selectedCourse().has_value());
    EXPECT_EQ(shown.courses()->currentIndex(), -1);
    EXPECT_EQ(shown.courseEntries(), (QStringList{u"عربي • الخامس • مدرسة النور"_s}));
}

TEST_F(ArchiveUploadDialogTest, ACommitteeWithoutSchoolsIsOfferedNoCourse)
{
    Dialog::Arguments arguments = fromHome({basil()});
    // An empty list means that no school is allowed, not that the filter is off. The only teacher
    // is still preselected, yet none of his courses appears.
    arguments.allowedSchoolIds.clear();
    const Shown shown = open(arguments);
    EXPECT_EQ(shown.courses()->count(), 0);
}

// --- The four ways it is opened

struct Opening
{
    const char *name;
    // True opens the dialog with teacher and course fixed, false with two teachers to choose from.
    bool forCourse;
    QString year;
    QString exam;
    // The two locks also decide the title: none gives the general one, the year alone the one for
    // the same year, and both the one for adding pages to the same exam.
    bool lockYear;
    bool lockExam;
    QString title;
};
void PrintTo(const Opening &c, std::ostream *os) { *os << c.name; }

class ArchiveUploadDialogOpening : public ArchiveUploadDialogTest, public ::testing::WithParamInterface<Opening> {};

TEST_P(ArchiveUploadDialogOpening, LocksWhatTheOpenerFixed)
{
    const Opening &c = GetParam();
    Dialog::Arguments arguments = c.forCourse ? forCourse() : fromHome({basil(), samer()});
    arguments.academicYear = c.year;
    arguments.examLabel = c.exam;
    arguments.lockAcademicYear = c.lockYear;
    arguments.lockExamLabel = c.lockExam;
    const Shown shown = open(arguments);

    EXPECT_EQ(shown.title(), c.title);
    // A fixed teacher and course disable the lists, while a fixed year or exam makes its field
    // read-only. The two kinds of lock are independent, as the case with a course but open text
    // fields shows.
    EXPECT_EQ(shown.teachers()->isEnabled(), !c.forCourse);
    EXPECT_EQ(shown.courses()->isEnabled(), !c.forCourse);
    EXPECT_EQ(shown.year()->isReadOnly(), c.lockYear);
    EXPECT_EQ(shown.exam()->isReadOnly(), c.lockExam);
    if (c.forCourse) {
        EXPECT_EQ(shown.teachers()->currentText(), u"باسل"_s);
        EXPECT_EQ(shown.courses()->currentText(), u"رياضيات • الخامس • مدرسة النور"_s);
    }
    // A year from the opener is shown trimmed, so " 2023-2024 " appears as 2023-2024. Without one
    // the field holds the default for today's local date, worked out here from the application's
    // own clock.
    if (!c.year.isEmpty())
        EXPECT_EQ(shown.year()->text(), c.year.trimmed());
    else
        EXPECT_EQ(shown.year()->text(), Dialog::_defaultAcademicYear(NorvoClock::now().toLocalTime().date()));
    EXPECT_EQ(shown.exam()->text(), c.exam.trimmed());

    tap(shown.cancel());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

INSTANTIATE_TEST_SUITE_P(Openers, ArchiveUploadDialogOpening, ::testing::Values(
    Opening{"ArchiveHome", false, {}, {}, false, false, u"رفع أسئلة سابقة"_s},
    Opening{"AddQuestions", true, {}, {}, false, false, u"رفع أسئلة سابقة"_s},
    Opening{"AddForOneYear", true, u" 2023-2024 "_s, {}, true, false, u"إضافة أسئلة لنفس السنة"_s},
    Opening{"AddPagesToOneExam", true, u"2023-2024"_s, u" الشهر الأول "_s, true, true,
            u"إضافة صفحة/صور لنفس الامتحان"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Pages

TEST_F(ArchiveUploadDialogTest, LargePicturesAreCountedInANoticeAndARemovedRowLeavesTheOthersInOrder)
{
    // Random pixels do not compress: each of these two is over 5 MiB as PNG.
    const QString large1 = file(u"large1.png"_s, picture(1400, 1300, qRgb(0, 0, 0), 1.0, 11));
    const QString small = file(u"small.png"_s, picture(100, 100, qRgb(9, 9, 9)));
    const QString large2 = file(u"large2.png"_s, picture(1400, 1300, qRgb(0, 0, 0), 1.0, 12));
    // Checks the premise of the test. 1400 x 1300 pixels with three random bytes each are
    // 5,460,000 bytes, not far above 5 MiB (5,242,880), so a smaller picture could fall below the
    // limit.
    ASSERT_GT(QFileInfo(large1).size(), Dialog::largePictureBytes);
    ASSERT_GT(QFileInfo(large2).size(), Dialog::largePictureBytes);
    picks = {{large1, small, large2}};
    const Shown shown = open(forCourse());
    tap(shown.pick());
    // Two of the three files are counted. The notice only informs: all three pages are added, the
    // large ones included.
    EXPECT_EQ(notice(), u"2 صورة أكبر من 5 MB وسيتم ضغطها تلقائياً عند الرفع"_s);
    EXPECT_EQ(shown.view->pickedFiles(), (QStringList{large1, small, large2}));

    // Removes the middle row. The numbers in the object names follow the position, so the former
    // row 2 becomes row 1 and no row 2 may be left.
    auto *remove = findShown<QPushButton>(shown.dialog, u"questionArchiveUploadPageRemove1"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), u"إزالة"_s);
    tap(remove);
    EXPECT_EQ(shown.view->pickedFiles(), (QStringList{large1, large2}));
    ASSERT_TRUE(waitUntil([&] { return !findShown<QWidget>(shown.dialog, u"questionArchiveUploadPageRow2"_s); }));
    const auto *firstName = findShown<ExamCommitteeClampedText>(shown.dialog, u"questionArchiveUploadPageName0"_s);
    const auto *secondName = findShown<ExamCommitteeClampedText>(shown.dialog, u"questionArchiveUploadPageName1"_s);
    ASSERT_TRUE(firstName && secondName);
    EXPECT_TRUE(firstName->isVisible() && secondName->isVisible()); // rows added to a shown dialog are on screen
    EXPECT_EQ(firstName->text(), u"large1.png"_s);
    EXPECT_EQ(secondName->text(), u"large2.png"_s);
    EXPECT_EQ(shownText(shown.dialog, u"questionArchiveUploadPickedCount"_s), u"تم اختيار 2 صفحة لهذا الامتحان"_s);
    EXPECT_TRUE(StandIn::mediaRequests().isEmpty());

    // A pick of small pictures only, or a cancelled pick, shows no notice and changes nothing else.
    picks = {{small}, {}};
    tap(shown.pick());
    tap(shown.pick());
    // The two large pages are still in the list, so this also shows that the notice counts only
    // the files of the latest pick.
    EXPECT_EQ(NorvoDialogs::findOpen(u"questionArchiveUploadNotice"_s), nullptr);
    EXPECT_EQ(shown.view->pickedFiles(), (QStringList{large1, large2, small}));
}

// --- The default school year

struct YearCase
{
    const char *name;
    QDateTime utc; // now
    QString year;
};
void PrintTo(const YearCase &c, std::ostream *os) { *os << c.name; }

class ArchiveUploadDialogYear : public ::testing::TestWithParam<YearCase>
{
protected:
    // The clock's source is shared by the whole program. Without this, later tests would go on
    // seeing the fixed day.
    void TearDown() override { NorvoClock::setSource(nullptr); }
    FixedTimeZone zone; // three hours ahead of UTC
};

TEST_P(ArchiveUploadDialogYear, StartsInSeptemberOfTheLocalCalendar)
{
    // The clock's source answers in microseconds, hence the factor of 1000. It must be set before
    // the dialog is built, because the constructor already fills in the year.
    const qint64 micros = GetParam().utc.toMSecsSinceEpoch() * 1000;
    NorvoClock::setSource([micros] { return micros; });
    // Built directly and never shown: the default year needs neither a window nor a signed-in
    // account, which is why this suite does without the larger fixture.
    Dialog view(Dialog::Arguments{});
    EXPECT_EQ(view.findChild<QLineEdit *>(u"questionArchiveUploadYear"_s)->text(), GetParam().year);
}

// From September on the school year runs from this year to the next, before that from last year to
// this one. May 2025 gives 2024-2025 and October 2025 gives 2025-2026. With the zone three hours
// ahead, 22:30 UTC on 31 August is 01:30 on 1 September, so the new year has begun.
INSTANTIATE_TEST_SUITE_P(Days, ArchiveUploadDialogYear, ::testing::Values(
    YearCase{"LastOfAugust", QDateTime(QDate(2025, 8, 31), QTime(12, 0), Qt::UTC), u"2024-2025"_s},
    YearCase{"FirstOfSeptember", QDateTime(QDate(2025, 9, 1), QTime(12, 0), Qt::UTC), u"2025-2026"_s},
    // Still 31 August in UTC, already 1 September here.
    YearCase{"FirstOfSeptemberLocally", QDateTime(QDate(2025, 8, 31), QTime(22, 30), Qt::UTC), u"2025-2026"_s},
    YearCase{"May", QDateTime(QDate(2025, 5, 10), QTime(9, 0), Qt::UTC), u"2024-2025"_s},
    YearCase{"October", QDateTime(QDate(2025, 10, 10), QTime(9, 0), Qt::UTC), u"2025-2026"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The picker offers only what the upload can decode: each pattern names a type the installed image
// readers take, and no catch-all lets in a file the save then refuses.
TEST(ArchivePictureFilter, OffersOnlyReadableTypes)
{
    // Qt separates several filters with two semicolons, so their absence means there is a single
    // filter and no second entry for all files.
    const QString filter = ExamQuestionImagePicker::pictureFilter();
    EXPECT_FALSE(filter.contains(u";;"_s)) << filter.toStdString();
    EXPECT_FALSE(filter.contains(u"(*)"_s)) << filter.toStdString();
    const qsizetype open = filter.indexOf(u'(');
    ASSERT_GT(open, 0);
    // Takes what stands between the brackets: a filter such as "Pictures (*.jpg *.png)" gives the
    // patterns *.jpg and *.png. chopped drops the closing bracket, which therefore has to be the
    // last character.
    const QStringList patterns = filter.mid(open + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
    EXPECT_TRUE(patterns.contains(u"*.jpg"_s) && patterns.contains(u"*.png"_s)) << filter.toStdString();
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QString &pattern : patterns) {
        // Drops the leading "*." so that *.png becomes png, the form in which Qt lists its
        // formats. The short spellings jpg and tif are then looked up under the longer name of the
        // same format.
        QByteArray suffix = pattern.mid(2).toLatin1();
        if (suffix == "jpg")
            suffix = "jpeg";
        if (suffix == "tif")
            suffix = "tiff";
        EXPECT_TRUE(readable.contains(suffix)) << pattern.toStdString();
    }
}

} // namespace QuestionArchiveUploadDialogTests
