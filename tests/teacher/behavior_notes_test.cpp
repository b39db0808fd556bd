// The behaviour notes screen against the stand-in, signed in as a teacher of the student's school:
// the stored note, the push to a student with a login, the live list, deleting and its fallback.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"
#include "backend/json_codec.h"
#include "school/section_links.h"
#include "services/norvo_clock.h"
#include "teacher/behavior_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

const QString kNotesTeacher = u"notes_teacher"_s;
const QString kNotesPassword = u"secret-1"_s;
// 22:30 UTC is already the next day in the test's zone (UTC+3).
const QDateTime kNotesNow = QDateTime(QDate(2026, 3, 1), QTime(22, 30), Qt::UTC);

// Keeps the page's order, so comparing the result also checks the sorting.
QStringList notesShownTexts(const BehaviorPage *page)
{
    QStringList texts;
    for (const NorvoDoc &note : page->shownNotes())
        texts << note.data.value(u"note"_s).toString();
    return texts;
}

} // namespace

class BehaviorNotesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The source must give microseconds, hence the milliseconds times 1000. The push test
        // builds its expected event id from the same product.
        NorvoClock::setSource([] { return kNotesNow.toMSecsSinceEpoch() * 1000; });
        // The spaces around the full name are deliberate: the stored note must carry the trimmed
        // name.
        teacherId = seedAccount(kNotesTeacher, kNotesPassword,
                                {{"role", "teacher"}, {"fullName", "  مدرسة العلوم  "}, {"schoolId", "sch1"}});
        // The login's uid is separate from the student document's id, st1. Putting it in the
        // document's userUid is what makes the student reachable by push.
        studentUid = seedAccount(u"notes_student"_s, kNotesPassword, {{"role", "student"}, {"schoolId", "sch1"}});
        seedStudent(u"st1"_s, studentUid);
        signInAs(kNotesTeacher, kNotesPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        // Done after the window is gone, so the page does not outlive the fixed clock, and the
        // fixed time does not carry over into later tests.
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    // The grade name is padded so that tests can tell the raw copy in a note from the trimmed one
    // in the subject key. The roster section differs from the section the page is opened with,
    // which shows which of the two a note stores. Without a login the userUid field is left out,
    // not stored blank.
    static void seedStudent(const QString &id, const QString &userUid)
    {
        QJsonObject student{{"fullName", "سارة أحمد"},   {"schoolId", "sch1"},  {"schoolName", "مدرسة النور"},
                            {"gradeId", "g5"},           {"gradeName", " الخامس "}, {"sectionId", "rosterA"},
                            {"sectionName", "أ"}};
        if (!userUid.isEmpty())
            student.insert(u"userUid"_s, userUid);
        StandIn::seedDocument(u"students"_s, id, student);
    }

    // The key is grade and subject joined by a bar. It is passed in whole, so a test can seed
    // notes of another grade or subject for the same student.
    static void seedNote(const QString &id, const QString &studentId, const QString &key, const QString &date,
                         const QString &note)
    {
        StandIn::seedDocument(u"behavior_notes"_s, id,
                              {{"studentId", studentId}, {"subjectKey", key}, {"date", date}, {"note", note},
                               {"schoolId", "sch1"}, {"schoolName", "مدرسة النور"}, {"gradeName", "الخامس"}});
    }

    // Every stored behaviour note with its id, past the client under test (soft-deleted ones too).
    static QList<QVariantMap> storedNotes()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&order=document_id.asc&collection_path=eq.behavior_notes"_s;
        // The service key reads the table directly, so the result does not depend on what the
        // signed-in teacher or the page's own client would return. Sorting by document id lets
        // tests compare plain id lists.
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> notes;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            // The id is a column beside the data, so it is added to the map under a name of its
            // own. A test that compares the whole note takes it out first.
            data.insert(u"_id"_s, row.toMap().value(u"document_id"_s));
            notes << data;
        }
        return notes;
    }

    // Keeps only pushes whose data type is behavior, so a push of another kind does not upset the
    // counts.
    static QList<QJsonObject> behaviorPushes()
    {
        QList<QJsonObject> bodies;
        for (const QJsonValue &row : StandIn::pushes()) {
            const QJsonObject body = row.toObject().value(u"body"_s).toObject();
            if (body.value(u"data"_s).toObject().value(u"type"_s).toString() == u"behavior"_s)
                bodies << body;
        }
        return bodies;
    }

    BehaviorPage *open(const QString &studentId, const QString &subject)
    {
        auto *page = qobject_cast<BehaviorPage *>(
            SectionLinks::behaviorPage(studentId, u"سارة أحمد"_s, u"subA"_s, subject, QString()));
        EXPECT_TRUE(page);
        bool shown = false;
        QObject scope; // the connection ends with this helper
        // Connected before the push, so a signal sent early still counts. The captured flag
        // outlives scope, which is declared after it.
        QObject::connect(page, &BehaviorPage::notesShown, &scope, [&shown] { shown = true; });
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return shown && !window->isAnimating(); }));
        return page;
    }

    // Returns the snack bar's text, which tells the outcome. The signal comes after a success, a
    // refused blank note and a failed write alike, so the wait ends in each of these cases.
    QString save(BehaviorPage *page, const QString &text)
    {
        bool finished = false;
        QObject scope;
        QObject::connect(page, &BehaviorPage::saveFinished, &scope, [&finished] { finished = true; });
        page->findChild<QPlainTextEdit *>(u"behaviorNoteField"_s)->setPlainText(text);
        page->findChild<QPushButton *>(u"behaviorSave"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return NorvoSnackBar::currentText(window.get());
    }

    QString remove(BehaviorPage *page, const QString &noteId)
    {
        bool finished = false;
        QObject scope;
        QObject::connect(page, &BehaviorPage::deleteFinished, &scope, [&finished] { finished = true; });
        // The delete button has the same object name on each card, so the card is found by note id
        // first and the button inside it.
        QWidget *card = page->findChild<QWidget *>(u"behaviorNote-"_s + noteId);
        EXPECT_TRUE(card) << noteId.toStdString();
        // EXPECT_TRUE records the failure but lets the function go on, so the null card has to be
        // caught here.
        if (!card)
            return {};
        card->findChild<QPushButton *>(u"behaviorNoteDelete"_s)->click();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return NorvoSnackBar::currentText(window.get());
    }

    static QString fieldText(BehaviorPage *page)
    {
        return page->findChild<QPlainTextEdit *>(u"behaviorNoteField"_s)->toPlainText();
    }

    // At UTC+3 the fixed 22:30 on 1 March becomes 01:30 on 2 March.
    FixedTimeZone zone;
    QString teacherId;
    QString studentUid;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(BehaviorNotesTest, StoresTheTrimmedNoteWithTheStudentsFieldsAndListsItLive)
{
    // The padded subject must come out trimmed in both the stored subject name and the key.
    auto *page = open(u"st1"_s, u" علوم "_s);
    EXPECT_EQ(shownText(page, u"behaviorTitle"_s), u"سلوك سارة أحمد"_s);
    EXPECT_EQ(shownText(page, u"behaviorStudentDetails"_s), u"المدرسة: مدرسة النور\nالصف:  الخامس \nالشعبة: أ"_s);
    EXPECT_TRUE(page->shownNotes().isEmpty());
    EXPECT_EQ(shownText(page, u"behaviorEmpty"_s), u"لا توجد ملاحظات"_s);

    EXPECT_EQ(save(page, u"  يشارك كثيراً\n  "_s), u"تم حفظ ملاحظة السلوك"_s);
    // A successful save clears the field; the failed write tested further down keeps the text.
    EXPECT_EQ(fieldText(page), QString());
    const QList<QVariantMap> notes = storedNotes();
    ASSERT_EQ(notes.size(), 1);
    QVariantMap note = notes.first();
    // Taking the id out leaves just the note's own fields, so the comparison below fails on an
    // extra field as well as on a wrong or missing one.
    const QString id = note.take(u"_id"_s).toString();
    EXPECT_TRUE(id.endsWith(u'_' + teacherId)) << id.toStdString();
    // The stored time stays in UTC while the note's date is the local day, so the two differ:
    // 2026-03-01T22:30 against 2026-03-02.
    const QString at = u"2026-03-01T22:30:00.000Z"_s;
    // The section is the one the page was opened with, not the student's roster section. The grade
    // name keeps its spaces as stored on the student, but the key is built from the trimmed one.
    const QVariantMap expected{
        {u"studentId"_s, u"st1"_s},          {u"studentName"_s, u"سارة أحمد"_s},  {u"teacherId"_s, teacherId},
        {u"teacherName"_s, u"مدرسة العلوم"_s}, {u"schoolId"_s, u"sch1"_s},        {u"schoolName"_s, u"مدرسة النور"_s},
        {u"gradeId"_s, u"g5"_s},             {u"gradeName"_s, u" الخامس "_s},    {u"sectionId"_s, u"subA"_s},
        {u"subjectSectionId"_s, u"subA"_s},  {u"subjectName"_s, u"علوم"_s},      {u"subjectKey"_s, u"الخامس|علوم"_s},
        {u"sectionName"_s, u"أ"_s},          {u"date"_s, u"2026-03-02"_s},       {u"note"_s, u"يشارك كثيراً"_s},
        {u"createdAt"_s, at},                {u"createdBy"_s, teacherId},        {u"updatedAt"_s, at},
        {u"updatedBy"_s, teacherId},
    };
    EXPECT_EQ(note, expected);
    // The saved note enters the list through the live stream, so its arrival is waited for apart
    // from the end of the save.
    ASSERT_TRUE(waitUntil([&] { return page->shownNotes().size() == 1; }));
    EXPECT_EQ(page->shownNotes().first().id, id);
}

// The label also becomes the test's name, so it must be unique and hold only letters and digits.
// Title and message stay empty for a student without a login, where no push is compared.
struct BehaviorPushCase
{
    const char *label;
    bool withLogin;
    QString subject;
    QString title;
    QString message;
    QString subjectKey;
};

class BehaviorNotesPush : public BehaviorNotesTest, public ::testing::WithParamInterface<BehaviorPushCase>
{
};

TEST_P(BehaviorNotesPush, PushesOnlyToAStudentWithALogin)
{
    const BehaviorPushCase &c = GetParam();
    // Seeds st1 again without userUid. This has to come before open(), so that the page finds the
    // student without a login.
    if (!c.withLogin)
        seedStudent(u"st1"_s, QString());
    auto *page = open(u"st1"_s, c.subject);
    EXPECT_EQ(save(page, u" كثير الكلام "_s), u"تم حفظ ملاحظة السلوك"_s) << c.label;
    // The note is stored whether or not the student can be pushed to.
    ASSERT_EQ(storedNotes().size(), 1) << c.label;
    EXPECT_EQ(storedNotes().first().value(u"subjectKey"_s), c.subjectKey) << c.label;
    const QList<QJsonObject> pushes = behaviorPushes();
    if (!c.withLogin) {
        EXPECT_TRUE(pushes.isEmpty()) << c.label;
        return;
    }
    ASSERT_EQ(pushes.size(), 1) << c.label;
    const QJsonObject body = pushes.first();
    // The push is addressed by the login's uid and not by the student document's id.
    EXPECT_EQ(body.value(u"external_id"_s).toString(), studentUid) << c.label;
    EXPECT_EQ(body.value(u"title"_s).toString(), c.title) << c.label;
    EXPECT_EQ(body.value(u"message"_s).toString(), c.message) << c.label;
    QJsonObject data = body.value(u"data"_s).toObject();
    // Taken out and checked alone, so the rest of the data can be compared as one object. With the
    // fixed clock it is behavior_1772404200000000_st1.
    const QString eventId = data.take(u"eventId"_s).toString();
    EXPECT_EQ(eventId, u"behavior_"_s + QString::number(kNotesNow.toMSecsSinceEpoch() * 1000) + u"_st1"_s);
    EXPECT_EQ(data, (QJsonObject{{"type", "behavior"}, {"studentId", "st1"}, {"schoolId", "sch1"},
                                 {"subjectId", ""}, {"subjectName", c.subject.trimmed()}}))
        << c.label;
}

// A subject of blanks only drops out of the title and the message, but the key keeps its bar after
// the grade. The note's text arrives trimmed in the message.
INSTANTIATE_TEST_SUITE_P(
    Students, BehaviorNotesPush,
    ::testing::Values(
        BehaviorPushCase{"subject", true, u"علوم"_s, u"ملاحظة سلوك - علوم"_s,
                         u"تم تسجيل ملاحظة سلوك في مادة علوم: كثير الكلام"_s, u"الخامس|علوم"_s},
        BehaviorPushCase{"noSubject", true, u"  "_s, u"ملاحظة سلوك"_s, u"تم تسجيل ملاحظة سلوك: كثير الكلام"_s,
                         u"الخامس|"_s},
        BehaviorPushCase{"noLogin", false, u"علوم"_s, {}, {}, u"الخامس|علوم"_s}),
    [](const ::testing::TestParamInfo<BehaviorPushCase> &info) { return std::string(info.param.label); });

TEST_F(BehaviorNotesTest, ABlankNoteIsRefusedAndAFailedWriteKeepsTheText)
{
    auto *page = open(u"st1"_s, u"علوم"_s);
    EXPECT_EQ(save(page, u"  \n  "_s), u"اكتب ملاحظة السلوك أولاً"_s);
    EXPECT_TRUE(storedNotes().isEmpty());

    // Limited to POST, so the reads on the same path go on working. One failed write is enough to
    // end the save with an error.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    const QString failed = save(page, u"يحتاج متابعة"_s);
    EXPECT_TRUE(failed.startsWith(u"حدث خطأ أثناء الحفظ: "_s)) << failed.toStdString();
    EXPECT_EQ(fieldText(page), u"يحتاج متابعة"_s);
    EXPECT_TRUE(storedNotes().isEmpty());
    // No push may announce a note that was not stored.
    EXPECT_TRUE(behaviorPushes().isEmpty());
    EXPECT_TRUE(page->findChild<QPushButton *>(u"behaviorSave"_s)->isEnabled());

    // The kept text goes through on the next try.
    EXPECT_EQ(save(page, fieldText(page)), u"تم حفظ ملاحظة السلوك"_s);
    // Exactly one note and one push: the failed try left nothing behind that the second could
    // double.
    EXPECT_EQ(storedNotes().size(), 1);
    EXPECT_EQ(behaviorPushes().size(), 1);
}

TEST_F(BehaviorNotesTest, ListsTheStudentsNotesOfTheSubjectNewestFirstAndFollowsChanges)
{
    // Only n1 and n2 match student, grade and subject. n3 differs in grade, n4 in subject and n5
    // in student, and all three carry the latest date, so a leak would show at the top.
    seedNote(u"n1"_s, u"st1"_s, u"الخامس|علوم"_s, u"2026-01-05"_s, u"الأقدم"_s);
    seedNote(u"n2"_s, u"st1"_s, u"الخامس|علوم"_s, u"2026-02-01"_s, u"الأحدث"_s);
    seedNote(u"n3"_s, u"st1"_s, u"الرابع|علوم"_s, u"2026-02-10"_s, u"صف سابق"_s);
    seedNote(u"n4"_s, u"st1"_s, u"الخامس|رياضيات"_s, u"2026-02-10"_s, u"مادة أخرى"_s);
    seedNote(u"n5"_s, u"st2"_s, u"الخامس|علوم"_s, u"2026-02-10"_s, u"طالب آخر"_s);
    auto *page = open(u"st1"_s, u"علوم"_s);
    EXPECT_EQ(notesShownTexts(page), (QStringList{u"الأحدث"_s, u"الأقدم"_s}));

    // Written elsewhere: it shows at once, by its day.
    seedNote(u"n6"_s, u"st1"_s, u"الخامس|علوم"_s, u"2026-01-20"_s, u"من جهاز آخر"_s);
    ASSERT_TRUE(waitUntil([&] { return page->shownNotes().size() == 3; }));
    // The new note arrived last but takes its place by date, 20 January, between 1 February and 5
    // January.
    EXPECT_EQ(notesShownTexts(page), (QStringList{u"الأحدث"_s, u"من جهاز آخر"_s, u"الأقدم"_s}));
    saveScreenshot(window.get(), u"behavior_notes"_s);

    // Any listed note can be deleted, whoever wrote it.
    EXPECT_EQ(remove(page, u"n2"_s), u"تم حذف الملاحظة"_s);
    ASSERT_TRUE(waitUntil([&] { return page->shownNotes().size() == 2; }));
    EXPECT_EQ(notesShownTexts(page), (QStringList{u"من جهاز آخر"_s, u"الأقدم"_s}));
    QStringList ids;
    for (const QVariantMap &note : storedNotes())
        ids << note.value(u"_id"_s).toString();
    // The stored list would still contain a note that was merely marked deleted, so the absence of
    // n2 proves that its row was removed.
    EXPECT_EQ(ids, (QStringList{u"n1"_s, u"n3"_s, u"n4"_s, u"n5"_s, u"n6"_s}));
}

TEST_F(BehaviorNotesTest, ANoteWhoseRowCannotBeRemovedIsMarkedDeleted)
{
    seedNote(u"n1"_s, u"st1"_s, u"الخامس|علوم"_s, u"2026-01-05"_s, u"ملاحظة"_s);
    auto *page = open(u"st1"_s, u"علوم"_s);
    ASSERT_EQ(page->shownNotes().size(), 1);
    // Only DELETE requests fail, so the write that marks the note can still get through.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "DELETE");
    EXPECT_EQ(remove(page, u"n1"_s), u"تم حذف الملاحظة"_s);
    // The note leaves the list although its row is still stored, so the page must filter out
    // marked notes.
    ASSERT_TRUE(waitUntil([&] { return page->shownNotes().isEmpty(); }));
    const QList<QVariantMap> notes = storedNotes();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().value(u"_deleted"_s), true);
    EXPECT_EQ(notes.first().value(u"_deletedBy"_s), teacherId);
    // The mark is added to the stored fields and does not replace them: the text is still there.
    EXPECT_EQ(notes.first().value(u"note"_s), u"ملاحظة"_s);

    // Called directly, since the listed cards carry real ids. A blank id is refused with a message
    // of its own, which takes the place of the success message from the delete before.
    wait(page->deleteBehaviorNote(u"  "_s));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"فشل الحذف: معرف ملاحظة السلوك غير صالح."_s);
}

TEST_F(BehaviorNotesTest, AMissingStudentLeavesNoCardAndKeysTheSubjectAlone)
{
    auto *page = open(u"nobody"_s, u"علوم"_s);
    EXPECT_FALSE(page->findChild<QWidget *>(u"behaviorStudentCard"_s));
    // Without a student there is no grade, so the part before the bar is empty, but the bar stays
    // and the list still loads.
    EXPECT_EQ(page->subjectKey(), u"|علوم"_s);
    EXPECT_EQ(shownText(page, u"behaviorEmpty"_s), u"لا توجد ملاحظات"_s);
}
