// Linking a manager account to a school from the administrator's user management, against the
// stand-in as the administrator: the lists the save writes, the choice it needs, its failure, the
// school list and the way there.
#include "teachers_screen_fixture.h"

#include "manager/link_manager_school_page.h"
#include "system_admin/system_admin_home_page.h"
#include "widget_input.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

// Checks the page that links a manager account to a school, from the name it shows to the lists it
// writes in the user's record. The usual path is: sign in as the administrator, seed the manager,
// open the page, choose a school, save, then read the stored record back. The fixture's helpers
// work through the shared page pointer, so a test sets it, by openLink or by hand, before choosing
// or saving. The last test reaches the same page through the administrator's own screens.
TEST(ManagerLinkName, IsTheFullNameElseTheNameElseAFallback)
{
    struct Case { QVariantMap row; QString name; };
    // The second row holds fullName as an explicit null, not as a missing key, and still falls
    // through to name; the third is an empty row, which gives the fallback.
    const Case cases[] = {
        {{{u"fullName"_s, u"أمين"_s}, {u"name"_s, u"ب"_s}}, u"أمين"_s},
        {{{u"fullName"_s, QVariant::fromValue(nullptr)}, {u"name"_s, u"بشير"_s}}, u"بشير"_s},
        {{}, u"مدير مدرسة"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkManagerSchoolPage::managerName(c.row), c.name);
}

// Seeds four schools for each test and holds the steps the tests share. The helpers that return a
// value report trouble with EXPECT or ADD_FAILURE, as gtest's ASSERT macros need a function that
// returns void.
class LinkManagerTest : public TeachersScreenTest
{
protected:
    void SetUp() override
    {
        TeachersScreenTest::SetUp();
        // The four records cover the edge cases: s1 and s4 share one name, s2 has an empty
        // location, s3 has no name and s4 has no location.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "النور"}, {"location", "دمشق"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "الأمل"}, {"location", ""}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"location", "حلب"}});
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", "النور"}});
    }

    // The manager's stored document with the row's lists over its fixed fields.
    QJsonObject seedManager(const QJsonObject &lists)
    {
        // schoolId and schoolName hold values that belong to none of the seeded schools, so a save
        // that touched them would show when the stored record is compared.
        QJsonObject row{{"role", "manager"}, {"fullName", "مدير النور"}, {"schoolId", "old"}, {"schoolName", "القديمة"},
                        {"email", "m1@dovrane.school"}};
        for (auto it = lists.begin(); it != lists.end(); ++it)
            row.insert(it.key(), it.value());
        StandIn::seedDocument(u"users"_s, u"m1"_s, row);
        return row;
    }

    // Returns after the save button has appeared, since chooseSchool() and save() look up their
    // widgets without waiting for them.
    LinkManagerSchoolPage *openLink(const QJsonObject &row)
    {
        // _documentId goes into this copy; the caller's row stays equal to the stored record and
        // can be compared with it later.
        QVariantMap map = row.toVariantMap();
        map.insert(u"_documentId"_s, u"m1"_s);
        page = open(new LinkManagerSchoolPage(u"m1"_s, map));
        EXPECT_TRUE(waitUntil([&] { return find<QPushButton>(page, u"linkManagerSave"_s) != nullptr; }));
        return page;
    }

    // Index of the school's card, by the school ids in the order shown.
    QStringList shownIds() const
    {
        QStringList ids;
        // The loop ends at the first number without a radio button, so the cards must be numbered
        // from 0 without gaps. A place in the list is then also the number in the card's widget
        // names; no cards give an empty list.
        for (int i = 0;; ++i) {
            auto *radio = find<QRadioButton>(page, u"linkManagerSchool_"_s + QString::number(i));
            if (!radio)
                return ids;
            ids << radio->property("schoolId").toString();
        }
    }

    // Turns the id into a card number and clicks that card: with the four seeded schools s2 stands
    // at 1, so linkManagerSchool_1 is clicked. True once both the page and the card show the
    // choice.
    bool chooseSchool(const QString &id)
    {
        const int index = int(shownIds().indexOf(id));
        if (index < 0) {
            ADD_FAILURE() << "no card of " << id.toStdString();
            return false;
        }
        const QString name = u"linkManagerSchool_"_s + QString::number(index);
        find<QRadioButton>(page, name)->click();
        // The list is drawn again around the choice; the earlier cards go on the next turn.
        return waitUntil([&] {
            // Looked up again at each poll: the redraw replaces the cards, so a pointer taken
            // before the click could point to a deleted one.
            auto *card = find<QWidget>(page, u"linkManagerSchoolCard_"_s + QString::number(index));
            return page->chosenSchoolId() == id && card && card->property("chosen").toBool();
        });
    }

    // Presses save; true once the save has ended.
    bool save()
    {
        bool finished = false;
        // Connected before the click, so that a save that ends within the click itself is still
        // seen.
        const auto connection =
            QObject::connect(page, &LinkManagerSchoolPage::saveFinished, page, [&] { finished = true; });
        find<QPushButton>(page, u"linkManagerSave"_s)->click();
        const bool done = waitUntil([&] { return finished; });
        // A successful save closes the page, which may be deleted by now; the QPointer is null
        // then and the connection has gone with it. If the page lives on, the connection must go,
        // since the lambda writes to a local of this call.
        if (page)
            QObject::disconnect(connection);
        // Tells that the save ended, not that it succeeded: the tests without a choice and with a
        // failing request expect true as well.
        return done;
    }

    QPointer<LinkManagerSchoolPage> page;
};

// One save: the lists before it, the school chosen, and the lists expected after it.
struct LinkCase
{
    const char *label;
    QJsonObject lists; // schoolIds / schoolNames of the manager's row
    QString school;
    QStringList ids;
    QStringList names;
};

class LinkManagerSave : public LinkManagerTest, public ::testing::WithParamInterface<LinkCase> {};

// The two lists are merged apart from each other: each gets the new value if it lacks it, so they
// need not have the same length afterwards.
TEST_P(LinkManagerSave, AddsTheSchoolToEachListOnItsOwnAndCloses)
{
    const LinkCase &c = GetParam();
    signInAsAdmin();
    const QJsonObject row = seedManager(c.lists);
    openLink(row);
    ASSERT_TRUE(chooseSchool(c.school));
    ASSERT_TRUE(save());
    EXPECT_TRUE(waitForSnack(u"تم ربط المدير بالمدرسة"_s));
    // One page left means that the link page has been popped; the depth is 2 while it is open.
    EXPECT_TRUE(waitUntil([&] { return navigator()->depth() == 1; }));

    // The qualified name is needed: within its own initializer the variable stored already hides
    // the method of that name.
    const QVariantMap stored = TeachersScreenTest::stored(u"users"_s, u"m1"_s);
    EXPECT_EQ(stored.value(u"schoolIds"_s).toStringList(), c.ids);
    EXPECT_EQ(stored.value(u"schoolNames"_s).toStringList(), c.names);
    // The seeded record has no updatedAt, so a text here was written by the save. Its value
    // depends on the clock, hence the check for presence alone.
    EXPECT_FALSE(stored.value(u"updatedAt"_s).toString().isEmpty());
    // Everything else stays as it was.
    for (const QString &key : {u"role"_s, u"schoolId"_s, u"schoolName"_s, u"fullName"_s, u"email"_s})
        EXPECT_EQ(stored.value(key), row.value(key).toVariant()) << key.toStdString();
}

// Order counts, as the lists are compared item by item: with blank values the ids "", " ", s1, s1
// become "", " ", s1, s2, the repeat dropped and the new id last. Choosing s4 adds its id but no
// name, since s1 has already brought the same one, so two ids stand beside one name. A value that
// is not a list is treated as an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkManagerSave,
    ::testing::Values(
        LinkCase{"a school already linked leaves both lists",
                 {{"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"النور"}}}, u"s1"_s, {u"s1"_s}, {u"النور"_s}},
        LinkCase{"a school already linked adds only its missing name",
                 {{"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{}}}, u"s1"_s, {u"s1"_s}, {u"النور"_s}},
        LinkCase{"without schoolIds only the chosen school", {}, u"s2"_s, {u"s2"_s}, {u"الأمل"_s}},
        LinkCase{"schoolIds and schoolNames that are not lists",
                 {{"schoolIds", "s1"}, {"schoolNames", "النور"}}, u"s2"_s, {u"s2"_s}, {u"الأمل"_s}},
        LinkCase{"blank values stay, repeats go",
                 {{"schoolIds", QJsonArray{"", " ", "s1", "s1"}}, {"schoolNames", QJsonArray{"", "النور", "النور"}}},
                 u"s2"_s, {u""_s, u" "_s, u"s1"_s, u"s2"_s}, {u""_s, u"النور"_s, u"الأمل"_s}},
        LinkCase{"a name already present stands for two schools",
                 {{"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"النور"}}}, u"s4"_s,
                 {u"s1"_s, u"s4"_s}, {u"النور"_s}},
        LinkCase{"a school without a name is written with the shown title",
                 {{"schoolIds", QJsonArray{"s1"}}, {"schoolNames", QJsonArray{"النور"}}}, u"s3"_s,
                 {u"s1"_s, u"s3"_s}, {u"النور"_s, u"مدرسة بدون اسم"_s}}));

// The names decide the order: s3 has none, s2 comes before s1 and s4 at the third letter, and of
// the two equal names s1 is expected first.
TEST_F(LinkManagerTest, TheSchoolsAreListedByNameWithTheLinkedOnesMarked)
{
    signInAsAdmin();
    // Linked by id alone: s1 has the same name as s4 but must not be marked.
    const QJsonObject row = seedManager({{"schoolIds", QJsonArray{"s4"}}});
    openLink(row);
    // Plain character order: a school without a name sorts as the empty text.
    ASSERT_EQ(shownIds(), (QStringList{u"s3"_s, u"s2"_s, u"s1"_s, u"s4"_s}));
    EXPECT_EQ(shownText(page, u"linkManagerName"_s), u"مدير النور"_s);
    EXPECT_EQ(shownText(page, u"linkManagerSchoolTitle_0"_s), u"مدرسة بدون اسم"_s);
    EXPECT_EQ(shownText(page, u"linkManagerSchoolLocation_0"_s), u"الموقع: حلب"_s);
    EXPECT_EQ(find<QWidget>(page, u"linkManagerSchoolLocation_1"_s), nullptr); // an empty location
    EXPECT_EQ(shownText(page, u"linkManagerSchoolLocation_2"_s), u"الموقع: دمشق"_s);
    for (int i = 0; i < 4; ++i) {
        const bool linked = i == 3;
        EXPECT_EQ(find<QWidget>(page, u"linkManagerSchoolLinked_"_s + QString::number(i)) != nullptr, linked) << i;
        EXPECT_EQ(find<QWidget>(page, u"linkManagerSchoolIcon_"_s + QString::number(i))->property("linked").toBool(), linked);
        // Nothing is chosen at the start, the linked school neither.
        EXPECT_FALSE(find<QRadioButton>(page, u"linkManagerSchool_"_s + QString::number(i))->isChecked());
    }
    // Chosen and linked are separate marks: choosing s2 marks card 1 as chosen, while card 3, the
    // linked one, stays unchosen.
    ASSERT_TRUE(chooseSchool(u"s2"_s));
    EXPECT_TRUE(find<QWidget>(page, u"linkManagerSchoolCard_1"_s)->property("chosen").toBool());
    EXPECT_FALSE(find<QWidget>(page, u"linkManagerSchoolCard_3"_s)->property("chosen").toBool());
}

TEST_F(LinkManagerTest, SavingWithoutAChoiceAsksForASchoolAndWritesNothing)
{
    signInAsAdmin();
    const QJsonObject row = seedManager({{"schoolIds", QJsonArray{"s1"}}});
    openLink(row);
    // The page reports an end even when it has nothing to write, so save() is true here too.
    ASSERT_TRUE(save());
    EXPECT_TRUE(waitForSnack(u"اختر المدرسة أولاً"_s));
    EXPECT_EQ(navigator()->depth(), 2);
    // The whole record is compared, so an added field such as updatedAt would fail this as well.
    EXPECT_EQ(TeachersScreenTest::stored(u"users"_s, u"m1"_s), row.toVariantMap());
}

TEST_F(LinkManagerTest, AFailedSaveSaysSoAndKeepsTheScreenOpen)
{
    signInAsAdmin();
    const QJsonObject row = seedManager({{"schoolIds", QJsonArray{"s1"}}});
    openLink(row);
    ASSERT_TRUE(chooseSchool(u"s2"_s));
    // Armed after the list is loaded and a school chosen, so that the failure falls on the save
    // and not on opening the page.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    ASSERT_TRUE(save());
    // Read without waiting, so the message must be up by the time the save ends. The error's own
    // text follows the prefix, hence the check of the start alone.
    const QString bar = NorvoSnackBar::currentText(window.get());
    EXPECT_TRUE(bar.startsWith(u"حدث خطأ أثناء الربط: "_s)) << bar.toStdString();
    EXPECT_EQ(navigator()->depth(), 2);
    // The screen must allow another try: the saving state is over and the button is enabled under
    // its usual text.
    EXPECT_FALSE(page->isSaving());
    auto *button = find<QPushButton>(page, u"linkManagerSave"_s);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), u"حفظ الربط"_s);
    EXPECT_EQ(TeachersScreenTest::stored(u"users"_s, u"m1"_s), row.toVariantMap());
}

TEST_F(LinkManagerTest, WithoutSchoolsTheScreenSaysSo)
{
    signInAsAdmin();
    // SetUp seeds the schools for each test, so this one takes them away again before it opens the
    // page.
    for (const QString &id : {u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}) {
        StandIn::Request r;
        r.method = "DELETE";
        // The slash of the document path is encoded too: schools/s1 goes out as schools%2Fs1.
        r.path = u"/rest/v1/norvo_documents?path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(u"schools/"_s + id));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        // Whole-number division takes each status from 200 to 299 as success.
        ASSERT_EQ(StandIn::http(r).status / 100, 2);
    }
    // Opened without openLink, which would wait for the save button; here the message is the thing
    // to wait for.
    page = open(new LinkManagerSchoolPage(u"m1"_s, {}));
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"linkManagerMessage"_s) == u"لا توجد مدارس حالياً"_s; }));
}

TEST_F(LinkManagerTest, TheAdministratorsUserManagementOpensItForAManagerAccount)
{
    signInAsAdmin();
    seedManager({{"schoolIds", QJsonArray{"s1"}}});
    StandIn::seedDocument(u"users"_s, u"t1"_s, {{"role", "teacher"}, {"fullName", "أحمد"}});
    // The window owns this navigator from the next line on; within this test the name also hides
    // the navigator() method.
    auto *navigator = new NorvoNavigator;
    window.reset(navigator);
    window->resize(900, 1000);
    navigator->push(new SystemAdminHomePage({{u"fullName"_s, u"مدير النظام"_s}}));
    window->show();
    tap(find<QWidget>(window.get(), u"systemAdminCard_users"_s));
    QPushButton *link = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The top page is checked before its card is looked for, as the user management comes up
        // some time after the tap. link is filled from within the poll and stays null until the
        // manager's card has its button.
        QWidget *card = navigator->top()->objectName() == u"usersManagementPage"_s
                            ? find<QWidget>(navigator->top(), u"userCard_m1"_s)
                            : nullptr;
        link = card ? card->findChild<QPushButton *>(u"userLinkManager"_s) : nullptr;
        return link != nullptr;
    }));
    // The teachers keep their own cards and buttons.
    QWidget *teacherCard = find<QWidget>(navigator->top(), u"userCard_t1"_s);
    ASSERT_NE(teacherCard, nullptr);
    EXPECT_EQ(shownText(teacherCard, u"userName"_s), u"أحمد"_s);
    EXPECT_EQ(shownText(find<QWidget>(navigator->top(), u"userCard_m1"_s), u"userName"_s), u"مدير النور"_s);
    EXPECT_NE(teacherCard->findChild<QPushButton *>(u"userLinkTeacher"_s), nullptr);
    EXPECT_EQ(teacherCard->findChild<QPushButton *>(u"userLinkManager"_s), nullptr);
    EXPECT_EQ(link->text(), u"ربط بمدرسة"_s);
    link->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->objectName() == u"linkManagerSchoolPage"_s; }));
    // The object name just checked stands for the type in this cast. With page set by hand,
    // chooseSchool and save work on the page that the button opened.
    page = static_cast<LinkManagerSchoolPage *>(navigator->top());
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>(page, u"linkManagerSave"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"linkManagerName"_s), u"مدير النور"_s);
    ASSERT_TRUE(chooseSchool(u"s2"_s));
    ASSERT_TRUE(save());
    // s1 was linked before and stays first; the new school follows it.
    EXPECT_EQ(TeachersScreenTest::stored(u"users"_s, u"m1"_s).value(u"schoolIds"_s).toStringList(),
              (QStringList{u"s1"_s, u"s2"_s}));
}

} // namespace
