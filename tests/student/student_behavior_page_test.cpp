// The behaviour notes as the signed-in student sees them: who sent each, what each card shows,
// their order, the list following new notes, and the texts in place of a list.
#include "services/norvo_document_store.h"
#include "student/pages/student_behavior_page.h"
#include "student_records_screen_fixture.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Must match the page's waiting text for a sender exactly: settledText waits while a label shows
// this string, and with a different one it would return before the name lookup ends.
const QString kBehaviorPending = u"جاري تحديد المرسل..."_s;

class StudentBehaviorTest : public StudentRecordsScreenTest
{
protected:
    // Signs in student stu1 of school sch1. The seeding helpers below default to the same two ids,
    // so a seeded note is this student's own unless a test passes another id.
    QVariantMap signIn() { return signInStudent(u"st_behavior"_s, u"stu1"_s, u"sch1"_s); }

    static void seedNote(const QString &id, QJsonObject fields, const QString &studentId = u"stu1"_s)
    {
        // Inserted last, so it replaces a studentId already in the fields. A note that needs an
        // unusual owner value has to be seeded directly, as the spaced one is further down.
        fields.insert(u"studentId"_s, studentId);
        StandIn::seedDocument(u"behavior_notes"_s, id, fields);
    }

    static void seedTeacher(const QString &uid, QJsonObject fields)
    {
        // The role and school keys overwrite those in the given fields, so a seeded teacher
        // belongs to the signed-in student's school whatever the caller passes.
        fields.insert(u"role"_s, u"teacher"_s);
        fields.insert(u"schoolId"_s, u"sch1"_s);
        fields.insert(u"schoolIds"_s, QJsonArray{u"sch1"_s});
        seedUser(uid, fields);
    }

    // The shown text of the named label once it is there and no longer the pending sender.
    static QString settledText(const QWidget *page, const QString &name)
    {
        // The result of the wait is not checked: if it gives up, the text as it stands is returned
        // and the caller's comparison reports it.
        waitUntil([&] {
            const QString text = shownText(page, name);
            return !text.isEmpty() && text != kBehaviorPending;
        });
        return shownText(page, name);
    }

    // The note texts of the cards, top to bottom, once there are that many.
    static QStringList noteTexts(const QWidget *page, int count)
    {
        // Cards are numbered from 0, so a count of 2 means that note 1 has text and note 2 has
        // none. The second half makes the wait work for a shrinking list too. The count must be at
        // least 1, because 0 would ask for a card numbered -1.
        waitUntil([&] { return !shownText(page, u"studentBehaviorNote_"_s + QString::number(count - 1)).isEmpty()
                               && shownText(page, u"studentBehaviorNote_"_s + QString::number(count)).isEmpty(); });
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << shownText(page, u"studentBehaviorNote_"_s + QString::number(i));
        return texts;
    }
};

// --- The sender's name

struct BehaviorSenderCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters and digits.
    const char *label;
    // Handed straight to the name lookup as a map; it is not stored as a document.
    QJsonObject note;
    QString senderUid;     // a users record seeded under this id, when set
    QJsonObject sender;
    bool readFails;
    QString expected;
};

// Joins the fixture's sign-in and seeding with GetParam, which a plain TEST_P base would not offer
// together.
class StudentBehaviorSender : public StudentBehaviorTest, public ::testing::WithParamInterface<BehaviorSenderCase>
{
};

TEST_P(StudentBehaviorSender, NamesWhoSentTheNote)
{
    const BehaviorSenderCase &c = GetParam();
    signIn();
    // Without an id nothing is seeded, which is how the "ghost" writer stays unknown to the store.
    if (!c.senderUid.isEmpty())
        seedTeacher(c.senderUid, c.sender);
    // Queued after the seeding and right before the lookup, so that the one failing GET is the
    // read of the sender's record.
    if (c.readFails)
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_EQ(wait(StudentBehaviorPage::_senderName(c.note.toVariantMap())), c.expected);
}

// A usable name in the note wins over the writer's account; blank names and "الإدارة" are passed
// over. Otherwise the account named by createdBy, sentByUid or teacherId gives its fullName, or
// its name if there is no fullName, and "المدرس" is the last resort. For example, teacherName "  "
// is skipped and sentByName " مريم علي " is trimmed and returned, though t1 has a record with
// another name.
INSTANTIATE_TEST_SUITE_P(
    Notes, StudentBehaviorSender,
    ::testing::Values(
        BehaviorSenderCase{"administrationThenWriterWithFullName",
                           {{"teacherName", "الإدارة"}, {"createdBy", "t1"}},
                           u"t1"_s, {{"fullName", " سعاد كريم "}, {"name", "سعاد"}}, false, u"سعاد كريم"_s},
        BehaviorSenderCase{"administrationWithoutSuchUser",
                           {{"teacherName", "الإدارة"}, {"createdBy", "ghost"}}, {}, {}, false, u"المدرس"_s},
        BehaviorSenderCase{"sentByNameAfterABlankTeacherName",
                           {{"teacherName", "  "}, {"sentByName", " مريم علي "}, {"createdBy", "t1"}},
                           u"t1"_s, {{"fullName", "سعاد كريم"}}, false, u"مريم علي"_s},
        BehaviorSenderCase{"createdByNameWhenTheOthersAreTheAdministration",
                           {{"teacherName", "الإدارة"}, {"sentByName", "الإدارة"}, {"createdByName", "حسن"}},
                           {}, {}, false, u"حسن"_s},
        BehaviorSenderCase{"writerWithANameOnly", {{"sentByUid", "t2"}}, u"t2"_s, {{"name", "خالد"}}, false, u"خالد"_s},
        BehaviorSenderCase{"teacherIdTrimmed", {{"teacherId", " t3 "}}, u"t3"_s, {{"fullName", "رنا"}}, false, u"رنا"_s},
        BehaviorSenderCase{"writerWithoutAName", {{"createdBy", "t4"}}, u"t4"_s, {{"fullName", " "}}, false, u"المدرس"_s},
        BehaviorSenderCase{"failedReadIgnored", {{"createdBy", "t1"}}, u"t1"_s, {{"fullName", "سعاد كريم"}}, true,
                           u"المدرس"_s},
        BehaviorSenderCase{"nothingKnown", {{"note", "ممتاز"}}, {}, {}, false, u"المدرس"_s}),
    [](const ::testing::TestParamInfo<BehaviorSenderCase> &info) { return std::string(info.param.label); });

// --- What the student may read

TEST_F(StudentBehaviorTest, ReadsItsOwnNotesAndOnlyTheNamesOfItsSchoolsAccounts)
{
    signIn();
    seedNote(u"mine"_s, {{"note", "لي"}});
    // Seeded directly because seedNote would overwrite the padded id. The spaces around stu1 must
    // not hide the note from its owner.
    StandIn::seedDocument(u"behavior_notes"_s, u"spaced"_s, {{u"studentId"_s, u" stu1 "_s}, {u"note"_s, u"لي أيضاً"_s}});
    seedNote(u"theirs"_s, {{"note", "لغيري"}}, u"stu2"_s);
    QStringList ids;
    // The read passes no student filter, so it is the backend's access rule that has to leave out
    // the note of stu2.
    for (const QVariantMap &note : wait(NorvoDocumentStore::all(u"behavior_notes"_s)))
        ids << note.value(u"_documentId"_s).toString();
    // Sorted because the order of the result is not what this test is about.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"mine"_s, u"spaced"_s}));

    seedTeacher(u"t1"_s, {{"fullName", "سعاد كريم"}, {"phone", "07700000000"}, {"salary", 900}});
    const std::optional<QVariantMap> sender = wait(NorvoDocumentStore::get(u"users"_s, u"t1"_s));
    // Has to stop the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(sender.has_value());
    EXPECT_EQ(sender->value(u"fullName"_s).toString(), u"سعاد كريم"_s);
    EXPECT_FALSE(sender->contains(u"phone"_s));
    EXPECT_FALSE(sender->contains(u"salary"_s));
    // A student's write must come back with an error, and the read after it shows that the stored
    // text did not change either.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"behavior_notes"_s, u"mine"_s, {{u"note"_s, u"غيّرتها"_s}})).isEmpty());
    EXPECT_EQ(stored(u"behavior_notes"_s, u"mine"_s).value(u"note"_s).toString(), u"لي"_s);
}

// --- The screen

TEST_F(StudentBehaviorTest, CardsShowTheNoteAndOnlyTheChipsItHas)
{
    const QVariantMap profile = signIn();
    seedTeacher(u"t1"_s, {{"fullName", "أ. ليث"}});
    // A blank note text calls for the default heading, and the administration's name sends the
    // page to t1's account for the sender.
    seedNote(u"bare"_s, {{"note", "  "}, {"teacherName", "الإدارة"}, {"createdBy", "t1"}});
    auto *page = show(new StudentBehaviorPage(profile));

    EXPECT_EQ(shownText(page, u"studentBehaviorTitle"_s), u"السلوك والنشاط"_s);
    // Waiting for the sender first proves the card is there. Without that, the missing chips below
    // would also be "missing" on a page that is still loading.
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_0"_s), u"أ. ليث"_s);
    EXPECT_EQ(shownText(page, u"studentBehaviorNote_0"_s), u"ملاحظة سلوكية"_s);
    EXPECT_EQ(findShown<QWidget>(page, u"studentBehaviorSubject_0Chip"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"studentBehaviorDate_0Chip"_s), nullptr);

    // The older writers' field for the subject, and a date.
    seedNote(u"full"_s, {{"note", " شارك في المعرض "}, {"subject", " علوم "}, {"date", "2026-12-01"},
                         {"teacherName", "أ. ندى"}});
    // The page is not reopened: the newer note has to arrive by itself and take index 0. Stopping
    // here on failure avoids checking the older card in its place.
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"studentBehaviorNote_0"_s) == u"شارك في المعرض"_s; }));
    EXPECT_EQ(shownText(page, u"studentBehaviorSubject_0"_s), u"علوم"_s);
    EXPECT_EQ(shownText(page, u"studentBehaviorDate_0"_s), u"2026-12-01"_s);
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_0"_s), u"أ. ندى"_s);
    saveScreenshot(page, u"student_behavior_cards"_s);
}

TEST_F(StudentBehaviorTest, ListsOnlyItsOwnNotesNewestStoredFirst)
{
    const QVariantMap profile = signIn();
    // The stored creation time decides, whatever the notes' own fields say.
    seedNote(u"n-a"_s, {{"note", "الأولى"}, {"createdAt", "2030-01-01T00:00:00Z"}, {"date", "2030-01-01"}});
    // Sorting by the notes' own createdAt would put n-a (2030) ahead of n-b (2020). Sorting by
    // stored time gives n-c, n-b, n-a, so the order of these seeding lines matters.
    seedNote(u"n-b"_s, {{"note", "الثانية"}, {"createdAt", "2020-01-01T00:00:00Z"}});
    seedNote(u"n-c"_s, {{"note", "الثالثة"}});
    // Stored last, so it would sit on top if it leaked in; the wait for exactly three cards would
    // then fail as well.
    seedNote(u"n-other"_s, {{"note", "لطالب آخر"}}, u"stu2"_s);
    auto *page = show(new StudentBehaviorPage(profile));

    EXPECT_EQ(noteTexts(page, 3), (QStringList{u"الثالثة"_s, u"الثانية"_s, u"الأولى"_s}));
}

TEST_F(StudentBehaviorTest, ANewNoteComesOnTopAndEveryCardKeepsItsOwnSender)
{
    const QVariantMap profile = signIn();
    seedTeacher(u"t1"_s, {{"fullName", "سعاد كريم"}});
    seedTeacher(u"t2"_s, {{"fullName", "خالد عمر"}});
    seedNote(u"n1"_s, {{"note", "واجب مكتمل"}, {"teacherName", "الإدارة"}, {"createdBy", "t1"}});
    auto *page = show(new StudentBehaviorPage(profile));
    // Lets the first lookup finish before the second note arrives and moves this card from index 0
    // to 1.
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_0"_s), u"سعاد كريم"_s);

    seedNote(u"n2"_s, {{"note", "مشاركة ممتازة"}, {"createdBy", "t2"}});
    EXPECT_EQ(noteTexts(page, 2), (QStringList{u"مشاركة ممتازة"_s, u"واجب مكتمل"_s}));
    // Each name must follow its note and not its position: t2's name belongs to the new top card,
    // t1's to the card pushed down.
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_0"_s), u"خالد عمر"_s);
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_1"_s), u"سعاد كريم"_s);

    // A removed note leaves the list.
    seedNote(u"n2"_s, {{"note", "مشاركة ممتازة"}, {"createdBy", "t2"}, {"_deleted", true}});
    EXPECT_EQ(noteTexts(page, 1), (QStringList{u"واجب مكتمل"_s}));
    EXPECT_EQ(settledText(page, u"studentBehaviorSender_0"_s), u"سعاد كريم"_s);
}

TEST_F(StudentBehaviorTest, SaysWhyThereIsNoList)
{
    struct Case { const char *label; bool withoutId; int failures; QString message; };
    const Case cases[] = {
        {"noStudent", true, 0, u"تعذر تحديد الطالب"_s},
        {"noNotes", false, 0, u"لا توجد ملاحظات سلوك أو نشاط حالياً"_s},
        // The filtered read and the store's whole-collection fallback both fail.
        {"failedRead", false, 2, u"حدث خطأ:\n"_s},
    };
    const QVariantMap profile = signIn();
    // Keeps the collection from being empty, so the "no notes" text has to come from the student
    // having none.
    seedNote(u"elsewhere"_s, {{"note", "لطالب آخر"}}, u"stu2"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case, so the blanked id of the first one does not carry over to
        // the next.
        QVariantMap opened = profile;
        if (c.withoutId)
            opened.insert(u"studentId"_s, u"  "_s);
        // Must be set before the page is built, as that starts the reads. With one failure, the
        // second read would succeed and no error would show.
        if (c.failures)
            StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failures, 500, "GET");
        auto *page = show(new StudentBehaviorPage(opened));
        const QString shown = messageOf(page, u"studentBehaviorMessage"_s);
        EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
        // The error text is a prefix followed by details that are not pinned here, so it has to be
        // longer than the prefix; the other two texts must match whole.
        if (c.failures)
            EXPECT_GT(shown.size(), c.message.size());
        else
            EXPECT_EQ(shown, c.message);
        EXPECT_EQ(findShown<QWidget>(page, u"studentBehaviorCard_0"_s), nullptr);
        // The page is removed and its transition finished before the next case opens its own, so
        // the cases do not overlap in the shared window.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

} // namespace
