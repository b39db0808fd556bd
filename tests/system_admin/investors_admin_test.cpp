// The administrator's accounts-departments screen against the stand-in, signed in as the system
// administrator: the live list and each card's supervisor, the main account's dialog with its school
// links (tick order, what an edit unlinks and what it leaves alone), a password change and a save
// stopped before any write, the deletion in one batch, administrations and the one supervisor.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "system_admin/investors_admin_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Runs the real page inside a navigator window against seeded backend data, then reads the stored
// documents back. A test usually seeds, calls openPage, opens a dialog through the add button or
// runEntry, fills it, taps its confirm button and calls outcome before it looks at what was
// written. The window and the signal spy are shared state: openPage creates the spy, so outcome
// works only after it, and each report is consumed by the outcome call that reads it.
class InvestorsAdminTest : public SystemAdminTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the sign-in and the window build on it. TearDown
        // goes the other way round.
        SystemAdminTest::SetUp();
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        // A plain widget lies at the bottom of the stack, so the tested page is pushed over
        // something, not shown as the root.
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the base tears down, so its widgets go while what the
        // base set up is still there.
        window.reset();
        SystemAdminTest::TearDown();
    }

    // Pushes a fresh page and points the spy at it. Calling it again replaces the spy, so outcome
    // listens to the page opened last and unread reports of an earlier page are dropped.
    InvestorsAdminPage *openPage()
    {
        auto *page = new InvestorsAdminPage;
        window->push(page);
        // Lookups and taps should meet a settled page, so the push animation has to end first.
        // This is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        // The spy records from here on; a report emitted while the page was still sliding in would
        // not be in it.
        finished = std::make_unique<QSignalSpy>(page, &InvestorsAdminPage::operationFinished);
        return page;
    }

    // With no second argument the school is an empty document, which tests use for a school that
    // has no name.
    static void seedSchool(const QString &id, QJsonObject school = {})
    {
        StandIn::seedDocument(u"schools"_s, id, school);
    }

    // A main account with a sign-in account of its own; its id.
    QString seedInvestor(const QString &username, const QString &password, QJsonObject record)
    {
        // Inserting replaces an existing key, so the account is an investor whatever role the
        // caller's record carried.
        record.insert(u"role"_s, u"investor"_s);
        return seedAccount(username, password, record);
    }

    // Cards are found by the id of the user document. Null means there is no such card, which
    // tests both wait for and assert.
    static QWidget *card(QWidget *page, const QString &id) { return findShown<QWidget>(page, u"investorCard_"_s + id); }

    // Gives an empty text when the card or its label is missing, so it can be polled inside
    // waitUntil before the card has arrived.
    static QString subtitleOf(QWidget *page, const QString &id)
    {
        QWidget *c = card(page, id);
        auto *label = c ? c->findChild<QLabel *>(u"investorCardSubtitle"_s) : nullptr;
        return label ? label->text() : QString();
    }

    // The action names are the same on each card, so the search starts from one card and not from
    // the page. Null when the card or the action is missing.
    static QAction *entry(QWidget *page, const QString &id, const QString &name)
    {
        QWidget *c = card(page, id);
        return c ? c->findChild<QAction *>(name) : nullptr;
    }

    static void runEntry(QWidget *page, const QString &id, const QString &name)
    {
        // ASSERT leaves only this helper, not the test that called it. The caller goes on, and its
        // own wait for the dialog then fails too.
        ASSERT_TRUE(waitUntil([&] { return entry(page, id, name) != nullptr; })) << id.toStdString();
        // Triggering the action runs the entry directly, without opening a menu.
        entry(page, id, name)->trigger();
    }

    // Polls until a dialog of that name is open. After a timeout it returns null and the test is
    // already marked failed, so callers still check the pointer before using it.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        // The assignment inside the condition keeps the pointer that ended the wait, so no second
        // lookup is needed.
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    // Works for the main account, administration and supervisor dialogs alike, since all three use
    // the same object names for these fields.
    static void fill(QDialog *dialog, const QString &name, const QString &username, const QString &password)
    {
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(name);
        auto *user = dialog->findChild<QLineEdit *>(u"staffUsername"_s);
        // setText also changes a disabled field, so without this check an edit would get a user
        // name that the person at the screen could not have typed.
        if (user->isEnabled())
            user->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
    }

    // Null when the dialog offers no box for that school id.
    static QCheckBox *schoolBox(QDialog *dialog, const QString &id)
    {
        return dialog->findChild<QCheckBox *>(u"schoolCheck_"_s + id);
    }

    // The confirm button also has one name in all the account dialogs, so this helper serves each
    // of them.
    static QPushButton *confirmOf(QDialog *dialog) { return dialog->findChild<QPushButton *>(u"staffConfirm"_s); }

    // The operation's outcome once the screen reports it.
    bool outcome(const QString &operation)
    {
        // A failed EXPECT does not stop the function, and takeFirst on an empty spy is not
        // allowed, hence the separate check that follows.
        EXPECT_TRUE(waitUntil([&] { return !finished->isEmpty(); })) << operation.toStdString();
        if (finished->isEmpty())
            return false;
        // Taking the report out makes the next call wait for a new one. It also lets a test end
        // with finished->isEmpty() to show that nothing else was reported.
        const QList<QVariant> report = finished->takeFirst();
        // The signal carries the operation's name first and its success second. A wrong name fails
        // the test, but the success flag is still returned.
        EXPECT_EQ(report.at(0).toString(), operation);
        return report.at(1).toBool();
    }

    // The bar belongs to the window and not to the page, so it can be read even after a page has
    // been deleted.
    QString barText() const { return NorvoSnackBar::currentText(window.get()); }

    // Compares the stored user name exactly. Finding "accounts.main" after typing "Accounts.Main"
    // therefore proves that the lower-case form was saved.
    static QString idOfUsername(const QString &username)
    {
        return QString::fromUtf8(BackendProbe::sql(
            "SELECT document_id FROM public.norvo_documents WHERE collection_path = 'users' AND data ->> 'username' = '"
            + username.toUtf8() + "'"));
    }

    // Counts in the sign-in table, which is separate from the users documents. Together with
    // idOfUsername it tells an account with no document from no account at all.
    static qint64 signInAccounts(const QString &username)
    {
        return BackendProbe::count("norvo_auth.users WHERE email = '" + email(username).toUtf8() + "'");
    }

    // A missing value becomes an empty list, so a comparison with the expected texts fails
    // plainly.
    static QStringList textsOf(const QVariant &value)
    {
        QStringList out;
        for (const QVariant &item : value.toList())
            out << item.toString();
        return out;
    }

    // Owned here and reset in TearDown; the pages are pushed into it.
    std::unique_ptr<NorvoNavigator> window;
    // Empty until openPage has run. Its rows are the operationFinished reports not yet taken by
    // outcome.
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(InvestorsAdminTest, ListsMainAccountsAndFoundersWithTheirSupervisorLive)
{
    InvestorsAdminPage *page = openPage();
    // The empty state must be on screen before anything is seeded. The cards below then have to
    // come from live updates, not from the first load.
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"investorsAdminEmpty"_s) != nullptr; }));
    EXPECT_EQ(shownText(page, u"investorsAdminEmptyTitle"_s), u"لا يوجد مستثمرون بعد"_s);

    // The blank fullName has to fall through to name. The id "gone" has no school document but is
    // still counted, so the card shows 2.
    seedUser(u"main1"_s, {{"role", "investor"}, {"fullName", "  "}, {"name", "شركة النور"}, {"username", "noor"},
                          {"schoolIds", QJsonArray{"sA", "gone"}}});
    // schoolIds is a text here and not a list, so the card counts 0 schools. With neither name nor
    // user name, the title falls back to the general word and the subtitle ends right after the
    // colon.
    seedUser(u"founder1"_s, {{"role", "investor"}, {"isFounder", true}, {"schoolIds", "sA"}});
    // It has the investor role, but the administration flag keeps it out of the list.
    seedUser(u"admin1"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", "main1"}});
    seedUser(u"monitor1"_s, {{"role", "monitor"}, {"monitorInvestorId", "main1"}, {"fullName", "متابع"}});
    // It points at the founder like a supervisor would, but with another role, so the founder's
    // card must not say that it is supervised.
    seedUser(u"other1"_s, {{"role", "teacher"}, {"monitorInvestorId", "founder1"}});
    ASSERT_TRUE(waitUntil([&] { return card(page, u"main1"_s) && card(page, u"founder1"_s); }));
    EXPECT_EQ(card(page, u"admin1"_s), nullptr);
    // The manager account that comes with the fixture is no investor and gets no card.
    EXPECT_EQ(card(page, managerUid), nullptr);
    EXPECT_EQ(card(page, u"main1"_s)->findChild<QLabel *>(u"investorCardName"_s)->text(), u"شركة النور"_s);
    EXPECT_EQ(card(page, u"founder1"_s)->findChild<QLabel *>(u"investorCardName"_s)->text(), u"مستثمر"_s);

    // The supervisor is a document of its own and may arrive after the card, so the test waits for
    // the ending of the subtitle before it compares the whole text.
    ASSERT_TRUE(waitUntil([&] { return subtitleOf(page, u"main1"_s).endsWith(u"المتابعة: فعالة"_s); }));
    EXPECT_EQ(subtitleOf(page, u"main1"_s), u"عدد الإدارات: 2\nاسم المستخدم: noor\nالمتابعة: فعالة"_s);
    EXPECT_EQ(entry(page, u"main1"_s, u"investorMonitor"_s)->text(), u"حساب المتابعة فعال"_s);
    // A document that follows the founder but is no supervisor gives it none.
    EXPECT_EQ(subtitleOf(page, u"founder1"_s), u"عدد الإدارات: 0\nاسم المستخدم:"_s);
    EXPECT_EQ(entry(page, u"founder1"_s, u"investorMonitor"_s)->text(), u"إضافة حساب متابعة"_s);
    const QStringList entries{u"investorAdministrations"_s, u"investorMonitor"_s, u"investorEdit"_s,
                              u"investorDelete"_s};
    // The texts are collected in the order of the names above, so a single comparison checks all
    // four and a failure prints the full list.
    QStringList texts;
    for (const QString &name : entries)
        texts << entry(page, u"founder1"_s, name)->text();
    EXPECT_EQ(texts, (QStringList{u"إدارات المستثمر"_s, u"إضافة حساب متابعة"_s, u"تعديل"_s, u"حذف المستثمر"_s}));

    // The founder's supervisor arrives: only its card changes.
    seedUser(u"monitor2"_s, {{"role", "monitor"}, {"monitorInvestorId", "founder1"}});
    ASSERT_TRUE(waitUntil([&] { return subtitleOf(page, u"founder1"_s).endsWith(u"المتابعة: فعالة"_s); }));
    EXPECT_EQ(entry(page, u"founder1"_s, u"investorMonitor"_s)->text(), u"حساب المتابعة فعال"_s);
    EXPECT_TRUE(waitUntil([&] { return card(page, u"founder1"_s)->isVisible(); }));
    saveScreenshot(window.get(), u"investors_admin_list"_s);
}

TEST_F(InvestorsAdminTest, AFailedListSaysWhyInItsPlace)
{
    // The failures are set before the page opens, because its first read would otherwise succeed
    // and show the ordinary list.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    InvestorsAdminPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"investorsAdminMessage"_s).isEmpty(); }));
    // Only the fixed beginning is compared; what follows it is the error's own wording.
    EXPECT_TRUE(shownText(page, u"investorsAdminMessage"_s).startsWith(u"تعذر تحميل المستثمرين: "_s))
        << shownText(page, u"investorsAdminMessage"_s).toStdString();
}

TEST_F(InvestorsAdminTest, AddingWithoutAnySchoolOpensNoDialog)
{
    // No school is seeded in this test, so tapping the add button must end in the bar.
    InvestorsAdminPage *page = openPage();
    tap(find<QPushButton>(page, u"staffAddButton"_s));
    ASSERT_TRUE(waitUntil([&] { return barText() == u"أضف مدرسة أولاً"_s; })) << barText().toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"investorDialog"_s), nullptr);
}

TEST_F(InvestorsAdminTest, AddingWritesTheAccountInTickOrderAndLinksOnlyTheTickedSchools)
{
    // The schools are seeded, and later ticked, out of name order, so that tick order and name
    // order can be told apart in the saved account.
    seedSchool(u"sC"_s, {{"name", "جيم"}});
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    // This school belongs to another account and stays unticked. It is compared whole at the end.
    seedSchool(u"sB"_s, {{"name", "باء"}, {"investorId", "someone"}, {"investorName", "غيره"}});
    seedSchool(u"sN"_s, {});
    InvestorsAdminPage *page = openPage();
    tap(find<QPushButton>(page, u"staffAddButton"_s));
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة مستثمر"_s);
    // A school without a name still gets a box, labelled with the general word for a school.
    EXPECT_EQ(schoolBox(dialog, u"sN"_s)->text(), u"مدرسة"_s);

    // Each missing piece keeps "حفظ" dead.
    fill(dialog, u"  قسم الحسابات  "_s, u"  Accounts.Main "_s, u"secret1"_s);
    // The name, user name and password are all valid at this point, so the missing school alone
    // keeps the button disabled.
    EXPECT_FALSE(confirmOf(dialog)->isEnabled()) << "no school ticked";
    // sC is ticked before sA; the saved schoolIds must follow this order.
    tapCheckBox(schoolBox(dialog, u"sC"_s));
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    EXPECT_TRUE(confirmOf(dialog)->isEnabled());
    // Seven characters with the spaces but five without them, so the minimum of six is measured on
    // the trimmed text.
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u" 12345 "_s);
    EXPECT_FALSE(confirmOf(dialog)->isEnabled()) << "password under six characters";
    // The valid password goes back first, so that the blank name is the only reason left for a
    // disabled button.
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u"secret1"_s);
    dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(u" "_s);
    EXPECT_FALSE(confirmOf(dialog)->isEnabled()) << "blank name";
    dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(u"  قسم الحسابات  "_s);
    saveScreenshot(dialog, u"investors_admin_dialog"_s);
    tap(confirmOf(dialog));
    ASSERT_TRUE(outcome(u"create"_s));
    EXPECT_EQ(barText(), u"تم حفظ المستثمر وربط مدارسه"_s);

    const QString id = idOfUsername(u"accounts.main"_s);
    ASSERT_FALSE(id.isEmpty());
    const QVariantMap account = stored(u"users"_s, id);
    // The document id and its uid field are the same value, taken from the new sign-in account.
    EXPECT_EQ(account.value(u"uid"_s), id);
    EXPECT_EQ(account.value(u"fullName"_s), u"قسم الحسابات"_s);
    EXPECT_EQ(account.value(u"name"_s), u"قسم الحسابات"_s);
    EXPECT_EQ(account.value(u"email"_s), email(u"accounts.main"_s));
    EXPECT_EQ(account.value(u"role"_s), u"investor"_s);
    EXPECT_EQ(account.value(u"investorAccountType"_s), u"parent"_s);
    EXPECT_EQ(account.value(u"isInvestorAdministration"_s), false);
    EXPECT_EQ(account.value(u"isActive"_s), true);
    EXPECT_EQ(account.value(u"mustChangePassword"_s), false);
    // The ids keep tick order, sC then sA, while the names come as ألف then جيم. The two lists
    // therefore do not pair up by index.
    EXPECT_EQ(textsOf(account.value(u"schoolIds"_s)), (QStringList{u"sC"_s, u"sA"_s}));
    EXPECT_EQ(textsOf(account.value(u"schoolNames"_s)), (QStringList{u"ألف"_s, u"جيم"_s}));
    EXPECT_TRUE(account.contains(u"createdAt"_s));
    // The password belongs to the sign-in account and must not be copied into the document.
    EXPECT_FALSE(account.contains(u"password"_s));
    EXPECT_TRUE(passwordWorks(email(u"accounts.main"_s), u"secret1"_s));
    // Making another account must leave the administrator's own session in place.
    EXPECT_EQ(currentUid(), adminUid);

    for (const QString &schoolId : {u"sA"_s, u"sC"_s}) {
        const QVariantMap school = stored(u"schools"_s, schoolId);
        EXPECT_EQ(school.value(u"investorId"_s), id) << schoolId.toStdString();
        EXPECT_EQ(school.value(u"investorName"_s), u"قسم الحسابات"_s);
        EXPECT_TRUE(school.contains(u"updatedAt"_s));
    }
    // Comparing the whole document also catches an added field, such as an updatedAt on a school
    // that was not ticked.
    EXPECT_EQ(stored(u"schools"_s, u"sB"_s),
              (QVariantMap{{u"name"_s, u"باء"_s}, {u"investorId"_s, u"someone"_s}, {u"investorName"_s, u"غيره"_s}}));
    // The new card comes from the live list and may lag behind the report, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return card(page, id) != nullptr; }));
}

TEST_F(InvestorsAdminTest, ATakenUserNameOrAFailedWriteOnAddShowsItsBar)
{
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    seedUser(u"holder"_s, {{"role", "teacher"}, {"username", "taken.name"}});
    InvestorsAdminPage *page = openPage();

    tap(find<QPushButton>(page, u"staffAddButton"_s));
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The leading space and the capitals differ from the stored "taken.name", so the clash is
    // found only if the typed name is trimmed and lower-cased before the comparison.
    fill(dialog, u"حسابات"_s, u" Taken.Name"_s, u"secret1"_s);
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    tap(confirmOf(dialog));
    EXPECT_FALSE(outcome(u"create"_s));
    EXPECT_EQ(barText(), u"اسم المستخدم مستخدم سابقًا"_s);
    // No sign-in account exists, which shows that the name is checked before one is made.
    EXPECT_EQ(signInAccounts(u"taken.name"_s), 0);
    // The holder and the two users that the fixture brings; the refused account added no fourth.
    EXPECT_EQ(rowsOf(u"users"_s), 3);
    EXPECT_FALSE(stored(u"schools"_s, u"sA"_s).contains(u"investorId"_s));

    // The users document cannot be written: the sign-in account made before it stays.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    // The failure is set only now, after the first attempt has ended, so it meets the writing of
    // the new account's document.
    tap(find<QPushButton>(page, u"staffAddButton"_s));
    dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    fill(dialog, u"حسابات"_s, u"fresh.name"_s, u"secret1"_s);
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    tap(confirmOf(dialog));
    EXPECT_FALSE(outcome(u"create"_s));
    // The rest of the bar is the error's own text, so only the beginning is compared.
    EXPECT_TRUE(barText().startsWith(u"تعذر حفظ المستثمر: "_s)) << barText().toStdString();
    EXPECT_EQ(signInAccounts(u"fresh.name"_s), 1);
    EXPECT_TRUE(idOfUsername(u"fresh.name"_s).isEmpty());
    // The school must not point at an account whose document was not written.
    EXPECT_FALSE(stored(u"schools"_s, u"sA"_s).contains(u"investorId"_s));
}

TEST_F(InvestorsAdminTest, AFlowWhoseScreenWentEndsWithoutWritingTheAccountOrABar)
{
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    InvestorsAdminPage *page = openPage();
    // The flow is started directly, not by the button, because the test needs its handle to wait
    // for the end after the page is gone.
    auto flow = page->_openInvestorDialog();
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    fill(dialog, u"حسابات"_s, u"left.midway"_s, u"secret1"_s);
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    tap(confirmOf(dialog));
    // The dialog has been confirmed but the flow has not been waited for, so the page disappears
    // in the middle of it.
    delete page;
    // Lets the flow run to its end. The checks below would mean little if it could still write
    // after them.
    wait(std::move(flow));
    EXPECT_TRUE(idOfUsername(u"left.midway"_s).isEmpty());
    // Comparing the whole document shows that neither a link nor an updatedAt was written.
    EXPECT_EQ(stored(u"schools"_s, u"sA"_s), (QVariantMap{{u"name"_s, u"ألف"_s}}));
    // The window outlives the page and could still show a bar, so an empty one means that the flow
    // really kept quiet.
    EXPECT_TRUE(barText().isEmpty()) << barText().toStdString();
}

TEST_F(InvestorsAdminTest, EditingKeepsAGoneSchoolAndUnlinksOnlyWhatTheAccountHad)
{
    // These schools carry the investorId "main", which is not the account's real id. Unlinking sA
    // below therefore depends on the account's own schoolIds and not on what the school says.
    for (const auto &[id, name] : {std::pair{"sA", "ألف"}, std::pair{"sB", "باء"}, std::pair{"sD", "دال"}})
        seedSchool(QString::fromLatin1(id), {{"name", QString::fromUtf8(name)}, {"investorId", "main"}});
    seedSchool(u"sC"_s, {{"name", "جيم"}, {"investorId", "other"}, {"investorName", "آخر"}});
    // The sign-in account is made first, because the document is then stored under its id.
    const QString mainId = account(email(u"main.one"_s), u"first-pass"_s);
    // Several fields are set to values that the save must change (capitals in the user name,
    // isActive, mustChangePassword), others to values it must keep (isFounder, createdAt).
    seedUser(mainId, {{"role", "investor"}, {"fullName", "المستثمر الأول"}, {"username", "Main.One"},
                      {"email", email(u"main.one"_s)}, {"schoolIds", QJsonArray{"gone", "sB", "sA"}},
                      {"isActive", false}, {"mustChangePassword", true}, {"isFounder", true},
                      {"createdAt", "2025-03-01T10:00:00.000Z"}});
    // Read back before the edit, so that createdAt is compared in its stored form and not in the
    // form it was seeded with.
    const QVariantMap createdBefore = stored(u"users"_s, mainId);
    InvestorsAdminPage *page = openPage();
    runEntry(page, mainId, u"investorEdit"_s);
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تعديل المستثمر"_s);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"staffName"_s)->text(), u"المستثمر الأول"_s);
    // The user name is fixed once the account exists, so the dialog shows it locked.
    EXPECT_FALSE(dialog->findChild<QLineEdit *>(u"staffUsername"_s)->isEnabled());
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"staffPassword"_s)->text().isEmpty());
    EXPECT_TRUE(schoolBox(dialog, u"sA"_s)->isChecked());
    EXPECT_TRUE(schoolBox(dialog, u"sB"_s)->isChecked());
    EXPECT_FALSE(schoolBox(dialog, u"sC"_s)->isChecked());
    // An empty password field is no change.
    EXPECT_TRUE(confirmOf(dialog)->isEnabled());

    // Unticking sA and ticking sD turns gone, sB, sA into gone, sB, sD.
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    tapCheckBox(schoolBox(dialog, u"sD"_s));
    tap(confirmOf(dialog));
    ASSERT_TRUE(outcome(u"edit"_s));

    const QVariantMap account = stored(u"users"_s, mainId);
    // "gone" has no box and so cannot be unticked; it has to survive the save. sB keeps its place
    // and sD is added at the end.
    EXPECT_EQ(textsOf(account.value(u"schoolIds"_s)), (QStringList{u"gone"_s, u"sB"_s, u"sD"_s}));
    // Names exist only for schools that were found, so three ids go with two names.
    EXPECT_EQ(textsOf(account.value(u"schoolNames"_s)), (QStringList{u"باء"_s, u"دال"_s}));
    EXPECT_EQ(account.value(u"username"_s), u"main.one"_s);
    EXPECT_EQ(account.value(u"email"_s), email(u"main.one"_s));
    // An edit makes the account active again and clears the demand for a new password, whatever
    // was stored before.
    EXPECT_EQ(account.value(u"isActive"_s), true);
    EXPECT_EQ(account.value(u"mustChangePassword"_s), false);
    EXPECT_EQ(account.value(u"investorAccountType"_s), u"parent"_s);
    EXPECT_EQ(account.value(u"isInvestorAdministration"_s), false);
    // Fields that the dialog does not handle must survive, so the save cannot replace the document
    // with only its own fields.
    EXPECT_EQ(account.value(u"isFounder"_s), true);
    EXPECT_EQ(account.value(u"createdAt"_s), createdBefore.value(u"createdAt"_s));
    // The password field was left empty, so the old password still works.
    EXPECT_TRUE(passwordWorks(email(u"main.one"_s), u"first-pass"_s));

    const QVariantMap unlinked = stored(u"schools"_s, u"sA"_s);
    // The link fields are removed, not set to an empty text.
    EXPECT_FALSE(unlinked.contains(u"investorId"_s));
    EXPECT_FALSE(unlinked.contains(u"investorName"_s));
    EXPECT_TRUE(unlinked.contains(u"updatedAt"_s));
    // A school that stays ticked is linked again, which replaces the seeded "main" with the real
    // id.
    EXPECT_EQ(stored(u"schools"_s, u"sB"_s).value(u"investorId"_s), mainId);
    EXPECT_EQ(stored(u"schools"_s, u"sD"_s).value(u"investorName"_s), u"المستثمر الأول"_s);
    // Unticked, but not in the account's earlier list either, so another account's link stays and
    // no updatedAt appears.
    EXPECT_EQ(stored(u"schools"_s, u"sC"_s),
              (QVariantMap{{u"name"_s, u"جيم"_s}, {u"investorId"_s, u"other"_s}, {u"investorName"_s, u"آخر"_s}}));
    // The id stays in the account's list, but saving must not create a school document for it.
    EXPECT_TRUE(stored(u"schools"_s, u"gone"_s).isEmpty());
}

TEST_F(InvestorsAdminTest, ANewPasswordOnEditSignsTheAccountInAndLeavesTheAdministratorAlone)
{
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    const QString mainId = seedInvestor(u"pass.change"_s, u"old-pass"_s, {{"fullName", "حسابات"},
                                                                         {"schoolIds", QJsonArray{"sA"}}});
    InvestorsAdminPage *page = openPage();
    runEntry(page, mainId, u"investorEdit"_s);
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Empty means no change, but five characters are an entry that is too short, so the button is
    // disabled.
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u"12345"_s);
    EXPECT_FALSE(confirmOf(dialog)->isEnabled());
    // Saved without its spaces: the check below signs in with "new-pass".
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u" new-pass "_s);
    tap(confirmOf(dialog));
    ASSERT_TRUE(outcome(u"edit"_s));
    EXPECT_TRUE(passwordWorks(email(u"pass.change"_s), u"new-pass"_s));
    EXPECT_FALSE(passwordWorks(email(u"pass.change"_s), u"old-pass"_s));
    // Changing another account's password must neither switch the session nor, as the next check
    // shows, touch the administrator's own password.
    EXPECT_EQ(currentUid(), adminUid);
    EXPECT_TRUE(passwordWorks(email(adminUsername), kAdminPassword));
    EXPECT_FALSE(stored(u"users"_s, mainId).contains(u"password"_s));
}

TEST_F(InvestorsAdminTest, ANewPasswordForADocumentWithoutEmailStopsBeforeAnyWrite)
{
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    seedSchool(u"sB"_s, {{"name", "باء"}});
    // There is no email field here, and a new password needs one to find the sign-in account.
    const QJsonObject record{{"role", "investor"}, {"fullName", "بلا بريد"}, {"username", "no.mail"},
                             {"schoolIds", QJsonArray{"sA"}}};
    seedUser(u"nomail"_s, record);
    InvestorsAdminPage *page = openPage();
    runEntry(page, u"nomail"_s, u"investorEdit"_s);
    QDialog *dialog = waitForDialog(u"investorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Moving the tick from sA to sB gives the save changes for both schools, so a stop that came
    // too late would show in them.
    tapCheckBox(schoolBox(dialog, u"sA"_s));
    tapCheckBox(schoolBox(dialog, u"sB"_s));
    dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(u"new-pass"_s);
    tap(confirmOf(dialog));
    EXPECT_FALSE(outcome(u"edit"_s));
    EXPECT_EQ(barText(), u"تعذر حفظ المستثمر: البريد الداخلي للحساب غير موجود"_s);
    // The whole record is compared, so even a reset flag or a changed list would be noticed.
    EXPECT_EQ(stored(u"users"_s, u"nomail"_s), record.toVariantMap());
    EXPECT_EQ(stored(u"schools"_s, u"sA"_s), (QVariantMap{{u"name"_s, u"ألف"_s}}));
    EXPECT_EQ(stored(u"schools"_s, u"sB"_s), (QVariantMap{{u"name"_s, u"باء"_s}}));
}

TEST_F(InvestorsAdminTest, DeletingUnlinksTheSchoolsInOneBatchAndKeepsTheSubAccounts)
{
    // The investorId is "x" and not the account's id. sA is unlinked all the same, because the
    // account's list decides; sB has the same "x" but is not in that list.
    seedSchool(u"sA"_s, {{"name", "ألف"}, {"investorId", "x"}, {"investorName", "المستثمر"}});
    seedSchool(u"sB"_s, {{"name", "باء"}, {"investorId", "x"}});
    // One existing school, one that is gone and one empty id. The last two must neither stop the
    // deletion nor leave anything behind.
    const QString mainId = seedInvestor(u"to.delete"_s, u"del-pass"_s,
                                        {{"fullName", "مستثمر الحذف"}, {"schoolIds", QJsonArray{"sA", "gone", ""}}});
    // Both sub-accounts refer to the main account by its id and must outlive it.
    seedUser(u"adm"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", mainId}});
    seedUser(u"mon"_s, {{"role", "monitor"}, {"monitorInvestorId", mainId}});
    InvestorsAdminPage *page = openPage();

    runEntry(page, mainId, u"investorDelete"_s);
    QDialog *confirm = waitForDialog(u"investorDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حذف المستثمر"_s);
    EXPECT_EQ(confirm->findChild<QLabel *>(u"dialogText"_s)->text(),
              u"هل تريد حذف حساب مستثمر الحذف؟\nسيتم فصل المستثمر عن مدارسه دون حذف المدارس أو بياناتها."_s);
    tap(confirm->findChild<QPushButton *>(u"investorDeleteConfirm"_s));
    ASSERT_TRUE(outcome(u"delete"_s));
    EXPECT_EQ(barText(), u"تم حذف المستثمر وفصله عن مدارسه"_s);

    EXPECT_TRUE(stored(u"users"_s, mainId).isEmpty());
    EXPECT_FALSE(stored(u"schools"_s, u"sA"_s).contains(u"investorId"_s));
    EXPECT_FALSE(stored(u"schools"_s, u"sA"_s).contains(u"investorName"_s));
    EXPECT_EQ(stored(u"schools"_s, u"sB"_s).value(u"investorId"_s), u"x"_s) << "not among its schools";
    // No empty school comes back for the id of one that is gone.
    EXPECT_TRUE(stored(u"schools"_s, u"gone"_s).isEmpty());
    // Still just sA and sB, so neither "gone" nor the empty id became a document.
    EXPECT_EQ(rowsOf(u"schools"_s), 2);
    EXPECT_FALSE(stored(u"users"_s, u"adm"_s).isEmpty());
    EXPECT_FALSE(stored(u"users"_s, u"mon"_s).isEmpty());
    // Only the document is deleted; the sign-in account stays and its password still works.
    EXPECT_TRUE(passwordWorks(email(u"to.delete"_s), u"del-pass"_s));
    // The card leaves through the live list, which may take a moment after the report.
    EXPECT_TRUE(waitUntil([&] { return card(page, mainId) == nullptr; }));
}

TEST_F(InvestorsAdminTest, AdministrationsNameTheirSchoolAndMainAccountAndASecondOneTakesTheSchool)
{
    seedSchool(u"sA"_s, {{"name", "ألف"}});
    seedSchool(u"sB"_s, {{"name", " باء "}});
    // The order sB, gone, sA matters: the school box in the dialog offers sB first and then sA.
    // The spaces around the name must not reach titles or saved fields.
    const QString mainId = seedInvestor(u"main.adm"_s, u"main-pass"_s,
                                        {{"fullName", " الرئيسي "}, {"schoolIds", QJsonArray{"sB", "gone", "sA"}}});
    InvestorsAdminPage *page = openPage();
    runEntry(page, mainId, u"investorAdministrations"_s);
    QDialog *list = waitForDialog(u"investorAdministrationsDialog"_s);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إدارات الرئيسي"_s);
    EXPECT_EQ(shownText(list, u"investorAdministrationsEmpty"_s), u"لا توجد حسابات مستثمرين فرعيين بعد."_s);

    // Goes through one whole creation and returns its reported success, so the same steps serve
    // the two that work and the one that is refused. It also returns false when the dialog does
    // not open.
    const auto create = [&](const QString &name, const QString &username, int schoolIndex) {
        auto *add = list->findChild<QToolButton *>(u"investorAdministrationAdd"_s);
        // The list is read again after each creation; the button is back once it is shown.
        EXPECT_TRUE(waitUntil([&] { return add->isEnabled(); }));
        tap(add);
        QDialog *dialog = waitForDialog(u"investorAdministrationDialog"_s);
        if (!dialog)
            return false;
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة مستثمر فرعي تحت الرئيسي"_s);
        auto *school = dialog->findChild<QComboBox *>(u"investorAdministrationSchool"_s);
        // The gone school is not offered; nothing is chosen at first, and without a school nothing goes.
        EXPECT_EQ(school->count(), 2);
        // sB comes first although ألف sorts before باء, so the offer follows the account's
        // schoolIds. The spaces around the name are trimmed.
        EXPECT_EQ(school->itemText(0), u"باء"_s);
        fill(dialog, name, username, u"adm-pass"_s);
        EXPECT_FALSE(confirmOf(dialog)->isEnabled());
        // The index counts the offered schools only: 0 is sB and 1 is sA.
        school->setCurrentIndex(schoolIndex);
        EXPECT_TRUE(confirmOf(dialog)->isEnabled());
        saveScreenshot(dialog, u"investors_admin_administration"_s);
        tap(confirmOf(dialog));
        return outcome(u"administration"_s);
    };
    ASSERT_TRUE(create(u" إدارة أولى "_s, u"First.Adm"_s, 0));
    EXPECT_EQ(barText(), u"تم إنشاء مستثمر فرعي مستقل لمدرسة باء"_s);
    const QString firstId = idOfUsername(u"first.adm"_s);
    ASSERT_FALSE(firstId.isEmpty());
    const QVariantMap first = stored(u"users"_s, firstId);
    EXPECT_EQ(first.value(u"fullName"_s), u"إدارة أولى"_s);
    EXPECT_EQ(first.value(u"role"_s), u"investor"_s);
    // A main account has "parent" here, and its isInvestorAdministration is false.
    EXPECT_EQ(first.value(u"investorAccountType"_s), u"administration"_s);
    EXPECT_EQ(first.value(u"isInvestorAdministration"_s), true);
    EXPECT_EQ(first.value(u"parentInvestorId"_s), mainId);
    EXPECT_EQ(first.value(u"parentInvestorName"_s), u"الرئيسي"_s);
    // The one school is stored both as single fields and as lists with one item, and the two forms
    // must agree.
    EXPECT_EQ(first.value(u"schoolId"_s), u"sB"_s);
    EXPECT_EQ(first.value(u"schoolName"_s), u"باء"_s);
    EXPECT_EQ(textsOf(first.value(u"schoolIds"_s)), QStringList{u"sB"_s});
    EXPECT_EQ(textsOf(first.value(u"schoolNames"_s)), QStringList{u"باء"_s});
    EXPECT_EQ(first.value(u"isActive"_s), true);
    EXPECT_EQ(first.value(u"mustChangePassword"_s), false);
    EXPECT_TRUE(passwordWorks(email(u"first.adm"_s), u"adm-pass"_s));
    QVariantMap school = stored(u"schools"_s, u"sB"_s);
    // The school now names the administration as its investor, while the main account moves to the
    // parent fields.
    EXPECT_EQ(school.value(u"investorId"_s), firstId);
    EXPECT_EQ(school.value(u"investorName"_s), u"إدارة أولى"_s);
    EXPECT_EQ(school.value(u"parentInvestorId"_s), mainId);
    EXPECT_EQ(school.value(u"parentInvestorName"_s), u"الرئيسي"_s);
    // The dialog lists it now.
    ASSERT_TRUE(waitUntil([&] { return !shownText(list, u"investorAdministrationTitle"_s).isEmpty(); }));
    EXPECT_EQ(shownText(list, u"investorAdministrationTitle"_s), u"إدارة أولى - باء"_s);
    EXPECT_EQ(shownText(list, u"investorAdministrationSubtitle"_s), u"اسم المستخدم: first.adm"_s);
    saveScreenshot(list, u"investors_admin_administrations"_s);
    // Administrations are not main accounts.
    EXPECT_EQ(card(page, firstId), nullptr);

    // A second one for the same school is allowed; the school names the newest.
    ASSERT_TRUE(create(u"إدارة ثانية"_s, u"second.adm"_s, 0));
    const QString secondId = idOfUsername(u"second.adm"_s);
    school = stored(u"schools"_s, u"sB"_s);
    // The link is simply overwritten; the first administration keeps its document and loses only
    // its place in the school.
    EXPECT_EQ(school.value(u"investorId"_s), secondId);
    EXPECT_EQ(school.value(u"investorName"_s), u"إدارة ثانية"_s);
    EXPECT_FALSE(stored(u"users"_s, firstId).isEmpty());
    // Asks the loader directly, so the count does not depend on how far the open dialog has caught
    // up.
    const QList<QVariantMap> administrations = wait(InvestorsAdminPage::loadAdministrations(mainId));
    ASSERT_EQ(administrations.size(), 2);

    // A taken user name stops before any account.
    ASSERT_FALSE(create(u"إدارة ثالثة"_s, u"SECOND.adm"_s, 1));
    // The marks in the last word stand in another order than in the main account's message, and
    // the comparison is exact, so the two texts are not interchangeable.
    EXPECT_EQ(barText(), u"اسم المستخدم مستخدم سابقاً"_s);
    EXPECT_EQ(wait(InvestorsAdminPage::loadAdministrations(mainId)).size(), 2);
    // The list dialog stays open through all the creations and is closed here, so that none is
    // left when the window goes.
    tap(list->findChild<QPushButton *>(u"investorAdministrationsClose"_s));
    EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"investorAdministrationsDialog"_s) == nullptr; }));
}

TEST_F(InvestorsAdminTest, AdministrationsListOnlyTheirOwnSortedBySchoolName)
{
    // The spaces around " main " must not hide the record, so the parent id is compared trimmed.
    seedUser(u"a1"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", " main "},
                       {"schoolName", "ياء"}, {"fullName", "الأخيرة"}});
    // Without a school name it is sorted by its own name, which puts باء between ألف and ياء.
    seedUser(u"a2"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", "main"},
                       {"fullName", "باء بلا مدرسة"}});
    seedUser(u"a3"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", "main"},
                       {"schoolName", "ألف"}});
    // The next three each miss one condition: another parent, no administration flag, and a role
    // other than investor.
    seedUser(u"a4"_s, {{"role", "investor"}, {"isInvestorAdministration", true}, {"parentInvestorId", "other"}});
    seedUser(u"a5"_s, {{"role", "investor"}, {"parentInvestorId", "main"}});
    seedUser(u"a6"_s, {{"role", "monitor"}, {"isInvestorAdministration", true}, {"parentInvestorId", "main"}});
    QStringList ids;
    // The loader is static and needs no page, so this test opens none.
    for (const QVariantMap &record : wait(InvestorsAdminPage::loadAdministrations(u"main"_s)))
        ids << RecordText::documentId(record);
    EXPECT_EQ(ids, (QStringList{u"a3"_s, u"a2"_s, u"a1"_s}));
}

TEST_F(InvestorsAdminTest, WithoutExistingSchoolsNoSubAccountIsOffered)
{
    InvestorsAdminPage *page = openPage();
    struct Case { QVariantMap investor; QString message; };
    // A single text in place of a list counts as having no schools.
    const QVariantMap noList{{u"_documentId"_s, u"m"_s}, {u"schoolIds"_s, u"sA"_s}};
    // A proper list, but its only id has no school document, so nothing could be offered.
    const QVariantMap goneOnly{{u"_documentId"_s, u"m"_s}, {u"schoolIds"_s, QVariantList{u"gone"_s}}};
    const QList<Case> cases{
        {noList, u"لا توجد مدارس مرتبطة بالمستثمر الرئيسي"_s},
        {goneOnly, u"لا توجد مدارس مرتبطة بالمستثمر الرئيسي"_s},
    };
    for (const Case &c : cases) {
        // The flows are called directly with records made here, so no card or seeded account is
        // needed.
        EXPECT_FALSE(wait(page->_createInvestorAdministration(c.investor)));
        EXPECT_EQ(barText(), c.message);
        EXPECT_EQ(NorvoDialogs::findOpen(u"investorAdministrationDialog"_s), nullptr);
    }
    wait(page->_createMonitorAccount(noList));
    EXPECT_EQ(barText(), u"لا توجد مدارس مرتبطة بهذا المستثمر"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"investorMonitorDialog"_s), nullptr);
    // A refusal before the dialog shows only a bar and reports no operation.
    EXPECT_TRUE(finished->isEmpty());
}

TEST_F(InvestorsAdminTest, TheSupervisorTakesTheMainAccountsScopeAndIsShownInsteadOfASecond)
{
    struct Case { QString username; QJsonArray ids; QJsonArray names; bool single; };
    // The id must be saved without its spaces, and one school also fills the single schoolId and
    // schoolName fields.
    const QList<Case> cases{
        {u"one.school"_s, QJsonArray{" sA "}, QJsonArray{"ألف"}, true},
        {u"two.schools"_s, QJsonArray{"sA", "", "sB"}, QJsonArray{"ألف", "باء", " "}, false},
    };
    InvestorsAdminPage *page = openPage();
    for (const Case &c : cases) {
        // Names the case in each failure message, since both run through the same lines.
        SCOPED_TRACE(c.username.toStdString());
        // No school documents are seeded in this test, so the supervisor's school names can come
        // only from the main account's own record.
        const QString mainId = seedInvestor(c.username, u"main-pass"_s,
                                            {{"name", "المستثمر " + c.username}, {"schoolIds", c.ids},
                                             {"schoolNames", c.names}});
        runEntry(page, mainId, u"investorMonitor"_s);
        QDialog *dialog = waitForDialog(u"investorMonitorDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"إضافة حساب متابعة لـ المستثمر "_s + c.username);
        fill(dialog, u" المتابع "_s, u"Mon."_s + c.username, u"12345"_s);
        EXPECT_FALSE(confirmOf(dialog)->isEnabled());
        // Only the password differs from the first fill, so its length is what kept the button
        // disabled.
        fill(dialog, u" المتابع "_s, u"Mon."_s + c.username, u"mon-pass"_s);
        tap(confirmOf(dialog));
        ASSERT_TRUE(outcome(u"monitor"_s));
        EXPECT_EQ(barText(), u"تم إنشاء حساب متابعة لـ المستثمر "_s + c.username);

        const QString monitorId = idOfUsername(u"mon."_s + c.username);
        ASSERT_FALSE(monitorId.isEmpty());
        const QVariantMap monitor = stored(u"users"_s, monitorId);
        EXPECT_EQ(monitor.value(u"uid"_s), monitorId);
        EXPECT_EQ(monitor.value(u"fullName"_s), u"المتابع"_s);
        EXPECT_EQ(monitor.value(u"role"_s), u"monitor"_s);
        EXPECT_EQ(monitor.value(u"readOnly"_s), true);
        EXPECT_EQ(monitor.value(u"isActive"_s), true);
        EXPECT_EQ(monitor.value(u"mustChangePassword"_s), false);
        EXPECT_EQ(monitor.value(u"monitorInvestorId"_s), mainId);
        EXPECT_EQ(monitor.value(u"monitorInvestorName"_s), u"المستثمر "_s + c.username);
        EXPECT_EQ(monitor.value(u"monitorScopeType"_s), u"parent"_s);
        if (c.single) {
            EXPECT_EQ(textsOf(monitor.value(u"schoolIds"_s)), QStringList{u"sA"_s});
            EXPECT_EQ(monitor.value(u"schoolId"_s), u"sA"_s);
            EXPECT_EQ(monitor.value(u"schoolName"_s), u"ألف"_s);
        } else {
            EXPECT_EQ(textsOf(monitor.value(u"schoolIds"_s)), (QStringList{u"sA"_s, u"sB"_s}));
            EXPECT_EQ(textsOf(monitor.value(u"schoolNames"_s)), (QStringList{u"ألف"_s, u"باء"_s}));
            // The fields must be missing altogether, not empty.
            EXPECT_FALSE(monitor.contains(u"schoolId"_s));
            EXPECT_FALSE(monitor.contains(u"schoolName"_s));
        }
        EXPECT_TRUE(passwordWorks(email(u"mon."_s + c.username), u"mon-pass"_s));

        // The card follows, and the entry now shows the one there is.
        ASSERT_TRUE(waitUntil([&] { return subtitleOf(page, mainId).endsWith(u"المتابعة: فعالة"_s); }));
        EXPECT_EQ(entry(page, mainId, u"investorMonitor"_s)->text(), u"حساب المتابعة فعال"_s);
        // The same entry as before, but now that a supervisor exists it opens the dialog that
        // shows the account.
        runEntry(page, mainId, u"investorMonitor"_s);
        QDialog *shown = waitForDialog(u"investorMonitorShowDialog"_s);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->findChild<QLabel *>(u"investorMonitorShowName"_s)->text(), u"المتابع"_s);
        EXPECT_EQ(shown->findChild<QLabel *>(u"investorMonitorShowStatus"_s)->text(), u"الحساب فعال"_s);
        EXPECT_EQ(shown->findChild<QLabel *>(u"investorMonitorShowUsername"_s)->text(),
                  u"اسم المستخدم: mon."_s + c.username);
        tap(shown->findChild<QPushButton *>(u"investorMonitorShowClose"_s));
        ASSERT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(u"investorMonitorShowDialog"_s) == nullptr; }));

        // Asked to create while the card has not caught up: the flow looks again and shows it.
        const QVariantMap stale{{u"_documentId"_s, mainId}, {u"schoolIds"_s, QVariantList{u"sA"_s}}};
        // The handle is kept because the flow lasts until its dialog is closed; it is waited for
        // after the tap on the close button.
        auto again = page->_createMonitorAccount(stale);
        QDialog *existing = waitForDialog(u"investorMonitorShowDialog"_s);
        ASSERT_NE(existing, nullptr);
        EXPECT_EQ(NorvoDialogs::findOpen(u"investorMonitorDialog"_s), nullptr);
        tap(existing->findChild<QPushButton *>(u"investorMonitorShowClose"_s));
        wait(std::move(again));
        // Exactly one supervisor per main account, even after the second request to create one.
        EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'users' AND data ->> "
                                      "'monitorInvestorId' = '" + mainId.toUtf8() + "'"),
                  1);
    }
    // Each creation's report was taken by outcome, so an empty spy means that showing a supervisor
    // reports nothing.
    EXPECT_TRUE(finished->isEmpty());
}

TEST_F(InvestorsAdminTest, ASupervisorShowsItsStateAndADashForNoUserName)
{
    InvestorsAdminPage *page = openPage();
    // The record is passed in directly. It has no fullName, so name is used and trimmed, and a
    // user name of blanks alone counts as none.
    auto show = page->_showMonitorAccount({{u"name"_s, u" متابع قديم "_s}, {u"isActive"_s, false},
                                           {u"username"_s, u"  "_s}});
    QDialog *dialog = waitForDialog(u"investorMonitorShowDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"حساب المتابعة"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"investorMonitorShowName"_s)->text(), u"متابع قديم"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"investorMonitorShowStatus"_s)->text(), u"الحساب غير فعال"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"investorMonitorShowUsername"_s)->text(), u"اسم المستخدم: -"_s);
    tap(dialog->findChild<QPushButton *>(u"investorMonitorShowClose"_s));
    wait(std::move(show));
}

TEST_F(InvestorsAdminTest, ATakenSupervisorUserNameMakesNoAccount)
{
    // sA has no school document, yet the dialog opens: a supervisor needs ids in the main
    // account's list, not schools that exist.
    const QString mainId = seedInvestor(u"main.mon"_s, u"main-pass"_s, {{"schoolIds", QJsonArray{"sA"}}});
    InvestorsAdminPage *page = openPage();
    runEntry(page, mainId, u"investorMonitor"_s);
    QDialog *dialog = waitForDialog(u"investorMonitorDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // This is the main account's own user name with other capitals, so it counts as taken.
    fill(dialog, u"متابع"_s, u"Main.Mon"_s, u"mon-pass"_s);
    tap(confirmOf(dialog));
    EXPECT_FALSE(outcome(u"monitor"_s));
    EXPECT_EQ(barText(), u"اسم المستخدم مستخدم سابقاً"_s);
    EXPECT_EQ(BackendProbe::count("public.norvo_documents WHERE collection_path = 'users' AND data ->> "
                                  "'role' = 'monitor'"),
              0);
    // The refused attempt must not have changed the password of the account that already holds the
    // name.
    EXPECT_TRUE(passwordWorks(email(u"main.mon"_s), u"main-pass"_s));
}

} // namespace
