// The reception desk's home, signed in as a real desk: the linked schools, the texts without
// schools or after a failed read, opening a school's attendance screen, sign-out, and the sign-in
// gate sending a reception account here.
#include "ui_fixture.h"

#include "attendance/inquiry_teacher_attendance_page.h"
#include "pages/auth_gate.h"
#include "services/account_manager.h"
#include "supervision/inquiry_home_page.h"
#include "ui/norvo_navigator.h"
#include "widget_input.h"
#include "widgets/dovrane_watermark_card.h"

#include <QJsonArray>
#include <QLabel>
#include <QToolButton>
#include <memory>

namespace {

// These tests drive the reception desk's home page against seeded documents and a signed-in
// account. Most go through openHome, which stores a profile, signs in with it, hands the same
// record to the page and waits for its loaded signal before anything is checked. The failing-read
// and gate tests build their screen by hand, because the first must queue a failure between
// sign-in and page creation and the second must let the gate create the page. Pages live in a
// navigator window, so opening a school is seen as its depth going from 1 to 2.
const QString kDesk = u"desk.home"_s;
const QString kPassword = u"pass-home1"_s;

class InquiryHomeTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The schools differ in which name field they carry: s1 has name, s2 only schoolName, s3
        // neither. The fourth exists but no test links it, so a page that listed every school
        // would fail the name checks.
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة ب"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"schoolName", "مدرسة أ"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"address", "بلا اسم"}});
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", "ليست مربوطة"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 800);
    }

    void TearDown() override
    {
        // The pages belong to the window, so they are destroyed before the base fixture takes down
        // what they were using.
        window.reset();
        UiTest::TearDown();
    }

    // Signs the desk in with these links and opens its home on the profile the gate would pass.
    InquiryHomePage *openHome(QJsonObject links)
    {
        QJsonObject record{{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "استعلامات"}};
        // The links go in after the base fields and replace a field of the same key. With empty
        // links the record keeps just its role, account type and full name.
        for (auto it = links.begin(); it != links.end(); ++it)
            record.insert(it.key(), it.value());
        deskUid = seedAccount(kDesk, kPassword, record);
        signInAs(kDesk, kPassword);
        auto *home = new InquiryHomePage(record.toVariantMap());
        // The flag is shared with the lambda, which outlives this method on the page; a later
        // loaded signal then still writes to live memory.
        auto done = std::make_shared<bool>(false);
        QObject::connect(home, &InquiryHomePage::loaded, home, [done] { *done = true; });
        window->push(home);
        window->show();
        // EXPECT rather than ASSERT, because a Google Test ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] { return *done; }));
        return home;
    }

    static QStringList schoolNames(const InquiryHomePage *home)
    {
        QStringList names;
        // The labels come in child order, so comparing this list also checks the order in which
        // the schools were laid out.
        for (QLabel *label : home->findChildren<QLabel *>(u"inquiryHomeSchoolName"_s))
            names << label->text();
        return names;
    }

    AppLook look; // the app's own theme, as the screenshot shows it
    QString deskUid;
    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(InquiryHomeTest, ListsTheLinkedSchoolsByName)
{
    // Two links survive: " s1 " from the list and " s2 " from the single field. The number 7
    // yields no school, and the empty schoolNames list doesn't hide the names read from the
    // documents. s2 comes first although it is linked last, since its name sorts before that of
    // s1.
    InquiryHomePage *home =
        openHome({{"schoolIds", QJsonArray{" s1 ", "", "ghost", 7}}, {"schoolId", " s2 "}, {"schoolNames", QJsonArray{}}});
    EXPECT_EQ(find<QLabel>(home, u"inquiryHomeTitle"_s)->text(), u"الاستعلامات"_s);
    EXPECT_EQ(find<QToolButton>(home, u"inquiryHomeSignOut"_s)->toolTip(), u"تسجيل الخروج"_s);
    EXPECT_EQ(shownText(home, u"inquiryHomeIntroText"_s),
              u"اختر المدرسة لتسجيل دخول وخروج المدرسين، الغياب والإجازات، ومراجعة السجل والتقارير."_s);
    // Ids trimmed, blanks dropped, an id without a school document left out, by name.
    EXPECT_EQ(schoolNames(home), (QStringList{u"مدرسة أ"_s, u"مدرسة ب"_s}));
    // The card's object name ends in the trimmed id, not in " s1 " as it was linked.
    EXPECT_NE(find<QWidget>(home, u"inquiryHomeSchool_s1"_s), nullptr);
    EXPECT_EQ(shownText(home, u"inquiryHomeSchoolSubtitle"_s), u"سجل حضور المدرسين"_s);
    EXPECT_EQ(findShown<QLabel>(home, u"inquiryHomeEmpty"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(home, u"inquiryHomeLoading"_s), nullptr);
    saveScreenshot(window.get(), u"inquiry_home"_s);
}

TEST_F(InquiryHomeTest, TheDesksSchoolSetComesFromBothFields)
{
    struct Case { const char *what; QJsonObject links; QStringList names; };
    const Case cases[] = {
        {"schoolId alone", {{"schoolId", "s1"}}, {u"مدرسة ب"_s}},
        {"a school without either name", {{"schoolIds", QJsonArray{"s3"}}}, {u"مدرسة"_s}},
        {"both empty", {{"schoolIds", QJsonArray{" "}}, {"schoolId", ""}}, {}},
        {"neither", {}, {}},
        {"schoolIds not a list", {{"schoolIds", "s1"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::reset();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة ب"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"address", "بلا اسم"}});
        InquiryHomePage *home = openHome(c.links);
        EXPECT_EQ(schoolNames(home), c.names);
        // The note is expected exactly when no school is listed; otherwise its shown text must be
        // empty.
        EXPECT_EQ(shownText(home, u"inquiryHomeEmpty"_s), c.names.isEmpty() ? u"هذا الحساب غير مربوط بأي مدرسة"_s : QString());
        // Replacing the window destroys this round's home before the session ends, and gives the
        // next openHome an empty navigator to push onto.
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 800);
        wait(AuthService::signOut());
    }
}

TEST_F(InquiryHomeTest, AFailedReadShowsItsMessageAndNoList)
{
    QJsonObject record{{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"s1"}}};
    seedAccount(kDesk, kPassword, record);
    signInAs(kDesk, kPassword);
    // Queued after the account is stored and signed in but before the page exists, so the failure
    // meets the page's own reads and not the setup.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500, "GET");
    auto *home = new InquiryHomePage(record.toVariantMap());
    window->push(home);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return findShown<QLabel>(home, u"inquiryHomeError"_s) != nullptr; }));
    EXPECT_TRUE(shownText(home, u"inquiryHomeError"_s).startsWith(u"تعذر تحميل المدارس:\n"_s))
        << shownText(home, u"inquiryHomeError"_s).toStdString();
    // The text must be longer than the fixed prefix, so a message that ends at the line break
    // fails.
    EXPECT_GT(shownText(home, u"inquiryHomeError"_s).size(), QStringLiteral("تعذر تحميل المدارس:\n").size());
    EXPECT_TRUE(schoolNames(home).isEmpty());
    EXPECT_EQ(findShown<QWidget>(home, u"inquiryHomeLoading"_s), nullptr);
}

TEST_F(InquiryHomeTest, TappingASchoolOpensItsTeacherAttendance)
{
    InquiryHomePage *home = openHome({{"schoolIds", QJsonArray{"s1", "s2"}}});
    tap(find<DovraneWatermarkCard>(home, u"inquiryHomeSchool_s2"_s));
    // Waiting for the animation as well as the depth makes sure the top page is the settled one.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
    auto *page = qobject_cast<InquiryTeacherAttendancePage *>(window->top());
    ASSERT_NE(page, nullptr) << window->top()->objectName().toStdString();
    EXPECT_EQ(page->schoolId(), u"s2"_s);
    EXPECT_EQ(page->schoolName(), u"مدرسة أ"_s);
    EXPECT_EQ(find<QLabel>(page, u"inquiryAttendanceTitle"_s)->text(), u"استعلامات - مدرسة أ"_s);
}

TEST_F(InquiryHomeTest, SignOutForgetsTheSavedAccountThenEndsTheSession)
{
    InquiryHomePage *home = openHome({{"schoolIds", QJsonArray{"s1"}}});
    // An account has to be saved first, and the count of 1 proves it was; without that the empty
    // list at the end would show nothing.
    wait(AccountManager::saveCurrentAccount(kPassword, kDesk));
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);
    find<QToolButton>(home, u"inquiryHomeSignOut"_s)->click();
    ASSERT_TRUE(waitUntil([] { return !AuthService::auth().currentUser().has_value(); }));
    // The list is read once, straight after the session is gone, so the saved account has to be
    // removed by then.
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

TEST_F(InquiryHomeTest, TheGateSendsAReceptionAccountHereWithItsProfile)
{
    seedAccount(kDesk, kPassword,
                {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"s1"}}, {"fullName", "الاستقبال"}});
    signInAs(kDesk, kPassword);
    auto *gate = new AuthGate;
    window->push(gate);
    window->show();
    // The role alone is monitor; it is this profile with accountType inquiry that must lead to the
    // reception key.
    ASSERT_TRUE(waitUntil([&] { return gate->screenKey() == u"home:inquiry"_s; })) << gate->screenKey().toStdString();
    auto *home = gate->screen()->findChild<InquiryHomePage *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->profile().value(u"fullName"_s), u"الاستقبال"_s);
    // The gate shows the home before its schools have necessarily arrived, so the names are waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return schoolNames(home) == QStringList{u"مدرسة ب"_s}; }));

    // Signing out from the home brings the gate back to the sign-in screen.
    find<QToolButton>(home, u"inquiryHomeSignOut"_s)->click();
    // The gate itself stays in the window and must swap its screen when the session ends.
    EXPECT_TRUE(waitUntil([&] { return gate->screenKey() == u"login"_s; })) << gate->screenKey().toStdString();
}

} // namespace
