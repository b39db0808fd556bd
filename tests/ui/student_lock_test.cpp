#include "pages/student_account_lock.h"
#include "pages/student_account_locked_screen.h"
#include "ui_fixture.h"

#include <QPushButton>
#include <QUrlQuery>
#include <QVariantAnimation>
#include <memory>

namespace {

// Must equal the text the links are built with, character for character, because the expected
// links contain its encoded form.
const QString greeting = u"السلام عليكم، أود الاستفسار عن حساب الطالب وفتح المنصة."_s;

class StudentLockTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Documents are read as a signed-in student, as the gate does.
        seedAccount(u"pupil"_s, u"pupil-pass1"_s, {{"role", "student"}});
        signInAs(u"pupil"_s, u"pupil-pass1"_s);
        // This school has both phones, so a result of 0770 111 2222 shows that the registration
        // phone wins and that the spaces around it are trimmed.
        StandIn::seedDocument(u"schools"_s, u"both"_s, {{"dovraneAccountsRegistrationPhone", " 0770 111 2222 "},
                                                       {"accountsPhone", "0780 000 0000"}});
        StandIn::seedDocument(u"schools"_s, u"accounts"_s, {{"accountsPhone", "0780 333 4444"}});
        // A registration phone of spaces counts as absent, so the accounts phone has to step in.
        StandIn::seedDocument(u"schools"_s, u"blank"_s, {{"dovraneAccountsRegistrationPhone", "  "},
                                                        {"accountsPhone", "0780 555 6666"}});
        StandIn::seedDocument(u"schools"_s, u"none"_s, {{"name", u"مدرسة"_s}});
        StandIn::seedDocument(u"students"_s, u"locked"_s, {{"schoolId", "both"}, {"dovraneStudentAccountLocked", true}});
        StandIn::seedDocument(u"students"_s, u"open"_s, {{"schoolId", "accounts"}, {"dovraneStudentAccountLocked", false}});
        // The flag is the string "true" rather than a boolean, and there is no schoolId, so the
        // school must come from the profile.
        StandIn::seedDocument(u"students"_s, u"noSchool"_s, {{"dovraneStudentAccountLocked", "true"}});
    }
};

TEST_F(StudentLockTest, TheStudentsDocumentDecidesAndThePhoneComesFromTheSchool)
{
    struct Case { const char *name; QVariantMap profile; bool locked; QString phone; };
    // In the first case " locked " is trimmed to find the document, whose true beats the profile's
    // false and whose school, both, supplies the phone. In the second the document's false and its
    // school, accounts, beat the profile's true and both. With the unknown id gone, the profile's
    // own flag stands and the first entry of schoolIds, trimmed, selects the school.
    const Case cases[] = {
        {"document locks over the profile", {{u"studentId"_s, u" locked "_s}, {u"dovraneStudentAccountLocked"_s, false}},
         true, u"0770 111 2222"_s},
        {"document opens over the profile", {{u"studentId"_s, u"open"_s}, {u"dovraneStudentAccountLocked"_s, true},
                                             {u"schoolId"_s, u"both"_s}},
         false, u"0780 333 4444"_s},
        {"only the boolean true locks; the profile's school fills in", {{u"studentId"_s, u"noSchool"_s}, {u"schoolId"_s, u"accounts"_s}},
         false, u"0780 333 4444"_s},
        {"no student id: the profile alone", {{u"dovraneStudentAccountLocked"_s, true}, {u"schoolId"_s, u" both "_s}},
         true, u"0770 111 2222"_s},
        {"no student document: the profile alone", {{u"studentId"_s, u"gone"_s}, {u"dovraneStudentAccountLocked"_s, true},
                                                    {u"schoolIds"_s, QVariantList{u" accounts "_s, u"both"_s}}},
         true, u"0780 333 4444"_s},
        {"a blank registration phone gives the accounts phone", {{u"schoolId"_s, u"blank"_s}}, false, u"0780 555 6666"_s},
        {"a school without phones", {{u"schoolId"_s, u"none"_s}, {u"dovraneStudentAccountLocked"_s, true}}, true, QString()},
        {"a missing school", {{u"schoolId"_s, u"nowhere"_s}}, false, QString()},
        {"no school at all", {{u"schoolIds"_s, QVariantList{}}}, false, QString()},
    };
    for (const Case &c : cases) {
        // The signed-in student's own profile is the one the screen is given.
        QJsonObject profile = QJsonObject::fromVariantMap(c.profile);
        profile.insert(u"role"_s, u"student"_s);
        profile.insert(u"username"_s, u"pupil"_s);
        profile.insert(u"email"_s, email(u"pupil"_s));
        // Stored under the same uid in each round, so the server-side profile follows the case.
        // The load call gets the bare case profile, without the role, username and email added
        // here.
        seedUser(currentUid(), profile);
        const StudentAccountLockInfo info = wait(StudentAccountLock::load(c.profile));
        EXPECT_EQ(info.locked, c.locked) << c.name;
        EXPECT_EQ(info.phone, c.phone) << c.name;
    }
}

TEST_F(StudentLockTest, AFailedReadKeepsWhatTheProfileSays)
{
    // Enough failures are queued to cover more than one read. A successful read of the student
    // document would give unlocked and 0780 333 4444; instead the profile's true stands, and the
    // phone stays empty although the profile names a school.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500);
    const StudentAccountLockInfo info = wait(StudentAccountLock::load(
        {{u"studentId"_s, u"open"_s}, {u"dovraneStudentAccountLocked"_s, true}, {u"schoolId"_s, u"both"_s}}));
    EXPECT_TRUE(info.locked);
    EXPECT_TRUE(info.phone.isEmpty());
}

TEST(StudentLockLinks, KeepOnlyTheDigitsOfThePhone)
{
    const QString text = u"?text="_s + QString::fromLatin1(QUrl::toPercentEncoding(greeting));
    struct Case { QString phone; QString chat; QString tel; };
    // The first phone reduces to 07701234567; the chat link swaps its leading 0 for 964, giving
    // 9647701234567, while the call link keeps the 0. A number without a leading 0 is left as it
    // is, so 7701234567 gets no prefix. A leading plus is dropped for chat and kept for the call.
    // Text without digits gives two empty links.
    const Case cases[] = {
        {u" 0770-123 4567"_s, u"https://wa.me/9647701234567"_s + text, u"tel:07701234567"_s},
        {u"7701234567"_s, u"https://wa.me/7701234567"_s + text, u"tel:7701234567"_s},
        {u"+964 770"_s, u"https://wa.me/964770"_s + text, u"tel:+964770"_s},
        // Nothing but digits reaches the link, whatever the record holds.
        {u"0770?text=x&phone=1"_s, u"https://wa.me/9647701"_s + text, u"tel:07701"_s},
        {u"   "_s, QString(), QString()},
        {u"بدون رقم"_s, QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StudentAccountLock::whatsAppLink(c.phone), c.chat) << c.phone.toStdString();
        EXPECT_EQ(StudentAccountLock::telLink(c.phone), c.tel) << c.phone.toStdString();
    }
    // The greeting survives the link's encoding.
    const QUrl chat(StudentAccountLock::whatsAppLink(u"0770"_s));
    // Parsing the link and decoding it fully must return the original Arabic text, so a greeting
    // that was encoded twice would fail here.
    EXPECT_EQ(QUrlQuery(chat).queryItemValue(u"text"_s, QUrl::FullyDecoded), greeting);
}

// Owns the screen under test and counts its callbacks. The lambdas capture the fixture, so the
// screen must not outlive it.
class StudentLockScreen : public UiTest
{
protected:
    // The returned pointer is only borrowed: it is valid until the screen member is reset or open
    // is called again.
    StudentAccountLockedScreen *open(const QString &phone)
    {
        screen = std::make_unique<StudentAccountLockedScreen>(phone, [this] { ++signOuts; }, [this] { ++retries; });
        screen->resize(420, 760);
        screen->show();
        return screen.get();
    }

    void TearDown() override
    {
        // The widget is destroyed before the base fixture is torn down, so it never runs without
        // the environment it was created in.
        screen.reset();
        UiTest::TearDown();
    }

    std::unique_ptr<StudentAccountLockedScreen> screen;
    int signOuts = 0;
    int retries = 0;
};

TEST_F(StudentLockScreen, WithoutAPhoneTheContactPanelIsHidden)
{
    StudentAccountLockedScreen *s = open(u"   "_s);
    EXPECT_EQ(shownText(s, u"lockTitle"_s), u"الحساب مقيد حالياً"_s);
    // The contact widgets must not exist at all for a blank phone; merely hiding them would still
    // let findChild return them.
    EXPECT_EQ(s->findChild<QWidget *>(u"lockPhone"_s), nullptr);
    EXPECT_EQ(s->findChild<QWidget *>(u"lockCallButton"_s), nullptr);
    EXPECT_EQ(s->findChild<QWidget *>(u"lockWhatsAppButton"_s), nullptr);
    // isVisibleTo(s) asks whether the button would be visible along with the screen, so the result
    // does not depend on the window actually being on display.
    EXPECT_TRUE(find<QPushButton>(s, u"lockRetryButton"_s)->isVisibleTo(s));
    EXPECT_TRUE(find<QPushButton>(s, u"lockSignOutButton"_s)->isVisibleTo(s));
}

TEST_F(StudentLockScreen, ButtonsCallBackAndContactTheAccountsOffice)
{
    // The label trims only the outer spaces and keeps the inner space and dash, while the links
    // reduce the same text to +964770123 and 964770123.
    StudentAccountLockedScreen *s = open(u" +964 770-123 "_s);
    EXPECT_EQ(shownText(s, u"lockPhone"_s), u"+964 770-123"_s);

    find<QPushButton>(s, u"lockCallButton"_s)->click();
    find<QPushButton>(s, u"lockWhatsAppButton"_s)->click();
    // Asserted because both entries are indexed next; their order follows the order of the clicks.
    // Only the start of the chat link is checked, as the full text is covered by the link test.
    ASSERT_EQ(openedUrls.size(), 2);
    EXPECT_EQ(openedUrls[0], u"tel:+964770123"_s);
    EXPECT_TRUE(openedUrls[1].startsWith(u"https://wa.me/964770123?text="_s)) << openedUrls[1].toStdString();

    find<QPushButton>(s, u"lockRetryButton"_s)->click();
    // Both counters are checked between the clicks, so buttons wired to each other's callback
    // would be noticed.
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(signOuts, 0);
    find<QPushButton>(s, u"lockSignOutButton"_s)->click();
    EXPECT_EQ(signOuts, 1);
}

TEST_F(StudentLockScreen, AnimationsRunWhileShownAndGoWithTheScreen)
{
    StudentAccountLockedScreen *s = open(u"0770"_s);
    // A QPointer becomes null when its object is deleted, which lets the end of the test detect
    // the deletion; a raw pointer would dangle after the reset.
    QPointer<QVariantAnimation> entrance = s->findChild<QVariantAnimation *>(u"lockEntranceAnimation"_s);
    QPointer<QVariantAnimation> pulse = s->findChild<QVariantAnimation *>(u"lockPulseAnimation"_s);
    ASSERT_TRUE(entrance && pulse);
    EXPECT_EQ(entrance->duration(), 1300);
    EXPECT_EQ(pulse->duration(), 1700);
    EXPECT_EQ(entrance->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);

    // The pulse turns back at its end instead of stopping.
    pulse->setCurrentTime(pulse->duration());
    // The turn is waited for, since it need not take place within the setCurrentTime call itself.
    ASSERT_TRUE(waitUntil([&] { return pulse->direction() == QAbstractAnimation::Backward; }));
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);

    // Destroying the screen must take both animations with it. The later reset in TearDown then
    // finds an empty pointer and does nothing.
    screen.reset();
    EXPECT_TRUE(entrance.isNull());
    EXPECT_TRUE(pulse.isNull());
}

} // namespace
