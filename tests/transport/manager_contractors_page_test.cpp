// The manager's contractors screen against the stand-in, signed in as a real manager: making a
// contractor account (its credentials shown once, and working), what the stand-in lets a manager
// write for it and what it refuses, which records the school lists, renaming, and the removal
// through its dialogs.
#include "services/norvo_document_store.h"
#include "transport/manager_contractors_page.h"
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "utils/record_text.h"
#include "wait_for.h"
#include "widget_input.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The visible dialog holding a button of that name, once one shows; null on a hang.
QDialog *contractorsDialogWith(const QString &button)
{
    // This stays null when waitFor gives up, so callers check the result with ASSERT_TRUE before
    // they reach into the dialog.
    QDialog *found = nullptr;
    waitFor([&] {
        // The top-level windows are listed afresh on each try, because the dialog may be created
        // only after the wait has begun. The visibility check passes over a dialog that was closed
        // but not yet deleted, which could still hold a button of the same name.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(window);
            if (dialog && dialog->isVisible() && dialog->findChild<QPushButton *>(button)) {
                found = dialog;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Every label text under the widget, joined.
QString contractorsAllText(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'\n');
}

} // namespace

// --- the records a manager may write, and what is refused ---------------------------------------

enum class ContractorWriter { Manager, Teacher, Contractor, FreshAccount };
enum class ContractorTarget {
    FreshProfile,        // the profile of a sign-in account that has none
    FreshStudentProfile, // the same account as a student with schoolId only
    TeacherProfile,      // the existing teacher's profile
    OtherAccountProfile, // another bare account's id with the fresh account's e-mail
    NewRecord,           // a new transport_contractors record for the fresh account
};

struct ContractorWriteCase
{
    const char *name;
    ContractorWriter writer;
    ContractorTarget target;
    const char *schoolId;
    // An empty list means the key is left out of the data altogether, not written as an empty
    // array.
    QStringList schoolIds;
    bool allowed;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails,
// instead of a dump of the struct's bytes.
void PrintTo(const ContractorWriteCase &c, std::ostream *os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture already has its test base
// from TransportAccountsTest; TestWithParam would bring in a second one.
class ContractorWriteGuardTest : public TransportAccountsTest, public ::testing::WithParamInterface<ContractorWriteCase>
{
protected:
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        manager = makeManager(u"mgr_one"_s, u"sch1"_s);
        teacher = makeAccount(u"teacher_one"_s, {{u"role"_s, u"teacher"_s},
                                                 {u"fullName"_s, u"مدرس"_s},
                                                 {u"schoolId"_s, u"sch1"_s},
                                                 {u"schoolIds"_s, QJsonArray{u"sch1"_s}},
                                                 {u"isActive"_s, true}});
        // This contractor has its own record c-existing, apart from c-new, the id the cases write.
        // The contractor cases therefore try to make somebody new and do not touch the writer's
        // own record.
        contractor = makeContractor(u"tr_existing"_s, u"c-existing"_s, {u"sch1"_s});
        // Only the ids of these two sign-in accounts are kept, and no profile is written for them
        // here. Giving either one a profile would turn the FreshProfile and OtherAccountProfile
        // cases into overwrites of an existing document.
        freshUid = account(email(u"trfresh"_s), kPassword);
        otherUid = account(email(u"trother"_s), kPassword);
    }

    // Builds a complete contractor profile, so that a refusal comes from what the case varies and
    // not from a field left out. The id and the username are separate arguments because
    // OtherAccountProfile pairs otherUid with the username, and so the e-mail, of trfresh.
    QVariantMap contractorProfile(const QString &uid, const QString &username, const ContractorWriteCase &c) const
    {
        QVariantMap profile{{u"uid"_s, uid},
                            {u"fullName"_s, u"متعهد جديد"_s},
                            {u"name"_s, u"متعهد جديد"_s},
                            {u"username"_s, username},
                            {u"email"_s, email(username)},
                            {u"role"_s, u"contractor"_s},
                            {u"schoolId"_s, QString::fromUtf8(c.schoolId)},
                            {u"schoolName"_s, u"مدرسة"_s},
                            {u"contractorId"_s, u"c-new"_s},
                            {u"isActive"_s, true},
                            {u"mustChangePassword"_s, false}};
        // toList turns the string list into a QVariantList, the form in which the other lists in
        // these documents are given. With an empty list the profile carries schoolId alone.
        if (!c.schoolIds.isEmpty())
            profile.insert(u"schoolIds"_s, QVariant(c.schoolIds).toList());
        return profile;
    }

    // The collection, id and data the case writes.
    std::tuple<QString, QString, QVariantMap> write(const ContractorWriteCase &c) const
    {
        // Each target yields the three values that the test unpacks and hands to the store. Only
        // the data depends on the case's schools; the collection and the id follow from the target
        // alone.
        switch (c.target) {
        case ContractorTarget::FreshProfile:
            return {u"users"_s, freshUid, contractorProfile(freshUid, u"trfresh"_s, c)};
        // Starts from the contractor profile and changes only what makes it a student: the role is
        // replaced and contractorId goes. The case that uses it gives no schoolIds, so schoolId is
        // the one field left that names a school.
        case ContractorTarget::FreshStudentProfile: {
            QVariantMap student = contractorProfile(freshUid, u"trfresh"_s, c);
            student.insert(u"role"_s, u"student"_s);
            student.remove(u"contractorId"_s);
            return {u"users"_s, freshUid, student};
        }
        // The teacher's profile was stored by SetUp, so this write lands on an existing document
        // and would change its role from teacher to contractor.
        case ContractorTarget::TeacherProfile:
            return {u"users"_s, teacher.uid, contractorProfile(teacher.uid, u"teacher_one"_s, c)};
        case ContractorTarget::OtherAccountProfile:
            return {u"users"_s, otherUid, contractorProfile(otherUid, u"trfresh"_s, c)};
        // The record is stored under the same c-new that its contractorId field holds, and its uid
        // points at the fresh account. The profile built above names c-new as well, so the two
        // allowed cases describe the two halves of one contractor.
        case ContractorTarget::NewRecord: {
            QVariantMap record{{u"contractorId"_s, u"c-new"_s},
                               {u"uid"_s, freshUid},
                               {u"schoolId"_s, QString::fromUtf8(c.schoolId)},
                               {u"fullName"_s, u"متعهد جديد"_s},
                               {u"username"_s, u"trfresh"_s},
                               {u"email"_s, email(u"trfresh"_s)},
                               {u"isActive"_s, true}};
            if (!c.schoolIds.isEmpty())
                record.insert(u"schoolIds"_s, QVariant(c.schoolIds).toList());
            return {u"transport_contractors"_s, u"c-new"_s, record};
        }
        }
        // Reached only with a value outside the enum, since each enumerator returns from its own
        // branch.
        return {};
    }

    // Filled in SetUp and read by both write() and the test body. The writer of a case is one of
    // these accounts or the bare account behind freshUid.
    TransportAccount manager, teacher, contractor;
    QString freshUid, otherUid;
};

// Signs in as the case's writer, builds the document and tries to store it. An allowed write is
// proved by reading the name back from storage, a refused one by an error together with unchanged
// storage.
TEST_P(ContractorWriteGuardTest, LetsOnlyANewContractorOfTheManagersSchoolsThrough)
{
    const ContractorWriteCase &c = GetParam();
    switch (c.writer) {
    case ContractorWriter::Manager:
        signInAs(manager);
        break;
    case ContractorWriter::Teacher:
        signInAs(teacher);
        break;
    case ContractorWriter::Contractor:
        signInAs(contractor);
        break;
    case ContractorWriter::FreshAccount:
        // The bare account has no TransportAccount from the fixture's helpers, so one is put
        // together here from its id and username.
        signInAs(TransportAccount{freshUid, u"trfresh"_s});
        break;
    }
    const auto [collection, id, data] = write(c);
    // Taken after the sign-in, so that whatever signing in may store does not count as an effect
    // of the write.
    const QByteArray before = allStoredText();
    if (c.allowed) {
        wait(NorvoDocumentStore::set(collection, id, data, false));
        EXPECT_EQ(stored(collection, id).value(u"fullName"_s).toString(), u"متعهد جديد"_s);
    } else {
        // The error alone would not show that nothing was written, so the whole stored text is
        // compared as well.
        EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(collection, id, data, false)).isEmpty());
        EXPECT_EQ(allStoredText(), before);
    }
}

// The first two cases are the allowed ones; the rest depart from them in the writer, the target or
// the schools. ProfileAddingAnotherSchool keeps schoolId at sch1 but lists sch1 and sch2: a check
// of schoolId alone, or of any one listed school, would let it through, so it must be refused for
// the sch2 entry.
INSTANTIATE_TEST_SUITE_P(
    Writes, ContractorWriteGuardTest,
    ::testing::Values(
        ContractorWriteCase{"ManagerMakesTheProfileOfItsSchool", ContractorWriter::Manager,
                            ContractorTarget::FreshProfile, "sch1", {u"sch1"_s}, true},
        ContractorWriteCase{"ManagerMakesTheRecordOfItsSchool", ContractorWriter::Manager, ContractorTarget::NewRecord,
                            "sch1", {u"sch1"_s}, true},
        ContractorWriteCase{"ProfileOfAnotherSchool", ContractorWriter::Manager, ContractorTarget::FreshProfile, "sch2",
                            {u"sch2"_s}, false},
        ContractorWriteCase{"ProfileAddingAnotherSchool", ContractorWriter::Manager, ContractorTarget::FreshProfile,
                            "sch1", {u"sch1"_s, u"sch2"_s}, false},
        ContractorWriteCase{"ProfileUnderAnotherAccountsId", ContractorWriter::Manager,
                            ContractorTarget::OtherAccountProfile, "sch1", {u"sch1"_s}, false},
        ContractorWriteCase{"TeacherTurnedIntoContractor", ContractorWriter::Manager, ContractorTarget::TeacherProfile,
                            "sch1", {u"sch1"_s}, false},
        ContractorWriteCase{"StudentThroughTheContractorRule", ContractorWriter::Manager,
                            ContractorTarget::FreshStudentProfile, "sch1", {}, false},
        ContractorWriteCase{"RecordOfAnotherSchool", ContractorWriter::Manager, ContractorTarget::NewRecord, "sch2",
                            {u"sch2"_s}, false},
        ContractorWriteCase{"RecordAddingAnotherSchool", ContractorWriter::Manager, ContractorTarget::NewRecord, "sch1",
                            {u"sch1"_s, u"sch2"_s}, false},
        ContractorWriteCase{"TeacherMakesAContractor", ContractorWriter::Teacher, ContractorTarget::FreshProfile,
                            "sch1", {u"sch1"_s}, false},
        ContractorWriteCase{"ContractorMakesAContractor", ContractorWriter::Contractor, ContractorTarget::FreshProfile,
                            "sch1", {u"sch1"_s}, false},
        ContractorWriteCase{"ContractorMakesARecord", ContractorWriter::Contractor, ContractorTarget::NewRecord, "sch1",
                            {u"sch1"_s}, false},
        ContractorWriteCase{"AccountMakesItselfAContractor", ContractorWriter::FreshAccount,
                            ContractorTarget::FreshProfile, "sch1", {u"sch1"_s}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the school's list, without the screen ---------------------------------------------------------

struct ContractorListCase
{
    // The suite's last argument turns this into the test's name, so it must be unique within the
    // suite and hold only letters, digits and underscores.
    const char *name;
    QVariantMap record;
    // Whether the record belongs to sch1, the school the test asks for.
    bool listed;
    // Whether the record names more than one distinct school. This does not depend on sch1: a
    // record of sch2 and sch3 is not listed, yet it is shared.
    bool shared;
};
void PrintTo(const ContractorListCase &c, std::ostream *os) { *os << c.name; }

class ContractorListFilterTest : public ::testing::TestWithParam<ContractorListCase>
{
};

// Each record is filtered alone, so the size of the result is 1 when it was kept and 0 when it was
// dropped.
TEST_P(ContractorListFilterTest, KeepsTheSchoolsRecordsAndCountsDistinctSchools)
{
    const ContractorListCase &c = GetParam();
    EXPECT_EQ(ManagerContractorsPage::_schoolContractors({c.record}, u"sch1"_s).size(), c.listed ? 1 : 0);
    EXPECT_EQ(ManagerContractorsPage::_isShared(c.record), c.shared);
}

// Ids are trimmed before they are compared, and blank ones do not count: the list "sch1", " sch1",
// "" comes down to the single school sch1, so the record is listed and not shared. The comparison
// takes the whole id, so neither "sch10" nor "sch" matches "sch1". A schoolIds that is a text
// instead of a list does not place the record in the school.
INSTANTIATE_TEST_SUITE_P(
    Records, ContractorListFilterTest,
    ::testing::Values(
        ContractorListCase{"ListOfTheSchool", {{u"schoolIds"_s, QVariantList{u"sch1"_s}}}, true, false},
        ContractorListCase{"OnlySchoolId", {{u"schoolId"_s, u"sch1"_s}}, true, false},
        ContractorListCase{"SchoolIdWithBlanks", {{u"schoolId"_s, u" sch1\t"_s}}, true, false},
        ContractorListCase{"ListItemWithBlanks", {{u"schoolIds"_s, QVariantList{u"  sch1  "_s}}}, true, false},
        ContractorListCase{"SameSchoolTwice", {{u"schoolIds"_s, QVariantList{u"sch1"_s, u" sch1"_s, u""_s}}}, true,
                           false},
        ContractorListCase{"SharedWithAnother", {{u"schoolIds"_s, QVariantList{u"sch2"_s, u"sch1"_s}}}, true, true},
        ContractorListCase{"AnotherSchoolOnly", {{u"schoolIds"_s, QVariantList{u"sch2"_s}}, {u"schoolId"_s, u"sch2"_s}},
                           false, false},
        ContractorListCase{"SharedElsewhere", {{u"schoolIds"_s, QVariantList{u"sch2"_s, u"sch3"_s}}}, false, true},
        ContractorListCase{"ListIsText", {{u"schoolIds"_s, u"sch1"_s}}, false, false},
        ContractorListCase{"PrefixOnly", {{u"schoolIds"_s, QVariantList{u"sch10"_s}}, {u"schoolId"_s, u"sch"_s}},
                           false, false},
        ContractorListCase{"Nothing", {}, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the screen --------------------------------------------------------------------------------------

class ManagerContractorsScreenTest : public TransportAccountsTest
{
protected:
    // Puts the look in place before any widget is made, then shows a navigator that the tests push
    // the contractors page onto.
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        look = std::make_unique<AppLook>();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        // An empty bottom page, so that the contractors page is pushed on top of another one
        // instead of being the first in the navigator.
        window->push(new QWidget);
        window->show();
    }

    // Takes things down in the opposite order to SetUp. The window goes first with its pages, then
    // any dialog a failed test left open is closed and its pending events run, then the accounts
    // are torn down. The look goes last, so that no widget outlives it.
    void TearDown() override
    {
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        TransportAccountsTest::TearDown();
        look.reset();
    }

    // A manager of both schools, looking at sch1: the stand-in hands it sch2's records too.
    void signInAsManager()
    {
        manager = makeAccount(u"mgr_both"_s, {{u"role"_s, u"manager"_s},
                                              {u"fullName"_s, u"مدير"_s},
                                              {u"schoolId"_s, u"sch1"_s},
                                              {u"schoolIds"_s, QJsonArray{u"sch1"_s, u"sch2"_s}},
                                              {u"isActive"_s, true}});
        signInAs(manager);
    }

    // Pushes a page for sch1 and returns once its list has shown and the navigator has stopped
    // moving. Records have to be seeded and the manager signed in before this call, because the
    // tests read the list straight after it.
    ManagerContractorsPage *open()
    {
        auto *page = new ManagerContractorsPage(u"sch1"_s, u"مدرسة النور"_s);
        bool shown = false;
        // The connection ends when this object dies. It is declared after `shown` and so is
        // destroyed before it, which means that a later listShown from the live list cannot write
        // to a variable that no longer exists.
        QObject scope;
        // Connected before the push, so that a list shown during the push itself is not missed.
        QObject::connect(page, &ManagerContractorsPage::listShown, &scope, [&shown] { shown = true; });
        window->push(page);
        // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in
        // a function that returns a pointer. After a timeout the page is still returned, with the
        // failure recorded.
        EXPECT_TRUE(waitFor([&] { return shown && !window->isAnimating(); }, 20000));
        return page;
    }

    // Keeps the order in which the page reports them, so comparing with a QStringList checks the
    // sorting as well as the contents.
    static QStringList shownIds(const ManagerContractorsPage *page)
    {
        QStringList ids;
        for (const QVariantMap &c : page->shownContractors())
            ids << RecordText::documentId(c);
        return ids;
    }

    // Cards are found by object name, which is "contractor-" followed by the document id, not the
    // contractorId field: c-plain has the card "contractor-c-plain" although its contractorId is
    // k-plain. The result is null while there is no such card.
    static QWidget *card(const ManagerContractorsPage *page, const QString &id)
    {
        return page->findChild<QWidget *>(u"contractor-"_s + id);
    }

    // Null means either that the card is missing or that its menu lacks the entry. A test that
    // expects an entry to be absent should therefore also find another entry on the same card.
    static QAction *menuEntry(const ManagerContractorsPage *page, const QString &id, const QString &entry)
    {
        QWidget *c = card(page, id);
        return c ? c->findChild<QAction *>(entry) : nullptr;
    }

    // Starts a flow from a card's menu; `steps` then runs while it is under way.
    void runFromMenu(ManagerContractorsPage *page, const QString &id, const QString &entry, const QString &action,
                     const std::function<void()> &steps)
    {
        // Becomes true only for the action that was asked for, and then stays true, so another
        // action that finishes later cannot reset it.
        bool finished = false;
        QObject scope;
        // Connected before the trigger, so that a flow which finishes at once is noticed too. The
        // scope object ends the connection when this function returns, before `finished` goes
        // away.
        QObject::connect(page, &ManagerContractorsPage::actionFinished, &scope,
                         [&](const QString &done) { finished = finished || done == action; });
        QAction *menu = menuEntry(page, id, entry);
        ASSERT_TRUE(menu) << entry.toStdString();
        // This must return while the dialog is still open, or `steps` would never get to press
        // anything. A flow that ran its dialogs in a nested event loop inside the trigger would
        // hang here.
        menu->trigger();
        // An ASSERT that fails inside `steps` leaves only that lambda, not this function. The wait
        // below still runs, and may use its full 30 seconds if the flow is stuck on a dialog.
        steps();
        ASSERT_TRUE(waitFor([&] { return finished; }, 30000));
    }

    // Waits for the dialog that holds the button before pressing it, so a chain of dialogs can be
    // walked by naming the buttons in order. As with any ASSERT in a helper, a failure ends this
    // call and not the calling test.
    static void press(const QString &button)
    {
        QDialog *dialog = contractorsDialogWith(button);
        ASSERT_TRUE(dialog) << button.toStdString();
        tap(dialog->findChild<QPushButton *>(button));
    }

    // The tests take an empty text to mean that no message is showing.
    QString bar() const { return NorvoSnackBar::currentText(window.get()); }

    // Declared before the window so that it is destroyed after it, even if TearDown did not get to
    // release them.
    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
    TransportAccount manager;
};

// Seeds one record for each way of naming a school, then checks the list, the cards and the menus
// against them. The manager may also read sch2, so the absence of c-elsewhere is the page's own
// filtering.
TEST_F(ManagerContractorsScreenTest, ListsTheSchoolsContractorsWithoutAnyPassword)
{
    // Gives each record a username made from its document id, so c-plain signs in as tr_c-plain.
    // The other fields are left to the caller, because several of these records are incomplete on
    // purpose.
    const auto seed = [](const QString &id, QJsonObject record) {
        record.insert(u"username"_s, u"tr_"_s + id);
        StandIn::seedDocument(u"transport_contractors"_s, id, record);
    };
    // The contractorId differs from the document id, so the avatar check below can tell which of
    // the two is used. The record also holds a password, which the screen must not show.
    seed(u"c-plain"_s, {{u"contractorId"_s, u"k-plain"_s}, {u"fullName"_s, u"شركة السلام"_s},
                        {u"schoolIds"_s, QJsonArray{u"sch1"_s}}, {u"password"_s, u"482913"_s}});
    seed(u"c-noschools"_s, {{u"fullName"_s, u"نقل الفرات"_s}, {u"schoolId"_s, u"sch1"_s}});
    seed(u"c-blanks"_s, {{u"fullName"_s, u"نقل دجلة"_s}, {u"schoolIds"_s, QJsonArray{u"  sch1  "_s}}});
    seed(u"c-twice"_s, {{u"schoolIds"_s, QJsonArray{u"sch1"_s, u"sch1 "_s}}});
    seed(u"c-shared"_s, {{u"fullName"_s, u"المتعهد المشترك"_s}, {u"schoolIds"_s, QJsonArray{u"sch1"_s, u"sch2"_s}}});
    seed(u"c-elsewhere"_s, {{u"fullName"_s, u"متعهد الثانية"_s}, {u"schoolIds"_s, QJsonArray{u"sch2"_s}},
                            {u"schoolId"_s, u"sch2"_s}});
    signInAsManager();
    auto *page = open();

    // The expected order is that of the document ids, not that of seeding, which began with
    // c-plain. It also fixes the numbers on the avatars.
    EXPECT_EQ(shownIds(page),
              (QStringList{u"c-blanks"_s, u"c-noschools"_s, u"c-plain"_s, u"c-shared"_s, u"c-twice"_s}));
    EXPECT_EQ(page->property("schoolId").toString(), u"sch1"_s);
    EXPECT_EQ(page->property("schoolName").toString(), u"مدرسة النور"_s);

    QWidget *plain = card(page, u"c-plain"_s);
    EXPECT_EQ(plain->findChild<QLabel *>(u"contractorName"_s)->text(), u"شركة السلام"_s);
    // The second line says that no password is kept for this account, and it says so even though
    // this record does contain one.
    EXPECT_EQ(plain->findChild<QLabel *>(u"contractorLogin"_s)->text(),
              u"اليوزر: tr_c-plain\nالباسورد: غير محفوظ لهذا الحساب"_s);
    // Looks through every label on the page, not just this card, so the password would be caught
    // wherever it was displayed.
    EXPECT_FALSE(contractorsAllText(page).contains(u"482913"_s));
    auto *avatar = plain->findChild<TransportNumberedPhotoAvatar *>(u"contractorAvatar"_s);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->kind(), u"contractors"_s);
    EXPECT_EQ(avatar->personId(), u"k-plain"_s);
    // The number is the card's place in the list counted from one: c-blanks is 1, c-noschools is 2
    // and c-plain is 3.
    EXPECT_EQ(avatar->number(), 3);
    EXPECT_FALSE(avatar->allowsPick());

    // Without a contractorId or a name: the document id and "متعهد".
    QWidget *twice = card(page, u"c-twice"_s);
    EXPECT_EQ(twice->findChild<QLabel *>(u"contractorName"_s)->text(), u"متعهد"_s);
    EXPECT_EQ(twice->findChild<TransportNumberedPhotoAvatar *>(u"contractorAvatar"_s)->personId(), u"c-twice"_s);

    // The same school twice is one school: it can be deleted; the shared one only renamed.
    for (const QString &id : {u"c-plain"_s, u"c-noschools"_s, u"c-blanks"_s, u"c-twice"_s}) {
        EXPECT_TRUE(menuEntry(page, id, u"contractorRename"_s)) << id.toStdString();
        EXPECT_TRUE(menuEntry(page, id, u"contractorDelete"_s)) << id.toStdString();
        // The two checks before this one have found entries on the same card, so a null here means
        // that the entry is missing and not the card.
        EXPECT_FALSE(menuEntry(page, id, u"contractorShared"_s)) << id.toStdString();
    }
    // On a shared contractor this disabled line stands where the others have the delete entry. It
    // tells the manager that the link is handled by the system administrator.
    QAction *sharedLine = menuEntry(page, u"c-shared"_s, u"contractorShared"_s);
    ASSERT_TRUE(sharedLine);
    EXPECT_EQ(sharedLine->text(), u"متعاقد مشترك - الربط من مدير النظام"_s);
    EXPECT_FALSE(sharedLine->isEnabled());
    EXPECT_FALSE(menuEntry(page, u"c-shared"_s, u"contractorDelete"_s));
    EXPECT_TRUE(menuEntry(page, u"c-shared"_s, u"contractorRename"_s));
}

TEST_F(ManagerContractorsScreenTest, SaysSoWhenTheSchoolHasNoContractor)
{
    // With a contractor of sch2 in storage the collection is not empty, so the message has to
    // follow from the filtered list and not from the raw one.
    StandIn::seedDocument(u"transport_contractors"_s, u"c-elsewhere"_s, {{u"schoolIds"_s, QJsonArray{u"sch2"_s}}});
    signInAsManager();
    auto *page = open();
    EXPECT_TRUE(page->shownContractors().isEmpty());
    auto *message = page->findChild<QLabel *>(u"managerContractorsMessage"_s);
    ASSERT_TRUE(message);
    // isHidden asks only whether the label itself was hidden, so the answer does not depend on the
    // state of the widgets around it.
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), u"لا يوجد متعهدون حتى الآن."_s);
}

// Follows one contractor from the add button through both dialogs, the live list and the two
// stored documents to a sign-in with the credentials that were shown.
TEST_F(ManagerContractorsScreenTest, AddingShowsTheCredentialsOnceAndTheyOpenTheContractorsAccount)
{
    signInAsManager();
    auto *page = open();
    bool finished = false;
    QObject scope;
    // Connected by hand because adding starts from the page's own button, while runFromMenu needs
    // a card. The flag is also read halfway, to show that the blank name did not end the flow.
    QObject::connect(page, &ManagerContractorsPage::actionFinished, &scope,
                     [&](const QString &done) { finished = finished || done == u"add"_s; });
    tap(page->findChild<QPushButton *>(u"managerContractorsAdd"_s));

    // Blanks only keep the dialog open and make nothing.
    QDialog *ask = contractorsDialogWith(u"contractorAddDialogConfirm"_s);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة متعهد"_s);
    auto *field = ask->findChild<QLineEdit *>(u"contractorAddDialogField"_s);
    field->setText(u"   "_s);
    // Compared at the end, where exactly one more profile must exist. A profile made by the blank
    // attempt would bring the difference to two.
    const QStringList usersBefore = storedIds(u"users"_s);
    tap(ask->findChild<QPushButton *>(u"contractorAddDialogConfirm"_s));
    // Gives the dialog the chance to close before the next line checks that it is still open.
    QCoreApplication::processEvents();
    EXPECT_TRUE(NorvoDialogs::findOpen(u"contractorAddDialog"_s));
    EXPECT_FALSE(finished);

    // The blanks around the name must be trimmed: the record and the profile are later expected to
    // hold it without them.
    field->setText(u"  شركة الأمان للنقل  "_s);
    tap(ask->findChild<QPushButton *>(u"contractorAddDialogConfirm"_s));
    QDialog *done = contractorsDialogWith(u"contractorCredentialsDone"_s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تم إنشاء حساب المتعهد"_s);
    const QString credentials = done->findChild<QLabel *>(u"contractorCredentials"_s)->text();
    // The anchors make the whole text match: a username of "tr" and six small letters, then a
    // password of exactly six digits. The two captures are the only source of the generated
    // values, so everything after this rests on them.
    const QRegularExpressionMatch shown =
        QRegularExpression(u"^اسم المستخدم: (tr[a-z]{6})\nكلمة المرور: ([0-9]{6})$"_s).match(credentials);
    ASSERT_TRUE(shown.hasMatch()) << credentials.toStdString();
    const QString username = shown.captured(1);
    const QString password = shown.captured(2);
    tap(done->findChild<QPushButton *>(u"contractorCredentialsDone"_s));
    ASSERT_TRUE(waitFor([&] { return finished; }));

    // The new card arrives through the live list, and the password is nowhere on the screen.
    ASSERT_TRUE(waitFor([&] { return page->shownContractors().size() == 1; }));
    const QVariantMap listed = page->shownContractors().first();
    const QString contractorId = RecordText::documentId(listed);
    EXPECT_EQ(card(page, contractorId)->findChild<QLabel *>(u"contractorLogin"_s)->text(),
              u"اليوزر: "_s + username + u"\nالباسورد: غير محفوظ لهذا الحساب"_s);
    EXPECT_FALSE(contractorsAllText(page).contains(password));
    EXPECT_TRUE(bar().isEmpty());

    // The record and the profile as written, neither with the password.
    const QVariantMap record = stored(u"transport_contractors"_s, contractorId);
    // The id must parse as a whole number that fits in 64 bits. toLongLong reports that through
    // the flag, and its result is not needed.
    bool digits = false;
    contractorId.toLongLong(&digits);
    EXPECT_TRUE(digits) << contractorId.toStdString();
    EXPECT_EQ(record.value(u"contractorId"_s).toString(), contractorId);
    EXPECT_EQ(record.value(u"fullName"_s).toString(), u"شركة الأمان للنقل"_s);
    EXPECT_EQ(record.value(u"username"_s).toString(), username);
    EXPECT_EQ(record.value(u"email"_s).toString(), email(username));
    EXPECT_EQ(record.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(record.value(u"schoolName"_s).toString(), u"مدرسة النور"_s);
    EXPECT_EQ(record.value(u"schoolIds"_s).toList(), QVariantList{u"sch1"_s});
    EXPECT_EQ(record.value(u"schoolNames"_s).toList(), QVariantList{u"مدرسة النور"_s});
    EXPECT_EQ(record.value(u"isActive"_s), QVariant(true));
    // The trailing Z marks the time as UTC in ISO 8601 text.
    EXPECT_TRUE(record.value(u"createdAt"_s).toString().endsWith(u'Z'));
    // The record's uid is the key of the profile, and the profile's contractorId points back to
    // the record. Checking both directions shows that the two documents belong together.
    const QString uid = record.value(u"uid"_s).toString();
    const QVariantMap profile = stored(u"users"_s, uid);
    EXPECT_EQ(profile.value(u"role"_s).toString(), u"contractor"_s);
    EXPECT_EQ(profile.value(u"uid"_s).toString(), uid);
    EXPECT_EQ(profile.value(u"fullName"_s).toString(), u"شركة الأمان للنقل"_s);
    EXPECT_EQ(profile.value(u"name"_s).toString(), u"شركة الأمان للنقل"_s);
    EXPECT_EQ(profile.value(u"username"_s).toString(), username);
    EXPECT_EQ(profile.value(u"contractorId"_s).toString(), contractorId);
    EXPECT_EQ(profile.value(u"schoolIds"_s).toList(), QVariantList{u"sch1"_s});
    EXPECT_EQ(profile.value(u"mustChangePassword"_s), QVariant(false));
    EXPECT_EQ(profile.value(u"isActive"_s), QVariant(true));
    EXPECT_TRUE(profile.value(u"updatedAt"_s).toString().endsWith(u'Z'));
    // Each document is searched as one serialized text, so the password would be found under any
    // key and at any depth.
    for (const QVariantMap &written : {record, profile})
        EXPECT_FALSE(QString::fromUtf8(NorvoJson::serialize(written)).contains(password));
    EXPECT_EQ(storedIds(u"users"_s).size(), usersBefore.size() + 1);

    // The shown credentials sign the contractor in, and the backend takes it as that contractor.
    wait(AuthService::signOut());
    wait(AuthService::auth().signInWithEmailAndPassword(AuthService::usernameToEmail(username), password));
    EXPECT_EQ(currentUid(), uid);
    // Asked as the contractor for its own drivers in sch1. The list is empty because none has been
    // created yet.
    EXPECT_TRUE(wait(TransportService::contractorDrivers(contractorId, u"sch1"_s)).isEmpty());
}

TEST_F(ManagerContractorsScreenTest, AFailedCreationSaysWhyAndLeavesNoContractor)
{
    signInAsManager();
    auto *page = open();
    // The page reports "add" as finished after a failure too, so the same signal serves to wait
    // for the error message.
    bool finished = false;
    QObject scope;
    QObject::connect(page, &ManagerContractorsPage::actionFinished, &scope,
                     [&](const QString &done) { finished = finished || done == u"add"_s; });
    tap(page->findChild<QPushButton *>(u"managerContractorsAdd"_s));
    QDialog *ask = contractorsDialogWith(u"contractorAddDialogConfirm"_s);
    ASSERT_TRUE(ask);
    ask->findChild<QLineEdit *>(u"contractorAddDialogField"_s)->setText(u"شركة"_s);
    // The record's write fails after the sign-in account was made.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    tap(ask->findChild<QPushButton *>(u"contractorAddDialogConfirm"_s));
    // Once the flow has ended, the message must be up, no credentials may be on offer and the
    // contractors collection must still be empty.
    ASSERT_TRUE(waitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(bar().startsWith(u"تعذر إنشاء المتعهد: "_s)) << bar().toStdString();
    EXPECT_FALSE(NorvoDialogs::findOpen(u"contractorCredentialsDialog"_s));
    EXPECT_TRUE(storedIds(u"transport_contractors"_s).isEmpty());
}

// Runs the rename twice on one card: first with a name that differs only in outer blanks, then
// with a new one.
TEST_F(ManagerContractorsScreenTest, RenamingToTheSameNameCallsNothingAndANewNameArrivesLive)
{
    StandIn::seedDocument(u"transport_contractors"_s, u"c-one"_s,
                          {{u"fullName"_s, u"شركة السلام"_s}, {u"username"_s, u"tr_one"_s},
                           {u"schoolIds"_s, QJsonArray{u"sch1"_s}}});
    signInAsManager();
    auto *page = open();

    // Taken once the page is open, so the comparison after the first rename covers that rename
    // alone.
    const QByteArray before = allStoredText();
    runFromMenu(page, u"c-one"_s, u"contractorRename"_s, u"rename"_s, [] {
        QDialog *ask = contractorsDialogWith(u"contractorRenameDialogConfirm"_s);
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تغيير اسم المتعهد"_s);
        auto *field = ask->findChild<QLineEdit *>(u"contractorRenameDialogField"_s);
        EXPECT_EQ(field->text(), u"شركة السلام"_s);
        // Trimmed, this equals the current name. The flow must then finish without storing
        // anything or showing a message, as if nothing had been entered.
        field->setText(u"  شركة السلام "_s);
        tap(ask->findChild<QPushButton *>(u"contractorRenameDialogConfirm"_s));
    });
    EXPECT_EQ(allStoredText(), before);
    EXPECT_TRUE(bar().isEmpty());

    runFromMenu(page, u"c-one"_s, u"contractorRename"_s, u"rename"_s, [] {
        QDialog *ask = contractorsDialogWith(u"contractorRenameDialogConfirm"_s);
        ASSERT_TRUE(ask);
        ask->findChild<QLineEdit *>(u"contractorRenameDialogField"_s)->setText(u"  نقل الرافدين "_s);
        tap(ask->findChild<QPushButton *>(u"contractorRenameDialogConfirm"_s));
    });
    EXPECT_EQ(bar(), u"تم تغيير اسم المتعهد."_s);
    EXPECT_EQ(stored(u"transport_contractors"_s, u"c-one"_s).value(u"fullName"_s).toString(), u"نقل الرافدين"_s);
    // Storage already has the new name, but the card changes only when the live list delivers it.
    // The card is looked up again on each try, so it does not matter whether it was updated or
    // replaced.
    ASSERT_TRUE(waitFor([&] {
        QWidget *c = card(page, u"c-one"_s);
        return c && c->findChild<QLabel *>(u"contractorName"_s)->text() == u"نقل الرافدين"_s;
    }));
}

TEST_F(ManagerContractorsScreenTest, ARefusedRenameSaysWhy)
{
    StandIn::seedDocument(u"transport_contractors"_s, u"c-one"_s,
                          {{u"fullName"_s, u"شركة السلام"_s}, {u"schoolIds"_s, QJsonArray{u"sch1"_s}}});
    signInAsManager();
    auto *page = open();
    // Set after the page has opened, and for one call only, so that it is the rename that meets
    // the error.
    StandIn::failNext(u"/rest/v1/rpc/norvo_manage_transport_contractor"_s, 1, 500);
    runFromMenu(page, u"c-one"_s, u"contractorRename"_s, u"rename"_s, [] {
        QDialog *ask = contractorsDialogWith(u"contractorRenameDialogConfirm"_s);
        ASSERT_TRUE(ask);
        ask->findChild<QLineEdit *>(u"contractorRenameDialogField"_s)->setText(u"اسم آخر"_s);
        tap(ask->findChild<QPushButton *>(u"contractorRenameDialogConfirm"_s));
    });
    // Only the fixed beginning is compared, because the reason that follows comes from the failed
    // call.
    EXPECT_TRUE(bar().startsWith(u"تعذر تغيير الاسم: "_s)) << bar().toStdString();
    EXPECT_EQ(stored(u"transport_contractors"_s, u"c-one"_s).value(u"fullName"_s).toString(), u"شركة السلام"_s);
}

// With a single contractor there is nobody to take over the drivers, so the warning offers
// permanent deletion and cancelling but no move.
TEST_F(ManagerContractorsScreenTest, TheOnlyContractorIsOfferedNoMove)
{
    StandIn::seedDocument(u"transport_contractors"_s, u"c-one"_s,
                          {{u"fullName"_s, u"شركة السلام"_s}, {u"schoolIds"_s, QJsonArray{u"sch1"_s}}});
    signInAsManager();
    auto *page = open();
    runFromMenu(page, u"c-one"_s, u"contractorDelete"_s, u"delete"_s, [] {
        // The dialog is recognised by its cancel button, since the transfer button is the one
        // expected to be missing.
        QDialog *warning = contractorsDialogWith(u"contractorDeleteCancel"_s);
        ASSERT_TRUE(warning);
        EXPECT_EQ(warning->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تحذير مهم"_s);
        EXPECT_EQ(warning->findChild<QLabel *>(u"dialogText"_s)->text(),
                  u"أنت على وشك حذف المتعهد \"شركة السلام\".\n\nعند الحذف النهائي ستفقد بيانات النقل المرتبطة به، بما "
                  "فيها السائقون وارتباطات الطلاب بالسائقين.\n\nإذا كان التغيير أثناء الدوام أو تريد الاحتفاظ "
                  "بالبيانات، اختر \"نقل إلى متعهد آخر\" أولًا."_s);
        EXPECT_TRUE(warning->findChild<QPushButton *>(u"contractorDeletePermanent"_s));
        EXPECT_FALSE(warning->findChild<QPushButton *>(u"contractorDeleteTransfer"_s));
        tap(warning->findChild<QPushButton *>(u"contractorDeleteCancel"_s));
    });
    EXPECT_FALSE(stored(u"transport_contractors"_s, u"c-one"_s).isEmpty());
    // Called straight, the move has nobody to offer and shows nothing.
    auto move = page->_transferContractor(page->shownContractors().first(), page->shownContractors());
    // The result is ready without any waiting, which shows that the call ended at once and did not
    // stop at a dialog or a request.
    EXPECT_TRUE(move.isReady());
    EXPECT_FALSE(NorvoDialogs::findOpen(u"contractorTransferDialog"_s));
}

// The removal of one of two contractors through its dialogs, pressed in order.
struct ContractorRemovalCase
{
    const char *name;
    // Object names of the buttons, in the order they are pressed. Each may sit in a different
    // dialog, and press() waits for the one that holds it.
    QStringList presses;
    enum Outcome { Nothing, Deleted, Moved } outcome;
    // The exact message expected at the end as UTF-8 text, where an empty one means that no
    // message may be showing.
    const char *bar;
};
void PrintTo(const ContractorRemovalCase &c, std::ostream *os) { *os << c.name; }

// Two contractors of the school, the first with a driver and a linked student, and one of sch2.
class ManagerContractorPairTest : public ManagerContractorsScreenTest
{
protected:
    // The driver and the student's link are created while alpha is signed in, and only then does
    // the manager take over. The tests can therefore open the page right away, with alpha's
    // transport data in place.
    void SetUp() override
    {
        ManagerContractorsScreenTest::SetUp();
        alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
        // The manager can read sch2 as well, so this contractor reaches the page's data. It must
        // appear neither among the cards nor in the list of contractors to move to.
        makeContractor(u"tr_gamma"_s, u"c-gamma"_s, {u"sch2"_s});
        seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
        signInAs(alpha);
        // The id is given out when the driver is created, so it is kept for the checks on what
        // became of the driver.
        driverId = wait(TransportService::createDriver(u"c-alpha"_s, u"سائق"_s, {}, u"sch1"_s, {}, {}))
                       .value(u"driverId"_s)
                       .toString();
        wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st1"_s));
        signInAsManager();
    }

    TransportAccount alpha;
    QString driverId;
};

// The parameter is added in a class of its own, so that the plain fixture stays usable with
// TEST_F, as in the last test.
class ManagerContractorRemovalTest : public ManagerContractorPairTest,
                                     public ::testing::WithParamInterface<ContractorRemovalCase>
{
};

TEST_P(ManagerContractorRemovalTest, DoesWhatTheLastAnswerAsks)
{
    const ContractorRemovalCase &c = GetParam();
    auto *page = open();
    // Both cards must be there before anything is removed. The final check for c-beta alone would
    // mean little if alpha had never been listed.
    ASSERT_EQ(shownIds(page), (QStringList{u"c-alpha"_s, u"c-beta"_s}));
    const QByteArray before = allStoredText();

    runFromMenu(page, u"c-alpha"_s, u"contractorDelete"_s, u"delete"_s, [&] {
        for (const QString &button : c.presses) {
            // The final confirmation is read before it is pressed. It must name the contractor and
            // say what goes and what stays: the drivers and the transport links are lost, the
            // students' school records are not.
            if (button == u"contractorConfirmDelete"_s) {
                QDialog *confirm = contractorsDialogWith(button);
                ASSERT_TRUE(confirm);
                EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تأكيد الحذف النهائي"_s);
                EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogText"_s)->text(),
                          u"سيتم الآن حذف \"متعهد tr_alpha\" وحذف السائقين التابعين له وارتباطات الطلاب بالنقل.\n\n"
                          "سجلات الطلاب الأصلية في المدرسة لن تُحذف، لكنهم سيفقدون ارتباطهم بخدمة النقل.\n\n"
                          "لا يمكن التراجع عن هذه العملية."_s);
            }
            if (button.startsWith(u"contractorTransferTo-"_s)) {
                // The list offers every other contractor of the school, never the removed one.
                QDialog *list = contractorsDialogWith(button);
                ASSERT_TRUE(list);
                EXPECT_EQ(list->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"نقل بيانات المتعهد"_s);
                EXPECT_EQ(list->width(), 420);
                QStringList offered;
                // Collects every transfer row, so the comparison proves both that beta is offered
                // and that alpha and gamma are not.
                for (const QPushButton *row : list->findChildren<QPushButton *>())
                    if (row->objectName().startsWith(u"contractorTransferTo-"_s))
                        offered << row->objectName();
                EXPECT_EQ(offered, QStringList{u"contractorTransferTo-c-beta"_s});
                EXPECT_TRUE(contractorsAllText(list).contains(u"اليوزر: tr_beta"_s));
            }
            // Looks the dialog up once more by the same button, so the checks above leave the
            // press itself the same for every step.
            press(button);
        }
    });

    EXPECT_EQ(bar(), QString::fromUtf8(c.bar));
    // Reached after the flow has reported its end, so storage is read directly. Only the list on
    // the screen is waited for, as it follows through the live updates.
    switch (c.outcome) {
    case ContractorRemovalCase::Nothing:
        EXPECT_EQ(allStoredText(), before);
        break;
    case ContractorRemovalCase::Deleted:
        EXPECT_TRUE(stored(u"transport_contractors"_s, u"c-alpha"_s).isEmpty());
        EXPECT_TRUE(stored(u"transport_drivers"_s, driverId).isEmpty());
        // The assignment document outlives the deletion but is switched off, while the driver's
        // document is gone.
        EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(false));
        ASSERT_TRUE(waitFor([&] { return shownIds(page) == QStringList{u"c-beta"_s}; }));
        break;
    case ContractorRemovalCase::Moved:
        EXPECT_TRUE(stored(u"transport_contractors"_s, u"c-alpha"_s).isEmpty());
        // After a move the driver keeps its id and only its contractorId changes to c-beta. The
        // student's assignment follows it and stays enabled.
        EXPECT_EQ(stored(u"transport_drivers"_s, driverId).value(u"contractorId"_s).toString(), u"c-beta"_s);
        EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"contractorId"_s).toString(), u"c-beta"_s);
        EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(true));
        ASSERT_TRUE(waitFor([&] { return shownIds(page) == QStringList{u"c-beta"_s}; }));
        break;
    }
}

// The three cancelling cases each stop at a different dialog: the warning, the final confirmation
// and the list of contractors to move to. Together they show that nothing is stored before the
// last answer, even after an earlier one chose deletion or a move.
INSTANTIATE_TEST_SUITE_P(
    Answers, ManagerContractorRemovalTest,
    ::testing::Values(
        ContractorRemovalCase{"CancelAtTheWarning", {u"contractorDeleteCancel"_s}, ContractorRemovalCase::Nothing, ""},
        ContractorRemovalCase{"BackAtTheConfirmation", {u"contractorDeletePermanent"_s, u"contractorConfirmBack"_s},
                              ContractorRemovalCase::Nothing, ""},
        ContractorRemovalCase{"CancelOfTheMoveList", {u"contractorDeleteTransfer"_s, u"contractorTransferCancel"_s},
                              ContractorRemovalCase::Nothing, ""},
        ContractorRemovalCase{"PermanentDeletion", {u"contractorDeletePermanent"_s, u"contractorConfirmDelete"_s},
                              ContractorRemovalCase::Deleted, "تم حذف المتعهد وبيانات النقل المرتبطة به."},
        ContractorRemovalCase{"MoveToTheOther", {u"contractorDeleteTransfer"_s, u"contractorTransferTo-c-beta"_s},
                              ContractorRemovalCase::Moved,
                              "تم نقل السائقين وارتباطات الطلاب إلى المتعهد الجديد ثم حذف المتعهد القديم."}),
    [](const auto &info) { return std::string(info.param.name); });

// Both ways of removal go through the same server function and differ in the buttons pressed and
// in the message. The first refusal leaves alpha in place, so the second round starts from the
// same state.
TEST_F(ManagerContractorPairTest, RefusedRemovalsSayWhyAndKeepTheContractor)
{
    auto *page = open();
    for (const auto &[presses, phrase] :
         {std::pair{QStringList{u"contractorDeletePermanent"_s, u"contractorConfirmDelete"_s}, u"تعذر حذف المتعهد: "_s},
          std::pair{QStringList{u"contractorDeleteTransfer"_s, u"contractorTransferTo-c-beta"_s},
                    u"تعذر نقل بيانات المتعهد: "_s}}) {
        // Set again in each round, because it covers one call only and the previous round has used
        // it up.
        StandIn::failNext(u"/rest/v1/rpc/norvo_manage_transport_contractor"_s, 1, 500);
        runFromMenu(page, u"c-alpha"_s, u"contractorDelete"_s, u"delete"_s, [&] {
            for (const QString &button : presses)
                press(button);
        });
        EXPECT_TRUE(bar().startsWith(phrase)) << bar().toStdString();
        EXPECT_FALSE(stored(u"transport_contractors"_s, u"c-alpha"_s).isEmpty());
        // Read without waiting: the card must not have been taken off the list ahead of the
        // server's answer.
        EXPECT_EQ(shownIds(page), (QStringList{u"c-alpha"_s, u"c-beta"_s}));
    }
}
