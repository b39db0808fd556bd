// The supervisor's home, signed in as a real supervisor: the school scope synchronised from the
// investor it follows (as a table of cases), the shown schools and the tiles' states, each tile's
// screen with its arguments, tile 10's pulse driven by the grade-change count, a failed school list
// and a refused scope write, the account switcher, sign-out and the sign-in gate. Then the
// stand-in's rule for the scope write: what a supervisor may and may not write onto its own record.
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_motion.h"
#include "investor/investor_subjects_activity_page.h"
#include "pages/account_switcher_sheet.h"
#include "pages/auth_gate.h"
#include "services/account_manager.h"
#include "services/norvo_firestore_compat.h"
#include "supervision/monitor_attendance_page.h"
#include "supervision/monitor_audit_pages.h"
#include "plans/monitor_plans_page.h"
#include "supervision/monitor_home_page.h"
#include "supervision/monitor_preparation_lock_page.h"
#include "supervision/monitor_student_level_page.h"
#include "supervision/monitor_student_notification_page.h"
#include "supervision/monitor_teacher_attendance_summary_page.h"
#include "supervision/monitor_teacher_performance_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_role_header.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The name and password are used twice: for the seeded sign-in, and for the saved account that
// sign-out has to forget.
const QString kMonitorHomeUser = u"monitor.home"_s;
const QString kMonitorHomePassword = u"monitor-home-1"_s;

// The schools every case can see, by name: s2 "مدرسة أ", s1 "مدرسة ب", s3 "مدرسة ج".
void seedMonitorHomeSchools()
{
    // Sorting by name gives s2, s1, s3, which differs from the order of the ids, so an expected
    // list shows which of the two orders the home used.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة ب"}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة أ"}});
    StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة ج"}});
}

// The role is inserted last and so replaces any role in the given fields. The object is taken by
// value, which leaves the caller's copy unchanged.
QJsonObject monitorHomeInvestor(QJsonObject fields)
{
    fields.insert(u"role"_s, u"investor"_s);
    return fields;
}

// Each test gets the three schools and a window, then signs in a supervisor and opens the home
// itself, because the record decides which schools the home shows.
class MonitorHomeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedMonitorHomeSchools();
        newWindow();
    }

    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
        // The count is read after the window and its pages are gone, so a motion still running at
        // that point has outlived the tile that started it.
        EXPECT_EQ(ExamCommitteeMotion::runningCount(), 0) << "a tile's motion outlived the home";
    }

    void newWindow()
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 1400);
        // An empty page lies under everything the tests push, so the home is never the bottom page
        // and can be popped like any other.
        window->push(new QWidget);
        window->show();
    }

    // The supervisor's users record and account, signed in; the record is the profile the gate
    // would pass.
    QJsonObject signInMonitor(QJsonObject record)
    {
        record.insert(u"role"_s, u"monitor"_s);
        // A test that gives no fullName therefore still gets a named supervisor, and the home
        // shows that name and not its own default.
        if (!record.contains(u"fullName"_s))
            record.insert(u"fullName"_s, u"مشرف المتابعة"_s);
        // The record is stored as it is at this point. The email and user name are added
        // afterwards, for the profile that is returned.
        monitorUid = seedAccount(kMonitorHomeUser, kMonitorHomePassword, record);
        signInAs(kMonitorHomeUser, kMonitorHomePassword);
        record.insert(u"email"_s, email(kMonitorHomeUser));
        record.insert(u"username"_s, kMonitorHomeUser);
        return record;
    }

    // Opens the home and waits until its scope is settled and that scope's school list has come.
    MonitorHomePage *openHome(const QJsonObject &profile)
    {
        // Waiting for the page animation as well matters for the tests that tap: a tile should be
        // at its final place when it is hit.
        auto *home = new MonitorHomePage(profile.toVariantMap());
        window->push(home);
        EXPECT_TRUE(waitUntil([&] { return home->isSettled() && !window->isAnimating(); }));
        return home;
    }

    // The names on the school cards now shown (cards of an earlier list are hidden until deleted).
    static QStringList shownNames(const MonitorHomePage *home)
    {
        QStringList names;
        for (QLabel *label : home->findChildren<QLabel *>(u"monitorHomeSchoolName"_s)) {
            bool hidden = false;
            // Looks for an explicit hide on the label or on a parent below the home. isHidden()
            // alone is also true for a widget that was created and not shown yet, so the second
            // attribute is needed to keep new cards in the list.
            for (const QWidget *w = label; w && w != home && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                names << label->text();
        }
        return names;
    }

    // Reads past the client until the stand-in answers them again: the failures injected for the
    // home that it did not use up.
    static void drainFailingReads()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        for (int i = 0; i < 25 && StandIn::http(r).status == 500; ++i) {
        }
    }

    // Taps the tile and waits for a new page on top.
    QWidget *tapAndWaitForTop(_MonitorActionCard *tile)
    {
        // The depth is taken before the tap, since a page that opened at once would otherwise be
        // counted as already there.
        const int before = window->depth();
        tap(tile);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << tile->title().toStdString();
        // Returns null when no page came, so the caller's assertion ends the test before the page
        // is used.
        return window->depth() == before + 1 ? window->top() : nullptr;
    }

    void backTo(QWidget *home)
    {
        window->popUntil([home](QWidget *top) { return top == home; });
        ASSERT_TRUE(waitUntil([&] { return window->top() == home && !window->isAnimating(); }));
    }

    AppLook look;
    QString monitorUid;
    std::unique_ptr<NorvoNavigator> window;
};

// --- The scope synchronisation

struct MonitorScopeCase
{
    const char *what;
    QJsonObject monitor;                       // the supervisor's record (and profile)
    // Pairs of a users id and its record. An empty list leaves the followed investor without a
    // record.
    QList<std::pair<QString, QJsonObject>> investors;
    std::optional<QJsonObject> written;        // the four school keys stored after; none: nothing written
    QStringList shown;
};

TEST_F(MonitorHomeTest, TheScopeFollowsTheInvestorAndIsWrittenOnlyWhenItDiffers)
{
    const QJsonObject twoSchools = monitorHomeInvestor({{"schoolIds", QJsonArray{"s1", "s2"}},
                                                   {"schoolNames", QJsonArray{"مدرسة ب", "مدرسة أ"}}});
    // The followed id is the trimmed monitorInvestorId, or parentInvestorId if that is blank. A
    // missing record or a schoolIds without usable ids keeps the profile's own list. A write
    // happens only when the sets of ids differ: [s2, s1] against [s1, s2] writes nothing. One
    // school also sets schoolId, and one name with it sets schoolName; with several schools the
    // older single values stay.
    const MonitorScopeCase cases[] = {
        {"no investor key: the profile's own list, nothing read or written",
         {{"schoolIds", QJsonArray{" s1 ", "ghost", ""}}, {"monitorInvestorId", "  "}},
         {{u"inv1"_s, twoSchools}},
         std::nullopt,
         {u"مدرسة ب"_s}},
        {"a blank monitorInvestorId gives way to parentInvestorId",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", " "}, {"parentInvestorId", " inv1 "}},
         {{u"inv1"_s, twoSchools}},
         QJsonObject{{"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolNames", QJsonArray{"مدرسة ب", "مدرسة أ"}}},
         {u"مدرسة أ"_s, u"مدرسة ب"_s}},
        {"monitorInvestorId comes before parentInvestorId",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}, {"parentInvestorId", "inv2"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s3"}}})},
          {u"inv2"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s2"}}})}},
         QJsonObject{{"schoolIds", QJsonArray{"s3"}}, {"schoolId", "s3"}},
         {u"مدرسة ج"_s}},
        {"an investor without a record",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "nobody"}},
         {},
         std::nullopt,
         {u"مدرسة ب"_s}},
        {"an investor without schoolIds",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolNames", QJsonArray{"مدرسة أ"}}})}},
         std::nullopt,
         {u"مدرسة ب"_s}},
        {"an investor whose schoolIds is not a list",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", "s2"}})}},
         std::nullopt,
         {u"مدرسة ب"_s}},
        {"an investor whose schoolIds holds only blanks",
         {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{" ", ""}}})}},
         std::nullopt,
         {u"مدرسة ب"_s}},
        {"the same ids in another order",
         {{"schoolIds", QJsonArray{"s2", "s1"}}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, twoSchools}},
         std::nullopt,
         {u"مدرسة أ"_s, u"مدرسة ب"_s}},
        {"one school with one name: its id and name too",
         {{"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"schoolName", "مدرسة ب"}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{" s2 "}}, {"schoolNames", QJsonArray{"مدرسة أ"}}})}},
         QJsonObject{{"schoolIds", QJsonArray{"s2"}}, {"schoolNames", QJsonArray{"مدرسة أ"}}, {"schoolId", "s2"},
                     {"schoolName", "مدرسة أ"}},
         {u"مدرسة أ"_s}},
        {"one school without a name: the older name stays",
         {{"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"schoolName", "مدرسة ب"}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s2"}}})}},
         QJsonObject{{"schoolIds", QJsonArray{"s2"}}, {"schoolId", "s2"}, {"schoolName", "مدرسة ب"}},
         {u"مدرسة أ"_s}},
        {"one school and two names: the names but not a single name",
         {{"schoolIds", QJsonArray{"s1"}}, {"schoolName", "مدرسة ب"}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s2"}}, {"schoolNames", QJsonArray{"أ", "ب"}}})}},
         QJsonObject{{"schoolIds", QJsonArray{"s2"}}, {"schoolNames", QJsonArray{"أ", "ب"}}, {"schoolId", "s2"},
                     {"schoolName", "مدرسة ب"}},
         {u"مدرسة أ"_s}},
        {"several schools over an older single one, which stays",
         {{"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"schoolName", "مدرسة ب"}, {"monitorInvestorId", "inv1"}},
         {{u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s3", "s2", "ghost"}},
                                      {"schoolNames", QJsonArray{"مدرسة ج", "مدرسة أ"}}})}},
         QJsonObject{{"schoolIds", QJsonArray{"s3", "s2", "ghost"}}, {"schoolNames", QJsonArray{"مدرسة ج", "مدرسة أ"}},
                     {"schoolId", "s1"}, {"schoolName", "مدرسة ب"}},
         {u"مدرسة أ"_s, u"مدرسة ج"_s}},
    };
    for (const MonitorScopeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the accounts and records of the case before, so the schools have to be seeded
        // again along with this case's investors.
        StandIn::reset();
        seedMonitorHomeSchools();
        for (const auto &[id, record] : c.investors)
            StandIn::seedDocument(u"users"_s, id, record);
        const QJsonObject profile = signInMonitor(c.monitor);
        // Taken after the sign-in and before the home opens, so a difference later on comes from
        // the home.
        const QVariantMap before = stored(u"users"_s, monitorUid);
        MonitorHomePage *home = openHome(profile);
        EXPECT_EQ(shownNames(home), c.shown);
        const QVariantMap after = stored(u"users"_s, monitorUid);
        if (!c.written) {
            EXPECT_EQ(after, before) << "nothing is written";
        } else {
            // A key left out of written gives an invalid variant, which equals the value of a key
            // absent from the store. The case that lists only schoolIds and schoolNames thus also
            // checks that no schoolId was added.
            for (const QString &key : {u"schoolIds"_s, u"schoolNames"_s, u"schoolId"_s, u"schoolName"_s})
                EXPECT_EQ(after.value(key), c.written->value(key).toVariant()) << key.toStdString();
            EXPECT_FALSE(after.value(u"updatedAt"_s).toString().isEmpty());
            EXPECT_EQ(after.value(u"role"_s), u"monitor"_s) << "the merge keeps the other fields";
        }
        // The handed profile stays as the gate gave it.
        EXPECT_EQ(home->profile(), profile.toVariantMap());
        // The old home is destroyed with its window before the session ends, so it is not left
        // running under a signed-out account.
        newWindow();
        wait(AuthService::signOut());
    }
}

TEST_F(MonitorHomeTest, ARefusedScopeWriteIsIgnoredAndTheInvestorsListStaysTheScope)
{
    StandIn::seedDocument(u"users"_s, u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s1", "s2"}}}));
    const QJsonObject profile = signInMonitor({{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}});
    const QVariantMap before = stored(u"users"_s, monitorUid);
    // Only POST requests fail, so the investor's record and the schools can still be read and the
    // refusal hits the scope write alone.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 5, 500, "POST");
    MonitorHomePage *home = openHome(profile);
    // The scope is taken from the investor's list whether or not its write succeeds, so it holds
    // s2 although the stored record does not.
    EXPECT_EQ(home->scope(), (QStringList{u"s1"_s, u"s2"_s}));
    EXPECT_EQ(stored(u"users"_s, monitorUid), before);
    // The supervisor's stored list still opens s1 only to it: the scope id it cannot read is not shown.
    EXPECT_EQ(shownNames(home), QStringList{u"مدرسة ب"_s});
    EXPECT_EQ(home->shownSchoolIds(), QStringList{u"s1"_s});
    EXPECT_EQ(home->state(), MonitorHomePage::State::Schools);
    // The failed write must stay silent: no visible dialog among the application's top-level
    // windows.
    const QWidgetList tops = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(tops.cbegin(), tops.cend(),
                             [](QWidget *w) { return qobject_cast<QDialog *>(w) && w->isVisible(); }));
}

TEST_F(MonitorHomeTest, AFailedSchoolListShowsItsMessageInPlaceOfTheBody)
{
    StandIn::seedDocument(u"users"_s, u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s2"}}}));
    const QJsonObject profile = signInMonitor({{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorId", "inv1"}});
    const QVariantMap before = stored(u"users"_s, monitorUid);
    // Reads fail and writes do not, so an unchanged record below shows that no write was tried,
    // not that one was refused.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    MonitorHomePage *home = openHome(profile);
    // Uses up the failures that are left, so that reads made after this are answered normally.
    drainFailingReads();
    EXPECT_EQ(home->state(), MonitorHomePage::State::Error);
    const QString message = shownText(home, u"monitorHomeError"_s);
    EXPECT_TRUE(message.startsWith(u"تعذر تحميل المدارس: "_s)) << message.toStdString();
    // The message has to be longer than its fixed opening, which means the reason for the failure
    // follows it.
    EXPECT_GT(message.size(), QStringLiteral("تعذر تحميل المدارس: ").size());
    EXPECT_EQ(findShown<QWidget>(home, u"monitorHomeGrid"_s), nullptr);
    // The investor could not be read either: no write, the profile's own list.
    EXPECT_EQ(stored(u"users"_s, monitorUid), before);
    // s1 is the supervisor's own list and s2 the investor's, so this value tells which of the two
    // the home fell back on.
    EXPECT_EQ(home->scope(), QStringList{u"s1"_s});
}

// --- What the home shows and opens

TEST_F(MonitorHomeTest, TheHeaderTheShownSchoolsAndEachTilesScreen)
{
    const QJsonObject profile = signInMonitor({{"fullName", "سارة المتابعة"},
                                               {"monitorInvestorName", "شركة الأمل"},
                                               {"schoolIds", QJsonArray{"s1", "s2", "ghost"}}});
    MonitorHomePage *home = openHome(profile);
    EXPECT_EQ(find<QLabel>(home, u"monitorHomeTitle"_s)->text(), u"لوحة المتابعة"_s);
    EXPECT_EQ(find<QToolButton>(home, u"monitorHomeSwitchAccount"_s)->toolTip(), u"تبديل الحساب"_s);
    EXPECT_EQ(find<QToolButton>(home, u"monitorHomeSignOut"_s)->toolTip(), u"تسجيل الخروج"_s);
    auto *header = find<DovraneRoleHeader>(home, u"monitorHomeHeader"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->name(), u"سارة المتابعة"_s);
    EXPECT_EQ(header->roleTitle(), u"حساب المتابعة"_s);
    EXPECT_EQ(header->description(), u"متابعة: شركة الأمل • قراءة ومتابعة فقط"_s);
    ASSERT_NE(header->leading(), nullptr);
    EXPECT_EQ(header->leading()->toolTip(), u"تبديل الحساب"_s);
    EXPECT_EQ(shownText(home, u"monitorHomeTilesHeading"_s), u"المتابعة والإحصائيات"_s);
    EXPECT_EQ(shownText(home, u"monitorHomeSchoolsHeading"_s), u"المدارس ضمن نطاق المتابعة"_s);
    EXPECT_EQ(shownText(home, u"monitorHomeNote"_s),
              u"لوحة المتابعة للعرض والمتابعة فقط. سجل الحضور والغياب يُقرأ مباشرة من السجل الذي تحفظه إدارة المدرسة."_s);

    // By name; the id without a school document is neither shown nor passed on.
    EXPECT_EQ(shownNames(home), (QStringList{u"مدرسة أ"_s, u"مدرسة ب"_s}));
    // The shown ids in name order, without "ghost". The checks of the opened pages compare against
    // this same list, so a page that was handed the raw profile list would fail on both order and
    // content.
    const QStringList ids{u"s2"_s, u"s1"_s};
    EXPECT_EQ(home->shownSchoolIds(), ids);
    EXPECT_EQ(shownText(home, u"monitorHomeSchoolSubtitle"_s), u"ضمن نطاق المتابعة - عرض فقط"_s);
    EXPECT_NE(findShown<QWidget>(home, u"monitorHomeSchool_s2"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(home, u"monitorHomeNoSchools"_s), nullptr);
    saveScreenshot(window.get(), u"monitor_home"_s);

    // Makes a check for a page that is known only by its object name and its dynamic properties.
    // Name and arguments are captured by value, because the check runs after the call that made it
    // has returned.
    const auto placeholder = [](const QString &name, QVariantMap arguments) {
        return [name, arguments](QWidget *page) {
            EXPECT_EQ(page->objectName(), name);
            for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
                EXPECT_EQ(page->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
        };
    };
    struct Opens
    {
        QString title;
        QString subtitle;
        std::function<void(QWidget *)> check;
    };
    // The order is part of the test: entry i is compared with tile i. The checks capture ids by
    // reference and run within this test, while ids is still alive.
    const QList<Opens> expected{
        {u"أداء المدرسين"_s, u"معلومات المدرسين ونسب النجاح"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorTeacherPerformancePage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"نشاط المواد"_s, u"تحضير وامتحانات ودرجات"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<InvestorSubjectsActivityPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"الحضور والغياب"_s, u"سجل الإدارة حسب التاريخ والصفوف"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorAttendancePage *>(page);
             ASSERT_NE(p, nullptr);
             // Its school chooser: every school, then the two of the scope.
             EXPECT_TRUE(waitUntil([&] { return find<QComboBox>(p, u"monitorAttendanceSchool"_s)->count() == 3; }));
         }},
        {u"نتائج الطلاب"_s, u"بطاقات النتائج والقرار - مشاهدة وطباعة فقط"_s,
         placeholder(u"examCommitteeStudentGradesPage"_s,
                     {{u"profile"_s, QVariantMap{{u"schoolIds"_s, ids}}}, {u"readOnly"_s, true},
                      {u"title"_s, u"نتائج الطلاب"_s}})},
        {u"الخطة"_s, u"اليومية والشهرية والسنوية - عرض وطباعة"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorPlansPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"إرسال إشعار للطلاب"_s, u"صف أو شعبة أو طالب محدد"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorStudentNotificationPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
             EXPECT_EQ(p->senderName(), u"سارة المتابعة"_s);
         }},
        {u"مستوى الطالب"_s, u"المستوى وآخر ظهور الطالب"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorStudentLevelPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"حضور المدرسين"_s, u"حاضر وغائب ومجموع الأيام المسجلة"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorTeacherAttendanceSummaryPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"قفل التحضير"_s, u"فتح وقفل إرسال التحضير والكوز"_s,
         [&](QWidget *page) {
             auto *p = qobject_cast<MonitorPreparationLockPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
         }},
        {u"سجل الدرجات"_s, u"عرض سجل تغييرات الدرجات فقط"_s,
         [&](QWidget *page) {
             // The read marks need the signed-in supervisor's id as viewerId. The home opens the
             // log without editing, matching the tile's subtitle.
             auto *p = qobject_cast<MonitorGradeChangesPage *>(page);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->schoolIds(), ids);
             EXPECT_EQ(p->viewerId(), monitorUid);
             EXPECT_FALSE(p->canEditMarks());
         }},
    };
    const QList<_MonitorActionCard *> tiles = home->tiles();
    // Equal sizes are asserted first, because the loop indexes both lists with one counter.
    ASSERT_EQ(tiles.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Opens &e = expected.at(i);
        _MonitorActionCard *tile = tiles.at(i);
        SCOPED_TRACE(e.title.toStdString());
        EXPECT_EQ(tile->title(), e.title);
        EXPECT_EQ(tile->subtitle(), e.subtitle);
        EXPECT_TRUE(tile->hasAction());
        // No grade change is seeded in this test, so the badge counts 0 and the last tile is calm
        // like the others.
        EXPECT_FALSE(tile->attention());
        // An assertion that fails inside a check leaves only that check; the loop goes on, returns
        // to the home and tries the next tile.
        QWidget *page = tapAndWaitForTop(tile);
        ASSERT_NE(page, nullptr);
        e.check(page);
        backTo(home);
    }
}

TEST_F(MonitorHomeTest, WithoutAShownSchoolEveryTileIsGreyAndTakesNoTaps)
{
    // Neither id has a school document, so the account has a scope but no school to show.
    const QJsonObject profile = signInMonitor({{"schoolIds", QJsonArray{"ghost", "s9"}}});
    MonitorHomePage *home = openHome(profile);
    // The message stands in a label with the same object name as the school names, so shownNames
    // returns it too.
    EXPECT_TRUE(shownNames(home).contains(u"لا توجد مدارس متاحة ضمن هذا الحساب"_s));
    EXPECT_NE(findShown<QWidget>(home, u"monitorHomeNoSchools"_s), nullptr);
    EXPECT_TRUE(home->shownSchoolIds().isEmpty());
    // Without a profile name the home greets the supervision account itself.
    EXPECT_EQ(home->displayName(), u"مشرف المتابعة"_s);
    // The defaults are tested on the static helpers, since the signed-in profile has a name. They
    // also show that name is used where fullName is missing.
    EXPECT_EQ(MonitorHomePage::displayNameOf({}), u"المتابعة"_s);
    EXPECT_EQ(MonitorHomePage::displayNameOf({{u"name"_s, u"ن"_s}}), u"ن"_s);
    EXPECT_EQ(MonitorHomePage::investorNameOf({}), u"المستثمر"_s);
    const QList<_MonitorActionCard *> tiles = home->tiles();
    ASSERT_EQ(tiles.size(), 10);
    for (_MonitorActionCard *tile : tiles) {
        SCOPED_TRACE(tile->title().toStdString());
        EXPECT_FALSE(tile->hasAction());
        // The grey replaces the tile's own accent whenever it has no action.
        EXPECT_EQ(tile->shownAccent().rgba(), _MonitorActionCard::disabledGrey);
        tap(tile);
    }
    // Lets queued events run first, so a page opened late by one of the taps would be on top by
    // now.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->top(), home);
}

TEST_F(MonitorHomeTest, TheHeaderNamesTheFollowedSchoolsWhenTheAccountHasNoInvestorName)
{
    struct Case { const char *what; QJsonObject monitor; QString followed; };
    // An investor name that is not blank is used as it is. Otherwise the names of the shown
    // schools are joined in name order, so s1 and s2 give the name of s2 first. With no school
    // shown, the general word for an investor remains.
    const Case cases[] = {
        // As the administrator's supervisor form writes it: no investor, the schools linked directly.
        {"linked schools, empty investor name",
         {{"schoolIds", QJsonArray{"s1", "s2"}}, {"monitorInvestorName", ""}, {"monitorScopeType", "directSchools"}},
         u"مدرسة أ، مدرسة ب"_s},
        {"blank investor name", {{"schoolIds", QJsonArray{"s3"}}, {"monitorInvestorName", "  "}}, u"مدرسة ج"_s},
        {"no school shown", {{"schoolIds", QJsonArray{"ghost"}}, {"monitorInvestorName", ""}}, u"المستثمر"_s},
        {"an investor's name", {{"schoolIds", QJsonArray{"s1"}}, {"monitorInvestorName", "قسم الحسابات"}},
         u"قسم الحسابات"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::reset();
        seedMonitorHomeSchools();
        MonitorHomePage *home = openHome(signInMonitor(c.monitor));
        auto *header = find<DovraneRoleHeader>(home, u"monitorHomeHeader"_s);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->description(), u"متابعة: "_s + c.followed + u" • قراءة ومتابعة فقط"_s);
        // The text as displayed must equal the full description, so a shortened list of schools
        // would fail here.
        EXPECT_EQ(header->shownDescription(), header->description());
        // This loop keeps one window and pops the home of each case, waiting for the animation so
        // that the next push starts from a resting navigator.
        window->popPage(home);
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
    EXPECT_EQ(MonitorHomePage::followedNameOf({{u"monitorInvestorName"_s, u""_s}}, {}), u"المستثمر"_s);
}

TEST_F(MonitorHomeTest, TheGradeChangeCountSetsAndClearsTile10sPulse)
{
    MonitorHomePage *home = openHome(signInMonitor({{"schoolIds", QJsonArray{"s1"}}}));
    // The grade-change log is the last of the ten tiles, and the title check confirms it before
    // the test relies on it.
    _MonitorActionCard *tile = home->tiles().last();
    ASSERT_EQ(tile->title(), u"سجل الدرجات"_s);
    MonitorGradeChangesBadge *badge = home->gradeChangesBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(tile->attention());

    // The badge's first count, handed out from the event loop, has come before this one.
    QCoreApplication::processEvents();
    // If the badge's own first count, 0 here, came after the emitted 3, it would switch the pulse
    // off again. The queued events are therefore run before the test emits.
    QCoreApplication::processEvents();
    // Emitting the badge's signal by hand goes through the home's own connection, without seeding
    // any grade change.
    emit badge->countChanged(3);
    EXPECT_TRUE(tile->attention());
    ASSERT_TRUE(waitUntil([&] { return tile->isPulsing() && tile->pulseValue() > 0.1; }));
    emit badge->countChanged(0);
    EXPECT_FALSE(tile->attention());
    EXPECT_FALSE(tile->isPulsing());
    // Clearing the flag puts the pulse back to exactly 0 at once instead of letting it run out, so
    // the check needs no wait.
    EXPECT_EQ(tile->pulseValue(), 0.0);
    // The other tiles never pulse.
    for (qsizetype i = 0; i + 1 < home->tiles().size(); ++i)
        EXPECT_FALSE(home->tiles().at(i)->attention());
}

// --- The tile

TEST_F(MonitorHomeTest, ATileFadesInAndPulsesBetweenVioletAndAmberOnlyWhileItsFlagIsSet)
{
    const QColor accent(0x25, 0x63, 0xEB);
    // The flag is set from the start and the action is not empty; a tile without an action would
    // show grey instead of the pulse colours.
    auto *tile = new _MonitorActionCard(QIcon(), u"سجل الدرجات"_s, u"عرض"_s, [] {}, true, accent);
    tile->resize(300, 200);
    window->push(tile);
    ASSERT_TRUE(waitUntil([&] { return tile->entranceProgress() >= 1.0; }));
    // A value above 0.3 puts the tile well inside the pulse, where its colour and size differ
    // clearly from those at rest.
    ASSERT_TRUE(waitUntil([&] { return tile->isPulsing() && tile->pulseValue() > 0.3; }));
    const QColor violet = QColor::fromRgb(_MonitorActionCard::pulseFrom), amber = QColor::fromRgb(_MonitorActionCard::pulseTo);
    const QColor now = tile->shownAccent();
    EXPECT_NE(now, accent);
    // Between the two: each channel within their range.
    EXPECT_GE(now.red(), std::min(violet.red(), amber.red()));
    EXPECT_LE(now.red(), std::max(violet.red(), amber.red()));
    EXPECT_GT(tile->scale(), 1.0);
    // The growth reaches pulseGrowth at most; the tiny allowance covers floating-point rounding at
    // the top of the pulse.
    EXPECT_LE(tile->scale(), 1.0 + _MonitorActionCard::pulseGrowth + 1e-9);
    // It turns back as well as forth.
    ASSERT_TRUE(waitUntil([&] { return tile->pulseValue() > 0.9; }));
    ASSERT_TRUE(waitUntil([&] { return tile->pulseValue() < 0.1; }));

    tile->setAttention(false);
    EXPECT_FALSE(tile->isPulsing());
    EXPECT_EQ(tile->pulseValue(), 0.0);
    EXPECT_DOUBLE_EQ(tile->scale(), 1.0);
    // At rest the tile shows its own accent again, so the pulse colours did not overwrite it.
    EXPECT_EQ(tile->shownAccent(), accent);

    tile->setAttention(true);
    EXPECT_TRUE(tile->isPulsing());
    // The action is taken away while the flag is still set: grey wins over the pulse colours.
    tile->setAction({});
    EXPECT_EQ(tile->shownAccent().rgba(), _MonitorActionCard::disabledGrey);
}

// --- Switching and leaving

TEST_F(MonitorHomeTest, TheEmblemAndTheBarOpenTheSwitcherOfEveryRole)
{
    const QJsonObject profile = signInMonitor({{"schoolIds", QJsonArray{"s1"}}});
    // One teacher and one student are saved, so a switcher limited to a single role would list one
    // account instead of two.
    wait(AccountManager::saveVerifiedAccount(
        SavedAccount{u"t-uid"_s, u"saved.teacher"_s, u"p-1"_s, u"مدرس"_s, u"teacher"_s, QString()}));
    wait(AccountManager::saveVerifiedAccount(
        SavedAccount{u"s-uid"_s, u"saved.student"_s, u"p-2"_s, u"طالب"_s, u"student"_s, QString()}));
    MonitorHomePage *home = openHome(profile);
    // Waits for a sheet over the home and returns the switcher in it, whether that is the sheet's
    // content itself or lies deeper inside. It returns null if no sheet came.
    const auto openedSheet = [&]() -> AccountSwitcherSheet * {
        NorvoBottomSheet *bottom = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (bottom = NorvoBottomSheet::current(home)) != nullptr; }));
        if (!bottom)
            return nullptr;
        auto *sheet = qobject_cast<AccountSwitcherSheet *>(bottom->content());
        return sheet ? sheet : bottom->findChild<AccountSwitcherSheet *>();
    };

    tap(find<QWidget>(home, u"monitorHomeEmblem"_s));
    AccountSwitcherSheet *sheet = openedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::Plain);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->accounts().size(), 2) << "no role is left out";
    // The first sheet must be gone before the second way in is tried, or openedSheet would find it
    // again and the button would seem to work.
    NorvoBottomSheet::of(sheet)->close();
    ASSERT_TRUE(waitUntil([&] { return NorvoBottomSheet::current(home) == nullptr; }));

    find<QToolButton>(home, u"monitorHomeSwitchAccount"_s)->click();
    sheet = openedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), AccountSwitcherSheet::Mode::Plain);
    NorvoBottomSheet::of(sheet)->close();
}

TEST_F(MonitorHomeTest, TheGateOpensTheHomeAndSignOutForgetsTheAccountThenEndsTheSession)
{
    signInMonitor({{"schoolIds", QJsonArray{"s1"}}, {"fullName", "مشرف البوابة"}});
    // Saves the signed-in account on the device, so that sign-out has something to forget; the
    // next line makes sure it is there.
    wait(AccountManager::saveCurrentAccount(kMonitorHomePassword, kMonitorHomeUser));
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);
    // The gate is created with a session already open, so it has to reach the supervisor's home
    // without showing a login to fill in.
    auto *gate = new AuthGate;
    window->push(gate);
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:monitor"_s; })) << gate->screenKey().toStdString();
    auto *home = gate->screen()->findChild<MonitorHomePage *>();
    ASSERT_NE(home, nullptr);
    // The name comes from the stored record, as the test hands the gate no profile.
    EXPECT_EQ(home->profile().value(u"fullName"_s), u"مشرف البوابة"_s);
    ASSERT_TRUE(waitUntil([&] { return home->isSettled() && shownNames(home) == QStringList{u"مدرسة ب"_s}; }));

    find<QToolButton>(home, u"monitorHomeSignOut"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; })) << gate->screenKey().toStdString();
    EXPECT_FALSE(AuthService::auth().currentUser().has_value());
    // Sign-out has removed the saved account as well as the session, so the switcher could not
    // offer it again.
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

// --- The stand-in's rule for the scope write

struct MonitorScopeWriteCase
{
    const char *what;
    QJsonObject monitor;  // the writer's stored record
    QJsonObject write;    // merged onto it
    bool allowed;
};

// Needs neither schools nor a window: the writes go straight through the client, with no home
// involved.
class MonitorScopeWriteTest : public UiTest {};

TEST_F(MonitorScopeWriteTest, ASupervisorWritesOntoItsOwnRecordExactlyTheListOfTheInvestorItFollows)
{
    const QJsonObject follows{{"role", "monitor"}, {"monitorInvestorId", "inv1"}, {"schoolIds", QJsonArray{"s1"}},
                              {"schoolId", "s1"}};
    // The list as it must be written. inv1 stores " s2 ", "" and "s3", which become s2 and s3 once
    // trimmed and freed of blanks.
    const QJsonArray theirs{"s2", "s3"};
    // The new list must match the cleaned investor's list in content and order. schoolId may come
    // along only for an investor with one school, and it must be that school. A guarded field
    // beside the list, another investor to follow, a followed account that is no investor, or a
    // writer that is no supervisor refuses the write.
    const MonitorScopeWriteCase cases[] = {
        {"the investor's list, trimmed and without blanks, with its names", follows,
         {{"schoolIds", theirs}, {"schoolNames", QJsonArray{"أ", "ج"}}, {"schoolName", "أ"}}, true},
        {"the list of the investor named by parentInvestorId",
         {{"role", "monitor"}, {"parentInvestorId", " inv1 "}, {"schoolIds", QJsonArray{"s1"}}},
         {{"schoolIds", theirs}}, true},
        {"the one school of a one-school investor as schoolId too",
         {{"role", "monitor"}, {"monitorInvestorId", "inv2"}, {"schoolIds", QJsonArray{"s1"}}},
         {{"schoolIds", QJsonArray{"s9"}}, {"schoolId", "s9"}}, true},
        {"a list with one more school", follows, {{"schoolIds", QJsonArray{"s2", "s3", "s9"}}}, false},
        {"the investor's ids in another order", follows, {{"schoolIds", QJsonArray{"s3", "s2"}}}, false},
        {"schoolId of an investor with two schools", follows, {{"schoolIds", theirs}, {"schoolId", "s2"}}, false},
        {"another guarded field beside the list", follows, {{"schoolIds", theirs}, {"role", "manager"}}, false},
        {"another investor to follow", follows, {{"monitorInvestorId", "inv2"}}, false},
        {"following an account that is no investor",
         {{"role", "monitor"}, {"monitorInvestorId", "man1"}, {"schoolIds", QJsonArray{"s1"}}},
         {{"schoolIds", QJsonArray{"s2"}}}, false},
        {"following nobody", {{"role", "monitor"}, {"schoolIds", QJsonArray{"s1"}}}, {{"schoolIds", theirs}}, false},
        {"a teacher naming an investor",
         {{"role", "teacher"}, {"monitorInvestorId", "inv1"}, {"schoolIds", QJsonArray{"s1"}}},
         {{"schoolIds", theirs}}, false},
    };
    for (const MonitorScopeWriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::reset();
        // The spaces and the empty id are what make the first case a test of the cleaning:
        // compared raw, the supervisor's list would not match.
        StandIn::seedDocument(u"users"_s, u"inv1"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{" s2 ", "", "s3"}}}));
        StandIn::seedDocument(u"users"_s, u"inv2"_s, monitorHomeInvestor({{"schoolIds", QJsonArray{"s9"}}}));
        StandIn::seedDocument(u"users"_s, u"man1"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"s2"}}});
        const QString uid = seedAccount(u"scope.writer"_s, u"scope-pass-1"_s, c.monitor);
        signInAs(u"scope.writer"_s, u"scope-pass-1"_s);
        const QVariantMap before = stored(u"users"_s, uid);
        bool written = true;
        try {
            // SetOptions{true} merges, so fields that are not named stay as they are. The rule
            // thus judges a change to a record and not a whole new one.
            wait(NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).set(c.write.toVariantMap(),
                                                                                     SetOptions{true}));
        } catch (const std::exception &) {
            // A refusal arrives as an exception from wait, and it is the expected outcome in the
            // cases that are not allowed.
            written = false;
        }
        EXPECT_EQ(written, c.allowed);
        const QVariantMap after = stored(u"users"_s, uid);
        if (c.allowed) {
            for (auto it = c.write.begin(); it != c.write.end(); ++it)
                EXPECT_EQ(after.value(it.key()), it.value().toVariant()) << it.key().toStdString();
        } else {
            // A refused write must leave no part behind: in the case that adds a role to a correct
            // list, the list is not stored either.
            EXPECT_EQ(after, before);
        }
        wait(AuthService::signOut());
    }
}

} // namespace
