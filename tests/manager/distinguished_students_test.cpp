// The honour roll against the stand-in, signed in as the real manager of school s1: the record's
// lenient reading, the service's checks, photo and row kept together (a failed write or a delete
// leaves no photo behind), who may touch the rows and photos, and the screen with its add dialog
// (real image files through the picker's and cropper's test seams) and its delete dialog.
#include "ui_fixture.h"
#include "widget_input.h"
#include "backend/json_codec.h"
#include "manager/distinguished_students_service.h"
#include "manager/manager_distinguished_students_page.h"
#include "manager/profile_photo_service.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_cropper.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Every account these tests seed gets this password, so signInAs can switch between them without
// keeping a password for each.
const QString kRollPassword = u"secret-1"_s;
// The name NorvoDialogs::findOpen looks the add dialog up by; a null result means the dialog is
// closed.
const QString kRollDialog = u"addDistinguishedStudentDialog"_s;

// A real photo: a 3000 by 2000 gradient with a disc, saved by Qt's JPEG writer.
QString writeRollPhoto(const QString &path, QSize size = QSize(3000, 2000), const char *format = "JPG")
{
    // With the default size the disc below is centred at (1500, 1000) and has a radius of 2000 / 4
    // = 500 pixels.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x20, 0x60, 0xA0));
    gradient.setColorAt(1, QColor(0xE0, 0xC0, 0x40));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    // The painter has to let go of the image before it is saved; QPainter may still hold work for
    // it until then.
    painter.end();
    // A failed save is only recorded here, because gtest's ASSERT macros cannot be used in a
    // function that returns a value. The path is returned either way.
    EXPECT_TRUE(image.save(path, format, 90)) << path.toStdString();
    return path;
}

QByteArray rollFileBytes(const QString &path)
{
    QFile file(path);
    // A file that does not open fails the test, but the function still goes on and returns empty
    // bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The rows of distinguished_students with their ids, read past the client under test.
QMap<QString, QVariantMap> storedRollRows()
{
    // The service key serves as both API key and bearer, so the result does not depend on which
    // account a test has signed in. That matters after signInAs has switched to a student or
    // another manager.
    StandIn::Request r;
    r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq.distinguished_students"_s;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    const StandIn::HttpResult result = StandIn::http(r);
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    QMap<QString, QVariantMap> rows;
    // The map is ordered by document id, so keys() and firstKey() give a stable order, whatever
    // order the rows arrive in.
    for (const QVariant &row : NorvoJson::parse(result.body).toList())
        rows.insert(row.toMap().value(u"document_id"_s).toString(), row.toMap().value(u"data"_s).toMap());
    return rows;
}

// The ids of the honour-roll photos the stand-in holds, read from its storage folder.
QStringList storedRollPhotoIds()
{
    // A missing folder makes the iterator empty, so "no photo was ever stored" and "the last photo
    // was deleted" both come out as an empty list.
    QStringList ids;
    QDirIterator files(StandIn::env().dir + u"/storage/profile-photos/distinguished_students"_s, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // Each photo's file lies in a folder named after its id in URL-safe base64 without
        // padding. Decoding the name of the parent folder gives back the id the row carries.
        const QString folder = QFileInfo(files.next()).dir().dirName();
        const QString id = QString::fromUtf8(QByteArray::fromBase64(
            folder.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // One id may have several files below it; it is counted once, so the list can be compared
        // with the ids of the rows.
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

// The average and year are JSON values rather than numbers, so that a test can store text where a
// number belongs. The row has no imageId, which makes its document id stand in for the photo's id
// when it is read back.
QJsonObject rollRow(const QString &name, const QJsonValue &average, const QJsonValue &year,
                    const QString &school = u"s1"_s)
{
    return QJsonObject{{"schoolId", school}, {"studentName", name}, {"average", average}, {"graduationYear", year}};
}

} // namespace

// --- the record -------------------------------------------------------------------------------

struct RollRecordCase
{
    // The case's label; PrintTo writes it in the test output in place of the raw bytes of the
    // struct.
    const char *name;
    QVariantMap map;
    // From here on come the values fromMap must give for the map above.
    double average;
    int graduationYear;
    QString imageId;
};
// gtest finds this overload through the argument's type, so it has to stay in the namespace of the
// struct.
void PrintTo(const RollRecordCase &c, std::ostream *os) { *os << c.name; }

class DistinguishedStudentFromMap : public ::testing::TestWithParam<RollRecordCase> {};

// Each case's map gets the same document id, "row1". A case that expects "row1" as its imageId
// therefore shows the fall-back at work, and one that expects something else shows that a stored
// imageId wins.
TEST_P(DistinguishedStudentFromMap, ReadsNumbersLenientlyAndFallsBackToTheDocumentId)
{
    const RollRecordCase &c = GetParam();
    QVariantMap map = c.map;
    map.insert(u"_documentId"_s, u"row1"_s);
    const DistinguishedStudent student = DistinguishedStudent::fromMap(map);
    EXPECT_EQ(student.id, u"row1"_s);
    EXPECT_DOUBLE_EQ(student.average, c.average);
    EXPECT_EQ(student.graduationYear, c.graduationYear);
    EXPECT_EQ(student.imageId, c.imageId);
}

// Text counts as a number only when it is written with a point: "95.5" gives 95.5, while "99,5"
// gives 0. A boolean average is 0 and not 1. The year is read from an integer or from whole-number
// text, so the real 2024.0 gives 0. A missing imageId falls back to the document id, but one
// stored as empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Maps, DistinguishedStudentFromMap, ::testing::Values(
    RollRecordCase{"AsWritten", {{u"average"_s, 99.98}, {u"graduationYear"_s, 2026}, {u"imageId"_s, u"img"_s}},
                   99.98, 2026, u"img"_s},
    RollRecordCase{"NumbersAsText", {{u"average"_s, u"95.5"_s}, {u"graduationYear"_s, u"2024"_s}}, 95.5, 2024,
                   u"row1"_s},
    RollRecordCase{"AverageNotANumber", {{u"average"_s, u"ممتاز"_s}, {u"graduationYear"_s, 2020}}, 0, 2020, u"row1"_s},
    RollRecordCase{"AverageWithAComma", {{u"average"_s, u"99,5"_s}}, 0, 0, u"row1"_s},
    RollRecordCase{"AverageABoolean", {{u"average"_s, true}}, 0, 0, u"row1"_s},
    RollRecordCase{"NothingStored", {}, 0, 0, u"row1"_s},
    RollRecordCase{"YearAsAReal", {{u"graduationYear"_s, 2024.0}}, 0, 0, u"row1"_s},
    RollRecordCase{"YearNotANumber", {{u"graduationYear"_s, u"قريباً"_s}}, 0, 0, u"row1"_s},
    RollRecordCase{"YearNull", {{u"graduationYear"_s, QVariant::fromValue(nullptr)}}, 0, 0, u"row1"_s},
    RollRecordCase{"EmptyImageIdKept", {{u"imageId"_s, u""_s}}, 0, 0, u""_s}));

// Reading does not trim: the spaces around the name survive, since trimming belongs to add(). With
// neither "_documentId" nor "imageId" in the map there is nothing to fall back to, so both ids are
// empty.
TEST(DistinguishedStudentRecord, KeepsTheNameAsStoredAndAMissingIdEmpty)
{
    const DistinguishedStudent student = DistinguishedStudent::fromMap({{u"studentName"_s, u"  سارة  "_s}});
    EXPECT_EQ(student.studentName, u"  سارة  "_s);
    EXPECT_TRUE(student.id.isEmpty());
    EXPECT_TRUE(student.imageId.isEmpty());
}

// --- the service ------------------------------------------------------------------------------

class HonourRollTest : public UiTest
{
protected:
    // The order matters: the photo needs the temporary folder, and the sign-in needs the seeded
    // account. Each test body starts signed in as the manager of s1.
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(files.isValid());
        // A small square keeps the uploads quick; the screen tests make their own large photo for
        // the picker's size limit.
        photo = writeRollPhoto(files.filePath(u"student.jpg"_s), QSize(400, 400));
        // The returned id is kept because entry ids end with it, both those from add() and those
        // built by seedEntry().
        managerId = seedAccount(u"roll_manager"_s, kRollPassword,
                                {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"schoolId", "s1"},
                                 {"schoolIds", QJsonArray{"s1"}}});
        signInAs(u"roll_manager"_s, kRollPassword);
    }

    // An entry stored as add() would, photo included, under an id of the signed-in manager.
    QString seedEntry(const QString &name, double average, const QString &school = u"s1"_s)
    {
        // The counter goes up before use, so the first id is "1700000001000_" plus the manager's
        // id and the next starts with 1700000002000. The ids are distinct and have the form add()
        // gives its own: a number, an underscore and the creator.
        const QString id = QString::number(++seeded) + u"000_"_s + managerId;
        QJsonObject row = rollRow(name, average, 2026, school);
        row.insert(u"imageId"_s, id);
        StandIn::seedDocument(u"distinguished_students"_s, id, row);
        // Unlike the row, the photo goes through the real upload as the account now signed in.
        // Call seedEntry() before switching to an account that may not upload.
        wait(ProfilePhotoService::upload(u"distinguished_students"_s, id, rollFileBytes(photo), u"image/jpeg"_s));
        return id;
    }

    QTemporaryDir files;
    QString photo;
    QString managerId;
    // Only a starting point for the ids, counted up by seedEntry(); it starts afresh for each test
    // because gtest builds a new fixture.
    int seeded = 1700000000;
};

// The school and the name are passed with spaces around them, and the row must hold both trimmed.
TEST_F(HonourRollTest, AddStoresTheRowAndItsPhotoUnderOneNewId)
{
    wait(DistinguishedStudentsService::add(u"  s1 "_s, u"  سارة أحمد  "_s, 99.5, 2026, photo));

    const auto rows = storedRollRows();
    ASSERT_EQ(rows.size(), 1);
    const QString id = rows.firstKey();
    // The id must end with an underscore and the manager's id, and the part before the first
    // underscore must read as a whole number.
    EXPECT_TRUE(id.endsWith(u'_' + managerId)) << id.toStdString();
    bool isNumber = false;
    id.section(u'_', 0, 0).toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << id.toStdString();
    const QVariantMap row = rows.first();
    EXPECT_EQ(row.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(row.value(u"studentName"_s), u"سارة أحمد"_s);
    // The type is checked as well as the value: an average stored as the text "99.5" would convert
    // to the same double and pass the next line.
    EXPECT_EQ(row.value(u"average"_s).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(row.value(u"average"_s).toDouble(), 99.5);
    EXPECT_EQ(row.value(u"graduationYear"_s).toLongLong(), 2026);
    // Row and photo share one id, so the photo can be found from either the imageId or the
    // document id.
    EXPECT_EQ(row.value(u"imageId"_s), id);
    EXPECT_EQ(row.value(u"createdBy"_s), managerId);
    // The time must parse as ISO 8601 with milliseconds, and the closing Z marks it as UTC.
    EXPECT_TRUE(QDateTime::fromString(row.value(u"createdAt"_s).toString(), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(row.value(u"createdAt"_s).toString().endsWith(u'Z'));

    EXPECT_EQ(storedRollPhotoIds(), QStringList{id});
    const std::optional<QByteArray> image = wait(DistinguishedStudentsService::loadImage(id));
    ASSERT_TRUE(image);
    // The bytes come back exactly as they were in the file, so neither the service nor the photo
    // function encodes the image again.
    EXPECT_EQ(*image, rollFileBytes(photo));
}

struct RollRefusal
{
    const char *name;
    QString schoolId;
    QString studentName;
    double average;
    int year;
    // A name that is never created in the folder stands for a missing file.
    QString file; // "photo": the fixture's photo; else a name in the fixture's folder
    QString message;
};
void PrintTo(const RollRefusal &c, std::ostream *os) { *os << c.name; }

class HonourRollRefusal : public HonourRollTest, public ::testing::WithParamInterface<RollRefusal> {};

// The two stores are read after the refusal, so a case fails if a check comes too late and leaves
// a row or a photo behind, even when the message is right.
TEST_P(HonourRollRefusal, SaysWhyAndStoresNothing)
{
    const RollRefusal &c = GetParam();
    // The empty file is made for every case, though only one uses it. The temporary QFile closes
    // at the end of the statement, which leaves a file of zero bytes.
    QFile(files.filePath(u"empty.jpg"_s)).open(QIODevice::WriteOnly);
    const QString file = c.file == u"photo"_s ? photo : files.filePath(c.file);
    EXPECT_EQ(norvoErrorOf(DistinguishedStudentsService::add(c.schoolId, c.studentName, c.average, c.year, file)),
              c.message);
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

// Some cases break several rules at once to fix the order of the checks: a blank name with average
// 101 and year 1999 must complain about the name. NaN has a case of its own because it compares
// false with both 0 and 100, so a test for "below 0 or above 100" alone would let it through.
INSTANTIATE_TEST_SUITE_P(Checks, HonourRollRefusal, ::testing::Values(
    // The school is checked first, then the name, the average, the year and the photo.
    RollRefusal{"BlankSchoolBeforeAll", u"  "_s, u" "_s, -1, 1, u"missing.jpg"_s, u"معرف المدرسة غير موجود."_s},
    RollRefusal{"BlankNameBeforeAverage", u"s1"_s, u"   "_s, 101, 1999, u"photo"_s, u"اكتب اسم الطالب."_s},
    RollRefusal{"AverageBelowZero", u"s1"_s, u"سارة"_s, -0.01, 2026, u"photo"_s, u"المعدل يجب أن يكون بين 0 و 100."_s},
    RollRefusal{"AverageAboveHundred", u"s1"_s, u"سارة"_s, 100.01, 2026, u"photo"_s,
                u"المعدل يجب أن يكون بين 0 و 100."_s},
    RollRefusal{"AverageNotANumber", u"s1"_s, u"سارة"_s, std::nan(""), 2026, u"photo"_s,
                u"المعدل يجب أن يكون بين 0 و 100."_s},
    RollRefusal{"YearBefore2000", u"s1"_s, u"سارة"_s, 90, 1999, u"photo"_s, u"سنة التخرج غير صحيحة."_s},
    RollRefusal{"YearAfter2100", u"s1"_s, u"سارة"_s, 90, 2101, u"photo"_s, u"سنة التخرج غير صحيحة."_s},
    RollRefusal{"NoSuchFile", u"s1"_s, u"سارة"_s, 90, 2026, u"missing.jpg"_s, u"الصورة غير صالحة."_s},
    RollRefusal{"EmptyFile", u"s1"_s, u"سارة"_s, 90, 2026, u"empty.jpg"_s, u"الصورة غير صالحة."_s}));

TEST_F(HonourRollTest, ARefusedUploadWritesNoRow)
{
    // Bytes that are no image: the photo function refuses them, so nothing may be written.
    const QString text = files.filePath(u"notes.jpg"_s);
    // The name ends in .jpg and the file is not empty, so it passes the checks that refuse a
    // missing or empty file, and the refusal has to come from the upload.
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    // Closing flushes the text to disk; before that, add() could find the file still empty and
    // refuse it for another reason.
    file.close();
    EXPECT_FALSE(backendErrorOf(DistinguishedStudentsService::add(u"s1"_s, u"سارة"_s, 90, 2026, text)).isEmpty());
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

TEST_F(HonourRollTest, AWriteTheBackendRefusesTakesTheUploadedPhotoAway)
{
    // s9 is no school of this manager: the photo goes up, the row is refused.
    const QString message = backendErrorOf(DistinguishedStudentsService::add(u"s9"_s, u"سارة"_s, 90, 2026, photo));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

TEST_F(HonourRollTest, ADeleteRemovesTheRowAndThenItsPhoto)
{
    // A second entry stays in place, so a delete that reached too far would show in both lists.
    const QString kept = seedEntry(u"يبقى"_s, 80);
    const QString id = seedEntry(u"يحذف"_s, 90);
    // The record is built from its ids and name alone, which is enough for remove(): the average
    // and the year play no part in it.
    wait(DistinguishedStudentsService::remove(DistinguishedStudent::fromMap(
        {{u"_documentId"_s, id}, {u"imageId"_s, id}, {u"studentName"_s, u"يحذف"_s}})));
    EXPECT_EQ(storedRollRows().keys(), QStringList{kept});
    EXPECT_EQ(storedRollPhotoIds(), QStringList{kept});
}

TEST_F(HonourRollTest, ARowWithoutImageIdShowsAndDeletesThePhotoUnderItsDocumentId)
{
    // The id still ends with the manager's id, as those of add() do, but rollRow() leaves out the
    // imageId.
    const QString id = u"1700000000123_"_s + managerId;
    StandIn::seedDocument(u"distinguished_students"_s, id, rollRow(u"قديم"_s, 88, 2019));
    wait(ProfilePhotoService::upload(u"distinguished_students"_s, id, rollFileBytes(photo), u"image/jpeg"_s));

    // Read through the client on purpose: where() supplies the "_documentId" that fromMap falls
    // back to, which a row taken from storedRollRows() would lack.
    const auto docs = wait(NorvoDocumentStore::where(u"distinguished_students"_s, {{u"schoolId"_s, u"s1"_s}}));
    ASSERT_EQ(docs.size(), 1);
    const DistinguishedStudent student = DistinguishedStudent::fromMap(docs.first());
    EXPECT_EQ(student.imageId, id);
    EXPECT_EQ(wait(DistinguishedStudentsService::loadImage(student.imageId)), rollFileBytes(photo));

    // The record has no stored imageId, so this delete reaches the photo only through the
    // fall-back made when the record was read.
    wait(DistinguishedStudentsService::remove(student));
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

TEST_F(HonourRollTest, APhotoWithoutIdIsNotAskedFor)
{
    // A blank id asks nothing: even a failing function is not reached.
    StandIn::failNext(u"/functions/v1/profile-photo"_s, 1, 500);
    EXPECT_FALSE(wait(DistinguishedStudentsService::loadImage(u"   "_s)));
    // The failure is still armed: the next real request meets it and raises. (An id of the
    // signed-in manager's own, which no photo has.)
    const QString none = u"1_"_s + managerId;
    EXPECT_FALSE(backendErrorOf(DistinguishedStudentsService::loadImage(none)).isEmpty());
    // With the failure used up, the same id gives an empty result and no error: a photo that does
    // not exist is not a failure.
    EXPECT_FALSE(wait(DistinguishedStudentsService::loadImage(none)));
}

TEST_F(HonourRollTest, WatchListsTheSchoolsRowsBestAverageFirstAndFollowsChanges)
{
    // The rows are seeded out of order, best in the middle. The text average reads as 0 and so
    // comes last, and the 100 from school s2 would lead the list if the school filter were
    // missing.
    StandIn::seedDocument(u"distinguished_students"_s, u"a"_s, rollRow(u"أ"_s, 91.5, 2026));
    StandIn::seedDocument(u"distinguished_students"_s, u"b"_s, rollRow(u"ب"_s, 99.25, 2026));
    StandIn::seedDocument(u"distinguished_students"_s, u"c"_s, rollRow(u"ج"_s, u"غير رقم"_s, 2026));
    StandIn::seedDocument(u"distinguished_students"_s, u"other"_s, rollRow(u"د"_s, 100, 2026, u"s2"_s));
    const auto stream = DistinguishedStudentsService::watch(u"s1"_s);
    QList<QStringList> lists;
    // The stream is also the context object, so the connection ends with it. Each list is kept as
    // its ids only, which is enough to compare the order.
    QObject::connect(stream.data(), &DistinguishedStudentsStream::students, stream.data(),
                     [&lists](const QList<DistinguishedStudent> &students) {
                         QStringList ids;
                         for (const DistinguishedStudent &s : students)
                             ids << s.id;
                         lists << ids;
                     });
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty(); }));
    EXPECT_EQ(lists.last(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));

    // 95 belongs between 99.25 and 91.5, so the new row has to land in second place; adding it at
    // the end would fail.
    StandIn::seedDocument(u"distinguished_students"_s, u"d"_s, rollRow(u"هـ"_s, 95, 2026));
    // Waiting for the size, not for the next signal, makes the test indifferent to a repeat of the
    // old three-row list.
    ASSERT_TRUE(waitUntil([&] { return lists.last().size() == 4; }));
    EXPECT_EQ(lists.last(), (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
}

// Who may read and change the roll and its photos, each as a real account.
struct RollCaller
{
    const char *name;
    // The profile alone decides the outcome, since all cases use the same user name, password and
    // entry.
    QJsonObject profile;
    bool readsRoll;
    bool replacesPhoto; // an upload over the photo of a live entry
    bool deletesPhoto;  // the delete of the photo of a live entry
};
void PrintTo(const RollCaller &c, std::ostream *os) { *os << c.name; }

class HonourRollCaller : public HonourRollTest, public ::testing::WithParamInterface<RollCaller> {};

// The checks run from reading to replacing to deleting on a single entry. The delete has to come
// last, because a caller who is allowed it leaves no photo for the other checks.
TEST_P(HonourRollCaller, ReachesTheRollAndItsPhotosAsItsRoleAndSchoolAllow)
{
    const RollCaller &c = GetParam();
    // Seeded while the first manager is still signed in, because the photo's upload is made as the
    // current account.
    const QString id = seedEntry(u"سارة"_s, 95);
    seedAccount(u"roll_caller"_s, kRollPassword, c.profile);
    signInAs(u"roll_caller"_s, kRollPassword);

    const auto seen = wait(NorvoDocumentStore::where(u"distinguished_students"_s, {{u"schoolId"_s, u"s1"_s}}));
    // A caller without rights gets an empty list here and not an error, whereas the photo below is
    // refused with a message.
    EXPECT_EQ(seen.size(), c.readsRoll ? 1 : 0);
    // The photos are seen where the roll is: its school's manager and students (the student portal).
    if (c.readsRoll)
        EXPECT_TRUE(wait(DistinguishedStudentsService::loadImage(id)));
    else
        EXPECT_EQ(backendErrorOf(DistinguishedStudentsService::loadImage(id)), u"لا يمكنك عرض هذه الصورة"_s);

    QByteArray other;
    QBuffer buffer(&other);
    buffer.open(QIODevice::WriteOnly);
    // A small but real JPEG, so that a refusal is about the caller and not about the bytes.
    QImage(32, 32, QImage::Format_RGB32).save(&buffer, "JPG");
    bool replaced = true;
    // A refusal arrives as NorvoBackendError. Any other exception is not caught and fails the
    // test, so a different kind of error cannot pass for "not allowed".
    try {
        wait(ProfilePhotoService::upload(u"distinguished_students"_s, id, other, u"image/jpeg"_s));
    } catch (const NorvoBackendError &) {
        replaced = false;
    }
    EXPECT_EQ(replaced, c.replacesPhoto);
    bool deleted = true;
    try {
        wait(ProfilePhotoService::remove(u"distinguished_students"_s, id));
    } catch (const NorvoBackendError &) {
        deleted = false;
    }
    EXPECT_EQ(deleted, c.deletesPhoto);
    // The store is checked too, so the outcome does not rest on the answer alone: the photo is
    // gone exactly when the caller may delete it.
    EXPECT_EQ(storedRollPhotoIds().isEmpty(), c.deletesPhoto);
}

// A manager counts for a school through "schoolId" or through the list "schoolIds"; the first case
// has only the list. An inactive manager loses even reading, a student of the school may read but
// change nothing, a teacher of the school gets nothing, and the superAdmin needs no school at all.
INSTANTIATE_TEST_SUITE_P(Roles, HonourRollCaller, ::testing::Values(
    RollCaller{"AnotherManagerOfTheSchool", {{"role", "manager"}, {"schoolIds", QJsonArray{"s1", "s2"}}}, true, true,
               true},
    RollCaller{"ManagerOfAnotherSchool", {{"role", "manager"}, {"schoolId", "s2"}}, false, false, false},
    RollCaller{"InactiveManagerOfTheSchool", {{"role", "manager"}, {"schoolId", "s1"}, {"isActive", false}}, false,
               false, false},
    RollCaller{"StudentOfTheSchool", {{"role", "student"}, {"schoolId", "s1"}}, true, false, false},
    RollCaller{"StudentOfAnotherSchool", {{"role", "student"}, {"schoolId", "s2"}}, false, false, false},
    RollCaller{"TeacherOfTheSchool", {{"role", "teacher"}, {"schoolId", "s1"}}, false, false, false},
    RollCaller{"Administrator", {{"role", "superAdmin"}}, true, true, true}));

TEST_F(HonourRollTest, AStudentOfTheSchoolCannotWriteTheRoll)
{
    seedAccount(u"roll_student"_s, kRollPassword, {{"role", "student"}, {"schoolId", "s1"}});
    signInAs(u"roll_student"_s, kRollPassword);
    // The values are all valid, so the refusal comes from the backend and not from the service's
    // checks. No photo may remain, whichever step turned the student down.
    EXPECT_FALSE(backendErrorOf(DistinguishedStudentsService::add(u"s1"_s, u"أنا"_s, 100, 2026, photo)).isEmpty());
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

TEST_F(HonourRollTest, AnotherManagerOfTheSchoolRemovesTheEntryWithItsPhoto)
{
    // The id ends with the first manager's id, so the second one removes an entry that somebody
    // else created.
    const QString id = seedEntry(u"سارة"_s, 95);
    seedAccount(u"roll_second"_s, kRollPassword, {{"role", "manager"}, {"schoolId", "s1"}});
    signInAs(u"roll_second"_s, kRollPassword);
    // The row goes first, so the photo's delete no longer finds an entry of this school.
    wait(DistinguishedStudentsService::remove(DistinguishedStudent::fromMap({{u"_documentId"_s, id}, {u"imageId"_s, id}})));
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

// --- the screen -------------------------------------------------------------------------------

class HonourRollScreenTest : public HonourRollTest
{
protected:
    // The base SetUp comes first, since the wide photo goes into its folder and the page needs the
    // signed-in manager. AppLook is made before the window and, in TearDown, released after it.
    void SetUp() override
    {
        HonourRollTest::SetUp();
        look = std::make_unique<AppLook>();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // An empty page at the bottom, so that the page under test is pushed on top of another
        // one.
        window->push(new QWidget);
        window->show();
        wide = writeRollPhoto(files.filePath(u"wide.jpg"_s));
        // The member is read when the picker asks, so a test can change chosenFile between two
        // taps without setting the seam again. Empty text means that nothing was picked.
        NorvoImagePicker::setFileChooser([this](QWidget *) { return chosenFile; });
        // Stands in for the crop window: it notes the image and options it was given, counts the
        // call and answers with cropFrame. An empty cropFrame means the user cancelled.
        NorvoImageCropper::setCropChooser(
            [this](QWidget *, const QImage &image, const NorvoImageCropOptions &options) -> std::optional<QRect> {
                pickedSize = image.size();
                cropOptions = options;
                ++crops;
                return cropFrame;
            });
    }

    void TearDown() override
    {
        // The seams are static and their lambdas capture this fixture, so they must be cleared
        // before it goes, or the next test's picker would call into a destroyed object.
        NorvoImagePicker::setFileChooser({});
        NorvoImageCropper::setCropChooser({});
        // The window and its pages go before the base fixture is torn down, and the look goes only
        // when no widget is left.
        window.reset();
        UiTest::TearDown();
        look.reset();
    }

    // Returns once the page has shown its body and the push animation is over, so taps hit widgets
    // that have stopped moving. The body may equally be the list, the empty text or the error.
    ManagerDistinguishedStudentsPage *open(const QString &school = u"s1"_s)
    {
        auto *page = new ManagerDistinguishedStudentsPage(school);
        bool shown = false;
        // The lambda writes to a local variable, so the connection hangs on a local object and
        // ends on return. A later bodyShown then cannot write to a dead variable.
        QObject scope;
        // Connected before the push, so a body shown at once is not missed.
        QObject::connect(page, &ManagerDistinguishedStudentsPage::bodyShown, &scope, [&shown] { shown = true; });
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return shown && !window->isAnimating(); }));
        return page;
    }

    AddDistinguishedStudentDialog *openDialog(ManagerDistinguishedStudentsPage *page)
    {
        tap(page->findChild<QPushButton *>(u"distinguishedStudentsAdd"_s));
        EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(kRollDialog) != nullptr; }));
        QDialog *dialog = NorvoDialogs::findOpen(kRollDialog);
        // Null when the dialog did not open; callers assert on it before using it.
        return dialog ? dialog->findChild<AddDistinguishedStudentDialog *>() : nullptr;
    }

    // Also for a pick that yields nothing: pickFinished is expected after a cancelled file choice
    // or crop as well, so the tests must look at imageFile() to learn the outcome.
    void choosePhoto(AddDistinguishedStudentDialog *dialog)
    {
        bool finished = false;
        QObject scope;
        QObject::connect(dialog, &AddDistinguishedStudentDialog::pickFinished, &scope, [&finished] { finished = true; });
        tap(dialog->findChild<QPushButton *>(u"distinguishedStudentPhoto"_s));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    }

    void fill(AddDistinguishedStudentDialog *dialog, const QString &name, const QString &average, const QString &year)
    {
        // setText() puts the text in as it is, without the validation typed keys would go through,
        // so wrong input reaches the dialog's own checks.
        dialog->findChild<QLineEdit *>(u"distinguishedStudentNameField"_s)->setText(name);
        dialog->findChild<QLineEdit *>(u"distinguishedStudentAverageField"_s)->setText(average);
        dialog->findChild<QLineEdit *>(u"distinguishedStudentYearField"_s)->setText(year);
    }

    // Taps "إضافة" and waits for the attempt to end; the bar's text then.
    QString save(AddDistinguishedStudentDialog *dialog)
    {
        bool finished = false;
        QObject scope;
        // Connected before the tap, so an attempt refused at once still counts. saveFinished comes
        // after success and failure alike.
        QObject::connect(dialog, &AddDistinguishedStudentDialog::saveFinished, &scope, [&finished] { finished = true; });
        tap(dialog->findChild<QPushButton *>(u"distinguishedStudentSave"_s));
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return NorvoSnackBar::currentText(window.get());
    }

    static QStringList cardNames(const ManagerDistinguishedStudentsPage *page)
    {
        // The order is that of shownStudents(), while each name is read off the card itself. A
        // student without a card gives "?", so a list that has run ahead of its cards fails the
        // comparison.
        QStringList names;
        for (const DistinguishedStudent &s : page->shownStudents()) {
            auto *card = page->findChild<QWidget *>(u"distinguishedStudent-"_s + s.id);
            names << (card ? card->findChild<QLabel *>(u"distinguishedStudentName"_s)->text() : u"?"_s);
        }
        return names;
    }

    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
    QString wide;
    QString chosenFile;
    // A 1200-pixel square that fits the picked 2000 by 1333 image: 400 + 1200 = 1600 across and 50
    // + 1200 = 1250 down. Tests with the 400-pixel photo must set a smaller frame.
    std::optional<QRect> cropFrame = QRect(400, 50, 1200, 1200);
    QSize pickedSize;
    NorvoImageCropOptions cropOptions;
    // Tells "the cropper was never asked" apart from "it was asked and cancelled".
    int crops = 0;
};

TEST_F(HonourRollScreenTest, ShowsTheLiveRollBestAverageFirst)
{
    StandIn::seedDocument(u"distinguished_students"_s, u"a"_s, rollRow(u"علي"_s, 91.5, 2025));
    StandIn::seedDocument(u"distinguished_students"_s, u"b"_s, rollRow(u"سارة"_s, 99.98, 2026));
    // The text average reads as 0, which puts this row last, and the year 0 stands for none.
    StandIn::seedDocument(u"distinguished_students"_s, u"c"_s, rollRow(u"منى"_s, u"ممتاز"_s, 0));
    auto *page = open();
    EXPECT_EQ(cardNames(page), (QStringList{u"سارة"_s, u"علي"_s, u"منى"_s}));

    auto *best = page->findChild<QWidget *>(u"distinguishedStudent-b"_s);
    EXPECT_EQ(shownText(best, u"distinguishedStudentYear"_s), u"سنة التخرج: 2026"_s);
    EXPECT_EQ(shownText(best, u"distinguishedStudentAverage"_s), u"99.98%"_s);
    EXPECT_EQ(best->findChild<QPushButton *>(u"distinguishedStudentDelete"_s)->toolTip(), u"حذف"_s);
    // An average that does not read as a number, and a year of 0: "0.00%" and no year line.
    auto *odd = page->findChild<QWidget *>(u"distinguishedStudent-c"_s);
    EXPECT_EQ(shownText(odd, u"distinguishedStudentAverage"_s), u"0.00%"_s);
    EXPECT_FALSE(odd->findChild<QLabel *>(u"distinguishedStudentYear"_s));
    // Rows without a photo show the placeholder once their request has answered.
    auto *image = best->findChild<StudentImage *>(u"distinguishedStudentImage"_s);
    // The cards appear before their photos have been asked for and answered, so hasPhoto() means
    // something only once loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !image->isLoading(); }));
    EXPECT_FALSE(image->hasPhoto());

    // Seeded while the page is open, so the new card can appear only through the live list.
    StandIn::seedDocument(u"distinguished_students"_s, u"d"_s, rollRow(u"هدى"_s, 95, 2026));
    ASSERT_TRUE(waitUntil([&] { return page->shownStudents().size() == 4; }));
    EXPECT_EQ(cardNames(page), (QStringList{u"سارة"_s, u"هدى"_s, u"علي"_s, u"منى"_s}));
    saveScreenshot(window.get(), u"honour_roll"_s);
}

TEST_F(HonourRollScreenTest, ARowWhosePhotoCannotBeLoadedShowsThePersonIcon)
{
    seedEntry(u"سارة"_s, 95);
    // Armed after seedEntry(), whose upload uses the same function and would otherwise take the
    // failure.
    StandIn::failNext(u"/functions/v1/profile-photo"_s, 1, 500);
    auto *page = open();
    auto *image = page->findChild<StudentImage *>(u"distinguishedStudentImage"_s);
    ASSERT_TRUE(image);
    ASSERT_TRUE(waitUntil([&] { return !image->isLoading(); }));
    EXPECT_FALSE(image->hasPhoto());
    // The failed photo costs only the picture; the student stays on the roll.
    EXPECT_EQ(page->shownStudents().size(), 1);
}

TEST_F(HonourRollScreenTest, SaysSoWhenTheRollIsEmpty)
{
    auto *page = open();
    EXPECT_EQ(shownText(page, u"distinguishedStudentsEmpty"_s),
              u"لا يوجد طلاب متميزون بعد.\nاضغط إضافة لإضافة أول طالب."_s);
    EXPECT_TRUE(page->shownStudents().isEmpty());
}

TEST_F(HonourRollScreenTest, TheAddFlowStoresASquarePhotoAndShowsTheNewRow)
{
    auto *page = open();
    AddDistinguishedStudentDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    auto *photoButton = dialog->findChild<QPushButton *>(u"distinguishedStudentPhoto"_s);
    EXPECT_EQ(photoButton->text(), u"اختيار وضبط حدود الصورة"_s);

    // Nothing picked: no crop, still no photo.
    chosenFile.clear();
    choosePhoto(dialog);
    EXPECT_EQ(crops, 0);
    EXPECT_TRUE(dialog->imageFile().isEmpty());

    chosenFile = wide;
    choosePhoto(dialog);
    // The picker kept to 2000 pixels of width.
    EXPECT_EQ(pickedSize.width(), 2000);
    // 3000 by 2000 scaled to 2000 wide gives a height of 1333.3, so one pixel of rounding either
    // way is allowed.
    EXPECT_NEAR(pickedSize.height(), 1333, 1);
    EXPECT_TRUE(cropOptions.ratioLocked);
    EXPECT_DOUBLE_EQ(cropOptions.initialRatio, 1.0);
    EXPECT_TRUE(cropOptions.circularGuide);
    EXPECT_EQ(cropOptions.title, u"ضبط صورة الطالب"_s);
    EXPECT_EQ(cropOptions.jpegQuality, 90);
    const QString cropped = dialog->imageFile();
    ASSERT_FALSE(cropped.isEmpty());
    EXPECT_EQ(photoButton->text(), u"تم ضبط الصورة ✓  تغيير"_s);

    // A cancelled crop keeps the earlier choice.
    cropFrame.reset();
    choosePhoto(dialog);
    EXPECT_EQ(dialog->imageFile(), cropped);

    // Spaces on all three fields, and a comma for the decimal point. The dialog turns " 99,5 "
    // into 99.5, though fromMap reads a stored "99,5" as 0.
    fill(dialog, u"  سارة أحمد "_s, u" 99,5 "_s, u" 2026 "_s);
    saveScreenshot(NorvoDialogs::findOpen(kRollDialog), u"honour_roll_add"_s);
    bool added = false;
    QObject scope;
    // The signal also comes after a cancel, with false, so the flag takes its argument and not
    // just the fact that it fired.
    QObject::connect(page, &ManagerDistinguishedStudentsPage::addFinished, &scope, [&added](bool ok) { added = ok; });
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return added; }));
    EXPECT_FALSE(NorvoDialogs::findOpen(kRollDialog));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تمت إضافة الطالب المتميز"_s);

    const auto rows = storedRollRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"studentName"_s), u"سارة أحمد"_s);
    EXPECT_DOUBLE_EQ(rows.first().value(u"average"_s).toDouble(), 99.5);
    const std::optional<QByteArray> stored = wait(DistinguishedStudentsService::loadImage(rows.firstKey()));
    ASSERT_TRUE(stored);
    // QBuffer takes only a pointer to a non-const array. Casting the const away is harmless,
    // because the reader does nothing but read.
    QBuffer buffer(const_cast<QByteArray *>(&*stored));
    QImageReader reader(&buffer);
    // The format is found from the stored bytes, so this proves that the cropper wrote a JPEG,
    // whatever the file was called.
    EXPECT_EQ(reader.format(), "jpeg");
    const QSize size = reader.size();
    EXPECT_EQ(size.width(), size.height());
    // The side equals the width of the crop frame: the square is stored at its cropped size and
    // not scaled again.
    EXPECT_EQ(size.width(), 1200);

    // The card comes from the live list and not from the dialog, so it may follow a moment after
    // addFinished.
    ASSERT_TRUE(waitUntil([&] { return page->shownStudents().size() == 1; }));
    auto *image = page->findChild<StudentImage *>(u"distinguishedStudentImage"_s);
    ASSERT_TRUE(image);
    ASSERT_TRUE(waitUntil([&] { return !image->isLoading(); }));
    EXPECT_TRUE(image->hasPhoto());
    EXPECT_EQ(image->photo().size(), QSize(1200, 1200));
    saveScreenshot(window.get(), u"honour_roll_photo"_s);
}

struct RollInput
{
    const char *name;
    QString studentName;
    QString average;
    QString year;
    // When false, the photo step is skipped and the text fields are still filled in.
    bool withPhoto;
    bool accepted;
    // These two are looked at only in accepted cases; refused ones leave them at 0.
    double storedAverage;
    int storedYear;
};
void PrintTo(const RollInput &c, std::ostream *os) { *os << c.name; }

class HonourRollDialogInput : public HonourRollScreenTest, public ::testing::WithParamInterface<RollInput> {};

TEST_P(HonourRollDialogInput, AcceptsTheRangesAndRefusesTheRestWithItsMessage)
{
    const RollInput &c = GetParam();
    auto *page = open();
    AddDistinguishedStudentDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    if (c.withPhoto) {
        chosenFile = photo;
        // The fixture's default frame would reach beyond this 400 by 400 photo, so the frame is
        // set to the whole image.
        cropFrame = QRect(0, 0, 400, 400);
        choosePhoto(dialog);
    }
    fill(dialog, c.studentName, c.average, c.year);
    const QString bar = save(dialog);
    // Read right after saveFinished with no further wait: an accepted row must be stored by the
    // time the dialog says it is done.
    const auto rows = storedRollRows();
    if (!c.accepted) {
        EXPECT_EQ(bar, u"أدخل الاسم والمعدل وسنة التخرج واختر صورة الطالب"_s);
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_TRUE(storedRollPhotoIds().isEmpty());
        // The dialog stays, its values kept; "إلغاء" closes it without adding.
        ASSERT_TRUE(NorvoDialogs::findOpen(kRollDialog));
        EXPECT_EQ(dialog->findChild<QLineEdit *>(u"distinguishedStudentAverageField"_s)->text(), c.average);
        // added starts as true, so the check below passes only if the signal really delivered
        // false.
        bool finished = false, added = true;
        QObject scope;
        QObject::connect(page, &ManagerDistinguishedStudentsPage::addFinished, &scope, [&](bool ok) {
            finished = true;
            added = ok;
        });
        tap(dialog->findChild<QPushButton *>(u"distinguishedStudentCancel"_s));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_FALSE(added);
        EXPECT_FALSE(NorvoDialogs::findOpen(kRollDialog));
        return;
    }
    // The dialog may close a moment after saveFinished, hence the wait.
    ASSERT_TRUE(waitUntil([] { return !NorvoDialogs::findOpen(kRollDialog); }));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows.first().value(u"average"_s).toDouble(), c.storedAverage);
    EXPECT_EQ(rows.first().value(u"graduationYear"_s).toLongLong(), c.storedYear);
}

// The ends of both ranges are allowed: averages 0 and 100, years 2000 and 2100. One step outside
// is refused, as is "2026.5", which is not cut down to 2026. All refusals share one message, so
// the dialog does not say which field is wrong.
INSTANTIATE_TEST_SUITE_P(Inputs, HonourRollDialogInput, ::testing::Values(
    RollInput{"CommaAverage", u"سارة"_s, u"99,5"_s, u"2026"_s, true, true, 99.5, 2026},
    RollInput{"AverageZero", u"سارة"_s, u"0"_s, u"2000"_s, true, true, 0, 2000},
    RollInput{"AverageHundred", u"سارة"_s, u"100"_s, u"2100"_s, true, true, 100, 2100},
    RollInput{"AverageAboveHundred", u"سارة"_s, u"100.01"_s, u"2026"_s, true, false, 0, 0},
    RollInput{"AverageNegative", u"سارة"_s, u"-1"_s, u"2026"_s, true, false, 0, 0},
    RollInput{"AverageNotANumber", u"سارة"_s, u"تسعون"_s, u"2026"_s, true, false, 0, 0},
    RollInput{"Year1999", u"سارة"_s, u"90"_s, u"1999"_s, true, false, 0, 0},
    RollInput{"Year2101", u"سارة"_s, u"90"_s, u"2101"_s, true, false, 0, 0},
    RollInput{"YearNotAnInteger", u"سارة"_s, u"90"_s, u"2026.5"_s, true, false, 0, 0},
    RollInput{"BlankName", u"   "_s, u"90"_s, u"2026"_s, true, false, 0, 0},
    RollInput{"NoPhoto", u"سارة"_s, u"90"_s, u"2026"_s, false, false, 0, 0}));

TEST_F(HonourRollScreenTest, AFailedWriteShowsItsErrorKeepsTheDialogAndLeavesNoPhoto)
{
    // The page of a school this manager does not run: the row is refused after the photo went up.
    auto *page = open(u"s9"_s);
    AddDistinguishedStudentDialog *dialog = openDialog(page);
    ASSERT_TRUE(dialog);
    chosenFile = photo;
    cropFrame = QRect(0, 0, 400, 400);
    choosePhoto(dialog);
    // All input is valid, so the dialog's own check lets it through and the failure comes from the
    // write.
    fill(dialog, u"سارة"_s, u"90"_s, u"2026"_s);
    const QString bar = save(dialog);
    EXPECT_TRUE(bar.startsWith(u"تعذر الإضافة: "_s)) << bar.toStdString();
    // The bar must carry the reason after the prefix; the prefix alone would pass the check above.
    EXPECT_GT(bar.size(), QString(u"تعذر الإضافة: "_s).size());
    ASSERT_TRUE(NorvoDialogs::findOpen(kRollDialog));
    // The dialog has to be usable again after the failure, with its button enabled and its values
    // in place, so that the user can retry.
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->findChild<QPushButton *>(u"distinguishedStudentSave"_s)->isEnabled());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"distinguishedStudentNameField"_s)->text(), u"سارة"_s);
    EXPECT_TRUE(storedRollRows().isEmpty());
    EXPECT_TRUE(storedRollPhotoIds().isEmpty());
}

TEST_F(HonourRollScreenTest, TheDeleteDialogAsksFirstAndRemovesRowAndPhoto)
{
    const QString kept = seedEntry(u"علي"_s, 80);
    const QString id = seedEntry(u"سارة"_s, 95);
    auto *page = open();
    ASSERT_EQ(page->shownStudents().size(), 2);
    auto *card = page->findChild<QWidget *>(u"distinguishedStudent-"_s + id);
    ASSERT_TRUE(card);
    auto *image = card->findChild<StudentImage *>(u"distinguishedStudentImage"_s);
    // Wait for the photo before deleting, so the test shows a card that really had one.
    ASSERT_TRUE(waitUntil([&] { return !image->isLoading(); }));
    EXPECT_TRUE(image->hasPhoto());

    // Runs the whole dialog once and presses the given button. deleteFinished is expected after a
    // cancel too, which lets both answers share the same wait. An ASSERT in here leaves only the
    // lambda, not the test.
    const auto askDelete = [&](const QString &button) {
        bool finished = false;
        QObject scope;
        QObject::connect(page, &ManagerDistinguishedStudentsPage::deleteFinished, &scope, [&] { finished = true; });
        // The card is looked up afresh on each call, so the lambda does not depend on a pointer
        // from before the list was last rebuilt.
        tap(page->findChild<QWidget *>(u"distinguishedStudent-"_s + id)
                ->findChild<QPushButton *>(u"distinguishedStudentDelete"_s));
        QDialog *ask = nullptr;
        // The condition also stores the dialog it finds, so ask is set once the wait has
        // succeeded.
        ASSERT_TRUE(waitUntil([&] { return (ask = NorvoDialogs::findOpen(u"distinguishedStudentDeleteDialog"_s)); }));
        EXPECT_EQ(ask->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف الطالب المتميز"_s);
        EXPECT_EQ(ask->findChild<QLabel *>(u"dialogText"_s)->text(), u"حذف سارة من طلابنا المتميزين؟"_s);
        tap(ask->findChild<QPushButton *>(button));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    };

    // Cancelling comes first, while both entries exist, and must leave both stores as they were.
    askDelete(u"distinguishedStudentDeleteCancel"_s);
    EXPECT_EQ(storedRollRows().size(), 2);
    EXPECT_EQ(storedRollPhotoIds().size(), 2);

    askDelete(u"distinguishedStudentDeleteConfirm"_s);
    EXPECT_EQ(storedRollRows().keys(), QStringList{kept});
    EXPECT_EQ(storedRollPhotoIds(), QStringList{kept});
    ASSERT_TRUE(waitUntil([&] { return page->shownStudents().size() == 1; }));
    EXPECT_EQ(page->shownStudents().first().id, kept);
    // A successful delete shows no message; the card's disappearance is the only sign.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(HonourRollScreenTest, AFailedDeleteSaysWhyAndKeepsTheRowAndItsPhoto)
{
    const QString id = seedEntry(u"سارة"_s, 95);
    auto *page = open();
    ASSERT_EQ(page->shownStudents().size(), 1);
    // The row cannot be removed, and a manager may not mark it deleted instead.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    bool finished = false;
    QObject scope;
    QObject::connect(page, &ManagerDistinguishedStudentsPage::deleteFinished, &scope, [&] { finished = true; });
    tap(page->findChild<QPushButton *>(u"distinguishedStudentDelete"_s));
    QDialog *ask = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ask = NorvoDialogs::findOpen(u"distinguishedStudentDeleteDialog"_s)); }));
    tap(ask->findChild<QPushButton *>(u"distinguishedStudentDeleteConfirm"_s));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()),
              u"تعذر الحذف: تعذر حذف المستند. تحقق من صلاحيات قاعدة البيانات."_s);
    // The row could not be removed, so the photo must still be there. A photo deleted before its
    // row would leave an entry without its picture here.
    EXPECT_EQ(storedRollRows().keys(), QStringList{id});
    EXPECT_EQ(storedRollPhotoIds(), QStringList{id});
    EXPECT_EQ(page->shownStudents().size(), 1);
}

TEST_F(HonourRollScreenTest, AListThatCannotBeReadSaysWhy)
{
    // Both the filtered read and its fall-back to the whole collection fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    auto *page = open();
    // bodyShown comes for an error as well, so open() returns normally and the message can be read
    // at once.
    const QString text = shownText(page, u"distinguishedStudentsError"_s);
    EXPECT_TRUE(text.startsWith(u"تعذر تحميل الطلاب: "_s)) << text.toStdString();
    EXPECT_TRUE(page->shownStudents().isEmpty());
}
