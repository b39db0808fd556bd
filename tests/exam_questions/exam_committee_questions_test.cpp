// The committee's question delivery requests and their follow-up against the stand-in, signed in as
// a real committee: the live list and its cards, a request sent through the dialog (and the input
// that sends nothing), the school choice, deletion; on the follow-up page the marks of one page
// reaching a second one, deliveries of whole teachers ending at the first marked subject, requests
// without stored subjects, and a request deleted under the page.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_service.h"
#include "exam_questions/exam_committee_questions_page.h"
#include "local_backend/backend_probe.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Used for both seeding and signing in inside signInCommittee, so one constant keeps the two from
// drifting apart.
const QString kQuestionPagesPassword = u"question-pages-pass-1"_s;

// --- The school year a request starts with

struct QuestionYearCase
{
    // Handed to the page's function as its argument, so the result doesn't depend on the day the
    // tests run.
    QDate today;
    QString year;
};

class CommitteeQuestionDeliveryYear : public ::testing::TestWithParam<QuestionYearCase> {};

TEST_P(CommitteeQuestionDeliveryYear, StartsInSeptember)
{
    EXPECT_EQ(CommitteeQuestionDeliveryPage::_defaultAcademicYear(GetParam().today), GetParam().year);
}

// The days stand on both sides of the two turns that matter. 31 August 2026 still belongs to
// 2025-2026 and the next day starts 2026-2027. At New Year the school year doesn't change: 1
// January 2026 stays in the year begun in September 2025.
INSTANTIATE_TEST_SUITE_P(Days, CommitteeQuestionDeliveryYear,
                         ::testing::Values(QuestionYearCase{QDate(2026, 8, 31), u"2025-2026"_s},
                                           QuestionYearCase{QDate(2026, 9, 1), u"2026-2027"_s},
                                           QuestionYearCase{QDate(2026, 1, 1), u"2025-2026"_s},
                                           QuestionYearCase{QDate(2026, 12, 31), u"2026-2027"_s}));

// --- The screens

QJsonObject questionAssignment(const QString &school, const QString &schoolName, const QString &subjectId,
                               const QString &subject)
{
    // Grade and section are the same for every assignment, so two assignments of a teacher differ
    // only in school and subject.
    return {{"schoolId", school}, {"schoolName", schoolName}, {"subjectId", subjectId}, {"subject", subject},
            {"gradeId", "g1"},    {"sectionId", "c1"}};
}

QJsonObject questionItem(const QString &teacher, const QString &teacherName, const QString &subjectId,
                         const QString &subject)
{
    // The key joins teacher, school and subject, as in "t1|s1|math". The tests write such keys out
    // by hand in deliveredQuestionKeys, in calls of press and in row names, so a change of the
    // format here has to be made there too. The school is fixed to s1.
    return {{"deliveryKey", teacher + u"|s1|"_s + subjectId}, {"teacherUid", teacher}, {"teacherName", teacherName},
            {"schoolId", "s1"}, {"schoolName", "مدرسة النور"}, {"subjectId", subjectId}, {"subjectName", subject}};
}

// A committee of مدرسة النور (s1); باسل teaches mathematics and science there and music in s2,
// سامر Arabic, خالد nothing.
class QuestionPagesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Only s1 is in schoolIds, while the music assignment names s2. That assignment is the one
        // a filter by school has to drop, which makes باسل count two subjects in s1 and three
        // without a filter.
        seedUser(u"t1"_s, {{"uid", "t1"}, {"role", "teacher"}, {"fullName", "باسل"}, {"schoolIds", QJsonArray{"s1"}},
                           {"assignments", QJsonArray{questionAssignment("s1", "مدرسة النور", "math", "رياضيات"),
                                                      questionAssignment("s1", "مدرسة النور", "sci", "علوم"),
                                                      questionAssignment("s2", "مدرسة الأمل", "music", "موسيقى")}}});
        // This teacher and the next name their school through the single schoolId instead of the
        // schoolIds list, so both ways of belonging to a school are covered.
        seedUser(u"t2"_s, {{"uid", "t2"}, {"role", "teacher"}, {"fullName", "سامر"}, {"schoolId", "s1"},
                           {"assignments", QJsonArray{questionAssignment("s1", "مدرسة النور", "ar", "عربي")}}});
        seedUser(u"t3"_s, {{"uid", "t3"}, {"role", "teacher"}, {"fullName", "خالد"}, {"schoolId", "s1"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // An empty page lies at the bottom, so the pages a test pushes always come on top of
        // another one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window goes first, so its pages and whatever they listen to are gone before the base
        // fixture takes down what they use.
        window.reset();
        UiTest::TearDown();
    }

    // Signs in as a committee of the given schools.
    void signInCommittee(QJsonArray schoolIds, QJsonArray schoolNames,
                         const QString &username = u"questions.committee"_s)
    {
        // A test may call this a second time to change committees, and then the earlier account
        // has to be signed out first. The one test that does so passes another user name.
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        // The new uid replaces the former one, so profile and seedRequest work for the latest
        // committee. Both need this call to have run before them.
        committeeUid = seedAccount(username, kQuestionPagesPassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", schoolIds}, {"schoolNames", schoolNames}});
        signInAs(username, kQuestionPagesPassword);
    }
    void signInCommittee() { signInCommittee({"s1"}, {"مدرسة النور"}); }

    QVariantMap profile() const { return stored(u"users"_s, committeeUid); }

    // Gives the request to the signed-in committee unless the data names another one, which is how
    // a test seeds a request that must stay hidden. Seeding an id again while a page is open
    // serves as a change made from elsewhere.
    void seedRequest(const QString &id, QJsonObject data) const
    {
        if (!data.contains(u"committeeUid"_s))
            data.insert(u"committeeUid"_s, committeeUid);
        StandIn::seedDocument(u"exam_question_requests"_s, id, data);
    }

    template <typename Page>
    Page *push(Page *page)
    {
        window->push(page);
        // Waits until the page has stopped sliding in, so that the taps that follow meet widgets
        // in their final place.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Dialogs open some time after the tap, hence the wait. When none appears the expectation
    // fails but the test runs on with a null pointer, so callers check the result before they use
    // it.
    static QDialog *dialog(const QString &name)
    {
        QDialog *open = nullptr;
        // The assignment inside the condition keeps the dialog that ended the wait, so it needn't
        // be looked up again.
        EXPECT_TRUE(waitUntil([&] { return (open = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return open;
    }

    // The message dialog's text, closed with its button.
    static QString message()
    {
        QDialog *shown = dialog(u"committeeQuestionMessageDialog"_s);
        if (!shown)
            return {};
        // The text is copied before the button is tapped, because the label may be gone once the
        // dialog has closed. If no dialog came, the empty string returned above makes the caller's
        // comparison fail as well.
        const QString text = shown->findChild<QLabel *>(u"committeeQuestionMessageText"_s)->text();
        tap(shown->findChild<QPushButton *>(u"committeeQuestionMessageOk"_s));
        return text;
    }

    // Counts the rows in the database itself, for all committees together. A page that merely
    // fails to show a request can't pass for one that stored nothing.
    static qint64 storedRequests()
    {
        return BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_question_requests'");
    }

    // Returns the card's title or, with title false, its subtitle. A missing card gives a text
    // that no card has, so the comparison fails with a readable reason instead of a crash.
    static QString cardText(QWidget *page, const QString &id, bool title)
    {
        QWidget *card = findShown(page, u"committeeQuestionRequest_"_s + id);
        if (!card)
            return u"<no card>"_s;
        if (title)
            return card->findChild<QLabel *>(u"committeeQuestionRequestTitle"_s)->text();
        return card->findChild<QLabel *>(u"committeeQuestionRequestSubtitle"_s)->text();
    }

    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
};

// --- The requests page

class CommitteeQuestionDeliveryPageTest : public QuestionPagesTest {};

TEST_F(CommitteeQuestionDeliveryPageTest, ListsItsOwnRequestsNewestFirstWithTheirProgressAndFollowsNewOnes)
{
    signInCommittee();
    // The plain string among the items isn't counted, which leaves three. Of the delivered keys
    // the padded one equals the first after trimming, so with "gone|key" there are two, and the
    // title reads 2 / 3.
    seedRequest(u"r_old"_s, {{"createdAt", "2026-01-05T08:00:00.000Z"},
                             {"questionItems", QJsonArray{questionItem("t1", "باسل", "math", "رياضيات"),
                                                          questionItem("t1", "باسل", "sci", "علوم"), "not an item",
                                                          questionItem("t2", "سامر", "ar", "عربي")}},
                             {"deliveredQuestionKeys", QJsonArray{"t1|s1|math", " t1|s1|math ", "gone|key"}},
                             {"schoolName", " مدرسة النور "}, {"note", "قبل الخميس"}});
    // Has a delivered key but no items, so there is no total to show and the title falls back to
    // the general one. The note of blanks counts as none, and the hint takes its place.
    seedRequest(u"r_new"_s, {{"createdAt", "2026-03-01T08:00:00.000Z"}, {"deliveredQuestionKeys", QJsonArray{"x"}},
                             {"academicYear", "2025-2026"}, {"note", "  "}});
    // Without createdAt it sorts behind the dated ones. Its blank school name must not leave an
    // empty line in the subtitle.
    seedRequest(u"r_undated"_s, {{"schoolName", " "}});
    // Names the same school and has the latest date of the four, so it would head the list if the
    // page went by schools. Only the committeeUid keeps it out.
    seedRequest(u"r_other"_s, {{"committeeUid", "another"}, {"schoolIds", QJsonArray{"s1"}},
                               {"createdAt", "2026-04-01T08:00:00.000Z"}});
    auto *page = push(new CommitteeQuestionDeliveryPage(profile()));
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 3; }));
    EXPECT_EQ(page->shownRequestIds(), (QStringList{u"r_new"_s, u"r_old"_s, u"r_undated"_s}));
    // Distinct delivered keys, stale ones included, over the items that count.
    EXPECT_EQ(cardText(page, u"r_old"_s, true), u"المواد المستلمة 2 / 3"_s);
    EXPECT_EQ(cardText(page, u"r_old"_s, false), u"مدرسة النور\nقبل الخميس"_s);
    EXPECT_EQ(cardText(page, u"r_new"_s, true), u"طلب تسليم أسئلة"_s);
    // The subtitle is made of the lines that have content, in the order school, year, note. This
    // request has only the year, while r_old has the school and the note.
    EXPECT_EQ(cardText(page, u"r_new"_s, false), u"السنة الدراسية: 2025-2026\nاضغط لمتابعة كل مدرس ومادة"_s);
    EXPECT_EQ(cardText(page, u"r_undated"_s, false), u"اضغط لمتابعة كل مدرس ومادة"_s);

    // Seeded while the page is open and without any reload, so it can only appear through the live
    // list. Its date puts it first.
    seedRequest(u"r_newest"_s, {{"createdAt", "2026-05-01T08:00:00.000Z"}});
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 4; }));
    EXPECT_EQ(page->shownRequestIds().first(), u"r_newest"_s);

    // A tap opens the request's follow-up.
    tap(findShown(page, u"committeeQuestionRequest_r_old"_s));
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    auto *details = qobject_cast<CommitteeQuestionRequestDetailsPage *>(window->top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->requestId(), u"r_old"_s);
}

TEST_F(CommitteeQuestionDeliveryPageTest, ARequestSentThroughTheDialogShowsLive)
{
    signInCommittee();
    auto *page = push(new CommitteeQuestionDeliveryPage(profile()));
    // Waiting for the empty message makes sure that the first answer has arrived, so the card that
    // appears later is a change and not part of the first load.
    ASSERT_TRUE(waitUntil([&] {
        return shownText(page, u"committeeQuestionDeliveryMessage"_s) == u"لا توجد طلبات تسليم أسئلة بعد"_s;
    }));

    // One school: straight to the request dialog.
    tap(find<QPushButton>(page, u"committeeQuestionDeliveryNew"_s));
    QDialog *request = dialog(u"committeeQuestionRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"طلب تسليم الأسئلة - مدرسة النور"_s);
    auto *count = request->findChild<QLabel *>(u"committeeQuestionTeacherCount"_s);
    auto *all = request->findChild<QPushButton *>(u"committeeQuestionToggleAll"_s);
    auto *send = request->findChild<QPushButton *>(u"committeeQuestionSend"_s);
    auto *year = request->findChild<QLineEdit *>(u"committeeQuestionYear"_s);
    // All three teachers of s1 are offered, خالد among them although he has no subjects.
    EXPECT_EQ(count->text(), u"المدرسون (0/3)"_s);
    EXPECT_EQ(all->text(), u"تحديد الكل"_s);
    // With nobody chosen there is nothing to send to, so the button stays off. It follows the
    // selection both ways, as the two taps on the toggle below show.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(year->text(), CommitteeQuestionDeliveryPage::_defaultAcademicYear());
    // Only the subjects taught in s1 are named; the music in s2 is missing.
    EXPECT_EQ(request->findChild<QLabel *>(u"committeeQuestionTeacherSubjects_t1"_s)->text(), u"رياضيات، علوم"_s);
    EXPECT_EQ(request->findChild<QLabel *>(u"committeeQuestionTeacherSubjects_t3"_s)->text(), u"لا توجد مواد"_s);

    tap(all);
    EXPECT_EQ(count->text(), u"المدرسون (3/3)"_s);
    EXPECT_EQ(all->text(), u"إلغاء الكل"_s);
    EXPECT_TRUE(send->isEnabled());
    tap(all);
    EXPECT_EQ(count->text(), u"المدرسون (0/3)"_s);
    EXPECT_FALSE(send->isEnabled());
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeQuestionTeacher_t1"_s));
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeQuestionTeacher_t2"_s));
    EXPECT_EQ(count->text(), u"المدرسون (2/3)"_s);
    // The blanks around the year are there to be trimmed: the card further down shows it without
    // them.
    year->setText(u" 2025-2026 "_s);
    request->findChild<QPlainTextEdit *>(u"committeeQuestionNote"_s)->setPlainText(u"قبل الخميس"_s);
    tap(send);
    EXPECT_EQ(message(), u"تم إرسال طلب تسليم الأسئلة إلى 2 مدرس"_s);

    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 1; }));
    const QString id = page->shownRequestIds().first();
    // Three subjects for two teachers: two of باسل and one of سامر. The message before it counts
    // teachers, the card counts subjects.
    EXPECT_EQ(cardText(page, id, true), u"المواد المستلمة 0 / 3"_s);
    EXPECT_EQ(cardText(page, id, false), u"مدرسة النور\nالسنة الدراسية: 2025-2026\nقبل الخميس"_s);
    const QVariantMap saved = stored(u"exam_question_requests"_s, id);
    // The comparison covers the order too, and leaves no room for t3, who was selected and cleared
    // again by the toggle.
    EXPECT_EQ(saved.value(u"teacherIds"_s).toStringList(), (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_EQ(saved.value(u"schoolId"_s).toString(), u"s1"_s);
}

TEST_F(CommitteeQuestionDeliveryPageTest, AnEmptyYearOrTeachersWithoutSubjectsSendNothing)
{
    signInCommittee();
    auto *page = push(new CommitteeQuestionDeliveryPage(profile()));
    // Created before the first tap so that no signal is missed. It adds up over the whole test,
    // which is why the first flow is awaited as 1 and the second as 2.
    QSignalSpy finished(page, &CommitteeQuestionDeliveryPage::flowFinished);

    tap(find<QPushButton>(page, u"committeeQuestionDeliveryNew"_s));
    QDialog *request = dialog(u"committeeQuestionRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    // A teacher with subjects is picked, so the send button is enabled and the blank year is the
    // only thing wrong.
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeQuestionTeacher_t1"_s));
    request->findChild<QLineEdit *>(u"committeeQuestionYear"_s)->setText(u"   "_s);
    tap(request->findChild<QPushButton *>(u"committeeQuestionSend"_s));
    EXPECT_EQ(message(), u"اكتب السنة الدراسية"_s);
    // The next flow is started only after this one has ended; the message closing is not yet the
    // end of the flow.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));

    // Only خالد, who teaches nothing there, may still be picked; the service refuses.
    tap(find<QPushButton>(page, u"committeeQuestionDeliveryNew"_s));
    request = dialog(u"committeeQuestionRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeQuestionTeacher_t3"_s));
    tap(request->findChild<QPushButton *>(u"committeeQuestionSend"_s));
    EXPECT_EQ(message(), u"تعذر الإرسال: المدرسون المحددون لا يملكون مواد ضمن نطاق اللجنة"_s);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    // Neither refusal may leave anything behind, so both the requests and the committee's messages
    // are counted in the database.
    EXPECT_EQ(storedRequests(), 0);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages'"), 0);
}

TEST_F(CommitteeQuestionDeliveryPageTest, SeveralSchoolsAreChosenFirstAndNoSchoolEndsTheFlow)
{
    // Two schools make the page ask for one first. No seeded teacher belongs to s9, which the
    // second part of the test relies on.
    signInCommittee({"s1", "s9"}, {"مدرسة النور", "مدرسة الرواد"});
    auto *page = push(new CommitteeQuestionDeliveryPage(profile()));
    QSignalSpy finished(page, &CommitteeQuestionDeliveryPage::flowFinished);
    QPushButton *start = find<QPushButton>(page, u"committeeQuestionDeliveryNew"_s);

    // Closed without a choice: nothing more.
    tap(start);
    QDialog *schools = dialog(u"committeeQuestionSchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeQuestionSchoolCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    // Checked only after the flow has ended, since before that a dialog could still be about to
    // open.
    EXPECT_EQ(NorvoDialogs::findOpen(u"committeeQuestionRequestDialog"_s), nullptr);
    EXPECT_EQ(NorvoDialogs::findOpen(u"committeeQuestionMessageDialog"_s), nullptr);

    // A school without teachers says so.
    tap(start);
    schools = dialog(u"committeeQuestionSchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeQuestionSchool_s9"_s));
    EXPECT_EQ(message(), u"لا يوجد مدرسون ضمن هذه المدرسة"_s);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));

    // The other one leads to its dialog; "إلغاء" sends nothing.
    tap(start);
    schools = dialog(u"committeeQuestionSchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeQuestionSchool_s1"_s));
    QDialog *request = dialog(u"committeeQuestionRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"طلب تسليم الأسئلة - مدرسة النور"_s);
    // With a teacher chosen the request could be sent, so it is the cancel button alone that keeps
    // it from being stored.
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeQuestionTeacher_t2"_s));
    tap(request->findChild<QPushButton *>(u"committeeQuestionCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(storedRequests(), 0);

    // A committee without schools.
    signInCommittee({}, {}, u"questions.bare"_s);
    // A new page is needed, because the profile is handed over when a page is made and the first
    // page still has that of the other committee.
    auto *bare = push(new CommitteeQuestionDeliveryPage(profile()));
    tap(find<QPushButton>(bare, u"committeeQuestionDeliveryNew"_s));
    EXPECT_EQ(message(), u"لا توجد مدارس مرتبطة بحساب اللجنة"_s);
}

TEST_F(CommitteeQuestionDeliveryPageTest, DeletingAsksFirstAndTheCardLeavesLive)
{
    signInCommittee();
    seedRequest(u"r1"_s, {{"schoolName", "مدرسة النور"}, {"schoolIds", QJsonArray{"s1"}},
                          {"createdAt", "2026-01-05T08:00:00.000Z"}});
    auto *page = push(new CommitteeQuestionDeliveryPage(profile()));
    QSignalSpy finished(page, &CommitteeQuestionDeliveryPage::flowFinished);
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds() == QStringList{u"r1"_s}; }));
    // Looks the card up again on each call, as the list may have been redrawn since the last one.
    // The delete action is triggered directly, without opening a menu.
    const auto askToDelete = [&] {
        findShown(page, u"committeeQuestionRequest_r1"_s)->findChild<QAction *>(u"committeeQuestionRequestDelete"_s)->trigger();
        return dialog(u"committeeQuestionDeleteDialog"_s);
    };

    QDialog *ask = askToDelete();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"سيتم حذف طلب تسليم الأسئلة الخاص بـ مدرسة النور وسجل الاستلام المرتبط به. هل تريد المتابعة؟"_s);
    tap(ask->findChild<QPushButton *>(u"committeeQuestionDeleteCancel"_s));
    // Cancelling ends the flow as well, and the request has to be still stored afterwards.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(storedRequests(), 1);

    // Only the next call of this procedure fails, with status 500. The confirmation after it uses
    // the failure up, so the same deletion can succeed on the third try.
    StandIn::failNext(u"/rest/v1/rpc/norvo_exam_committee_delete_request"_s, 1, 500);
    ask = askToDelete();
    ASSERT_NE(ask, nullptr);
    tap(ask->findChild<QPushButton *>(u"committeeQuestionDeleteConfirm"_s));
    // Only the beginning is compared, because what follows depends on the error that was reported.
    EXPECT_TRUE(message().startsWith(u"تعذر حذف الطلب: "_s));
    EXPECT_EQ(storedRequests(), 1);

    ask = askToDelete();
    ASSERT_NE(ask, nullptr);
    tap(ask->findChild<QPushButton *>(u"committeeQuestionDeleteConfirm"_s));
    EXPECT_EQ(message(), u"تم حذف طلب الأسئلة القديم"_s);
    // The page isn't told to reload; the card goes when the deletion comes back through the live
    // list, and that may be after the message.
    ASSERT_TRUE(waitUntil([&] {
        return shownText(page, u"committeeQuestionDeliveryMessage"_s) == u"لا توجد طلبات تسليم أسئلة بعد"_s;
    }));
    EXPECT_EQ(storedRequests(), 0);
}

// --- The follow-up page

class CommitteeQuestionRequestDetailsTest : public QuestionPagesTest
{
protected:
    CommitteeQuestionRequestDetailsPage *open(const QString &id)
    {
        // The page starts with the stored data, as it does when opened from a card. The count
        // stays at -1 until the page has something to show, so the wait ends with the first real
        // drawing.
        auto *page = push(new CommitteeQuestionRequestDetailsPage(id, stored(u"exam_question_requests"_s, id)));
        EXPECT_TRUE(waitUntil([&] { return page->deliveredCount() >= 0; }));
        return page;
    }

    // Null means that no such tile is shown, which tests use to prove that a teacher is left out.
    static QWidget *teacher(QWidget *page, const QString &id)
    {
        return findShown(page, u"committeeQuestionTeacher_"_s + id);
    }

    // "badge|subtitle" of a teacher's tile.
    static QString teacherState(QWidget *page, const QString &id)
    {
        QWidget *tile = teacher(page, id);
        if (!tile)
            return u"<no tile>"_s;
        // The tone, a colour, is put between badge and subtitle, so one comparison covers all
        // three: "1/2|#ef6c00|المستلم 1 من 2" for one subject of two.
        auto *badge = tile->findChild<QLabel *>(u"committeeQuestionTeacherBadge"_s);
        return badge->text() + u'|' + badge->property("tone").toString() + u'|'
               + tile->findChild<QLabel *>(u"committeeQuestionTeacherSubtitle"_s)->text();
    }

    // Opens the teacher's tile when closed and presses the subject's button.
    static void press(QWidget *page, const QString &teacherId, const QString &key)
    {
        // A failed assertion leaves only this function, not the test that called it. The test then
        // goes on and fails at its next check of the counts.
        QWidget *tile = teacher(page, teacherId);
        ASSERT_NE(tile, nullptr);
        QWidget *items = tile->findChild<QWidget *>(u"committeeQuestionTeacherItems"_s);
        // The header opens and closes the tile by turns, so tapping it on an open tile would hide
        // the row that is needed.
        if (items->isHidden())
            tap(tile->findChild<QWidget *>(u"committeeQuestionTeacherHeader"_s));
        ASSERT_FALSE(items->isHidden());
        QWidget *row = tile->findChild<QWidget *>(u"committeeQuestionItem_"_s + key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        // The same button marks an open subject and takes back a delivered one, so the effect
        // depends on the state before the press.
        tap(row->findChild<QPushButton *>(u"committeeQuestionItemToggle"_s));
    }

    static bool counts(CommitteeQuestionRequestDetailsPage *page, int delivered, int pending)
    {
        // Both numbers are tested in one condition, so a moment when only one of them has changed
        // can't end the wait. On a timeout the answer is false, and the caller decides how to
        // report it.
        return waitUntil([&] { return page->deliveredCount() == delivered && page->pendingCount() == pending; });
    }

    // The tones of the badge: green when all subjects are delivered, red when none is and orange
    // in between. A teacher without subjects has a grey one, written out where it is tested.
    static inline const QString kGreen = u"#2e7d32"_s;
    static inline const QString kRed = u"#c62828"_s;
    static inline const QString kOrange = u"#ef6c00"_s;
};

TEST_F(CommitteeQuestionRequestDetailsTest, MarkingASubjectUpdatesASecondPagesCounts)
{
    signInCommittee();
    // t9's account is gone: not shown, yet its subject counts.
    seedRequest(u"r1"_s, {{"teacherIds", QJsonArray{"t1", "t2", "t9"}}, {"schoolIds", QJsonArray{"s1"}},
                          {"questionItems", QJsonArray{questionItem("t1", "باسل", "math", "رياضيات"),
                                                       questionItem("t1", "باسل", "sci", "علوم"),
                                                       questionItem("t2", "سامر", "ar", "عربي"),
                                                       questionItem("t9", "مدرس سابق", "phy", "فيزياء")}},
                          {"deliveredQuestionKeys", QJsonArray{}}});
    CommitteeQuestionRequestDetailsPage *first = open(u"r1"_s);
    // Lies on top of the first page, which stays open beneath it. The first page is therefore
    // checked through its counts and not through widgets on the screen.
    CommitteeQuestionRequestDetailsPage *second = open(u"r1"_s);
    // Four pending: two subjects of t1, one of t2 and one of t9, whose tile the checks below find
    // missing.
    EXPECT_TRUE(counts(second, 0, 4));
    EXPECT_NE(teacher(second, u"t1"_s), nullptr);
    EXPECT_NE(teacher(second, u"t2"_s), nullptr);
    EXPECT_EQ(teacher(second, u"t9"_s), nullptr);
    EXPECT_EQ(teacherState(second, u"t1"_s), u"0/2|"_s + kRed + u"|المستلم 0 من 2"_s);
    // Closed at first.
    EXPECT_TRUE(teacher(second, u"t1"_s)->findChild<QWidget *>(u"committeeQuestionTeacherItems"_s)->isHidden());

    press(second, u"t1"_s, u"t1|s1|math"_s);
    EXPECT_TRUE(counts(second, 1, 3));
    // Nothing was pressed on the first page, so its new counts must have come from the stored
    // request.
    EXPECT_TRUE(counts(first, 1, 3));
    EXPECT_EQ(teacherState(second, u"t1"_s), u"1/2|"_s + kOrange + u"|المستلم 1 من 2"_s);
    // Looked up after the mark, since the redraw may have replaced the row that was pressed.
    QWidget *row = teacher(second, u"t1"_s)->findChild<QWidget *>(u"committeeQuestionItem_t1|s1|math"_s);
    EXPECT_TRUE(row->property("delivered").toBool());
    EXPECT_EQ(row->findChild<QPushButton *>(u"committeeQuestionItemToggle"_s)->text(), u"إلغاء الاستلام"_s);

    // The tile stays open across the redraw.
    press(second, u"t1"_s, u"t1|s1|sci"_s);
    EXPECT_TRUE(counts(first, 2, 2));
    EXPECT_TRUE(counts(second, 2, 2));
    EXPECT_EQ(teacherState(second, u"t1"_s), u"2/2|"_s + kGreen + u"|كل المواد مستلمة"_s);

    // A second press on mathematics takes the mark back. Its key has to leave the stored list,
    // with only that of science remaining.
    press(second, u"t1"_s, u"t1|s1|math"_s);
    EXPECT_TRUE(counts(first, 1, 3));
    EXPECT_EQ(stored(u"exam_question_requests"_s, u"r1"_s).value(u"deliveredQuestionKeys"_s).toStringList(),
              QStringList{u"t1|s1|sci"_s});
}

TEST_F(CommitteeQuestionRequestDetailsTest, TeacherLevelDeliveriesEndAtTheFirstMarkedKey)
{
    signInCommittee();
    // There is no deliveredQuestionKeys here, only a teacher marked as a whole. Both subjects of
    // t1 count as delivered through that, and the one of t2 is pending, hence 2 and 1.
    seedRequest(u"r1"_s, {{"teacherIds", QJsonArray{"t1", "t2"}}, {"schoolIds", QJsonArray{"s1"}},
                          {"questionItems", QJsonArray{questionItem("t1", "باسل", "math", "رياضيات"),
                                                       questionItem("t1", "باسل", "sci", "علوم"),
                                                       questionItem("t2", "سامر", "ar", "عربي")}},
                          {"deliveredTeacherIds", QJsonArray{"t1"}}});
    CommitteeQuestionRequestDetailsPage *page = open(u"r1"_s);
    EXPECT_TRUE(counts(page, 2, 1));
    EXPECT_EQ(teacherState(page, u"t1"_s), u"2/2|"_s + kGreen + u"|كل المواد مستلمة"_s);
    EXPECT_EQ(teacherState(page, u"t2"_s), u"0/1|"_s + kRed + u"|المستلم 0 من 1"_s);

    press(page, u"t2"_s, u"t2|s1|ar"_s);
    // With the first key stored only keys count: the Arabic of t2 is delivered, and both subjects
    // of t1 fall back to pending. The counts go from 2 and 1 to 1 and 2. The snack bar's text is
    // printed in case the mark was refused.
    EXPECT_TRUE(counts(page, 1, 2)) << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(teacherState(page, u"t1"_s), u"0/2|"_s + kRed + u"|المستلم 0 من 2"_s);
    EXPECT_EQ(teacherState(page, u"t2"_s), u"1/1|"_s + kGreen + u"|كل المواد مستلمة"_s);
}

TEST_F(CommitteeQuestionRequestDetailsTest, ARequestWithoutStoredSubjectsTakesTheTeachersSubjectsOfToday)
{
    signInCommittee();
    // Without questionItems the subjects come from the teachers' assignments in s1: two for t1,
    // delivered with the teacher, one pending for t2 and none for t3.
    seedRequest(u"r_school"_s, {{"teacherIds", QJsonArray{"t1", "t2", "t3"}}, {"schoolIds", QJsonArray{"s1"}},
                                {"deliveredTeacherIds", QJsonArray{"t1"}}});
    seedRequest(u"r_all"_s, {{"teacherIds", QJsonArray{"t1"}}});
    CommitteeQuestionRequestDetailsPage *page = open(u"r_school"_s);
    // باسل's music in s2 is left out; خالد teaches nothing.
    EXPECT_TRUE(counts(page, 2, 1));
    EXPECT_EQ(teacherState(page, u"t1"_s), u"2/2|"_s + kGreen + u"|كل المواد مستلمة"_s);
    // With no subjects the badge is a plain 0 in grey, not 0/0, and the subtitle says why.
    EXPECT_EQ(teacherState(page, u"t3"_s), u"0|#9e9e9e|لا توجد مواد ضمن هذا الطلب"_s);

    // The service finds no stored subject for the key, so the teacher stays delivered.
    QSignalSpy drawn(page, &CommitteeQuestionRequestDetailsPage::drawn);
    QSignalSpy marked(page, &CommitteeQuestionRequestDetailsPage::markFinished);
    press(page, u"t1"_s, u"t1|s1|math"_s);
    // The counts are the same before and after this press, so waiting for them would prove
    // nothing. The two signals, watched from before the press, show that the mark has ended and
    // the page was drawn again.
    ASSERT_TRUE(waitUntil([&] { return marked.size() == 1 && drawn.size() >= 1; }));
    EXPECT_TRUE(counts(page, 2, 1));
    EXPECT_EQ(teacherState(page, u"t1"_s), u"2/2|"_s + kGreen + u"|كل المواد مستلمة"_s);

    // Without school ids, every subject.
    CommitteeQuestionRequestDetailsPage *all = open(u"r_all"_s);
    // Nothing limits the schools, so the music in s2 joins mathematics and science: three pending.
    EXPECT_TRUE(counts(all, 0, 3));
}

TEST_F(CommitteeQuestionRequestDetailsTest, ADeletedRequestKeepsItsDataAndRefusesMarks)
{
    signInCommittee();
    seedRequest(u"r1"_s, {{"teacherIds", QJsonArray{"t2"}},
                          {"questionItems", QJsonArray{questionItem("t2", "سامر", "ar", "عربي")}}});
    CommitteeQuestionRequestDetailsPage *page = open(u"r1"_s);
    EXPECT_TRUE(counts(page, 0, 1));
    // Set up after the first drawing, so the signal awaited below comes from the deletion.
    QSignalSpy drawn(page, &CommitteeQuestionRequestDetailsPage::drawn);
    // Deleted through the service and not on the page, which has to notice it by itself.
    wait(ExamCommitteeService::deleteQuestionDeliveryRequest(u"r1"_s));
    ASSERT_TRUE(waitUntil([&] { return drawn.size() >= 1; }));
    EXPECT_TRUE(counts(page, 0, 1));
    EXPECT_NE(teacher(page, u"t2"_s), nullptr);

    // The button still works on the kept data; the refusal comes only when the mark is sent and
    // the request isn't found.
    press(page, u"t2"_s, u"t2|s1|ar"_s);
    EXPECT_TRUE(waitUntil([&] {
        return NorvoSnackBar::currentText(page) == u"تعذر تحديث الاستلام: طلب تسليم الأسئلة غير موجود"_s;
    }));
}

TEST_F(CommitteeQuestionRequestDetailsTest, AFailedTeachersReadShowsTheProgressUntilTheNextVersion)
{
    signInCommittee();
    // Kept whole because seeding writes the complete document: each later version is a copy of it
    // with one field added.
    const QJsonObject request{{"teacherIds", QJsonArray{"t2"}}, {"schoolIds", QJsonArray{"s1"}},
                              {"questionItems", QJsonArray{questionItem("t2", "سامر", "ar", "عربي")}}};
    seedRequest(u"r1"_s, request);
    CommitteeQuestionRequestDetailsPage *page = open(u"r1"_s);
    EXPECT_TRUE(counts(page, 0, 1));

    // The change itself comes through the live feed; only the read of the users fails.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    QJsonObject delivered = request;
    delivered.insert(u"deliveredQuestionKeys"_s, QJsonArray{"t2|s1|ar"});
    seedRequest(u"r1"_s, delivered);
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"committeeQuestionDetailsLoading"_s) != nullptr; }));
    // The count is back at its "nothing to show" value, and the tile is gone, though it was there
    // before the change. The failure isn't announced in the snack bar either.
    EXPECT_EQ(page->deliveredCount(), -1);
    EXPECT_EQ(findShown(page, u"committeeQuestionTeacher_t2"_s), nullptr);
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());

    // The note doesn't matter in itself; it makes a new version, which sets off another read of
    // the users. The injected failure was for one read only, so this one succeeds and the key
    // stored before it now counts.
    delivered.insert(u"note"_s, u"بعد التصحيح"_s);
    seedRequest(u"r1"_s, delivered);
    EXPECT_TRUE(counts(page, 1, 0));
    EXPECT_EQ(teacherState(page, u"t2"_s), u"1/1|"_s + kGreen + u"|كل المواد مستلمة"_s);
}

} // namespace
