/*
 * Follows a tapped push notification from its data map to the screen or dialog that
 * NorvoPushRouter opens. A test signs an account in, starts the router with tap() or tapAndSee(),
 * and turns the event loop until a page lies above the first one or the router has ended. The
 * router's task lasts until what it opened is closed, so tests close the page and then wait for
 * the done flag. The key of the last handled tap is state shared by the whole process and is reset
 * around each test. The last tests enter through the push client instead of calling the router
 * directly.
 */
#include "ui_fixture.h"

#include "push/desktop_push_binding.h"
#include "services/norvo_push.h"
#include "services/norvo_push_router.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace {

// What a tap opened: the page's object name and the properties it was made with.
struct Opened
{
    QString page;       // empty: nothing was opened
    // Belongs to the navigator and must not be used after the page is popped; null when nothing
    // was opened.
    QWidget *widget = nullptr;
};

// The router against an app navigator holding a first page, with the account signed in through
// the stand-in.
class PushRouterTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The key outlives a single test. Left over from an earlier one, it would make an equal
        // tap here look like a repeated delivery.
        NorvoPushRouter::resetLastOpenedKey();
        navigator = std::make_unique<NorvoNavigator>();
        navigator->resize(800, 600);
        auto *home = new QWidget;
        home->setObjectName(u"home"_s);
        // The first page makes the depth 1, so a depth above 1 means that a tap opened something.
        navigator->push(home);
        navigator->show();
        NorvoAppNavigator::key() = navigator.get();
    }

    void TearDown() override
    {
        // The key is cleared before the navigator is destroyed, so code that asks for the app's
        // navigator does not get a dead one. The base class comes last, as it did first in SetUp.
        NorvoAppNavigator::key() = nullptr;
        navigator.reset();
        NorvoPushRouter::resetLastOpenedKey();
        UiTest::TearDown();
    }

    void signInWithRole(const QString &role)
    {
        // The account must exist before the sign-in. Its login name is the role plus "1", so
        // "student" gives "student1"; the uid is kept to compare it with the profile the page
        // receives.
        uid = seedAccount(role + u"1"_s, u"secret123"_s,
                          {{u"role"_s, role}, {u"fullName"_s, u"حساب تجريبي"_s}, {u"schoolId"_s, u"school1"_s}});
        signInAs(role + u"1"_s, u"secret123"_s);
    }

    // Starts the router on the tap; the flag turns true when it has ended.
    std::shared_ptr<bool> tap(QVariantMap data)
    {
        // The flag is shared with the callback, so it stays valid if the test ends before the
        // router does. Using qApp as the context ties the callback to the application rather than
        // to a widget.
        auto done = std::make_shared<bool>(false);
        QCoro::connect(NorvoPushRouter::openNotificationFromPush(std::move(data)), qApp, [done] { *done = true; });
        return done;
    }

    // Taps, waits until the router opened a page or ended, and hands back what is on top; the
    // caller closes it.
    Opened tapAndSee(QVariantMap data, std::shared_ptr<bool> *doneOut = nullptr)
    {
        auto done = tap(std::move(data));
        // Either outcome ends the wait: a page was pushed, or the router ended without one. On
        // success with a page the flag is still false, and the caller gets it through doneOut for
        // closeTop().
        EXPECT_TRUE(waitUntil([&] { return *done || navigator->depth() > 1; }));
        if (doneOut)
            *doneOut = done;
        if (navigator->depth() == 1)
            return {};
        return {navigator->top()->objectName(), navigator->top()};
    }

    // Closes the opened page; the router's wait on it ends.
    void closeTop(const std::shared_ptr<bool> &done)
    {
        // Popping comes first, since the router does not end while its page is open.
        ASSERT_TRUE(navigator->pop());
        EXPECT_TRUE(waitUntil([&] { return *done; }));
    }

    // Taps and closes whatever opened; the opened page's name (empty for none).
    QString tapAndClose(QVariantMap data)
    {
        // The page's name is copied into Opened, so it can be returned after the widget is closed.
        // Both branches wait for the router to end, which lets the next tap start with no earlier
        // one pending.
        std::shared_ptr<bool> done;
        const Opened opened = tapAndSee(std::move(data), &done);
        if (!opened.widget)
            EXPECT_TRUE(waitUntil([&] { return *done; }));
        else
            closeTop(done);
        return opened.page;
    }

    std::unique_ptr<NorvoNavigator> navigator;
    QString uid;
};

// --- the student's screens ----------------------------------------------------------------------

struct StudentCase
{
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char *name;
    QVariantMap data;
    QString page;             // empty: nothing opens
    QVariantMap properties;   // arguments the opened page keeps
};

void PrintTo(const StudentCase &c, std::ostream *os) { *os << c.name; }

class StudentTap : public PushRouterTest, public ::testing::WithParamInterface<StudentCase> {};

// The page is created with the cleaned arguments as properties and with the signed-in student's
// profile. An empty properties map checks just the page and the profile.
TEST_P(StudentTap, OpensTheScreenOfItsTypeWithItsArguments)
{
    signInWithRole(u"student"_s);
    std::shared_ptr<bool> done;
    const Opened opened = tapAndSee(GetParam().data, &done);
    EXPECT_EQ(opened.page, GetParam().page);
    if (!opened.widget) {
        EXPECT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_TRUE(NorvoPushRouter::lastOpenedKey().isEmpty()) << "a tap that opened nothing is not remembered";
        return;
    }
    for (auto it = GetParam().properties.cbegin(); it != GetParam().properties.cend(); ++it)
        EXPECT_EQ(opened.widget->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
    const QVariantMap profile = opened.widget->property("profile").toMap();
    EXPECT_EQ(profile.value(u"role"_s).toString(), u"student"_s);
    EXPECT_EQ(profile.value(u"uid"_s).toString(), uid);
    EXPECT_FALSE(*done) << "the router waits until the page is closed";
    closeTop(done);
}

// An empty eventId leaves the entry out altogether, which stands for a notification without one.
// An eventId of another type can be passed through more, as the case with the number 42 does.
QVariantMap tapData(const QString &type, const QString &eventId, QVariantMap more = {})
{
    more.insert(u"type"_s, type);
    if (!eventId.isEmpty())
        more.insert(u"eventId"_s, eventId);
    return more;
}

// Blanks around type, subject and ids are trimmed. Marks and quiz marks share a page and differ in
// the initial tab, 0 and 1. A type with a screen of its own opens it even without an event id, as
// lessonMedia does; the remaining types lead to the deep link page when there is an id and to
// nothing when there is none.
INSTANTIATE_TEST_SUITE_P(Types, StudentTap, ::testing::Values(
    StudentCase{"Marks", tapData(u"marks"_s, u"marks_1_s1"_s, {{u"subjectName"_s, u"  الرياضيات "_s}}),
                u"studentMarksPage"_s, {{u"focusSubject"_s, u"الرياضيات"_s}, {u"initialTab"_s, 0}}},
    StudentCase{"QuizMark", tapData(u" quizMark "_s, u"quiz_1_s1"_s, {{u"subjectName"_s, u"العلوم"_s}}),
                u"studentMarksPage"_s, {{u"focusSubject"_s, u"العلوم"_s}, {u"initialTab"_s, 1}}},
    StudentCase{"Behavior", tapData(u"behavior"_s, u"b_1"_s), u"studentBehaviorPage"_s, {}},
    StudentCase{"TuitionPayment", tapData(u"tuitionPayment"_s, u"p_1"_s, {{u"amount"_s, 150000}}),
                u"studentPaymentsPage"_s, {}},
    StudentCase{"ScheduleUpdate", tapData(u"scheduleUpdate"_s, u"s_1"_s), u"studentSchedulePage"_s,
                {{u"examScheduleId"_s, QString()}}},
    StudentCase{"ExamScheduleUpdate", tapData(u"examScheduleUpdate"_s, u"es_1"_s, {{u"examScheduleId"_s, u" sched7 "_s}}),
                u"studentSchedulePage"_s, {{u"examScheduleId"_s, u"sched7"_s}}},
    StudentCase{"ManagerAbsence", tapData(u"managerAbsence"_s, u"a_1"_s), u"studentAttendancePage"_s,
                {{u"statusFilter"_s, QString()}}},
    StudentCase{"ManagerLeave", tapData(u"managerLeave"_s, QString()), u"studentAttendancePage"_s, {}},
    StudentCase{"LessonPlan", tapData(u"lessonPlan"_s, u"l_1"_s), u"studentLessonPlansPage"_s, {}},
    StudentCase{"ExamNotice", tapData(u"examNotice"_s, u"l_2"_s), u"studentLessonPlansPage"_s, {}},
    StudentCase{"QuizNotice", tapData(u"quizNotice"_s, u"l_3"_s), u"studentLessonPlansPage"_s, {}},
    StudentCase{"LessonMedia", tapData(u"lessonMedia"_s, QString()), u"studentLessonPlansPage"_s, {}},
    StudentCase{"Transport", tapData(u"transport"_s, u"t_1"_s), u"studentTransportPage"_s, {}},
    StudentCase{"ManagerNoticeWithEvent", tapData(u"managerNotice"_s, u" managerNotice_1_school1 "_s),
                u"studentNotificationDeepLinkPage"_s, {{u"eventId"_s, u"managerNotice_1_school1"_s}}},
    StudentCase{"NumericEventIdAsText", tapData(u"dovranePaymentReminder"_s, QString(), {{u"eventId"_s, 42}}),
                u"studentNotificationDeepLinkPage"_s, {{u"eventId"_s, u"42"_s}}},
    StudentCase{"OtherTypeWithoutEvent", tapData(u"examDecision"_s, QString()), QString(), {}},
    StudentCase{"NoTypeNoEvent", QVariantMap{{u"subjectName"_s, u"الرياضيات"_s}}, QString(), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- once per run -------------------------------------------------------------------------------

TEST_F(PushRouterTest, TheSameTapTwiceOpensOnceAndAnotherEventOpensAgain)
{
    signInWithRole(u"student"_s);
    const QVariantMap first = tapData(u"managerNotice"_s, u"n_1"_s);
    EXPECT_EQ(tapAndClose(first), u"studentNotificationDeepLinkPage"_s);
    // The key joins type, event id and subject with bars. This tap has no subject, so the key ends
    // in a bar.
    EXPECT_EQ(NorvoPushRouter::lastOpenedKey(), u"managerNotice|n_1|"_s);
    EXPECT_EQ(tapAndClose(first), QString()) << "delivered again: acted on once";
    EXPECT_EQ(tapAndClose(tapData(u"managerNotice"_s, u"n_2"_s)), u"studentNotificationDeepLinkPage"_s);
}

// The subject is part of the key, so the second tap differs from the first in its last part
// although type and event id are equal.
TEST_F(PushRouterTest, TheSameEventOnAnotherSubjectOpensAgainOnThatSubject)
{
    signInWithRole(u"student"_s);
    std::shared_ptr<bool> done;
    for (const QString &subject : {u"الرياضيات"_s, u"العلوم"_s}) {
        const Opened opened = tapAndSee(tapData(u"marks"_s, u"marks_9_sec1"_s, {{u"subjectName"_s, subject}}), &done);
        ASSERT_EQ(opened.page, u"studentMarksPage"_s) << subject.toStdString();
        EXPECT_EQ(opened.widget->property("focusSubject").toString(), subject);
        closeTop(done);
    }
}

TEST_F(PushRouterTest, TwoTapsInQuickSuccessionEachOpenTheirScreen)
{
    signInWithRole(u"student"_s);
    // The second tap starts while the first router task is still running. Both pages must end up
    // above the first one, hence the depth of 3.
    auto first = tap(tapData(u"behavior"_s, u"b_1"_s));
    auto second = tap(tapData(u"transport"_s, u"t_1"_s));
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 3; }));
    QStringList pages;
    while (navigator->depth() > 1) {
        pages << navigator->top()->objectName();
        navigator->pop();
    }
    EXPECT_TRUE(waitUntil([&] { return *first && *second; }));
    // Which of the two pages lies on top is not fixed, so the names are sorted before the
    // comparison.
    pages.sort();
    EXPECT_EQ(pages, (QStringList{u"studentBehaviorPage"_s, u"studentTransportPage"_s}));
}

TEST_F(PushRouterTest, ASystemBroadcastOpensNothingAndIsRemembered)
{
    signInWithRole(u"student"_s);
    const QVariantMap notice = tapData(u"managerNotice"_s, u"n_1"_s);
    EXPECT_EQ(tapAndClose(notice), u"studentNotificationDeepLinkPage"_s);

    // Even without anybody signed in: the broadcast is settled before any attempt.
    const QVariantMap broadcast = tapData(u"systemBroadcast"_s, u"b_1"_s);
    EXPECT_EQ(tapAndClose(broadcast), QString());
    // Other taps that open nothing leave the key empty, as StudentTap checks. A broadcast is
    // stored all the same, because showing nothing is its complete handling.
    EXPECT_EQ(NorvoPushRouter::lastOpenedKey(), u"systemBroadcast|b_1|"_s);
    EXPECT_EQ(tapAndClose(broadcast), QString());

    // The broadcast took the place of the last notice, which may therefore open again.
    EXPECT_EQ(tapAndClose(notice), u"studentNotificationDeepLinkPage"_s);
}

TEST_F(PushRouterTest, ATapBeforeSignInOpensOnceTheStudentHasSignedIn)
{
    // Nobody is signed in yet, so the router cannot choose a screen and has to try again. The tap
    // is not repeated after the sign-in; the same task must open the page.
    auto done = tap(tapData(u"behavior"_s, u"b_1"_s));
    EXPECT_EQ(navigator->depth(), 1);
    signInWithRole(u"student"_s); // runs the event loop while the router keeps trying
    // Watching the flag as well ends the wait as soon as the router gives up, instead of running
    // into the timeout.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2 || *done; }));
    ASSERT_EQ(navigator->depth(), 2) << "the router gave up before the sign-in";
    EXPECT_EQ(navigator->top()->objectName(), u"studentBehaviorPage"_s);
    closeTop(done);
}

// --- other roles --------------------------------------------------------------------------------

TEST_F(PushRouterTest, ACommitteeAccountOpensTheEditRequestReviewOnlyWithARequestId)
{
    signInWithRole(u"examCommittee"_s);
    const QVariantMap withoutId = tapData(u"monthlyPlanEditRequest"_s, u"edit_1"_s);
    EXPECT_EQ(tapAndClose(withoutId), QString());
    // Because the refused tap leaves no key, the same type and event id can be tapped again below,
    // this time with a request id.
    EXPECT_TRUE(NorvoPushRouter::lastOpenedKey().isEmpty()) << "not remembered";

    QVariantMap withId = withoutId;
    withId.insert(u"editRequestId"_s, u" req42 "_s);
    std::shared_ptr<bool> done;
    const Opened opened = tapAndSee(withId, &done);
    ASSERT_EQ(opened.page, u"committeeMonthlyEditRequestReviewPage"_s);
    EXPECT_EQ(opened.widget->property("editRequestId").toString(), u"req42"_s);
    // The request id is not part of the key; the trimmed "req42" goes to the page alone.
    EXPECT_EQ(NorvoPushRouter::lastOpenedKey(), u"monthlyPlanEditRequest|edit_1|"_s);
    closeTop(done);
}

struct SalaryCase
{
    const char *name;
    QVariantMap data;
    QString shown;
};

void PrintTo(const SalaryCase &c, std::ostream *os) { *os << c.name; }

class SalaryTap : public PushRouterTest, public ::testing::WithParamInterface<SalaryCase> {};

TEST_P(SalaryTap, ShowsTheSalaryDialogToATeacherUntilThanked)
{
    signInWithRole(u"teacher"_s);
    // Uses tap() rather than tapAndSee(), because a dialog does not change the navigator's depth
    // and the router does not end before it is closed.
    auto done = tap(GetParam().data);
    QDialog *dialog = nullptr;
    // Assigns the dialog inside the condition. If the router ends without one, the wait stops
    // early and the next check reports it.
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"salaryPickupDialog"_s)) || *done; }));
    ASSERT_NE(dialog, nullptr) << "no salary dialog";
    saveScreenshot(dialog, u"salary_pickup_dialog_"_s + QString::fromLatin1(GetParam().name));
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"أهلاً بك 🌷"_s);
    EXPECT_EQ(shownText(dialog, u"salaryPickupMessage"_s), GetParam().shown);
    EXPECT_TRUE(find<QLabel>(dialog, u"salaryPickupMessage"_s)->alignment() & Qt::AlignHCenter);
    EXPECT_NE(find(dialog, u"salaryPickupIcon"_s), nullptr);
    auto *thanks = find<QPushButton>(dialog, u"salaryPickupThanks"_s);
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->text(), u"شكراً"_s);
    EXPECT_FALSE(*done) << "the router waits for the dialog";
    thanks->click();
    EXPECT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(navigator->depth(), 1);
}

// Without a message in the data a fixed text is shown; a message that comes with the notification
// replaces it.
INSTANTIATE_TEST_SUITE_P(Messages, SalaryTap, ::testing::Values(
    SalaryCase{"DefaultText", tapData(u"salaryPickupNotice"_s, u"salary_1_t1"_s),
               u"يرجى التفضل بمراجعة قسم الحسابات لاستلام راتبك."_s},
    SalaryCase{"OwnText", tapData(u"salaryPickupNotice"_s, u"salary_2_t1"_s,
                                  {{u"message"_s, u"راتب شهر أيار جاهز للاستلام"_s}}),
               u"راتب شهر أيار جاهز للاستلام"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PushRouterTest, AManagersTapOpensNothingAfterEveryAttempt)
{
    signInWithRole(u"manager"_s);
    // The same data opens the marks page for a student, so the role alone makes the difference.
    // The pauses between the attempts already add up to about 9 seconds, and profile loading comes
    // on top, hence the longer limit below.
    auto done = tap(tapData(u"marks"_s, u"marks_1_s1"_s, {{u"subjectName"_s, u"الرياضيات"_s}}));
    // 30 attempts 300 ms apart, each loading the profile.
    ASSERT_TRUE(waitUntil([&] { return *done || navigator->depth() > 1; }, 60000));
    EXPECT_EQ(navigator->depth(), 1);
    // Giving up leaves no key behind, so the same notification may be tapped again later.
    EXPECT_TRUE(NorvoPushRouter::lastOpenedKey().isEmpty());
    EXPECT_EQ(NorvoDialogs::findOpen(u"salaryPickupDialog"_s), nullptr);
}

// --- the push client's tap listener -------------------------------------------------------------

TEST_F(PushRouterTest, ATapThroughTheClientReachesTheRouterOnceInitialised)
{
    signInWithRole(u"student"_s);
    const QVariantMap data = tapData(u"behavior"_s, u"b_1"_s);
    // deliverTap() tells whether a listener took the tap. The student is already signed in here,
    // so the false answer is due to the missing listener alone.
    EXPECT_FALSE(PushBinding::instance().deliverTap(data)) << "no listener before initialisation";

    // Initialising installs the listener that passes taps on to the router. From here on a tap
    // with data is accepted and its page opens asynchronously.
    wait(initializeNorvoOneSignal());
    EXPECT_FALSE(PushBinding::instance().deliverTap({})) << "a tap without data is not handed on";
    ASSERT_TRUE(PushBinding::instance().deliverTap(data));
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2; }));
    EXPECT_EQ(navigator->top()->objectName(), u"studentBehaviorPage"_s);
    navigator->pop();
}

TEST_F(PushRouterTest, OnTheDesktopTheClientFailsToStartAndNoTapIsListenedTo)
{
    // The new instance replaces the recording client that push points to, so push must not be used
    // until it is set again at the end of the test.
    PushBinding::setInstance(std::make_unique<DesktopPushBinding>());
    signInWithRole(u"student"_s);
    EXPECT_THROW(wait(initializeNorvoOneSignal()), std::exception);
    EXPECT_FALSE(PushBinding::instance().hasTapHandler());
    // The failed start has left no handler, so the tap is refused although a student is signed in
    // and the data would open a page.
    EXPECT_FALSE(PushBinding::instance().deliverTap(tapData(u"behavior"_s, u"b_1"_s)));
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->depth(), 1);

    // Back to the recording client, which the fixture's sign-out uses.
    auto binding = std::make_unique<RecordingPushBinding>();
    // The raw pointer is taken before ownership moves to PushBinding, since the unique_ptr is
    // empty afterwards.
    push = binding.get();
    PushBinding::setInstance(std::move(binding));
}

TEST_F(PushRouterTest, LoginAndLogoutAskTheClientAndReturnAtOnce)
{
    // Makes the unbinding hang, so a logout that awaited it would keep wait() from returning.
    push->unbindHangs = true;
    wait(norvoOneSignalLogin(u"uid-7"_s));
    wait(norvoOneSignalLogout()); // the unbinding never answers; the call does not wait for it
    // The unbinding is recorded although it was never answered, which shows that logout did send
    // the request, after the login's binding.
    EXPECT_EQ(push->calls, (QStringList{u"bind:uid-7"_s, u"unbind"_s}));
}

} // namespace
