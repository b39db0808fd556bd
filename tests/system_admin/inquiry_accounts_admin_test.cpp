// The administrator's reception accounts against the stand-in, signed in as the system
// administrator: the start-up conversion over records it changes and leaves alone, its failure, the
// list held back until it ends, the list's order and lines, the creation (refusals, a cancelled
// choice, a blank school name, a taken user name) and the editing of an account's schools.
#include "system_admin_fixture.h"
#include "widget_input.h"

#include "system_admin/inquiry_accounts_admin_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCheckBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Shared by the creation tests, so a test that types it can later try the very same text at
// sign-in.
const QString kInquiryPassword = u"inquiry-pass"_s;

// Each test follows one path: seed records, open() the page, drive it through its buttons and
// dialogs, wait for operationFinished through outcomeOf(), then compare the stored records, the
// sign-in accounts and what the page shows. Records that the conversion is to meet must be seeded
// before open(), since the conversion starts with the page.
class InquiryAccountsAdminTest : public SystemAdminTest
{
protected:
    // The base set-up and the admin's sign-in come before any page exists, because the page starts
    // reading and writing as soon as it is opened. The plain widget pushed first gives the
    // navigator a bottom entry, so the page under test is pushed on top of another one.
    void SetUp() override
    {
        SystemAdminTest::SetUp();
        signInAsAdmin();
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1100);
        window->push(new QWidget);
        window->show();
    }

    // Takes down in the reverse order of SetUp: the spy, then the window, and only then what the
    // base class set up.
    void TearDown() override
    {
        finished.reset();
        window.reset();
        SystemAdminTest::TearDown();
    }

    // The page, watched from before its first wait; waitForConversion: once the conversion ended.
    InquiryAccountsAdminPage *open(bool waitForConversion = true)
    {
        page = new InquiryAccountsAdminPage;
        // The spy is attached before the push, so even an outcome reported straight away is
        // recorded. QSignalSpy keeps no signal emitted before it was made.
        finished = std::make_unique<QSignalSpy>(page, &InquiryAccountsAdminPage::operationFinished);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        // Waits for the conversion to end either way, as a reported failure also has a value.
        // Tests that need a certain result compare outcomeOf() themselves, and those that look at
        // the page during the conversion pass false.
        if (waitForConversion)
            EXPECT_TRUE(outcomeOf(u"conversion"_s).has_value());
        return page;
    }

    // Waits for an operationFinished whose first argument is the given operation and returns its
    // second, the success flag. The spy's list is read and not emptied, so the earliest match
    // wins: asking again for the same operation gives the first outcome again. When the wait runs
    // out the result is nullopt, which equals neither true nor false, so a comparison with either
    // one fails.
    std::optional<bool> outcomeOf(const QString &operation)
    {
        std::optional<bool> ok;
        waitUntil([&] {
            for (const QList<QVariant> &signal : std::as_const(*finished)) {
                if (signal.at(0).toString() == operation) {
                    ok = signal.at(1).toBool();
                    return true;
                }
            }
            return false;
        });
        return ok;
    }

    // Keeps the pointer from the last poll, so the dialog returned is the one that ended the wait.
    // On a timeout it records a failure that does not stop the test and returns null, which is why
    // callers assert the pointer before using it.
    static QDialog *waitForDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; })) << name.toStdString();
        return dialog;
    }

    static bool dialogGone(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // Fills in the first dialog and confirms it, with the texts passed on untrimmed so that the
    // page's own trimming is put to the test. What follows is left to the caller: the school
    // choice for accepted input, a snack bar for refused input. A failed ASSERT here leaves only
    // this helper, and the test itself goes on.
    void typeAccount(const QString &name, const QString &username, const QString &password)
    {
        tap(find<QPushButton>(page, u"staffAddButton"_s));
        QDialog *dialog = waitForDialog(u"inquiryCreateDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QPushButton *>(u"staffConfirm"_s)->text(), u"التالي"_s);
        dialog->findChild<QLineEdit *>(u"staffName"_s)->setText(name);
        dialog->findChild<QLineEdit *>(u"staffUsername"_s)->setText(username);
        dialog->findChild<QLineEdit *>(u"staffPassword"_s)->setText(password);
        tap(dialog->findChild<QPushButton *>(u"staffConfirm"_s));
        ASSERT_TRUE(dialogGone(u"inquiryCreateDialog"_s));
    }

    // Each tap flips a box and does not set it, so an id that is already ticked becomes unticked.
    // An empty list just confirms the choice as it stands.
    static void chooseSchools(const QStringList &ids)
    {
        QDialog *dialog = waitForDialog(u"inquirySchoolsDialog"_s);
        ASSERT_NE(dialog, nullptr);
        for (const QString &id : ids) {
            auto *box = dialog->findChild<QCheckBox *>(u"schoolCheck_"_s + id);
            ASSERT_NE(box, nullptr) << id.toStdString();
            tapCheckBox(box);
        }
        tap(dialog->findChild<QPushButton *>(u"schoolsConfirm"_s));
        ASSERT_TRUE(dialogGone(u"inquirySchoolsDialog"_s));
    }

    static void seedSchool(const QString &id, const QJsonObject &school) { StandIn::seedDocument(u"schools"_s, id, school); }

    // Finds the record's id by its stored user name, straight from the table and not through the
    // page. The match is exact, so callers pass the lower-case form. A result starting with '<' is
    // treated like no match and gives an empty string.
    static QString accountOf(const QString &username)
    {
        const QByteArray id = BackendProbe::sql(
            "SELECT document_id FROM public.norvo_documents WHERE collection_path = 'users' AND data ->> 'username' = '"
            + username.toUtf8() + "'");
        return id.startsWith('<') ? QString() : QString::fromUtf8(id);
    }

    // Counts sign-in accounts by the email derived from the user name. These rows are apart from
    // the records in users, so a test can tell that neither half of an account was created.
    static qint64 signInAccounts(const QString &username)
    {
        return BackendProbe::count("norvo_auth.users WHERE email = '" + AuthService::usernameToEmail(username).toUtf8()
                                   + "'");
    }

    QWidget *card(const QString &id) const { return findShown<QWidget>(page, u"inquiryCard_"_s + id); }
    // Gives a marker text in place of a missing card, so a comparison fails with a readable
    // message, and a polling wait can go on until the card appears.
    QString lineOf(const QString &id, const QString &line) const
    {
        QWidget *c = card(id);
        return c ? c->findChild<QLabel *>(line)->text() : u"<no card>"_s;
    }

    std::unique_ptr<NorvoNavigator> window;
    InquiryAccountsAdminPage *page = nullptr;
    std::unique_ptr<QSignalSpy> finished;
};

// The nine fields that a converted record and a newly created account have in common. The
// conversion test compares them directly, and the creation test uses them as the base of its
// expected record.
const QVariantMap kConverted{
    {u"role"_s, u"monitor"_s},
    {u"accountType"_s, u"inquiry"_s},
    {u"appRole"_s, u"inquiry"_s},
    {u"readOnly"_s, false},
    {u"monitorInvestorId"_s, QString()},
    {u"monitorInvestorName"_s, QString()},
    {u"parentInvestorId"_s, QString()},
    {u"parentInvestorName"_s, QString()},
    {u"monitorScopeType"_s, u"directSchools"_s},
};

// --- The start-up conversion

TEST_F(InquiryAccountsAdminTest, TheConversionTurnsOldReceptionRecordsIntoSupervisorsAndListsThem)
{
    // readOnly and monitorInvestorId start with values other than the converted ones, so the test
    // sees them overwritten with false and an empty text, not merely added.
    const QJsonObject legacy{{"role", "inquiry"}, {"fullName", "استعلامات قديمة"}, {"readOnly", true},
                             {"monitorInvestorId", "inv1"}, {"schoolIds", QJsonArray{"s1"}}};
    const QJsonObject deleted{{"role", "inquiry"}, {"fullName", "محذوف"}, {"_deleted", true}};
    // Already in the new form, but with readOnly true where the conversion writes false. Had the
    // conversion touched this record, the comparison below would show it.
    const QJsonObject current{{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "حالي"}, {"readOnly", true}};
    const QJsonObject supervisor{{"role", "monitor"}, {"fullName", "متابعة"}};
    // The role is matched with its case: "Inquiry" is neither converted nor listed.
    const QJsonObject otherCase{{"role", "Inquiry"}, {"fullName", "حالة أخرى"}};
    seedUser(u"legacy"_s, legacy);
    seedUser(u"deleted"_s, deleted);
    seedUser(u"current"_s, current);
    seedUser(u"supervisor"_s, supervisor);
    seedUser(u"otherCase"_s, otherCase);
    open();
    ASSERT_EQ(outcomeOf(u"conversion"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), QString());

    const QVariantMap converted = stored(u"users"_s, u"legacy"_s);
    for (auto it = kConverted.begin(); it != kConverted.end(); ++it)
        EXPECT_EQ(converted.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(converted.contains(u"updatedAt"_s));
    EXPECT_EQ(converted.value(u"fullName"_s), u"استعلامات قديمة"_s);
    EXPECT_EQ(converted.value(u"schoolIds"_s), QVariantList{u"s1"_s});
    EXPECT_FALSE(converted.contains(u"isActive"_s)) << "only the conversion's fields";

    // Whole records are compared, so even a fresh updatedAt alone would count as a change.
    for (const auto &[id, record] : {std::pair{u"deleted"_s, deleted}, std::pair{u"current"_s, current},
                                     std::pair{u"supervisor"_s, supervisor}, std::pair{u"otherCase"_s, otherCase}})
        EXPECT_EQ(stored(u"users"_s, id), record.toVariantMap()) << id.toStdString();

    // The expected cards are awaited first. Checked before the list had arrived, the missing cards
    // below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return card(u"legacy"_s) && card(u"current"_s); }));
    EXPECT_EQ(card(u"deleted"_s), nullptr);
    EXPECT_EQ(card(u"supervisor"_s), nullptr);
    EXPECT_EQ(card(u"otherCase"_s), nullptr);
}

TEST_F(InquiryAccountsAdminTest, AFailedConversionIsToldOnceAndTheListStillComes)
{
    seedUser(u"old1"_s, {{"role", "inquiry"}, {"fullName", "أ"}});
    seedUser(u"old2"_s, {{"role", "inquiry"}, {"fullName", "ب"}});
    seedUser(u"current"_s, {{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "حالي"}});
    // Only one write fails, yet both old records must keep their role below: after the failure the
    // conversion does not go on to store the other one.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    open();
    ASSERT_EQ(outcomeOf(u"conversion"_s), false);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تهيئة حسابات الاستعلامات القديمة: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(stored(u"users"_s, u"old1"_s).value(u"role"_s), u"inquiry"_s);
    EXPECT_EQ(stored(u"users"_s, u"old2"_s).value(u"role"_s), u"inquiry"_s) << "the rest waits for the next opening";
    EXPECT_FALSE(page->isPreparing());
    EXPECT_TRUE(waitUntil([&] { return card(u"current"_s) != nullptr; }));
}

TEST_F(InquiryAccountsAdminTest, TheListWaitsForTheConversionWhileTheAddButtonWorks)
{
    seedUser(u"current"_s, {{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "حالي"}});
    // Holds back the first read for three seconds, which keeps the page in its preparing state
    // long enough to check the loading sign and to open and cancel the add dialog.
    StandIn::delayNext(u"/rest/v1/norvo_documents"_s, 1, 3000, "GET");
    open(false);
    EXPECT_TRUE(page->isPreparing());
    EXPECT_NE(findShown<QWidget>(page, u"inquiryAccountsLoading"_s), nullptr);
    EXPECT_EQ(findShown<QWidget>(page, u"inquiryAccountsList"_s), nullptr);
    auto *add = find<QPushButton>(page, u"staffAddButton"_s);
    EXPECT_TRUE(add->isEnabled());
    tap(add);
    QDialog *dialog = waitForDialog(u"inquiryCreateDialog"_s);
    ASSERT_NE(dialog, nullptr);
    tap(dialog->findChild<QPushButton *>(u"staffCancel"_s));
    ASSERT_TRUE(dialogGone(u"inquiryCreateDialog"_s));
    ASSERT_EQ(outcomeOf(u"conversion"_s), true);
    EXPECT_TRUE(waitUntil([&] { return card(u"current"_s) != nullptr; }));
    // The one signal is the conversion's.
    EXPECT_EQ(finished->size(), 1) << "a cancelled dialog ends no flow";
}

// --- The list

TEST_F(InquiryAccountsAdminTest, ListsByFullNameAloneWithTwoLinesAndSaysWhenThereAreNone)
{
    // Opened with no accounts seeded, so the empty message comes first. The accounts seeded
    // afterwards must then appear without the page being opened again.
    open();
    ASSERT_TRUE(waitUntil([&] { return shownText(page, u"inquiryAccountsMessage"_s) == u"لا توجد حسابات استعلامات بعد"_s; }));
    EXPECT_TRUE(find<QLabel>(page, u"inquiryAccountsMessage"_s)->font().bold());

    const QJsonObject kind{{"role", "monitor"}, {"accountType", "inquiry"}};
    QJsonObject named = kind, full1 = kind, full2 = kind;
    named.insert(u"name"_s, u"يوسف"_s); // no fullName: sorted by an empty text, titled by name
    full1.insert(u"fullName"_s, u"باب"_s);
    full1.insert(u"username"_s, u"bab.desk"_s);
    // The blank entry in the middle must drop out of the joined line: three stored names give two
    // shown ones with a single bullet between them.
    full1.insert(u"schoolNames"_s, QJsonArray{"الأمل", " ", "النور"});
    full2.insert(u"fullName"_s, u"أول"_s);
    seedUser(u"full1"_s, full1);
    seedUser(u"named"_s, named);
    seedUser(u"full2"_s, full2);
    seedUser(u"bare"_s, {{"accountType", "inquiry"}, {"fullName", "ت"}, {"_deleted", true}});
    ASSERT_TRUE(waitUntil([&] { return card(u"full1"_s) && card(u"named"_s) && card(u"full2"_s); }));
    EXPECT_EQ(card(u"bare"_s), nullptr);

    // A card's position is its index in the layout of its parent. The expected order is named
    // (empty sort text), full2 (أول), full1 (باب). Were the name field used for sorting, named
    // with يوسف would come last.
    const auto place = [&](const QString &id) { return card(id)->parentWidget()->layout()->indexOf(card(id)); };
    EXPECT_LT(place(u"named"_s), place(u"full2"_s));
    EXPECT_LT(place(u"full2"_s), place(u"full1"_s));

    EXPECT_EQ(lineOf(u"named"_s, u"inquiryName"_s), u"يوسف"_s);
    EXPECT_EQ(lineOf(u"full1"_s, u"inquiryName"_s), u"باب"_s);
    EXPECT_EQ(lineOf(u"full1"_s, u"inquiryUsername"_s), u"bab.desk"_s);
    EXPECT_EQ(lineOf(u"full1"_s, u"inquirySchoolNames"_s), u"الأمل • النور"_s);
    EXPECT_EQ(lineOf(u"full2"_s, u"inquiryUsername"_s), QString()) << "an empty first line";
    EXPECT_EQ(lineOf(u"full2"_s, u"inquirySchoolNames"_s), u"لا توجد مدارس مرتبطة"_s);
    // With neither fullName nor name, the title falls back to a fixed text.
    seedUser(u"untitled"_s, kind);
    ASSERT_TRUE(waitUntil([&] { return card(u"untitled"_s) != nullptr; }));
    EXPECT_EQ(lineOf(u"untitled"_s, u"inquiryName"_s), u"الاستعلامات"_s);
    saveScreenshot(window.get(), u"inquiry_accounts_list"_s);
}

TEST_F(InquiryAccountsAdminTest, AFailedFeedSaysWhyInItsPlace)
{
    // Every read fails: the conversion's, then the list's.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 10, 500, "GET");
    open(false);
    ASSERT_EQ(outcomeOf(u"conversion"_s), false);
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"inquiryAccountsMessage"_s).isEmpty(); }));
    EXPECT_TRUE(shownText(page, u"inquiryAccountsMessage"_s).startsWith(u"تعذر تحميل الحسابات: "_s))
        << shownText(page, u"inquiryAccountsMessage"_s).toStdString();
    EXPECT_TRUE(find<QWidget>(page, u"inquiryAccountsLoading"_s)->isHidden());
}

// --- Creating an account

TEST_F(InquiryAccountsAdminTest, ANewAccountHoldsItsSchoolAndTheReceptionFieldsAndSignsIn)
{
    seedSchool(u"s1"_s, {{"name", " مدرسة الأمل "}});
    seedSchool(u"s2"_s, {{"name", "مدرسة النور"}});
    open();
    // All three texts carry spaces at the edges and the user name has capitals. The checks below
    // expect them trimmed, the user name also in lower case, and the password to work without its
    // leading space.
    typeAccount(u" استعلامات الأمل "_s, u" Desk.One "_s, u" "_s + kInquiryPassword);
    QDialog *dialog = waitForDialog(u"inquirySchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *confirm = dialog->findChild<QPushButton *>(u"schoolsConfirm"_s);
    // With nothing ticked the choice cannot be confirmed, so an account without a school cannot
    // come out of this dialog.
    EXPECT_FALSE(confirm->isEnabled());
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_s2"_s));
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_s1"_s));
    EXPECT_EQ(confirm->text(), u"ربط 2 مدرسة"_s);
    // Unticking s2 brings the count from 2 to 1 and leaves s1 as the only school, which is why
    // schoolId and both lists below hold s1 alone.
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_s2"_s));
    EXPECT_EQ(confirm->text(), u"ربط 1 مدرسة"_s);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"schoolChoiceId"_s), nullptr) << "names only";
    // The ticks are already in place, so this only confirms and waits for the dialog to close.
    chooseSchools({});
    ASSERT_EQ(outcomeOf(u"create"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم إنشاء حساب الاستعلامات وربطه بـ 1 مدرسة"_s);

    const QString uid = accountOf(u"desk.one"_s);
    ASSERT_FALSE(uid.isEmpty());
    QVariantMap expected = kConverted;
    expected.insert({
        {u"uid"_s, uid},
        {u"fullName"_s, u"استعلامات الأمل"_s},
        {u"name"_s, u"استعلامات الأمل"_s},
        {u"username"_s, u"desk.one"_s},
        {u"email"_s, AuthService::usernameToEmail(u"desk.one"_s)},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"schoolId"_s, u"s1"_s},
        {u"schoolName"_s, u"مدرسة الأمل"_s},
        {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"schoolNames"_s, QVariantList{u"مدرسة الأمل"_s}},
    });
    const QVariantMap account = stored(u"users"_s, uid);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(account.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(account.contains(u"createdAt"_s));
    EXPECT_TRUE(account.contains(u"updatedAt"_s));
    // Nine shared fields and the eleven inserted above make 20. With createdAt and updatedAt,
    // whose values are not known beforehand, the record must have exactly 22, so a stray field
    // such as the password would break the count.
    EXPECT_EQ(account.size(), expected.size() + 2) << "no other field, no password";
    EXPECT_TRUE(passwordWorks(AuthService::usernameToEmail(u"desk.one"_s), kInquiryPassword));
    EXPECT_TRUE(waitUntil([&] { return card(uid) != nullptr; }));
}

TEST_F(InquiryAccountsAdminTest, ASchoolWithABlankNameIsListedAndStoredWithAnEmptyName)
{
    // The name key is present though blank, so it decides: the trimmed result is empty and
    // schoolName is not consulted. The second school has neither key and gets the fallback text.
    seedSchool(u"blank"_s, {{"name", "  "}, {"schoolName", "غير مقروء"}});
    seedSchool(u"none"_s, {{"location", "بغداد"}});
    open();
    typeAccount(u"حساب"_s, u"desk.blank"_s, kInquiryPassword);
    QDialog *dialog = waitForDialog(u"inquirySchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QCheckBox *>(u"schoolCheck_blank"_s)->parentWidget()->findChild<QLabel *>(
                  u"schoolChoiceName"_s)->text(),
              QString());
    EXPECT_EQ(dialog->findChild<QCheckBox *>(u"schoolCheck_none"_s)->parentWidget()->findChild<QLabel *>(
                  u"schoolChoiceName"_s)->text(),
              u"مدرسة"_s);
    chooseSchools({u"blank"_s});
    ASSERT_EQ(outcomeOf(u"create"_s), true);
    const QVariantMap account = stored(u"users"_s, accountOf(u"desk.blank"_s));
    EXPECT_EQ(account.value(u"schoolId"_s), u"blank"_s);
    EXPECT_EQ(account.value(u"schoolName"_s), QString());
    // The list keeps an entry for the nameless school, an empty text, and so stays as long as
    // schoolIds.
    EXPECT_EQ(account.value(u"schoolNames"_s), QVariantList{QString()});
}

// One refused input and the message it must produce. The name becomes the test's suffix through
// the generator below, so it must be unique and made only of letters and digits.
struct InquiryRefusalCase
{
    const char *name;
    QString fullName;
    QString username;
    QString password;
    QString message;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const InquiryRefusalCase &c, std::ostream *os) { *os << c.name; }

class InquiryAccountsAdminRefusals : public InquiryAccountsAdminTest, public ::testing::WithParamInterface<InquiryRefusalCase> {};

TEST_P(InquiryAccountsAdminRefusals, ComeBeforeTheSchoolChoiceAndCreateNothing)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    typeAccount(GetParam().fullName, GetParam().username, GetParam().password);
    EXPECT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page) == GetParam().message; }))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_EQ(NorvoDialogs::findOpen(u"inquirySchoolsDialog"_s), nullptr);
    // Looks under the trimmed lower-case form, the one an accepted user name would have been
    // stored in.
    EXPECT_EQ(signInAccounts(GetParam().username.trimmed().toLower()), 0);
    // This test seeds no user itself, so the two rows are those already there before the page was
    // opened.
    EXPECT_EQ(rowsOf(u"users"_s), 2);
    EXPECT_EQ(finished->size(), 1) << "only the conversion ended";
}

INSTANTIATE_TEST_SUITE_P(
    Input, InquiryAccountsAdminRefusals,
    ::testing::Values(InquiryRefusalCase{"NoName", QString(), u"desk"_s, u"inquiry-pass"_s, u"اكتب اسم الحساب واسم المستخدم"_s},
                      InquiryRefusalCase{"NoUserName", u"حساب"_s, u" "_s, u"inquiry-pass"_s, u"اكتب اسم الحساب واسم المستخدم"_s},
                      InquiryRefusalCase{"FiveCharacters", u"حساب"_s, u"desk"_s, u" 12345 "_s,
                                  u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InquiryAccountsAdminTest, CancellingTheSchoolChoiceCreatesNothing)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    open();
    typeAccount(u"حساب"_s, u"desk.cancel"_s, kInquiryPassword);
    QDialog *dialog = waitForDialog(u"inquirySchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // A school is ticked before cancelling, so the test shows that a choice already made is
    // dropped too.
    tapCheckBox(dialog->findChild<QCheckBox *>(u"schoolCheck_s1"_s));
    tap(dialog->findChild<QPushButton *>(u"schoolsCancel"_s));
    ASSERT_TRUE(dialogGone(u"inquirySchoolsDialog"_s));
    // Lets events already queued run first, so that work started by the cancel has a chance to
    // show up in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(signInAccounts(u"desk.cancel"_s), 0);
    EXPECT_TRUE(accountOf(u"desk.cancel"_s).isEmpty());
    EXPECT_EQ(finished->size(), 1);
}

TEST_F(InquiryAccountsAdminTest, ATakenUserNameIsRefusedBeforeAnySignInAccount)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    // The name is held by a record with another role, so the check for taken names is not limited
    // to reception accounts.
    seedUser(u"holder"_s, {{"username", "desk.taken"}, {"role", "teacher"}});
    open();
    // Typed in capitals against a stored lower-case name: the clash is found only if the text is
    // lower-cased before the comparison.
    typeAccount(u"حساب"_s, u"DESK.taken"_s, kInquiryPassword);
    // Unlike blank or short input, a taken name is refused only after the schools are chosen, and
    // it ends the create operation with false.
    chooseSchools({u"s1"_s});
    ASSERT_EQ(outcomeOf(u"create"_s), false);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تعذر إنشاء حساب الاستعلامات: اسم المستخدم مستخدم سابقاً"_s);
    EXPECT_EQ(signInAccounts(u"desk.taken"_s), 0);
    EXPECT_EQ(stored(u"users"_s, u"holder"_s).value(u"role"_s), u"teacher"_s);
}

// --- Editing an account's schools

TEST_F(InquiryAccountsAdminTest, EditingTheSchoolsWritesOnlyTheSchoolFields)
{
    seedSchool(u"s1"_s, {{"name", "ب"}});
    seedSchool(u"s2"_s, {{"name", "أ"}});
    // The stored names are in a different order from the ids: s1 is ب, yet أ stands first. When s1
    // alone stays, the expected ب therefore has to come from the school itself and not from the
    // same position in the old list.
    seedUser(u"desk"_s, {{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "حساب"}, {"readOnly", true},
                         {"schoolIds", QJsonArray{"s1", "s2"}}, {"schoolNames", QJsonArray{"أ", "ب"}}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"desk"_s) != nullptr; }));
    tap(card(u"desk"_s)->findChild<QPushButton *>(u"inquirySchoolsButton"_s));
    QDialog *dialog = waitForDialog(u"inquirySchoolsDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // The dialog opens with the account's stored schools already ticked, hence the count of 2
    // before any tap.
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"schoolsConfirm"_s)->text(), u"ربط 2 مدرسة"_s);
    chooseSchools({u"s2"_s}); // unticks s2: s1 alone stays
    ASSERT_EQ(outcomeOf(u"schools"_s), true);
    EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم تحديث المدارس المرتبطة بالحساب"_s);
    const QVariantMap account = stored(u"users"_s, u"desk"_s);
    EXPECT_EQ(account.value(u"schoolId"_s), u"s1"_s);
    EXPECT_EQ(account.value(u"schoolName"_s), u"ب"_s);
    EXPECT_EQ(account.value(u"schoolIds"_s), QVariantList{u"s1"_s});
    EXPECT_EQ(account.value(u"schoolNames"_s), QVariantList{u"ب"_s});
    EXPECT_EQ(account.value(u"readOnly"_s), true) << "not written here";
    EXPECT_TRUE(account.contains(u"updatedAt"_s));
    // The card's line is polled, as the new school name reaches the list some time after the write
    // has ended.
    EXPECT_TRUE(waitUntil([&] { return lineOf(u"desk"_s, u"inquirySchoolNames"_s) == u"ب"_s; }));
}

TEST_F(InquiryAccountsAdminTest, AFailedSchoolsWriteShowsTheBar)
{
    seedSchool(u"s1"_s, {{"name", "مدرسة"}});
    seedUser(u"desk"_s, {{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", "حساب"}});
    open();
    ASSERT_TRUE(waitUntil([&] { return card(u"desk"_s) != nullptr; }));
    tap(card(u"desk"_s)->findChild<QPushButton *>(u"inquirySchoolsButton"_s));
    // Set only once the page is open and the school dialog requested, so that the one failure
    // meets the write of the schools and nothing earlier.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    chooseSchools({u"s1"_s});
    ASSERT_EQ(outcomeOf(u"schools"_s), false);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تحديث المدارس: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    EXPECT_FALSE(stored(u"users"_s, u"desk"_s).contains(u"schoolIds"_s));
    // After a failure the page must be usable again, with the button enabled for another try.
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(card(u"desk"_s)->findChild<QPushButton *>(u"inquirySchoolsButton"_s)->isEnabled());
}

// Calls the static function directly, so neither the fixture nor a page is needed. It fixes the
// order of choice: name if the key is present, even blank, then schoolName, then the fallback
// text, with the chosen value trimmed.
TEST(InquiryAccountsAdminSchools, NamesFallBackOnlyWhenBothAreMissing)
{
    EXPECT_EQ(InquiryAccountsAdminPage::_schoolName({{u"name"_s, u" الأمل "_s}}), u"الأمل"_s);
    EXPECT_EQ(InquiryAccountsAdminPage::_schoolName({{u"schoolName"_s, u" النور "_s}}), u"النور"_s);
    EXPECT_EQ(InquiryAccountsAdminPage::_schoolName({{u"name"_s, u"  "_s}, {u"schoolName"_s, u"x"_s}}), QString());
    EXPECT_EQ(InquiryAccountsAdminPage::_schoolName({}), u"مدرسة"_s);
}

} // namespace
