// Lesson photos against the stand-in as a signed-in teacher: the photo dialog on the lesson plan
// screen, sending to the media service, the record and the students' notice, deleting, the photo
// cards and their view, the sending time, and who may write, read and delete the photo records.
#include "plans/lesson_media_dialog.h"
#include "plans/lesson_media_service.h"
#include "plans/lesson_plan_page.h"
#include "plans/teacher_media_section.h"

#include "services/firestore/timestamp.h"
#include "services/norvo_firestore_compat.h"
#include "student/pages/lesson_photo_viewer.h"
#include "support/captured_log.h"
#include "support/fixed_time_zone.h"
#include "support/widget_input.h"
#include "timetables/timetables_fixture.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_picker.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kPhotoPassword = u"photo-pass-1"_s;
const QString kPhotoGrade = u"الخامس"_s;

QVariant photoTime(const QString &text)
{
    return QVariant::fromValue(*Timestamp::parse(text));
}

QByteArray photoPng(int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x7D, 0x6B));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An image in the public lesson photo bucket, stored with the service key; its public address.
QString storePhoto(const QString &name, const QByteArray &bytes = photoPng())
{
    StandIn::Request r;
    r.method = "POST";
    r.path = u"/storage/v1/object/lesson-media/"_s + name;
    r.body = bytes;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    r.headers = {{"content-type", "image/png"}, {"x-upsert", "true"}};
    const StandIn::HttpResult result = StandIn::http(r);
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    return StandIn::env().url + u"/storage/v1/object/public/lesson-media/"_s + name;
}

QueryDocumentSnapshot photoRecord(const QString &id, QVariantMap data)
{
    return QueryDocumentSnapshot(NorvoFirestoreCompat::instance().collection(u"lesson_media"_s).doc(id), std::move(data));
}

} // namespace

// --- the sending time -------------------------------------------------------------------------

struct SendingTimeCase
{
    const char *name;
    std::function<QVariant()> value;
    QString text;
    friend void PrintTo(const SendingTimeCase &c, std::ostream *os) { *os << c.name; }
};

class LessonPhotoSendingTime : public ::testing::TestWithParam<SendingTimeCase>
{
};

TEST_P(LessonPhotoSendingTime, ReadsAsLocalTimeOnATwelveHourDial)
{
    const FixedTimeZone zone; // UTC+3
    EXPECT_EQ(_TeacherMediaSection::sendingTimeText(GetParam().value()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LessonPhotoSendingTime,
    ::testing::Values(
        SendingTimeCase{"BeforeNoon", [] { return photoTime(u"2026-03-05T06:07:00Z"_s); }, u"2026/3/5 - 9:07 ص"_s},
        SendingTimeCase{"Noon", [] { return photoTime(u"2026-03-05T09:00:00Z"_s); }, u"2026/3/5 - 12:00 م"_s},
        SendingTimeCase{"Midnight", [] { return photoTime(u"2026-03-04T21:00:00Z"_s); }, u"2026/3/5 - 12:00 ص"_s},
        SendingTimeCase{"AfterNoon", [] { return photoTime(u"2026-03-05T10:05:00Z"_s); }, u"2026/3/5 - 1:05 م"_s},
        SendingTimeCase{"LastMinute", [] { return photoTime(u"2026-11-12T20:59:00Z"_s); }, u"2026/11/12 - 11:59 م"_s},
        SendingTimeCase{"UtcTextIntoTheNextYear", [] { return QVariant(u"2026-12-31T21:30:00Z"_s); },
                        u"2027/1/1 - 12:30 ص"_s},
        SendingTimeCase{"TextWithoutZoneIsLocal", [] { return QVariant(u"2026-03-05 13:05"_s); }, u"2026/3/5 - 1:05 م"_s},
        SendingTimeCase{"UnreadableText", [] { return QVariant(u"أمس"_s); }, u""_s},
        SendingTimeCase{"EmptyText", [] { return QVariant(u""_s); }, u""_s},
        SendingTimeCase{"Number", [] { return QVariant(1772690820); }, u""_s},
        SendingTimeCase{"Missing", [] { return QVariant(); }, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the students' notice -------------------------------------------------------------------

// A teacher of s1 and s2, teaching mathematics in section sec-a and science in sec-b of the fifth
// grade of s1, and the students of that grade: section sec-a ("أ") with two records of one
// account, one without an account and one whose id is padded; a student of another section of the
// same name, one of section sec-b without an account, one of sec-a in another grade.
class LessonPhotoSchoolTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"name"_s, u"مدرسة الأمل"_s}});
        StandIn::seedDocument(u"grades"_s, u"g5"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, kPhotoGrade}});
        StandIn::seedDocument(u"grades"_s, u"g6"_s, {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"السادس"_s}});
        const auto assignment = [](const QString &sectionId, const QString &subjectId, const QString &subject) {
            return QJsonObject{{u"schoolId"_s, u"s1"_s}, {u"gradeName"_s, kPhotoGrade}, {u"sectionId"_s, sectionId},
                               {u"subjectId"_s, subjectId}, {u"subject"_s, subject}};
        };
        teacherUid = seedAccount(u"photo.teacher"_s, kPhotoPassword,
                                 {{u"role"_s, u"teacher"_s},
                                  {u"fullName"_s, u"أ. سعاد"_s},
                                  {u"schoolIds"_s, QJsonArray{"s1", "s2"}},
                                  {u"assignments"_s, QJsonArray{assignment(u"sec-a"_s, u"math"_s, u"رياضيات"_s),
                                                                assignment(u"sec-b"_s, u"sci"_s, u"علوم"_s)}}});
        student(u"st1"_s, u"sec-a"_s, u"أ"_s, u"u1"_s, u"سارة"_s);
        student(u"st2"_s, u"sec-a"_s, u"أ"_s, u" u1 "_s, u"سارة (سجل ثان)"_s);
        student(u"st3"_s, u"sec-a"_s, u"أ"_s, QString(), u"ليلى"_s);
        student(u"st4"_s, u" sec-a "_s, u"أ"_s, u"u5"_s, u"هدى"_s);
        student(u"st5"_s, u"sec-z"_s, u"أ"_s, u"u6"_s, u"منى"_s);
        student(u"st6"_s, u"sec-b"_s, u"ب"_s, QString(), u"ريم"_s);
        student(u"st7"_s, u"sec-a"_s, u"أ"_s, u"u7"_s, u"نور"_s, u"السادس"_s);
        for (const QString uid : {u"u1"_s, u"u5"_s, u"u6"_s, u"u7"_s})
            seedUser(uid, {{u"role"_s, u"student"_s}, {u"schoolId"_s, u"s1"_s}});
    }

    static void student(const QString &id, const QString &sectionId, const QString &sectionName,
                        const QString &userUid, const QString &name, const QString &grade = kPhotoGrade)
    {
        QJsonObject data{{u"schoolId"_s, u"s1"_s},
                         {u"gradeName"_s, grade},
                         {u"sectionId"_s, sectionId},
                         {u"sectionName"_s, sectionName},
                         {u"fullName"_s, name}};
        if (!userUid.isNull())
            data.insert(u"userUid"_s, userUid);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    void signIn() { signInAs(u"photo.teacher"_s, kPhotoPassword); }

    // The notice of a photo of the subject to a section of the fifth grade of s1.
    void sendNotice(const QString &destinationKey, const QString &sectionName, const QString &description = {},
                    const QString &subject = u"رياضيات"_s)
    {
        wait(LessonPlanPage::_sendLessonMediaNotification(description, destinationKey, sectionName, kPhotoGrade,
                                                          u"s1"_s, u"مدرسة النور"_s, subject, teacherUid,
                                                          u"أ. سعاد"_s));
    }

    // The stored notices by student id.
    static QMap<QString, QVariantMap> noticesByStudent()
    {
        QMap<QString, QVariantMap> notices;
        for (const QVariantMap &notice : storedCollection(u"notifications"_s))
            notices.insert(notice.value(u"studentId"_s).toString(), notice);
        return notices;
    }

    QString teacherUid;
};

class LessonPhotoNoticeTest : public LessonPhotoSchoolTest
{
};

TEST_F(LessonPhotoNoticeTest, EachAccountOfTheSectionGetsOneRecordAndThePushOneId)
{
    signIn();
    sendNotice(u"section:sec-a:أ"_s, u"الشعبة أ"_s);

    const QMap<QString, QVariantMap> notices = noticesByStudent();
    ASSERT_EQ(notices.keys(), (QStringList{u"st1"_s, u"st3"_s, u"st4"_s}));
    const QString eventId = notices.first().value(u"eventId"_s).toString();
    EXPECT_TRUE(eventId.startsWith(u"lessonMedia_"_s)) << eventId.toStdString();
    EXPECT_GT(eventId.mid(12).toLongLong(), 0) << eventId.toStdString();
    const QMap<QString, QString> names{{u"st1"_s, u"سارة"_s}, {u"st3"_s, u"ليلى"_s}, {u"st4"_s, u"هدى"_s}};
    const QMap<QString, QString> accounts{{u"st1"_s, u"u1"_s}, {u"st3"_s, u""_s}, {u"st4"_s, u"u5"_s}};
    for (auto it = notices.cbegin(); it != notices.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariantMap &n = it.value();
        EXPECT_EQ(n.value(u"userUid"_s), accounts.value(it.key()));
        EXPECT_EQ(n.value(u"studentName"_s), names.value(it.key()));
        EXPECT_EQ(n.value(u"schoolId"_s), u"s1"_s);
        EXPECT_EQ(n.value(u"schoolName"_s), u"مدرسة النور"_s);
        EXPECT_EQ(n.value(u"gradeName"_s), kPhotoGrade);
        EXPECT_EQ(n.value(u"sectionId"_s), u"sec-a"_s);
        EXPECT_EQ(n.value(u"sectionName"_s), u"الشعبة أ"_s);
        EXPECT_EQ(n.value(u"subjectName"_s), u"رياضيات"_s);
        EXPECT_EQ(n.value(u"title"_s), u"توثيق درس - رياضيات"_s);
        EXPECT_EQ(n.value(u"message"_s), u"تم رفع صورة جديدة لتوثيق درس رياضيات."_s);
        EXPECT_EQ(n.value(u"type"_s), u"lessonMedia"_s);
        EXPECT_EQ(n.value(u"eventId"_s), eventId);
        EXPECT_EQ(n.value(u"targetType"_s), u"section"_s);
        EXPECT_EQ(n.value(u"sentByUid"_s), teacherUid);
        EXPECT_EQ(n.value(u"sentByName"_s), u"أ. سعاد"_s);
        EXPECT_EQ(n.value(u"senderRole"_s), u"teacher"_s);
        EXPECT_EQ(n.value(u"isRead"_s), false);
        EXPECT_TRUE(Timestamp::parse(n.value(u"createdAt"_s).toString())) << n.value(u"createdAt"_s).toString().toStdString();
    }

    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject row = pushes.first().toObject();
    EXPECT_EQ(row.value(u"sender"_s).toString(), teacherUid);
    const QJsonObject body = row.value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), (QJsonArray{"u1", "u5"}));
    EXPECT_EQ(body.value(u"title"_s).toString(), u"توثيق درس - رياضيات"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"تم رفع صورة جديدة لتوثيق درس رياضيات."_s);
    EXPECT_EQ(body.value(u"data"_s).toObject(), (QJsonObject{{u"type"_s, u"lessonMedia"_s},
                                                             {u"eventId"_s, eventId},
                                                             {u"schoolId"_s, u"s1"_s},
                                                             {u"gradeName"_s, kPhotoGrade},
                                                             {u"sectionId"_s, u"sec-a"_s},
                                                             {u"sectionName"_s, u"الشعبة أ"_s},
                                                             {u"subjectName"_s, u"رياضيات"_s},
                                                             {u"senderRole"_s, u"teacher"_s}}))
        << QJsonDocument(body).toJson().toStdString();
}

TEST_F(LessonPhotoNoticeTest, ASectionWithoutAccountsGetsRecordsWithTheDescriptionAndNoPush)
{
    signIn();
    sendNotice(u"section:sec-b:ب"_s, u"الشعبة ب"_s, u"حل أسئلة الدرس على السبورة"_s, u"علوم"_s);
    const QMap<QString, QVariantMap> notices = noticesByStudent();
    ASSERT_EQ(notices.keys(), QStringList{u"st6"_s});
    EXPECT_EQ(notices.value(u"st6"_s).value(u"userUid"_s), u""_s);
    EXPECT_EQ(notices.value(u"st6"_s).value(u"title"_s), u"توثيق درس - علوم"_s);
    EXPECT_EQ(notices.value(u"st6"_s).value(u"message"_s), u"حل أسئلة الدرس على السبورة"_s);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(LessonPhotoNoticeTest, NoSectionIdOrNoStudentMeansNoNotice)
{
    signIn();
    for (const QString key : {u""_s, u"section::أ"_s, u"section:  :أ"_s, u"section:sec-q:ج"_s}) {
        SCOPED_TRACE(key.toStdString());
        sendNotice(key, u"الشعبة أ"_s);
    }
    EXPECT_TRUE(storedCollection(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

struct NoticeFailureCase
{
    const char *name;
    QString route;
    QByteArray method;
    QStringList kept; // the records left after the failure
    friend void PrintTo(const NoticeFailureCase &c, std::ostream *os) { *os << c.name; }
};

class LessonPhotoNoticeFailure : public LessonPhotoSchoolTest, public ::testing::WithParamInterface<NoticeFailureCase>
{
};

TEST_P(LessonPhotoNoticeFailure, EndsWithADebugLineAndNeverReachesTheCaller)
{
    signIn();
    StandIn::failNext(GetParam().route, 1, 500, GetParam().method);
    CapturedLog log;
    EXPECT_NO_THROW(sendNotice(u"section:sec-a:أ"_s, u"الشعبة أ"_s));
    EXPECT_TRUE(log.contains(u"Lesson media notification error: "_s)) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(noticesByStudent().keys(), GetParam().kept);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LessonPhotoNoticeFailure,
    ::testing::Values(
        NoticeFailureCase{"Records", u"/rest/v1/norvo_documents"_s, "POST", {}},
        NoticeFailureCase{"Push", u"/functions/v1/send-notification-dovrane"_s, "POST",
                          {u"st1"_s, u"st3"_s, u"st4"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the photo dialog on the lesson plan screen ---------------------------------------------

// The screen of the signed-in teacher with one entry of its own (so that the list shows its items),
// and an image file the picker hands out.
class LessonPhotoScreenTest : public LessonPhotoSchoolTest
{
protected:
    void SetUp() override
    {
        LessonPhotoSchoolTest::SetUp();
        StandIn::seedDocument(u"lesson_plans"_s, u"entry1"_s,
                              {{u"ownerId"_s, teacherUid}, {u"teacherId"_s, teacherUid}, {u"schoolId"_s, u"s1"_s},
                               {u"gradeName"_s, kPhotoGrade}, {u"subject"_s, u"رياضيات"_s},
                               {u"entryType"_s, u"preparation"_s}, {u"createdAt"_s, u"2020-01-01T08:00:00Z"_s}});
        imagePath = files.filePath(u"board.png"_s);
        QFile image(imagePath);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(photoPng(64, 48));
        image.close();
        NorvoImagePicker::setFileChooser([this](QWidget *) { return imagePath; });
        signIn();
    }

    void TearDown() override
    {
        NorvoImagePicker::setFileChooser({});
        LessonMediaService::setUploadTimeoutForTests(0);
        page = nullptr;
        LessonPhotoSchoolTest::TearDown();
    }

    // The screen as its own window, once the teacher's profile has been read.
    void openPage()
    {
        page = new LessonPlanPage();
        window.reset(page);
        page->resize(900, 1000);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    }

    // The photo dialog from the camera button, once its school list is shown.
    QDialog *openDialog()
    {
        auto *camera = findShown<QToolButton>(page, u"lessonPlanCamera"_s);
        EXPECT_TRUE(camera && camera->isEnabled());
        if (!camera)
            return nullptr;
        tap(camera);
        EXPECT_TRUE(waitUntil([&] { return page->mediaDialog() && page->mediaDialog()->isVisible(); }));
        QDialog *dialog = page->mediaDialog();
        EXPECT_TRUE(dialog && waitUntil([&] { return findShown<QComboBox>(dialog, u"lessonSchool"_s) != nullptr; }));
        return dialog;
    }

    LessonMediaDialog *form() const { return LessonMediaDialog::of(page->mediaDialog()); }

    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        return page->mediaDialog() ? findShown<T>(page->mediaDialog(), name) : nullptr;
    }

    // Chooses the entry shown as `label` in the dialog's shown dropdown of that name, as a user does.
    bool choose(const QString &comboName, const QString &label)
    {
        QComboBox *combo = nullptr;
        const bool shown = waitUntil([&] {
            combo = control<QComboBox>(comboName);
            return combo && combo->isEnabled() && combo->findText(label) >= 0;
        });
        if (!shown) {
            ADD_FAILURE() << "no entry " << label.toStdString() << " in " << comboName.toStdString();
            return false;
        }
        const int index = combo->findText(label);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        QCoreApplication::processEvents();
        return true;
    }

    bool chooseAll(const QString &section = u"الشعبة أ"_s, const QString &subject = u"رياضيات"_s)
    {
        return choose(u"lessonSchool"_s, u"مدرسة النور"_s) && choose(u"lessonGrade"_s, kPhotoGrade)
               && choose(u"lessonSection"_s, section) && choose(u"lessonSubject"_s, subject);
    }

    // Picks the image file; its picked copy, or empty.
    QString pickImage()
    {
        auto *button = control<QPushButton>(u"lessonMediaPick"_s);
        if (!button)
            return {};
        tap(button);
        if (!waitUntil([&] { return form()->pickedFile().has_value(); }))
            return {};
        return *form()->pickedFile();
    }

    // Presses "إرسال التوثيق" and waits for the send to end.
    bool send()
    {
        bool finished = false;
        const auto connection = QObject::connect(page, &LessonPlanPage::mediaSendFinished, [&] { finished = true; });
        tap(control<QPushButton>(u"lessonMediaSend"_s));
        const bool done = waitUntil([&] { return finished; });
        QObject::disconnect(connection);
        return done;
    }

    // Sends and waits for the notice the send starts.
    bool sendAndWaitForNotice()
    {
        bool noticed = false;
        const auto connection = QObject::connect(page, &LessonPlanPage::noticesFinished, [&] { noticed = true; });
        const bool sent = send();
        const bool done = sent && waitUntil([&] { return noticed; });
        QObject::disconnect(connection);
        return done;
    }

    // The dialog is open and ready for another try: nothing busy, every button free.
    void expectIdle()
    {
        ASSERT_TRUE(page->mediaDialog() && page->mediaDialog()->isVisible());
        EXPECT_FALSE(form()->isUploading());
        auto *sendButton = control<QPushButton>(u"lessonMediaSend"_s);
        ASSERT_TRUE(sendButton);
        EXPECT_TRUE(sendButton->isEnabled());
        EXPECT_EQ(sendButton->text(), u"إرسال التوثيق"_s);
        EXPECT_TRUE(control<QPushButton>(u"lessonMediaCancel"_s)->isEnabled());
        EXPECT_TRUE(control<QPushButton>(u"lessonMediaPick"_s)->isEnabled());
    }

    // The bytes at a public address of the stand-in; the status alone when it answers no image.
    static StandIn::HttpResult fetch(const QString &address)
    {
        EXPECT_TRUE(address.startsWith(StandIn::env().url)) << address.toStdString();
        return StandIn::get(address.mid(StandIn::env().url.size()));
    }

    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir files;
    QString imagePath;
    LessonPlanPage *page = nullptr;
};

TEST_F(LessonPhotoScreenTest, EachMissingChoiceOrImageIsRefusedAndNothingIsWritten)
{
    openPage();
    QDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"توثيق الدرس"_s);
    EXPECT_LE(dialog->maximumWidth(), 520);
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), u"اختيار صورة"_s);
    EXPECT_FALSE(control(u"lessonGrade"_s)) << "the grades wait for a school";

    const auto refused = [&](const char *missing) {
        SCOPED_TRACE(missing);
        ASSERT_TRUE(send());
        EXPECT_EQ(page->toastText(), u"اختر المدرسة والصف والشعبة والمادة والصورة"_s);
        expectIdle();
    };
    refused("everything");
    ASSERT_TRUE(choose(u"lessonSchool"_s, u"مدرسة النور"_s));
    refused("grade");
    ASSERT_TRUE(choose(u"lessonGrade"_s, kPhotoGrade));
    refused("section");
    ASSERT_TRUE(choose(u"lessonSection"_s, u"الشعبة أ"_s));
    refused("subject");
    ASSERT_TRUE(choose(u"lessonSubject"_s, u"رياضيات"_s));
    refused("image");

    // A picked image that is empty when it is sent: the client's own check, nothing uploaded.
    const QString picked = pickImage();
    ASSERT_FALSE(picked.isEmpty());
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), u"تم اختيار: "_s + QFileInfo(picked).fileName());
    ASSERT_TRUE(QFile(picked).resize(0));
    ASSERT_TRUE(send());
    EXPECT_EQ(page->toastText(), u"تعذر رفع التوثيق: الصورة فارغة"_s);
    expectIdle();

    EXPECT_TRUE(storedCollection(u"lesson_media"_s).isEmpty());
    EXPECT_TRUE(storedCollection(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(LessonPhotoScreenTest, ASentPhotoIsStoredToldToItsSectionAndListed)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    const QString picked = pickImage();
    ASSERT_FALSE(picked.isEmpty());
    const QByteArray bytes = bytesOf(picked);
    ASSERT_FALSE(bytes.isEmpty());
    control<QPlainTextEdit>(u"lessonMediaDescription"_s)->setPlainText(u"  حل أسئلة الدرس على السبورة \n"_s);
    saveScreenshot(page->mediaDialog(), u"lesson_photo_dialog"_s);
    ASSERT_TRUE(sendAndWaitForNotice());

    EXPECT_FALSE(page->mediaDialog() && page->mediaDialog()->isVisible());
    EXPECT_EQ(page->toastText(), u"تم إرسال توثيق الدرس"_s);

    const QMap<QString, QVariantMap> photos = storedCollection(u"lesson_media"_s);
    ASSERT_EQ(photos.size(), 1);
    const QString photoId = photos.firstKey();
    EXPECT_TRUE(photoId.endsWith(u'_' + teacherUid)) << photoId.toStdString();
    const QVariantMap &photo = photos.first();
    EXPECT_EQ(photo.value(u"ownerId"_s), teacherUid);
    EXPECT_EQ(photo.value(u"teacherId"_s), teacherUid);
    EXPECT_EQ(photo.value(u"teacherName"_s), u"أ. سعاد"_s);
    EXPECT_EQ(photo.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(photo.value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_EQ(photo.value(u"gradeName"_s), kPhotoGrade);
    EXPECT_EQ(photo.value(u"subject"_s), u"رياضيات"_s);
    EXPECT_EQ(photo.value(u"sectionId"_s), u"sec-a"_s);
    EXPECT_EQ(photo.value(u"sectionName"_s), u"الشعبة أ"_s);
    EXPECT_EQ(photo.value(u"description"_s), u"حل أسئلة الدرس على السبورة"_s);
    EXPECT_FALSE(photo.value(u"imageKey"_s).toString().isEmpty());
    EXPECT_TRUE(Timestamp::parse(photo.value(u"createdAt"_s).toString()));
    EXPECT_TRUE(Timestamp::parse(photo.value(u"updatedAt"_s).toString()));
    // The media service keeps the picked file unchanged behind its public address.
    const StandIn::HttpResult image = fetch(photo.value(u"imageUrl"_s).toString());
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, bytes);

    const QMap<QString, QVariantMap> notices = noticesByStudent();
    EXPECT_EQ(notices.keys(), (QStringList{u"st1"_s, u"st3"_s, u"st4"_s}));
    const QString eventId = notices.value(u"st1"_s).value(u"eventId"_s).toString();
    for (const QVariantMap &notice : notices) {
        EXPECT_EQ(notice.value(u"type"_s), u"lessonMedia"_s);
        EXPECT_EQ(notice.value(u"eventId"_s), eventId);
        EXPECT_EQ(notice.value(u"title"_s), u"توثيق درس - رياضيات"_s);
        EXPECT_EQ(notice.value(u"message"_s), u"حل أسئلة الدرس على السبورة"_s);
        EXPECT_EQ(notice.value(u"sectionName"_s), u"الشعبة أ"_s);
        EXPECT_EQ(notice.value(u"sentByName"_s), u"أ. سعاد"_s);
    }
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes.first().toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_ids"_s).toArray(), (QJsonArray{"u1", "u5"}));
    EXPECT_EQ(body.value(u"data"_s).toObject().value(u"eventId"_s).toString(), eventId);

    // The photo comes among the screen's items as a card of its own.
    EXPECT_TRUE(waitUntil([&] {
        QWidget *card = findShown(page, u"lessonMediaCard"_s);
        return card && card->property("documentId") == photoId;
    }));
}

TEST_F(LessonPhotoScreenTest, ASectionWithoutAccountsGetsItsNoticesAndNoPush)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll(u"الشعبة ب"_s, u"علوم"_s));
    ASSERT_FALSE(pickImage().isEmpty());
    ASSERT_TRUE(sendAndWaitForNotice());

    const QMap<QString, QVariantMap> photos = storedCollection(u"lesson_media"_s);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos.first().value(u"sectionId"_s), u"sec-b"_s);
    EXPECT_EQ(photos.first().value(u"description"_s), u""_s);
    const QMap<QString, QVariantMap> notices = noticesByStudent();
    ASSERT_EQ(notices.keys(), QStringList{u"st6"_s});
    EXPECT_EQ(notices.first().value(u"message"_s), u"تم رفع صورة جديدة لتوثيق درس علوم."_s);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(LessonPhotoScreenTest, TheSectionIsToldWhenTheScreenClosesDuringTheUpload)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    ASSERT_FALSE(pickImage().isEmpty());
    tap(control<QPushButton>(u"lessonMediaSend"_s));
    window.reset();
    page = nullptr;
    EXPECT_TRUE(waitUntil([&] { return storedCollection(u"lesson_media"_s).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return noticesByStudent().size() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return StandIn::pushes().size() == 1; }));
}

TEST_F(LessonPhotoScreenTest, ChoosingAnotherSectionAsksForTheSubjectAgain)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    ASSERT_FALSE(pickImage().isEmpty());
    ASSERT_TRUE(choose(u"lessonSection"_s, u"الشعبة ب"_s));
    EXPECT_EQ(page->destinationKey(), LessonPlanPage::destinationKeyOf(u"sec-b"_s, u"ب"_s));
    EXPECT_EQ(page->sectionName(), u"الشعبة ب"_s);
    EXPECT_EQ(page->subjectId(), u""_s);
    EXPECT_EQ(page->subjectNameText(), u""_s);
    // The subject list of the new section, nothing chosen in it.
    QComboBox *subjects = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        subjects = control<QComboBox>(u"lessonSubject"_s);
        return subjects && subjects->findText(u"علوم"_s) >= 0;
    }));
    EXPECT_EQ(subjects->findText(u"رياضيات"_s), -1);
    EXPECT_NE(subjects->currentText(), u"علوم"_s);

    ASSERT_TRUE(send());
    EXPECT_EQ(page->toastText(), u"اختر المدرسة والصف والشعبة والمادة والصورة"_s);
    EXPECT_TRUE(storedCollection(u"lesson_media"_s).isEmpty());
}

TEST_F(LessonPhotoScreenTest, AFailedOrCancelledPickKeepsTheEarlierImage)
{
    openPage();
    ASSERT_TRUE(openDialog());
    const QString picked = pickImage();
    ASSERT_FALSE(picked.isEmpty());
    const QString pickText = control<QPushButton>(u"lessonMediaPick"_s)->text();

    // A file that is no image: its message, the earlier pick stays.
    const QString text = files.filePath(u"notes.jpg"_s);
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an image");
    notes.close();
    imagePath = text;
    bool ended = false;
    QObject::connect(form(), &LessonMediaDialog::pickFinished, [&] { ended = true; });
    tap(control<QPushButton>(u"lessonMediaPick"_s));
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(page->toastText(), NorvoImagePicker::invalidImageText);
    EXPECT_EQ(form()->pickedFile(), picked);
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), pickText);

    // A cancelled pick changes nothing either.
    imagePath.clear();
    ended = false;
    tap(control<QPushButton>(u"lessonMediaPick"_s));
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(form()->pickedFile(), picked);
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), pickText);
}

TEST_F(LessonPhotoScreenTest, TheChoicesOutliveTheDialogAndTheImageGoesWithIt)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    ASSERT_FALSE(pickImage().isEmpty());
    control<QPlainTextEdit>(u"lessonMediaDescription"_s)->setPlainText(u"وصف"_s);
    tap(control<QPushButton>(u"lessonMediaCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return !page->mediaDialog(); }));

    ASSERT_TRUE(openDialog());
    const struct
    {
        QString combo;
        QString shown;
    } held[] = {{u"lessonSchool"_s, u"مدرسة النور"_s},
                {u"lessonGrade"_s, kPhotoGrade},
                {u"lessonSection"_s, u"الشعبة أ"_s},
                {u"lessonSubject"_s, u"رياضيات"_s}};
    for (const auto &choice : held) {
        SCOPED_TRACE(choice.combo.toStdString());
        EXPECT_TRUE(waitUntil([&] {
            auto *combo = control<QComboBox>(choice.combo);
            return combo && combo->currentText() == choice.shown;
        }));
    }
    EXPECT_FALSE(form()->pickedFile());
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), u"اختيار صورة"_s);
    EXPECT_EQ(control<QPlainTextEdit>(u"lessonMediaDescription"_s)->toPlainText(), u""_s);
    ASSERT_TRUE(send());
    EXPECT_EQ(page->toastText(), u"اختر المدرسة والصف والشعبة والمادة والصورة"_s);
}

struct SendFailureCase
{
    const char *name;
    QString route;
    QByteArray method;
    QString message; // the toast's text, or its start when it ends with the backend's words
    bool exact;
    friend void PrintTo(const SendFailureCase &c, std::ostream *os) { *os << c.name; }
};

class LessonPhotoSendFailure : public LessonPhotoScreenTest, public ::testing::WithParamInterface<SendFailureCase>
{
};

TEST_P(LessonPhotoSendFailure, LeavesTheDialogIdleWithItsChoicesAndImage)
{
    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    const QString picked = pickImage();
    ASSERT_FALSE(picked.isEmpty());
    const QString pickText = control<QPushButton>(u"lessonMediaPick"_s)->text();

    StandIn::failNext(GetParam().route, 1, 500, GetParam().method);
    ASSERT_TRUE(send());
    if (GetParam().exact)
        EXPECT_EQ(page->toastText(), GetParam().message);
    else
        EXPECT_TRUE(page->toastText().startsWith(GetParam().message)) << page->toastText().toStdString();
    expectIdle();
    EXPECT_EQ(form()->pickedFile(), picked);
    EXPECT_EQ(control<QPushButton>(u"lessonMediaPick"_s)->text(), pickText);
    EXPECT_EQ(page->schoolId(), u"s1"_s);
    EXPECT_EQ(page->gradeName(), kPhotoGrade);
    EXPECT_EQ(page->sectionName(), u"الشعبة أ"_s);
    EXPECT_EQ(page->subjectNameText(), u"رياضيات"_s);
    EXPECT_TRUE(storedCollection(u"lesson_media"_s).isEmpty());

    // The next press sends.
    ASSERT_TRUE(send());
    EXPECT_EQ(page->toastText(), u"تم إرسال توثيق الدرس"_s);
    EXPECT_EQ(storedCollection(u"lesson_media"_s).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LessonPhotoSendFailure,
    ::testing::Values(SendFailureCase{"Upload", u"/media/v1/upload"_s, "PUT",
                                      u"تعذر رفع التوثيق: فشل رفع الصورة (500)"_s, true},
                      SendFailureCase{"Record", u"/rest/v1/norvo_documents"_s, "POST", u"تعذر رفع التوثيق: "_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LessonPhotoScreenTest, AnUploadLeftUnansweredGivesUpAndLeavesTheDialogIdle)
{
    // A media service that takes the request and never answers it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    qputenv("NORVO_MEDIA_SERVICE_URL", u"http://127.0.0.1:%1"_s.arg(silent.serverPort()).toUtf8());
    LessonMediaService::setUploadTimeoutForTests(300);

    openPage();
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(chooseAll());
    ASSERT_FALSE(pickImage().isEmpty());
    ASSERT_TRUE(send());
    EXPECT_EQ(page->toastText(), u"تعذر رفع التوثيق: انتهت مهلة رفع الصورة"_s);
    expectIdle();
    EXPECT_FALSE(held.isEmpty()) << "the upload reached the silent service";
    EXPECT_TRUE(storedCollection(u"lesson_media"_s).isEmpty());
}

// --- deleting a photo -----------------------------------------------------------------------

// A photo of the teacher on the media service with its record, listed on the open screen.
class LessonPhotoDeleteTest : public LessonPhotoScreenTest
{
protected:
    void SetUp() override
    {
        LessonPhotoScreenTest::SetUp();
        uploaded = wait(LessonMediaService::upload(imagePath));
        seedPhoto(u"photo1"_s, {{u"subject"_s, u" رياضيات "_s}});
    }

    void seedPhoto(const QString &id, const QJsonObject &fields)
    {
        QJsonObject data{{u"ownerId"_s, teacherUid},   {u"teacherId"_s, teacherUid}, {u"schoolId"_s, u"s1"_s},
                         {u"gradeName"_s, kPhotoGrade}, {u"sectionId"_s, u"sec-a"_s},
                         {u"sectionName"_s, u"الشعبة أ"_s}, {u"imageUrl"_s, uploaded.url},
                         {u"imageKey"_s, uploaded.key}, {u"createdAt"_s, u"2026-03-05T10:05:00Z"_s}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        StandIn::seedDocument(u"lesson_media"_s, id, data);
    }

    // The delete button of the photo's card on the screen.
    QPushButton *deleteButtonOf(const QString &id)
    {
        QPushButton *button = nullptr;
        waitUntil([&] {
            for (QWidget *card : page->findChildren<QWidget *>(u"lessonMediaCard"_s)) {
                if (card->property("documentId") == id && !card->isHidden())
                    button = card->findChild<QPushButton *>(u"lessonMediaCardDelete"_s);
            }
            return button != nullptr;
        });
        return button;
    }

    // Starts the delete from the card and answers the question with the button of that name.
    QString deleteAnswering(const QString &id, const QString &answer)
    {
        QPushButton *remove = deleteButtonOf(id);
        if (!remove) {
            ADD_FAILURE() << "no card " << id.toStdString();
            return {};
        }
        tap(remove);
        QDialog *question = nullptr;
        if (!waitUntil([&] { return (question = NorvoDialogs::findOpen(u"lessonMediaDeleteDialog"_s)) != nullptr; }))
            return {};
        EXPECT_EQ(question->windowTitle(), u"حذف الصورة"_s);
        const QString text = find<QLabel>(question, u"dialogText"_s)->text();
        tap(find<QPushButton>(question, answer));
        return text;
    }

    bool stored(const QString &id) { return storedCollection(u"lesson_media"_s).contains(id); }

    LessonMediaUploadResult uploaded;
};

TEST_F(LessonPhotoDeleteTest, DeletingRemovesTheRecordThenTheStoredImage)
{
    openPage();
    ASSERT_EQ(fetch(uploaded.url).status, 200);
    EXPECT_EQ(deleteAnswering(u"photo1"_s, u"lessonMediaDeleteConfirm"_s),
              u"هل تريد حذف صورة \"رياضيات\"؟ ستختفي من المدرس والطالب."_s);
    ASSERT_TRUE(waitUntil([&] { return page->toastText() == u"تم حذف الصورة من المدرس والطالب"_s; }))
        << page->toastText().toStdString();
    EXPECT_FALSE(stored(u"photo1"_s));
    EXPECT_EQ(fetch(uploaded.url).status, 404);
    EXPECT_TRUE(waitUntil([&] { return !findShown(page, u"lessonMediaCard"_s); }));
}

TEST_F(LessonPhotoDeleteTest, AFailedRecordDeleteKeepsTheRecordAndItsImage)
{
    openPage();
    // Both of the store's attempts to remove the row fail; marking it deleted is no teacher's right.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    deleteAnswering(u"photo1"_s, u"lessonMediaDeleteConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return page->toastText().startsWith(u"تعذر حذف الصورة: "_s); }))
        << page->toastText().toStdString();
    EXPECT_TRUE(stored(u"photo1"_s));
    const StandIn::HttpResult image = fetch(uploaded.url);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, bytesOf(imagePath));
    EXPECT_TRUE(deleteButtonOf(u"photo1"_s));
}

TEST_F(LessonPhotoDeleteTest, AnImageTheServiceCannotDeleteStillLetsTheRecordGo)
{
    // One image already gone (the service answers 404), one whose delete the service refuses.
    wait(LessonMediaService::remove(uploaded.key));
    const LessonMediaUploadResult second = wait(LessonMediaService::upload(imagePath));
    seedPhoto(u"photo2"_s, {{u"imageUrl"_s, second.url}, {u"imageKey"_s, second.key}});
    openPage();

    deleteAnswering(u"photo1"_s, u"lessonMediaDeleteConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return !stored(u"photo1"_s); }));
    EXPECT_TRUE(waitUntil([&] { return page->toastText() == u"تم حذف الصورة من المدرس والطالب"_s; }));

    StandIn::failNext(u"/media/v1/delete"_s, 1, 500, "DELETE");
    deleteAnswering(u"photo2"_s, u"lessonMediaDeleteConfirm"_s);
    ASSERT_TRUE(waitUntil([&] { return !stored(u"photo2"_s); }));
    EXPECT_TRUE(waitUntil([&] { return page->toastText() == u"تم حذف الصورة من المدرس والطالب"_s; }));
    EXPECT_EQ(fetch(second.url).status, 200) << "the refused image stays on the service";
}

TEST_F(LessonPhotoDeleteTest, TheQuestionNamesTheSubjectAndACancelKeepsThePhoto)
{
    seedPhoto(u"photo2"_s, {{u"subject"_s, u"   "_s}, {u"createdAt"_s, u"2026-03-04T10:05:00Z"_s}});
    seedPhoto(u"photo3"_s, {{u"createdAt"_s, u"2026-03-03T10:05:00Z"_s}});
    openPage();
    const struct
    {
        QString id;
        QString text;
    } questions[] = {
        {u"photo1"_s, u"هل تريد حذف صورة \"رياضيات\"؟ ستختفي من المدرس والطالب."_s},
        {u"photo2"_s, u"هل تريد حذف هذه الصورة؟ ستختفي من المدرس والطالب."_s},
        {u"photo3"_s, u"هل تريد حذف صورة \"توثيق الدرس\"؟ ستختفي من المدرس والطالب."_s},
    };
    for (const auto &question : questions) {
        SCOPED_TRACE(question.id.toStdString());
        EXPECT_EQ(deleteAnswering(question.id, u"lessonMediaDeleteCancel"_s), question.text);
        EXPECT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"lessonMediaDeleteDialog"_s); }));
    }
    EXPECT_EQ(storedCollection(u"lesson_media"_s).size(), 3);
    EXPECT_EQ(fetch(uploaded.url).status, 200);
}

// --- cards and the photo view ---------------------------------------------------------------

class LessonPhotoCardsTest : public TimetablesUiTest
{
protected:
    // The section inside a shown window; the deletes it asks for are kept.
    _TeacherMediaSection *showSection(QList<QueryDocumentSnapshot> records)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(700, 600);
        auto *column = new QVBoxLayout(window.get());
        auto *section = new _TeacherMediaSection(
            std::move(records), false, [this](const QueryDocumentSnapshot &record) { deletes << record.id(); },
            window.get());
        column->addWidget(section);
        column->addStretch(1);
        window->show();
        return section;
    }

    static QWidget *cardOf(QWidget *section, const QString &id)
    {
        for (QWidget *card : section->findChildren<QWidget *>(u"lessonMediaCard"_s)) {
            if (card->property("documentId").toString() == id)
                return card;
        }
        return nullptr;
    }

    static QString labelIn(QWidget *root, const QString &name)
    {
        const QLabel *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : u"<none>"_s;
    }

    QStringList deletes;
    FixedTimeZone zone;
};

TEST_F(LessonPhotoCardsTest, ACardShowsThePhotoCroppedItsClassTimeAndDescription)
{
    const QString address = storePhoto(u"cards/wide.png"_s, photoPng(60, 20));
    const QList<QueryDocumentSnapshot> records{
        photoRecord(u"p1"_s, {{u"subject"_s, u" رياضيات "_s},
                              {u"gradeName"_s, kPhotoGrade},
                              {u"sectionName"_s, u"الشعبة أ"_s},
                              {u"createdAt"_s, photoTime(u"2026-03-05T10:05:00Z"_s)},
                              {u"description"_s, u" حل أسئلة الدرس "_s},
                              {u"imageUrl"_s, address}}),
        photoRecord(u"p2"_s, {{u"gradeName"_s, kPhotoGrade},
                              {u"sectionName"_s, u"الشعبة ب"_s},
                              {u"createdAt"_s, u"غير معروف"_s},
                              {u"description"_s, u"   "_s},
                              {u"imageUrl"_s, StandIn::env().url + u"/storage/v1/object/public/lesson-media/none.png"_s}}),
    };
    QWidget *section = showSection(records);
    EXPECT_EQ(section->findChildren<QWidget *>(u"lessonMediaCard"_s).size(), 2);

    QWidget *full = cardOf(section, u"p1"_s);
    ASSERT_TRUE(full);
    EXPECT_EQ(labelIn(full, u"lessonMediaCardSubject"_s), u"رياضيات"_s);
    EXPECT_EQ(labelIn(full, u"lessonMediaCardClass"_s), u"الخامس • الشعبة أ"_s);
    EXPECT_EQ(labelIn(full, u"lessonMediaCardTime"_s), u"2026/3/5 - 1:05 م"_s);
    EXPECT_EQ(labelIn(full, u"lessonMediaCardDescription"_s), u"حل أسئلة الدرس"_s);
    QWidget *photo = full->findChild<QWidget *>(u"lessonMediaThumbnail"_s);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), QSize(82, 82));
    EXPECT_TRUE(waitUntil([&] { return photo->property("photoState") == u"shown"_s; }));
    // Cropped to fill: the wide photo covers the whole square, corners aside.
    const QImage drawn = photo->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2), QColor(0x2E, 0x7D, 0x6B));
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() - 3), QColor(0x2E, 0x7D, 0x6B));

    QWidget *bare = cardOf(section, u"p2"_s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(labelIn(bare, u"lessonMediaCardSubject"_s), u"توثيق درس"_s);
    EXPECT_EQ(labelIn(bare, u"lessonMediaCardClass"_s), u"الخامس • الشعبة ب"_s);
    EXPECT_FALSE(bare->findChild<QLabel *>(u"lessonMediaCardTime"_s));
    EXPECT_FALSE(bare->findChild<QLabel *>(u"lessonMediaCardDescription"_s));
    QWidget *broken = bare->findChild<QWidget *>(u"lessonMediaThumbnail"_s);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(waitUntil([&] { return broken->property("photoState") == u"failed"_s; }));
    saveScreenshot(window.get(), u"lesson_photo_cards"_s);
}

TEST_F(LessonPhotoCardsTest, TheDeleteButtonAsksForItsOwnRecordAndOpensNoView)
{
    QWidget *section = showSection({photoRecord(u"p1"_s, {{u"subject"_s, u"علوم"_s}}),
                                    photoRecord(u"p2"_s, {{u"subject"_s, u"لغة"_s}})});
    auto *remove = cardOf(section, u"p2"_s)->findChild<QPushButton *>(u"lessonMediaCardDelete"_s);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip(), u"حذف الصورة"_s);
    tap(remove);
    QCoreApplication::processEvents();
    EXPECT_EQ(deletes, QStringList{u"p2"_s});
    EXPECT_FALSE(NorvoDialogs::findOpen(u"lessonMediaView"_s));
}

TEST_F(LessonPhotoCardsTest, ATapOpensThePhotoWithItsLinesAndCloses)
{
    const QString address = storePhoto(u"cards/view.png"_s);
    QWidget *section = showSection(
        {photoRecord(u"p1"_s, {{u"subject"_s, u"رياضيات"_s},
                               {u"gradeName"_s, kPhotoGrade},
                               {u"sectionName"_s, u"الشعبة أ"_s},
                               {u"createdAt"_s, photoTime(u"2026-03-05T06:07:00Z"_s)},
                               {u"description"_s, u"السبورة"_s},
                               {u"imageUrl"_s, address}}),
         photoRecord(u"p2"_s, {{u"subject"_s, u"علوم"_s}, {u"createdAt"_s, QVariant()}, {u"imageUrl"_s, u""_s}})});

    tap(cardOf(section, u"p1"_s));
    QDialog *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = NorvoDialogs::findOpen(u"lessonMediaView"_s)) != nullptr; }));
    EXPECT_EQ(labelIn(view, u"lessonMediaViewHeading"_s), u"توثيق الدرس المرسل"_s);
    EXPECT_EQ(labelIn(view, u"lessonMediaViewSubject"_s), u"المادة: رياضيات"_s);
    EXPECT_EQ(labelIn(view, u"lessonMediaViewGrade"_s), u"الصف: الخامس"_s);
    EXPECT_EQ(labelIn(view, u"lessonMediaViewSection"_s), u"الشعبة: الشعبة أ"_s);
    EXPECT_EQ(labelIn(view, u"lessonMediaViewTime"_s), u"الإرسال: 2026/3/5 - 9:07 ص"_s);
    EXPECT_EQ(labelIn(view, u"lessonMediaViewDescription"_s), u"السبورة"_s);
    auto *photo = view->findChild<LessonNetworkPhoto *>();
    ASSERT_TRUE(photo);
    EXPECT_TRUE(waitUntil([&] { return photo->state() == LessonNetworkPhoto::State::Shown; }));
    auto *close = view->findChild<QPushButton *>(u"lessonMediaViewClose"_s);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), u"إغلاق"_s);
    tap(close);
    EXPECT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(u"lessonMediaView"_s); }));

    // Without a readable time or an address: no time line, the broken photo.
    tap(cardOf(section, u"p2"_s));
    ASSERT_TRUE(waitUntil([&] { return (view = NorvoDialogs::findOpen(u"lessonMediaView"_s)) != nullptr; }));
    EXPECT_FALSE(view->findChild<QLabel *>(u"lessonMediaViewTime"_s));
    EXPECT_FALSE(view->findChild<QLabel *>(u"lessonMediaViewDescription"_s));
    photo = view->findChild<LessonNetworkPhoto *>();
    ASSERT_TRUE(photo);
    EXPECT_TRUE(waitUntil([&] { return photo->state() == LessonNetworkPhoto::State::Failed; }));
}

// --- who may write, read and delete photo records -------------------------------------------

// The school's teacher and a colleague of s1; s3 is no school of theirs.
class LessonPhotoAccessTest : public LessonPhotoSchoolTest
{
protected:
    void SetUp() override
    {
        LessonPhotoSchoolTest::SetUp();
        otherUid = seedAccount(u"photo.other"_s, kPhotoPassword,
                               {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أ. منى"_s}, {u"schoolIds"_s, QJsonArray{"s1"}}});
    }

    static QVariantMap photoOf(const QString &owner, const QString &schoolId = u"s1"_s)
    {
        return {{u"ownerId"_s, owner},          {u"teacherId"_s, owner},        {u"teacherName"_s, u"أ. سعاد"_s},
                {u"schoolId"_s, schoolId},      {u"schoolName"_s, u"مدرسة النور"_s},
                {u"gradeName"_s, kPhotoGrade},  {u"subject"_s, u"رياضيات"_s},   {u"sectionId"_s, u"sec-a"_s},
                {u"sectionName"_s, u"الشعبة أ"_s}, {u"description"_s, u""_s},
                {u"imageUrl"_s, u"http://media/x.jpg"_s}, {u"imageKey"_s, u"x.jpg"_s},
                {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
                {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    }

    static QCoro::Task<DocumentReference> add(QVariantMap data)
    {
        return NorvoFirestoreCompat::instance().collection(u"lesson_media"_s).add(std::move(data));
    }

    QString otherUid;
};

TEST_F(LessonPhotoAccessTest, ATeacherRecordsPhotosOnlyAsItselfInItsSchools)
{
    signIn();
    const DocumentReference own = wait(add(photoOf(teacherUid)));
    EXPECT_TRUE(own.id().endsWith(u'_' + teacherUid));
    EXPECT_EQ(storedCollection(u"lesson_media"_s).value(own.id()).value(u"ownerId"_s), teacherUid);

    struct Refused
    {
        const char *what;
        QVariantMap data;
        QString because;
    };
    QVariantMap asOwnerOnly = photoOf(teacherUid);
    asOwnerOnly.insert(u"teacherId"_s, otherUid);
    QVariantMap withAnotherField = photoOf(teacherUid);
    withAnotherField.insert(u"isPublished"_s, true);
    const Refused refused[] = {
        {"in another teacher's name", photoOf(otherUid), u"باسم المدرس نفسه"_s},
        {"with another teacher as teacherId", asOwnerOnly, u"باسم المدرس نفسه"_s},
        {"in a school not its own", photoOf(teacherUid, u"s3"_s), u"لا تملك صلاحية"_s},
        {"with a field of no photo", withAnotherField, u"isPublished"_s},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.what);
        try {
            wait(add(c.data));
            ADD_FAILURE() << "stored";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.because)) << e.what();
        }
    }
    EXPECT_EQ(storedCollection(u"lesson_media"_s).keys(), QStringList{own.id()});
}

TEST_F(LessonPhotoAccessTest, ATeacherReadsAndDeletesItsOwnPhotosOnly)
{
    StandIn::seedDocument(u"lesson_media"_s, u"mine"_s,
                          {{u"ownerId"_s, teacherUid}, {u"teacherId"_s, teacherUid}, {u"schoolId"_s, u"s1"_s}});
    StandIn::seedDocument(u"lesson_media"_s, u"theirs"_s,
                          {{u"ownerId"_s, otherUid}, {u"teacherId"_s, otherUid}, {u"schoolId"_s, u"s1"_s}});
    signIn();
    const CollectionReference photos = NorvoFirestoreCompat::instance().collection(u"lesson_media"_s);

    QStringList shown;
    const QuerySnapshot own = wait(photos.where(u"ownerId"_s, teacherUid).get());
    for (const QueryDocumentSnapshot &photo : own.documents())
        shown << photo.id();
    EXPECT_EQ(shown, QStringList{u"mine"_s});
    EXPECT_TRUE(wait(photos.where(u"ownerId"_s, otherUid).get()).isEmpty());

    // Another teacher's photo stays whatever the client makes of the refusal.
    try {
        wait(photos.doc(u"theirs"_s).remove());
    } catch (const std::exception &) {
    }
    wait(photos.doc(u"mine"_s).remove());
    const QMap<QString, QVariantMap> left = storedCollection(u"lesson_media"_s);
    EXPECT_EQ(left.keys(), QStringList{u"theirs"_s});
    EXPECT_FALSE(left.value(u"theirs"_s).contains(u"_deleted"_s));
}
