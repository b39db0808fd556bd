/*
 * Drives the quiz marks page through its widgets against a test backend, then reads back the
 * stored documents and recorded pushes to see what a save or deletion left behind. The fixture
 * sets the clock, seeds a teacher, a school and three students, signs in and opens a window. A
 * test seeds marks records before openPage, or after it to imitate a change made elsewhere, then
 * types, saves or deletes. Rows on the page are reached by index in name order, while stored
 * records are reached by student id, so expected values depend on both orders agreeing.
 */
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "backend/json_codec.h"
#include "marks/quiz_section_marks_page.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <ctime>

namespace {

// 2024-03-10T12:00:00Z; 15:00 on the 10th in the tests' zone.
constexpr qint64 kQuizNow = 1'710'072'000'000'000LL;
// The clock counts microseconds, so a minute is 60 × 1,000,000.
constexpr qint64 kQuizMinute = 60'000'000LL;
// The local calendar day of kQuizNow as the page writes it; this text and the ISO form below have
// to move together with kQuizNow.
const QString kQuizDay = u"2024/03/10"_s;
// At three hours ahead of UTC, 00:00 on the 10th is 21:00 on the 9th, which is why the date part
// reads one day earlier.
const QString kQuizDayIso = u"2024-03-09T21:00:00.000Z"_s; // local midnight in UTC


// The record id joins subject section, subject and student, so "s1" gives "subA_رياضيات_s1". The
// roster section "rA" has no part in it; an id built otherwise would seed records the page does
// not find.
QString quizRecordId(const QString &studentId)
{
    return u"subA_رياضيات_"_s + studentId;
}

// One stored quiz entry dated 1 February: 21:00Z on 31 January is local midnight of that day.
// updatedAt starts equal to createdAt, so a later save shows as a difference between the two.
QJsonObject quizEntry(int number, int score, int maxScore, const QString &createdAt = u"2024-02-01T08:00:00.000Z"_s)
{
    return QJsonObject{{"quizNumber", number},   {"date", "2024-01-31T21:00:00.000Z"}, {"dateText", "2024/02/01"},
                       {"score", score},         {"maxScore", maxScore},                {"createdAt", createdAt},
                       {"updatedAt", createdAt}};
}

// Holds the clock, the signed-in teacher's uid and the window for the plain tests and for the two
// parameterised suites derived from it.
class QuizMarksTest : public UiTest
{
protected:
    // The base fixture runs first, because the seeding and the sign-in need its backend. The
    // window comes last, when the session the page works under is already there.
    void SetUp() override
    {
        UiTest::SetUp();
        clock = kQuizNow;
        // The source reads the member on each call, so a test that adds to clock moves the time
        // the page sees. It captures this, so it must be cleared before the fixture goes away.
        NorvoClock::setSource([this] { return clock; });
        // The assignment through which the marks flow opens the section: the backend writes only its marks.
        const QJsonObject assignment{{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"sectionId", "subA"},
                                     {"sectionName", "أ"}, {"subject", "رياضيات"}};
        // The blanks around the full name are deliberate: records and log entries are expected to
        // carry it trimmed, as "أ. سعاد".
        teacherUid = seedAccount(u"quiz_teacher"_s, u"secret-1"_s,
                                 {{"role", "teacher"}, {"fullName", " أ. سعاد "}, {"schoolIds", QJsonArray{"sch1"}},
                                  {"assignments", QJsonArray{assignment}}});
        // investorId ties the school to the supervisors whose monitorInvestorId is "inv1";
        // seedRecipients relies on this link.
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{"name", "مدرسة النور"}, {"investorId", "inv1"}});
        // Sorted by name: أحمد (s1), بتول (s2), زينب (s3).
        seedStudent(u"s3"_s, u"زينب"_s, u"u-s3"_s);
        // Seeded out of name order, after s3, so that the row order on the page shows the sorting
        // and not the order of insertion.
        seedStudent(u"s1"_s, u"أحمد"_s, u"u-s1"_s);
        seedStudent(u"s2"_s, u"بتول"_s, QString()); // no sign-in account: a notice, no push
        signInAs(u"quiz_teacher"_s, u"secret-1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        // An empty bottom page, so the marks page is pushed on top of something as it is in normal
        // navigation.
        window->push(new QWidget);
        window->show();
    }

    // The reverse of SetUp: the window and its pages go while the clock and the backend still
    // exist, then the clock source that points into this fixture, then the base.
    void TearDown() override
    {
        window.reset();
        NorvoClock::setSource({});
        UiTest::TearDown();
    }

    // Seeds a student of roster section "rA". With an empty userUid the field is left out and no
    // users document is made, which is how s2 comes to have no account to push to.
    static void seedStudent(const QString &id, const QString &name, const QString &userUid)
    {
        QJsonObject data{{"fullName", name}, {"sectionId", "rA"}, {"schoolId", "sch1"}, {"gradeName", "الأول"}};
        if (!userUid.isEmpty()) {
            data.insert(u"userUid"_s, userUid);
            StandIn::seedDocument(u"users"_s, userUid, {{"role", "student"}, {"schoolId", "sch1"}, {"studentId", id}});
        }
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // Seeds a whole marks record. fields carries further top-level values such as "marks" or
    // "promotion"; studentId and quizzes are inserted last and so win over entries of the same
    // name.
    static void seedQuizzes(const QString &studentId, const QJsonArray &quizzes, QJsonObject fields = {})
    {
        fields.insert(u"studentId"_s, studentId);
        fields.insert(u"quizzes"_s, quizzes);
        StandIn::seedDocument(u"marks"_s, quizRecordId(studentId), fields);
    }

    // The supervisors and founders of a change report, and those left out.
    static void seedRecipients()
    {
        const auto user = [](const QString &id, QJsonObject data) { StandIn::seedDocument(u"users"_s, id, data); };
        // Told of changes: this supervisor monitors "inv1", the investor of school sch1.
        user(u"sup1"_s, {{"role", "supervisor"}, {"monitorInvestorId", "inv1"}});
        // Left out although the investor matches, because the account is inactive.
        user(u"sup2"_s, {{"role", "supervisor"}, {"monitorInvestorId", "inv1"}, {"isActive", false}});
        // Left out because it monitors another investor.
        user(u"sup3"_s, {{"role", "supervisor"}, {"monitorInvestorId", "inv2"}});
        // Founders are marked in three different ways across these users: isFounder here, then
        // appRole, then accountType.
        user(u"f1"_s, {{"role", "investor"}, {"isFounder", true}, {"schoolIds", QJsonArray{"sch1"}}});
        user(u"f2"_s, {{"appRole", "founder"}}); // names no school: covers every school
        // A founder whose list names only sch7, so a change in sch1 does not concern it.
        user(u"f3"_s, {{"accountType", "founder"}, {"schoolIds", QJsonArray{"sch7"}}});
        // A supervisor of the school who is also a founder is told once.
        user(u"sup4"_s, {{"role", "supervisor"}, {"monitorInvestorId", "inv1"}, {"isFounder", true}});
    }

    // Opens the page with the roster section "rA" and the subject section "subA" as separate
    // arguments, and waits until loading and the push animation are over so that rows exist and
    // taps land. It uses EXPECT because a fatal assertion cannot be used in a function returning a
    // value.
    QuizSectionMarksPage *openPage()
    {
        auto *page = new QuizSectionMarksPage(u"sch1"_s, u"الأول"_s, u"أ"_s, u"rA"_s, u"subA"_s, u"رياضيات"_s);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && !window->isAnimating(); }));
        return page;
    }

    // The index is the row in name order, not the number in the id, though here they line up: 0 is
    // s1, 1 is s2, 2 is s3.
    static QLineEdit *scoreField(QuizSectionMarksPage *page, int index)
    {
        return find<QLineEdit>(page, u"quizScore-"_s + QString::number(index));
    }

    // Typing by key events sends the text through the field's own input handling, which setText
    // would bypass. An empty text just leaves the field cleared.
    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    // Types the full mark, unless the open quiz is a saved one whose full mark is read-only, then
    // the scores by row. A list shorter than the class leaves the remaining rows untouched, while
    // an empty string clears its row.
    void fill(QuizSectionMarksPage *page, const QString &fullMark, const QStringList &scores)
    {
        if (!find<QLineEdit>(page, u"quizFullMark"_s)->isReadOnly())
            type(find<QLineEdit>(page, u"quizFullMark"_s), fullMark);
        for (int i = 0; i < scores.size(); ++i)
            type(scoreField(page, i), scores.at(i));
    }

    // Returns true once the page reports the end of a save, whether it was stored or refused, so
    // callers read the outcome from the bar and the records. The spy is set up before the click,
    // since a refusal may end the save within the click itself.
    bool save(QuizSectionMarksPage *page)
    {
        QSignalSpy ended(page, &QuizSectionMarksPage::saveEnded);
        find<QPushButton>(page, u"quizSave"_s)->click();
        return waitUntil([&] { return ended.count() > 0; });
    }

    // Taps the history card of a quiz. False means that no card has this number or that the page
    // did not switch to the saved quiz right after the tap.
    bool openQuiz(QuizSectionMarksPage *page, int number)
    {
        QWidget *card = find<QWidget>(page, u"quizHistory-"_s + QString::number(number));
        if (!card)
            return false;
        tap(card);
        return page->isSavedQuiz() && page->currentQuizNumber() == number;
    }

    // Deletes the open quiz by way of the confirmation dialog. True means the deletion ended; as
    // with save, its effect has to be checked separately.
    bool deleteQuiz(QuizSectionMarksPage *page)
    {
        QSignalSpy ended(page, &QuizSectionMarksPage::deletionEnded);
        find<QPushButton>(page, u"quizDelete"_s)->click();
        QDialog *dialog = nullptr;
        // The dialog may appear some time after the click, so the condition looks it up repeatedly
        // and keeps the pointer for the confirm button below.
        if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"quizDeleteDialog"_s)) != nullptr; }))
            return false;
        dialog->findChild<QPushButton *>(u"quizDeleteConfirm"_s)->click();
        return waitUntil([&] { return ended.count() > 0; });
    }

    QString bar() const { return NorvoSnackBar::currentText(window.get()); }

    // Comes back empty when the student has no record, which the tests use to prove that nothing
    // was written.
    static QVariantMap record(const QString &studentId) { return stored(u"marks"_s, quizRecordId(studentId)); }

    // The quiz entries of a stored record by number.
    static QMap<int, QVariantMap> quizzesOf(const QString &studentId)
    {
        // A QMap keeps its keys ascending, so keys() compares directly with a sorted list whatever
        // the stored order. The text "2" counts as 2, text that is no number counts as 0, and of
        // two entries with one number the later stays.
        QMap<int, QVariantMap> byNumber;
        for (const QVariant &entry : record(studentId).value(u"quizzes"_s).toList())
            byNumber.insert(entry.toMap().value(u"quizNumber"_s).toInt(), entry.toMap());
        return byNumber;
    }

    // Every stored document of a collection, read as the service role.
    static QList<QVariantMap> storedAll(const QString &collection)
    {
        // The service key serves as both API key and bearer, so the rows are not limited to what
        // the signed-in teacher may read. Sorting by path gives a repeatable order.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=data&order=path.asc&collection_path=eq."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(collection));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QList<QVariantMap> out;
        for (const QVariant &row : NorvoJson::parse(result.body).toList())
            out << row.toMap().value(u"data"_s).toMap();
        return out;
    }

    // Separates the notices to students ("quizMark") from those to supervisors and founders
    // ("gradeChange"), which share one collection.
    static QList<QVariantMap> noticesOfType(const QString &type)
    {
        QList<QVariantMap> out;
        for (const QVariantMap &notice : storedAll(u"notifications"_s))
            if (notice.value(u"type"_s) == type)
                out << notice;
        return out;
    }

    // Recorded pushes of one data type: recipient to body.
    static QMap<QString, QJsonObject> pushesOfType(const QString &type)
    {
        // Keyed by recipient, so keys() is the sorted set of those told; a second push of the same
        // type to one recipient would replace the first here.
        QMap<QString, QJsonObject> out;
        for (const QJsonValue &row : StandIn::pushes()) {
            const QJsonObject body = row.toObject().value(u"body"_s).toObject();
            if (body.value(u"data"_s).toObject().value(u"type"_s).toString() == type)
                out.insert(body.value(u"external_id"_s).toString(), body);
        }
        return out;
    }

    // Microseconds since the epoch, read by the clock source on each call.
    qint64 clock = kQuizNow;
    QString teacherUid;
    std::unique_ptr<NorvoNavigator> window;
    // The expected day texts count on a zone three hours ahead of UTC. As a member it is
    // constructed before SetUp runs and lives as long as the test.
    FixedTimeZone zone;
};

// The first quiz of a section with no records, from the empty form to the stored entry, the
// notices and the push. Two of three students get a score, and one of these two has no account.
TEST_F(QuizMarksTest, ANewQuizIsSavedForTheStudentsWithAScoreAndTellsEachOfThem)
{
    auto *page = openPage();
    EXPECT_EQ(shownText(page, u"quizMarksTitle"_s), u"رياضيات - الكوزات"_s);
    EXPECT_EQ(shownText(page, u"quizMarksSectionTitle"_s), u"الأول • الشعبة أ"_s);
    // No record exists yet, so the first free number is 1.
    EXPECT_EQ(page->currentQuizNumber(), 1);
    EXPECT_EQ(shownText(page, u"quizSubtitle"_s), u"الرقم والتاريخ تم تحديدهما تلقائياً • "_s + kQuizDay);
    EXPECT_FALSE(find<QWidget>(page, u"quizDelete"_s)->isVisibleTo(page));

    // s1 gets exactly the full mark, which is allowed, and s3 is left blank.
    fill(page, u"10"_s, {u"10"_s, u"4"_s, u""_s});
    // The maximum beside a score follows the typed full mark, even in a row without a score.
    EXPECT_EQ(find<QLabel>(page, u"quizScoreMax-2"_s)->text(), u"/ 10"_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(bar(), u"تم حفظ درجات كوز رقم 1 لـ 2 طالب"_s);
    EXPECT_TRUE(page->isSavedQuiz());
    // Once the quiz is saved its full mark is locked, which is why fill skips a read-only field.
    EXPECT_TRUE(find<QLineEdit>(page, u"quizFullMark"_s)->isReadOnly());

    const QVariantMap stored1 = record(u"s1"_s);
    EXPECT_EQ(stored1.value(u"studentName"_s), u"أحمد"_s);
    // In a marks record sectionId is the subject section; the change log of the resave test holds
    // the roster section "rA" under the same name.
    EXPECT_EQ(stored1.value(u"sectionId"_s), u"subA"_s);
    EXPECT_EQ(stored1.value(u"subjectSectionId"_s), u"subA"_s);
    EXPECT_EQ(stored1.value(u"teacherUid"_s), teacherUid);
    EXPECT_EQ(stored1.value(u"teacherName"_s), u"أ. سعاد"_s);
    const QVariantMap entry = quizzesOf(u"s1"_s).value(1);
    EXPECT_EQ(entry.value(u"score"_s).toInt(), 10);
    EXPECT_EQ(entry.value(u"maxScore"_s).toInt(), 10);
    EXPECT_EQ(entry.value(u"date"_s), kQuizDayIso);
    EXPECT_EQ(entry.value(u"dateText"_s), kQuizDay);
    EXPECT_EQ(entry.value(u"createdAt"_s), NorvoClock::isoText(kQuizNow));
    EXPECT_TRUE(record(u"s3"_s).isEmpty()) << "no score, no record";

    QMap<QString, QVariantMap> notices;
    for (const QVariantMap &n : noticesOfType(u"quizMark"_s))
        notices.insert(n.value(u"studentId"_s).toString(), n);
    // s2 gets a notice even without an account, with an empty userUid; the push below goes to s1
    // alone.
    ASSERT_EQ(notices.keys(), (QStringList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(notices[u"s1"_s].value(u"title"_s), u"درجة كوز جديدة - رياضيات"_s);
    EXPECT_EQ(notices[u"s1"_s].value(u"message"_s), u"كوز رقم 1 بتاريخ 2024/03/10: 10 من 10."_s);
    EXPECT_EQ(notices[u"s1"_s].value(u"userUid"_s), u"u-s1"_s);
    EXPECT_EQ(notices[u"s1"_s].value(u"quizScore"_s).toInt(), 10);
    EXPECT_EQ(notices[u"s1"_s].value(u"targetType"_s), u"oneStudent"_s);
    EXPECT_EQ(notices[u"s2"_s].value(u"userUid"_s), u""_s);
    const auto pushes = pushesOfType(u"quizMark"_s);
    ASSERT_EQ(pushes.keys(), QStringList{u"u-s1"_s}) << "a student without an account gets no push";
    const QJsonObject data = pushes[u"u-s1"_s].value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"quizNumber"_s), QJsonValue(1));
    // The push and the notice of one student carry the same event id, so the two can be matched.
    EXPECT_EQ(data.value(u"eventId"_s).toString(), notices[u"s1"_s].value(u"eventId"_s).toString());
    // A first score replaces nothing and so leaves no entry in the change log.
    EXPECT_TRUE(storedAll(u"grade_change_logs"_s).isEmpty());
}

// Numbers come from the entries of all students together, and the lowest free one is offered. The
// test also follows entries with odd numbers or full marks through a deletion and a save.
TEST_F(QuizMarksTest, ANumberFreedByADeletionIsTakenAgainAndTheDeletionIsNotAudited)
{
    seedQuizzes(u"s1"_s, {quizEntry(1, 5, 10), quizEntry(2, 6, 10), quizEntry(3, 7, 20)});
    // A stored number as text belongs to that quiz.
    QJsonObject textNumber = quizEntry(2, 8, 10);
    // "2" as text has to be listed, counted and deleted together with the numeric 2 of s1.
    textNumber.insert(u"quizNumber"_s, u"2"_s);
    seedQuizzes(u"s2"_s, {quizEntry(3, 9, 20), textNumber});
    // Entries without a usable number are not listed and stay as they are; a full mark that does
    // not parse is shown as 10.
    QJsonObject noNumber = quizEntry(0, 1, 5);
    noNumber.insert(u"quizNumber"_s, u"x"_s);
    QJsonObject oddFull = quizEntry(6, 4, 5);
    oddFull.insert(u"maxScore"_s, u"؟"_s);
    seedQuizzes(u"s3"_s, {quizEntry(0, 2, 5), noNumber, oddFull});
    auto *page = openPage();
    // 1, 2 and 3 are taken and 6 is too, so the gap at 4 is the lowest free number; one above the
    // highest would have been 7.
    EXPECT_EQ(page->currentQuizNumber(), 4);
    EXPECT_FALSE(find<QWidget>(page, u"quizHistory-0"_s));
    EXPECT_EQ(find<QWidget>(page, u"quizHistory-6"_s)->findChild<QLabel *>(u"quizHistoryLine"_s)->text(),
              u"2024/02/01 • من 10 • 1 طالب"_s);
    // Two students: the numeric entry of s1 and the text entry of s2.
    EXPECT_EQ(find<QWidget>(page, u"quizHistory-2"_s)->findChild<QLabel *>(u"quizHistoryLine"_s)->text(),
              u"2024/02/01 • من 10 • 2 طالب"_s);

    ASSERT_TRUE(openQuiz(page, 2));
    EXPECT_EQ(find<QLineEdit>(page, u"quizFullMark"_s)->text(), u"10"_s);
    EXPECT_EQ(scoreField(page, 0)->text(), u"6"_s);
    EXPECT_EQ(scoreField(page, 1)->text(), u"8"_s);
    // s3 has no entry for quiz 2, so its row stays blank and does not show 0.
    EXPECT_EQ(scoreField(page, 2)->text(), u""_s);
    EXPECT_EQ(shownText(page, u"quizSubtitle"_s), u"كوز محفوظ • التاريخ: 2024/02/01"_s);

    ASSERT_TRUE(deleteQuiz(page));
    EXPECT_EQ(bar(), u"تم حذف كوز رقم 2. الكوز الجديد سيأخذ أول رقم متاح تلقائياً."_s);
    // Quiz 2 leaves both records, and the remaining quizzes keep their numbers.
    EXPECT_EQ(quizzesOf(u"s1"_s).keys(), (QList<int>{1, 3}));
    EXPECT_EQ(quizzesOf(u"s2"_s).keys(), QList<int>{3});
    EXPECT_FALSE(page->isSavedQuiz());
    // After the deletion the page returns to a new quiz, whose number is now the freed 2 and no
    // longer 4.
    EXPECT_EQ(page->currentQuizNumber(), 2);
    EXPECT_FALSE(find<QWidget>(page, u"quizHistory-2"_s));
    EXPECT_TRUE(storedAll(u"grade_change_logs"_s).isEmpty());
    // The deletion is silent: no notice, and no push either.
    EXPECT_TRUE(storedAll(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    // The new quiz takes the freed number.
    fill(page, u"5"_s, {u"5"_s, u""_s, u"3"_s});
    ASSERT_TRUE(save(page));
    EXPECT_EQ(quizzesOf(u"s1"_s).keys(), (QList<int>{1, 2, 3}));
    // The reused number takes nothing over from the deleted quiz: its full mark is the new 5, not
    // the old 10.
    EXPECT_EQ(quizzesOf(u"s1"_s).value(2).value(u"maxScore"_s).toInt(), 5);
    const QVariantList kept = record(u"s3"_s).value(u"quizzes"_s).toList();
    // Three seeded entries and the new one. The two without a usable number stay in front, and
    // quiz 2 is placed before quiz 6.
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept.at(0).toMap().value(u"quizNumber"_s).toInt(), 0);
    EXPECT_EQ(kept.at(1).toMap().value(u"quizNumber"_s), u"x"_s);
    EXPECT_EQ(kept.at(2).toMap().value(u"quizNumber"_s).toInt(), 2);
    EXPECT_EQ(kept.at(3).toMap().value(u"maxScore"_s), u"؟"_s);
}

// Reopening a saved quiz and saving it again: a changed score is audited and announced, the
// unchanged ones are only rewritten.
struct QuizResaveCase
{
    const char *name;
    QString firstScore; // the first student's score typed over the stored 7
    // Whether the save should leave a log entry, notices and pushes, or none of them.
    bool audited;
};

// GoogleTest prints the parameter through this function, so a failure names the case and does not
// dump the object's bytes.
void PrintTo(const QuizResaveCase &c, std::ostream *os) { *os << c.name; }

class QuizResave : public QuizMarksTest, public ::testing::WithParamInterface<QuizResaveCase> {};

// Only the first row is typed over; s2 is sent again with its stored 5. Both runs rewrite both
// entries, and the difference lies in the log, the notices and the pushes.
TEST_P(QuizResave, TellsOfChangedScoresOnly)
{
    const QuizResaveCase &c = GetParam();
    seedRecipients();
    const QString created = u"2024-02-01T08:00:00.000Z"_s;
    seedQuizzes(u"s1"_s, {quizEntry(1, 7, 10, created)});
    seedQuizzes(u"s2"_s, {quizEntry(1, 5, 10, created)});
    auto *page = openPage();
    ASSERT_TRUE(openQuiz(page, 1));
    type(scoreField(page, 0), c.firstScore);
    // Five minutes pass between opening and saving, so updatedAt must come from the time of the
    // save and not from the opening of the page.
    clock += 5 * kQuizMinute;
    ASSERT_TRUE(save(page));
    // The count covers the students written, so it is 2 even when no score changed.
    EXPECT_EQ(bar(), u"تم حفظ درجات كوز رقم 1 لـ 2 طالب"_s);

    for (const QString &id : {u"s1"_s, u"s2"_s}) {
        const QVariantMap entry = quizzesOf(id).value(1);
        EXPECT_EQ(entry.value(u"createdAt"_s), created) << id.toStdString();
        EXPECT_EQ(entry.value(u"updatedAt"_s), NorvoClock::isoText(clock)) << id.toStdString();
    }
    EXPECT_EQ(quizzesOf(u"s1"_s).value(1).value(u"score"_s).toString(), c.firstScore);

    const QList<QVariantMap> logs = storedAll(u"grade_change_logs"_s);
    const QList<QVariantMap> monitorNotices = noticesOfType(u"gradeChange"_s);
    const QList<QVariantMap> studentNotices = noticesOfType(u"quizMark"_s);
    if (!c.audited) {
        EXPECT_TRUE(logs.isEmpty());
        EXPECT_TRUE(monitorNotices.isEmpty());
        EXPECT_TRUE(studentNotices.isEmpty());
        EXPECT_TRUE(StandIn::pushes().isEmpty());
        return;
    }
    ASSERT_EQ(logs.size(), 1);
    const QVariantMap log = logs.first();
    EXPECT_EQ(log.value(u"studentId"_s), u"s1"_s);
    EXPECT_EQ(log.value(u"studentName"_s), u"أحمد"_s);
    EXPECT_EQ(log.value(u"schoolId"_s), u"sch1"_s);
    EXPECT_EQ(log.value(u"gradeName"_s), u"الأول"_s);
    // The log names the roster section, not the subject section "subA" found in the marks record.
    EXPECT_EQ(log.value(u"sectionId"_s), u"rA"_s);
    EXPECT_EQ(log.value(u"sectionName"_s), u"أ"_s);
    EXPECT_EQ(log.value(u"teacherUid"_s), teacherUid);
    EXPECT_EQ(log.value(u"teacherName"_s), u"أ. سعاد"_s);
    EXPECT_EQ(log.value(u"markKey"_s), u"quiz1"_s);
    EXPECT_EQ(log.value(u"markLabel"_s), u"كوز رقم 1"_s);
    // Quiz values are logged as texts with their full mark, so 7 corrected to 9 reads "7 / 10" and
    // "9 / 10".
    EXPECT_EQ(log.value(u"oldValue"_s), u"7 / 10"_s);
    EXPECT_EQ(log.value(u"newValue"_s), c.firstScore + u" / 10"_s);
    EXPECT_EQ(log.value(u"operation"_s), u"استبدال"_s);
    EXPECT_EQ(log.value(u"readByMonitorIds"_s).toList(), QVariantList());
    EXPECT_EQ(log.value(u"changedAt"_s), NorvoClock::isoText(clock));

    const QString message = u"تم تغيير كوز رقم 1 للطالب أحمد في مادة رياضيات من 7 / 10 إلى "_s + c.firstScore + u" / 10."_s;
    QStringList told;
    for (const QVariantMap &n : monitorNotices) {
        told << n.value(u"userUid"_s).toString();
        EXPECT_EQ(n.value(u"monitorUid"_s), n.value(u"userUid"_s));
        EXPECT_EQ(n.value(u"title"_s), u"تغيير درجة كوز"_s);
        EXPECT_EQ(n.value(u"message"_s), message);
        // The event id ends with the student and the recipient, so each person told of the same
        // change has an id of their own.
        EXPECT_TRUE(n.value(u"eventId"_s).toString().endsWith(u"_s1_"_s + n.value(u"userUid"_s).toString()));
    }
    told.sort();
    // sup2, sup3 and f3 are missing, and sup4 appears once although it qualifies both as
    // supervisor and as founder.
    EXPECT_EQ(told, (QStringList{u"f1"_s, u"f2"_s, u"sup1"_s, u"sup4"_s}));
    const auto monitorPushes = pushesOfType(u"gradeChange"_s);
    EXPECT_EQ(monitorPushes.keys(), told);
    const QJsonObject data = monitorPushes.value(u"sup1"_s).value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"markKey"_s).toString(), u"quiz1"_s);
    EXPECT_EQ(data.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_TRUE(data.value(u"eventId"_s).toString().startsWith(u"quizGradeChange_"_s));

    // s2 was written again with the same 5, which counts as no change.
    ASSERT_EQ(studentNotices.size(), 1) << "the unchanged student is told nothing";
    EXPECT_EQ(studentNotices.first().value(u"studentId"_s), u"s1"_s);
    EXPECT_EQ(studentNotices.first().value(u"title"_s), u"تحديث درجة كوز - رياضيات"_s);
    EXPECT_EQ(pushesOfType(u"quizMark"_s).keys(), QStringList{u"u-s1"_s});
}

INSTANTIATE_TEST_SUITE_P(Scores, QuizResave,
                         ::testing::Values(QuizResaveCase{"Corrected", u"9"_s, true},
                                           QuizResaveCase{"Unchanged", u"7"_s, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Refused saves: the message, and nothing written for any student.
struct QuizRefusalCase
{
    const char *name;
    QString fullMark;
    // Scores by row in name order; a shorter list leaves the later rows blank.
    QStringList scores;
    QString message;
};

void PrintTo(const QuizRefusalCase &c, std::ostream *os) { *os << c.name; }

class QuizRefusal : public QuizMarksTest, public ::testing::WithParamInterface<QuizRefusalCase> {};

TEST_P(QuizRefusal, NamesTheFaultAndWritesNothing)
{
    auto *page = openPage();
    fill(page, GetParam().fullMark, GetParam().scores);
    // The page reports the end of a refused save as well, so true is expected here and the refusal
    // shows in the bar.
    ASSERT_TRUE(save(page));
    EXPECT_EQ(bar(), GetParam().message);
    EXPECT_TRUE(storedAll(u"marks"_s).isEmpty());
    EXPECT_TRUE(storedAll(u"notifications"_s).isEmpty());
    EXPECT_TRUE(StandIn::pushes().isEmpty());
    EXPECT_FALSE(page->isSavedQuiz());
}

// In the third case 10 passes for s1, then 11 for بتول is the first score above 10; the 12 after
// it is not mentioned.
INSTANTIATE_TEST_SUITE_P(
    Inputs, QuizRefusal,
    ::testing::Values(
        QuizRefusalCase{"NoFullMark", u""_s, {u"5"_s}, u"حدد الدرجة الكاملة للكوز أولاً، مثلاً 5 أو 10."_s},
        QuizRefusalCase{"ZeroFullMark", u"0"_s, {u"0"_s}, u"حدد الدرجة الكاملة للكوز أولاً، مثلاً 5 أو 10."_s},
        // The full mark itself is accepted; the first student above it in list order is named.
        QuizRefusalCase{"ScoreAboveTheFullMark", u"10"_s, {u"10"_s, u"11"_s, u"12"_s},
                        u"درجة بتول يجب أن تكون بين 0 و 10."_s},
        QuizRefusalCase{"NoScore", u"10"_s, {u""_s, u""_s, u""_s}, u"أدخل درجة طالب واحد على الأقل."_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The page writes its own quiz into the record as stored at that moment. If it wrote back the copy
// it had loaded, the values seeded after openPage would be lost.
TEST_F(QuizMarksTest, ChangesStoredSinceLoadingSurviveTheSaveAndTheDeletion)
{
    seedQuizzes(u"s1"_s, {quizEntry(1, 7, 10)}, {{"marks", QJsonObject{{"f1Month1", 80}}}});
    auto *page = openPage();
    EXPECT_EQ(page->currentQuizNumber(), 2);

    // Written elsewhere after the screen read the record: a committee mark, a decision, another quiz.
    const QJsonObject marks{{"f1Month1", 95}, {"decisionApplied", true}};
    // Replaces the record behind the open page: f1Month1 goes from 80 to 95 and quiz 4 appears,
    // neither of which the screen knows.
    seedQuizzes(u"s1"_s, {quizEntry(1, 7, 10), quizEntry(4, 3, 5)}, {{"marks", marks}, {"promotion", "ناجح"}});

    fill(page, u"10"_s, {u"8"_s});
    ASSERT_TRUE(save(page));
    QVariantMap after = record(u"s1"_s);
    EXPECT_EQ(after.value(u"marks"_s).toMap().value(u"f1Month1"_s).toInt(), 95);
    EXPECT_EQ(after.value(u"marks"_s).toMap().value(u"decisionApplied"_s), true);
    EXPECT_EQ(after.value(u"promotion"_s), u"ناجح"_s);
    // 1 was there from the start, 2 is the quiz saved here, and 4 came from elsewhere.
    EXPECT_EQ(quizzesOf(u"s1"_s).keys(), (QList<int>{1, 2, 4}));
    EXPECT_TRUE(find<QWidget>(page, u"quizHistory-4"_s)) << "the other quiz is listed after the save";

    // And again before the deletion.
    seedQuizzes(u"s1"_s, {quizEntry(1, 7, 10), quizEntry(2, 8, 10), quizEntry(4, 4, 5), quizEntry(5, 1, 5)},
                {{"marks", marks}, {"promotion", "ناجح"}});
    // Quiz 2 is still open after its save, so it is the one deleted.
    ASSERT_TRUE(deleteQuiz(page));
    after = record(u"s1"_s);
    EXPECT_EQ(after.value(u"marks"_s).toMap().value(u"f1Month1"_s).toInt(), 95);
    EXPECT_EQ(after.value(u"promotion"_s), u"ناجح"_s);
    const auto left = quizzesOf(u"s1"_s);
    EXPECT_EQ(left.keys(), (QList<int>{1, 4, 5}));
    // Quiz 4 holds the score seeded last, 4, and not the 3 the page may have picked up after its
    // save.
    EXPECT_EQ(left.value(4).value(u"score"_s).toInt(), 4);
    EXPECT_EQ(page->currentQuizNumber(), 2);
}

TEST_F(QuizMarksTest, TheOldScoreOfTheAuditIsTheOneTheSaveReplaces)
{
    seedQuizzes(u"s1"_s, {quizEntry(1, 7, 10)});
    auto *page = openPage();
    ASSERT_TRUE(openQuiz(page, 1));
    EXPECT_EQ(scoreField(page, 0)->text(), u"7"_s);
    // Corrected elsewhere to 8 after the screen read it.
    seedQuizzes(u"s1"_s, {quizEntry(1, 8, 10)});

    type(scoreField(page, 0), u"9"_s);
    ASSERT_TRUE(save(page));
    const QList<QVariantMap> logs = storedAll(u"grade_change_logs"_s);
    ASSERT_EQ(logs.size(), 1);
    // The screen showed 7, but the save replaced 8, and the log must name what was really
    // replaced.
    EXPECT_EQ(logs.first().value(u"oldValue"_s), u"8 / 10"_s);

    // Typing what is stored now changes nothing, whatever the screen had read.
    seedQuizzes(u"s1"_s, {quizEntry(1, 6, 10)});
    // The stored score is now 6 while the page had saved 9. Typing 6 matches the stored value, so
    // no second entry follows.
    type(scoreField(page, 0), u"6"_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(storedAll(u"grade_change_logs"_s).size(), 1);
}

// One record that cannot be written fails the save as a whole: the students before and after it in
// the list stay unwritten too.
TEST_F(QuizMarksTest, AFailedWriteStopsTheSaveAndWritesNoStudent)
{
    // The second student's record is held under its id for a student of another school: this
    // teacher may neither read nor change it, and the save it belongs to writes nothing.
    StandIn::seedDocument(u"students"_s, u"ghost"_s, {{"fullName", "غريب"}, {"schoolId", "sch9"}});
    StandIn::seedDocument(u"marks"_s, quizRecordId(u"s2"_s),
                          {{"studentId", "ghost"}, {"quizzes", QJsonArray{quizEntry(3, 1, 5)}}});
    auto *page = openPage();
    fill(page, u"10"_s, {u"6"_s, u"7"_s, u"8"_s});
    ASSERT_TRUE(save(page));
    EXPECT_TRUE(bar().startsWith(u"حدث خطأ أثناء حفظ درجات الكوز: "_s)) << bar().toStdString();
    EXPECT_FALSE(page->isSavedQuiz());
    EXPECT_TRUE(record(u"s1"_s).isEmpty()) << "nothing before the failure";
    // The other school's record keeps its own quiz 3 and gains no quiz from this save.
    EXPECT_EQ(quizzesOf(u"s2"_s).keys(), QList<int>{3});
    EXPECT_TRUE(record(u"s3"_s).isEmpty()) << "nothing after the failure";
    EXPECT_TRUE(storedAll(u"notifications"_s).isEmpty()) << "no notice of a save the backend refused";
    // The button is usable again after the failure, so the teacher can retry.
    EXPECT_TRUE(find<QPushButton>(page, u"quizSave"_s)->isEnabled());
}

} // namespace
