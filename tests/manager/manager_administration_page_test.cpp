// The manager's administration hub of one school against the stand-in: its six cards and the
// screens they open, and the content-submission card following the school's lock and its waiting
// requests live.
#include "timetables/teacher_submission_fixture.h"

#include "investor/investor_success_rates_page.h"
#include "manager/manager_administration_page.h"
#include "pages/placeholder_page.h"
#include "timetables/manager_teacher_submission_control_page.h"
#include "ui/norvo_navigator.h"
#include "widget_input.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>

namespace {

// Drives the manager's administration hub of one school through a real navigator, reading what its
// cards show and what they open. A test seeds its data, signs a manager in and calls openHub,
// which builds the window that the other helpers read. openFrom and back move between the hub and
// a card's screen and wait for the animation to end, so that the next tap meets a page at rest.
// The hub stays alive beneath an opened screen, and its submission card goes on following the
// stored data.
class AdministrationHubTest : public TeacherSubmissionTest
{
protected:
    ManagerAdministrationPage *openHub(const QString &schoolId = u"s1"_s, const QString &schoolName = u"النور"_s)
    {
        navigator = new NorvoNavigator;
        // The window owns the navigator; the member navigator is a plain pointer to the same
        // object and is valid as long as the window keeps it.
        window.reset(navigator);
        window->resize(700, 1100);
        // An empty page lies below the hub, so the hub is not the navigator's first page.
        navigator->push(new QWidget);
        hub = new ManagerAdministrationPage(schoolId, schoolName);
        navigator->push(hub);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return !navigator->isAnimating(); }));
        return hub;
    }

    TeacherSubmissionControlCard *card() const
    {
        // Found anew at each call, so a poll sees the present card; null once the hub is gone.
        return hub ? hub->findChild<TeacherSubmissionControlCard *>(u"teacherSubmissionControlCard"_s) : nullptr;
    }

    QString subtitle() const { return shownText(card(), u"teacherSubmissionControlCardSubtitle"_s); }
    QString counter() const { return shownText(card(), u"teacherSubmissionControlCardCounter"_s); }

    // Taps the widget and waits for the pushed screen to settle on top.
    QWidget *openFrom(QWidget *tapped)
    {
        // Noted before the tap: a new page is told by the top being another widget than this one.
        QWidget *before = navigator->top();
        tap(tapped);
        // On a timeout the test is marked as failed, yet the function goes on and returns whatever
        // is on top, so callers check the page they get.
        EXPECT_TRUE(waitUntil([&] { return navigator->top() != before && !navigator->isAnimating(); }));
        return navigator->top();
    }

    void back()
    {
        navigator->pop();
        EXPECT_TRUE(waitUntil([&] { return navigator->top() == hub && !navigator->isAnimating(); }));
    }

    NorvoNavigator *navigator = nullptr;
    QPointer<ManagerAdministrationPage> hub;
};

// Each card: its title, subtitle and the screen it opens with its arguments.
struct HubCard
{
    // Name of the widget that is tapped, which for the submission card is the tap area within it.
    QString objectName;
    QString title;
    QString subtitle;
    QString target;
    // Property names of the opened screen with the values expected; empty where the school is read
    // from the screen's own getter.
    QVariantMap arguments;
};

TEST_F(AdministrationHubTest, ShowsTheSixCardsInOrderAndEachOpensItsScreen)
{
    managerOf(u"h_manager"_s, {u"s1"_s});
    signIn(u"h_manager"_s);
    openHub();
    EXPECT_EQ(shownText(hub, u"managerAdministrationTitle"_s), u"الإدارة"_s);

    const QList<HubCard> cards{
        {u"managerAdministrationSchoolContact"_s, u"بيانات التواصل للمدرسة"_s,
         u"تعديل أرقام الحسابات والشكاوى والاستعلامات الخاصة بهذه المدرسة"_s, u"managerSchoolContactPage"_s,
         {{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s}}},
        {u"managerAdministrationDistinguishedStudents"_s, u"طلابنا المتميزون"_s, u"إضافة الطلاب المتميزين وصورهم ومعدلاتهم"_s,
         u"managerDistinguishedStudentsPage"_s, {{u"schoolId"_s, u"s1"_s}}},
        {u"managerAdministrationSuccessRates"_s, u"نسب النجاح"_s, u"نسب النجاح للمدرسين والمواد وحقول الدرجات"_s,
         u"investorSuccessRatesPage"_s, {{u"schoolIds"_s, QStringList{u"s1"_s}}}},
        {u"managerAdministrationSubjectsActivity"_s, u"نشاط المواد"_s, u"عرض التحاضير والكوزات والامتحانات المنجزة"_s,
         u"managerSubjectsActivityPage"_s, {{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s}}},
        {u"teacherSubmissionControlCardTapArea"_s, u"إرسال التحضير والكوز"_s, u"مفتوح لجميع المدرسين"_s,
         u"managerTeacherSubmissionControlPage"_s, {}},
        {u"managerAdministrationTeacherAttendance"_s, u"حضور المدرسين"_s, u"تسجيل حاضر أو غائب ومراجعة سجل كل مدرس"_s,
         u"managerTeacherAttendancePage"_s, {{u"schoolId"_s, u"s1"_s}}},
    };

    // The cards' order down the list.
    QList<int> positions;
    for (const HubCard &c : cards) {
        auto *shown = hub->findChild<DovraneWatermarkCard *>(c.objectName);
        ASSERT_NE(shown, nullptr) << c.objectName.toStdString();
        // Measured in the hub's coordinates: a widget's own y counts from its parent, and the
        // cards need not share one.
        positions << shown->mapTo(hub, QPoint(0, 0)).y();
    }
    // Equal heights count as sorted; what fails is a card that stands above one listed before it.
    EXPECT_TRUE(std::is_sorted(positions.cbegin(), positions.cend())) << "cards in the hub's order";

    for (const HubCard &c : cards) {
        SCOPED_TRACE(c.objectName.toStdString());
        auto *shown = hub->findChild<DovraneWatermarkCard *>(c.objectName);
        // The texts of the submission card are named after the card and not after its tap area:
        // teacherSubmissionControlCardTitle, not teacherSubmissionControlCardTapAreaTitle.
        const QString prefix = c.objectName == u"teacherSubmissionControlCardTapArea"_s ? u"teacherSubmissionControlCard"_s
                                                                                        : c.objectName;
        EXPECT_EQ(shownText(shown, prefix + u"Title"_s), c.title);
        // The subtitle is waited for, since that of the submission card follows the school's
        // stored state.
        ASSERT_TRUE(waitUntil([&] { return shownText(shown, prefix + u"Subtitle"_s) == c.subtitle; }))
            << shownText(shown, prefix + u"Subtitle"_s).toStdString();
        QWidget *target = openFrom(shown);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->objectName(), c.target);
        // A property that the screen lacks reads as an invalid value, which differs from the
        // expected one, so a missing argument fails here.
        for (auto it = c.arguments.cbegin(); it != c.arguments.cend(); ++it)
            EXPECT_EQ(target->property(it.key().toUtf8().constData()), it.value()) << it.key().toStdString();
        // An object name does not tell the class, so the cast shows that no other widget is
        // carrying the name.
        if (c.target == u"investorSuccessRatesPage"_s)
            EXPECT_NE(qobject_cast<InvestorSuccessRatesPage *>(target), nullptr) << "the real success rates screen";
        if (auto *control = qobject_cast<ManagerTeacherSubmissionControlPage *>(target))
            EXPECT_EQ(control->schoolId(), u"s1"_s);
        // The next round needs the hub on top again, as its card is tapped there.
        back();
    }
}

// The card over a closed school with a number of waiting requests.
struct WaitingCount
{
    // Pending, unread requests to seed; also the number the card must report.
    int count;
    // Text of the counter: empty for no request, capped above 99.
    QString counter;
    QString subtitle;
};

class AdministrationHubCount : public AdministrationHubTest, public ::testing::WithParamInterface<WaitingCount> {};

TEST_P(AdministrationHubCount, ShowsTheCounterAndSubtitleOfTheWaitingRequests)
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}, {TeacherSubmissionControlService::kSwitchField, false}});
    // No isRead field is written, and such a request counts as unread. A count of 0 seeds none
    // here and leaves just the two records below, which must not count.
    for (int i = 0; i < GetParam().count; ++i)
        seedRequest(u"r"_s + QString::number(i), {{u"status"_s, u"pending"_s}, {u"teacherId"_s, u"t1"_s}});
    // Neither a decided nor a read request counts.
    seedRequest(u"r_decided"_s, {{u"status"_s, u"approved"_s}, {u"teacherId"_s, u"t1"_s}});
    // Still pending, but read: with a count of 1 the store holds r0, the decided request and this
    // one, and the card must show 1.
    seedRequest(u"r_read"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, u"t1"_s}, {u"isRead"_s, true}});
    managerOf(u"h_manager"_s, {u"s1"_s});
    signIn(u"h_manager"_s);
    openHub();
    // The lock and the requests are separate data, so the wait covers both: the closed state and
    // the subtitle that carries the number.
    ASSERT_TRUE(waitUntil([&] { return !card()->isOpen() && subtitle() == GetParam().subtitle; }))
        << subtitle().toStdString();
    // The number itself is not capped: for 100 requests unreadCount() is 100 and the subtitle
    // names 100, while the counter reads 99+.
    EXPECT_EQ(card()->unreadCount(), GetParam().count);
    EXPECT_EQ(counter(), GetParam().counter);
    EXPECT_NE(card()->findChild<QWidget *>(u"teacherSubmissionControlCardBadgeClosed"_s), nullptr);
    EXPECT_FALSE(find<QCheckBox>(card(), u"teacherSubmissionControlCardSwitch"_s)->isChecked());
}

// 0 has a subtitle of its own without a number; 99 and 100 are the two sides of the cap. The last
// argument names each case after its count, which works because gtest wants unique names and the
// counts differ.
INSTANTIATE_TEST_SUITE_P(Counts, AdministrationHubCount, ::testing::Values(
    WaitingCount{0, QString(), u"موقوف • يحتاج المدرس موافقة الإدارة"_s},
    WaitingCount{1, u"1"_s, u"موقوف • 1 طلب بانتظارك"_s},
    WaitingCount{99, u"99"_s, u"موقوف • 99 طلب بانتظارك"_s},
    WaitingCount{100, u"99+"_s, u"موقوف • 100 طلب بانتظارك"_s}),
    [](const auto &info) { return std::to_string(info.param.count); });

TEST_F(AdministrationHubTest, TheSwitchClosesAndOpensTheLockLiveWhileTheCounterStays)
{
    // The test writes no switch field, so the card starts out open although a request is waiting.
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, u"t1"_s}});
    managerOf(u"h_manager"_s, {u"s1"_s});
    signIn(u"h_manager"_s);
    openHub();
    auto *toggle = find<QCheckBox>(card(), u"teacherSubmissionControlCardSwitch"_s);
    ASSERT_TRUE(waitUntil([&] { return counter() == u"1"_s; }));
    EXPECT_EQ(subtitle(), u"مفتوح لجميع المدرسين"_s) << "a record without the field is open";
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_NE(card()->findChild<QWidget *>(u"teacherSubmissionControlCardBadgeOpen"_s), nullptr);

    tapCheckBox(toggle);
    EXPECT_EQ(navigator->top(), hub) << "the switch does not open the screen";
    ASSERT_TRUE(waitForSnack(u"تم إيقاف إرسال التحضير والكوز حتى موافقة الإدارة."_s));
    // The waiting request now appears in the subtitle too; while the lock was open the same
    // request showed in the counter alone.
    ASSERT_TRUE(waitUntil([&] { return subtitle() == u"موقوف • 1 طلب بانتظارك"_s; })) << subtitle().toStdString();
    EXPECT_FALSE(toggle->isChecked());
    // A stored false is expected, not a removed field: an absent one would read as an invalid
    // value and differ.
    EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(TeacherSubmissionControlService::kSwitchField), QVariant(false));

    tapCheckBox(toggle);
    ASSERT_TRUE(waitForSnack(u"تم فتح إرسال التحضير والكوز لجميع المدرسين."_s));
    ASSERT_TRUE(waitUntil([&] { return subtitle() == u"مفتوح لجميع المدرسين"_s; }));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(counter(), u"1"_s) << "the counter stays until the requests are read";
}

TEST_F(AdministrationHubTest, AManagerOfAnotherSchoolIsRefusedAndTheSwitchStays)
{
    // This manager has s2, while openHub opens s1 by default.
    managerOf(u"h_other"_s, {u"s2"_s});
    signIn(u"h_other"_s);
    openHub();
    auto *toggle = find<QCheckBox>(card(), u"teacherSubmissionControlCardSwitch"_s);
    tapCheckBox(toggle);
    EXPECT_EQ(snackStartingWith(u"تعذر تغيير حالة الإرسال: "_s),
              u"تعذر تغيير حالة الإرسال: لا تملك صلاحية إدارة إرسال التحضير والكوز لهذه المدرسة"_s);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(subtitle(), u"مفتوح لجميع المدرسين"_s);
    // Not even true may be written: after the refusal the record must still be without the field.
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(TeacherSubmissionControlService::kSwitchField));
}

TEST_F(AdministrationHubTest, OpeningTheControlScreenZeroesTheCounter)
{
    // Closed from the start, so the subtitle names the waiting requests and its change shows when
    // they are read.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}, {TeacherSubmissionControlService::kSwitchField, false}});
    seedRequest(u"r1"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, u"t1"_s}});
    seedRequest(u"r2"_s, {{u"status"_s, u"pending"_s}, {u"teacherId"_s, u"t1"_s}});
    managerOf(u"h_manager"_s, {u"s1"_s});
    signIn(u"h_manager"_s);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return counter() == u"2"_s; }));
    QWidget *control = openFrom(hub->findChild<DovraneWatermarkCard *>(u"teacherSubmissionControlCardTapArea"_s));
    ASSERT_NE(qobject_cast<ManagerTeacherSubmissionControlPage *>(control), nullptr);
    // Checked while the control screen still covers the hub: opening that screen is what brings
    // the number to 0, and the covered card must follow.
    ASSERT_TRUE(waitUntil([&] { return card()->unreadCount() == 0; }));
    back();
    // No further wait is needed, as the number reached 0 before going back. QString() compares
    // equal to an empty text.
    EXPECT_EQ(counter(), QString());
    EXPECT_EQ(subtitle(), u"موقوف • يحتاج المدرس موافقة الإدارة"_s);
}

} // namespace
