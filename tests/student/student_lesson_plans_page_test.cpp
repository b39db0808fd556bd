// The student's lesson feed against the stand-in, signed in as the student: which lesson entries
// and photos reach the student, their order and texts, the details sheet, the photo viewer and
// saving a photo from the stand-in's storage into a private Downloads folder.
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "student/pages/lesson_photo_viewer.h"
#include "student/pages/student_lesson_plans_page.h"
#include "services/network_image_fetch.h"
#include "student_portal_fixture.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "widget_input.h"
#include "widgets/dovrane_watermark_card.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kLessonSchool = u"sch1"_s;
const QString kLessonGrade = u"الخامس"_s;

// Builds an approved, published entry for the test student's class and lays the given fields over
// it. A null or undefined field removes its key, which lets a case test a missing value apart from
// an empty or false one.
QJsonObject lessonEntry(QJsonObject fields)
{
    QJsonObject entry{{u"schoolId"_s, kLessonSchool},
                      {u"schoolName"_s, u"مدرسة النور"_s},
                      {u"gradeName"_s, kLessonGrade},
                      {u"sectionId"_s, u"sec-a"_s},
                      {u"sectionName"_s, u"أ"_s},
                      {u"destinationType"_s, u"section"_s},
                      {u"entryType"_s, u"preparation"_s},
                      {u"typeLabel"_s, u"تحضير"_s},
                      {u"subject"_s, u"الرياضيات"_s},
                      {u"teacherName"_s, u"أ. سارة"_s},
                      {u"note"_s, u"حل تمارين الدرس"_s},
                      {u"approvalStatus"_s, u"approved"_s},
                      {u"isPublished"_s, true},
                      {u"createdAt"_s, u"2026-12-10T08:00:00.000Z"_s}};
    // Of the fourteen keys above, an override of {subject: null} leaves thirteen, while
    // {sectionId: ""} keeps all fourteen with one of them empty.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isUndefined() || it.value().isNull())
            entry.remove(it.key());
        else
            entry.insert(it.key(), it.value());
    }
    return entry;
}

// A square of one colour, encoded as PNG. The raw bytes are returned so that a test can both
// upload them and compare a saved file with them.
QByteArray lessonPng(int side = 12)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x7D, 0x6B));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An object in the public lesson photo bucket, stored with the service key; its public link.
QString storeLessonPhoto(const QString &name, const QByteArray &bytes, const QByteArray &type = "image/png")
{
    // The body and the declared type are independent, so a test can store plain text that claims
    // to be image/png.
    StandIn::Request r;
    r.method = "POST";
    r.path = u"/storage/v1/object/lesson-media/"_s + name;
    r.body = bytes;
    r.apiKey = StandIn::env().serviceKey;
    r.bearer = StandIn::env().serviceKey;
    // The x-upsert header asks the storage to replace an object of the same name instead of
    // refusing it.
    r.headers = {{"content-type", type}, {"x-upsert", "true"}};
    const StandIn::HttpResult result = StandIn::http(r);
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    // The public link is not the upload path: it has "public" between "object" and the bucket's
    // name.
    return StandIn::env().url + u"/storage/v1/object/public/lesson-media/"_s + name;
}

// Shared by the feed tests: signs the student in, opens the page and looks up its cards. A test
// signs in first, because openFeed() needs the profile that this returns.
class LessonFeedTest : public StudentPortalTest
{
protected:
    void TearDown() override
    {
        // The page goes before the base fixture is torn down. A test that opened none is covered
        // too, since deleting a null pointer does nothing.
        delete page.data();
        StudentPortalTest::TearDown();
    }

    // The student of section "أ" (id sec-a unless cleared) of the fifth grade of sch1, signed in.
    QVariantMap signInLessonStudent(const QString &sectionId = u"sec-a"_s)
    {
        QJsonObject extra{{u"gradeName"_s, kLessonGrade}, {u"sectionName"_s, u"أ"_s}, {u"schoolName"_s, u"مدرسة النور"_s}};
        // An empty id leaves the key out of the profile altogether, so the class can be matched by
        // section name only.
        if (!sectionId.isEmpty())
            extra.insert(u"sectionId"_s, sectionId);
        return signInStudent(u"st_lessons"_s, u"stu1"_s, kLessonSchool, extra);
    }

    // The feed open in a window, both lists arrived.
    StudentLessonPlansPage *openFeed(const QVariantMap &profile)
    {
        page = new StudentLessonPlansPage(profile);
        page->resize(760, 1200);
        page->show();
        EXPECT_TRUE(waitUntil([this] { return !findShown(page, u"lessonPlansLoading"_s); }));
        return page;
    }

    // The ids keep the timeline's order, so comparing this list checks order and content at once.
    QStringList timelineIds() const
    {
        QStringList ids;
        for (const QVariantMap &item : page->timeline())
            ids << item.value(u"_documentId"_s).toString();
        return ids;
    }

    // The card on screen of a document (a rebuilt list hides its old cards until they go).
    DovraneWatermarkCard *cardOf(const QString &id) const
    {
        for (auto *card : page->findChildren<DovraneWatermarkCard *>()) {
            if (card->property("documentId").toString() != id)
                continue;
            bool hidden = false;
            // Checks the card and its parents below the page. isHidden() is also true for a widget
            // that was not shown yet, so the attribute is needed to tell a deliberate hide from a
            // new card still waiting for its first show.
            for (const QWidget *w = card; w && w != page && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                return card;
        }
        // Null while no live card exists, which lets tests poll with this function until the card
        // appears.
        return nullptr;
    }

    // A missing card gives an empty text, so a test that expects an empty text has to check the
    // card itself first.
    static QString textIn(const QWidget *card, const QString &name) { return card ? shownText(card, name) : QString(); }

    AppLook look;
    // Clears itself if the page is deleted, so TearDown cannot delete it twice.
    QPointer<StudentLessonPlansPage> page;
};

// --- who sees what ----------------------------------------------------------------------------

struct VisibilityCase
{
    const char *id;
    // Laid over lessonEntry(), so an empty object means the plain approved entry.
    QJsonObject fields;
    bool withSectionId;   // the student's profile has sectionId sec-a and sectionName أ
    bool nameOnly;        // the profile has only sectionName أ
};

// The rows that part the two profiles are same-id-other-name and the section matching around it. A
// profile with an id sees an entry whose id matches although the name differs, and also one whose
// name matches under another id. A profile with a name only misses the first of these. Missing
// approval or publishing fields count as allowed, while an explicit pending, rejected or false
// hides the entry.
const QList<VisibilityCase> &visibilityCases()
{
    static const QList<VisibilityCase> cases{
        {"approved", {}, true, true},
        {"pending", {{u"approvalStatus"_s, u"pending"_s}}, false, false},
        {"rejected", {{u"approvalStatus"_s, u"rejected"_s}}, false, false},
        {"unpublished", {{u"isPublished"_s, false}}, false, false},
        {"published-missing", {{u"isPublished"_s, QJsonValue::Null}}, true, true},
        {"status-missing", {{u"approvalStatus"_s, QJsonValue::Null}}, true, true},
        {"padded-values", {{u"gradeName"_s, u" الخامس "_s}, {u"sectionId"_s, u" sec-a "_s}}, true, true},
        {"whole-grade", {{u"sectionId"_s, u""_s}, {u"sectionName"_s, u""_s}}, true, true},
        {"direct", {{u"destinationType"_s, u"direct"_s}, {u"sectionId"_s, u"sec-b"_s}, {u"sectionName"_s, u"ب"_s}}, true, true},
        {"other-section", {{u"sectionId"_s, u"sec-b"_s}, {u"sectionName"_s, u"ب"_s}}, false, false},
        {"same-id-other-name", {{u"sectionName"_s, u"ب"_s}}, true, false},
        {"other-id-same-name", {{u"sectionId"_s, u"sec-z"_s}}, true, true},
        {"other-grade", {{u"gradeName"_s, u"السادس"_s}}, false, false},
        {"other-school", {{u"schoolId"_s, u"sch2"_s}}, false, false},
        {"daily-plan",
         {{u"entryType"_s, u"dailyPlan"_s}, {u"typeLabel"_s, QJsonValue::Null}, {u"subject"_s, QJsonValue::Null},
          {u"note"_s, QJsonValue::Null}, {u"approvalStatus"_s, QJsonValue::Null}, {u"isPublished"_s, QJsonValue::Null},
          {u"title"_s, u"خطة اليوم"_s}},
         true, true},
    };
    return cases;
}

// The parameter tells whether the profile carries the section id; with false it has the section's
// name alone.
class LessonFeedVisibility : public LessonFeedTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LessonFeedVisibility, ShowsOnlyPublishedEntriesAndPhotosOfTheStudentsClass)
{
    const bool withSectionId = GetParam();
    const QVariantMap profile = signInLessonStudent(withSectionId ? u"sec-a"_s : QString());
    QStringList expected;
    int minute = 0;
    for (const VisibilityCase &c : visibilityCases()) {
        // Works on a copy, since the table is shared by both runs. The rows get falling minutes:
        // the first 08:59, the second 08:58, the fifteenth 08:45. The minute stays valid for up to
        // sixty rows.
        QJsonObject fields = c.fields;
        // Newest first: the table's order.
        fields.insert(u"createdAt"_s, u"2026-12-10T08:%1:00.000Z"_s.arg(59 - minute++, 2, 10, QChar(u'0')));
        const QString id = QString::fromLatin1(c.id);
        // Both collections get the same fields, so plans and photos are held to the same
        // visibility rules.
        StandIn::seedDocument(u"lesson_plans"_s, u"plan-"_s + id, lessonEntry(fields));
        StandIn::seedDocument(u"lesson_media"_s, u"media-"_s + id, lessonEntry(fields));
        // A photo and a plan of one row have the same time, and the expected order puts the photo
        // first.
        if (withSectionId ? c.withSectionId : c.nameOnly)
            expected << u"media-"_s + id << u"plan-"_s + id;
    }
    openFeed(profile);
    // Waits only for something to arrive, so a wrong list fails below with its ids printed instead
    // of running into the time limit.
    ASSERT_TRUE(waitUntil([this] { return !page->timeline().isEmpty(); }));
    EXPECT_EQ(timelineIds(), expected);
}

INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonFeedVisibility, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "WithSectionId" : "SectionNameOnly"; });

TEST_F(LessonFeedTest, ListsNewestFirstWhateverTheKindAndUndatedLast)
{
    const QVariantMap profile = signInLessonStudent();
    // This time is text that is no date, while m-undated below has no time at all. Both have to
    // sort after the dated entries, the photo ahead of the plan.
    StandIn::seedDocument(u"lesson_plans"_s, u"p-undated"_s, lessonEntry({{u"createdAt"_s, u"غير معروف"_s}}));
    StandIn::seedDocument(u"lesson_plans"_s, u"p-0900"_s, lessonEntry({{u"createdAt"_s, u"2026-12-10T09:00:00Z"_s}}));
    StandIn::seedDocument(u"lesson_media"_s, u"m-0901"_s, lessonEntry({{u"createdAt"_s, u"2026-12-10T09:01:00Z"_s}}));
    StandIn::seedDocument(u"lesson_media"_s, u"m-undated"_s, lessonEntry({{u"createdAt"_s, QJsonValue::Null}}));
    // 12:02 at three hours ahead of UTC is 09:02 UTC, one minute after the photo of 09:01, so this
    // entry comes first.
    StandIn::seedDocument(u"lesson_plans"_s, u"p-0902"_s, lessonEntry({{u"createdAt"_s, u"2026-12-10T12:02:00+03:00"_s}}));
    openFeed(profile);
    ASSERT_TRUE(waitUntil([this] { return page->timeline().size() == 5; }));
    EXPECT_EQ(timelineIds(), (QStringList{u"p-0902"_s, u"m-0901"_s, u"p-0900"_s, u"m-undated"_s, u"p-undated"_s}));
    // The kind is stored in each timeline item, as plans and photos share one list after the
    // merge.
    EXPECT_EQ(page->timeline().at(1).value(u"_timelineKind"_s).toString(), u"media"_s);
    EXPECT_EQ(page->timeline().at(0).value(u"_timelineKind"_s).toString(), u"plan"_s);
    // Without this check the next one would also pass for a card that does not exist, because
    // textIn() gives an empty text for null.
    EXPECT_NE(cardOf(u"m-undated"_s), nullptr);
    EXPECT_TRUE(textIn(cardOf(u"m-undated"_s), u"lessonMediaTime"_s).isEmpty()); // no line without a time
    EXPECT_EQ(textIn(cardOf(u"p-undated"_s), u"lessonPlanTime"_s), u"بدون تاريخ"_s);
    // The screenshot needs cards that are laid out, and a height above 40 shows that the card has
    // got its real size.
    EXPECT_TRUE(waitUntil([this] { return cardOf(u"p-0902"_s)->isVisible() && cardOf(u"p-0902"_s)->height() > 40; }));
    saveScreenshot(page, u"student_lesson_feed"_s);
}

TEST_F(LessonFeedTest, ANewApprovedEntryAndAnApprovalShowAtOnceAndADeletionGoes)
{
    const QVariantMap profile = signInLessonStudent();
    // Held back twice, by its approval and by isPublished, so the feed starts out empty.
    StandIn::seedDocument(u"lesson_plans"_s, u"waiting"_s, lessonEntry({{u"approvalStatus"_s, u"pending"_s},
                                                                        {u"isPublished"_s, false}}));
    openFeed(profile);
    // Needs no wait of its own: openFeed() returns once the loading view is gone.
    ASSERT_NE(findShown(page, u"lessonPlansEmpty"_s), nullptr);
    EXPECT_EQ(textIn(page, u"lessonPlansMessageTitle"_s), u"لا يوجد تحضير حالياً"_s);

    // Seeded while the page is open and with nothing reloading it, so it has to arrive as a live
    // change. Its date is a day after the default one, which keeps it on top later.
    StandIn::seedDocument(u"lesson_plans"_s, u"fresh"_s, lessonEntry({{u"createdAt"_s, u"2026-12-11T08:00:00Z"_s}}));
    ASSERT_TRUE(waitUntil([this] { return timelineIds() == QStringList{u"fresh"_s}; }));
    EXPECT_NE(cardOf(u"fresh"_s), nullptr);

    // The same id written again, now approved and published. Its default date of 10 December
    // places it below the entry of the 11th.
    StandIn::seedDocument(u"lesson_plans"_s, u"waiting"_s, lessonEntry({}));
    ASSERT_TRUE(waitUntil([this] { return timelineIds() == QStringList{u"fresh"_s, u"waiting"_s}; }));

    // A deletion is a record with `_deleted` set. The other fields still describe a visible entry,
    // so the flag alone has to take the card away.
    StandIn::seedDocument(u"lesson_plans"_s, u"fresh"_s, lessonEntry({{u"_deleted"_s, true}}));
    ASSERT_TRUE(waitUntil([this] { return timelineIds() == QStringList{u"waiting"_s}; }));
}

TEST_F(LessonFeedTest, AFailedReadShowsTheErrorCard)
{
    const QVariantMap profile = signInLessonStudent();
    // Set after the sign-in and before the page opens, so that the failures are there for the
    // page's own reads.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 8, 500);
    openFeed(profile);
    ASSERT_TRUE(waitUntil([this] { return findShown(page, u"lessonPlansError"_s) != nullptr; }));
    EXPECT_EQ(textIn(page, u"lessonPlansMessageTitle"_s), u"تعذر تحميل التحضير"_s);
    // Only its presence is checked, which leaves the wording of the error text free.
    EXPECT_FALSE(textIn(page, u"lessonPlansMessageText"_s).isEmpty());
}

// Goes to the document store without opening the page, so the page's own filtering cannot be what
// hides the other school's records.
TEST_F(LessonFeedTest, TheStudentReadsOnlyItsSchoolsEntriesAndPhotosAndWritesNone)
{
    signInLessonStudent();
    for (const QString collection : {u"lesson_plans"_s, u"lesson_media"_s}) {
        StandIn::seedDocument(collection, u"mine"_s, lessonEntry({}));
        StandIn::seedDocument(collection, u"theirs"_s, lessonEntry({{u"schoolId"_s, u"sch2"_s}}));
        QStringList ids;
        // The read names no school, so a record of sch2 would show up here if the student were
        // allowed to have it.
        for (const QVariantMap &doc : wait(NorvoDocumentStore::all(collection)))
            ids << doc.value(u"_documentId"_s).toString();
        EXPECT_EQ(ids, QStringList{u"mine"_s}) << collection.toStdString();
        // The target is the entry that the student can read, so the refusal concerns writing and
        // not visibility. The entry added next is likewise one of the student's own school.
        EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(collection, u"mine"_s, {{u"note"_s, u"تغيير"_s}})).isEmpty());
        EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::add(collection, lessonEntry({}).toVariantMap())).isEmpty());
        // Reads the record back: the original note shows that the refused write left no trace.
        EXPECT_EQ(stored(collection, u"mine"_s).value(u"note"_s).toString(), u"حل تمارين الدرس"_s);
    }
}

// --- the cards --------------------------------------------------------------------------------

struct CardCase
{
    const char *name;
    // Laid over lessonEntry(), so a row names only what differs from a plain preparation entry.
    QJsonObject fields;
    // Without its label, which the test puts in front before it compares.
    QString type;
    QString date;     // the date chip, empty: none
    QString pages;    // the pages chip, empty: none
    QString audience;
    QString subject;
    QString note;
};

class LessonFeedCards : public LessonFeedTest, public ::testing::WithParamInterface<CardCase> {};

TEST_P(LessonFeedCards, WriteTheEntrysTypeDatesPagesAndAudience)
{
    const FixedTimeZone zone; // three hours ahead of UTC
    const QVariantMap profile = signInLessonStudent();
    StandIn::seedDocument(u"lesson_plans"_s, u"e1"_s, lessonEntry(GetParam().fields));
    openFeed(profile);
    DovraneWatermarkCard *card = nullptr;
    // The predicate also stores the card it finds, so the checks below use the one that ended the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(u"e1"_s)) != nullptr; }));
    EXPECT_EQ(textIn(card, u"lessonPlanType"_s), u"النوع: "_s + GetParam().type);
    // A chip that is absent reads as an empty text, which is what the rows with {} expect.
    EXPECT_EQ(textIn(card, u"lessonPlanDate"_s), GetParam().date);
    EXPECT_EQ(textIn(card, u"lessonPlanPages"_s), GetParam().pages);
    EXPECT_EQ(textIn(card, u"lessonPlanAudience"_s), GetParam().audience);
    EXPECT_EQ(textIn(card, u"lessonPlanSubject"_s), GetParam().subject);
    EXPECT_EQ(textIn(card, u"lessonPlanNote"_s), GetParam().note);
    // The default time of 08:00 UTC becomes 11:00 in the fixed zone, and every row keeps that
    // default.
    EXPECT_EQ(textIn(card, u"lessonPlanTime"_s), u"2026/12/10 - 11:00 ص"_s);
}

// The quiz's 19 December 22:00 UTC is 01:00 on the 20th local time, so its date moves on by a day.
// An exam without a label takes its type from entryType, and a written examDateText wins over
// examDate. Pages may be text or numbers, and a blank one is left out. A direct entry is addressed
// to the whole grade although it has a section. The daily plan's subjectName is not taken as its
// subject, so the fallback texts appear.
INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonFeedCards, ::testing::Values(
    CardCase{"quiz",
             {{u"entryType"_s, u"quiz"_s}, {u"typeLabel"_s, u"كوز"_s}, {u"examDate"_s, u"2026-12-19T22:00:00.000Z"_s}},
             u"كوز"_s, u"تاريخ الكوز: 20/12/2026"_s, {}, u"الشعبة: أ"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"exam",
             {{u"entryType"_s, u"exam"_s}, {u"typeLabel"_s, QJsonValue::Null}, {u"examDate"_s, u"2027-01-03T09:00:00Z"_s}},
             u"امتحان"_s, u"تاريخ الامتحان: 03/01/2027"_s, {}, u"الشعبة: أ"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"exam-written-date",
             {{u"entryType"_s, u"exam"_s}, {u"typeLabel"_s, u"امتحان"_s}, {u"examDateText"_s, u"الأحد القادم"_s},
              {u"examDate"_s, u"2027-01-03T09:00:00Z"_s}},
             u"امتحان"_s, u"تاريخ الامتحان: الأحد القادم"_s, {}, u"الشعبة: أ"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"preparation-both-pages", {{u"fromPage"_s, u"12"_s}, {u"toPage"_s, 15}},
             u"تحضير"_s, {}, u"من صفحة 12 إلى صفحة 15"_s, u"الشعبة: أ"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"preparation-to-page", {{u"fromPage"_s, u" "_s}, {u"toPage"_s, u"9"_s}},
             u"تحضير"_s, {}, u"إلى صفحة 9"_s, u"الشعبة: أ"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"whole-grade", {{u"sectionId"_s, u""_s}, {u"sectionName"_s, u""_s}, {u"fromPage"_s, u"4"_s}},
             u"تحضير"_s, {}, u"من صفحة 4"_s, u"إلى الصف بالكامل"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"direct", {{u"destinationType"_s, u"direct"_s}},
             u"تحضير"_s, {}, {}, u"إلى الصف بالكامل"_s, u"الرياضيات"_s, u"حل تمارين الدرس"_s},
    CardCase{"daily-plan",
             {{u"entryType"_s, u"dailyPlan"_s}, {u"typeLabel"_s, QJsonValue::Null}, {u"subject"_s, QJsonValue::Null},
              {u"note"_s, QJsonValue::Null}, {u"subjectName"_s, u"العلوم"_s}, {u"approvalStatus"_s, QJsonValue::Null},
              {u"isPublished"_s, QJsonValue::Null}},
             u"تحضير"_s, {}, {}, u"الشعبة: أ"_s, u"بدون مادة"_s, u"لا توجد تفاصيل"_s}),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "whole-grade"
        // becomes "whole_grade".
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(u'-', u'_').toStdString();
    });

// A stored time and the text expected for it, in a zone three hours ahead of UTC.
struct TimeCase
{
    QString stored;
    QString shown; // empty: the time cannot be read
};

// Needs neither a sign-in nor a page, because the text comes from a static function.
class LessonFeedCreatedTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LessonFeedCreatedTime, WritesTheLocalTimeOnATwelveHourClock)
{
    const FixedTimeZone zone; // UTC+3
    EXPECT_EQ(StudentLessonPlansPage::_createdText(GetParam().stored), GetParam().shown) << GetParam().stored.toStdString();
}

// 21:05 UTC is 00:05 on the next day, written as 12:05 in the morning, and 09:30 UTC is 12:30,
// already afternoon. 10:05 UTC becomes 13:05 and thus 1:05. Month, day and hour have no leading
// zero, and seconds are cut off, not rounded: 08:59:59 gives 11:59.
INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonFeedCreatedTime, ::testing::Values(
    TimeCase{u"2026-12-15T21:05:00.000Z"_s, u"2026/12/16 - 12:05 ص"_s},
    TimeCase{u"2026-12-16T09:30:00Z"_s, u"2026/12/16 - 12:30 م"_s},
    TimeCase{u"2026-01-05T10:05:00Z"_s, u"2026/1/5 - 1:05 م"_s},
    TimeCase{u"2026-03-04T08:59:59Z"_s, u"2026/3/4 - 11:59 ص"_s},
    TimeCase{u"2026-03-04T23:00:00+03:00"_s, u"2026/3/4 - 11:00 م"_s},
    TimeCase{u"2026-03-04 07:07"_s, u"2026/3/4 - 7:07 ص"_s}, // no zone: already local
    TimeCase{u"أمس"_s, QString()},
    TimeCase{QString(), QString()}));

TEST_F(LessonFeedTest, ACardOpensTheDetailsSheetWithTheWholeNote)
{
    const FixedTimeZone zone;
    const QVariantMap profile = signInLessonStudent();
    // Six lines, two more than a card has room for, so the card and the sheet have to treat the
    // note differently.
    const QString longNote = u"السطر الأول\nالثاني\nالثالث\nالرابع\nالخامس\nالسادس"_s;
    StandIn::seedDocument(u"lesson_plans"_s, u"q1"_s,
                          lessonEntry({{u"entryType"_s, u"quiz"_s}, {u"typeLabel"_s, u"كوز"_s},
                                       {u"examDateText"_s, u"20/12/2026"_s}, {u"note"_s, longNote}}));
    openFeed(profile);
    DovraneWatermarkCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(u"q1"_s)) != nullptr; }));
    QLabel *cardNote = findShown<QLabel>(card, u"lessonPlanNote"_s);
    ASSERT_NE(cardNote, nullptr);
    // Checks the height limit that the label was given, from its own font, with two pixels of
    // slack.
    EXPECT_LE(cardNote->maximumHeight(), cardNote->fontMetrics().lineSpacing() * 4 + 2); // four lines at most

    tap(card);
    QWidget *sheet = nullptr;
    // The sheet appears some time after the tap, so both the sheet and its content are looked up
    // again in each round.
    ASSERT_TRUE(waitUntil([&] {
        NorvoBottomSheet *open = NorvoBottomSheet::current(page);
        sheet = open ? open->content() : nullptr;
        return sheet != nullptr;
    }));
    EXPECT_EQ(shownText(sheet, u"lessonDetailsSubject"_s), u"الرياضيات"_s);
    EXPECT_EQ(shownText(sheet, u"lessonDetailsTeacher"_s), u"من أ. سارة"_s);
    EXPECT_EQ(shownText(sheet, u"lessonDetailsType"_s), u"النوع: كوز"_s);
    // The written date is shown as it stands, and the words before it come from the entry being a
    // quiz.
    EXPECT_EQ(shownText(sheet, u"lessonDetailsDate"_s), u"تاريخ الكوز: 20/12/2026"_s);
    EXPECT_EQ(shownText(sheet, u"lessonDetailsNote"_s), longNote);
    EXPECT_EQ(shownText(sheet, u"lessonDetailsTime"_s), u"2026/12/10 - 11:00 ص"_s);
}

TEST_F(LessonFeedTest, APhotoCardShowsItsRecordWithoutLoadingThePhoto)
{
    const FixedTimeZone zone;
    const QVariantMap profile = signInLessonStudent();
    // Without a subject the card falls back to a general title, and the spaces around the
    // description are trimmed. The link is there to show that the list leaves it alone.
    StandIn::seedDocument(u"lesson_media"_s, u"m1"_s,
                          lessonEntry({{u"subject"_s, QJsonValue::Null}, {u"description"_s, u"  تجربة المغناطيس  "_s},
                                       {u"imageUrl"_s, u"http://127.0.0.1:9/never.png"_s}}));
    openFeed(profile);
    DovraneWatermarkCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(u"m1"_s)) != nullptr; }));
    EXPECT_EQ(textIn(card, u"lessonMediaSubject"_s), u"توثيق درس"_s);
    EXPECT_EQ(textIn(card, u"lessonMediaTeacher"_s), u"المدرس: أ. سارة"_s);
    // Grade and section share one line, joined by a dot, unlike the viewer, which gives each its
    // own line.
    EXPECT_EQ(textIn(card, u"lessonMediaClass"_s), u"الصف: الخامس • أ"_s);
    EXPECT_EQ(textIn(card, u"lessonMediaTime"_s), u"2026/12/10 - 11:00 ص"_s);
    EXPECT_EQ(textIn(card, u"lessonMediaDescription"_s), u"تجربة المغناطيس"_s);
    EXPECT_EQ(textIn(card, u"lessonMediaAttached"_s), u"صورة مرفقة"_s);
    EXPECT_EQ(page->findChild<LessonNetworkPhoto *>(), nullptr); // the list never loads photos
}

TEST_F(LessonFeedTest, BuildsCardsAsTheListScrolls)
{
    const QVariantMap profile = signInLessonStudent();
    // The minutes wrap after sixty, so bulk-000 and bulk-060 have the same time. That does no
    // harm, since this test counts cards and does not look at their order.
    for (int i = 0; i < 120; ++i)
        StandIn::seedDocument(u"lesson_plans"_s, u"bulk-%1"_s.arg(i, 3, 10, QChar(u'0')),
                              lessonEntry({{u"createdAt"_s, QString::fromLatin1("2026-12-10T08:%1:00Z").arg(i % 60, 2, 10, QChar(u'0'))}}));
    openFeed(profile);
    ASSERT_TRUE(waitUntil([this] { return page->timeline().size() == 120; }));
    ASSERT_TRUE(waitUntil([this] { return page->builtCount() > 0; }));
    const int first = page->builtCount();
    // Fewer cards than entries before any scrolling shows that the list does not build everything
    // at once.
    EXPECT_LT(first, 120);
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Each round jumps to the present end, and new cards move that end further down, so the
    // maximum is read afresh. The limit of 40 rounds makes a list that stops growing fail instead
    // of hanging; 120 entries need about three new cards a round.
    for (int round = 0; round < 40 && page->builtCount() < 120; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(page->builtCount(), 120);
}

// --- the photo viewer and saving ---------------------------------------------------------------

// The feed with a private home: USERPROFILE's Downloads and the test-mode folders inside one
// temporary folder.
class LessonPhotoSaveTest : public LessonFeedTest
{
protected:
    void SetUp() override
    {
        LessonFeedTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // Kept apart from the value, because qgetenv() returns the same empty array for a variable
        // that is unset and one that is empty.
        hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        savedProfile = qgetenv("USERPROFILE");
        // Made before the variable points there, so the folder exists by the time a test saves
        // into it.
        ASSERT_TRUE(QDir().mkpath(downloads()));
        qputenv("USERPROFILE", home.filePath(u"profile"_s).toUtf8());
    }

    void TearDown() override
    {
        // Some tests freeze the clock through a static call, and it has to run again for the tests
        // that follow.
        NorvoClock::setSource(nullptr);
        if (hadProfile)
            qputenv("USERPROFILE", savedProfile);
        else
            qunsetenv("USERPROFILE");
        LessonFeedTest::TearDown();
    }

    QString downloads() const { return home.filePath(u"profile/Downloads"_s); }
    // Sorted by name, so the lists can be compared without depending on the order in which the
    // file system returns them.
    QStringList savedFiles() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }

    // The feed of one photo record, its viewer open.
    QDialog *openViewer(const QString &imageUrl, const QString &imageKey = u"lessons/a.jpg"_s)
    {
        // Signs in and opens the feed itself, so a test needs only the link. Photos are uploaded
        // before this call, because the record carries the finished link.
        const QVariantMap profile = signInLessonStudent();
        StandIn::seedDocument(u"lesson_media"_s, u"photo1"_s,
                              lessonEntry({{u"imageUrl"_s, imageUrl}, {u"imageKey"_s, imageKey},
                                           {u"description"_s, u"الدرس الثالث"_s}}));
        openFeed(profile);
        DovraneWatermarkCard *card = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (card = cardOf(u"photo1"_s)) != nullptr; }));
        // The failed expectation does not end this function, so null is returned and the callers
        // assert on it.
        if (!card)
            return nullptr;
        tap(card);
        QDialog *viewer = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (viewer = NorvoDialogs::findOpen(u"lessonPhotoViewer"_s)) != nullptr; }));
        return viewer;
    }

    // Presses "تنزيل الصورة" and waits for the save to end; whether it saved.
    bool pressDownload(QDialog *viewer, int presses = 1)
    {
        auto *button = find<QPushButton>(viewer, u"lessonPhotoDownload"_s);
        EXPECT_NE(button, nullptr);
        if (!button)
            return false;
        // Stays empty until the download reports its end, which keeps "not finished" apart from
        // "finished without saving".
        std::optional<bool> saved;
        int ends = 0;
        const QMetaObject::Connection watch = QObject::connect(
            page->downloads(), &LessonPhotoDownloads::finished, viewer, [&](const QString &, bool ok) {
                saved = ok;
                ++ends;
            });
        for (int i = 0; i < presses; ++i)
            button->click();
        EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
        // Gives a second, unwanted end signal the chance to arrive before the signals are counted.
        QCoreApplication::processEvents();
        // The lambda refers to local variables of this call, so the connection must not outlive
        // it.
        QObject::disconnect(watch);
        EXPECT_EQ(ends, 1);
        return saved.value_or(false);
    }

    QTemporaryDir home;
    bool hadProfile = false;
    QByteArray savedProfile;
};

TEST_F(LessonPhotoSaveTest, TheViewerShowsThePhotoAndItsRecord)
{
    const QString link = storeLessonPhoto(u"view/a.png"_s, lessonPng(40));
    QDialog *viewer = openViewer(link);
    ASSERT_NE(viewer, nullptr);
    auto *photo = viewer->findChild<LessonNetworkPhoto *>();
    ASSERT_NE(photo, nullptr);
    // Waits for any state other than Loading, so a photo that failed ends the wait at once and
    // shows up in the next check.
    ASSERT_TRUE(waitUntil([&] { return photo->state() != LessonNetworkPhoto::State::Loading; }));
    EXPECT_EQ(photo->state(), LessonNetworkPhoto::State::Shown);
    EXPECT_EQ(photo->image().size(), QSize(40, 40));
    // The picture is only 40 pixels high, so the height has to come from the limits of the view
    // and not from the image.
    EXPECT_GE(photo->height(), LessonNetworkPhoto::minimumPhotoHeight);
    EXPECT_LE(photo->height(), LessonNetworkPhoto::maximumPhotoHeight);
    photo->setZoom(2.5);
    EXPECT_DOUBLE_EQ(photo->zoom(), 2.5);
    // A zoom above the maximum is not refused but cut down to it.
    photo->setZoom(40);
    EXPECT_DOUBLE_EQ(photo->zoom(), LessonNetworkPhoto::maximumPhotoZoom);

    EXPECT_EQ(shownText(viewer, u"lessonPhotoHeading"_s), u"توثيق الدرس"_s);
    EXPECT_EQ(shownText(viewer, u"lessonPhotoTeacher"_s), u"المدرس: أ. سارة"_s);
    EXPECT_EQ(shownText(viewer, u"lessonPhotoSubject"_s), u"المادة: الرياضيات"_s);
    EXPECT_EQ(shownText(viewer, u"lessonPhotoGrade"_s), u"الصف: الخامس"_s);
    EXPECT_EQ(shownText(viewer, u"lessonPhotoSection"_s), u"الشعبة: أ"_s);
    // Compared only as far as the date, because no fixed zone is set in this test and the hour
    // follows the machine.
    EXPECT_TRUE(shownText(viewer, u"lessonPhotoSent"_s).startsWith(u"الإرسال: 2026/12/10 - "_s));
    EXPECT_EQ(shownText(viewer, u"lessonPhotoDescription"_s), u"الدرس الثالث"_s);
    saveScreenshot(viewer, u"student_lesson_photo_viewer"_s);

    tap(find<QPushButton>(viewer, u"lessonPhotoClose"_s));
    EXPECT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"lessonPhotoViewer"_s) == nullptr; }));
}

// The parameter is either an address taken as it is or one of two keywords that the test turns
// into an address.
class LessonPhotoBadAddress : public LessonPhotoSaveTest, public ::testing::WithParamInterface<QString> {};

TEST_P(LessonPhotoBadAddress, TheViewerShowsTheBrokenImageView)
{
    QString address = GetParam();
    if (address == u"closed-port"_s) {
        QTcpServer probe; // a loopback port that nothing listens on once the probe closes
        // Port 0 lets the system choose a free port. Its number is copied into the address before
        // the probe closes at the end of this block.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        address = u"http://127.0.0.1:%1/a.png"_s.arg(probe.serverPort());
    } else if (address == u"not-an-image"_s) {
        // Name and content type both claim a PNG, so only decoding the bytes can show that this is
        // no image.
        address = storeLessonPhoto(u"view/text.png"_s, "just some text, not a photo", "image/png");
    }
    QDialog *viewer = openViewer(address);
    ASSERT_NE(viewer, nullptr);
    auto *photo = viewer->findChild<LessonNetworkPhoto *>();
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(waitUntil([&] { return photo->state() != LessonNetworkPhoto::State::Loading; }));
    EXPECT_EQ(photo->state(), LessonNetworkPhoto::State::Failed);
    EXPECT_EQ(shownText(viewer, u"lessonPhotoErrorText"_s), u"تعذر عرض الصورة"_s);
    // The error takes the place of the loading view, so the two are not on screen together.
    EXPECT_EQ(findShown(viewer, u"lessonPhotoLoading"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonPhotoBadAddress,
                         ::testing::Values(u"file:///etc/hostname"_s, u"not a link"_s, u"closed-port"_s,
                                           u"not-an-image"_s));

struct SavedNameCase
{
    // The extension is expected to come from this key, while the bytes in storage are a PNG in
    // every row.
    QString imageKey;
    QString extension;
};

class LessonPhotoSavedName : public LessonPhotoSaveTest, public ::testing::WithParamInterface<SavedNameCase> {};

TEST_P(LessonPhotoSavedName, SavesTheStoredPhotoUnderTheNameOfTheTimeAndTheKeysExtension)
{
    const QByteArray png = lessonPng();
    QDialog *viewer = openViewer(storeLessonPhoto(u"save/p.png"_s, png), GetParam().imageKey);
    ASSERT_NE(viewer, nullptr);
    // The source counts in microseconds, so the milliseconds are multiplied by 1000, and the file
    // name shows them again as 1765880000123. It is set after the viewer is open, so sign-in and
    // loading still run on the ordinary clock.
    NorvoClock::setSource([] { return 1765880000123LL * 1000; });
    ASSERT_TRUE(pressDownload(viewer));
    const QString name = u"AL_DOVRANE_lesson_1765880000123."_s + GetParam().extension;
    EXPECT_EQ(savedFiles(), QStringList{name});
    QFile saved(QDir(downloads()).filePath(name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file has to equal the upload byte for byte, which rules out decoding and encoding the
    // photo again on the way.
    EXPECT_EQ(saved.readAll(), png);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first(), QUrl::fromLocalFile(QDir(downloads()).filePath(name)).toString());
    // Asked of the viewer and not of the page, because the message has to appear in the window
    // where the button was pressed.
    const QString bar = NorvoSnackBar::currentText(viewer);
    EXPECT_TRUE(bar.startsWith(u"تم حفظ الصورة وفتحها\n"_s)) << bar.toStdString();
    EXPECT_TRUE(bar.contains(QDir::toNativeSeparators(QDir(downloads()).filePath(name)))) << bar.toStdString();
}

// Upper case is lowered, jpeg becomes jpg, and a key without an extension gets jpg, even though
// the stored bytes are a PNG.
INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonPhotoSavedName, ::testing::Values(
    SavedNameCase{u"lessons/a.PNG"_s, u"png"_s},
    SavedNameCase{u"lessons/b.webp"_s, u"webp"_s},
    SavedNameCase{u"lessons/c.jpeg"_s, u"jpg"_s},
    SavedNameCase{u"lessons/no-extension"_s, u"jpg"_s}));

TEST_F(LessonPhotoSaveTest, ASecondSaveInTheSameMillisecondGoesBesideTheFirst)
{
    QDialog *viewer = openViewer(storeLessonPhoto(u"save/twice.png"_s, lessonPng()), u"k.png"_s);
    ASSERT_NE(viewer, nullptr);
    // With the clock standing still both saves ask for the same name. The second one gets the
    // milliseconds appended once more, so the first file is not overwritten.
    NorvoClock::setSource([] { return 1765880000123LL * 1000; });
    ASSERT_TRUE(pressDownload(viewer));
    ASSERT_TRUE(pressDownload(viewer));
    EXPECT_EQ(savedFiles(), (QStringList{u"AL_DOVRANE_lesson_1765880000123.png"_s,
                                         u"AL_DOVRANE_lesson_1765880000123_1765880000123.png"_s}));
}

TEST_F(LessonPhotoSaveTest, ADoublePressStartsOneDownload)
{
    QDialog *viewer = openViewer(storeLessonPhoto(u"save/double.png"_s, lessonPng()), u"k.png"_s);
    ASSERT_NE(viewer, nullptr);
    auto *button = find<QPushButton>(viewer, u"lessonPhotoDownload"_s);
    ASSERT_NE(button, nullptr);
    int ends = 0;
    QObject::connect(page->downloads(), &LessonPhotoDownloads::finished, viewer, [&](const QString &, bool) { ++ends; });
    // The checks below follow without a wait, so the button has to be disabled while the tap is
    // still being handled.
    tap(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), u"جاري التنزيل..."_s);
    EXPECT_NE(findShown(viewer, u"lessonPhotoDownloadProgress"_s), nullptr);
    tap(button);
    // A second call past the button (a rebuilt list's strip) is ignored as well.
    QCoro::connect(page->downloads()->_download(page->timeline().first(), viewer), viewer, [] {});
    // Waits for the button as well as for the signal, since the button may be released a little
    // after the download ends.
    ASSERT_TRUE(waitUntil([&] { return ends == 1 && button->isEnabled(); }));
    // A second download would have its end signal counted here, and the file and open counts below
    // would show it too.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(savedFiles().size(), 1);
    EXPECT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(button->text(), u"تنزيل الصورة"_s);
}

struct FailedSaveCase
{
    const char *name;
    // The test puts the common opening in front of this text, so a row holds only the reason.
    QString message; // after "تعذر تنزيل الصورة: "
};

class LessonPhotoFailedSave : public LessonPhotoSaveTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(LessonPhotoFailedSave, TellsWhyAndWritesNothing)
{
    const QString kind = QString::fromLatin1(GetParam().name);
    QString link;
    // The three kinds fail for different reasons: no object under that name, content that is no
    // image, and too many bytes.
    if (kind == u"missing"_s) {
        link = StandIn::env().url + u"/storage/v1/object/public/lesson-media/save/none.png"_s;
    } else if (kind == u"text"_s) {
        // The declared type is image/png, so the type alone would let it pass and the content has
        // to be looked at.
        link = storeLessonPhoto(u"save/page.png"_s, "<html>not a photo</html>", "image/png");
    } else if (kind == u"too-large"_s) {
        // A valid PNG filled up with zeros to exactly one byte above the limit, so the size is
        // what it is refused for.
        QByteArray big = lessonPng();
        big.append(QByteArray(NetworkImageFetch::maxBytes + 1 - big.size(), '\0'));
        link = storeLessonPhoto(u"save/big.png"_s, big);
    }
    QDialog *viewer = openViewer(link, u"k.png"_s);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(pressDownload(viewer));
    EXPECT_EQ(NorvoSnackBar::currentText(viewer), u"تعذر تنزيل الصورة: "_s + GetParam().message);
    // No file at all may remain, which also rules out a partly written one.
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_TRUE(openedUrls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(LessonFeed, LessonPhotoFailedSave, ::testing::Values(
    FailedSaveCase{"missing", u"تعذر تنزيل الصورة (404)"_s},
    FailedSaveCase{"text", u"الملف الذي تم تنزيله ليس صورة."_s},
    FailedSaveCase{"too-large", u"حجم الصورة أكبر من 20 ميغابايت، فلم يتم تنزيلها."_s}),
    [](const auto &info) {
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(u'-', u'_').toStdString();
    });

TEST_F(LessonPhotoSaveTest, ASaveThatEndsAfterTheViewerClosedShowsNoMessage)
{
    QDialog *viewer = openViewer(storeLessonPhoto(u"save/late.png"_s, lessonPng()), u"k.png"_s);
    ASSERT_NE(viewer, nullptr);
    bool ended = false;
    // The page is the context here and not the viewer, since a connection tied to the viewer would
    // go with it and the end would be missed. For the same reason pressDownload() does not suit
    // this test.
    QObject::connect(page->downloads(), &LessonPhotoDownloads::finished, page, [&](const QString &, bool) { ended = true; });
    tap(find<QPushButton>(viewer, u"lessonPhotoDownload"_s));
    // Closed directly after the start, with no wait for the download in between.
    tap(find<QPushButton>(viewer, u"lessonPhotoClose"_s));
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(savedFiles().size(), 1); // the save went on
    // The message belongs to the closed viewer and must not turn up on the page behind it instead.
    EXPECT_TRUE(NorvoSnackBar::currentText(page).isEmpty());
}

} // namespace
