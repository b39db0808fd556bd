// The administrator's committee screen against the stand-in, signed in as the system administrator:
// the live list and its order, the teacher-portal strip in its states, the two switches, the add
// dialog's bad input and the service's refusal, a created committee joining the list, and the scope
// dialog saved and cancelled. Also the placeholder home's way to it.
#include "captured_log.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include "committee/exam_committee_admin_page.h"
#include "system_admin/system_admin_home_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the committee administration screen with taps and typed text and checks the widgets, the
// snack bar and the stored users documents. A tap goes through the service to the backend and the
// change comes back through the live list, so results that arrive later are polled with waitUntil.
// The fixture signs the administrator in before it builds the window, and drops the window before
// the base tears down. Widgets are found by object name, which makes those names a contract with
// the page. The label table at the start needs neither window nor backend.
const QString kAdminPagePassword = u"admin-page-pass-1"_s;

// --- The investor row label

struct InvestorLabelCase
{
    const char *name;
    QVariantMap investor;
    QString label;
};

void PrintTo(const InvestorLabelCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAdminInvestorLabel : public ::testing::TestWithParam<InvestorLabelCase> {};

TEST_P(CommitteeAdminInvestorLabel, JoinsNameKindAndSchools)
{
    EXPECT_EQ(ExamCommitteeAdminPage::investorLabel(GetParam().investor), GetParam().label);
}

// The label joins name, kind and schools with " • ". Blank entries in the school list are dropped,
// and the single schoolName is used when there is no list. A blank fullName gives way to name.
// Only a boolean true makes a sub-account, so the text "true" still reads as a main investor.
INSTANTIATE_TEST_SUITE_P(
    Investors, CommitteeAdminInvestorLabel,
    ::testing::Values(
        InvestorLabelCase{"MainWithSchoolList",
                          {{u"fullName"_s, u" مستثمر الأمل "_s},
                           {u"schoolNames"_s, QVariantList{u"مدرسة أ"_s, u" "_s, u"مدرسة ب"_s}},
                           {u"schoolName"_s, u"غير مستعمل"_s}},
                          u"مستثمر الأمل • مستثمر رئيسي • مدرسة أ، مدرسة ب"_s},
        InvestorLabelCase{"SubAccountByNameAndOneSchool",
                          {{u"fullName"_s, u"  "_s}, {u"name"_s, u"فرع"_s}, {u"isInvestorAdministration"_s, true},
                           {u"schoolName"_s, u" مدرسة النور "_s}},
                          u"فرع • مستثمر فرعي • مدرسة النور"_s},
        InvestorLabelCase{"TextTrueIsNoSubAccount",
                          {{u"name"_s, u"شركة"_s}, {u"isInvestorAdministration"_s, u"true"_s}},
                          u"شركة • مستثمر رئيسي • بدون مدرسة محددة"_s},
        InvestorLabelCase{"NamelessWithoutSchools", {}, u"مستثمر • مستثمر رئيسي • بدون مدرسة محددة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The screen

// The enabled states a widget went through while it lives.
class EnabledChanges : public QObject
{
public:
    // The filter sees the widget's events without a subclass. Recording starts here, so states set
    // earlier are not in the list.
    explicit EnabledChanges(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~EnabledChanges() override
    {
        // The pointer is null once the widget has been deleted, so this object may outlive the
        // widget it watches.
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value.
        if (watched == m_widget && event->type() == QEvent::EnabledChange)
            states << m_widget->isEnabled();
        // False passes the event on; the widget still has to react to it, for instance by
        // repainting.
        return false;
    }
    QList<bool> states;

private:
    QPointer<QWidget> m_widget;
};

class CommitteeAdminPageTest : public UiTest
{
protected:
    // The two investors differ on purpose: inv1 is a main investor with lists, inv2 a sub-account
    // with single school fields. Both are stored before any page opens, so the dialogs can offer
    // them.
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"committee.admin"_s, kAdminPagePassword, {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
        seedUser(u"inv1"_s, {{"role", "investor"}, {"fullName", "مستثمر الأمل"}, {"schoolIds", QJsonArray{"s1"}},
                             {"schoolNames", QJsonArray{"مدرسة الأمل"}}});
        seedUser(u"inv2"_s, {{"role", "investor"}, {"fullName", "مستثمر البيان"}, {"isInvestorAdministration", true},
                             {"schoolId", "s2"}, {"schoolName", "مدرسة البيان"}});
        signInAs(u"committee.admin"_s, kAdminPagePassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1200);
        // An empty page lies at the bottom, so the screen under test is pushed over another one.
        window->push(new QWidget);
        // The window is really shown, so that layouts run and the cards get the positions that
        // shownOrder compares.
        window->show();
    }

    // The window goes first, so its pages and their live updates end while the base fixture still
    // stands.
    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // The role and the uid are set last and replace whatever the caller passed. The two flags get
    // no default, because several tests need a profile where they are missing.
    static void seedCommittee(const QString &id, QJsonObject profile)
    {
        profile.insert(u"role"_s, u"examCommittee"_s);
        profile.insert(u"uid"_s, id);
        StandIn::seedDocument(u"users"_s, id, profile);
    }

    // Returns after the page transition has ended, so a tap does not land on a moving page. The
    // list may still be loading then, and tests that need a card wait for it themselves.
    ExamCommitteeAdminPage *open()
    {
        auto *page = new ExamCommitteeAdminPage;
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // Gives null while the card does not exist, which the tests use to wait for it.
    static QWidget *card(QWidget *page, const QString &id)
    {
        return page->findChild<QWidget *>(u"examCommitteeCard_"_s + id);
    }

    // The committee ids of the shown cards, top to bottom.
    static QStringList shownOrder(QWidget *page)
    {
        QList<QWidget *> cards;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // isHidden() asks about the card itself, so the result does not depend on whether its
            // parents are on the screen.
            if (w->objectName().startsWith(u"examCommitteeCard_"_s) && !w->isHidden())
                cards.append(w);
        }
        // A card just added has no final position until its layout request is handled. Sending the
        // posted requests now makes the y() values below current.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // findChildren() does not report positions, so the order seen on the screen is taken from
        // the coordinates.
        std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QStringList ids;
        for (QWidget *w : cards)
            ids << w->objectName().mid(QStringLiteral("examCommitteeCard_").size());
        return ids;
    }

    // A missing card or label counts as a mismatch, so the test reports a failure and does not
    // crash on a null pointer.
    static bool cardText(QWidget *page, const QString &id, const QString &label, const QString &text)
    {
        QWidget *c = card(page, id);
        auto *l = c ? c->findChild<QLabel *>(label) : nullptr;
        return l && l->text() == text;
    }

    // When the time runs out the failed expectation does not stop the test and null is returned,
    // so callers add an ASSERT_NE before they use the dialog.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // The text must match in full. A message that appears later is waited for, and an earlier one
    // still showing does not satisfy a different text.
    bool barShows(QWidget *page, const QString &text)
    {
        return waitUntil([&] { return NorvoSnackBar::currentText(page) == text; });
    }

    std::unique_ptr<NorvoNavigator> window;
};

TEST_F(CommitteeAdminPageTest, ListsTheCommitteesByNameAndFollowsNewOnesLive)
{
    seedCommittee(u"c_b"_s, {{"fullName", "لجنة ب"}, {"username", "lajna.b"}});
    // This committee has only a name and no fullName, so its place in the order shows that the
    // name is used for sorting as well.
    seedCommittee(u"c_a"_s, {{"name", "لجنة أ"}});
    seedCommittee(u"c_none"_s, {{"username", "bare"}});
    seedUser(u"t1"_s, {{"role", "teacher"}, {"fullName", "مدرس"}});
    ExamCommitteeAdminPage *page = open();
    // Four users with a role relevant here were stored, yet three cards are awaited: the teacher
    // must not appear.
    ASSERT_TRUE(waitUntil([&] { return shownOrder(page).size() == 3; }));
    // No name sorts first (the empty text) and shows the committee's word.
    EXPECT_EQ(shownOrder(page), (QStringList{u"c_none"_s, u"c_a"_s, u"c_b"_s}));
    EXPECT_TRUE(cardText(page, u"c_none"_s, u"committeeName"_s, u"اللجنة الامتحانية"_s));
    // A missing user name leaves the caption with nothing behind it, unlike the investors and
    // schools, which get a word for "not set".
    EXPECT_TRUE(cardText(page, u"c_a"_s, u"committeeUsername"_s, u"اسم المستخدم: "_s));
    EXPECT_TRUE(cardText(page, u"c_b"_s, u"committeeUsername"_s, u"اسم المستخدم: lajna.b"_s));
    EXPECT_TRUE(cardText(page, u"c_b"_s, u"committeeInvestors"_s, u"المستثمرون: غير محدد"_s));
    EXPECT_TRUE(cardText(page, u"c_b"_s, u"committeeSchools"_s, u"المدارس: غير محددة"_s));

    // Stored while the page is open and with no reload, so the card can only come through the live
    // list. Its name "لجنة أا" starts with "لجنة أ" and therefore sorts right after it and before
    // "لجنة ب".
    seedCommittee(u"c_aa"_s, {{"fullName", "لجنة أا"}, {"investorNames", QJsonArray{"م1", "م2"}},
                              {"schoolNames", QJsonArray{"مدرسة 1"}}});
    ASSERT_TRUE(waitUntil([&] { return shownOrder(page).size() == 4; }));
    EXPECT_EQ(shownOrder(page), (QStringList{u"c_none"_s, u"c_a"_s, u"c_aa"_s, u"c_b"_s}));
    EXPECT_TRUE(cardText(page, u"c_aa"_s, u"committeeInvestors"_s, u"المستثمرون: م1، م2"_s));
    EXPECT_TRUE(cardText(page, u"c_aa"_s, u"committeeSchools"_s, u"المدارس: مدرسة 1"_s));
}

TEST_F(CommitteeAdminPageTest, WithoutCommitteesSaysSo)
{
    ExamCommitteeAdminPage *page = open();
    // The empty text appears once the list has answered. By then the progress indicator must be
    // gone, which the next check reads without waiting.
    EXPECT_TRUE(waitUntil([&] { return shownText(page, u"examCommitteeAdminMessage"_s) == u"لا توجد حسابات لجنة امتحانية بعد"_s; }));
    EXPECT_TRUE(find<QWidget>(page, u"examCommitteeAdminLoading"_s)->isHidden());
}

TEST_F(CommitteeAdminPageTest, AFailedListLoadKeepsTheProgressIndicator)
{
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}});
    CapturedLog log;
    // Set before the page opens, because the page asks for its list at once. The large count
    // leaves room for repeated reads, so none of them brings the list after all.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 50, 500, "GET");
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"ExamCommitteeAdminPage:"_s); }));
    // A failed load must not look like an empty list: the indicator stays, and neither the "no
    // committees" text nor a card is shown.
    EXPECT_FALSE(find<QWidget>(page, u"examCommitteeAdminLoading"_s)->isHidden());
    EXPECT_TRUE(find<QWidget>(page, u"examCommitteeAdminMessage"_s)->isHidden());
    EXPECT_EQ(card(page, u"c1"_s), nullptr);
}

// The strip and the switches for each stored state of the two flags.
struct AdminStripCase
{
    const char *name;
    // The flags go into the profile as they are, including missing ones and ones of the wrong
    // type.
    QJsonObject flags;
    bool portalOn;
    bool accountActive;
};

void PrintTo(const AdminStripCase &c, std::ostream *os) { *os << c.name; }

// Takes the parameter interface alone, since the page fixture already derives from Test.
class CommitteeAdminStrip : public CommitteeAdminPageTest, public ::testing::WithParamInterface<AdminStripCase> {};

TEST_P(CommitteeAdminStrip, ShowsTheStoredFlags)
{
    QJsonObject profile = GetParam().flags;
    profile.insert(u"fullName"_s, u"لجنة"_s);
    seedCommittee(u"c1"_s, profile);
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    QWidget *c = card(page, u"c1"_s);
    QWidget *strip = c->findChild<QWidget *>(u"committeePortalStrip"_s);
    const bool on = GetParam().portalOn;
    EXPECT_EQ(c->findChild<QLabel *>(u"committeePortalTitle"_s)->text(),
              on ? u"اللجنة مفعلة عند المدرسين"_s : u"اللجنة متوقفة عند المدرسين"_s);
    EXPECT_EQ(c->findChild<QLabel *>(u"committeePortalText"_s)->text(),
              on ? u"البطاقة والرسائل والخطط متاحة للمدرسين."_s
                 : u"يبقى حساب اللجنة فعالاً، لكن المدرس يرى أن اللجنة غير مفعلة."_s);
    // The colour is read through a property of the strip, with no wait. A new card must therefore
    // start in its final colour and not blend towards it.
    EXPECT_EQ(strip->property("stripBackground").value<QColor>(), on ? QColor(0xEAF8EF) : QColor(0xFFECEB));
    auto *portal = c->findChild<QCheckBox *>(u"committeePortalSwitch"_s);
    EXPECT_EQ(portal->isChecked(), on);
    // An inactive account locks the portal switch but does not change its check mark, which keeps
    // following the portal flag.
    EXPECT_EQ(portal->isEnabled(), GetParam().accountActive);
    EXPECT_EQ(c->findChild<QCheckBox *>(u"committeeActiveSwitch"_s)->isChecked(), GetParam().accountActive);
}

// Only a boolean false switches a flag off. A missing flag and the text "false" both count as on.
// In the last case both are off, so the portal switch is unchecked and locked as well.
INSTANTIATE_TEST_SUITE_P(
    Flags, CommitteeAdminStrip,
    ::testing::Values(AdminStripCase{"BothOn", {{"teacherPortalEnabled", true}, {"isActive", true}}, true, true},
                      AdminStripCase{"PortalOff", {{"teacherPortalEnabled", false}, {"isActive", true}}, false, true},
                      AdminStripCase{"BothMissingCountAsOn", {}, true, true},
                      AdminStripCase{"TextFalseCountsAsOn", {{"teacherPortalEnabled", "false"}}, true, true},
                      AdminStripCase{"InactiveKeepsTheStoredPortalState",
                                     {{"teacherPortalEnabled", false}, {"isActive", false}}, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeAdminPageTest, ThePortalSwitchStoresTheFlagAndTheStripFollowsLive)
{
    // The portal flag is left out and counts as on, so the first tap has to store false.
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}, {"isActive", true}});
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    // The card and its children are used again after the live updates, so this test also needs the
    // page to change a card in place. A rebuilt card would leave these pointers dangling.
    QWidget *c = card(page, u"c1"_s);
    auto *portal = c->findChild<QCheckBox *>(u"committeePortalSwitch"_s);
    tapCheckBox(portal);
    // Read right after the tap, before the backend can have answered. The check mark shows the
    // stored state and not the click.
    EXPECT_TRUE(portal->isChecked()) << "the switch waits for the stored state";
    ASSERT_TRUE(barShows(page, u"تم إيقاف اللجنة عند المدرسين"_s));
    // The message comes after the write, so the document can be read without waiting.
    EXPECT_EQ(stored(u"users"_s, u"c1"_s).value(u"teacherPortalEnabled"_s), false);
    EXPECT_EQ(stored(u"users"_s, u"c1"_s).value(u"isActive"_s), true);
    QWidget *strip = c->findChild<QWidget *>(u"committeePortalStrip"_s);
    // The colours blend over the animation and end at the off state.
    ASSERT_TRUE(waitUntil([&] { return strip->property("stripBackground").value<QColor>() == QColor(0xFFECEB); }));
    EXPECT_EQ(c->findChild<QLabel *>(u"committeePortalTitle"_s)->text(), u"اللجنة متوقفة عند المدرسين"_s);
    EXPECT_FALSE(portal->isChecked());

    // The second tap works on the state that came back from the backend. Had the switch not
    // followed, it would store false again.
    tapCheckBox(portal);
    ASSERT_TRUE(barShows(page, u"تم تفعيل اللجنة عند المدرسين"_s));
    ASSERT_TRUE(waitUntil([&] { return strip->property("stripBackground").value<QColor>() == QColor(0xEAF8EF); }));
    EXPECT_TRUE(portal->isChecked());
}

TEST_F(CommitteeAdminPageTest, TheAccountSwitchFlipsTheStoredFlagWithoutAMessage)
{
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}});
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    QWidget *c = card(page, u"c1"_s);
    auto *active = c->findChild<QCheckBox *>(u"committeeActiveSwitch"_s);
    auto *portal = c->findChild<QCheckBox *>(u"committeePortalSwitch"_s);
    tapCheckBox(active); // missing counts as on: switched off
    // This switch shows no message on success, so the locking of the portal switch is the sign
    // that the change came back.
    ASSERT_TRUE(waitUntil([&] { return !portal->isEnabled(); }));
    EXPECT_EQ(stored(u"users"_s, u"c1"_s).value(u"isActive"_s), false);
    EXPECT_FALSE(active->isChecked());
    EXPECT_TRUE(portal->isChecked()) << "the strip keeps the stored portal state";
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());

    // The flag is now stored as false and not missing, so this tap covers the way back from an
    // explicit value.
    tapCheckBox(active);
    ASSERT_TRUE(waitUntil([&] { return portal->isEnabled(); }));
    EXPECT_EQ(stored(u"users"_s, u"c1"_s).value(u"isActive"_s), true);
}

TEST_F(CommitteeAdminPageTest, AFailedAccountSwitchLeavesTheSwitchAndSaysNothing)
{
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}, {"isActive", true}});
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    const QVariantMap before = stored(u"users"_s, u"c1"_s);
    CapturedLog log;
    // One write fails and reads are untouched, since only POST is named. It is set after the card
    // has appeared, so nothing from opening the page can use it up.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    auto *active = card(page, u"c1"_s)->findChild<QCheckBox *>(u"committeeActiveSwitch"_s);
    tapCheckBox(active);
    // Checked here and again after the failure: the switch must neither jump ahead of the write
    // nor change when the write is refused.
    EXPECT_TRUE(active->isChecked());
    // The log line is the only sign of the failure, so the test waits for it before it compares
    // the stored document.
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"ExamCommitteeAdminPage:"_s); }));
    EXPECT_EQ(stored(u"users"_s, u"c1"_s), before);
    EXPECT_TRUE(active->isChecked());
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
}

TEST_F(CommitteeAdminPageTest, TheAddDialogWaitsForACompleteFormThenTheNewCommitteeJoinsTheList)
{
    ExamCommitteeAdminPage *page = open();
    // Any message means that the list has loaded and is empty, so a card seen later must belong to
    // the new committee.
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"examCommitteeAdminMessage"_s).isEmpty(); }));
    tap(find<QPushButton>(page, u"examCommitteeAdminAdd"_s));
    QDialog *dialog = waitForDialog(u"examCommitteeAddDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *create = dialog->findChild<QPushButton *>(u"committeeAddCreate"_s);
    // Events are processed first so that a close caused by the tap can take effect. Comparing the
    // pointer also rules out a second dialog of the same name.
    const auto stillOpen = [&] {
        QCoreApplication::processEvents();
        return NorvoDialogs::findOpen(u"examCommitteeAddDialog"_s) == dialog;
    };
    dialog->findChild<QLineEdit *>(u"committeeAddName"_s)->setText(u" لجنة الامتحانات "_s);
    dialog->findChild<QLineEdit *>(u"committeeAddUsername"_s)->setText(u" New.Committee "_s);
    // Seven characters as typed but five after trimming, so the length is judged on the trimmed
    // text. The other fields are complete, which leaves the password as the one reason to stay
    // open.
    dialog->findChild<QLineEdit *>(u"committeeAddPassword"_s)->setText(u" 12345 "_s);
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s));
    tap(create);
    EXPECT_TRUE(stillOpen()) << "a password of five characters";
    dialog->findChild<QLineEdit *>(u"committeeAddPassword"_s)->setText(u"123456"_s);
    // The password is good now and the investor is taken away, so again a single condition is
    // missing.
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s)); // unticked again
    tap(create);
    EXPECT_TRUE(stillOpen()) << "no investor";
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());

    // Ticked second, inv1 comes after inv2 in the stored order.
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s));
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv1"_s));
    auto *add = find<QPushButton>(page, u"examCommitteeAdminAdd"_s);
    // Created just before the tap, so it records the changes made by this creation and none from
    // the loading of the page.
    EnabledChanges addButton(add);
    tap(create);
    ASSERT_TRUE(barShows(page, u"تم إنشاء حساب اللجنة وربطه بالمستثمرين المحددين"_s));
    // Exactly one switch off and one switch on: the button cannot start a second creation
    // meanwhile, and it comes back afterwards.
    EXPECT_EQ(addButton.states, (QList<bool>{false, true})) << "disabled while the creation ran";
    EXPECT_FALSE(page->isBusy());

    QString id;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList order = shownOrder(page);
        // The uid is given out by the backend and is read from the one card. value(0) gives an
        // empty text while no card is there yet.
        id = order.value(0);
        return order.size() == 1;
    }));
    const QVariantMap profile = stored(u"users"_s, id);
    // The typed " New.Committee " is stored trimmed and in lower case, and the sign-in below uses
    // the address made from that form.
    EXPECT_EQ(profile.value(u"username"_s), u"new.committee"_s);
    EXPECT_EQ(profile.value(u"investorIds"_s).toStringList(), (QStringList{u"inv2"_s, u"inv1"_s}));
    EXPECT_TRUE(passwordWorks(email(u"new.committee"_s), u"123456"_s));
    EXPECT_TRUE(cardText(page, id, u"committeeName"_s, u"لجنة الامتحانات"_s));
    EXPECT_TRUE(cardText(page, id, u"committeeInvestors"_s, u"المستثمرون: مستثمر البيان، مستثمر الأمل"_s));
}

TEST_F(CommitteeAdminPageTest, TheServicesRefusalShowsInTheBar)
{
    // The clash is only in the profile; the form itself is complete, so the dialog lets it through
    // and the service has to refuse it.
    seedUser(u"someone"_s, {{"role", "teacher"}, {"username", "taken.name"}});
    ExamCommitteeAdminPage *page = open();
    tap(find<QPushButton>(page, u"examCommitteeAdminAdd"_s));
    QDialog *dialog = waitForDialog(u"examCommitteeAddDialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(u"committeeAddName"_s)->setText(u"لجنة"_s);
    dialog->findChild<QLineEdit *>(u"committeeAddUsername"_s)->setText(u"Taken.Name"_s);
    dialog->findChild<QLineEdit *>(u"committeeAddPassword"_s)->setText(u"123456"_s);
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv1"_s));
    tap(dialog->findChild<QPushButton *>(u"committeeAddCreate"_s));
    // The page puts its own words before the service's message, so the administrator learns both
    // what failed and why.
    EXPECT_TRUE(barShows(page, u"تعذر إنشاء الحساب: اسم المستخدم مستخدم سابقاً"_s));
    // A refused creation must release the page too, or a second attempt would be impossible.
    EXPECT_FALSE(page->isBusy());
}

TEST_F(CommitteeAdminPageTest, WithoutInvestorsTheAddButtonOnlySaysSo)
{
    // Clears the investors seeded by SetUp, and the signed-in administrator with them. A new
    // account therefore has to be made and signed in before the page opens.
    StandIn::reset();
    seedAccount(u"committee.admin2"_s, kAdminPagePassword, {{"role", "superAdmin"}});
    signInAs(u"committee.admin2"_s, kAdminPagePassword);
    ExamCommitteeAdminPage *page = open();
    tap(find<QPushButton>(page, u"examCommitteeAdminAdd"_s));
    EXPECT_TRUE(barShows(page, u"لا توجد حسابات مستثمرين لربط اللجنة بها"_s));
    // Checked after the message has appeared, when the page has already decided not to open the
    // dialog.
    EXPECT_EQ(NorvoDialogs::findOpen(u"examCommitteeAddDialog"_s), nullptr);
}

TEST_F(CommitteeAdminPageTest, TheScopeDialogSavesTheTickedInvestorsInOrder)
{
    // No schoolIds are stored, so those found after saving were worked out from the chosen
    // investors. The portal flag starts as false to show that saving leaves it alone.
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}, {"investorIds", QJsonArray{"inv1"}},
                            {"investorNames", QJsonArray{"مستثمر الأمل"}}, {"teacherPortalEnabled", false}});
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    tap(card(page, u"c1"_s)->findChild<QPushButton *>(u"committeeEditScope"_s));
    QDialog *dialog = waitForDialog(u"examCommitteeScopeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *save = dialog->findChild<QPushButton *>(u"committeeScopeSave"_s);
    auto *inv1 = dialog->findChild<QCheckBox *>(u"committeeInvestor_inv1"_s);
    auto *inv2 = dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s);
    // The ticks come from the stored investorIds, so only the investor already bound starts
    // ticked.
    EXPECT_TRUE(inv1->isChecked());
    EXPECT_FALSE(inv2->isChecked());
    EXPECT_EQ(inv2->text(), u"مستثمر البيان • مستثمر فرعي • مدرسة البيان"_s);
    // Unticking inv1 empties the selection, and ticking it again after inv2 puts it at the end.
    // The order of ticking is what gets stored, not the order of the list: inv2, then inv1.
    tapCheckBox(inv1);
    EXPECT_FALSE(save->isEnabled()) << "nothing ticked";
    tapCheckBox(inv2);
    tapCheckBox(inv1);
    ASSERT_TRUE(save->isEnabled());
    tap(save);
    ASSERT_TRUE(barShows(page, u"تم تحديث ربط اللجنة"_s));
    const QVariantMap profile = stored(u"users"_s, u"c1"_s);
    EXPECT_EQ(profile.value(u"investorIds"_s).toStringList(), (QStringList{u"inv2"_s, u"inv1"_s}));
    // The schools follow the investors' order: s2 comes from inv2's single field, then s1 from
    // inv1's list.
    EXPECT_EQ(profile.value(u"schoolIds"_s).toStringList(), (QStringList{u"s2"_s, u"s1"_s}));
    EXPECT_EQ(profile.value(u"teacherPortalEnabled"_s), false);
    // The bar may appear before the live list has delivered the change, so the card is polled
    // while the document above is read directly.
    EXPECT_TRUE(waitUntil([&] {
        return cardText(page, u"c1"_s, u"committeeInvestors"_s, u"المستثمرون: مستثمر البيان، مستثمر الأمل"_s);
    }));
}

TEST_F(CommitteeAdminPageTest, ACancelledScopeDialogChangesNothing)
{
    seedCommittee(u"c1"_s, {{"fullName", "لجنة"}, {"investorIds", QJsonArray{"inv1"}}});
    ExamCommitteeAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"c1"_s) != nullptr; }));
    // The whole document is kept, so a changed time alone would also make the final comparison
    // fail.
    const QVariantMap before = stored(u"users"_s, u"c1"_s);
    tap(card(page, u"c1"_s)->findChild<QPushButton *>(u"committeeEditScope"_s));
    QDialog *dialog = waitForDialog(u"examCommitteeScopeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tapCheckBox(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s));
    tap(dialog->findChild<QPushButton *>(u"committeeScopeCancel"_s));
    // The first dialog must be gone before the button is tapped again, or the search by name could
    // return the old one.
    ASSERT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"examCommitteeScopeDialog"_s) == nullptr; }));
    // Open it again: a fresh selection from the stored ids, and still nothing written.
    tap(card(page, u"c1"_s)->findChild<QPushButton *>(u"committeeEditScope"_s));
    dialog = waitForDialog(u"examCommitteeScopeDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->findChild<QCheckBox *>(u"committeeInvestor_inv2"_s)->isChecked());
    tap(dialog->findChild<QPushButton *>(u"committeeScopeCancel"_s));
    EXPECT_EQ(stored(u"users"_s, u"c1"_s), before);
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());
}

TEST_F(CommitteeAdminPageTest, TheAdministratorsHomeOpensTheScreen)
{
    // The home page takes its role from the map it is given, so this test needs no further
    // profile.
    auto *home = new SystemAdminHomePage({{u"role"_s, u"superAdmin"_s}});
    window->push(home);
    // The home page is pushed directly and not through open(), so the transition has to be waited
    // for here.
    ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    auto *card = find<_ActionCard>(home, u"systemAdminAction_committees"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), u"اللجان الامتحانية"_s);
    // The tap goes to the card's inner surface, which is the widget that takes the click.
    tap(card->surface());
    // The page on top is recognised by its type, and the wait covers the time until it has been
    // pushed.
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<ExamCommitteeAdminPage *>(window->top()) != nullptr; }));
}

} // namespace
