// The administrator's users list and add-user screen against the stand-in: the access gate as a
// manager, badges and protected accounts, a teacher's deletion (its sign-in ends, its transfer
// records are marked), the deletion's failures and replies; an added user that signs in, the form's
// refusals, an edit without a password and one whose password change fails.
#include "ui_fixture.h"
#include "widget_input.h"
#include "local_backend/backend_probe.h"

#include "backend/functions_client.h"
#include "system_admin/add_user_page.h"
#include "system_admin/users_management_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Drives the users list and the add-user form through a real navigator window and checks what is
// shown, what is stored and who can still sign in. The first tests call the page's static rules
// with plain records. The others share a fixture that seeds an administrator and a manager and
// opens a window on a blank bottom page; the form tests add the administrator's sign-in. A screen
// test seeds its data, signs in, pushes a page and waits for its access check, then taps and waits
// for the signal that ends the work. Only after that does it read the bar and the stored
// documents, because the work finishes asynchronously.
const QString kUsersAdminPassword = u"users-admin-pass"_s;

// --- Rules of the list

struct RoleCase
{
    // Becomes the test's name through the name generator, so it must be unique in its list and
    // hold only letters, digits and underscores, as GoogleTest demands.
    const char *name;
    QVariantMap record;
    QString key;
    QString text;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const RoleCase &c, std::ostream *os) { *os << c.name; }

class UsersManagementRoles : public ::testing::TestWithParam<RoleCase> {};

// Chains the two rules as a badge would need them: the record gives a key, and that returned key,
// not the expected one, gives the text.
TEST_P(UsersManagementRoles, PickTheKeyAndItsBadgeText)
{
    const QString key = UsersManagementPage::roleKey(GetParam().record);
    EXPECT_EQ(key, GetParam().key);
    EXPECT_EQ(UsersManagementPage::roleText(key), GetParam().text);
}

// Two fields outrank the role: an accountType of inquiry turns a monitor into "inquiry", and
// isFounder turns an investor into "founder". A role without a text of its own is shown as stored,
// as with "guest". A record with no role gives an empty key, which still has a text to show.
INSTANTIATE_TEST_SUITE_P(
    Records, UsersManagementRoles,
    ::testing::Values(RoleCase{"Admin", {{u"role"_s, u"superAdmin"_s}}, u"superAdmin"_s, u"مدير النظام"_s},
                      RoleCase{"Manager", {{u"role"_s, u"manager"_s}}, u"manager"_s, u"مدير مدرسة"_s},
                      RoleCase{"Teacher", {{u"role"_s, u"teacher"_s}}, u"teacher"_s, u"مدرس"_s},
                      RoleCase{"Monitor", {{u"role"_s, u"monitor"_s}}, u"monitor"_s, u"المتابعة"_s},
                      RoleCase{"InquiryWhateverTheRole", {{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"inquiry"_s}},
                               u"inquiry"_s, u"الاستعلامات"_s},
                      RoleCase{"Committee", {{u"role"_s, u"examCommittee"_s}}, u"examCommittee"_s, u"اللجنة الامتحانية"_s},
                      RoleCase{"AccountsDepartment", {{u"role"_s, u"investor"_s}}, u"investor"_s, u"قسم الحسابات"_s},
                      RoleCase{"Founder", {{u"role"_s, u"investor"_s}, {u"isFounder"_s, true}}, u"founder"_s, u"المؤسس"_s},
                      RoleCase{"Driver", {{u"role"_s, u"driver"_s}}, u"driver"_s, u"السائق"_s},
                      RoleCase{"UnknownRoleShowsItself", {{u"role"_s, u"guest"_s}}, u"guest"_s, u"guest"_s},
                      RoleCase{"NoRole", {}, QString(), u"غير محدد"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// A record and whether it counts as a protected administrator, be it by its role, its user name or
// its e-mail.
struct ProtectionCase
{
    const char *name;
    QVariantMap record;
    bool isProtected;
};

void PrintTo(const ProtectionCase &c, std::ostream *os) { *os << c.name; }

class UsersManagementProtection : public ::testing::TestWithParam<ProtectionCase> {};

TEST_P(UsersManagementProtection, CoversAdministratorsAndTheConfiguredIdentities)
{
    EXPECT_EQ(UsersManagementPage::isProtectedAdmin(GetParam().record), GetParam().isProtected);
}

// The configured identity is read while the tests are being registered, before any fixture's SetUp
// runs. The positive cases need trimming and, for the user name, a comparison that ignores case.
// The last case adds a "2" to both the role and the configured name, so a prefix or substring
// match would wrongly protect it.
INSTANTIATE_TEST_SUITE_P(
    Records, UsersManagementProtection,
    ::testing::Values(
        ProtectionCase{"AdminRoleTrimmed", {{u"role"_s, u" superAdmin "_s}}, true},
        ProtectionCase{"ConfiguredUserNameAnyCase",
                       {{u"role"_s, u"teacher"_s}, {u"username"_s, u" "_s + AppSettings::adminUsername().toUpper() + u" "_s}},
                       true},
        ProtectionCase{"ConfiguredEmail",
                       {{u"role"_s, u"manager"_s}, {u"email"_s, AppSettings::adminUsername() + AppSettings::emailDomain()}},
                       true},
        ProtectionCase{"OrdinaryTeacher", {{u"role"_s, u"teacher"_s}, {u"username"_s, u"t1"_s}}, false},
        ProtectionCase{"AdminAsPartOfAnotherName",
                       {{u"role"_s, u"superAdmin2"_s}, {u"username"_s, AppSettings::adminUsername() + u"2"_s}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UsersManagementLists, KeepOnlyNonBlankTextsOfALoneList)
{
    // Of the four entries two remain: the blank text and the null value are dropped, while the
    // number 5 is kept as the text "5".
    EXPECT_EQ(UsersManagementPage::readStringList(QVariantList{u"أ"_s, u"  "_s, 5, QVariant()}),
              (QStringList{u"أ"_s, u"5"_s}));
    // A single text is not split at its comma, and a map is not read for its values: what is not a
    // list gives an empty result.
    EXPECT_TRUE(UsersManagementPage::readStringList(u"أ، ب"_s).isEmpty());
    EXPECT_TRUE(UsersManagementPage::readStringList(QVariantMap{{u"a"_s, u"b"_s}}).isEmpty());
}

// --- The screens

class UsersManagementTest : public UiTest
{
protected:
    // The base fixture comes first because the accounts and the window are set up on top of it. No
    // one is signed in here; each test chooses its account before it opens a page, since the
    // access check depends on it.
    void SetUp() override
    {
        UiTest::SetUp();
        // The returned id is the sign-in account's uid and also the key of its document in users,
        // so tests use it for cards, for stored records and as the expected author of a deletion.
        adminId = seedAccount(u"users.admin"_s, kUsersAdminPassword, {{"role", "superAdmin"}, {"fullName", "المدير"}});
        managerId = seedAccount(u"users.manager"_s, kUsersAdminPassword, {{"role", "manager"}, {"schoolId", "s1"}});
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1200);
        // A blank page lies at the bottom, so a depth of 1 means that every screen a test pushed
        // has closed again.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed while what the base fixture set up still exists; in the other
        // order its teardown would run under a live window.
        window.reset();
        UiTest::TearDown();
    }

    // Works for any page type with an accessChecked signal. The spy is attached before the push so
    // that a check ending at once is still counted. The wait also covers the slide animation, as
    // taps and geometry need a page at rest. A timeout records a failure but still returns the
    // page.
    template <typename Page>
    Page *push(Page *page)
    {
        QSignalSpy checked(page, &Page::accessChecked);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return checked.size() == 1 && !window->isAnimating(); }));
        return page;
    }

    UsersManagementPage *openList() { return push(new UsersManagementPage); }

    // Cards are named after the document's id, not after the uid field stored in it. Null means
    // that no such card is shown, which tests use to prove absence.
    static QWidget *card(QWidget *page, const QString &id) { return findShown<QWidget>(page, u"userCard_"_s + id); }

    // Gives a null text when either the card or the label is missing, and that compares equal to
    // an empty label. A test that expects an empty text should therefore have waited for the card
    // beforehand.
    static QString cardText(QWidget *page, const QString &id, const QString &label)
    {
        QWidget *c = card(page, id);
        auto *l = c ? c->findChild<QLabel *>(label) : nullptr;
        return l ? l->text() : QString();
    }

    // The condition itself stores the dialog it finds. On a timeout the failure is recorded and
    // null is returned, so the caller has to check before using it.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // Deletes through the card and the confirmation; the outcome.
    static bool deleteThroughTheCard(UsersManagementPage *page, const QString &id)
    {
        // Attached before the first tap, so the signal cannot slip by between the confirmation and
        // the wait.
        QSignalSpy finished(page, &UsersManagementPage::deletionFinished);
        // The card must already be shown, because it is used here without a check; callers wait
        // for it first.
        tap(card(page, id)->findChild<QPushButton *>(u"userDelete"_s));
        QDialog *confirm = waitForDialog(u"deleteUserDialog"_s);
        if (!confirm)
            return false;
        tap(confirm->findChild<QPushButton *>(u"deleteUserConfirm"_s));
        EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        // The signal's first argument is the outcome. The emptiness check is needed because a
        // failed EXPECT does not leave the function, and reading the first entry of an empty spy
        // would crash.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // The bar is looked up by window, not by page, so its text can still be read after the page
    // that raised it has closed.
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    QString adminId;
    QString managerId;
    std::unique_ptr<NorvoNavigator> window;
};

// Both screens finish their access check with a refusal, and neither offers its action: the add
// and save buttons are not found at all, rather than found disabled.
TEST_F(UsersManagementTest, AManagerSeesOnlyTheRefusalOnBothScreens)
{
    signInAs(u"users.manager"_s, kUsersAdminPassword);
    UsersManagementPage *list = openList();
    EXPECT_FALSE(list->isAllowed());
    EXPECT_EQ(shownText(list, u"usersManagementDeniedText"_s), u"هذه الصفحة متاحة لمدير النظام فقط"_s);
    EXPECT_EQ(shownText(list, u"usersManagementDeniedTitle"_s), u"غير مسموح"_s);
    EXPECT_EQ(find<QWidget>(list, u"usersManagementAdd"_s), nullptr);
    // The refusal's own back button has to close the list; waiting for depth 1 also lets the form
    // start above the blank page.
    tap(find<QPushButton>(list, u"usersManagementDeniedBackButton"_s));
    EXPECT_TRUE(waitUntil([&] { return window->depth() == 1; }));

    AddUserPage *form = push(new AddUserPage);
    EXPECT_EQ(shownText(form, u"addUserDeniedText"_s), u"هذه الصفحة متاحة لمدير النظام فقط"_s);
    EXPECT_EQ(find<QWidget>(form, u"addUserSave"_s), nullptr);
}

TEST_F(UsersManagementTest, ListsEveryAccountWithItsBadgesLinksAndProtection)
{
    // Each gap in this record has an expected text: no e-mail gives the "no e-mail" line and no
    // isActive counts as active. The blank subject disappears from the joined list, and the two
    // assignments give a link count of 2.
    seedUser(u"t1"_s, {{"role", "teacher"}, {"fullName", "مدرس الرياضيات"}, {"username", "math"},
                       {"subjects", QJsonArray{"رياضيات", " ", "فيزياء"}}, {"schoolNames", QJsonArray{"الأولى"}},
                       {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}}, QJsonObject{{"schoolId", "s2"}}}}});
    // Has name but no fullName, is switched off, and is an inquiry account over a monitor's role,
    // so its badge and its place in the list come from different fields.
    seedUser(u"q1"_s, {{"role", "monitor"}, {"accountType", "inquiry"}, {"name", "الاستعلامات"}, {"isActive", false}});
    // An ordinary teacher by role, protected only because it bears the configured administrator's
    // user name.
    seedUser(u"named"_s, {{"role", "teacher"}, {"username", AppSettings::adminUsername()}});
    signInAs(u"users.admin"_s, kUsersAdminPassword);
    UsersManagementPage *page = openList();
    ASSERT_TRUE(page->isAllowed());
    ASSERT_TRUE(waitUntil([&] { return card(page, u"t1"_s) && card(page, u"q1"_s) && card(page, u"named"_s); }));
    // The three records seeded here and the two accounts from SetUp make five.
    EXPECT_EQ(shownText(page, u"usersManagementCount"_s), u"عدد المستخدمين: 5"_s);

    EXPECT_EQ(cardText(page, u"t1"_s, u"userName"_s), u"مدرس الرياضيات"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userEmail"_s), u"لا يوجد إيميل"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userUsername"_s), u"اسم المستخدم: math"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userSubjects"_s), u"المواد: رياضيات، فيزياء"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userSchools"_s), u"المدارس: الأولى"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userLinks"_s), u"عدد الربط: 2"_s);
    EXPECT_EQ(cardText(page, u"t1"_s, u"userActiveBadge"_s), u"نشط"_s);
    // The link button depends on the kind of account: a teacher has the teacher link, a manager
    // the manager link, and the inquiry account neither, although its stored role is monitor.
    EXPECT_NE(card(page, u"t1"_s)->findChild<QPushButton *>(u"userLinkTeacher"_s), nullptr);
    EXPECT_TRUE(card(page, u"t1"_s)->findChild<QPushButton *>(u"userDelete"_s)->isEnabled());

    EXPECT_EQ(cardText(page, u"q1"_s, u"userRoleBadge"_s), u"الاستعلامات"_s);
    EXPECT_EQ(cardText(page, u"q1"_s, u"userActiveBadge"_s), u"معطل"_s);
    EXPECT_EQ(card(page, u"q1"_s)->findChild<QPushButton *>(u"userLinkTeacher"_s), nullptr);
    EXPECT_EQ(card(page, u"q1"_s)->findChild<QPushButton *>(u"userLinkManager"_s), nullptr);
    EXPECT_NE(card(page, managerId)->findChild<QPushButton *>(u"userLinkManager"_s), nullptr);

    // One is protected by its role, the other by its user name; both must show the badge and have
    // deletion disabled.
    for (const QString &id : {adminId, u"named"_s}) {
        EXPECT_EQ(cardText(page, id, u"userProtectedBadge"_s), u"محمي"_s) << id.toStdString();
        EXPECT_FALSE(card(page, id)->findChild<QPushButton *>(u"userDelete"_s)->isEnabled()) << id.toStdString();
    }
    EXPECT_EQ(cardText(page, u"t1"_s, u"userProtectedBadge"_s), QString());
    saveScreenshot(window.get(), u"users_management_list"_s);

    // Sorted by role as text: manager, monitor, superAdmin, teacher.
    const auto place = [&](const QString &id) { return card(page, id)->parentWidget()->layout()->indexOf(card(page, id)); };
    // A card's place is its index in the layout that holds it. The inquiry account is sorted by
    // its stored role: "manager" comes before "monitor" at the second letter, whereas its key
    // "inquiry" would have put it ahead of the manager.
    EXPECT_LT(place(managerId), place(u"q1"_s));
    EXPECT_LT(place(u"q1"_s), place(adminId));
    EXPECT_LT(place(adminId), place(u"t1"_s));

    // A protected account is refused before any question.
    QVariantMap named = stored(u"users"_s, u"named"_s);
    // The card's button is disabled, so the method is called directly to show that it makes its
    // own check. The task ends without anyone answering a dialog, and the record must survive.
    auto task = page->deleteUser(named, u"named"_s);
    wait(std::move(task));
    EXPECT_EQ(barText(), u"لا يمكن حذف مدير النظام"_s);
    EXPECT_FALSE(stored(u"users"_s, u"named"_s).isEmpty());
}

// The add button floats over the list; scrolled to its end, no card's button lies under it.
TEST_F(UsersManagementTest, AtTheListsEndTheAddButtonLeavesTheLastCardsButtonsFree)
{
    AppLook look;
    // Teachers sort after the manager and the administrator from SetUp, so these eight cards are
    // the end of the list.
    for (int i = 0; i < 8; ++i)
        seedUser(u"zz%1"_s.arg(i), {{"role", "teacher"}, {"fullName", "مدرس"}, {"username", QStringLiteral("t%1").arg(i)}});
    signInAs(u"users.admin"_s, kUsersAdminPassword);
    for (const QSize size : {QSize(1280, 720), QSize(1400, 900)}) {
        // Resized before the page is opened, so each size gets a freshly laid out list.
        window->resize(size);
        UsersManagementPage *page = openList();
        ASSERT_TRUE(waitUntil([&] { return card(page, u"zz7"_s) != nullptr; }));
        auto *scroll = page->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        // The cards lay themselves out in later events: scroll to the end until the end stays put.
        int lastMaximum = -1;
        // Settled means that the maximum equals that of the previous poll and the bar already
        // stands there. If the maximum reads 300, 600 and 600 on three polls, the first two only
        // move the bar, and the third finds 600 twice with the bar at 600. Starting from -1 means
        // that the first poll can never pass.
        ASSERT_TRUE(waitUntil([&] {
            // Delivers the pending layout requests now, so that the maximum read next reflects the
            // cards' current heights.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QScrollBar *bar = scroll->verticalScrollBar();
            const bool settled = bar->maximum() == lastMaximum && bar->value() == bar->maximum();
            lastMaximum = bar->maximum();
            bar->setValue(bar->maximum());
            return settled;
        }));
        auto *add = find<QPushButton>(page, u"usersManagementAdd"_s);
        // The add button and the cards' buttons have different parents, so all rectangles are
        // mapped to the page before they are compared.
        const QRect addRect(add->mapTo(page, QPoint(0, 0)), add->size());
        for (QPushButton *button : scroll->widget()->findChildren<QPushButton *>()) {
            // Asks about visibility relative to the scrolled content, which leaves out buttons
            // hidden within their cards.
            if (!button->isVisibleTo(scroll->widget()))
                continue;
            const QRect shown(button->mapTo(page, QPoint(0, 0)), button->size());
            const QRect viewport(scroll->viewport()->mapTo(page, QPoint(0, 0)), scroll->viewport()->size());
            // A button scrolled out of the viewport is clipped and cannot be covered, so only
            // those at least partly inside it are compared with the add button.
            if (shown.intersects(viewport))
                EXPECT_FALSE(shown.intersects(addRect)) << button->objectName().toStdString() << " at "
                                                        << size.width() << "x" << size.height();
        }
        // The old page must be gone and the window at rest before the next size starts from the
        // blank page.
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return window->depth() == 1 && !window->isAnimating(); }));
    }
}

TEST_F(UsersManagementTest, ADeletedTeacherCannotSignInAndItsTransferRecordsAreMarked)
{
    // The role is stored with blanks round it, and the transfer records must be marked all the
    // same.
    const QString teacherId = seedAccount(u"gone.teacher"_s, u"teacher-pass"_s, {{"role", " teacher "}, {"fullName", "مدرس"}});
    // The blank before the id means that an exact comparison would miss this record; it has to be
    // trimmed to match.
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"asOld"_s, {{"oldTeacherId", u" "_s + teacherId}, {"newTeacherId", "x"}});
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"asNew"_s, {{"oldTeacherId", "y"}, {"newTeacherId", teacherId}});
    // The teacher appears here only in the identity list, next to an empty entry. Such a match is
    // marked on the old teacher's side.
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"byIdentity"_s,
                          {{"oldTeacherId", "z"}, {"teacherIdentityIds", QJsonArray{"", teacherId}}});
    // Kept in a variable so that the whole document can be compared afterwards: any field added to
    // an unrelated record fails the test, not just one of the two flags.
    const QJsonObject other{{"oldTeacherId", "a"}, {"newTeacherId", "b"}, {"teacherIdentityIds", QJsonArray{"c"}}};
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"other"_s, other);
    signInAs(u"users.admin"_s, kUsersAdminPassword);
    UsersManagementPage *page = openList();
    ASSERT_TRUE(waitUntil([&] { return card(page, teacherId) != nullptr; }));

    ASSERT_TRUE(deleteThroughTheCard(page, teacherId));
    EXPECT_EQ(barText(), u"تم حذف المستخدم"_s);
    // The sign-in account and the users record are separate things, so both are checked: one by
    // trying the password, the other by reading the document.
    EXPECT_FALSE(passwordWorks(email(u"gone.teacher"_s), u"teacher-pass"_s));
    EXPECT_TRUE(stored(u"users"_s, teacherId).isEmpty());
    // The list follows the deletion a little later, so the card's disappearance is waited for.
    EXPECT_TRUE(waitUntil([&] { return card(page, teacherId) == nullptr; }));

    const QVariantMap asOld = stored(u"teacher_transfer_history"_s, u"asOld"_s);
    EXPECT_EQ(asOld.value(u"oldTeacherAccountDeleted"_s), true);
    // Only the side on which the teacher stood is flagged. The absence of the other flag matters
    // as much as the presence of this one.
    EXPECT_FALSE(asOld.contains(u"newTeacherAccountDeleted"_s));
    EXPECT_EQ(asOld.value(u"accountDeletionRecordedBy"_s), adminId);
    EXPECT_TRUE(asOld.contains(u"accountDeletionRecordedAt"_s));
    const QVariantMap asNew = stored(u"teacher_transfer_history"_s, u"asNew"_s);
    EXPECT_EQ(asNew.value(u"newTeacherAccountDeleted"_s), true);
    EXPECT_FALSE(asNew.contains(u"oldTeacherAccountDeleted"_s));
    EXPECT_EQ(stored(u"teacher_transfer_history"_s, u"byIdentity"_s).value(u"oldTeacherAccountDeleted"_s), true);
    EXPECT_EQ(stored(u"teacher_transfer_history"_s, u"other"_s), other.toVariantMap());
}

TEST_F(UsersManagementTest, ASwitchedOffAdministratorCannotDeleteAnAccount)
{
    // Switching off affects the record alone: the account can still sign in, which is what makes
    // the check inside the deletion function necessary.
    const QString offId = seedAccount(u"off.admin"_s, kUsersAdminPassword, {{"role", "superAdmin"}, {"isActive", false}});
    const QString teacherId = seedAccount(u"kept.teacher"_s, u"teacher-pass"_s, {{"role", "teacher"}});
    signInAs(u"off.admin"_s, kUsersAdminPassword);
    // Switched off, it has no role to the rules: it lists no other account, and the deletion
    // function it could still call refuses it.
    UsersManagementPage *page = openList();
    ASSERT_TRUE(waitUntil([&] { return card(page, offId) != nullptr; })); // its own profile, read
    // Checked after its own card has appeared, so the list has already been filled when the
    // teacher is found missing.
    EXPECT_EQ(card(page, teacherId), nullptr);
    const QVariantMap body{{u"userId"_s, teacherId}, {u"uid"_s, teacherId}};
    // Calls the function directly, since the screen has no card to delete from. The refusal must
    // come from the backend itself, with its own message.
    EXPECT_EQ(backendErrorOf(NorvoBackend::instance().functions().invoke(u"deleteUserAccount"_s, body)),
              u"حذف الحسابات لمدير النظام وحده"_s);
    EXPECT_TRUE(passwordWorks(email(u"kept.teacher"_s), u"teacher-pass"_s));
    EXPECT_FALSE(stored(u"users"_s, teacherId).isEmpty());
}

// One reply to the deletion call together with the stored uid, and the outcome and bar text that
// must follow.
struct DeletionReplyCase
{
    const char *name;
    int status;
    QByteArray body;  // empty with status 0: the real function answers
    QString uid;      // the record's stored uid; "-" for none
    bool ok;
    QString bar;
};

void PrintTo(const DeletionReplyCase &c, std::ostream *os) { *os << c.name; }

class UsersManagementDeletionReplies : public UsersManagementTest,
                                       public ::testing::WithParamInterface<DeletionReplyCase> {};

TEST_P(UsersManagementDeletionReplies, EndInTheirBar)
{
    const DeletionReplyCase &c = GetParam();
    QJsonObject record{{"role", "manager"}, {"fullName", "مدير"}};
    // A missing uid and a blank one are different cases: without the field the deletion goes on to
    // the call, while a blank value stops it.
    if (c.uid != u"-"_s)
        record.insert(u"uid"_s, c.uid);
    seedUser(u"m9"_s, record);
    signInAs(u"users.admin"_s, kUsersAdminPassword);
    UsersManagementPage *page = openList();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"m9"_s) != nullptr; }));
    // Armed after the list has loaded and just before the deletion that is to receive it.
    if (c.status != 0)
        StandIn::answerNext(u"/functions/v1/deleteUserAccount"_s, 1, c.status, c.body);
    EXPECT_EQ(deleteThroughTheCard(page, u"m9"_s), c.ok);
    EXPECT_EQ(barText(), c.bar);
}

// Success needs either an empty body or a real true: the text "true" counts as a refusal, and
// without a reason it gets the general message. A failure status still shows the error from its
// body, as with 403. The last case has no prepared reply, and its message is about the account's
// id, so the deletion ends on the blank uid.
INSTANTIATE_TEST_SUITE_P(
    Replies, UsersManagementDeletionReplies,
    ::testing::Values(
        DeletionReplyCase{"EmptyBodyCountsAsSuccess", 200, "", u"-"_s, true, u"تم حذف المستخدم"_s},
        DeletionReplyCase{"RefusalWithItsReason", 200, R"({"success":false,"error":"مرفوض"})", u"-"_s, false,
                          u"حدث خطأ أثناء الحذف: مرفوض"_s},
        DeletionReplyCase{"RefusalWithoutReason", 200, R"({"success":"true"})", u"-"_s, false,
                          u"حدث خطأ أثناء الحذف: تعذر حذف حساب Authentication"_s},
        DeletionReplyCase{"FailureStatusWithItsReason", 403, R"({"success":false,"error":"ممنوع"})", u"-"_s, false,
                          u"حدث خطأ أثناء الحذف: ممنوع"_s},
        DeletionReplyCase{"EmptyUidIsNeverSent", 0, "", u"  "_s, false,
                          u"حدث خطأ أثناء الحذف: تعذر تحديد معرّف حساب المستخدم في Authentication"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The add-user screen

class UsersManagementFormTest : public UsersManagementTest
{
protected:
    // The sign-in needs the administrator's account, which the base SetUp creates.
    void SetUp() override
    {
        UsersManagementTest::SetUp();
        signInAs(u"users.admin"_s, kUsersAdminPassword);
    }

    // Texts go in exactly as given, blanks and capitals included, because trimming and
    // lower-casing are the form's work and part of what is tested. All four fields are set, so a
    // null text clears its field.
    static void fill(AddUserPage *page, const QString &fullName, const QString &mail, const QString &username,
                     const QString &password)
    {
        find<QLineEdit>(page, u"addUserFullName"_s)->setText(fullName);
        find<QLineEdit>(page, u"addUserEmail"_s)->setText(mail);
        find<QLineEdit>(page, u"addUserUsername"_s)->setText(username);
        find<QLineEdit>(page, u"addUserPassword"_s)->setText(password);
    }

    // False stands for a refused or failed save. A save that never ends also records a test
    // failure, so the two can be told apart. As with the deletion, the spy comes before the tap.
    static bool save(AddUserPage *page)
    {
        QSignalSpy finished(page, &AddUserPage::saveFinished);
        tap(find<QPushButton>(page, u"addUserSave"_s));
        EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // Counts the rows of the sign-in table itself, which would reveal an account created without a
    // matching users record.
    static qint64 signInAccounts() { return BackendProbe::count("norvo_auth.users"); }
};

TEST_F(UsersManagementFormTest, AnAddedUserIsStoredUnderItsSignInAccountAndSignsIn)
{
    AddUserPage *page = push(new AddUserPage);
    ASSERT_NE(find<QWidget>(page, u"addUserSave"_s), nullptr);
    EXPECT_EQ(shownText(page, u"addUserRoleLine"_s), u"نوع الحساب الحالي: مدرس"_s);
    auto *role = find<QComboBox>(page, u"addUserRole"_s);
    // Chosen by the role key stored with the entry, not by position or label. An unknown key would
    // give index -1 and clear the choice, and the role line checked next would not match.
    role->setCurrentIndex(role->findData(u"manager"_s));
    EXPECT_EQ(shownText(page, u"addUserRoleLine"_s), u"نوع الحساب الحالي: مدير مدرسة"_s);
    // Every value has blanks round it, and the e-mail and user name have capitals. The checks
    // below expect all of them trimmed and those two in lower case.
    fill(page, u"  مدير جديد "_s, u"  New.Manager@Dovrane.School "_s, u" New.Manager "_s, u" secret1 "_s);
    saveScreenshot(window.get(), u"add_user_form"_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(barText(), u"تمت إضافة المستخدم بنجاح"_s);
    // A successful save closes the form by itself, leaving the blank page.
    EXPECT_TRUE(waitUntil([&] { return window->depth() == 1; }));

    // Reads the id from the sign-in table by the lower-case e-mail. The record is then looked up
    // under that id, which proves that both sides share one key.
    const QString uid = QString::fromUtf8(BackendProbe::sql(
        "SELECT id::text FROM norvo_auth.users WHERE email = 'new.manager@dovrane.school'"));
    const QVariantMap record = stored(u"users"_s, uid);
    EXPECT_EQ(record.value(u"uid"_s), uid);
    EXPECT_EQ(record.value(u"fullName"_s), u"مدير جديد"_s);
    EXPECT_EQ(record.value(u"name"_s), u"مدير جديد"_s);
    EXPECT_EQ(record.value(u"email"_s), u"new.manager@dovrane.school"_s);
    EXPECT_EQ(record.value(u"username"_s), u"new.manager"_s);
    EXPECT_EQ(record.value(u"role"_s), u"manager"_s);
    EXPECT_EQ(record.value(u"isActive"_s), true);
    EXPECT_EQ(record.value(u"mustChangePassword"_s), false);
    EXPECT_EQ(record.value(u"schoolIds"_s), QVariantList());
    // The password belongs to the sign-in account and must not reach the readable record.
    EXPECT_FALSE(record.contains(u"password"_s));
    EXPECT_TRUE(record.value(u"createdAt"_s).toString().endsWith(u'Z'));

    wait(AuthService::signOut());
    // Signs in by user name instead of e-mail and with the trimmed password, so the stored user
    // name has to lead to the new account.
    wait(AuthService::signIn(u"new.manager"_s, u"secret1"_s));
    EXPECT_EQ(currentUid(), uid);
}

// Raw inputs for the four text fields and the one message they must produce; the role keeps its
// default.
struct RefusedFormCase
{
    const char *name;
    QString fullName;
    QString mail;
    QString username;
    QString password;
    QString message;
};

void PrintTo(const RefusedFormCase &c, std::ostream *os) { *os << c.name; }

class UsersManagementFormRefusals : public UsersManagementFormTest,
                                    public ::testing::WithParamInterface<RefusedFormCase> {};

TEST_P(UsersManagementFormRefusals, SayWhyAndWriteNothing)
{
    // Only a users record, with no sign-in account behind it, so a clash has to be found among the
    // records.
    seedUser(u"taken"_s, {{"role", "teacher"}, {"username", "taken.name"}, {"email", "taken@dovrane.school"}});
    // Both counts are taken after seeding, so any difference later can come only from the form.
    // Accounts and records are counted separately because either could be written without the
    // other.
    const qint64 accountsBefore = signInAccounts();
    const qint64 usersBefore = BackendProbe::count("public.norvo_documents WHERE collection_path = 'users'");
    AddUserPage *page = push(new AddUserPage);
    const RefusedFormCase &c = GetParam();
    fill(page, c.fullName, c.mail, c.username, c.password);
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), c.message);
    EXPECT_EQ(signInAccounts(), accountsBefore);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'users'"), usersBefore);
    // A refusal must leave the form usable, so that the input can be corrected and saved again.
    EXPECT_TRUE(find<QPushButton>(page, u"addUserSave"_s)->isEnabled());
}

// The first case lacks the e-mail as well, which shows that the name is checked first. The short
// password has five digits and a blank on each side: seven characters as typed, five after
// trimming, and so below the minimum of six. The taken values differ from the stored ones in case,
// and the e-mail also in a leading blank.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UsersManagementFormRefusals,
    ::testing::Values(
        RefusedFormCase{"NameFirst", u" "_s, QString(), u"a"_s, u"123456"_s, u"اكتب الاسم الكامل"_s},
        RefusedFormCase{"NoEmail", u"س"_s, u" "_s, u"a"_s, u"123456"_s, u"اكتب الإيميل"_s},
        RefusedFormCase{"EmailWithoutAt", u"س"_s, u"a.dovrane.school"_s, u"a"_s, u"123456"_s, u"الإيميل غير صحيح"_s},
        RefusedFormCase{"NoUserName", u"س"_s, u"a@dovrane.school"_s, u"  "_s, u"123456"_s, u"اكتب اسم المستخدم"_s},
        RefusedFormCase{"ShortPassword", u"س"_s, u"a@dovrane.school"_s, u"a"_s, u" 12345 "_s,
                        u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
        RefusedFormCase{"TakenEmailAnyCase", u"س"_s, u" TAKEN@dovrane.school"_s, u"fresh"_s, u"123456"_s,
                        u"هذا الإيميل مستخدم سابقاً"_s},
        RefusedFormCase{"TakenUserName", u"س"_s, u"fresh@dovrane.school"_s, u"Taken.Name"_s, u"123456"_s,
                        u"اسم المستخدم مستخدم سابقاً"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsersManagementFormTest, AnEditWithoutAPasswordChangesTheRecordOnly)
{
    // The stored uid differs from the document's id on purpose, and the assignments have no field
    // on the form; an edit must keep both.
    const QString teacherId = seedAccount(u"edit.me"_s, u"edit-pass"_s,
                                          {{"role", "teacher"}, {"fullName", "قديم"}, {"uid", "own-uid"},
                                           {"assignments", QJsonArray{QJsonObject{{"schoolId", "s1"}}}}});
    AddUserPage *page = push(new AddUserPage(teacherId, stored(u"users"_s, teacherId)));
    ASSERT_TRUE(page->isEditing());
    EXPECT_EQ(find<QLineEdit>(page, u"addUserFullName"_s)->text(), u"قديم"_s);
    // The password field starts empty when editing, and leaving it so means no change of password.
    EXPECT_EQ(find<QLineEdit>(page, u"addUserPassword"_s)->text(), QString());
    find<QLineEdit>(page, u"addUserFullName"_s)->setText(u"جديد"_s);
    tapCheckBox(find<QCheckBox>(page, u"addUserActive"_s));
    EXPECT_EQ(shownText(page, u"addUserActiveLine"_s), u"الحساب معطل"_s);
    // Its own e-mail and user name are no clash.
    ASSERT_TRUE(save(page));
    EXPECT_EQ(barText(), u"تم تعديل المستخدم بنجاح"_s);
    const QVariantMap record = stored(u"users"_s, teacherId);
    EXPECT_EQ(record.value(u"fullName"_s), u"جديد"_s);
    EXPECT_EQ(record.value(u"name"_s), u"جديد"_s);
    EXPECT_EQ(record.value(u"isActive"_s), false);
    EXPECT_EQ(record.value(u"uid"_s), u"own-uid"_s);
    EXPECT_EQ(record.value(u"assignments"_s).toList().size(), 1);
    // The old password still works, although the same save switched the record off.
    EXPECT_TRUE(passwordWorks(email(u"edit.me"_s), u"edit-pass"_s));
}

TEST_F(UsersManagementFormTest, ATypedPasswordGoesToTheSignInAccountAndItsFailureShowsTheBar)
{
    const QString teacherId = seedAccount(u"pass.me"_s, u"pass-pass"_s, {{"role", "teacher"}, {"fullName", "قديم"}});
    AddUserPage *page = push(new AddUserPage(teacherId, stored(u"users"_s, teacherId)));
    find<QLineEdit>(page, u"addUserFullName"_s)->setText(u"جديد"_s);
    // An empty password is allowed in an edit, but a typed one must meet the same minimum as for a
    // new user; four characters are refused.
    find<QLineEdit>(page, u"addUserPassword"_s)->setText(u"1234"_s);
    EXPECT_FALSE(save(page));
    EXPECT_EQ(barText(), u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s);

    // The refused save leaves the page open, so the same form is corrected and saved again.
    find<QLineEdit>(page, u"addUserPassword"_s)->setText(u"new-pass-1"_s);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(stored(u"users"_s, teacherId).value(u"fullName"_s), u"جديد"_s);
    EXPECT_TRUE(passwordWorks(email(u"pass.me"_s), u"new-pass-1"_s));
    // The new password must replace the old one, not merely work beside it.
    EXPECT_FALSE(passwordWorks(email(u"pass.me"_s), u"pass-pass"_s));
}

TEST_F(UsersManagementFormTest, APasswordTheBackendRefusesShowsTheBarAndSavesNothing)
{
    // A record without a sign-in account: the backend knows no such e-mail.
    seedUser(u"ghost"_s, {{"role", "teacher"}, {"fullName", "قديم"}, {"email", "ghost@dovrane.school"},
                          {"username", "ghost"}});
    AddUserPage *page = push(new AddUserPage(u"ghost"_s, stored(u"users"_s, u"ghost"_s)));
    find<QLineEdit>(page, u"addUserFullName"_s)->setText(u"جديد"_s);
    find<QLineEdit>(page, u"addUserPassword"_s)->setText(u"new-pass-1"_s);
    EXPECT_FALSE(save(page));
    // Only the beginning is compared, as the rest of the text depends on the backend's error.
    EXPECT_TRUE(barText().startsWith(u"حدث خطأ أثناء حفظ المستخدم: "_s)) << barText().toStdString();
    // Nothing half-saved: the record stays as it was.
    EXPECT_EQ(stored(u"users"_s, u"ghost"_s).value(u"fullName"_s), u"قديم"_s);
    // A failed save must not close the page, or the typed changes would be lost.
    EXPECT_EQ(window->top(), page);
}

TEST_F(UsersManagementFormTest, TheAdministratorsIdentityRoleAndStateCannotBeChanged)
{
    AddUserPage *page = push(new AddUserPage(adminId, stored(u"users"_s, adminId)));
    // Protected here by its role, since the seeded user name is one the test picked itself.
    ASSERT_TRUE(page->isProtectedAdmin());
    EXPECT_FALSE(find<QLineEdit>(page, u"addUserUsername"_s)->isEnabled());
    EXPECT_FALSE(find<QComboBox>(page, u"addUserRole"_s)->isEnabled());
    EXPECT_FALSE(find<QCheckBox>(page, u"addUserActive"_s)->isEnabled());
    EXPECT_EQ(shownText(page, u"addUserActiveLine"_s), u"مدير النظام محمي ولا يمكن تعطيله"_s);
    EXPECT_EQ(shownText(page, u"addUserRoleLine"_s), u"نوع الحساب الحالي: مدير النظام"_s);

    // A stored role of another kind is kept and named as it is.
    seedUser(u"drv"_s, {{"role", "driver"}, {"fullName", "سائق"}, {"email", "drv@dovrane.school"}, {"username", "drv"}});
    AddUserPage *other = push(new AddUserPage(u"drv"_s, stored(u"users"_s, u"drv"_s)));
    // The form names the role by its raw key, whereas the list's roleText has an Arabic text for
    // "driver".
    EXPECT_EQ(shownText(other, u"addUserRoleLine"_s), u"نوع الحساب الحالي: driver"_s);
    ASSERT_TRUE(save(other));
    // The role must come back unchanged from a save, even though the form has no name of its own
    // for it.
    EXPECT_EQ(stored(u"users"_s, u"drv"_s).value(u"role"_s), u"driver"_s);
    // The seeded record had no uid, so the save fills in the document's id; a uid already stored
    // is kept, as the edit test above shows.
    EXPECT_EQ(stored(u"users"_s, u"drv"_s).value(u"uid"_s), u"drv"_s);
}

} // namespace
