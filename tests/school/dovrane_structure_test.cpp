/*
 * Checks how three school branches, their role accounts and one shared monitor account are read,
 * stored and shown. Pure reader functions are tested first, then the service against a simulated
 * backend, then the three screens by clicking their widgets. Everything meets in one stored
 * configuration map: service calls and dialogs write it, config() reads it back, and the pages
 * draw from it. Cases seed their data before opening a page, since a page loads when it is opened,
 * and they wait for conditions because loads and saves finish later. The clock source is shared by
 * all cases and is reset after each one.
 */
#include "ui_fixture.h"

#include "backend/backend_error.h"
#include "backend/rest_client.h"
#include "school/dovrane_role_binding_page.h"
#include "school/dovrane_structure_management_page.h"
#include "school/dovrane_unified_monitor_binding_page.h"
#include "school/dovrane_structure_service.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>

namespace {

using Service = DovraneStructureService;

const QString adminPassword = u"admin-pass-1"_s;
// The order matters: linkBranches, openBranchDialog and SaveCase::ids match a school to a branch
// by its position here, so the third id belongs to secondaryGirls.
const QStringList branchKeys{u"primaryBoys"_s, u"secondaryBoys"_s, u"secondaryGirls"_s};

// The value stored for one branch. Leaving out the name gives an empty one, which is enough where
// a case looks at the id alone.
QVariantMap entry(const QString &id, const QString &name = {})
{
    return {{u"schoolId"_s, id}, {u"schoolName"_s, name}};
}

// A signed-in system administrator, four schools (s1..s4) and a monitor account.
class DovraneStructureTest : public UiTest
{
protected:
    // Seeds the administrator and nothing else. A case that needs schools or a monitor calls
    // seedSchools or seedMonitor itself, and several rely on their absence.
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"dov_admin"_s, adminPassword, {{"role", "superAdmin"}, {"fullName", "مدير النظام"}});
        signInAs(u"dov_admin"_s, adminPassword);
    }

    void TearDown() override
    {
        // Returns the clock to its default source, so a time fixed by one case does not reach the
        // next. The window is then destroyed before the base fixture cleans up beneath it.
        NorvoClock::setSource({});
        window.reset();
        UiTest::TearDown();
    }

    // Needed where the branch dialog must offer schools. Cases that work through the service alone
    // can link branches without it, because the entries carry their own names.
    static void seedSchools()
    {
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة البيان"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة التقوى"}});
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"name", "مدرسة الثقة"}});
    }

    // The three branches on s1, s2, s3 (or the ids given).
    static void linkBranches(const QStringList &ids = {u"s1"_s, u"s2"_s, u"s3"_s},
                             const QStringList &names = {u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"مدرسة التقوى"_s})
    {
        // Writes all three branches in one save, so calling it again replaces the earlier schools.
        // Both lists need three items; an empty or blank id stores that branch without a school.
        QVariantMap entries;
        for (int i = 0; i < 3; ++i)
            entries.insert(branchKeys.at(i), entry(ids.at(i), names.at(i)));
        wait(Service::saveBranchSchools(entries));
    }

    // Loads afresh on each call. A map taken from it earlier does not follow later writes, so
    // cases call it again after every change they check.
    static QVariantMap config() { return wait(Service::loadConfig()); }

    // The account starts with a single former school, which makes the rewrite done by binding
    // visible: schoolId goes from "old" to empty. Seeding the same id again puts "old" back.
    static void seedMonitor(const QString &id, const QString &name)
    {
        seedUser(id, {{"role", "monitor"}, {"fullName", name}, {"schoolId", "old"}, {"schoolName", "قديمة"},
                      {"phone", "0770"}});
    }

    // Assigning the new navigator destroys the one before it, so a case that opens several pages
    // in turn must work with the latest page alone.
    template <typename Page>
    Page *open(Page *page)
    {
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        window->push(new QWidget); // a page under it, so that it can be closed
        window->push(page);
        window->show();
        return page;
    }

    // Requires the animation to be over as well as the name to match, so that the next click does
    // not land in the middle of a page change. An empty navigator counts as no match.
    bool topIs(const QString &objectName) const
    {
        return waitUntil([&] {
            return window->top() && window->top()->objectName() == objectName && !window->isAnimating();
        });
    }

    // For widgets that appear after a load. The search result is assigned inside the condition, so
    // when the wait runs out the function returns null.
    template <typename T = QWidget>
    static T *waitFor(const QWidget *root, const QString &name)
    {
        T *found = nullptr;
        waitUntil([&] { return (found = root->findChild<T *>(name)) != nullptr; });
        return found;
    }

    // Compares the whole text, which may still be there from an earlier action. A case expecting
    // the same message twice first shows an empty one, otherwise the old text would satisfy the
    // wait.
    static bool barSays(QWidget *context, const QString &text)
    {
        return waitUntil([&] { return NorvoSnackBar::currentText(context) == text; });
    }

    // The management page once its list is drawn.
    DovraneStructureManagementPage *openManagement()
    {
        auto *page = open(new DovraneStructureManagementPage);
        // The card of the last branch key stands for the whole list, so callers can look up any
        // branch widget directly afterwards.
        EXPECT_TRUE(waitUntil([&] { return find(page, u"dovraneBranch-secondaryGirls"_s) != nullptr; }));
        return page;
    }

    // Opens the branch dialog from the page and chooses the schools (an empty id leaves it unchosen).
    QDialog *openBranchDialog(QWidget *page, const QStringList &ids)
    {
        find<QToolButton>(page, u"dovraneStructureConfigure"_s)->click();
        QDialog *dialog = nullptr;
        // Reports a missing dialog and returns null instead of touching it, which is why callers
        // assert on the result.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"dovraneBranchesDialog"_s)) != nullptr; }));
        if (!dialog)
            return nullptr;
        for (int i = 0; i < 3; ++i) {
            auto *combo = find<QComboBox>(dialog, u"dovraneBranchChoice-"_s + branchKeys.at(i));
            // Index -1 clears a combo box, including a choice the dialog filled in from the stored
            // links. The ids {"s1", "", "s3"} therefore leave the middle branch unchosen, and
            // findData also gives -1 for a school that is not offered.
            combo->setCurrentIndex(ids.at(i).isEmpty() ? -1 : combo->findData(ids.at(i)));
        }
        return dialog;
    }

    // Text of a label on the page once the page has reloaded to show it.
    static bool shows(QWidget *page, const QString &name, const QString &text)
    {
        // Waits, unlike a plain shownText comparison. Use it for the first check after a reload;
        // once it succeeds, other labels of the same redraw can be read directly.
        return waitUntil([&] { return shownText(page, name) == text; });
    }

    std::unique_ptr<NorvoNavigator> window;
};

// --- Readers of the structure and of records -------------------------------------------------

TEST(DovraneStructureReaders, AccountNameTakesTheFirstPresentField)
{
    struct Case { QVariantMap user; QString expected; };
    // The field is chosen first and its value then turned into text and trimmed. That is why the
    // number 7 reads as "7", while three spaces end in the fallback word without trying another
    // field.
    const Case cases[] = {
        {{{u"fullName"_s, u" أحمد "_s}, {u"name"_s, u"ب"_s}}, u"أحمد"_s},
        {{{u"fullName"_s, u""_s}, {u"name"_s, u"ب"_s}}, u"حساب"_s},             // present but empty stops the search
        {{{u"fullName"_s, QVariant()}, {u"name"_s, u"ب"_s}}, u"ب"_s},          // null does not
        {{{u"username"_s, u"mon1"_s}}, u"mon1"_s},
        {{{u"fullName"_s, u"   "_s}}, u"حساب"_s},
        {{}, u"حساب"_s},
        {{{u"fullName"_s, qint64(7)}}, u"7"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Service::accountName(c.user), c.expected) << c.user.value(u"fullName"_s).toString().toStdString();
}

TEST(DovraneStructureReaders, SchoolDisplayNameFallsBackOnlyForMissingName)
{
    struct Case { QVariantMap school; QString expected; };
    // Follows the same rule as account names: an empty name stops at the "no name" label although
    // schoolName holds "x", and a null name moves on to schoolName.
    const Case cases[] = {
        {{{u"name"_s, u" النور "_s}, {u"schoolName"_s, u"x"_s}}, u"النور"_s},
        {{{u"name"_s, u""_s}, {u"schoolName"_s, u"x"_s}}, u"مدرسة بدون اسم"_s},
        {{{u"name"_s, QVariant()}, {u"schoolName"_s, u"البديل"_s}}, u"البديل"_s},
        {{}, u"مدرسة بدون اسم"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Service::schoolDisplayName(c.school), c.expected) << c.expected.toStdString();
}

TEST(DovraneStructureReaders, BelongsToSchoolByIdThenByName)
{
    const QVariantList ids{u" s9 "_s, u"s1"_s};
    // The null and empty items are there to show that a list with gaps can still be searched, and
    // that they do not hide the real name beside them.
    const QVariantList names{u"مدرسة أ"_s, QVariant(), u""_s};
    struct Case { const char *what; QVariantMap data; QString schoolId; QString schoolName; bool expected; };
    // Either the id or the name is enough, each as the record's own field or as an item of its
    // list, and both sides are trimmed. In the third row the school id of two spaces trims to the
    // same empty text as the record's id, yet must not count as a match.
    const Case cases[] = {
        {"own id, trimmed", {{u"schoolId"_s, u" s1 "_s}}, u"s1"_s, u""_s, true},
        {"listed id while its own id names another school", {{u"schoolId"_s, u"s2"_s}, {u"schoolIds"_s, ids}}, u"s9"_s, u""_s, true},
        {"empty school id never matches", {{u"schoolId"_s, u""_s}}, u"  "_s, u"أ"_s, false},
        {"own name", {{u"schoolName"_s, u" مدرسة أ"_s}}, u"s5"_s, u"مدرسة أ"_s, true},
        {"listed name", {{u"schoolNames"_s, names}}, u"s5"_s, u"مدرسة أ"_s, true},
        {"empty name does not match empty names", {{u"schoolName"_s, u""_s}}, u"s5"_s, u" "_s, false},
        {"another school", {{u"schoolId"_s, u"s2"_s}, {u"schoolName"_s, u"ب"_s}}, u"s1"_s, u"أ"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Service::belongsToSchool(c.data, c.schoolId, c.schoolName), c.expected) << c.what;
}

TEST(DovraneStructureReaders, ScopeLabelAndLenientStructureReads)
{
    // The list takes precedence over the single name, and its blank item is dropped before
    // joining: three items become two names with one Arabic comma between them.
    const QVariantList names{u"أ"_s, u" "_s, u"ب"_s};
    EXPECT_EQ(Service::accountScopeLabel({{u"schoolNames"_s, names}, {u"schoolName"_s, u"ج"_s}}), u"أ، ب"_s);
    EXPECT_EQ(Service::accountScopeLabel({{u"schoolName"_s, u" ج "_s}}), u"ج"_s);
    // Text where a list is expected is not taken as a name. With no schoolName to fall back on,
    // the label for "no visible scope" is the result.
    EXPECT_EQ(Service::accountScopeLabel({{u"schoolNames"_s, u"not a list"_s}}), u"بدون نطاق مدرسة ظاهر"_s);

    // Values of the wrong kind read as empty.
    const QVariantMap broken{{u"branchSchools"_s, u"text"_s},
                             {u"roleAccounts"_s, QVariantMap{{u"primaryBoys"_s, QVariantList{1, 2}}}},
                             {u"unifiedMonitor"_s, qint64(3)}};
    // Each read meets the wrong kind at a different place: text instead of the branch map, a list
    // instead of one branch's roles, and a number instead of the monitor link.
    EXPECT_EQ(Service::branchSchoolId(broken, u"primaryBoys"_s), QString());
    EXPECT_TRUE(Service::linkedRole(broken, u"primaryBoys"_s, u"manager"_s).isEmpty());
    EXPECT_TRUE(Service::unifiedMonitor(broken).isEmpty());
    const QVariantMap spaced{{u"branchSchools"_s, QVariantMap{{u"primaryBoys"_s, entry(u"  "_s)}}}};
    EXPECT_EQ(Service::branchSchoolId(spaced, u"primaryBoys"_s), QString());
}

// --- The service against the stand-in --------------------------------------------------------

TEST_F(DovraneStructureTest, NothingStoredReadsAsAnEmptyStructure)
{
    // A structure that was never saved is a normal state, not an error: the config is an empty map
    // and the scope has an empty school list and an empty monitor.
    EXPECT_TRUE(config().isEmpty());
    EXPECT_TRUE(wait(Service::configuredSchoolIds()).isEmpty());
    const QVariantMap scope = wait(Service::dovraneUnifiedMonitorScope());
    EXPECT_TRUE(scope.value(u"schools"_s).toList().isEmpty());
    EXPECT_TRUE(scope.value(u"monitor"_s).toMap().isEmpty());
}

TEST_F(DovraneStructureTest, SpacesOnlySchoolIdCountsAsNotLinked)
{
    // The save accepts the blank id, and the readers then leave that branch out. Three saved
    // entries give two configured ids and two schools in the scope, the second being the boys'
    // secondary branch.
    linkBranches({u"s1"_s, u"s2"_s, u"   "_s});
    EXPECT_EQ(wait(Service::configuredSchoolIds()), (QSet<QString>{u"s1"_s, u"s2"_s}));
    const QVariantList schools = wait(Service::dovraneUnifiedMonitorScope()).value(u"schools"_s).toList();
    ASSERT_EQ(schools.size(), 2);
    EXPECT_EQ(schools.at(1).toMap().value(u"branchTitle"_s).toString(), u"ثانوية بنين"_s);
}

// One second save of the branches and what must survive it. The first save is the same for every
// case: s1, s2 and s3 in branch order.
struct SaveCase
{
    const char *name;
    QStringList ids;                 // the new school ids, in branch order
    QStringList branchesKeepingRoles;
    bool monitorKept;
};

class SaveBranchSchools : public DovraneStructureTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveBranchSchools, ChangedBranchesLoseTheirRoleLinksAndAnyChangeDropsTheUnifiedMonitor)
{
    const SaveCase &c = GetParam();
    linkBranches();
    // Each branch gets a manager id of its own, such as m-primaryBoys, so a link that ended up
    // under another branch would be noticed.
    for (const QString &branch : branchKeys)
        wait(Service::bindBranchRole(branch, u"مدير "_s + branch, u"manager"_s, u"m-"_s + branch));
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    wait(Service::bindUnifiedMonitor(u"المتابع"_s, u"mon1"_s));

    // All three names change in every case, even where the ids stay, which separates the handling
    // of names from the clearing of links.
    linkBranches(c.ids, {u"اسم جديد 1"_s, u"اسم جديد 2"_s, u"اسم جديد 3"_s});

    const QVariantMap structure = config();
    for (const QString &branch : branchKeys) {
        const bool kept = c.branchesKeepingRoles.contains(branch);
        // A cleared link reads as an empty map, whose uid is an empty string, so one comparison
        // covers both outcomes.
        EXPECT_EQ(Service::linkedRole(structure, branch, u"manager"_s).value(u"uid"_s).toString(),
                  kept ? u"m-"_s + branch : QString())
            << branch.toStdString();
    }
    EXPECT_EQ(Service::unifiedMonitor(structure).value(u"uid"_s).toString(), c.monitorKept ? u"mon1"_s : QString());
    EXPECT_EQ(Service::branchSchoolName(structure, u"secondaryBoys"_s), u"اسم جديد 2"_s); // names always replaced
    // The former monitor's account keeps its scope until it is bound again.
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"schoolIds"_s).toList().size(), 3);
}

// Branches are compared one by one after trimming. " s1 " therefore counts as the old s1, while
// swapping s1 and s2 changes two branches although the set of schools is the same: only
// secondaryGirls keeps its roles, and the monitor goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveBranchSchools,
    ::testing::Values(SaveCase{"SameSchools", {u"s1"_s, u"s2"_s, u"s3"_s}, branchKeys, true},
                      SaveCase{"SameSchoolsWithSpaces", {u" s1 "_s, u"s2"_s, u"s3 "_s}, branchKeys, true},
                      SaveCase{"GirlsChanged", {u"s1"_s, u"s2"_s, u"s4"_s}, {u"primaryBoys"_s, u"secondaryBoys"_s}, false},
                      SaveCase{"TwoSwapped", {u"s2"_s, u"s1"_s, u"s3"_s}, {u"secondaryGirls"_s}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DovraneStructureTest, SavingTwoBranchesOnOneSchoolIsRefusedAndStoresNothing)
{
    // The second id differs from the first by a leading space alone, so the refusal also shows
    // that ids are trimmed before they are compared. The third branch is valid, yet it must not be
    // stored on its own.
    QVariantMap entries{{u"primaryBoys"_s, entry(u"s1"_s, u"أ"_s)},
                        {u"secondaryBoys"_s, entry(u" s1"_s, u"أ"_s)},
                        {u"secondaryGirls"_s, entry(u"s3"_s, u"ج"_s)}};
    EXPECT_EQ(norvoErrorOf(Service::saveBranchSchools(entries)), u"كل فرع يجب أن يرتبط بمدرسة مختلفة"_s);
    EXPECT_TRUE(config().isEmpty());
}

TEST_F(DovraneStructureTest, BindingReplacesTheRoleLinkAndUnlinkingAlwaysStores)
{
    linkBranches();
    // The clock is fixed to a different value before the writes whose time matters, so a stored
    // time tells which write produced it.
    NorvoClock::setSource([] { return qint64(1'700'000'000'000'000); });
    wait(Service::bindBranchRole(u"secondaryBoys"_s, u" الأول "_s, u"accounts"_s, u" inv1 "_s));
    NorvoClock::setSource([] { return qint64(1'700'000'100'000'000); });
    wait(Service::bindBranchRole(u"secondaryBoys"_s, u"الثاني"_s, u"accounts"_s, u"inv2"_s));
    const QVariantMap link = Service::linkedRole(config(), u"secondaryBoys"_s, u"accounts"_s);
    // Compares the whole link, not single fields: nothing from the first binding may remain, and
    // the time must be that of the second.
    EXPECT_EQ(link, (QVariantMap{{u"uid"_s, u"inv2"_s}, {u"name"_s, u"الثاني"_s},
                                 {u"linkedAt"_s, NorvoClock::isoText(1'700'000'100'000'000)}}));

    wait(Service::unlinkBranchRole(u"secondaryBoys"_s, u"accounts"_s));
    EXPECT_TRUE(Service::linkedRole(config(), u"secondaryBoys"_s, u"accounts"_s).isEmpty());
    NorvoClock::setSource([] { return qint64(1'700'000'200'000'000); });
    wait(Service::unlinkBranchRole(u"secondaryBoys"_s, u"accounts"_s)); // nothing to remove
    // The clock moved on after the first unlink, so this time can come only from the second one.
    // It proves that unlinking stores even when there is no link left.
    EXPECT_EQ(config().value(u"updatedAt"_s).toString(), NorvoClock::isoText(1'700'000'200'000'000));
    // Unlinking a role leaves the branch's school where it was.
    EXPECT_EQ(Service::branchSchoolId(config(), u"secondaryBoys"_s), u"s2"_s);
}

TEST_F(DovraneStructureTest, UnknownBranchOrRoleKeysAndEmptyIdsAreRefused)
{
    linkBranches();
    struct Case { QString branch; QString role; QString uid; };
    // Each row has one wrong value and is otherwise valid, so the refusal can be put down to the
    // branch key, the role key or the blank uid.
    const Case cases[] = {{u"primaryGirls"_s, u"manager"_s, u"u1"_s},
                          {u"primaryBoys"_s, u"teacher"_s, u"u1"_s},
                          {u"primaryBoys"_s, u"manager"_s, u"  "_s}};
    for (const Case &c : cases)
        EXPECT_FALSE(norvoErrorOf(Service::bindBranchRole(c.branch, u"x"_s, c.role, c.uid)).isEmpty())
            << c.branch.toStdString() << c.role.toStdString();
    // "monitor" is a role an account can have, but not one that can be linked to a branch.
    EXPECT_FALSE(norvoErrorOf(Service::unlinkBranchRole(u"primaryBoys"_s, u"monitor"_s)).isEmpty());
    // mapOf turns a missing value into an empty map, so the check holds whether the refused calls
    // left no roleAccounts entry or an empty one.
    EXPECT_TRUE(Service::mapOf(config().value(u"roleAccounts"_s)).isEmpty());
}

TEST_F(DovraneStructureTest, RoleCandidatesAreActiveAccountsOfTheRoleInTheSchoolByName)
{
    // The accounts differ in how they belong to s1: mB by its own id, mA through this list
    // although its own id is s9, and mByName through the school name. mOff, mGone and mOther must
    // be left out as inactive, deleted and of another school.
    const QJsonArray ids{"s2", "s1"};
    seedUser(u"mB"_s, {{"role", "manager"}, {"fullName", "بكر"}, {"schoolId", "s1"}});
    seedUser(u"mA"_s, {{"role", "manager"}, {"fullName", "أحمد"}, {"schoolId", "s9"}, {"schoolIds", ids}});
    seedUser(u"mByName"_s, {{"role", "manager"}, {"name", "ثابت"}, {"schoolName", "مدرسة الأمل"}});
    seedUser(u"mOff"_s, {{"role", "manager"}, {"fullName", "معطل"}, {"schoolId", "s1"}, {"isActive", false}});
    seedUser(u"mGone"_s, {{"role", "manager"}, {"fullName", "محذوف"}, {"schoolId", "s1"}, {"_deleted", true}});
    seedUser(u"mOther"_s, {{"role", "manager"}, {"fullName", "آخر"}, {"schoolId", "s2"}});
    seedUser(u"inv"_s, {{"role", "investor"}, {"fullName", "حسابات"}, {"schoolId", "s1"}, {"isActive", true}});

    const auto names = [](const QList<QueryDocumentSnapshot> &docs) {
        QStringList out;
        for (const auto &d : docs)
            out << d.id();
        return out;
    };
    // The expected order is by displayed name, not by id or seeding order. mByName has no fullName
    // and is sorted by its name field.
    EXPECT_EQ(names(wait(Service::loadRoleCandidates(u"manager"_s, u"s1"_s, u"مدرسة الأمل"_s))),
              (QStringList{u"mA"_s, u"mB"_s, u"mByName"_s}));
    // The branch role "accounts" is filled by users whose stored role is "investor", so the two
    // words must not be treated as the same key.
    EXPECT_EQ(names(wait(Service::loadRoleCandidates(u"accounts"_s, u"s1"_s, u"مدرسة الأمل"_s))), QStringList{u"inv"_s});
    EXPECT_TRUE(wait(Service::loadRoleCandidates(u"examCommittee"_s, u"s1"_s, u"مدرسة الأمل"_s)).isEmpty());
}

TEST_F(DovraneStructureTest, BindUnifiedMonitorRewritesTheAccountScopeThenLinksIt)
{
    linkBranches();
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    seedMonitor(u"mon2"_s, u"الثاني"_s);
    NorvoClock::setSource([] { return qint64(1'700'000'000'000'000); });
    wait(Service::bindUnifiedMonitor(u" المتابع "_s, u"mon1"_s));

    const QVariantMap account = stored(u"users"_s, u"mon1"_s);
    // Binding moves the account from one school to three: the single-school and investor fields
    // are emptied, and the two lists are filled in branch order, so an id and its name share a
    // position.
    const QVariantMap expected{
        {u"schoolId"_s, u""_s}, {u"schoolName"_s, u""_s},
        {u"schoolIds"_s, QVariantList{u"s1"_s, u"s2"_s, u"s3"_s}},
        {u"schoolNames"_s, QVariantList{u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"مدرسة التقوى"_s}},
        {u"monitorInvestorId"_s, u""_s}, {u"monitorInvestorName"_s, u""_s},
        {u"parentInvestorId"_s, u""_s}, {u"parentInvestorName"_s, u""_s},
        {u"readOnly"_s, true}, {u"dovraneUnifiedMonitor"_s, true}, {u"monitorScopeType"_s, u"dovraneUnified"_s},
        {u"updatedAt"_s, NorvoClock::isoText(1'700'000'000'000'000)}};
    // Checks the listed fields alone. Others may be present, and the phone check below shows that
    // binding updates the record without replacing it.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(account.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(account.value(u"phone"_s).toString(), u"0770"_s); // the rest stays
    // The name was passed with spaces around it and is stored trimmed, with the same fixed time as
    // the account's updatedAt.
    EXPECT_EQ(Service::unifiedMonitor(config()),
              (QVariantMap{{u"uid"_s, u"mon1"_s}, {u"name"_s, u"المتابع"_s},
                           {u"linkedAt"_s, NorvoClock::isoText(1'700'000'000'000'000)}}));

    // Binding again renews the link; a new monitor replaces it and leaves the earlier account alone.
    NorvoClock::setSource([] { return qint64(1'700'000'500'000'000); });
    wait(Service::bindUnifiedMonitor(u"المتابع"_s, u"mon1"_s));
    EXPECT_EQ(Service::unifiedMonitor(config()).value(u"linkedAt"_s).toString(), NorvoClock::isoText(1'700'000'500'000'000));
    wait(Service::bindUnifiedMonitor(u"الثاني"_s, u"mon2"_s));
    EXPECT_EQ(Service::unifiedMonitor(config()).value(u"uid"_s).toString(), u"mon2"_s);
    // After mon2 takes over, mon1 is no longer linked but still carries the three-school scope.
    // Code that looks for the current monitor must use the link and not this field.
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"monitorScopeType"_s).toString(), u"dovraneUnified"_s);
}

TEST_F(DovraneStructureTest, BindUnifiedMonitorIsRefusedBeforeAnyWrite)
{
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    struct Case { const char *what; QStringList ids; QString uid; QString message; };
    // The first two rows fail on the branches with an existing account, the third on the account
    // with all branches linked. This keeps the two refusals apart.
    const Case cases[] = {
        {"two branches", {u"s1"_s, u"s2"_s, u""_s}, u"mon1"_s, u"اربط فروع الدوفران الثلاثة أولاً"_s},
        {"spaces for a school", {u"s1"_s, u"s2"_s, u"  "_s}, u"mon1"_s, u"اربط فروع الدوفران الثلاثة أولاً"_s},
        {"no such account", {u"s1"_s, u"s2"_s, u"s3"_s}, u"nobody"_s, u"حساب المتابعة غير موجود"_s},
    };
    for (const Case &c : cases) {
        // Saves the row's schools over those of the previous row, so every round starts from its
        // own set of branches.
        linkBranches(c.ids);
        EXPECT_EQ(norvoErrorOf(Service::bindUnifiedMonitor(u"المتابع"_s, c.uid)), c.message) << c.what;
        // The unchanged "old" shows that the account was not rewritten before the refusal. The
        // next two checks show that no record was created for the unknown id and no link was
        // stored.
        EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"schoolId"_s).toString(), u"old"_s) << c.what;
        EXPECT_TRUE(stored(u"users"_s, u"nobody"_s).isEmpty()) << c.what;
        EXPECT_TRUE(Service::unifiedMonitor(config()).isEmpty()) << c.what;
    }
}

TEST_F(DovraneStructureTest, OnlyTheSystemAdministratorMayChangeTheStructure)
{
    // The links are made while the administrator is still signed in; after the next sign-in every
    // call runs as the manager.
    linkBranches();
    seedAccount(u"dov_manager"_s, u"manager-pass-1"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolId", "s1"}});
    signInAs(u"dov_manager"_s, u"manager-pass-1"_s);

    EXPECT_EQ(wait(Service::configuredSchoolIds()).size(), 3); // reading is open to signed-in users
    // Branch, role and uid are all valid here, so the exception cannot come from the argument
    // checks that refuse unknown keys and blank ids.
    EXPECT_THROW(wait(Service::bindBranchRole(u"primaryBoys"_s, u"مدير"_s, u"manager"_s, currentUid())),
                 NorvoBackendError);
    EXPECT_THROW(wait(Service::saveBranchSchools({{u"primaryBoys"_s, entry(u"s4"_s, u"د"_s)}})), NorvoBackendError);
    // Read back through the manager's own session: the branch is still on s1, not s4, and has no
    // manager link.
    EXPECT_EQ(Service::branchSchoolId(config(), u"primaryBoys"_s), u"s1"_s);
    EXPECT_TRUE(Service::linkedRole(config(), u"primaryBoys"_s, u"manager"_s).isEmpty());
}

// --- The branch structure screen -------------------------------------------------------------

TEST_F(DovraneStructureTest, WithNothingStoredNoBranchIsLinkedAndNothingCanBeOpened)
{
    // Schools exist but none is linked, which keeps this state apart from the next case, where
    // there is nothing to link.
    seedSchools();
    auto *page = openManagement();
    for (const QString &branch : branchKeys) {
        EXPECT_EQ(shownText(page, u"dovraneBranchStatus-"_s + branch), u"غير مربوط بمدرسة بعد"_s);
        for (const QString &role : {u"manager"_s, u"accounts"_s, u"examCommittee"_s}) {
            // The role buttons are present but disabled, so the null check comes first: a missing
            // button is a different failure from an enabled one.
            auto *button = find<QPushButton>(page, u"dovraneRole-"_s + branch + u'-' + role);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled());
        }
    }
    EXPECT_EQ(shownText(page, u"dovraneUnifiedMonitorLine"_s), u"اربط الفروع الثلاثة أولاً"_s);
    EXPECT_FALSE(find<DovraneWatermarkCard>(page, u"dovraneUnifiedMonitorCard"_s)->isTappable());
    EXPECT_TRUE(find<QToolButton>(page, u"dovraneStructureConfigure"_s)->isEnabled());
}

TEST_F(DovraneStructureTest, WithoutSchoolsBothLinkActionsSayThereIsNoneAndOpenNoDialog)
{
    auto *page = openManagement();
    // One action is a tool button and the other a push button, so they are looked up by their
    // common base class.
    for (const QString &action : {u"dovraneStructureConfigure"_s, u"dovraneHeroConfigure"_s}) {
        // Empties the bar at the start of each round. Both actions give the same message, and the
        // second would otherwise pass on the text left by the first.
        NorvoSnackBar::show(page, QString());
        find<QAbstractButton>(page, action)->click();
        EXPECT_TRUE(barSays(page, u"لا توجد مدارس حالية يمكن ربط فروع الدوفران بها"_s)) << action.toStdString();
        // Looked for after the message has appeared, when the click has already had its answer.
        EXPECT_EQ(NorvoDialogs::findOpen(u"dovraneBranchesDialog"_s), nullptr);
    }
}

TEST_F(DovraneStructureTest, BranchDialogStaysOpenUntilThreeDifferentSchoolsAreChosen)
{
    seedSchools();
    auto *page = openManagement();
    // The second branch is left without a school to try an incomplete save first.
    QDialog *dialog = openBranchDialog(page, {u"s1"_s, u""_s, u"s3"_s});
    ASSERT_NE(dialog, nullptr);
    // Every school is offered, by name.
    auto *combo = find<QComboBox>(dialog, u"dovraneBranchChoice-primaryBoys"_s);
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), u"مدرسة الأمل"_s);

    auto *save = find<QPushButton>(dialog, u"dovraneBranchesSave"_s);
    save->click();
    // An incomplete choice gives no message to wait for, so one pass of the event loop lets a
    // closing dialog close before the checks that it is still open and silent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(NorvoSnackBar::currentText(dialog), QString());

    // The index is looked up in the first combo box and used in the second, which works because
    // both offer the same schools in the same order. Two branches now share s1.
    find<QComboBox>(dialog, u"dovraneBranchChoice-secondaryBoys"_s)->setCurrentIndex(combo->findData(u"s1"_s));
    save->click();
    // The message appears in the dialog's own bar, not the page's, because the dialog stays open
    // for another try.
    EXPECT_TRUE(barSays(dialog, u"كل فرع يجب أن يرتبط بمدرسة مختلفة"_s));
    EXPECT_TRUE(dialog->isVisible());

    find<QPushButton>(dialog, u"dovraneBranchesCancel"_s)->click();
    ASSERT_TRUE(waitUntil([] { return NorvoDialogs::findOpen(u"dovraneBranchesDialog"_s) == nullptr; }));
    EXPECT_TRUE(config().isEmpty());
}

TEST_F(DovraneStructureTest, ChangingOneBranchSchoolClearsItsRoleLinksAndTheUnifiedMonitor)
{
    // All records are in place before the page opens. s4 stays free for the last step, which needs
    // a school no branch uses yet.
    seedSchools();
    seedUser(u"mgr1"_s, {{"role", "manager"}, {"fullName", "مدير الأمل"}, {"schoolId", "s1"}});
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    auto *page = openManagement();

    // Link the three branches through the dialog.
    QDialog *dialog = openBranchDialog(page, {u"s1"_s, u"s2"_s, u"s3"_s});
    ASSERT_NE(dialog, nullptr);
    find<QPushButton>(dialog, u"dovraneBranchesSave"_s)->click();
    ASSERT_TRUE(barSays(page, u"تم ربط فروع الدوفران بالمدارس الحالية"_s));
    // The bar reports the save, and the reload follows. Waiting for the branch text here makes the
    // direct reads below see the new structure.
    ASSERT_TRUE(shows(page, u"dovraneBranchStatus-primaryBoys"_s, u"مربوط بـ مدرسة الأمل"_s));
    EXPECT_EQ(shownText(page, u"dovraneUnifiedMonitorLine"_s), u"اضغط لربط حساب المتابعة مباشرة بالمدارس الثلاثة"_s);

    // Bind the primary branch's manager on its screen; coming back shows the name.
    find<QPushButton>(page, u"dovraneRole-primaryBoys-manager"_s)->click();
    ASSERT_TRUE(topIs(u"dovraneRoleBindingPage"_s));
    QWidget *rolePage = window->top();
    EXPECT_EQ(shownText(rolePage, u"dovraneRoleBindingTitle"_s), u"المدير - ابتدائية بنين"_s);
    waitFor<QPushButton>(rolePage, u"dovraneCandidateBind-mgr1"_s)->click();
    // Waits for the linked mark before going back, so the binding is stored by the time the
    // management page reads the structure again.
    ASSERT_TRUE(waitUntil([&] { return find(rolePage, u"dovraneCandidateLinked-mgr1"_s) != nullptr; }));
    window->pop();
    ASSERT_TRUE(shows(page, u"dovraneRoleName-primaryBoys-manager"_s, u"مدير الأمل"_s));

    // The other links, as the other screens make them.
    wait(Service::bindBranchRole(u"secondaryBoys"_s, u"لجنة البيان"_s, u"examCommittee"_s, u"ec2"_s));
    wait(Service::bindUnifiedMonitor(u"المتابع"_s, u"mon1"_s));
    // The two links above went straight through the service, so the open page has not heard of
    // them. The refresh makes it load them before they are compared.
    find<QToolButton>(page, u"dovraneStructureRefresh"_s)->click();
    ASSERT_TRUE(shows(page, u"dovraneUnifiedMonitorLine"_s, u"الحساب المرتبط: المتابع"_s));

    // Saving the same schools again keeps every link.
    NorvoSnackBar::show(page, QString());
    // The bar was emptied just above, so the wait after saving sees the message of this second
    // save.
    dialog = openBranchDialog(page, {u"s1"_s, u"s2"_s, u"s3"_s});
    ASSERT_NE(dialog, nullptr);
    find<QPushButton>(dialog, u"dovraneBranchesSave"_s)->click();
    ASSERT_TRUE(barSays(page, u"تم ربط فروع الدوفران بالمدارس الحالية"_s));
    ASSERT_TRUE(shows(page, u"dovraneUnifiedMonitorLine"_s, u"الحساب المرتبط: المتابع"_s));
    EXPECT_EQ(shownText(page, u"dovraneRoleName-primaryBoys-manager"_s), u"مدير الأمل"_s);

    // Moving the primary branch to another school clears its links and the unified monitor only.
    NorvoSnackBar::show(page, QString());
    // Only the first id differs from the stored ones, s4 instead of s1. The checks below expect
    // the primary branch to lose its manager, the secondary branch to keep its committee and the
    // monitor line to return to its prompt.
    dialog = openBranchDialog(page, {u"s4"_s, u"s2"_s, u"s3"_s});
    ASSERT_NE(dialog, nullptr);
    find<QPushButton>(dialog, u"dovraneBranchesSave"_s)->click();
    ASSERT_TRUE(barSays(page, u"تم ربط فروع الدوفران بالمدارس الحالية"_s));
    ASSERT_TRUE(shows(page, u"dovraneBranchStatus-primaryBoys"_s, u"مربوط بـ مدرسة الثقة"_s));
    EXPECT_EQ(shownText(page, u"dovraneRoleName-primaryBoys-manager"_s), u"اضغط لربط الحساب"_s);
    EXPECT_EQ(shownText(page, u"dovraneRoleName-secondaryBoys-examCommittee"_s), u"لجنة البيان"_s);
    EXPECT_EQ(shownText(page, u"dovraneUnifiedMonitorLine"_s), u"اضغط لربط حساب المتابعة مباشرة بالمدارس الثلاثة"_s);
    // The mark carries its state in a dynamic property, so the test can read it without examining
    // colours or icons.
    EXPECT_FALSE(find(page, u"dovraneUnifiedMonitorMark"_s)->property("linked").toBool());
}

TEST_F(DovraneStructureTest, BranchOfADeletedSchoolStartsTheDialogWithoutAChoice)
{
    seedSchools();
    // The id "gone" has no school record, while the link still holds the school's name. The status
    // line can therefore name the school, but the dialog has no item to select for it.
    linkBranches({u"s1"_s, u"s2"_s, u"gone"_s}, {u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"مدرسة مغلقة"_s});
    auto *page = openManagement();
    EXPECT_EQ(shownText(page, u"dovraneBranchStatus-secondaryGirls"_s), u"مربوط بـ مدرسة مغلقة"_s);
    // Opens the dialog by hand because openBranchDialog sets every combo box itself and would hide
    // the starting choices checked here.
    find<QPushButton>(page, u"dovraneHeroConfigure"_s)->click();
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"dovraneBranchesDialog"_s)) != nullptr; }));
    EXPECT_EQ(find<QComboBox>(dialog, u"dovraneBranchChoice-primaryBoys"_s)->currentData().toString(), u"s1"_s);
    EXPECT_EQ(find<QComboBox>(dialog, u"dovraneBranchChoice-secondaryGirls"_s)->currentIndex(), -1);
    find<QPushButton>(dialog, u"dovraneBranchesCancel"_s)->click();
}

TEST_F(DovraneStructureTest, FailedLoadShowsTheErrorAndRetryLoadsAgain)
{
    // Set up before the page opens, since the load starts then. A single 503 is queued, so the
    // first load fails and the retry gets through.
    StandIn::failNext(u"/rest/v1/rpc/norvo_dovrane_structure_get"_s, 1, 503);
    // Uses open and not openManagement, which would wait for branch cards that a failed load does
    // not draw.
    auto *page = open(new DovraneStructureManagementPage);
    // Compares the beginning alone, as the rest of the text is the detail of the error.
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"dovraneStructureErrorText"_s).startsWith(u"تعذر تحميل ربط الدوفران:\n"_s); }));
    EXPECT_FALSE(find<QToolButton>(page, u"dovraneStructureConfigure"_s)->isEnabled());
    find<QPushButton>(page, u"dovraneStructureRetry"_s)->click();
    ASSERT_TRUE(shows(page, u"dovraneBranchStatus-primaryBoys"_s, u"غير مربوط بمدرسة بعد"_s));
    EXPECT_TRUE(find<QToolButton>(page, u"dovraneStructureConfigure"_s)->isEnabled());
}

// --- The role binding screen -----------------------------------------------------------------

TEST_F(DovraneStructureTest, BindingACandidateMarksItAndTheEarlierOneOffersBindingAgain)
{
    linkBranches();
    seedUser(u"e1"_s, {{"role", "examCommittee"}, {"fullName", "لجنة أ"}, {"schoolId", "s2"}});
    // This account belongs to s2 by the school's name alone, so it appears only if the screen
    // passes both id and name to the candidate search.
    seedUser(u"e2"_s, {{"role", "examCommittee"}, {"fullName", "لجنة ب"}, {"schoolName", "مدرسة البيان"}});
    auto *page = open(new DovraneRoleBindingPage(u"secondaryBoys"_s, u"ثانوية بنين"_s, u"examCommittee"_s,
                                                 u"اللجنة الامتحانية"_s, QIcon(), u"s2"_s, u"مدرسة البيان"_s));

    // Nothing linked: no green box, every candidate offers binding.
    waitFor<QPushButton>(page, u"dovraneCandidateBind-e2"_s);
    EXPECT_EQ(find(page, u"dovraneRoleBindingLinked"_s), nullptr);
    EXPECT_NE(find(page, u"dovraneCandidateBind-e1"_s), nullptr);
    // Widgets added to a shown page are shown from the event loop: wait for the text.
    EXPECT_TRUE(shows(page, u"dovraneCandidateScope-e2"_s, u"مدرسة البيان"_s));

    find<QPushButton>(page, u"dovraneCandidateBind-e1"_s)->click();
    EXPECT_TRUE(barSays(page, u"تم ربط اللجنة الامتحانية بـ ثانوية بنين"_s));
    ASSERT_TRUE(shows(page, u"dovraneRoleBindingLinkedText"_s, u"الحساب المرتبط حالياً: لجنة أ"_s));
    EXPECT_NE(find(page, u"dovraneCandidateLinked-e1"_s), nullptr);

    // Looks the button up again by name instead of keeping a pointer from before, because the
    // candidate rows change when the page reloads after a binding.
    waitFor<QPushButton>(page, u"dovraneCandidateBind-e2"_s)->click();
    ASSERT_TRUE(shows(page, u"dovraneRoleBindingLinkedText"_s, u"الحساب المرتبط حالياً: لجنة ب"_s));
    // Once e2 is linked, e1 must offer binding again and lose its linked mark, so at most one
    // candidate is marked at a time.
    ASSERT_TRUE(waitUntil([&] { return find(page, u"dovraneCandidateBind-e1"_s) != nullptr; }));
    EXPECT_EQ(find(page, u"dovraneCandidateLinked-e1"_s), nullptr);

    waitFor<QPushButton>(page, u"dovraneRoleBindingUnlink"_s)->click();
    EXPECT_TRUE(barSays(page, u"تم إلغاء الربط"_s));
    // Asks for both the missing box and e2's button. The box alone could also be absent while the
    // page is still loading.
    ASSERT_TRUE(waitUntil([&] { return find(page, u"dovraneRoleBindingLinked"_s) == nullptr && find(page, u"dovraneCandidateBind-e2"_s); }));
    EXPECT_TRUE(Service::linkedRole(config(), u"secondaryBoys"_s, u"examCommittee"_s).isEmpty());
}

TEST_F(DovraneStructureTest, RoleScreenNamesALinkedAccountThatIsNoLongerACandidate)
{
    linkBranches();
    // Inactive from the start, so it is not a candidate. The link can still be made through the
    // service, and it stores the name the screen shows later.
    seedUser(u"m1"_s, {{"role", "manager"}, {"fullName", "مدير سابق"}, {"schoolId", "s1"}, {"isActive", false}});
    wait(Service::bindBranchRole(u"primaryBoys"_s, u"مدير سابق"_s, u"manager"_s, u"m1"_s));
    struct Case { QString branch; QString title; QString schoolId; QString schoolName; bool linked; };
    const Case cases[] = {
        {u"primaryBoys"_s, u"ابتدائية بنين"_s, u"s1"_s, u"مدرسة الأمل"_s, true},  // its account was deactivated
        {u"secondaryBoys"_s, u"ثانوية بنين"_s, u"s2"_s, u"مدرسة البيان"_s, false}, // no account of the school
    };
    for (const Case &c : cases) {
        auto *page = open(new DovraneRoleBindingPage(c.branch, c.title, u"manager"_s, u"المدير"_s, QIcon(), c.schoolId,
                                                     c.schoolName));
        // In both rows no account can be offered, so the sign for an empty list marks the end of
        // loading. The rows differ only in whether a link is stored.
        ASSERT_TRUE(waitUntil([&] { return find(page, u"dovraneRoleBindingEmpty"_s) != nullptr; })) << c.title.toStdString();
        EXPECT_EQ(find(page, u"dovraneRoleBindingLinked"_s) != nullptr, c.linked);
        // Without a link the label does not exist, and its text reads as an empty string.
        EXPECT_EQ(shownText(page, u"dovraneRoleBindingLinkedText"_s),
                  c.linked ? u"الحساب المرتبط حالياً: مدير سابق"_s : QString());
        EXPECT_EQ(find(page, u"dovraneRoleBindingUnlink"_s) != nullptr, c.linked);
        // The linked account is named in the box at the top but must not also appear as a row,
        // neither marked nor offered.
        EXPECT_EQ(find(page, u"dovraneCandidateLinked-m1"_s), nullptr);
        EXPECT_EQ(find(page, u"dovraneCandidateBind-m1"_s), nullptr);
    }
}

// --- The unified monitor screen --------------------------------------------------------------

struct MonitorCase
{
    const char *name;
    int linkedBranches;
    bool monitor;
    bool rowsShown;
    bool reapplyShown;
};

class UnifiedMonitorScreen : public DovraneStructureTest, public ::testing::WithParamInterface<MonitorCase>
{
};

TEST_P(UnifiedMonitorScreen, ShowsTheStatusTheSchoolsAndTheReapplyButtonAsTheStructureAllows)
{
    const MonitorCase &c = GetParam();
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    linkBranches();
    if (c.monitor)
        wait(Service::bindUnifiedMonitor(u"المتابع"_s, u"mon1"_s));
    if (c.linkedBranches < 3) {
        // Unlinking a branch drops the unified monitor: put the link back as another device would.
        const QVariantMap keep = Service::unifiedMonitor(config());
        linkBranches({u"s1"_s, u"s2"_s, u""_s});
        QVariantMap structure = config();
        if (c.monitor)
            structure.insert(u"unifiedMonitor"_s, keep);
        QVariantMap arguments{{u"p_config"_s, structure}};
        // Writes the whole structure straight to the backend. The service cannot produce this
        // state: saving a changed branch drops the monitor, and binding one is refused while fewer
        // than three branches are linked.
        wait(NorvoBackend::instance().rest().rpc(u"norvo_dovrane_structure_set"_s, arguments));
    }
    auto *page = open(new DovraneUnifiedMonitorBindingPage);
    ASSERT_TRUE(waitUntil([&] { return find(page, u"dovraneUnifiedMonitorStatus"_s) != nullptr; }));

    // Widgets added to a shown page are shown from the event loop: wait for the text.
    EXPECT_TRUE(shows(page, u"dovraneUnifiedMonitorStatusText"_s,
                      c.monitor ? u"الحساب المرتبط: المتابع"_s
                                : u"لم يتم تعيين حساب متابعة للدوفران بعد. اذهب إلى مدير النظام > حسابات المتابعة واضغط «ربط بفروع الدوفران الثلاثة»."_s))
        << shownText(page, u"dovraneUnifiedMonitorStatusText"_s).toStdString();
    // The notice about missing branches and the school rows exclude each other: with two branches
    // the notice stands in place of all rows, including those of the linked branches.
    EXPECT_EQ(find(page, u"dovraneUnifiedMonitorIncomplete"_s) != nullptr, !c.rowsShown);
    QWidget *row = find(page, u"dovraneUnifiedSchool-secondaryGirls"_s);
    EXPECT_EQ(row != nullptr, c.rowsShown);
    if (row) {
        // A row counts as linked when a monitor is bound. With three branches and no monitor the
        // rows appear, but unmarked.
        EXPECT_EQ(row->property("linked").toBool(), c.monitor);
        EXPECT_TRUE(shows(page, u"dovraneUnifiedSchoolName-secondaryGirls"_s, u"مدرسة التقوى"_s));
    }
    EXPECT_EQ(find(page, u"dovraneUnifiedMonitorReapply"_s) != nullptr, c.reapplyShown);
}

// The first and third cases share three branches and differ in the monitor, which shows that the
// reapply button needs both. The second has a monitor but lacks a branch, and so has no button.
INSTANTIATE_TEST_SUITE_P(
    States, UnifiedMonitorScreen,
    ::testing::Values(MonitorCase{"NoMonitor", 3, false, true, false},
                      MonitorCase{"MonitorWithTwoBranches", 2, true, false, false},
                      MonitorCase{"MonitorWithThreeBranches", 3, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DovraneStructureTest, ReapplyingRewritesTheScopeAndIsRefusedOnceABranchIsUnlinked)
{
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    linkBranches();
    wait(Service::bindUnifiedMonitor(u"المتابع"_s, u"mon1"_s));
    // The account's scope was changed elsewhere since.
    seedMonitor(u"mon1"_s, u"المتابع"_s);
    auto *page = open(new DovraneUnifiedMonitorBindingPage);
    int loads = 0;
    // Connected before the event loop runs again, so the first load is counted too. The page is
    // also the context object, which ends the connection when the page is destroyed.
    QObject::connect(page, &DovraneUnifiedMonitorBindingPage::loaded, page, [&] { ++loads; });
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));

    find<QPushButton>(page, u"dovraneUnifiedMonitorReapply"_s)->click();
    EXPECT_TRUE(barSays(page, u"تم تثبيت الربط المباشر على المدارس الثلاثة"_s));
    // The count of two tells the reload after a successful reapply from the first load.
    ASSERT_TRUE(waitUntil([&] { return loads == 2; })); // reloaded after the success
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"schoolIds"_s).toList().size(), 3);
    // Reseeding had put schoolId back to "old", so an empty value here shows that the button
    // really rewrote the account.
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"schoolId"_s).toString(), QString());

    // Another device unlinks a branch while the screen still shows three.
    linkBranches({u"s1"_s, u"s2"_s, u""_s});
    // The page does not follow the change made elsewhere, so its button is still there. The
    // refusal must come from the service reading the current structure.
    ASSERT_NE(find(page, u"dovraneUnifiedMonitorReapply"_s), nullptr);
    find<QPushButton>(page, u"dovraneUnifiedMonitorReapply"_s)->click();
    // The screen puts its own prefix before the service's message, the same one that binding gives
    // when fewer than three branches are linked.
    EXPECT_TRUE(barSays(page, u"تعذر تثبيت ربط المدارس: اربط فروع الدوفران الثلاثة أولاً"_s));
    // The busy sign must also go away after a failure, not just after a success.
    EXPECT_TRUE(waitUntil([&] { return find(page, u"dovraneUnifiedMonitorBusy"_s) == nullptr; }));
}

} // namespace
