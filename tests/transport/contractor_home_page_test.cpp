// The contractor's home against the stand-in, offscreen: the schools it derives from the profile and
// how its cards open their screens for one of them, the saved contractor logins of the device
// (switching, removing, adding one) and sign-out, reached through the real sign-in gate.
#include "stalling_secure_store.h"
#include "transport_accounts_fixture.h"
#include "wait_for.h"
#include "widget_input.h"

#include "pages/auth_gate.h"
#include "services/account_manager.h"
#include "services/contractor_saved_accounts_service.h"
#include "transport/contractor_home_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// --- What the home derives from a profile, without a screen

struct ContractorNameCase
{
    // Becomes the last part of the test's name through the generator given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique in the suite and hold only letters, digits
    // and underscores.
    const char *name;
    QJsonObject profile;
    // The name expected for this profile.
    QString shown;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures. Without it the struct would be dumped as raw bytes.
void PrintTo(const ContractorNameCase &c, std::ostream *os) { *os << c.name; }

class ContractorHomeName : public ::testing::TestWithParam<ContractorNameCase> {};

// Calls the static function directly, so neither a window nor an account is needed.
TEST_P(ContractorHomeName, IsTheFullNameElseTheNameElseTheWordForContractor)
{
    EXPECT_EQ(ContractorHomePage::contractorNameOf(GetParam().profile.toVariantMap()), GetParam().shown);
}

// Blank text counts as missing: a fullName of two spaces gives way to the name "علي". With neither
// field the result is the fixed word "المتعهد".
INSTANTIATE_TEST_SUITE_P(Profiles, ContractorHomeName,
                         ::testing::Values(ContractorNameCase{"fullName", {{"fullName", "أحمد"}, {"name", "علي"}}, u"أحمد"_s},
                                           ContractorNameCase{"blankFullName", {{"fullName", "  "}, {"name", "علي"}}, u"علي"_s},
                                           ContractorNameCase{"none", {}, u"المتعهد"_s}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The screen

class ContractorHomeTest : public TransportAccountsTest
{
protected:
    // Builds a fresh window for each test. The base fixture goes first and is taken down last, so
    // the window lives inside its lifetime.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        window->show();
    }

    // Takes things down in the reverse order of SetUp: the window first, then stray top-level
    // widgets, then the base fixture.
    void TearDown() override
    {
        window.reset();
        // Covers dialogs a test left open, for example when a failed ASSERT ended it before the
        // dialog was answered.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        // Lets the events queued by the closing widgets run while the base fixture is still set
        // up.
        QCoreApplication::processEvents();
        TransportAccountsTest::TearDown();
    }

    // The home alone over a first page, given a profile.
    ContractorHomePage *showHome(QVariantMap profile)
    {
        // A plain page takes the first place, so the home sits at depth 2 and a screen opened from
        // it at depth 3.
        window->push(new QWidget);
        auto *home = new ContractorHomePage(std::move(profile));
        window->push(home);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so compile
        // only in void functions. Taps wait until the push animation is over.
        EXPECT_TRUE(waitFor([&] { return !window->isAnimating(); }));
        return home;
    }

    // The sign-in gate as the navigator's first page; the contractor home it shows.
    ContractorHomePage *showGate()
    {
        // Kept in a QPointer member, so the polling helpers see null instead of a dangling pointer
        // if the gate is deleted.
        gate = new AuthGate;
        window->push(gate);
        return gateHome();
    }

    // The contractor home the gate shows once it has settled on one.
    ContractorHomePage *gateHome(const QString &contractorId = {})
    {
        // Looked up anew at each poll, so the result is the page the gate shows at that moment. An
        // empty contractorId accepts whichever contractor is shown. After a switch the id must be
        // given: the screen key is "home:contractor" for both contractors, so the old home would
        // otherwise match at once.
        ContractorHomePage *home = nullptr;
        const bool shown = waitFor([&] {
            home = gate && gate->screenKey() == u"home:contractor"_s ? qobject_cast<ContractorHomePage *>(gate->screen())
                                                                       : nullptr;
            return home && (contractorId.isEmpty() || ContractorHomePage::contractorIdOf(home->profile()) == contractorId);
        }, 30000);
        EXPECT_TRUE(shown) << (gate ? gate->screenKey().toStdString() : "no gate");
        // On a timeout the failure is already recorded and the caller gets nullptr, so it has to
        // check before using the page.
        return shown ? home : nullptr;
    }

    // The gate reaches its sign-in screen asynchronously, so a test calls this before it checks
    // that the session has ended.
    bool gateShowsSignIn() { return waitFor([&] { return gate && gate->screenKey() == u"login"_s; }, 30000); }

    // Taps the control and waits for the new top page; nullptr when none came.
    QWidget *tapForPage(QWidget *control)
    {
        // Read before the tap, since the page may be pushed during it. From a home at depth 2 the
        // wait then looks for depth 3.
        const int before = window->depth();
        tap(control);
        // Waits for the animation too, so the caller can inspect the page or go back without
        // meeting a transition halfway.
        const bool pushed = waitFor([&] { return window->depth() == before + 1 && !window->isAnimating(); });
        EXPECT_TRUE(pushed) << control->objectName().toStdString();
        return pushed ? window->top() : nullptr;
    }

    // Pops whatever lies above the given page and waits until the navigator is at rest again. The
    // ASSERT here ends only this helper: the calling test carries on, with the failure recorded.
    void backTo(QWidget *home)
    {
        window->popUntil([home](QWidget *top) { return top == home; });
        ASSERT_TRUE(waitFor([&] { return window->top() == home && !window->isAnimating(); }));
    }

    NorvoBottomSheet *waitForSheet()
    {
        // The predicate assigns the sheet it finds, so after a timeout this is still null. Callers
        // check the result before they use it.
        NorvoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(waitFor([&] { return (sheet = NorvoBottomSheet::current(window.get())) != nullptr; }));
        return sheet;
    }

    // Opens the saved-logins sheet from the app bar.
    NorvoBottomSheet *openAccounts(ContractorHomePage *home)
    {
        tap(home->findChild<QToolButton *>(u"contractorHomeSwitchAccount"_s));
        NorvoBottomSheet *sheet = waitForSheet();
        // A missing sheet was already reported by waitForSheet; the name check only guards against
        // some other sheet having opened.
        if (sheet)
            EXPECT_EQ(sheet->content()->objectName(), u"contractorHomeAccountsSheet"_s);
        return sheet;
    }

    // Finds a login's card by its "username" property instead of its index, which depends on the
    // order of saving. The trailing underscore in the prefix leaves out labels such as
    // "contractorHomeAccountTitle". A missing card is recorded as a failure and returned as
    // nullptr.
    static QWidget *accountCard(NorvoBottomSheet *sheet, const QString &username)
    {
        for (QWidget *card : sheet->content()->findChildren<QWidget *>()) {
            if (card->objectName().startsWith(u"contractorHomeAccount_"_s) && card->property("username") == username)
                return card;
        }
        ADD_FAILURE() << "no card for " << username.toStdString();
        return nullptr;
    }

    // Looks an open dialog up by object name. As in waitForSheet, the predicate fills the pointer,
    // so a timeout yields null plus a recorded failure.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // A contractor with an account; its profile as stored.
    QVariantMap contractor(const QString &username, const QString &contractorId, const QJsonArray &schools)
    {
        // The account is created first and its record then read back, so tests hand on the fields
        // as they were stored instead of a hand-written copy.
        const TransportAccount a = makeContractor(username, contractorId, schools);
        // Remembered by user name, so a test can sign in as this account later and compare its
        // uid.
        accounts.insert(username, a);
        QVariantMap record = stored(u"users"_s, a.uid);
        // The uid is added to the stored fields as the record's document id.
        record.insert(u"_docId"_s, a.uid);
        return record;
    }

    // The contractor's login saved on this device, newest first.
    void saveLogin(const QVariantMap &record, const QString &password = kPassword)
    {
        // Waits for the save to end, so two calls in a row have a fixed order: saving cona and
        // then conb lists conb, cona. The password is a parameter so that a test can save one that
        // does not fit the account.
        wait(ContractorSavedAccountsService::saveContractorLogin(password, record, RecordText::of(record, u"username"_s)));
    }

    // Reads the list back through the service and keeps its order, so comparisons check the order
    // as well as the content.
    static QStringList savedUsernames()
    {
        QStringList names;
        for (const ContractorSavedAccount &login : wait(ContractorSavedAccountsService::load()))
            names << login.username;
        return names;
    }

    // The tests take an empty text to mean that no message is showing.
    QString snackText() const { return NorvoSnackBar::currentText(window.get()); }

    // Created in SetUp and destroyed explicitly in TearDown, ahead of the base fixture.
    std::unique_ptr<NorvoNavigator> window;
    // Set by showGate only; tests that use showHome leave it null.
    QPointer<AuthGate> gate;
    // Filled by contractor(), keyed by user name. QHash::value gives a default-constructed account
    // for an unknown key, so a mistyped name shows up as a wrong uid and not as a lookup error.
    QHash<QString, TransportAccount> accounts;
};

// --- Which schools the home serves and how its cards open their screens

struct ContractorSchoolsCase
{
    const char *name;
    QJsonObject profile;
    // The known names joined by " • ", or the word "المدرسة" when there are none.
    QString line;             // the header's school line
    // Decides the path through the test: with no id nothing opens, one id opens the page directly,
    // and two or more bring up the sheet first.
    QStringList ids;          // the schools a card offers, in order
    // Compared with the rows of the sheet, so it matters only for cases with two or more ids.
    QStringList rowNames;     // the name paired with each
    // Holds real names only. The substitutes shown in the sheet, such as "المدرسة 2", are left
    // out, so this list can be shorter than ids.
    QStringList searchNames;  // the names the search screen gets
};

void PrintTo(const ContractorSchoolsCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds just the parameter, because the fixture already has ::testing::Test as a
// base; TestWithParam would bring in a second one.
class ContractorHomeSchools : public ContractorHomeTest, public ::testing::WithParamInterface<ContractorSchoolsCase> {};

// Runs one profile through the header, the three cards that need a single school and the search
// card that takes them all. Each round ends back on the home, so the next card starts from the
// same depth.
TEST_P(ContractorHomeSchools, HeaderAndCardsFollowThePairedSchoolLists)
{
    const ContractorSchoolsCase &c = GetParam();
    // The cases list school fields only; the name and contractor id that the checks below rely on
    // are added here to each of them.
    QJsonObject profile = c.profile;
    profile.insert(u"fullName"_s, u"متعهد المدارس"_s);
    profile.insert(u"contractorId"_s, u"k9"_s);
    ContractorHomePage *home = showHome(profile.toVariantMap());

    auto *header = home->findChild<ContractorHomeHeader *>(u"contractorHomeHeader"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->name(), u"متعهد المدارس"_s);
    EXPECT_EQ(header->roleTitle(), u"حساب متعهد النقل"_s);
    EXPECT_EQ(header->description(), c.line);

    int finished = 0;
    // Counts the ends of card actions. When nothing opens this signal is what the test can wait
    // for; checking the top page right after the tap could pass merely because the action had not
    // run yet.
    QObject::connect(home, &ContractorHomePage::actionFinished, home, [&] { ++finished; });
    struct Card
    {
        QString card;
        QString page;
    };
    const QList<Card> cards{{u"contractorHomeDrivers"_s, u"contractorDriversPage"_s},
                            {u"contractorHomeTracking"_s, u"contractorDriverTrackingPage"_s},
                            {u"contractorHomeStudents"_s, u"contractorStudentsPage"_s}};
    for (qsizetype k = 0; k < cards.size(); ++k) {
        // Names the card in failure messages, since the assertions below are shared by all three.
        SCOPED_TRACE(cards.at(k).card.toStdString());
        auto *card = home->findChild<ContractorHomeAction *>(cards.at(k).card);
        ASSERT_NE(card, nullptr);
        if (c.ids.isEmpty()) {
            // Compared with the earlier count instead of a fixed number, as the counter keeps
            // running over the cards of the loop.
            const int before = finished;
            tap(card);
            ASSERT_TRUE(waitFor([&] { return finished > before; }));
            EXPECT_EQ(window->top(), home) << "nothing opens without a school";
            EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
            continue;
        }
        // Stays 0 when there is one school, so the check of the school id below works for both
        // paths.
        qsizetype picked = 0;
        QWidget *page = nullptr;
        if (c.ids.size() == 1) {
            page = tapForPage(card);
            EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr) << "one school needs no sheet";
        } else {
            tap(card);
            NorvoBottomSheet *sheet = waitForSheet();
            ASSERT_NE(sheet, nullptr);
            QStringList ids, names;
            // Rows are numbered from 0 without gaps, so the first missing index ends the list.
            // Counting this way also catches a surplus row, which a loop over the expected ids
            // would miss.
            for (qsizetype i = 0;; ++i) {
                auto *row = sheet->content()->findChild<QWidget *>(u"contractorHomeSchoolRow_"_s + QString::number(i));
                if (!row)
                    break;
                ids << row->property("schoolId").toString();
                names << row->findChild<QLabel *>(u"contractorHomeSchoolRowName"_s)->text();
            }
            EXPECT_EQ(ids, c.ids);
            EXPECT_EQ(names, c.rowNames);
            // With two schools the three cards pick rows 1, 0, 1, and with three schools rows 1,
            // 2, 0. A card that ignored the choice and took the first school would fail here.
            picked = (k + 1) % c.ids.size(); // each card another row
            page = tapForPage(sheet->content()->findChild<QWidget *>(u"contractorHomeSchoolRow_"_s + QString::number(picked)));
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), cards.at(k).page);
        EXPECT_EQ(page->property("contractorId").toString(), u"k9"_s);
        // The page must get the school of the tapped row, not just any school of the contractor.
        EXPECT_EQ(page->property("schoolId").toString(), c.ids.at(picked));
        backTo(home);
    }

    // Search covers the whole list of schools, so it opens directly even when the other cards
    // would ask for one.
    auto *search = home->findChild<ContractorHomeAction *>(u"contractorHomeStudentSearch"_s);
    ASSERT_NE(search, nullptr);
    if (c.ids.isEmpty()) {
        // Same wait as for the cards: the action has to end before "nothing opened" means
        // anything.
        const int before = finished;
        tap(search);
        ASSERT_TRUE(waitFor([&] { return finished > before; }));
        EXPECT_EQ(window->top(), home);
        return;
    }
    QWidget *page = tapForPage(search);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"contractorStudentSearchPage"_s);
    EXPECT_EQ(page->property("contractorId").toString(), u"k9"_s);
    // The page receives the ids in profile order, trimmed: " s0 " arrives as "s0".
    EXPECT_EQ(page->property("schoolIds").toStringList(), c.ids);
    EXPECT_EQ(page->property("schoolNames").toStringList(), c.searchNames);
}

// A missing name is replaced by the school's position when there are several: ids s1, s2 with one
// name give "المدرسة 2" for the second row. In singleFieldListed, s2 is already in the list, so it
// stays second and is not repeated. In blankItemsDropped the ids " ", " s1 ", "" and the number 7
// leave "s1" and "7", and the two names that are not blank go with them in order.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ContractorHomeSchools,
    ::testing::Values(
        ContractorSchoolsCase{"noSchool", {}, u"المدرسة"_s, {}, {}, {}},
        // A list field that holds no list counts as empty.
        ContractorSchoolsCase{"notAList", {{"schoolIds", "s1,s2"}, {"schoolNames", "أ"}}, u"المدرسة"_s, {}, {}, {}},
        ContractorSchoolsCase{"oneSchool", {{"schoolId", "s1"}, {"schoolName", "مدرسة النور"}}, u"مدرسة النور"_s,
                              {u"s1"_s}, {u"مدرسة النور"_s}, {u"مدرسة النور"_s}},
        ContractorSchoolsCase{"oneSchoolWithoutName", {{"schoolIds", QJsonArray{"s1"}}}, u"المدرسة"_s, {u"s1"_s},
                              {u"المدرسة"_s}, {}},
        ContractorSchoolsCase{"twoIdsOneName",
                              {{"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolNames", QJsonArray{"مدرسة النور"}}},
                              u"مدرسة النور"_s, {u"s1"_s, u"s2"_s}, {u"مدرسة النور"_s, u"المدرسة 2"_s}, {u"مدرسة النور"_s}},
        // The single school fields come first when the lists lack them.
        ContractorSchoolsCase{"singleFieldsFirst",
                              {{"schoolId", " s0 "}, {"schoolName", "الأولى"},
                               {"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolNames", QJsonArray{"الثانية", "الثالثة"}}},
                              u"الأولى • الثانية • الثالثة"_s, {u"s0"_s, u"s1"_s, u"s2"_s},
                              {u"الأولى"_s, u"الثانية"_s, u"الثالثة"_s}, {u"الأولى"_s, u"الثانية"_s, u"الثالثة"_s}},
        // Already listed: it keeps its place.
        ContractorSchoolsCase{"singleFieldListed",
                              {{"schoolId", "s2"}, {"schoolIds", QJsonArray{"s1", "s2"}},
                               {"schoolName", "ب"}, {"schoolNames", QJsonArray{"أ", "ب"}}},
                              u"أ • ب"_s, {u"s1"_s, u"s2"_s}, {u"أ"_s, u"ب"_s}, {u"أ"_s, u"ب"_s}},
        ContractorSchoolsCase{"blankItemsDropped",
                              {{"schoolIds", QJsonArray{" ", " s1 ", "", 7}}, {"schoolNames", QJsonArray{"", "أ", "  ", "ب"}}},
                              u"أ • ب"_s, {u"s1"_s, u"7"_s}, {u"أ"_s, u"ب"_s}, {u"أ"_s, u"ب"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContractorHomeTest, ASchoolSheetClosedWithoutAChoiceOpensNothing)
{
    // Two ids without names are enough to make the card ask through the sheet.
    ContractorHomePage *home = showHome(
        QJsonObject{{"contractorId", "k9"}, {"schoolIds", QJsonArray{"s1", "s2"}}}.toVariantMap());
    int finished = 0;
    QObject::connect(home, &ContractorHomePage::actionFinished, home, [&] { ++finished; });
    tap(home->findChild<ContractorHomeAction *>(u"contractorHomeDrivers"_s));
    NorvoBottomSheet *sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr);
    // Escape dismisses the sheet without a row having been chosen.
    sendKey(sheet, Qt::Key_Escape);
    // The action must still report its end, and exactly once, although no school was picked.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(window->top(), home);
}

// --- The saved logins, through the sign-in gate

TEST_F(ContractorHomeTest, TheSheetMarksTheCurrentLoginAndRemovingAnotherKeepsTheSession)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    const QVariantMap second = contractor(u"conb"_s, u"k2"_s, {u"s2"_s});
    // Saved in this order, conb becomes the newest login while cona is the one signed in below.
    // The mark for the current login therefore has to follow the session and not the first place
    // in the list.
    saveLogin(first);
    saveLogin(second);
    signInAs(accounts.value(u"cona"_s));
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->findChild<ContractorHomeHeader *>()->name(), u"متعهد cona"_s);

    NorvoBottomSheet *sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->findChild<QLabel *>(u"contractorHomeAccountsTitle"_s)->text(), u"اختر المدرسة / الحساب"_s);
    QWidget *mine = accountCard(sheet, u"cona"_s);
    QWidget *other = accountCard(sheet, u"conb"_s);
    // Checked together before the labels inside the cards are read, because accountCard can return
    // null.
    ASSERT_TRUE(mine && other);
    // Newest first; the profile has no school name, so each login reads "المدرسة".
    EXPECT_EQ(other->objectName(), u"contractorHomeAccount_0"_s);
    EXPECT_EQ(mine->findChild<QLabel *>(u"contractorHomeAccountTitle"_s)->text(), u"المدرسة"_s);
    EXPECT_EQ(mine->findChild<QLabel *>(u"contractorHomeAccountSubtitle"_s)->text(), u"متعهد cona • cona"_s);
    // The "current" label exists only on the signed-in login's card; the other card has a chevron
    // instead.
    EXPECT_NE(mine->findChild<QLabel *>(u"contractorHomeAccountCurrent"_s), nullptr);
    EXPECT_EQ(other->findChild<QLabel *>(u"contractorHomeAccountCurrent"_s), nullptr);
    EXPECT_NE(other->findChild<QLabel *>(u"contractorHomeAccountChevron"_s), nullptr);

    // Tapping the current login closes the sheet and changes nothing.
    tap(mine);
    ASSERT_TRUE(waitFor([&] { return NorvoBottomSheet::current(window.get()) == nullptr; }));
    EXPECT_EQ(currentUid(), accounts.value(u"cona"_s).uid);
    // The same pointer means the gate kept its page and did not build a new one.
    EXPECT_EQ(gateHome(), home);

    // The sheet was closed by the tap above, so it is opened again and its cards are looked up
    // anew.
    sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    auto *remove = accountCard(sheet, u"conb"_s)->findChild<QToolButton *>(u"contractorHomeAccountRemove"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), u"إزالة من هذا الجهاز"_s);
    tap(remove);
    // Removal runs asynchronously; its message is waited for before the stored list is read.
    ASSERT_TRUE(waitFor([&] { return snackText() == u"تمت إزالة الحساب من هذا الجهاز فقط"_s; }));
    EXPECT_EQ(savedUsernames(), QStringList{u"cona"_s});
    EXPECT_EQ(currentUid(), accounts.value(u"cona"_s).uid);

    // Removing the current login signs out.
    sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    tap(accountCard(sheet, u"cona"_s)->findChild<QToolButton *>(u"contractorHomeAccountRemove"_s));
    // Here there is no second wait for the list: once the gate shows sign-in, both the session and
    // the saved login must already be gone.
    ASSERT_TRUE(gateShowsSignIn());
    EXPECT_TRUE(currentUid().isEmpty());
    EXPECT_TRUE(savedUsernames().isEmpty());
}

TEST_F(ContractorHomeTest, TappingAnotherLoginSwitchesAndTheGateShowsThatContractorsHome)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    // Two schools, unlike cona, so the school ids checked below tell the two profiles apart.
    const QVariantMap second = contractor(u"conb"_s, u"k2"_s, {u"s2"_s, u"s3"_s});
    saveLogin(first);
    saveLogin(second);
    signInAs(accounts.value(u"cona"_s));
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);

    NorvoBottomSheet *sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    tap(accountCard(sheet, u"conb"_s));
    // Asks for k2 by id, since cona's home has the same screen key and would match before the
    // switch is done.
    ContractorHomePage *next = gateHome(u"k2"_s);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(currentUid(), accounts.value(u"conb"_s).uid);
    EXPECT_EQ(next->findChild<ContractorHomeHeader *>()->name(), u"متعهد conb"_s);
    EXPECT_EQ(ContractorHomePage::schoolIdsOf(next->profile()), (QStringList{u"s2"_s, u"s3"_s}));
    // The gate replaces the screen it holds; the new home is not pushed on top of the old one.
    EXPECT_EQ(window->depth(), 1);
    // This is still the order the two saveLogin calls left behind.
    EXPECT_EQ(savedUsernames(), (QStringList{u"conb"_s, u"cona"_s})) << "a switch saves nothing";
}

TEST_F(ContractorHomeTest, AFailedSwitchSaysWhyAndKeepsTheSignedInAccount)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    const QVariantMap second = contractor(u"conb"_s, u"k2"_s, {u"s2"_s});
    saveLogin(first);
    // The account is real but the saved password is not its own, so the switch fails at sign-in.
    saveLogin(second, u"stale-password"_s);
    signInAs(accounts.value(u"cona"_s));
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);

    NorvoBottomSheet *sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    tap(accountCard(sheet, u"conb"_s));
    // The start of the message is fixed, while the reason after it comes from the failed sign-in.
    // The test therefore asks only that some text follows.
    ASSERT_TRUE(waitFor([&] { return snackText().startsWith(u"تعذر تبديل الحساب: "_s); })) << snackText().toStdString();
    EXPECT_GT(snackText().size(), QString(u"تعذر تبديل الحساب: "_s).size());
    EXPECT_EQ(currentUid(), accounts.value(u"cona"_s).uid);
    // Neither the session nor the page may change: the failed attempt must leave cona's home, the
    // very same object, in place.
    EXPECT_EQ(gateHome(), home);
}

// --- Adding a contractor login

TEST_F(ContractorHomeTest, TheAddDialogStaysOpenUntilBothFieldsHoldText)
{
    // No gate, account or school is needed: the add dialog is reached from the app bar, and no
    // input below gets as far as a sign-in.
    ContractorHomePage *home = showHome(QJsonObject{{"contractorId", "k9"}}.toVariantMap());
    int finished = 0;
    QObject::connect(home, &ContractorHomePage::actionFinished, home, [&] { ++finished; });
    ASSERT_NE(openAccounts(home), nullptr);
    tap(NorvoBottomSheet::current(window.get())->content()->findChild<QPushButton *>(u"contractorHomeAddAccount"_s));
    QDialog *dialog = waitForDialog(u"contractorAddAccountDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr) << "the sheet closes first";
    auto *username = dialog->findChild<QLineEdit *>(u"contractorAddAccountUsername"_s);
    auto *password = dialog->findChild<QLineEdit *>(u"contractorAddAccountPassword"_s);
    ASSERT_TRUE(username && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Covers an empty user name, an empty password, both made of spaces, and a password of blanks
    // with a tab. Whitespace alone does not count as text.
    const QList<std::pair<QString, QString>> blanks{{u""_s, u"pass-1"_s}, {u"cona"_s, u""_s}, {u"   "_s, u"  "_s},
                                                    {u"cona"_s, u" \t "_s}};
    for (const auto &[u, p] : blanks) {
        username->setText(u);
        password->setText(p);
        tap(dialog->findChild<QPushButton *>(u"contractorAddAccountSubmit"_s));
        // Lets events queued by the tap run, so a dialog that closes a moment later would be
        // noticed by the check below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible()) << u.toStdString() << " / " << p.toStdString();
    }
    // The action lasts as long as the dialog, so rejected submissions must not end it.
    EXPECT_EQ(finished, 0);
    tap(dialog->findChild<QPushButton *>(u"contractorAddAccountCancel"_s));
    // Cancelling ends the action once, with no message and nothing saved.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_TRUE(savedUsernames().isEmpty());
}

// Refused once the account's password has proved it (another role), or as a wrong password is (an
// unknown name): the dialog tells nobody which names are accounts. The accounts' own password is
// the fixture's ("transport-pass-1").
const QString kContractorHomeAnyPassword = u"any-pass-1"_s;

struct ContractorAddRefusalCase
{
    const char *name;
    // Typed into the dialog as it stands; each name but the unknown one belongs to an account the
    // test creates.
    QString username;
    QString password;
    QString message; // after "تعذر إضافة الحساب: "; empty: the sign-in's own error
};

void PrintTo(const ContractorAddRefusalCase &c, std::ostream *os) { *os << c.name; }

// Combines the screen fixture with a parameter in the same way as ContractorHomeSchools.
class ContractorHomeAddRefusals : public ContractorHomeTest, public ::testing::WithParamInterface<ContractorAddRefusalCase> {};

// Creates one account for each kind of refusal, signs in as cona and submits the case's
// credentials. The session, the page and the stored logins are then compared with their state
// before the dialog.
TEST_P(ContractorHomeAddRefusals, SayWhyAndLeaveTheSavedLoginsAndTheSessionAsTheyWere)
{
    const ContractorAddRefusalCase &c = GetParam();
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    contractor(u"conb"_s, u"k2"_s, {u"s2"_s});
    // The driver shares cona's contractor id and school, so the refusal has to come from the role
    // and not from a mismatch of ids.
    makeAccount(u"drva"_s, {{u"role"_s, u"driver"_s}, {u"fullName"_s, u"سائق"_s}, {u"contractorId"_s, u"k1"_s},
                            {u"driverId"_s, u"d1"_s}, {u"schoolId"_s, u"s1"_s}, {u"isActive"_s, true}});
    makeManager(u"mgra"_s, u"s1"_s);
    saveLogin(first);
    signInAs(accounts.value(u"cona"_s));
    // Taken after saveLogin and compared as the raw stored value, so a rewrite that merely changed
    // the order or a field would be noticed too.
    const QString before = secure->values().value(ContractorSavedAccountsService::storageKey);
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);
    int finished = 0;
    QObject::connect(home, &ContractorHomePage::actionFinished, home, [&] { ++finished; });

    NorvoBottomSheet *sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    tap(sheet->content()->findChild<QPushButton *>(u"contractorHomeAddAccount"_s));
    QDialog *dialog = waitForDialog(u"contractorAddAccountDialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(u"contractorAddAccountUsername"_s)->setText(c.username);
    dialog->findChild<QLineEdit *>(u"contractorAddAccountPassword"_s)->setText(c.password);
    tap(dialog->findChild<QPushButton *>(u"contractorAddAccountSubmit"_s));
    // The message and the session are read only after the action has ended, when the attempt has
    // run to its conclusion.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }, 30000));

    const QString phrase = u"تعذر إضافة الحساب: "_s;
    // A refusal for the role has a fixed text that is compared whole. For a failed sign-in only
    // the phrase and the presence of a reason are checked.
    if (c.message.isEmpty()) {
        EXPECT_TRUE(snackText().startsWith(phrase)) << snackText().toStdString();
        EXPECT_GT(snackText().size(), phrase.size());
    } else {
        EXPECT_EQ(snackText(), phrase + c.message);
    }
    EXPECT_EQ(secure->values().value(ContractorSavedAccountsService::storageKey), before);
    // This matters most for the driver and the manager: their passwords are correct, yet cona must
    // remain signed in.
    EXPECT_EQ(currentUid(), accounts.value(u"cona"_s).uid);
    EXPECT_EQ(gateHome(), home);
}

// The first two cases give the right password for an account of the wrong role; the last two fail
// at the password or the name, and so expect no fixed message.
INSTANTIATE_TEST_SUITE_P(
    Accounts, ContractorHomeAddRefusals,
    ::testing::Values(
        ContractorAddRefusalCase{"driver", u"drva"_s, u"transport-pass-1"_s, u"هذا الحساب ليس حساب متعهد"_s},
        ContractorAddRefusalCase{"manager", u"mgra"_s, u"transport-pass-1"_s, u"هذا الحساب ليس حساب متعهد"_s},
        ContractorAddRefusalCase{"unknown", u"nobody"_s, kContractorHomeAnyPassword, {}},
        // The mistyped password of a real contractor is not kept on the device.
        ContractorAddRefusalCase{"wrongPassword", u"conb"_s, u"wrong-pass-9"_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Only cona is saved beforehand, so conb can enter the list just through the dialog.
TEST_F(ContractorHomeTest, AddingAContractorWithItsPasswordSwitchesAndSavesItFirst)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    contractor(u"conb"_s, u"k2"_s, {u"s2"_s});
    saveLogin(first);
    signInAs(accounts.value(u"cona"_s));
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);

    NorvoBottomSheet *sheet = openAccounts(home);
    ASSERT_NE(sheet, nullptr);
    tap(sheet->content()->findChild<QPushButton *>(u"contractorHomeAddAccount"_s));
    QDialog *dialog = waitForDialog(u"contractorAddAccountDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Typed with blanks and capitals: both are trimmed, the user name is kept in lower case.
    dialog->findChild<QLineEdit *>(u"contractorAddAccountUsername"_s)->setText(u"  ConB "_s);
    // The saved password is compared with kPassword below, so the blanks around it must be gone by
    // then.
    dialog->findChild<QLineEdit *>(u"contractorAddAccountPassword"_s)->setText(u" "_s + kPassword + u" "_s);
    tap(dialog->findChild<QPushButton *>(u"contractorAddAccountSubmit"_s));

    ASSERT_NE(gateHome(u"k2"_s), nullptr);
    EXPECT_EQ(currentUid(), accounts.value(u"conb"_s).uid);
    // Waited for separately, since the new home being shown does not prove that the save has
    // ended. The added login comes first, ahead of cona.
    ASSERT_TRUE(waitFor([&] { return savedUsernames() == QStringList{u"conb"_s, u"cona"_s}; }))
        << savedUsernames().join(u',').toStdString();
    // The first entry is the newest, which is the login just added. Its contractor and school ids
    // must be those of conb's profile, as the dialog asks for neither.
    const ContractorSavedAccount added = wait(ContractorSavedAccountsService::load()).first();
    EXPECT_EQ(added.password, kPassword);
    EXPECT_EQ(added.contractorId, u"k2"_s);
    EXPECT_EQ(added.schoolId, u"s2"_s);
}

// --- Sign-out

TEST_F(ContractorHomeTest, SignOutAsksFirstThenForgetsTheLoginInBothDeviceLists)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    const QVariantMap second = contractor(u"conb"_s, u"k2"_s, {u"s2"_s});
    // Saved in the opposite order to the other tests, so cona, the login to be forgotten, is the
    // newest and conb must survive behind it.
    saveLogin(second);
    saveLogin(first);
    signInAs(accounts.value(u"cona"_s));
    // Puts the same login into AccountManager's list as well, which is separate from the
    // contractor list. The size check makes sure there is something to remove there.
    wait(AccountManager::saveCurrentAccount(kPassword, u"cona"_s));
    ASSERT_EQ(wait(AccountManager::getAccounts()).size(), 1);
    ContractorHomePage *home = showGate();
    ASSERT_NE(home, nullptr);
    auto *signOut = home->findChild<QToolButton *>(u"contractorHomeSignOut"_s);
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->toolTip(), u"تسجيل الخروج"_s);

    // "إلغاء" keeps everything.
    int finished = 0;
    QObject::connect(home, &ContractorHomePage::actionFinished, home, [&] { ++finished; });
    tap(signOut);
    QDialog *dialog = waitForDialog(u"contractorSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogText"_s)->text(), u"هل أنت متأكد من تسجيل الخروج من الحساب؟"_s);
    EXPECT_NE(dialog->findChild<QLabel *>(u"contractorSignOutIcon"_s), nullptr);
    tap(dialog->findChild<QPushButton *>(u"contractorSignOutCancel"_s));
    // Cancelling counts as a finished action; afterwards the session and both saved contractor
    // logins are as before.
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    EXPECT_EQ(currentUid(), accounts.value(u"cona"_s).uid);
    EXPECT_EQ(savedUsernames(), (QStringList{u"cona"_s, u"conb"_s}));

    // The same button must work again after a cancelled attempt.
    tap(signOut);
    dialog = waitForDialog(u"contractorSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *confirm = dialog->findChild<QPushButton *>(u"contractorSignOutConfirm"_s);
    EXPECT_EQ(confirm->text(), u"تسجيل الخروج"_s);
    tap(confirm);
    ASSERT_TRUE(gateShowsSignIn());
    EXPECT_TRUE(currentUid().isEmpty());
    // Waited for, because the gate showing sign-in does not by itself prove that the removal has
    // ended. Only cona's login goes; conb's stays on the device.
    ASSERT_TRUE(waitFor([&] { return savedUsernames() == QStringList{u"conb"_s}; }))
        << savedUsernames().join(u',').toStdString();
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
}

// Runs the sign-out flow directly against a store that holds back changes to the saved logins. The
// flow must still end, with the user signed out and no message shown.
TEST_F(ContractorHomeTest, SignOutStopsWaitingForAStalledLoginRemovalWithoutAMessage)
{
    const QVariantMap first = contractor(u"cona"_s, u"k1"_s, {u"s1"_s});
    signInAs(accounts.value(u"cona"_s));
    auto owned = std::make_unique<StallingSecureStore>(ContractorSavedAccountsService::storageKey);
    // A plain pointer kept for the checks, as ownership moves to SecureStore on the next line. It
    // is valid for as long as this store remains the instance.
    StallingSecureStore *store = owned.get();
    SecureStore::setInstance(std::move(owned));
    // The fixture's pointer refers to the store just replaced, so it is cleared to keep anything
    // from reading it.
    secure = nullptr;
    // Put straight into the store: a save would stall as well.
    store->values().insert(ContractorSavedAccountsService::storageKey,
                           u"[{\"username\":\"cona\",\"password\":\"p\",\"schoolId\":\"s1\",\"contractorId\":\"k1\"}]"_s);
    // Shown without the gate, so that signing out does not replace the page while the flow started
    // from it is running.
    ContractorHomePage *home = showHome(first);

    bool done = false;
    // The flow is a coroutine; the callback sets done when it completes, with the window as the
    // context object.
    QCoro::connect(ContractorHomePage::_confirmSignOut(home, first), window.get(), [&] { done = true; });
    QDialog *dialog = waitForDialog(u"contractorSignOutDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tap(dialog->findChild<QPushButton *>(u"contractorSignOutConfirm"_s));
    // The flow ends at its own limit while the store still holds the removal.
    ASSERT_TRUE(waitFor([&] { return done; }, 20000));
    // Still one held operation, which proves that the flow ended by giving up the wait and not
    // because the removal went through.
    EXPECT_EQ(store->stalled, 1);
    EXPECT_TRUE(currentUid().isEmpty());
    EXPECT_TRUE(snackText().isEmpty());

    // Lets the held removal finish before teardown, so no pending operation outlives the test.
    store->release();
    ASSERT_TRUE(waitFor([&] { return store->stalled == 0; }));
}

} // namespace
