// The teacher's committee hub against the stand-in, as a signed-in teacher: the schools grouped from
// the profile's assignments with their committees, a school's page, its plans menu with the daily
// plan card following the committee's grant live, the unread badge, failed reads, and the screens
// each action opens.
#include "plans/teacher_committee_hub_page.h"

#include "committee/teacher_committee_inbox_page.h"
#include "plans/teacher_committee_hub_parts.h"
#include "plans/teacher_daily_plan_page.h"
#include "support/captured_log.h"
#include "support/ui_fixture.h"
#include "support/widget_input.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace teacher_committee_hub_page_test {

using Hub = TeacherCommitteeHubPage;
using Menu = TeacherCommitteeHubParts::_TeacherPlansMenuPage;
using SchoolPage = TeacherCommitteeHubParts::_TeacherSchoolCommitteePage;

const QString kHubPassword = u"hub-page-pass-1"_s;

// A section left out is still stored, as an empty string; the school page then shows the grade
// alone, without the bullet and section part.
QVariantMap hubAssignment(const QString &schoolId, const QString &schoolName, const QString &subject,
                          const QString &grade, const QString &section = {})
{
    return {{u"schoolId"_s, schoolId}, {u"schoolName"_s, schoolName}, {u"subject"_s, subject},
            {u"gradeName"_s, grade}, {u"sectionName"_s, section}};
}

// Sorted by label, the first two name s2 (one of them twice) and the third s1; the last has no school.
const QVariantList kHubAssignments{
    hubAssignment(u" s2 "_s, QString(), u"رياضيات"_s, u"الأول"_s, u"أ"_s),
    hubAssignment(u"s1"_s, u"مدرسة النور"_s, u"علوم"_s, u"الثاني"_s),
    hubAssignment(u" s2 "_s, QString(), u"رياضيات"_s, u"الأول"_s, u"أ"_s),
    hubAssignment(u"s2"_s, u"مدرسة الفجر"_s, u"عربي"_s, u"الثالث"_s),
    hubAssignment(u"  "_s, u"بلا مدرسة"_s, u"فنية"_s, u"الرابع"_s),
};

class CommitteeHubPageTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1200);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // Destroys the window before the base fixture is torn down, in the reverse order of SetUp,
        // so its pages are not left working through that step.
        window.reset();
        UiTest::TearDown();
    }

    // A teacher of s1 and s2 with those assignments, signed in; its profile.
    QVariantMap signInTeacher(QVariantList assignments = kHubAssignments)
    {
        // The account document needs JSON while the pages take variant maps, so the same
        // assignments are converted for the one and handed on unchanged to the other.
        QJsonArray stored;
        for (const QVariant &a : assignments)
            stored.append(QJsonObject::fromVariantMap(a.toMap()));
        teacherUid = seedAccount(u"hub.page.teacher"_s, kHubPassword,
                                 {{"role", "teacher"}, {"fullName", "مدرس اللجنة"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                                  {"assignments", stored}});
        signInAs(u"hub.page.teacher"_s, kHubPassword);
        // This map has no uid and no schoolIds. A page that needs the teacher's uid has to get it
        // from the signed-in account, and the schools shown come from the assignments alone.
        return {{u"fullName"_s, u"مدرس اللجنة"_s}, {u"assignments"_s, assignments}};
    }

    // Adds no name, so each test decides which name field a committee has. Flags are likewise
    // stored only when they are passed in.
    static void seedCommittee(const QString &id, QJsonObject profile)
    {
        profile.insert(u"role"_s, u"examCommittee"_s);
        profile.insert(u"uid"_s, id);
        StandIn::seedDocument(u"users"_s, id, profile);
    }

    // The committee's daily plan grant of the school to the teacher, kept in one message.
    void seedGrant(const QString &schoolId, const QJsonValue &enabled, const QString &id = {})
    {
        // With no id given, the document is named after school and teacher, so a second call for
        // the same school rewrites the first message and switches the grant. The enabled value is
        // a QJsonValue so that tests can also store text or a number there.
        StandIn::seedDocument(u"exam_committee_messages"_s, id.isEmpty() ? schoolId + u'_' + teacherUid : id,
                              {{"type", "dailyPlanAccess"}, {"recipientUid", teacherUid}, {"schoolId", schoolId},
                               {"enabled", enabled}, {"isRead", true}});
    }

    // The type is deduced from the argument, so the caller gets its page back without a cast. The
    // failure check is an EXPECT because a function that returns a value cannot use ASSERT.
    template <typename T = QWidget>
    T *pushAndSettle(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Taps the named control of the page and waits for a new screen on top.
    QWidget *tapAndWaitForTop(QWidget *page, const QString &name)
    {
        // Only a control that is shown will do, so a hidden card counts as missing. The null
        // return below keeps the tap from using it, and callers assert on the result.
        QWidget *control = findShown(page, name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        if (!control)
            return nullptr;
        // Taken before the tap, which may push at once. Waiting for exactly one more level means
        // that a tap opening two screens fails as well.
        const int before = window->depth();
        tap(control);
        EXPECT_TRUE(waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            << name.toStdString();
        // Returned as a plain widget; callers cast it with qobject_cast, which gives null when a
        // different kind of page has opened.
        return window->top();
    }

    void back()
    {
        const int before = window->depth();
        window->pop();
        // ASSERT leaves only this helper, so a failure here is recorded but the calling test
        // carries on from whatever screen is on top.
        ASSERT_TRUE(waitUntil([&] { return window->depth() == before - 1 && !window->isAnimating(); }));
    }

    // The shown texts of the labels of that name, in the page's order from top to bottom.
    static QStringList shownTexts(QWidget *root, const QString &name)
    {
        QList<QLabel *> labels;
        // Visibility is judged relative to the root, so labels hidden inside the page are skipped
        // even if the page itself is covered by another.
        for (QLabel *label : root->findChildren<QLabel *>(name))
            if (label->isVisibleTo(root))
                labels << label;
        // findChildren follows the object tree, not the screen, so the labels are ordered by their
        // height within the root. Labels at the same height have no fixed order, so use this for
        // names that appear once per row.
        std::sort(labels.begin(), labels.end(), [root](QLabel *a, QLabel *b) {
            return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
        });
        QStringList texts;
        for (QLabel *label : labels)
            texts << label->text();
        return texts;
    }

    std::unique_ptr<NorvoNavigator> window;
    QString teacherUid;
};

// --- The hub

TEST_F(CommitteeHubPageTest, SchoolsAreGroupedInFirstOccurrenceOrderAndNamedWithTheirCommittees)
{
    const QVariantMap profile = signInTeacher();
    // The three committees differ on purpose: c1 has no flags, c2 has only the name field, and c3
    // is closed to teachers. That leaves two open committees for s2 and none for s1.
    seedCommittee(u"c1"_s, {{"fullName", "لجنة الفجر"}, {"schoolIds", QJsonArray{"s2"}}});
    seedCommittee(u"c2"_s, {{"name", "لجنة ثانية"}, {"schoolIds", QJsonArray{"s2"}}, {"isActive", true}});
    seedCommittee(u"c3"_s, {{"fullName", "لجنة مغلقة"}, {"schoolIds", QJsonArray{"s1"}}, {"teacherPortalEnabled", false}});
    auto *hub = pushAndSettle(new Hub(profile));
    EXPECT_EQ(hub->property("profile").toMap(), profile);
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubTitle"_s), u"الخطة الشهرية ولجنة المتابعة"_s);
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubHeaderTitle"_s), u"مدارسي"_s);

    // Five assignments give two groups: the padded s2 ids are trimmed and join the plain one, s1
    // stands alone, and the id made of spaces is dropped.
    ASSERT_EQ(hub->schoolGroups().size(), 2) << "the assignment without a school is left out";
    EXPECT_EQ(hub->schoolGroups().at(0).schoolId, u"s2"_s);
    EXPECT_EQ(hub->schoolGroups().at(1).schoolId, u"s1"_s);
    // The s2 assignments that come first have no school name, so the group has to take its name
    // from the later one that does.
    EXPECT_EQ(shownTexts(hub, u"teacherCommitteeHubSchoolName"_s), (QStringList{u"مدرسة الفجر"_s, u"مدرسة النور"_s}));
    // The s2 group holds three assignments, two of them identical, so it counts 2; s1 has a single
    // one.
    EXPECT_EQ(shownTexts(hub, u"teacherCommitteeHubSchoolCount"_s),
              (QStringList{u"2 مادة / ارتباط"_s, u"1 مادة / ارتباط"_s})) << "the repeated assignment counts once";
    EXPECT_EQ(find<QWidget>(hub, u"teacherCommitteeHubEmpty"_s), nullptr);
    EXPECT_NE(findShown(hub, u"teacherCommitteeHubMessages"_s), nullptr);

    // The groups are there as soon as the hub is built, but committee names come from a read that
    // ends later, so they are checked only after it.
    ASSERT_TRUE(waitUntil([&] { return hub->isCommitteeReadDone(); }));
    QWidget *s2 = find<QWidget>(hub, u"teacherCommitteeHubSchool-s2"_s);
    QWidget *s1 = find<QWidget>(hub, u"teacherCommitteeHubSchool-s1"_s);
    ASSERT_TRUE(s1 && s2);
    // The first name comes from the fullName of c1 and the second from the name field of c2, which
    // has no fullName.
    EXPECT_EQ(shownText(s2, u"teacherCommitteeHubSchoolCommittees"_s), u"اللجنة: لجنة الفجر، لجنة ثانية"_s);
    EXPECT_EQ(shownText(s1, u"teacherCommitteeHubSchoolCommittees"_s), QString()) << "no committee open to teachers";
    saveScreenshot(window.get(), u"teacher_committee_hub"_s);

    // The school pages get the group, its name and its committees.
    auto *page = qobject_cast<SchoolPage *>(tapAndWaitForTop(hub, u"teacherCommitteeHubSchool-s2"_s));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->schoolId(), u"s2"_s);
    EXPECT_EQ(page->profile(), profile);
    EXPECT_EQ(shownText(page, u"teacherSchoolCommitteeTitle"_s), u"مدرسة الفجر"_s);
    EXPECT_EQ(shownText(page, u"teacherSchoolCommitteeName"_s), u"مدرسة الفجر"_s);
    EXPECT_EQ(shownText(page, u"teacherSchoolCommitteeLine"_s), u"اللجنة: لجنة الفجر، لجنة ثانية"_s);
    EXPECT_EQ(shownText(page, u"teacherSchoolCommitteeSubjectsHeading"_s), u"موادي في هذه المدرسة"_s);
    EXPECT_EQ(shownTexts(page, u"teacherSchoolSubjectTitle"_s), (QStringList{u"رياضيات"_s, u"عربي"_s}));
    // The first line joins grade and section; the second assignment has no section, so its grade
    // stands alone.
    EXPECT_EQ(shownTexts(page, u"teacherSchoolSubjectLine"_s), (QStringList{u"الأول • شعبة أ"_s, u"الثالث"_s}));
    saveScreenshot(window.get(), u"teacher_committee_hub_school"_s);
    back();

    page = qobject_cast<SchoolPage *>(tapAndWaitForTop(hub, u"teacherCommitteeHubSchool-s1"_s));
    ASSERT_NE(page, nullptr);
    // c3 does list s1, but its teacher flag is off, so the page gets no names and shows the line
    // for no active committee.
    EXPECT_TRUE(page->committeeNames().isEmpty());
    EXPECT_EQ(shownText(page, u"teacherSchoolCommitteeLine"_s), u"لا توجد لجنة امتحانية مفعلة حالياً"_s);
    EXPECT_NE(findShown(page, u"teacherSchoolCommitteePlans"_s), nullptr) << "the plans stay offered";
    EXPECT_NE(findShown(page, u"teacherSchoolCommitteeAnalysis"_s), nullptr);
}

TEST_F(CommitteeHubPageTest, WithoutAnyAssignmentOfASchoolTheHubSaysSoAndKeepsTheMessages)
{
    // One school id is null and the other a single space; neither may form a group, though the
    // first assignment does carry a school name.
    const QVariantMap profile = signInTeacher(
        {hubAssignment(QString(), u"مدرسة"_s, u"علوم"_s, u"الأول"_s), hubAssignment(u" "_s, QString(), u"فنية"_s, u"الثاني"_s)});
    auto *hub = pushAndSettle(new Hub(profile));
    EXPECT_TRUE(hub->schoolGroups().isEmpty());
    // Checked without a wait: with no school there is nothing to ask for, so the read has to count
    // as done already.
    EXPECT_TRUE(hub->isCommitteeReadDone()) << "no committee read without a school";
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubEmptyText"_s), u"لا توجد مواد مرتبطة بحسابك حالياً."_s);
    QWidget *inbox = tapAndWaitForTop(hub, u"teacherCommitteeHubMessages"_s);
    ASSERT_NE(qobject_cast<TeacherCommitteeInboxPage *>(inbox), nullptr);
    // The inbox takes the teacher's name from the profile that was given to the hub.
    EXPECT_EQ(qobject_cast<TeacherCommitteeInboxPage *>(inbox)->teacherName(), u"مدرس اللجنة"_s);
}

TEST_F(CommitteeHubPageTest, TheChatBadgeFollowsTheUnreadMessagesAndOpensTheInbox)
{
    const QVariantMap profile = signInTeacher();
    auto *hub = pushAndSettle(new Hub(profile));
    auto *chat = find<QToolButton>(hub, u"teacherCommitteeHubChat"_s);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->toolTip(), u"مراسلات اللجنة"_s);
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubChatBadge"_s), QString());

    for (int i = 0; i < 3; ++i)
        StandIn::seedDocument(u"exam_committee_messages"_s, u"m%1"_s.arg(i),
                              {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"isRead", false}});
    // The hub was open before these messages were written, so the count can reach 3 only by
    // following changes.
    ASSERT_TRUE(waitUntil([&] { return hub->unreadCount() == 3; }));
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubChatBadge"_s), u"3"_s);
    // The same id is written again, now as read, so the unread total goes from 3 to 2.
    StandIn::seedDocument(u"exam_committee_messages"_s, u"m0"_s,
                          {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"isRead", true}});
    ASSERT_TRUE(waitUntil([&] { return hub->unreadCount() == 2; }));
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubChatBadge"_s), u"2"_s);

    QWidget *inbox = tapAndWaitForTop(hub, u"teacherCommitteeHubChat"_s);
    ASSERT_NE(qobject_cast<TeacherCommitteeInboxPage *>(inbox), nullptr);
    EXPECT_EQ(qobject_cast<TeacherCommitteeInboxPage *>(inbox)->teacherName(), u"مدرس اللجنة"_s);
}

TEST_F(CommitteeHubPageTest, FailedReadsLeaveTheCardsUnnamedAndTheBadgeAway)
{
    const QVariantMap profile = signInTeacher();
    seedCommittee(u"c1"_s, {{"fullName", "لجنة الفجر"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
    StandIn::seedDocument(u"exam_committee_messages"_s, u"m1"_s,
                                   {{"type", "committeeChat"}, {"recipientUid", teacherUid}, {"isRead", false}});
    // Set up before the hub is built, so the lines its first reads write are captured.
    CapturedLog log;
    // Placed after sign-in and seeding, so those are not affected, and before the hub is built.
    // The 50 failures far exceed the two reads looked for here, so a read that is tried again
    // fails too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    auto *hub = pushAndSettle(new Hub(profile));
    // The read counts as done after a failure as well; done means finished, not that names were
    // found.
    ASSERT_TRUE(waitUntil([&] { return hub->isCommitteeReadDone(); }));
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"TeacherCommitteeHubPage: unread count:"_s); }));
    EXPECT_TRUE(log.contains(u"TeacherCommitteeHubPage: committees:"_s));
    // School names survive the failed reads because they come from the profile, not from the
    // documents.
    EXPECT_EQ(shownTexts(hub, u"teacherCommitteeHubSchoolName"_s), (QStringList{u"مدرسة الفجر"_s, u"مدرسة النور"_s}));
    EXPECT_TRUE(shownTexts(hub, u"teacherCommitteeHubSchoolCommittees"_s).isEmpty());
    EXPECT_EQ(shownText(hub, u"teacherCommitteeHubChatBadge"_s), QString());
}

// --- The plans menu and its daily plan card

TEST_F(CommitteeHubPageTest, TheDailyCardFollowsTheGrantWhileTheMenuIsOpen)
{
    const QVariantMap profile = signInTeacher();
    auto *hub = pushAndSettle(new Hub(profile));
    tapAndWaitForTop(hub, u"teacherCommitteeHubSchool-s1"_s);
    auto *menu = qobject_cast<Menu *>(tapAndWaitForTop(window->top(), u"teacherSchoolCommitteePlans"_s));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shownText(menu, u"teacherPlansMenuTitle"_s), u"الخطة - مدرسة النور"_s);
    // The wait tells an answer without a grant from no answer yet. Without it, the check that the
    // card is missing would pass before anything had been read.
    ASSERT_TRUE(waitUntil([&] { return menu->deliveries() > 0; })) << "the first delivery";
    EXPECT_EQ(findShown(menu, u"teacherPlansMenuDaily"_s), nullptr) << "no grant yet";

    seedGrant(u"s1"_s, true);
    ASSERT_TRUE(waitUntil([&] { return findShown(menu, u"teacherPlansMenuDaily"_s) != nullptr; }));
    EXPECT_EQ(shownText(findShown(menu, u"teacherPlansMenuDaily"_s), u"schoolActionTitle"_s), u"الخطة اليومية"_s);
    saveScreenshot(window.get(), u"teacher_committee_plans_menu"_s);
    // Rewrites the s1 grant message in place, so the menu sees the value change and not a second
    // message.
    seedGrant(u"s1"_s, false);
    ASSERT_TRUE(waitUntil([&] { return findShown(menu, u"teacherPlansMenuDaily"_s) == nullptr; }));
    seedGrant(u"s1"_s, true);
    ASSERT_TRUE(waitUntil([&] { return menu->isDailyPlanGranted(); }));

    // A grant for another school changes nothing here; the next delivery still shows the card.
    const int before = menu->deliveries();
    seedGrant(u"s2"_s, false);
    // The higher count shows that the menu has handled the message for s2. Checking the card at
    // once could pass simply because the message had not arrived.
    ASSERT_TRUE(waitUntil([&] { return menu->deliveries() > before; }));
    EXPECT_NE(findShown(menu, u"teacherPlansMenuDaily"_s), nullptr);
}

struct HubGrantCase
{
    // Used as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    QString schoolId;
    // Kept as a JSON value, not a bool, so that a case can hold text or a number that a loose
    // conversion would take for true.
    QJsonValue enabled;
};

void PrintTo(const HubGrantCase &c, std::ostream *os) { *os << c.name; }

class CommitteeHubGrantRefused : public CommitteeHubPageTest, public ::testing::WithParamInterface<HubGrantCase> {};

TEST_P(CommitteeHubGrantRefused, ShowsNoDailyCard)
{
    const QVariantMap profile = signInTeacher();
    // A fixed id is enough, as each case stores a single message.
    seedGrant(GetParam().schoolId, GetParam().enabled, u"grant"_s);
    // The menu is built directly, with an empty assignment list, since the grant depends on the
    // messages and the school id alone.
    auto *menu = pushAndSettle(new Menu(profile, u"s1"_s, u"مدرسة النور"_s, {}));
    ASSERT_TRUE(waitUntil([&] { return menu->deliveries() > 0; }));
    EXPECT_FALSE(menu->isDailyPlanGranted());
    EXPECT_EQ(findShown(menu, u"teacherPlansMenuDaily"_s), nullptr);
}

// A grant needs the JSON value true for the menu's own school: true for s2, the text true, the
// number 1 and false are all refused for s1.
INSTANTIATE_TEST_SUITE_P(Grants, CommitteeHubGrantRefused,
                         ::testing::Values(HubGrantCase{"AnotherSchool", u"s2"_s, true},
                                           HubGrantCase{"EnabledAsText", u"s1"_s, u"true"_s},
                                           HubGrantCase{"EnabledAsNumber", u"s1"_s, 1},
                                           HubGrantCase{"EnabledFalse", u"s1"_s, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommitteeHubDailyGrant, TheLastGrantMessageOfTheSchoolDecides)
{
    // The enabled value is a QVariant so that the last case can pass text in place of a bool.
    const auto grant = [](const QString &school, const QVariant &enabled) {
        return QVariantMap{{u"type"_s, u"dailyPlanAccess"_s}, {u"schoolId"_s, school}, {u"enabled"_s, enabled}};
    };
    // It names the right school and has enabled set to true, so its type alone must rule it out.
    const QVariantMap chat{{u"type"_s, u"committeeChat"_s}, {u"schoolId"_s, u"s1"_s}, {u"enabled"_s, true}};
    struct Case { const char *name; QList<QVariantMap> messages; bool granted; };
    const Case cases[] = {
        {"none", {}, false},
        {"a chat message is no grant", {chat}, false},
        {"on then off", {grant(u"s1"_s, true), grant(u"s1"_s, false)}, false},
        {"off then on", {grant(u"s1"_s, false), grant(u"s1"_s, true)}, true},
        {"another school's later message", {grant(u"s1"_s, true), grant(u"s2"_s, false)}, true},
        {"a later text true", {grant(u"s1"_s, true), grant(u"s1"_s, u"true"_s)}, false},
    };
    // Each list is judged for s1, and its last grant for that school wins. A later message for s2
    // is passed over, so the earlier true stands, while a later text value does count as the last
    // word and refuses the grant.
    for (const Case &c : cases)
        EXPECT_EQ(Menu::dailyPlanGranted(c.messages, u"s1"_s), c.granted) << c.name;
}

// --- Where the actions lead

TEST_F(CommitteeHubPageTest, EachActionOpensItsScreenWithTheSchoolsArguments)
{
    const QVariantMap profile = signInTeacher();
    // Seeded before any screen opens, so the plans menu finds the grant already there.
    seedGrant(u"s2"_s, true);
    auto *hub = pushAndSettle(new Hub(profile));
    QWidget *school = tapAndWaitForTop(hub, u"teacherCommitteeHubSchool-s2"_s);
    ASSERT_NE(school, nullptr);
    // Index 0 is s2, the first group, whose card was tapped above. The list is a copy and serves
    // below as the expected argument.
    const QList<QVariantMap> assignments = hub->schoolGroups().at(0).assignments;
    ASSERT_EQ(assignments.size(), 2);

    QWidget *analysis = tapAndWaitForTop(school, u"teacherSchoolCommitteeAnalysis"_s);
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->objectName(), u"examCommitteeAnalysisPage"_s);
    // One trimmed id, so the analysis covers the school that was opened and not every school of
    // the teacher.
    EXPECT_EQ(analysis->property("schoolIds").toStringList(), QStringList{u"s2"_s});
    EXPECT_EQ(analysis->property("teacherUid").toString(), teacherUid);
    EXPECT_EQ(analysis->property("title").toString(), u"تحليل خطتي - مدرسة الفجر"_s);
    back();

    auto *menu = qobject_cast<Menu *>(tapAndWaitForTop(school, u"teacherSchoolCommitteePlans"_s));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->schoolId(), u"s2"_s);
    // The daily card appears only after a delivery, so it is waited for here and can be tapped at
    // the end without another wait.
    ASSERT_TRUE(waitUntil([&] { return findShown(menu, u"teacherPlansMenuDaily"_s) != nullptr; }));

    // The annual and monthly screens keep their arguments (as properties while they are placeholders).
    struct Case { const char *card; const char *page; };
    for (const Case c : {Case{"teacherPlansMenuAnnual", "teacherAnnualSchoolPage"},
                         Case{"teacherPlansMenuMonthly", "teacherMonthlyRequestsSchoolPage"}}) {
        // Adds the card's name to each failure in this round, including those raised inside the
        // helpers, which otherwise would not show which round failed.
        SCOPED_TRACE(c.card);
        QWidget *page = tapAndWaitForTop(menu, QString::fromLatin1(c.card));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page));
        // An unset property gives an invalid variant, so a page that does not carry these
        // properties is checked by its object name alone.
        if (page->property("schoolId").isValid()) {
            EXPECT_EQ(page->property("schoolId").toString(), u"s2"_s);
            EXPECT_EQ(page->property("schoolName").toString(), u"مدرسة الفجر"_s);
            EXPECT_EQ(page->property("profile").toMap(), profile);
            EXPECT_EQ(page->property("assignments").value<QList<QVariantMap>>(), assignments);
        }
        // Returns to the same menu, which the next round and the daily plan step both tap again.
        back();
    }

    auto *daily = qobject_cast<TeacherDailyPlanPage *>(tapAndWaitForTop(menu, u"teacherPlansMenuDaily"_s));
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->schoolId(), u"s2"_s);
}

} // namespace teacher_committee_hub_page_test
