// The administrator's supervisor accounts against the stand-in, signed in as the system
// administrator: which users the list shows and how, its failure and empty texts; a created account
// (no password in its record, it signs in) and the refusals that create nothing; the direct school
// link with schools gone since, its names and the scope it resets; the unified binding refused
// without the three branches and given with them; the busy flag.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "school/dovrane_structure_service.h"
#include "system_admin/monitor_accounts_admin_page.h"
#include "system_admin/staff_account_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The scope text a unified account's card shows. The list test and the unified binding test
// compare against it, while a card that is not unified gives an empty text under the same label.
const QString kUnifiedScopeText = u"المتابعة الموحدة للدوفران"_s;

// Tests seed their accounts first, then call open(), act through the widgets or a flow of the
// page, and judge the outcome by the snack bar, the stored documents and the redrawn cards.
class MonitorAccountsAdminTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // A blank page lies at the bottom of the stack, so the screen under test is pushed over
        // another page instead of being the first one.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window is released here because a member would otherwise outlive this function and
        // be destroyed with the fixture, after the base class has torn its own state down. Its
        // pages have to go while that state still stands.
        window.reset();
        SystemAdminTest::TearDown();
    }

    // The screen once its first list (or text) is drawn.
    _MonitorAccountsAdminPage *open()
    {
        auto *page = new _MonitorAccountsAdminPage;
        window->push(page);
        // Both conditions are needed: the push has to come to rest and the first load has to end.
        // isHidden() is true just for a widget hidden explicitly, so a page that is not on screen
        // yet does not pass as loaded. The failure is recorded with EXPECT because ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return !window->isAnimating() && find<QWidget>(page, u"monitorAccountsLoading"_s)->isHidden();
        }));
        return page;
    }

    // These are plain school documents. They make no branch by themselves, so the unified binding
    // is still refused until linkBranches() has run. The link cases rely on these names and on
    // their order.
    static void seedSchools()
    {
        StandIn::seedDocument(u"schools"_s, u"sA"_s, {{"name", "مدرسة الأمل"}});
        StandIn::seedDocument(u"schools"_s, u"sB"_s, {{"name", "مدرسة البيان"}});
        StandIn::seedDocument(u"schools"_s, u"sC"_s, {{"name", "مدرسة التقوى"}});
    }

    // Cards are found by object name, which ends in the account's document id. Null means that no
    // card is shown, and tests use that both to wait for a card and to prove one absent. Each use
    // looks the card up again, so no pointer is kept across a redraw of the list.
    static QWidget *card(QWidget *page, const QString &id) { return findShown<QWidget>(page, u"monitorCard_"_s + id); }

    // Gives an empty string in three cases: no card, no such label in it, or a label without text.
    // A test that expects empty text should first know that the card is there.
    static QString cardText(QWidget *page, const QString &id, const QString &label)
    {
        QWidget *c = card(page, id);
        auto *l = c ? c->findChild<QLabel *>(label) : nullptr;
        return l ? l->text() : QString();
    }

    // Polls until a dialog of that name is open, since the flow may open it some time after the
    // tap. The condition stores the pointer it finds, so the result is null after a timeout and
    // callers have to check it before use.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // The document as the screen's list hands it to its flows.
    static QVariantMap listed(const QString &id)
    {
        // The stored fields are completed with the document id under its own key, which lets a
        // test call a flow of the page directly, without tapping a button on a card.
        QVariantMap data = stored(u"users"_s, id);
        data.insert(u"_documentId"_s, id);
        return data;
    }

    // Fills the creation dialog and presses "إنشاء"; the outcome once the flow has ended.
    bool createThroughTheDialog(_MonitorAccountsAdminPage *page, const QString &name, const QString &username,
                                const QString &password)
    {
        // The spy is in place before the tap, so a flow that ends quickly cannot emit its signal
        // unseen. The signal carries the operation's name and then whether it succeeded.
        QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);
        tap(find<QPushButton>(page, u"staffAddButton"_s));
        QDialog *dialog = waitForDialog(u"monitorCreateDialog"_s);
        if (!dialog)
            return false;
        // The texts go in exactly as given, blanks and capitals included, so that any trimming or
        // lowering has to happen in the code under test.
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(name);
        dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
        tap(dialog->findChild<QPushButton *>(u"staffConfirm"_s));
        EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        // EXPECT does not stop the function, so after a timeout the list may still be empty, and
        // first() must not be called on it.
        if (finished.isEmpty())
            return false;
        EXPECT_EQ(finished.first().at(0).toString(), u"create"_s);
        return finished.first().at(1).toBool();
    }

    // Counts sign-in accounts in the authentication table, by the address derived from the
    // username. A users document is a separate thing: one can exist without the other, and the
    // tests count them apart.
    static qint64 signInAccounts(const QString &username)
    {
        return BackendProbe::count(u"norvo_auth.users WHERE email = '%1'"_s.arg(email(username)).toUtf8());
    }

    // The three branches on sA, sB, sC.
    static void linkBranches()
    {
        // Builds one entry per branch, keyed as the service names them: the first branch gets sA,
        // the second sB, the third sC. The keys come from branches(), so this helper does not
        // repeat them. The schools themselves are seeded separately, by seedSchools().
        QVariantMap entries;
        const QStringList ids{u"sA"_s, u"sB"_s, u"sC"_s};
        const QStringList names{u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"مدرسة التقوى"_s};
        for (int i = 0; i < 3; ++i) {
            entries.insert(DovraneStructureService::branches().at(i).key,
                           QVariantMap{{u"schoolId"_s, ids.at(i)}, {u"schoolName"_s, names.at(i)}});
        }
        wait(DovraneStructureService::saveBranchSchools(entries));
    }

    // Reads the message of this test's window. The window outlives a deleted page, so the text can
    // still be checked after the screen has closed.
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    std::unique_ptr<NorvoNavigator> window;
};

// --- The list

TEST_F(MonitorAccountsAdminTest, ListsSupervisorsOnlySortedByNameWithTheirCards)
{
    // Accounts are seeded out of display order, so a list in insertion order would fail. The blank
    // entry between the two school names has to be dropped from the card's text.
    seedUser(u"mB"_s, {{"role", "monitor"}, {"fullName", "بكر"}, {"username", "bakr"},
                       {"schoolNames", QJsonArray{"مدرسة الأمل", " ", "مدرسة البيان"}}});
    // This account has a name but no fullName, and its card must still show the name.
    seedUser(u"mA"_s, {{"role", "monitor"}, {"name", "أحمد"}, {"username", "ahmad"}});
    // Two records are unified in different ways: this one by its scope type, the next by its flag.
    // Either mark alone must be enough for the card.
    seedUser(u"mU"_s, {{"role", "monitor"}, {"fullName", "ثابت"}, {"monitorScopeType", "dovraneUnified"},
                       {"schoolNames", QJsonArray{"مدرسة التقوى"}}});
    seedUser(u"mFlag"_s, {{"role", "monitor"}, {"fullName", "جاسم"}, {"dovraneUnifiedMonitor", true}});
    seedUser(u"mNoName"_s, {{"role", "monitor"}});
    seedUser(u"qType"_s, {{"role", "monitor"}, {"fullName", "استعلامات"}, {"accountType", "inquiry"}});
    seedUser(u"qApp"_s, {{"role", "monitor"}, {"fullName", "حامد"}, {"appRole", "inquiry"}});
    seedUser(u"gone"_s, {{"role", "monitor"}, {"fullName", "محذوف"}, {"_deleted", true}});
    seedUser(u"t1"_s, {{"role", "teacher"}, {"fullName", "مدرس"}});
    _MonitorAccountsAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"mB"_s) != nullptr; }));

    // Absence is checked after mB's card has appeared. On a list not drawn yet, every one of these
    // checks would pass and prove nothing.
    for (const QString &id : {u"qType"_s, u"gone"_s, u"t1"_s, adminUid, managerUid})
        EXPECT_EQ(card(page, id), nullptr) << id.toStdString();
    ASSERT_NE(card(page, u"qApp"_s), nullptr) << "appRole alone does not make a reception account";

    // "" (no name) first, then by code unit: أحمد, بكر, ثابت, جاسم, حامد.
    const QStringList order{u"mNoName"_s, u"mA"_s, u"mB"_s, u"mU"_s, u"mFlag"_s, u"qApp"_s};
    // A card's place is its index in its parent's layout. Comparing neighbours pair by pair proves
    // the whole order without fixing absolute positions, so another item in the layout would not
    // disturb the check.
    const auto place = [&](const QString &id) { return card(page, id)->parentWidget()->layout()->indexOf(card(page, id)); };
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(place(order.at(i - 1)), place(order.at(i))) << order.at(i).toStdString();

    EXPECT_EQ(cardText(page, u"mA"_s, u"monitorCardName"_s), u"أحمد"_s);
    // The fallback title is for display and takes no part in sorting. Sorted by this text, the
    // nameless card would come after أحمد, because a plain alef follows an alef with hamza, yet
    // the order above puts it first.
    EXPECT_EQ(cardText(page, u"mNoName"_s, u"monitorCardName"_s), u"المتابعة"_s);
    EXPECT_EQ(cardText(page, u"mB"_s, u"monitorCardUsername"_s), u"اسم المستخدم: bakr"_s);
    EXPECT_EQ(cardText(page, u"mNoName"_s, u"monitorCardUsername"_s), u"اسم المستخدم: "_s);
    EXPECT_EQ(cardText(page, u"mB"_s, u"monitorCardSchools"_s), u"المدارس: مدرسة الأمل • مدرسة البيان"_s);
    EXPECT_EQ(cardText(page, u"mA"_s, u"monitorCardSchools"_s), u"لا توجد مدارس مرتبطة بعد"_s);

    for (const QString &id : {u"mU"_s, u"mFlag"_s}) {
        EXPECT_EQ(cardText(page, id, u"monitorCardUnified"_s), kUnifiedScopeText) << id.toStdString();
        // The border colour marks a unified card besides its label. The cast is unchecked and
        // relies on the cards being of this class.
        EXPECT_EQ(static_cast<DovraneWatermarkCard *>(card(page, id))->borderColor(), QColor(0x2E, 0x7D, 0x32));
    }
    // mB's card is known to exist from the checks above, so the empty text here does mean that it
    // carries no unified mark.
    EXPECT_EQ(cardText(page, u"mB"_s, u"monitorCardUnified"_s), QString());
    EXPECT_NE(static_cast<DovraneWatermarkCard *>(card(page, u"mB"_s))->borderColor(), QColor(0x2E, 0x7D, 0x32));
    EXPECT_TRUE(waitUntil([&] { return card(page, u"mB"_s)->isVisible(); }));
    saveScreenshot(window.get(), u"monitor_accounts_admin_list"_s);
}

// One account is seeded, but of the kind the list leaves out. The invitation must therefore depend
// on what remains after filtering, not on whether the query returned anything.
TEST_F(MonitorAccountsAdminTest, AnEmptyListInvitesToCreateTheFirstAccount)
{
    seedUser(u"qType"_s, {{"role", "monitor"}, {"accountType", "inquiry"}});
    _MonitorAccountsAdminPage *page = open();
    EXPECT_EQ(shownText(page, u"monitorAccountsMessage"_s),
              u"لا توجد حسابات متابعة بعد.\nأنشئ الحساب من الزر بالأسفل ثم اربطه بالمدارس المطلوبة."_s);
    EXPECT_NE(findShown<QPushButton>(page, u"staffAddButton"_s), nullptr);
}

TEST_F(MonitorAccountsAdminTest, AFailedFeedSaysWhyInPlaceOfTheList)
{
    // The failures are armed before the page opens, so its first load meets them, and they touch
    // GET requests alone. open() still returns, because the loading indicator is hidden after a
    // failure too.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    _MonitorAccountsAdminPage *page = open();
    const QString text = shownText(page, u"monitorAccountsMessage"_s);
    EXPECT_TRUE(text.startsWith(u"تعذر تحميل حسابات المتابعة: "_s)) << text.toStdString();
    // The exact reason is left open. A text longer than the prefix is enough to show that
    // something follows it.
    EXPECT_GT(text.size(), QString(u"تعذر تحميل حسابات المتابعة: "_s).size()) << "the error's own text follows";
}

// --- Creation

TEST_F(MonitorAccountsAdminTest, ACreatedAccountSignsInAndItsRecordHoldsNoPassword)
{
    _MonitorAccountsAdminPage *page = open();
    // All three inputs need cleaning. The username loses its blanks and capitals and becomes
    // mon.north. The password is eight characters as typed and six once trimmed, which is exactly
    // the accepted minimum.
    ASSERT_TRUE(createThroughTheDialog(page, u"  متابعة الفرع  "_s, u"  Mon.North "_s, u" 123456 "_s));
    EXPECT_EQ(barText(), u"تم إنشاء حساب المتابعة؛ اربطه بالمدارس من زر «ربط المدارس»"_s);
    EXPECT_TRUE(passwordWorks(email(u"mon.north"_s), u"123456"_s)) << "six characters once trimmed";

    // The new uid is not known beforehand, so the record is found by its username. Exactly one
    // holder also shows that the creation did not write twice.
    const QList<QVariantMap> holders = wait(StaffAccountService::accountsWithUsername(u"mon.north"_s, 5));
    ASSERT_EQ(holders.size(), 1);
    const QString uid = RecordText::documentId(holders.first());
    const QVariantMap record = stored(u"users"_s, uid);
    // A new account starts with a direct scope and no schools. Its empty fields are written out as
    // empty strings and lists: a missing field would read as an invalid QVariant, which does not
    // equal an empty string.
    const QVariantMap expected{
        {u"uid"_s, uid},
        {u"fullName"_s, u"متابعة الفرع"_s},
        {u"name"_s, u"متابعة الفرع"_s},
        {u"username"_s, u"mon.north"_s},
        {u"email"_s, email(u"mon.north"_s)},
        {u"role"_s, u"monitor"_s},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"readOnly"_s, true},
        {u"schoolId"_s, QString()},
        {u"schoolName"_s, QString()},
        {u"schoolIds"_s, QVariantList()},
        {u"schoolNames"_s, QVariantList()},
        {u"monitorInvestorId"_s, QString()},
        {u"monitorInvestorName"_s, QString()},
        {u"parentInvestorId"_s, QString()},
        {u"parentInvestorName"_s, QString()},
        {u"monitorScopeType"_s, u"directSchools"_s},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(record.value(it.key()), it.value()) << it.key().toStdString();
    // The flag is absent from a new record rather than false. A later direct link writes it as
    // false.
    EXPECT_FALSE(record.contains(u"dovraneUnifiedMonitor"_s));
    EXPECT_FALSE(record.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(record.value(u"updatedAt"_s).toString().isEmpty());
    // Two nets for a leaked password: no other key may contain the word in any case, and no field
    // may hold the typed value, which would catch it under an unrelated key.
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (it.key() != u"mustChangePassword"_s)
            EXPECT_FALSE(it.key().contains(u"password"_s, Qt::CaseInsensitive)) << it.key().toStdString();
        EXPECT_NE(it.value().toString(), u"123456"_s) << it.key().toStdString();
    }

    // The card appears without the page being opened again, so the list follows the write by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return card(page, uid) != nullptr; }));
    EXPECT_EQ(cardText(page, uid, u"monitorCardName"_s), u"متابعة الفرع"_s);
    EXPECT_EQ(cardText(page, uid, u"monitorCardSchools"_s), u"لا توجد مدارس مرتبطة بعد"_s);
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
}

struct RefusalCase
{
    // Becomes the last part of the test's name through the lambda given at instantiation, so it
    // has to be unique within the suite and made of letters and digits.
    const char *name;
    QString fullName;
    QString username;
    QString password;
    QString bar;
};

// GoogleTest finds this function through the namespace of its argument and prints the case by
// name. Without it, a failing case would be shown as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class MonitorAccountsAdminRefusals : public MonitorAccountsAdminTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// A refusal still ends the flow with operationFinished("create", false), which the helper waits
// for. This differs from a celled dialog, after which no signal comes.
TEST_P(MonitorAccountsAdminRefusals, CreateNothingAndSayWhy)
{
    const RefusalCase &c = GetParam();
    // A users document that holds the name, with no sign-in account behind it.
    seedUser(u"holder"_s, {{"role", "teacher"}, {"username", "taken.name"}});
    _MonitorAccountsAdminPage *page = open();
    // Both counts are taken after the seeding and before the dialog, so any growth can come only
    // from the creation under test.
    const qint64 users = rowsOf(u"users"_s);
    const qint64 accounts = BackendProbe::count("norvo_auth.users");

    EXPECT_FALSE(createThroughTheDialog(page, c.fullName, c.username, c.password));
    EXPECT_EQ(barText(), c.bar);
    EXPECT_EQ(rowsOf(u"users"_s), users);
    EXPECT_EQ(BackendProbe::count("norvo_auth.users"), accounts) << "no sign-in account before the checks pass";
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
}

// The first two cases share one message, as a name or username of blanks counts as missing. "
// 12345 " has seven characters as typed but five once trimmed, so it is too short. " Taken.Name "
// becomes taken.name, which the seeded holder has, and that refusal arrives behind the general
// failure prefix.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MonitorAccountsAdminRefusals,
    ::testing::Values(
        RefusalCase{"NoName", u"   "_s, u"mon.a"_s, u"123456"_s, u"اكتب اسم الحساب واسم المستخدم"_s},
        RefusalCase{"NoUsername", u"متابعة"_s, u"  "_s, u"123456"_s, u"اكتب اسم الحساب واسم المستخدم"_s},
        RefusalCase{"FiveCharactersOnceTrimmed", u"متابعة"_s, u"mon.a"_s, u" 12345 "_s,
                    u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
        RefusalCase{"TakenNameInAnyCase", u"متابعة"_s, u" Taken.Name "_s, u"123456"_s,
                    u"تعذر إنشاء حساب المتابعة: اسم المستخدم مستخدم سابقاً"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// The fields hold values that a creation would accept, so cancelling is the sole reason that
// nothing is written. No operation counts as begun, hence no operationFinished.
TEST_F(MonitorAccountsAdminTest, CancellingTheDialogWritesNothing)
{
    _MonitorAccountsAdminPage *page = open();
    QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);
    const qint64 users = rowsOf(u"users"_s);
    tap(find<QPushButton>(page, u"staffAddButton"_s));
    QDialog *dialog = waitForDialog(u"monitorCreateDialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(u"متابعة"_s);
    dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(u"mon.c"_s);
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u"123456"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"staffPassword"_s)->echoMode(), QLineEdit::Password);
    tap(dialog->findChild<QPushButton *>(u"staffCancel"_s));
    // The checks wait for the dialog to close, since the tap may return before that.
    ASSERT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"monitorCreateDialog"_s) == nullptr; }));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(rowsOf(u"users"_s), users);
    EXPECT_EQ(signInAccounts(u"mon.c"_s), 0);
}

TEST_F(MonitorAccountsAdminTest, AFailedRecordWriteSaysSoAndKeepsTheSignInAccount)
{
    _MonitorAccountsAdminPage *page = open();
    // Armed after the first load and for a single POST to the documents, so the sign-in account,
    // made before the record and elsewhere, is not hit. The result is a half-made account:
    // mon.half can sign in, but no users record holds that name.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    EXPECT_FALSE(createThroughTheDialog(page, u"متابعة"_s, u"mon.half"_s, u"123456"_s));
    EXPECT_TRUE(barText().startsWith(u"تعذر إنشاء حساب المتابعة: "_s)) << barText().toStdString();
    EXPECT_TRUE(passwordWorks(email(u"mon.half"_s), u"123456"_s)) << "nothing is undone";
    EXPECT_TRUE(wait(StaffAccountService::accountsWithUsername(u"mon.half"_s)).isEmpty());
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
}

// --- Direct link

struct LinkCase
{
    const char *name;
    QStringList stored;   // the account's schoolIds before
    int countBefore;      // the number on the link button as the dialog opens
    QStringList ticks;    // schools ticked, in order
    QStringList ids;      // schoolIds after
    QStringList names;    // schoolNames after
    // Filled when there is exactly one id, and schoolName when there is exactly one name; each is
    // judged by its own list. With ids gone and sB there are two ids but one known name, so
    // schoolId is empty while schoolName is set. With gone alone it is the reverse.
    QString schoolId;
    QString schoolName;
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class MonitorAccountsAdminLinks : public MonitorAccountsAdminTest, public ::testing::WithParamInterface<LinkCase>
{
};

// Runs the whole path for each case: the card's button, the dialog, the ticks, the confirmation,
// the stored record and the card drawn again.
TEST_P(MonitorAccountsAdminLinks, WriteTheChosenSchoolsAsADirectScope)
{
    const LinkCase &c = GetParam();
    seedSchools();
    // A unified account that also followed an accounts department: linking makes it direct.
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", "المتابع"}, {"schoolIds", QJsonArray::fromStringList(c.stored)},
                         {"dovraneUnifiedMonitor", true}, {"monitorScopeType", "dovraneUnified"},
                         {"monitorInvestorId", "inv1"}, {"monitorInvestorName", "حسابات"},
                         {"parentInvestorId", "inv1"}, {"parentInvestorName", "حسابات"}, {"readOnly", false}});
    _MonitorAccountsAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"mon1"_s) != nullptr; }));
    QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);

    tap(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkSchools"_s));
    QDialog *dialog = waitForDialog(u"monitorSchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"ربط المدارس - المتابع"_s);
    EXPECT_EQ(dialog->findChild<QCheckBox *>(u"schoolCheck_gone"_s), nullptr) << "a school gone has no box";
    auto *confirm = dialog->findChild<QPushButton *>(u"schoolsConfirm"_s);
    // The count comes from the ids, not from the boxes. An account linked to the missing school
    // alone opens with 1 and an enabled button, although no box is ticked; with no ids the button
    // is disabled.
    EXPECT_EQ(confirm->text(), u"ربط %1 مدرسة"_s.arg(c.countBefore));
    EXPECT_EQ(confirm->isEnabled(), c.countBefore > 0);
    // A tap toggles, so a school already linked is removed. In the last case the selection goes
    // from sA to sA, sC, then to sC, then to sC, sB, and the button ends at 2.
    for (const QString &id : c.ticks)
        tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_"_s + id));
    EXPECT_EQ(confirm->text(), u"ربط %1 مدرسة"_s.arg(c.ids.size()));
    tap(confirm);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished.first().at(0).toString(), u"link"_s);
    EXPECT_TRUE(finished.first().at(1).toBool());
    EXPECT_EQ(barText(), u"تم ربط حساب المتابعة مباشرة بالمدارس المحددة"_s);

    const QVariantMap record = stored(u"users"_s, u"mon1"_s);
    EXPECT_EQ(record.value(u"schoolIds"_s).toStringList(), c.ids);
    EXPECT_EQ(record.value(u"schoolNames"_s).toStringList(), c.names);
    EXPECT_EQ(record.value(u"schoolId"_s).toString(), c.schoolId);
    EXPECT_EQ(record.value(u"schoolName"_s).toString(), c.schoolName);
    // The flag has to be written as false. A field removed from the record would give an invalid
    // value and fail this comparison, as would an old value left by the merge.
    EXPECT_EQ(record.value(u"dovraneUnifiedMonitor"_s), QVariant(false));
    EXPECT_EQ(record.value(u"monitorScopeType"_s).toString(), u"directSchools"_s);
    EXPECT_EQ(record.value(u"readOnly"_s), QVariant(true));
    // These were seeded with values in every case, so finding empty strings proves that the link
    // clears them.
    for (const QString &field : {u"monitorInvestorId"_s, u"monitorInvestorName"_s, u"parentInvestorId"_s,
                                 u"parentInvestorName"_s})
        EXPECT_EQ(record.value(field), QVariant(QString())) << field.toStdString();
    EXPECT_EQ(record.value(u"fullName"_s).toString(), u"المتابع"_s) << "a merge keeps the other fields";

    // The live list follows: the card is no longer marked unified.
    EXPECT_TRUE(waitUntil([&] { return cardText(page, u"mon1"_s, u"monitorCardUnified"_s).isEmpty(); }));
}

// Ids keep the order of ticking while names follow the order of the school list: ticks that leave
// sC, sB store the names of sB and then sC. The two lists therefore cannot be matched by index,
// and they differ in length when a linked school is gone.
INSTANTIATE_TEST_SUITE_P(
    Selections, MonitorAccountsAdminLinks,
    ::testing::Values(
        LinkCase{"ASchoolGoneStaysCountedAndNameless", {u"gone"_s}, 1, {u"sB"_s}, {u"gone"_s, u"sB"_s},
                 {u"مدرسة البيان"_s}, QString(), u"مدرسة البيان"_s},
        LinkCase{"OnlyASchoolGone", {u"gone"_s}, 1, {}, {u"gone"_s}, {}, u"gone"_s, QString()},
        LinkCase{"OneSchool", {}, 0, {u"sA"_s}, {u"sA"_s}, {u"مدرسة الأمل"_s}, u"sA"_s, u"مدرسة الأمل"_s},
        LinkCase{"IdsInTickOrderNamesInListOrder", {u"sA"_s}, 1, {u"sC"_s, u"sA"_s, u"sB"_s}, {u"sC"_s, u"sB"_s},
                 {u"مدرسة البيان"_s, u"مدرسة التقوى"_s}, QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MonitorAccountsAdminTest, LinkingWithoutSchoolsSaysThereAreNone)
{
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", "المتابع"}});
    _MonitorAccountsAdminPage *page = open();
    // The flow is called directly, so the test can wait on its task. It has ended when the message
    // and the absent dialog are checked.
    auto task = page->_linkDirectSchools(listed(u"mon1"_s));
    wait(std::move(task));
    EXPECT_EQ(barText(), u"لا توجد مدارس لربط حساب المتابعة بها"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"monitorSchoolsDialog"_s), nullptr);
}

TEST_F(MonitorAccountsAdminTest, AFailedLinkSaysSoAndChangesNothing)
{
    seedSchools();
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", "المتابع"}, {"schoolIds", QJsonArray{"sA"}}});
    // The whole record is kept, so the comparison at the end would show a change in any field, not
    // just in the schools.
    const QVariantMap before = stored(u"users"_s, u"mon1"_s);
    _MonitorAccountsAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"mon1"_s) != nullptr; }));
    QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);
    tap(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkSchools"_s));
    QDialog *dialog = waitForDialog(u"monitorSchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_sB"_s));
    // Armed just before the confirmation, so the requests made while opening the page and the
    // dialog pass and the failure is met by the write itself.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    tap(dialog->findChild<QPushButton *>(u"schoolsConfirm"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished.first().at(1).toBool());
    EXPECT_TRUE(barText().startsWith(u"تعذر ربط المدارس: "_s)) << barText().toStdString();
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s), before);
    EXPECT_FALSE(page->isBusy());
}

// --- Unified binding

TEST_F(MonitorAccountsAdminTest, UnifiedBindingWithoutTheThreeBranchesWritesNothing)
{
    // All three schools exist here. What is missing is their link as branches, so the refusal
    // depends on the structure's configuration and not on the school documents.
    seedSchools();
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", "المتابع"}, {"schoolIds", QJsonArray{"sA"}},
                         {"monitorScopeType", "directSchools"}});
    const QVariantMap before = stored(u"users"_s, u"mon1"_s);
    _MonitorAccountsAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"mon1"_s) != nullptr; }));
    QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);

    tap(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkDovrane"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished.first().at(0).toString(), u"unified"_s);
    EXPECT_FALSE(finished.first().at(1).toBool());
    EXPECT_EQ(barText(), u"تعذر ربط متابعة الدوفران: اربط فروع الدوفران الثلاثة أولاً"_s);
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s), before);
    // A binding is kept in two places, the account's record and the configuration. Both must be
    // untouched after a refusal.
    EXPECT_TRUE(DovraneStructureService::unifiedMonitor(wait(DovraneStructureService::loadConfig())).isEmpty());
    EXPECT_FALSE(page->isBusy());
}

TEST_F(MonitorAccountsAdminTest, UnifiedBindingGivesTheThreeBranchesAndMarksTheCard)
{
    seedSchools();
    linkBranches();
    // The record starts out different from the result wanted: one school, another scope type, an
    // investor id, and blanks around the name that must not reach the configuration.
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", " المتابع "}, {"schoolIds", QJsonArray{"sA"}},
                         {"monitorInvestorId", "inv1"}, {"monitorScopeType", "parent"}});
    _MonitorAccountsAdminPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return card(page, u"mon1"_s) != nullptr; }));
    QSignalSpy finished(page, &_MonitorAccountsAdminPage::operationFinished);

    // The click starts the flow at once and returns before any reply. The four checks below must
    // follow directly, because waiting would let the write finish and free the buttons again.
    tap(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkDovrane"_s));
    // One write at a time: everything that starts one is dead while it runs.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
    EXPECT_FALSE(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkSchools"_s)->isEnabled());
    EXPECT_FALSE(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkDovrane"_s)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished.first().at(1).toBool());
    EXPECT_EQ(barText(), u"تم تعيين الحساب كمتابعة موحدة وربطه مباشرة بفروع الدوفران الثلاثة فقط"_s);

    const QVariantMap record = stored(u"users"_s, u"mon1"_s);
    // The ids come in the order of the branches and replace the single school held before. The
    // names stand in the same order.
    EXPECT_EQ(record.value(u"schoolIds"_s).toStringList(), (QStringList{u"sA"_s, u"sB"_s, u"sC"_s}));
    EXPECT_EQ(record.value(u"schoolNames"_s).toStringList(),
              (QStringList{u"مدرسة الأمل"_s, u"مدرسة البيان"_s, u"مدرسة التقوى"_s}));
    EXPECT_EQ(record.value(u"dovraneUnifiedMonitor"_s), QVariant(true));
    EXPECT_EQ(record.value(u"monitorScopeType"_s).toString(), u"dovraneUnified"_s);
    EXPECT_EQ(record.value(u"monitorInvestorId"_s).toString(), QString());
    const QVariantMap unified = DovraneStructureService::unifiedMonitor(wait(DovraneStructureService::loadConfig()));
    EXPECT_EQ(unified.value(u"uid"_s).toString(), u"mon1"_s);
    EXPECT_EQ(unified.value(u"name"_s).toString(), u"المتابع"_s);

    // The card changes when the list receives the new record, which may be later than
    // operationFinished, hence the wait. The buttons are looked up again after it.
    EXPECT_TRUE(waitUntil([&] { return cardText(page, u"mon1"_s, u"monitorCardUnified"_s) == kUnifiedScopeText; }));
    EXPECT_TRUE(card(page, u"mon1"_s)->findChild<QPushButton *>(u"monitorLinkDovrane"_s)->isEnabled());
    EXPECT_TRUE(find<QPushButton>(page, u"staffAddButton"_s)->isEnabled());
}

TEST_F(MonitorAccountsAdminTest, AWriteBegunFinishesAfterTheScreenCloses)
{
    seedSchools();
    linkBranches();
    seedUser(u"mon1"_s, {{"role", "monitor"}, {"fullName", "المتابع"}});
    // The test deletes the page itself while the flow is under way. A QPointer becomes null at
    // that moment instead of dangling.
    QPointer<_MonitorAccountsAdminPage> page = open();
    // The task is tied to the page as its context, so the callback is dropped once the page is
    // gone. Waiting on the task here would let the write end first.
    QCoro::connect(page->_linkDovrane(listed(u"mon1"_s)), page.data(), [] {});
    // Shows that the flow has really begun. Without this, the deletion could come before any
    // write, and the test would ask for something that was never started.
    ASSERT_TRUE(page->isBusy());
    delete page.data(); // gone before any reply arrives
    // No signal can be awaited from a deleted page, so the configuration is polled. The account's
    // record is read right afterwards without a wait, so the test expects it to be written by the
    // time the configuration names the account.
    EXPECT_TRUE(waitUntil([&] {
        const QVariantMap unified = DovraneStructureService::unifiedMonitor(wait(DovraneStructureService::loadConfig()));
        return unified.value(u"uid"_s).toString() == u"mon1"_s;
    }));
    EXPECT_EQ(stored(u"users"_s, u"mon1"_s).value(u"dovraneUnifiedMonitor"_s), QVariant(true));
    EXPECT_TRUE(barText().isEmpty()) << barText().toStdString();
}

} // namespace
