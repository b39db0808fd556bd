// The question archive's home against the stand-in, signed in as a real committee: the teachers of
// its schools with their courses (one per subject and grade, records matched by names) and the
// counts, the search, the entrance delays, a reload that keeps the list until it answers (and when it
// fails), the upload button and a course opening its own page.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_reveal.h"
#include "exam_questions/exam_question_archive_service.h"
#include "exam_questions/exam_teacher_question_archive_page.h"
#include "exam_questions/exam_teacher_question_subject_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

// Named, not anonymous: the folder's test files are compiled together.
namespace ArchiveHomeTests {

using Service = ExamQuestionArchiveService;
const QString kArchiveHomePassword = u"archive-home-pass-1"_s;

// Builds one entry of a teacher's assignments. The grade id is g5 in every entry, so courses
// differ only by school and subject; the section becomes part of neither the course key nor the
// row.
QJsonObject assignment(const QString &school, const QString &subjectId, const QString &subject,
                       const QString &gradeName, const QString &section)
{
    QJsonObject a{{"schoolId", school},   {"subjectId", subjectId}, {"subject", subject},
                  {"gradeId", "g5"},      {"sectionId", section},   {"sectionName", section}};
    a.insert(u"schoolName"_s, school == u"s1"_s ? u"مدرسة النور"_s : u"مدرسة الأمل"_s);
    // A grade without a name leaves the key out altogether instead of storing an empty text; this
    // is the case behind the "بدون صف" row of t3.
    if (!gradeName.isEmpty())
        a.insert(u"gradeName"_s, gradeName);
    return a;
}

// A committee of مدرسة النور (s1). باسل teaches mathematics in two sections of one grade, and science
// under two subject ids, in s1, and music in s2; Sara Adams lists s1 but teaches only in s2; سامر
// teaches Arabic in a grade without a name.
class ArchiveHomeTest : public UiTest
{
protected:
    // The teachers are seeded before any home exists. The window gets an empty first page, so the
    // home is a pushed page and popToFirst has something to return to.
    void SetUp() override
    {
        UiTest::SetUp();
        // Inside s1 these five entries give three courses: the two sections of mathematics merge
        // under s1|math|g5, while sci1 and sci2 stay apart because their ids differ, although
        // their names are the same. Music falls away because the committee has only s1.
        seedUser(u"t1"_s, {{"uid", "t1"}, {"role", "teacher"}, {"fullName", "باسل"}, {"schoolIds", QJsonArray{"s1"}},
                           {"assignments", QJsonArray{assignment("s1", "math", "رياضيات", "الخامس", "c1"),
                                                      assignment("s1", "math", "رياضيات", "الخامس", "c2"),
                                                      assignment("s1", "sci1", "علوم", "الخامس", "c1"),
                                                      assignment("s1", "sci2", "علوم", "الخامس", "c2"),
                                                      assignment("s2", "music", "موسيقى", "الخامس", "c1")}}});
        seedUser(u"t2"_s, {{"uid", "t2"}, {"role", "teacher"}, {"fullName", "Sara Adams"},
                           {"schoolIds", QJsonArray{"s1"}},
                           {"assignments", QJsonArray{assignment("s2", "art", "رسم", "الخامس", "c1")}}});
        seedUser(u"t3"_s, {{"uid", "t3"}, {"role", "teacher"}, {"fullName", "سامر"}, {"schoolId", "s1"},
                           {"assignments", QJsonArray{assignment("s1", "ar", "عربي", "", "c1")}}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // Ends any session there is before it seeds and signs in the new account. The uid is kept for
    // profile(), so a test has to call this before openHome. An empty list makes a committee
    // without schools.
    void signInCommittee(QJsonArray schoolIds = {"s1"}, const QString &username = u"home.committee"_s)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        committeeUid = seedAccount(username, kArchiveHomePassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"}, {"schoolIds", schoolIds}});
        signInAs(username, kArchiveHomePassword);
    }

    QVariantMap profile() const { return stored(u"users"_s, committeeUid); }

    // Everything but the teacher, the subject and the grade name is fixed, so the counts depend on
    // those arguments alone. The subject id is separate from the name so that a record can lack an
    // id, or carry another one, and still match by names.
    static void seedRecord(const QString &teacher, const QString &subjectId, const QString &subject,
                           const QString &grade)
    {
        const QVariantMap data{{u"schoolId"_s, u"s1"_s},
                               {u"schoolName"_s, u"مدرسة النور"_s},
                               {u"teacherUid"_s, teacher},
                               {u"teacherName"_s, u"مدرس"_s},
                               {u"subjectId"_s, subjectId},
                               {u"subjectName"_s, subject},
                               {u"gradeId"_s, u"g5"_s},
                               {u"gradeName"_s, grade},
                               {u"academicYear"_s, u"2024-2025"_s},
                               {u"examLabel"_s, u"نصف السنة"_s},
                               {u"images"_s, QVariantList{QVariantMap{{u"url"_s, u"http://127.0.0.1:9/p.jpg"_s},
                                                                      {u"key"_s, u"k"_s},
                                                                      {u"name"_s, u"p.jpg"_s},
                                                                      {u"sizeBytes"_s, 10}}}},
                               {u"imageCount"_s, 1},
                               {u"createdAt"_s, u"2025-01-05T10:00:00.000Z"_s},
                               {u"updatedAt"_s, u"2025-01-05T10:00:00.000Z"_s}};
        wait(Service::create(data, Service::newDocumentId()));
    }

    // Two records of باسل's mathematics (one without a subject id), one of his science under the
    // first id, and one of a course he no longer teaches.
    static void seedRecords()
    {
        seedRecord(u"t1"_s, u"math"_s, u"رياضيات"_s, u"الخامس"_s);
        seedRecord(u"t1"_s, u""_s, u"رياضيات"_s, u"الخامس"_s);
        seedRecord(u"t1"_s, u"sci1"_s, u"علوم"_s, u"الخامس"_s);
        // t1 has no history assignment, so this adds to his total and to the home's without
        // appearing on a row. The teacher shows 2 + 1 + 1 = 4, while the rows show 2, 1 and 1, the
        // last two from the same science record.
        seedRecord(u"t1"_s, u"hist"_s, u"تاريخ"_s, u"الخامس"_s);
    }

    // The home pushed and counted: shows is how many loads it has drawn.
    ExamTeacherQuestionArchivePage *openHome(bool waitForList = true)
    {
        auto *page = new ExamTeacherQuestionArchivePage(profile());
        // Connected before the push, so a load that starts with the push can't answer unseen. The
        // page is the context object, so the connections end with it.
        QObject::connect(page, &ExamTeacherQuestionArchivePage::listShown, page, [this] { ++shows; });
        QObject::connect(page, &ExamTeacherQuestionArchivePage::loadFailed, page, [this] { ++failures; });
        // Both counters start again for each page, which is why a second home in the same test is
        // expected at 1 and not at a running total.
        shows = failures = 0;
        window->push(page);
        // Without the wait the caller gets the page as it is before its first load has answered,
        // or can watch a load made to fail, where shows would not reach 1.
        if (waitForList) {
            EXPECT_TRUE(waitUntil([&] { return shows == 1 && !window->isAnimating(); }));
            settle(page);
        }
        return page;
    }

    // Waits until every card on screen has come in (a card shows itself once its entrance ends).
    static void settle(QWidget *home)
    {
        // The reveals are looked up again on each check, because a rebuild may replace them in the
        // meantime. Hidden reveals and those without a child are passed over, or they could keep
        // the wait from ending.
        EXPECT_TRUE(waitUntil([home] {
            for (const ExamCommitteeReveal *reveal : home->findChildren<ExamCommitteeReveal *>())
                if (!reveal->isHidden() && reveal->child() && reveal->child()->isHidden())
                    return false;
            return true;
        }));
    }

    // The teacher's card once a rebuilt list shows it (nullptr when it never does).
    static QWidget *teacherCard(QWidget *home, const QString &uid)
    {
        settle(home);
        QWidget *card = nullptr;
        // The result of the wait is not checked here: on a timeout the card is nullptr from the
        // last try, so callers assert it or pass it to text(), which accepts nullptr.
        waitUntil([&] { return (card = findShown(home, u"questionArchiveTeacher_"_s + uid)) != nullptr; });
        return card;
    }

    // Works only on a card that is still collapsed; for an open one the second check fails. An
    // ASSERT in here leaves just this helper, so the calling test goes on after a failure.
    static void expand(QWidget *card)
    {
        QWidget *courses = card->findChild<QWidget *>(u"questionArchiveTeacherCourses"_s);
        ASSERT_TRUE(courses);
        ASSERT_TRUE(courses->isHidden()); // collapsed at first
        tap(card->findChild<QWidget *>(u"questionArchiveTeacherHeader"_s));
        ASSERT_FALSE(courses->isHidden());
    }

    // findChildren returns nested watermark cards of every kind, so the name prefix picks out the
    // course rows. Hidden rows are included, because the search does not look at visibility.
    static QList<DovraneWatermarkCard *> courseRows(QWidget *card)
    {
        QList<DovraneWatermarkCard *> rows;
        for (DovraneWatermarkCard *row : card->findChildren<DovraneWatermarkCard *>())
            if (row->objectName().startsWith(u"questionArchiveCourse_"_s))
                rows.append(row);
        return rows;
    }

    // Finds the label whether or not it is visible. A null root or a missing label gives an empty
    // text, so the comparison in the test fails instead of crashing.
    static QString text(QWidget *root, const QString &name)
    {
        const QLabel *label = root ? root->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
    // Lists drawn since the last openHome. The tests compare it exactly, so an unwanted extra load
    // shows up as a number that is too high.
    int shows = 0;
    int failures = 0;
};

TEST_F(ArchiveHomeTest, ListsEachTeachersCoursesWithTheRecordsMatchedByNames)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome();
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"4"_s);
    EXPECT_EQ(home->shownTeacherUids().size(), 3);

    QWidget *basel = teacherCard(home, u"t1"_s);
    ASSERT_TRUE(basel);
    // Three courses; the record of history counts for the teacher but has no row.
    EXPECT_EQ(text(basel, u"questionArchiveTeacherSubtitle"_s), u"3 مادة/صف • 4 أرشيف"_s);
    expand(basel);
    const QList<DovraneWatermarkCard *> rows = courseRows(basel);
    ASSERT_EQ(rows.size(), 3);
    struct Row
    {
        QString key;
        QString title;
        QString subtitle;
        int count;
    };
    // Each key is the school, subject and grade id joined by bars. Mathematics gets 2 from the
    // record with its id and the one without; the single record under sci1 gives 1 to both science
    // rows, because both courses have the same names.
    const QList<Row> expected{
        {u"s1|math|g5"_s, u"رياضيات"_s, u"الخامس • مدرسة النور • 2 محفوظ"_s, 2},
        {u"s1|sci1|g5"_s, u"علوم"_s, u"الخامس • مدرسة النور • 1 محفوظ"_s, 1},
        {u"s1|sci2|g5"_s, u"علوم"_s, u"الخامس • مدرسة النور • 1 محفوظ"_s, 1},
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i)->objectName(), u"questionArchiveCourse_"_s + expected.at(i).key);
        EXPECT_EQ(text(rows.at(i), u"questionArchiveCourseTitle"_s), expected.at(i).title);
        EXPECT_EQ(text(rows.at(i), u"questionArchiveCourseSubtitle"_s), expected.at(i).subtitle);
        EXPECT_EQ(rows.at(i)->property("recordCount").toInt(), expected.at(i).count);
    }

    // Listed through its school ids, with no course inside the committee's schools.
    QWidget *sara = teacherCard(home, u"t2"_s);
    ASSERT_TRUE(sara);
    EXPECT_EQ(text(sara, u"questionArchiveTeacherSubtitle"_s), u"0 مادة/صف • 0 أرشيف"_s);
    expand(sara);
    EXPECT_TRUE(courseRows(sara).isEmpty());
    EXPECT_EQ(shownText(sara, u"questionArchiveNoCourses"_s), u"لا توجد مواد مرتبطة بهذا المدرس ضمن نطاق اللجنة"_s);

    QWidget *samer = teacherCard(home, u"t3"_s);
    ASSERT_TRUE(samer);
    expand(samer);
    ASSERT_EQ(courseRows(samer).size(), 1);
    EXPECT_EQ(text(courseRows(samer).first(), u"questionArchiveCourseSubtitle"_s), u"بدون صف • مدرسة النور • 0 محفوظ"_s);
}

// The list is checked right after each setText with no wait in between, so the search has to work
// on the data already loaded.
TEST_F(ArchiveHomeTest, SearchesNamesTrimmedAndRegardlessOfCaseWhileTheCounterCountsAll)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome();
    const QStringList all = home->shownTeacherUids();
    ASSERT_EQ(all.size(), 3);
    auto *search = findShown<QLineEdit>(home, u"questionArchiveHomeSearch"_s);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), u"ابحث عن مدرس..."_s);

    struct Query
    {
        QString text;
        QStringList uids; // empty: the no-match text
    };
    // The letter alef occurs in باسل and سامر but not in Sara Adams, hence t1 and t3. Blanks alone
    // trim to an empty query, which gives the full list back.
    const QList<Query> queries{
        {u"  باسل  "_s, {u"t1"_s}},
        {u"sara"_s, {u"t2"_s}},
        {u"ADAMS"_s, {u"t2"_s}},
        {u"ا"_s, {u"t1"_s, u"t3"_s}},
        {u"مجهول"_s, {}},
        {u"   "_s, all},
    };
    for (const Query &q : queries) {
        SCOPED_TRACE(q.text.toStdString());
        search->setText(q.text);
        // In the order of the full list.
        QStringList expected = q.uids;
        // The table names the uids without regard to the page's own sorting, so they are put in
        // the order of the full list first. The comparison then also proves that filtering keeps
        // that order.
        std::sort(expected.begin(), expected.end(),
                  [&all](const QString &a, const QString &b) { return all.indexOf(a) < all.indexOf(b); });
        EXPECT_EQ(home->shownTeacherUids(), expected);
        EXPECT_EQ(home->query(), q.text.trimmed());
        EXPECT_EQ(shownText(home, u"questionArchiveHomeNoTeachers"_s),
                  q.uids.isEmpty() ? u"لا يوجد مدرسون مطابقون"_s : QString());
        EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"4"_s);
    }
}

TEST_F(ArchiveHomeTest, TeacherCardsFromTheNinthOnComeInWithTheSameDelay)
{
    // Adds seven teachers, t04 to t10 (arg pads the number to two digits with zeros), to the three
    // of SetUp. That makes ten, enough for a ninth and a tenth card.
    for (int i = 4; i <= 10; ++i)
        seedUser(u"t%1"_s.arg(i, 2, 10, QChar(u'0')),
                 {{"role", "teacher"}, {"fullName", u"مدرس %1"_s.arg(i, 2, 10, QChar(u'0'))}, {"schoolId", "s1"}});
    signInCommittee();
    ExamTeacherQuestionArchivePage *home = openHome();
    ASSERT_EQ(home->shownTeacherUids().size(), 10);
    QList<int> delays;
    for (const QString &uid : home->shownTeacherUids()) {
        QWidget *card = teacherCard(home, uid);
        ASSERT_TRUE(card) << uid.toStdString();
        auto *reveal = qobject_cast<ExamCommitteeReveal *>(card->parentWidget());
        ASSERT_TRUE(reveal) << uid.toStdString();
        delays.append(reveal->delayMs());
    }
    // The delay grows by 35 ms per position: the third card has 2 × 35 = 70 and the ninth 8 × 35 =
    // 280. The tenth would have 315 by the same step but stays at 280.
    EXPECT_EQ(delays, (QList<int>{0, 35, 70, 105, 140, 175, 210, 245, 280, 280}));
}

TEST_F(ArchiveHomeTest, AProfileWithoutSchoolsListsNoTeachers)
{
    // The three teachers of SetUp are still stored, so the empty list comes from the profile's
    // missing schools and not from missing teachers.
    signInCommittee(QJsonArray{});
    ExamTeacherQuestionArchivePage *home = openHome();
    EXPECT_TRUE(home->shownTeacherUids().isEmpty());
    EXPECT_EQ(shownText(home, u"questionArchiveHomeNoTeachers"_s), u"لا يوجد مدرسون مطابقون"_s);
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"0"_s);
}

TEST_F(ArchiveHomeTest, ARefreshKeepsTheListUntilTheNewLoadAnswers)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome();
    // Stored after the first load, so a count of 4 means the old list and 5 the new one. Its empty
    // grade name matches the course of سامر, whose grade has no name either.
    seedRecord(u"t3"_s, u"ar"_s, u"عربي"_s, u""_s);

    auto *reloading = home->findChild<QProgressBar *>(u"questionArchiveHomeRefreshing"_s);
    ASSERT_TRUE(reloading);
    EXPECT_TRUE(reloading->isHidden());
    tap(findShown<QToolButton>(home, u"questionArchiveHomeRefresh"_s));
    // Nothing has answered yet: the old list is still there, with the reload's bar over it.
    EXPECT_TRUE(home->isLoading());
    EXPECT_FALSE(reloading->isHidden());
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"4"_s);
    EXPECT_EQ(home->shownTeacherUids().size(), 3);

    ASSERT_TRUE(waitUntil([&] { return shows == 2; }));
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"5"_s);
    EXPECT_EQ(text(teacherCard(home, u"t3"_s), u"questionArchiveTeacherSubtitle"_s), u"1 مادة/صف • 1 أرشيف"_s);
    EXPECT_TRUE(reloading->isHidden());
}

TEST_F(ArchiveHomeTest, AFailedReloadKeepsTheListAndAFailedFirstLoadKeepsTheProgress)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome();
    // With this fifth record stored, a reload that was drawn in spite of the failure would show 5
    // instead of 4.
    seedRecord(u"t3"_s, u"ar"_s, u"عربي"_s, u""_s);
    // Set after openHome, so that the single failure falls on the refresh and not on the first
    // load.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_question_archive_list"_s, 1, 500);
    tap(findShown<QToolButton>(home, u"questionArchiveHomeRefresh"_s));
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"4"_s);
    EXPECT_EQ(home->shownTeacherUids().size(), 3);
    EXPECT_TRUE(findShown<QPushButton>(home, u"questionArchiveHomeUpload"_s)->isEnabled());

    // Goes back to the empty first page before a second home is opened; the old pointer is not
    // used after this. openHome sets the counters to zero, so the next failure is number 1 again.
    window->popToFirst();
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_question_archive_list"_s, 1, 500);
    ExamTeacherQuestionArchivePage *again = openHome(false);
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    EXPECT_FALSE(again->hasData());
    EXPECT_TRUE(findShown<QProgressBar>(again, u"questionArchiveHomeLoading"_s));
    EXPECT_FALSE(findShown<QPushButton>(again, u"questionArchiveHomeUpload"_s)->isEnabled());
    EXPECT_TRUE(findShown(again, u"questionArchiveHomeList"_s) == nullptr);

    // The button of the bar tries again.
    tap(findShown<QToolButton>(again, u"questionArchiveHomeRefresh"_s));
    ASSERT_TRUE(waitUntil([&] { return shows == 1; }));
    settle(again);
    EXPECT_EQ(shownText(again, u"questionArchiveHomeCount"_s), u"5"_s);
}

TEST_F(ArchiveHomeTest, TheUploadButtonWaitsForDataAndOpensTheUploadDialog)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome(false);
    auto *upload = home->findChild<QPushButton *>(u"questionArchiveHomeUpload"_s);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->text(), u"رفع أسئلة سابقة"_s);
    EXPECT_FALSE(upload->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return shows == 1 && !window->isAnimating(); }));
    EXPECT_TRUE(upload->isEnabled());

    int answers = 0;
    // Starts as true, so that the false expected later can only have come from the signal.
    bool savedAnswer = true;
    QObject::connect(home, &ExamTeacherQuestionArchivePage::uploadFinished, home, [&](bool saved) {
        ++answers;
        savedAnswer = saved;
    });
    tap(upload);
    QDialog *dialog = nullptr;
    // An answer ends the wait too: an upload that finishes without a dialog is then reported at
    // once by the message below instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = NorvoDialogs::findOpen(u"questionArchiveUploadDialog"_s)) != nullptr || answers > 0;
    }));
    ASSERT_TRUE(dialog) << "the upload dialog answered without showing itself";
    dialog->done(QDialog::Rejected);
    ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
    EXPECT_FALSE(savedAnswer);
    // A cancelled upload loads nothing again.
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(shows, 1);
}

TEST_F(ArchiveHomeTest, ACourseRowOpensItsSubjectPageAndTheHomeReloadsWhenItCloses)
{
    signInCommittee();
    seedRecords();
    ExamTeacherQuestionArchivePage *home = openHome();
    QWidget *basel = teacherCard(home, u"t1"_s);
    ASSERT_TRUE(basel);
    expand(basel);
    const QList<DovraneWatermarkCard *> rows = courseRows(basel);
    ASSERT_EQ(rows.size(), 3);
    // Row 1 is the science course sci1 and its namesake sci2 is row 2, so the key checked below
    // tells whether the right one of the two was opened.
    tap(rows.at(1));

    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ExamTeacherQuestionSubjectPage *>(window->top()) != nullptr; }));
    auto *subject = qobject_cast<ExamTeacherQuestionSubjectPage *>(window->top());
    EXPECT_EQ(subject->course().key, u"s1|sci1|g5"_s);
    EXPECT_EQ(subject->course().subjectName, u"علوم"_s);
    EXPECT_EQ(subject->course().schoolName, u"مدرسة النور"_s);
    EXPECT_EQ(subject->teacher().value(u"uid"_s).toString(), u"t1"_s);
    EXPECT_EQ(subject->teacher().value(u"_documentId"_s).toString(), u"t1"_s);
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    EXPECT_EQ(shows, 1);

    // Stored while the subject page covers the home, so only a new load on return can raise the
    // count from 4 to 5.
    seedRecord(u"t1"_s, u"sci2"_s, u"علوم"_s, u"الخامس"_s);
    ASSERT_TRUE(window->pop());
    ASSERT_TRUE(waitUntil([&] { return shows == 2 && !window->isAnimating(); }));
    settle(home);
    EXPECT_EQ(window->top(), home);
    EXPECT_EQ(shownText(home, u"questionArchiveHomeCount"_s), u"5"_s);
    // The card the member had open stays open, with the new counts.
    basel = teacherCard(home, u"t1"_s);
    ASSERT_TRUE(basel);
    EXPECT_FALSE(basel->findChild<QWidget *>(u"questionArchiveTeacherCourses"_s)->isHidden());
    // Row 1 is sci1, yet it goes from 1 to 2 through a record stored under sci2, since the two
    // courses have the same names.
    EXPECT_EQ(courseRows(basel).at(1)->property("recordCount").toInt(), 2);
}

} // namespace ArchiveHomeTests
