// The committee's monthly plan requests page against the stand-in, signed in as a real committee,
// three hours east of UTC: the live list and its cards, a request sent through the dialog (local
// days stored as their UTC times, a message per teacher, one push), the input that sends nothing,
// a request's period moved with its plans, and a request deleted with its plans and unlock requests.
#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_clamped_text.h"
#include "follow_up/committee_monthly_plans_page.h"
#include "follow_up/committee_monthly_request_details_page.h"
#include "local_backend/backend_probe.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Both creating a committee account and signing in to it use this value, so the two calls in
// signInCommittee can't drift apart.
const QString kMonthlyPagePassword = u"monthly-page-pass-1"_s;

// Wraps an expected date range the way the page wraps its own, because the texts are compared
// character for character and a bare "01/03/2026 - 31/03/2026" would not match.
QString isolated(const QString &text)
{
    return NorvoWidgetKit::leftToRightIsolate(text);
}

// A committee of مدرسة النور (s1) where باسل (t1) and سامر (t2) teach; خالد (t3) teaches in s9 only.
class MonthlyPlansPageTest : public UiTest
{
protected:
    // The teachers are recorded in two shapes: t1 has a schoolIds list and fullName, t2 a single
    // schoolId and name. The send test expects a count of 2 for s1, so both shapes must be found
    // there, while t3 belongs to another school and must stay out.
    void SetUp() override
    {
        UiTest::SetUp();
        seedUser(u"t1"_s, {{"uid", "t1"}, {"role", "teacher"}, {"fullName", "باسل"}, {"schoolIds", QJsonArray{"s1"}}});
        seedUser(u"t2"_s, {{"uid", "t2"}, {"role", "teacher"}, {"name", "سامر"}, {"schoolId", "s1"}});
        seedUser(u"t3"_s, {{"uid", "t3"}, {"role", "teacher"}, {"fullName", "خالد"}, {"schoolId", "s9"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // A plain widget goes in first, so a page opened later is pushed on top of something
        // instead of being the navigator's first entry.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the base fixture is torn down, so no page outlives the
        // setup it was opened in.
        window.reset();
        UiTest::TearDown();
    }

    // Creates the account and signs in to it. Call it before seedRequest, seedAnsweredRequest and
    // openPage, since they all read committeeUid. A second call in the same test moves
    // committeeUid to the new account, and such a call passes its own username.
    void signInCommittee(QJsonArray schoolIds = {"s1"}, QJsonArray schoolNames = {"مدرسة النور"},
                         const QString &username = u"monthly.committee"_s)
    {
        // A test may switch committees halfway, so an open session is ended before the next
        // account is created and signed in.
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        committeeUid = seedAccount(username, kMonthlyPagePassword,
                                   {{"role", "examCommittee"}, {"fullName", "لجنة النور"},
                                    {"schoolIds", schoolIds}, {"schoolNames", schoolNames}});
        signInAs(username, kMonthlyPagePassword);
    }

    // Reads the user document afresh on each call, so a page gets the profile of whichever
    // committee signed in last.
    QVariantMap profile() const { return stored(u"users"_s, committeeUid); }

    // Stores a request owned by the signed-in committee unless the data names an owner itself. The
    // list test uses that exception to plant another committee's request.
    void seedRequest(const QString &id, QJsonObject data) const
    {
        if (!data.contains(u"committeeUid"_s))
            data.insert(u"committeeUid"_s, committeeUid);
        StandIn::seedDocument(u"exam_monthly_plan_requests"_s, id, data);
    }

    // A March request to باسل and سامر with a sent plan, a message to each and an unlock request.
    void seedAnsweredRequest(const QString &id)
    {
        // In local time the period is 1 to 31 March: 21:00 UTC on 28 February is midnight on 1
        // March three hours east, and 21:00 UTC on 30 March is midnight on 31 March. The end is
        // therefore the start of the last day, not its close.
        seedRequest(id, {{"teacherIds", QJsonArray{"t1", "t2"}}, {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"},
                         {"schoolName", "مدرسة النور"}, {"note", "الوحدة الأولى"},
                         {"startDate", "2026-02-28T21:00:00.000Z"}, {"endDate", "2026-03-30T21:00:00.000Z"},
                         {"createdAt", "2026-02-20T08:00:00.000Z"}});
        // The ids of the related documents are built from the request's id, as in r1_plan, r1_m_t2
        // and r1_unlock, so two requests can be seeded side by side and each document looked up by
        // name.
        StandIn::seedDocument(u"teacher_monthly_plans"_s, id + u"_plan"_s,
                              {{"requestId", id}, {"teacherId", "t1"}, {"schoolId", "s1"},
                               {"periodStart", "2026-02-28T21:00:00.000Z"}, {"periodEnd", "2026-03-30T21:00:00.000Z"}});
        for (const QString teacher : {u"t1"_s, u"t2"_s})
            StandIn::seedDocument(u"exam_committee_messages"_s, id + u"_m_"_s + teacher,
                                  {{"recipientUid", teacher}, {"committeeUid", committeeUid},
                                   {"type", "monthlyPlanRequest"}, {"requestId", id}, {"schoolIds", QJsonArray{"s1"}},
                                   {"periodStart", "2026-02-28T21:00:00.000Z"}, {"status", "pending"}});
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id + u"_unlock"_s,
                              {{"committeeUid", committeeUid}, {"requestId", id}, {"planId", id + u"_plan"_s},
                               {"teacherId", "t1"}, {"status", "pending"}});
    }

    // Opens the page with the current profile and returns once the push animation has ended, so
    // that taps don't meet a page still sliding in.
    CommitteeMonthlyPlansPage *openPage()
    {
        auto *page = new CommitteeMonthlyPlansPage(profile());
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Polls until a dialog of that name is open, since it may appear some time after the tap. On a
    // timeout it records a failure and returns null. It can't abort the test from a function that
    // returns a value, so callers assert on the pointer before using it.
    static QDialog *dialog(const QString &name)
    {
        QDialog *open = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (open = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return open;
    }

    static bool closed(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // Opens the period picker from a row and saves the given days in it; done once the row's text
    // (the label `shown` in the row's dialog) reads `expected`.
    static void pickPeriod(QPushButton *row, QDate start, QDate end, const QString &shown, const QString &expected)
    {
        // The label is found through the row's own window before the picker opens, so the later
        // wait watches the dialog's text and not something inside the picker.
        QLabel *label = row->window()->findChild<QLabel *>(shown);
        ASSERT_NE(label, nullptr);
        tap(row);
        QDialog *picker = dialog(u"norvoDateRangePicker"_s);
        ASSERT_NE(picker, nullptr);
        // The start is set before the end, and the order matters when the two are reversed: with
        // 20 March and then 10 March, the refusal test expects the row to read 20/03/2026 -
        // 20/03/2026.
        picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerStart"_s)->setSelectedDate(start);
        picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->setSelectedDate(end);
        picker->findChild<QPushButton *>(u"norvoDateRangePickerSave"_s)->click();
        ASSERT_TRUE(closed(u"norvoDateRangePicker"_s));
        ASSERT_TRUE(waitUntil([&] { return label->text() == expected; })) << label->text().toStdString();
    }

    static QString cardText(QWidget *page, const QString &id, const QString &label)
    {
        QWidget *card = findShown(page, u"committeeMonthlyRequest_"_s + id);
        if (!card)
            return u"<no card>"_s;
        // The note is drawn by its own widget type, so that type is tried first and the ordinary
        // labels after it.
        if (auto *note = card->findChild<ExamCommitteeClampedText *>(label))
            return note->text();
        auto *found = card->findChild<QLabel *>(label);
        return found ? found->text() : u"<none>"_s;
    }

    // Gives null when the card isn't shown. Callers trigger the result directly, so they first
    // wait until the list holds the request.
    static QAction *menuEntry(QWidget *page, const QString &id, const QString &entry)
    {
        QWidget *card = findShown(page, u"committeeMonthlyRequest_"_s + id);
        return card ? card->findChild<QAction *>(entry) : nullptr;
    }

    // Counts rows in the database itself, whoever owns them, so a result of 0 means that nothing
    // was written at all and not merely that the page shows nothing.
    static qint64 storedIn(const QByteArray &collection)
    {
        return BackendProbe::count("public.norvo_documents WHERE collection_path = '" + collection + "'");
    }

    // Being a member, the zone is in place before SetUp runs and lasts until after TearDown. It is
    // declared before the window, so it is also destroyed after it.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    QString committeeUid;
};

// The empty subclasses share one fixture but give the list, send, edit and delete tests suite
// names of their own, so each group can be run by itself.
class MonthlyPlansPageList : public MonthlyPlansPageTest {};

TEST_F(MonthlyPlansPageList, ShowsItsOwnRequestsNewestFirstInLocalDaysAndOpensOne)
{
    signInCommittee();
    // 22:00 UTC is already the next day three hours east.
    seedRequest(u"r_april"_s, {{"startDate", "2026-03-31T22:00:00.000Z"}, {"endDate", "2026-04-29T21:00:00.000Z"},
                               {"teacherIds", QJsonArray{"t1", " t1 ", "", "t2"}}, {"schoolName", " مدرسة النور "},
                               {"note", "  قبل نهاية الشهر  "}, {"createdAt", "2026-03-20T08:00:00.000Z"}});
    // It has no createdAt and so must sort last. Its start can't be read, and a valid end alone
    // doesn't make a period, so the card falls back to a general title.
    seedRequest(u"r_undated"_s, {{"startDate", "not a date"}, {"endDate", "2026-03-01T00:00:00.000Z"},
                                 {"status", "closed"}});
    // A note of nothing but a space and a missing school name must each leave their line off the
    // card.
    seedRequest(u"r_old"_s, {{"startDate", "2026-01-01T00:00:00.000Z"}, {"endDate", "2026-01-31T00:00:00.000Z"},
                             {"createdAt", "2026-01-01T08:00:00.000Z"}, {"note", " "}});
    // It shares school s1 and has the latest createdAt, so a list chosen by school instead of by
    // owner would show it at the top.
    seedRequest(u"r_other"_s, {{"committeeUid", "another"}, {"schoolIds", QJsonArray{"s1"}},
                               {"createdAt", "2026-05-01T08:00:00.000Z"}});
    CommitteeMonthlyPlansPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 3; }));
    EXPECT_EQ(page->shownRequestIds(), (QStringList{u"r_april"_s, u"r_old"_s, u"r_undated"_s}));

    EXPECT_EQ(cardText(page, u"r_april"_s, u"committeeMonthlyRequestPeriod"_s), isolated(u"01/04/2026 - 30/04/2026"_s));
    EXPECT_EQ(cardText(page, u"r_april"_s, u"committeeMonthlyRequestSchool"_s), u"مدرسة النور"_s);
    EXPECT_EQ(cardText(page, u"r_april"_s, u"committeeMonthlyRequestTeachers"_s), u"عدد المدرسين: 2"_s);
    EXPECT_EQ(cardText(page, u"r_april"_s, u"committeeMonthlyRequestKind"_s), u"خطة شهرية"_s);
    EXPECT_EQ(cardText(page, u"r_april"_s, u"committeeMonthlyRequestNote"_s), u"قبل نهاية الشهر"_s);
    EXPECT_EQ(cardText(page, u"r_old"_s, u"committeeMonthlyRequestNote"_s), u"<none>"_s);
    EXPECT_EQ(cardText(page, u"r_old"_s, u"committeeMonthlyRequestSchool"_s), u"<none>"_s);
    EXPECT_EQ(cardText(page, u"r_undated"_s, u"committeeMonthlyRequestPeriod"_s), u"طلب خطة شهرية"_s);
    EXPECT_EQ(cardText(page, u"r_undated"_s, u"committeeMonthlyRequestTeachers"_s), u"عدد المدرسين: 0"_s);

    tap(findShown(page, u"committeeMonthlyRequest_r_april"_s));
    // Waits for both the change of top page and the end of the animation, so the cast below sees
    // the page that has settled there.
    ASSERT_TRUE(waitUntil([&] { return window->top() != page && !window->isAnimating(); }));
    auto *details = qobject_cast<CommitteeMonthlyRequestDetailsPage *>(window->top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->request().id(), u"r_april"_s);
    // The details page receives the stored data unchanged. The spaces are still around the note,
    // so the trimming seen on the card is a matter of display.
    EXPECT_EQ(details->request().data().value(u"note"_s).toString(), u"  قبل نهاية الشهر  "_s);
}

// Nobody signs in, so committeeUid keeps its default and the page is built from a profile looked
// up with it. The page must settle on its empty-list message and must not show the seeded request.
TEST_F(MonthlyPlansPageList, WithoutASessionTheListStaysEmpty)
{
    seedRequest(u"r1"_s, {{"committeeUid", ""}});
    CommitteeMonthlyPlansPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] {
        return shownText(page, u"committeeMonthlyPlansMessage"_s) == u"لا توجد طلبات خطط شهرية بعد"_s;
    }));
    EXPECT_TRUE(page->shownRequestIds().isEmpty());
}

class MonthlyPlansPageSend : public MonthlyPlansPageTest {};

TEST_F(MonthlyPlansPageSend, ARequestStoresTheLocalDaysMessagesEveryTeacherOncePushesAndShowsLive)
{
    signInCommittee();
    CommitteeMonthlyPlansPage *page = openPage();
    // The spy is attached before the first tap, so a flow that ends quickly is still counted.
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    // The empty message shows that the first load is over, so the card that appears later must
    // come from a live update and not from the opening read.
    ASSERT_TRUE(waitUntil([&] {
        return shownText(page, u"committeeMonthlyPlansMessage"_s) == u"لا توجد طلبات خطط شهرية بعد"_s;
    }));

    // One school: straight to the request dialog.
    tap(find<QPushButton>(page, u"committeeMonthlyPlansNew"_s));
    QDialog *request = dialog(u"committeeMonthlyRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إرسال طلب خطة شهرية - مدرسة النور"_s);
    auto *count = request->findChild<QLabel *>(u"committeeMonthlyTeacherCount"_s);
    auto *all = request->findChild<QPushButton *>(u"committeeMonthlyToggleAll"_s);
    auto *period = request->findChild<QPushButton *>(u"committeeMonthlyPeriod"_s);
    // The 2 stands for the teachers of s1. The missing tick box for t3 below shows that a teacher
    // from s9 isn't offered at all.
    EXPECT_EQ(count->text(), u"المدرسون (0/2)"_s);
    EXPECT_EQ(all->text(), u"تحديد الكل"_s);
    EXPECT_EQ(request->findChild<QLabel *>(u"committeeMonthlyPeriodTitle"_s)->text(), u"حدد فترة الخطة"_s);
    EXPECT_EQ(request->findChild<QCheckBox *>(u"committeeMonthlyTeacher_t3"_s), nullptr);

    // Select all, then one unticked: the button offers to select all again.
    tap(all);
    EXPECT_EQ(count->text(), u"المدرسون (2/2)"_s);
    EXPECT_EQ(all->text(), u"إلغاء الكل"_s);
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeMonthlyTeacher_t2"_s));
    EXPECT_EQ(count->text(), u"المدرسون (1/2)"_s);
    EXPECT_EQ(all->text(), u"تحديد الكل"_s);

    pickPeriod(period, QDate(2026, 3, 1), QDate(2026, 3, 31), u"committeeMonthlyPeriodTitle"_s,
               isolated(u"01/03/2026 - 31/03/2026"_s));
    // With one of two teachers ticked, this button selects the rest instead of clearing the
    // choice, so the request goes to both t1 and t2.
    tap(all);
    request->findChild<QPlainTextEdit *>(u"committeeMonthlyNote"_s)->setPlainText(u"  الوحدة الثانية  "_s);
    tap(request->findChild<QPushButton *>(u"committeeMonthlySend"_s));
    ASSERT_TRUE(closed(u"committeeMonthlyRequestDialog"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إرسال طلب الخطة إلى 2 مدرس في مدرسة النور"_s);

    // The page was not reopened, so the new card shows that the list follows the database.
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 1; }));
    const QString id = page->shownRequestIds().first();
    EXPECT_EQ(cardText(page, id, u"committeeMonthlyRequestPeriod"_s), isolated(u"01/03/2026 - 31/03/2026"_s));
    EXPECT_EQ(cardText(page, id, u"committeeMonthlyRequestTeachers"_s), u"عدد المدرسين: 2"_s);
    const QVariantMap saved = stored(u"exam_monthly_plan_requests"_s, id);
    // Local midnight three hours east of UTC is 21:00 of the day before.
    EXPECT_EQ(saved.value(u"startDate"_s).toString(), u"2026-02-28T21:00:00.000Z"_s);
    // The last chosen day, 31 March, is stored as its local midnight, which is 21:00 UTC on 30
    // March. The card turns it back into 31/03/2026.
    EXPECT_EQ(saved.value(u"endDate"_s).toString(), u"2026-03-30T21:00:00.000Z"_s);
    EXPECT_EQ(saved.value(u"teacherIds"_s).toStringList(), (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_EQ(saved.value(u"schoolId"_s).toString(), u"s1"_s);
    EXPECT_EQ(saved.value(u"note"_s).toString(), u"الوحدة الثانية"_s);
    // Messages are counted by the new request's id, one for each of the two chosen teachers.
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'exam_committee_messages' AND "
                                  "data->>'requestId' = '" + id.toUtf8() + "'"),
              2);
    // The push may arrive after the flow has ended, so the test waits for it. Both teachers must
    // be named in a single push rather than one push each.
    ASSERT_TRUE(waitUntil([] { return !StandIn::pushes().isEmpty(); }));
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].toObject().value(u"body"_s).toObject().value(u"external_ids"_s).toArray(),
              (QJsonArray{"t1", "t2"}));
}

TEST_F(MonthlyPlansPageSend, NoPeriodOrNoTeacherIsRefusedInTheDialogAndWritesNothing)
{
    signInCommittee();
    CommitteeMonthlyPlansPage *page = openPage();
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    tap(find<QPushButton>(page, u"committeeMonthlyPlansNew"_s));
    QDialog *request = dialog(u"committeeMonthlyRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    auto *send = request->findChild<QPushButton *>(u"committeeMonthlySend"_s);
    auto *error = request->findChild<QLabel *>(u"committeeMonthlyError"_s);

    // Neither: the period is named first; ticking a teacher clears the line.
    tap(send);
    // When both the period and the teachers are missing, only the period is reported, so the form
    // asks for one thing at a time.
    EXPECT_EQ(error->text(), u"حدد فترة الخطة الشهرية"_s);
    EXPECT_FALSE(error->isHidden());
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeMonthlyTeacher_t1"_s));
    EXPECT_TRUE(error->isHidden());
    // Unticks the teacher again, so the next attempt has a period but nobody to send to and
    // reaches the second check.
    tapCheckBox(request->findChild<QCheckBox *>(u"committeeMonthlyTeacher_t1"_s));

    // The picker moves an end set before the start along with it: a one-day period.
    pickPeriod(request->findChild<QPushButton *>(u"committeeMonthlyPeriod"_s), QDate(2026, 3, 20), QDate(2026, 3, 10),
               u"committeeMonthlyPeriodTitle"_s, isolated(u"20/03/2026 - 20/03/2026"_s));
    tap(send);
    EXPECT_EQ(error->text(), u"اختر مدرساً واحداً على الأقل"_s);
    // A refusal leaves the dialog open, so the period already picked isn't lost.
    EXPECT_NE(NorvoDialogs::findOpen(u"committeeMonthlyRequestDialog"_s), nullptr);

    tap(request->findChild<QPushButton *>(u"committeeMonthlyCancel"_s));
    // Cancelling counts as finishing: the page signals the end of a flow whether or not anything
    // was sent. Waiting for the signal means the zero counts below are read after the flow is
    // over.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(storedIn("exam_monthly_plan_requests"), 0);
    EXPECT_EQ(storedIn("exam_committee_messages"), 0);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(MonthlyPlansPageSend, SeveralSchoolsAreChosenFirstAndSchoolsWithoutTeachersEndTheFlow)
{
    // No teacher is seeded for s8, so choosing it must end the flow with a message, while s1 leads
    // on to the request dialog.
    signInCommittee({"s1", "s8"}, {"مدرسة النور", "مدرسة الرواد"});
    CommitteeMonthlyPlansPage *page = openPage();
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    QPushButton *start = find<QPushButton>(page, u"committeeMonthlyPlansNew"_s);

    tap(start);
    QDialog *schools = dialog(u"committeeMonthlySchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeMonthlySchool_s8"_s));
    // The one spy covers all three attempts, so the expected size grows from 1 to 3 and each wait
    // is met by the attempt just made.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"لا يوجد مدرسون مرتبطون بهذه المدرسة"_s);

    tap(start);
    schools = dialog(u"committeeMonthlySchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeMonthlySchoolCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    // Backing out of the school choice must end the flow there, with no request dialog behind it.
    EXPECT_EQ(NorvoDialogs::findOpen(u"committeeMonthlyRequestDialog"_s), nullptr);

    tap(start);
    schools = dialog(u"committeeMonthlySchoolDialog"_s);
    ASSERT_NE(schools, nullptr);
    tap(schools->findChild<QPushButton *>(u"committeeMonthlySchool_s1"_s));
    QDialog *request = dialog(u"committeeMonthlyRequestDialog"_s);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إرسال طلب خطة شهرية - مدرسة النور"_s);
    tap(request->findChild<QPushButton *>(u"committeeMonthlyCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));

    // A second committee with no schools signs in under another username. Its page is opened anew
    // because a page keeps the profile it was built with, and it gets its own spy because the
    // first one listens to the old page.
    signInCommittee({}, {}, u"monthly.bare"_s);
    CommitteeMonthlyPlansPage *bare = openPage();
    QSignalSpy bareFinished(bare, &CommitteeMonthlyPlansPage::flowFinished);
    tap(find<QPushButton>(bare, u"committeeMonthlyPlansNew"_s));
    // With no school to choose from, the flow ends straight away with a message and without a
    // dialog to answer.
    ASSERT_TRUE(waitUntil([&] { return bareFinished.size() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(bare), u"لا توجد مدارس مرتبطة بحساب اللجنة"_s);
    EXPECT_EQ(storedIn("exam_monthly_plan_requests"), 0);
}

class MonthlyPlansPageEdit : public MonthlyPlansPageTest {};

TEST_F(MonthlyPlansPageEdit, ANewPeriodMovesTheRequestItsPlansAndItsMessages)
{
    signInCommittee();
    seedAnsweredRequest(u"r1"_s);
    CommitteeMonthlyPlansPage *page = openPage();
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds() == QStringList{u"r1"_s}; }));

    menuEntry(page, u"r1"_s, u"committeeMonthlyRequestEdit"_s)->trigger();
    QDialog *edit = dialog(u"committeeMonthlyEditDialog"_s);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->findChild<QLabel *>(u"committeeMonthlyEditScope"_s)->text(), u"مدرسة النور • 2 مدرس"_s);
    EXPECT_EQ(edit->findChild<QLabel *>(u"committeeMonthlyEditPeriodText"_s)->text(),
              isolated(u"01/03/2026 - 31/03/2026"_s));
    auto *note = edit->findChild<QPlainTextEdit *>(u"committeeMonthlyEditNote"_s);
    EXPECT_EQ(note->toPlainText(), u"الوحدة الأولى"_s);

    // The picker opens on the stored period.
    tap(edit->findChild<QPushButton *>(u"committeeMonthlyEditPeriod"_s));
    QDialog *picker = dialog(u"norvoDateRangePicker"_s);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerStart"_s)->selectedDate(), QDate(2026, 3, 1));
    EXPECT_EQ(picker->findChild<QCalendarWidget *>(u"norvoDateRangePickerEnd"_s)->selectedDate(), QDate(2026, 3, 31));
    // Cancelling the picker leaves the edit dialog open, so the same row can be used again for the
    // real change.
    picker->findChild<QPushButton *>(u"norvoDateRangePickerCancel"_s)->click();
    ASSERT_TRUE(closed(u"norvoDateRangePicker"_s));

    // Local midnight on 5 April is 21:00 UTC on 4 April, and on 25 April it is 21:00 UTC on 24
    // April. Those are the times expected below in the request and in its plan.
    pickPeriod(edit->findChild<QPushButton *>(u"committeeMonthlyEditPeriod"_s), QDate(2026, 4, 5), QDate(2026, 4, 25),
               u"committeeMonthlyEditPeriodText"_s, isolated(u"05/04/2026 - 25/04/2026"_s));
    note->setPlainText(u" الوحدة الثالثة "_s);
    tap(edit->findChild<QPushButton *>(u"committeeMonthlyEditSave"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم تعديل طلب الخطة الشهرية"_s);

    const QVariantMap request = stored(u"exam_monthly_plan_requests"_s, u"r1"_s);
    EXPECT_EQ(request.value(u"startDate"_s).toString(), u"2026-04-04T21:00:00.000Z"_s);
    EXPECT_EQ(request.value(u"endDate"_s).toString(), u"2026-04-24T21:00:00.000Z"_s);
    EXPECT_EQ(request.value(u"note"_s).toString(), u"الوحدة الثالثة"_s);
    const QVariantMap plan = stored(u"teacher_monthly_plans"_s, u"r1_plan"_s);
    EXPECT_EQ(plan.value(u"periodStart"_s).toString(), u"2026-04-04T21:00:00.000Z"_s);
    EXPECT_EQ(plan.value(u"periodEnd"_s).toString(), u"2026-04-24T21:00:00.000Z"_s);
    // This message belongs to t2, who has sent no plan, so it shows that messages are moved
    // through the request and not through the plans.
    EXPECT_EQ(stored(u"exam_committee_messages"_s, u"r1_m_t2"_s).value(u"periodStart"_s).toString(),
              u"2026-04-04T21:00:00.000Z"_s);
    ASSERT_TRUE(waitUntil([&] {
        return cardText(page, u"r1"_s, u"committeeMonthlyRequestPeriod"_s) == isolated(u"05/04/2026 - 25/04/2026"_s);
    }));
    // Changing a period updates the stored messages but must not notify the teachers again.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(MonthlyPlansPageEdit, CancelledOrUnreadableChangesNothing)
{
    signInCommittee();
    seedAnsweredRequest(u"r1"_s);
    // Seeded without dates, this request can be listed but has no period for the edit dialog to
    // start from.
    seedRequest(u"r_undated"_s, {{"teacherIds", QJsonArray{"t1"}}, {"schoolIds", QJsonArray{"s1"}}});
    CommitteeMonthlyPlansPage *page = openPage();
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 2; }));
    // Joins the path and content of all documents into one string, ordered by path so that two
    // readings can be compared. An equal string at the end means that no document was added,
    // removed or altered in any collection.
    const QByteArray before = BackendProbe::sql("SELECT string_agg(path || data::text, ',' ORDER BY path) "
                                                "FROM public.norvo_documents");

    menuEntry(page, u"r_undated"_s, u"committeeMonthlyRequestEdit"_s)->trigger();
    // The flow for the undated request ends with a message before any edit dialog opens.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر قراءة فترة الطلب القديم"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"committeeMonthlyEditDialog"_s), nullptr);

    menuEntry(page, u"r1"_s, u"committeeMonthlyRequestEdit"_s)->trigger();
    QDialog *edit = dialog(u"committeeMonthlyEditDialog"_s);
    ASSERT_NE(edit, nullptr);
    // The note is changed before cancelling, so the comparison below proves that an edit in
    // progress is thrown away.
    edit->findChild<QPlainTextEdit *>(u"committeeMonthlyEditNote"_s)->setPlainText(u"تغيير"_s);
    tap(edit->findChild<QPushButton *>(u"committeeMonthlyEditCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(BackendProbe::sql("SELECT string_agg(path || data::text, ',' ORDER BY path) FROM public.norvo_documents"),
              before);
}

class MonthlyPlansPageDelete : public MonthlyPlansPageTest {};

TEST_F(MonthlyPlansPageDelete, AsksFirstThenRemovesTheRequestItsPlansAndUnlockRequests)
{
    signInCommittee();
    seedAnsweredRequest(u"r1"_s);
    // A second request with the same teachers, school and dates differs by its id, so a delete
    // that matched on anything broader would take its documents too.
    seedAnsweredRequest(u"r2"_s);
    CommitteeMonthlyPlansPage *page = openPage();
    QSignalSpy finished(page, &CommitteeMonthlyPlansPage::flowFinished);
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 2; }));

    menuEntry(page, u"r1"_s, u"committeeMonthlyRequestDelete"_s)->trigger();
    QDialog *ask = dialog(u"committeeMonthlyDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف الخطة الشهرية السابقة"_s);
    tap(ask->findChild<QPushButton *>(u"committeeMonthlyDeleteCancel"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    // After the refusal both plans, r1's and r2's, must still be there.
    EXPECT_EQ(storedIn("teacher_monthly_plans"), 2);

    menuEntry(page, u"r1"_s, u"committeeMonthlyRequestDelete"_s)->trigger();
    ask = dialog(u"committeeMonthlyDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    tap(ask->findChild<QPushButton *>(u"committeeMonthlyDeleteConfirm"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم حذف الخطة الشهرية السابقة"_s);
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds() == QStringList{u"r2"_s}; }));
    // The lookup gives an empty map for a document that no longer exists, so emptiness stands for
    // deletion here and its opposite for survival in the checks on r2.
    EXPECT_TRUE(stored(u"exam_monthly_plan_requests"_s, u"r1"_s).isEmpty());
    EXPECT_TRUE(stored(u"teacher_monthly_plans"_s, u"r1_plan"_s).isEmpty());
    EXPECT_TRUE(stored(u"exam_monthly_plan_edit_requests"_s, u"r1_unlock"_s).isEmpty());
    // The other request keeps everything.
    EXPECT_FALSE(stored(u"teacher_monthly_plans"_s, u"r2_plan"_s).isEmpty());
    EXPECT_FALSE(stored(u"exam_monthly_plan_edit_requests"_s, u"r2_unlock"_s).isEmpty());
}

// Without readable dates the question can't name a period, so it must fall back to the words for
// "this request" and still open.
TEST_F(MonthlyPlansPageDelete, ARequestWithoutDatesIsAskedAboutAsThisRequest)
{
    signInCommittee();
    seedRequest(u"r_undated"_s, {{"teacherIds", QJsonArray{"t1"}}, {"schoolIds", QJsonArray{"s1"}}});
    CommitteeMonthlyPlansPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownRequestIds().size() == 1; }));
    menuEntry(page, u"r_undated"_s, u"committeeMonthlyRequestDelete"_s)->trigger();
    QDialog *ask = dialog(u"committeeMonthlyDeleteDialog"_s);
    ASSERT_NE(ask, nullptr);
    // The question is looked for by its opening words among all the labels of the dialog, so the
    // check doesn't depend on which label holds it or on how the text goes on.
    bool named = false;
    for (QLabel *label : ask->findChildren<QLabel *>())
        named = named || label->text().startsWith(u"سيتم حذف طلب هذا الطلب وكل الخطط المرسلة المرتبطة به"_s);
    EXPECT_TRUE(named);
    tap(ask->findChild<QPushButton *>(u"committeeMonthlyDeleteCancel"_s));
}

} // namespace
