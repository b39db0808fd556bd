// Lesson photos against the stand-in as a signed-in teacher: the photo cards and their view, the
// sending time, and who may write, read and delete the photo records.
#include "plans/teacher_media_section.h"

#include "services/firestore/timestamp.h"
#include "student/pages/lesson_photo_viewer.h"
#include "services/norvo_firestore_compat.h"
#include "support/fixed_time_zone.h"
#include "support/widget_input.h"
#include "timetables/timetables_fixture.h"
#include "ui/norvo_dialogs.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPushButton>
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

class LessonPhotoAccessTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"name"_s, u"مدرسة الأمل"_s}});
        teacherUid = seedAccount(u"photo.teacher"_s, kPhotoPassword,
                                 {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"أ. سعاد"_s}, {u"schoolIds"_s, QJsonArray{"s1"}}});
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

    QString teacherUid;
    QString otherUid;
};

TEST_F(LessonPhotoAccessTest, ATeacherRecordsPhotosOnlyAsItselfInItsSchools)
{
    signInAs(u"photo.teacher"_s, kPhotoPassword);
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
        {"in a school not its own", photoOf(teacherUid, u"s2"_s), u"لا تملك صلاحية"_s},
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
    signInAs(u"photo.teacher"_s, kPhotoPassword);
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
