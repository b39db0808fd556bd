// The archive's records as the client reads them: listing answers, their order, usable pages,
// record ids and the names pages are sent under.
#include "exam_questions/exam_question_archive_service.h"

#include "backend/json_codec.h"
#include "captured_log.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the folder's test files are compiled together.
namespace ExamQuestionArchiveRecordsTests {

// Inputs and expected values go through the same parser, so a number such as 2 gets the same
// variant type on both sides of a comparison.
QVariant json(const char *text)
{
    return NorvoJson::parse(QByteArray(text));
}

// A missing _documentId reads as an empty string here, just like an id that is present but empty;
// a case that must tell them apart has to compare the whole record.
QStringList idsOf(const QList<QVariantMap> &records)
{
    QStringList ids;
    for (const QVariantMap &record : records)
        ids << record.value(u"_documentId"_s).toString();
    return ids;
}

struct ListingCase
{
    const char *name;
    const char *answer;    // the procedure's answer, as JSON
    QStringList ids;       // _documentId of the records, in order
    // Left null, the case compares ids alone, which is enough where the row's fate is the point
    // and its content is not.
    const char *firstRecord = nullptr; // when given: the first record, _documentId included
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside the type;
// otherwise failures show the parameter as raw bytes.
void PrintTo(const ListingCase &c, std::ostream *os) { *os << c.name; }

class ExamQuestionArchiveListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ExamQuestionArchiveListing, KeepsTheRowsThatHoldARecord)
{
    const QList<QVariantMap> records = ExamQuestionArchiveService::recordsOfListing(json(GetParam().answer));
    EXPECT_EQ(idsOf(records), GetParam().ids);
    if (GetParam().firstRecord) {
        // first() must not be called on an empty list, so the test stops here when no record came
        // back.
        ASSERT_FALSE(records.isEmpty());
        // Whole maps are compared: an additional key fails as surely as a lost one.
        EXPECT_EQ(QVariant(records.first()), json(GetParam().firstRecord));
    }
}

// Text is unwrapped one level down but not at the top: a row's data may be JSON text, while a
// whole answer given as text yields no records. What decides is whether data ends up as an object,
// even an empty one: in BlankTextData row a holds three spaces and drops out, row b holds {} and
// stays. A missing document_id does not drop the row. The closing lambda supplies test names,
// which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, ExamQuestionArchiveListing, ::testing::Values(
    ListingCase{"Null", "null", {}},
    ListingCase{"AnObject", R"({"document_id":"a","data":{"x":1}})", {}},
    ListingCase{"AText", R"("[{\"document_id\":\"a\",\"data\":{}}]")", {}},
    ListingCase{"Empty", "[]", {}},
    ListingCase{"ObjectData", R"([{"document_id":"a","data":{"examLabel":"نصف السنة","imageCount":2}}])", {u"a"_s},
                R"({"examLabel":"نصف السنة","imageCount":2,"_documentId":"a"})"},
    ListingCase{"TextDataWithBlanksAround", R"([{"document_id":"a","data":"  {\"examLabel\":\"الشهر الأول\"} \n"}])",
                {u"a"_s}, R"({"examLabel":"الشهر الأول","_documentId":"a"})"},
    ListingCase{"BlankTextData", R"([{"document_id":"a","data":"   "},{"document_id":"b","data":{}}])", {u"b"_s}},
    ListingCase{"TextHoldingAnArray", R"([{"document_id":"a","data":"[{\"x\":1}]"},{"document_id":"b","data":{}}])",
                {u"b"_s}},
    ListingCase{"ArrayOrNumberOrNullData",
                R"([{"document_id":"a","data":[{}]},{"document_id":"b","data":5},{"document_id":"c","data":null},)"
                R"({"document_id":"d"},{"document_id":"e","data":{}}])", {u"e"_s}},
    ListingCase{"RowsThatAreNotObjects", R"([1,"x",null,[],{"document_id":"b","data":{}}])", {u"b"_s}},
    ListingCase{"NoDocumentId", R"([{"data":{"examLabel":"x"}}])", {u""_s}, R"({"examLabel":"x","_documentId":""})"},
    ListingCase{"NumericDocumentId", R"([{"document_id":42,"data":{}}])", {u"42"_s}},
    // The row's id wins over a stale working key kept inside the data.
    ListingCase{"StoredWorkingKey", R"([{"document_id":"a","data":{"_documentId":"old"}}])", {u"a"_s},
                R"({"_documentId":"a"})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ExamQuestionArchiveListingText, ARowWhoseTextIsNotJsonIsSkippedAndTheRestStay)
{
    // Has to exist before the listing is read, since the skipped row is reported during that call.
    CapturedLog log;
    const QList<QVariantMap> records = ExamQuestionArchiveService::recordsOfListing(json(
        R"([{"document_id":"a","data":{}},{"document_id":"broken","data":"{\"examLabel\": "},{"document_id":"c","data":"{}"}])"));
    EXPECT_EQ(idsOf(records), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_TRUE(log.contains(u"broken"_s));
}

// Builds the row as variants directly, without going through JSON text.
QVariant row(const QString &id, const QVariantMap &data)
{
    return QVariantMap{{u"document_id"_s, id}, {u"data"_s, data}};
}

// The year is compared before the time: old-year was created in 2025, after late, yet comes behind
// it, and no-year is last although its 2026 time is the newest. Times are accepted with and
// without milliseconds, so late at 08:00:01 precedes early at 08:00:00.000.
TEST(ExamQuestionArchiveListingOrder, NewestYearFirstThenNewestCreatedFirst)
{
    const QVariantList answer{
        row(u"old-year"_s, {{u"academicYear"_s, u"2023-2024"_s}, {u"createdAt"_s, u"2025-05-01T10:00:00.000Z"_s}}),
        row(u"no-time"_s, {{u"academicYear"_s, u"2024-2025"_s}}),
        row(u"early"_s, {{u"academicYear"_s, u"2024-2025"_s}, {u"createdAt"_s, u"2024-10-01T08:00:00.000Z"_s}}),
        row(u"no-year"_s, {{u"createdAt"_s, u"2026-01-01T00:00:00.000Z"_s}}),
        row(u"bad-time"_s, {{u"academicYear"_s, u"2024-2025"_s}, {u"createdAt"_s, u"yesterday"_s}}),
        row(u"late"_s, {{u"academicYear"_s, u"2024-2025"_s}, {u"createdAt"_s, u"2024-10-01T08:00:01Z"_s}}),
        row(u"1971"_s, {{u"academicYear"_s, u"2024-2025"_s}, {u"createdAt"_s, u"1971-01-01T00:00:00Z"_s}}),
    };
    const QStringList ids = idsOf(ExamQuestionArchiveService::recordsOfListing(answer));
    // The iterator ranges below reach up to position 5, so a shorter list has to end the test
    // here.
    ASSERT_EQ(ids.size(), 7);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{u"late"_s, u"early"_s, u"1971"_s}));
    // Without a readable time the two count as 1970 and have no order between them.
    EXPECT_EQ(QSet<QString>(ids.begin() + 3, ids.begin() + 5), (QSet<QString>{u"no-time"_s, u"bad-time"_s}));
    EXPECT_EQ(ids.mid(5), (QStringList{u"old-year"_s, u"no-year"_s}));
}

struct ImagesCase
{
    const char *name;
    const char *record;
    const char *images; // the usable entries, as JSON
};
void PrintTo(const ImagesCase &c, std::ostream *os) { *os << c.name; }

class ExamQuestionArchiveImages : public ::testing::TestWithParam<ImagesCase> {};

TEST_P(ExamQuestionArchiveImages, AreTheMapsWithAUsableUrlInStoredOrder)
{
    // Collected as a variant list so that it can be compared with the parsed JSON array in one
    // step, order included.
    QVariantList images;
    for (const QVariantMap &image : ExamQuestionArchiveService::imagesOf(json(GetParam().record).toMap()))
        images.append(image);
    EXPECT_EQ(QVariant(images), json(GetParam().images));
}

// An entry has to be a map, so the bare address text in the first case is dropped. Its url has to
// be non-blank when read as text, which lets the number 7 through, and the entry comes back
// unchanged, other keys such as name included.
INSTANTIATE_TEST_SUITE_P(Records, ExamQuestionArchiveImages, ::testing::Values(
    ImagesCase{"BlankUrlTextAndAGoodOne",
               R"({"images":[{"url":"  ","key":"k0"},"http://m/text.jpg",{"url":"http://m/p.jpg","key":"k1"}]})",
               R"([{"url":"http://m/p.jpg","key":"k1"}])"},
    ImagesCase{"NoImages", R"({"examLabel":"x"})", "[]"},
    ImagesCase{"ImagesNotAList", R"({"images":{"url":"http://m/p.jpg"}})", "[]"},
    ImagesCase{"MissingOrNullUrl", R"({"images":[{"key":"k"},{"url":null},{"url":"b"},{"url":"a","name":"n"}]})",
               R"([{"url":"b"},{"url":"a","name":"n"}])"},
    ImagesCase{"UrlWrittenAsText", R"({"images":[{"url":7}]})", R"([{"url":7}])"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ExamQuestionArchiveIds, CarryTheTimeAndASecureNumberAndNeverRepeat)
{
    // Multiplying by 1000 turns milliseconds into microseconds. An id built on plain milliseconds
    // would be about a thousand times smaller and fail the comparison below.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Neither number may have leading zeros; the second may be a plain 0, the first may not.
    const QRegularExpression form(u"^question_archive_([1-9][0-9]*)_(0|[1-9][0-9]*)$"_s);
    QSet<QString> seen;
    QSet<QString> randomParts;
    for (int i = 0; i < 50; ++i) {
        const QString id = ExamQuestionArchiveService::newDocumentId();
        const QRegularExpressionMatch match = form.match(id);
        ASSERT_TRUE(match.hasMatch()) << id.toStdString();
        EXPECT_GE(match.captured(1).toLongLong(), before);
        // toULongLong gives 0 both for a real zero and for a number too large to hold; the flag
        // separates the two before the 32-bit limit is checked.
        bool ok = false;
        match.captured(2).toULongLong(&ok);
        EXPECT_TRUE(ok);
        EXPECT_LE(match.captured(2).toULongLong(), 4294967295ULL);
        seen.insert(id);
        randomParts.insert(match.captured(2));
    }
    EXPECT_EQ(seen.size(), 50);
    // Single random parts may repeat by chance; the check is that they are not one constant.
    // Uniqueness is asked of the whole id.
    EXPECT_GT(randomParts.size(), 1);
}

struct NameCase
{
    QString picked;
    QString sent;
};
// The picked name itself is shown, because these cases have no name field and the suite numbers
// its tests instead.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.picked.toStdString(); }

class ExamQuestionArchiveJpegName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExamQuestionArchiveJpegName, IsTheStemWithJpg)
{
    EXPECT_EQ(ExamQuestionArchiveService::_jpegName(GetParam().picked), GetParam().sent);
}

// Control characters go first, then the last suffix. "\n.png" shows the order: it becomes ".png",
// whose leading dot starts a name and not a suffix, so the result is ".png.jpg"; cutting the
// suffix first would have left nothing but the line break. An empty result falls back to
// exam_question. Line breaks must go because the name travels in a request header.
INSTANTIATE_TEST_SUITE_P(Names, ExamQuestionArchiveJpegName, ::testing::Values(
    NameCase{u"scan.PNG"_s, u"scan.jpg"_s},
    NameCase{u"page.1.webp"_s, u"page.1.jpg"_s},
    NameCase{u"photo"_s, u"photo.jpg"_s},
    NameCase{u".hidden"_s, u".hidden.jpg"_s},
    NameCase{u""_s, u"exam_question.jpg"_s},
    NameCase{u"ورقة الأسئلة.jpeg"_s, u"ورقة الأسئلة.jpg"_s},
    NameCase{u"a\r\nb\tc\u0085d\u007f.png"_s, u"abcd.jpg"_s},
    NameCase{u"\n.png"_s, u".png.jpg"_s},
    NameCase{u"\r\n"_s, u"exam_question.jpg"_s}));

// The url key is the one imagesOf looks for, so renaming it here would make newly stored pages
// unusable when read back.
TEST(ExamQuestionArchiveImageEntry, HoldsExactlyTheFourKeys)
{
    const ExamQuestionArchiveImage image{u"http://m/p.jpg"_s, u"k"_s, u"p.jpg"_s, 1234};
    EXPECT_EQ(image.toMap(), (QVariantMap{{u"url"_s, u"http://m/p.jpg"_s}, {u"key"_s, u"k"_s}, {u"name"_s, u"p.jpg"_s},
                                          {u"sizeBytes"_s, qint64(1234)}}));
}

} // namespace ExamQuestionArchiveRecordsTests
