// The school's contact block against the stand-in, signed in as the school's manager: phone
// cleaning and checking, the save through the backend's procedure and what the next read shows,
// the legacy accounts phone, and who the procedure lets change a school's block.
#include "ui_fixture.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "manager/manager_school_contact_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace {

// Used both when an account is seeded and when it signs in, so the two calls always agree.
const QString kSchoolContactPassword = u"contact-1"_s;
// Expected from two places: the snack bar when the screen refuses a phone, and the procedure's own
// error when it is called directly. Changing the wording on one side alone fails a test.
const QString kSchoolContactShortPhone = u"تأكد من أرقام الهاتف؛ الرقم المكتوب قصير جداً"_s;

// --- The phone rules

struct SchoolContactPhoneCase
{
    QString typed;
    QString cleaned;
    // Judged on the cleaned text, not on what was typed.
    bool valid;
};

class ContactPhoneRules : public ::testing::TestWithParam<SchoolContactPhoneCase> {};

TEST_P(ContactPhoneRules, KeepsDigitsAndPlusSignsAndWantsTenDigits)
{
    const SchoolContactPhoneCase &c = GetParam();
    // The cleaned result is what gets validated, so a case can fail in either step; both
    // expectations print the typed text to identify the case.
    const QString cleaned = ManagerSchoolContactPage::_cleanPhone(c.typed);
    EXPECT_EQ(cleaned, c.cleaned) << c.typed.toStdString();
    EXPECT_EQ(ManagerSchoolContactPage::_validPhone(cleaned), c.valid) << c.typed.toStdString();
}

// The plus-sign cases separate counting digits from measuring length: "+077012345" is ten
// characters but nine digits, and "07+70+12+34+5" is thirteen characters but also nine digits, so
// both are refused. A lone "+" survives cleaning and has no digits, so it is refused, whereas text
// that cleans to nothing is accepted as "no phone".
INSTANTIATE_TEST_SUITE_P(
    Typed, ContactPhoneRules,
    ::testing::Values(SchoolContactPhoneCase{u"0770 123-4567"_s, u"07701234567"_s, true},
                      SchoolContactPhoneCase{u"(0770) 123 456"_s, u"0770123456"_s, true}, // exactly ten
                      SchoolContactPhoneCase{u"077012345"_s, u"077012345"_s, false},      // nine
                      SchoolContactPhoneCase{u"+964 770 123 4567"_s, u"+9647701234567"_s, true},
                      // Plus signs do not count as digits.
                      SchoolContactPhoneCase{u"+077012345"_s, u"+077012345"_s, false},
                      SchoolContactPhoneCase{u"07+70+12+34+5"_s, u"07+70+12+34+5"_s, false},
                      SchoolContactPhoneCase{u"هاتف"_s, QString(), true}, // letters only: empty, which is allowed
                      SchoolContactPhoneCase{u"+"_s, u"+"_s, false},
                      SchoolContactPhoneCase{QString(), QString(), true},
                      // Only 0 to 9 are digits: other numerals go like letters.
                      SchoolContactPhoneCase{u"٠٧٧٠١٢٣٤٥٦٧"_s, QString(), true},
                      SchoolContactPhoneCase{u" 0770\t1234567\n"_s, u"07701234567"_s, true}));

// --- The screen

class SchoolContactTest : public UiTest
{
protected:
    void TearDown() override
    {
        // The navigator has to go before the base fixture tears down. Left to the member's
        // destructor it would outlive UiTest::TearDown, because the fixture object is destroyed
        // only after TearDown returns.
        window.reset();
        UiTest::TearDown();
    }

    // Takes the record by value, so adding the role changes only this copy. The insert replaces
    // any role the caller put in; tests that need another role seed the account themselves.
    QString signInAsManager(const QString &username, QJsonObject record)
    {
        record.insert(u"role"_s, u"manager"_s);
        const QString uid = seedAccount(username, kSchoolContactPassword, record);
        signInAs(username, kSchoolContactPassword);
        return uid;
    }

    ManagerSchoolContactPage *openPage(const QString &schoolId, const QString &schoolName)
    {
        // Opening again replaces the navigator and destroys the previous one, so after a second
        // call use only the newly returned page.
        window = std::make_unique<NorvoNavigator>();
        window->resize(800, 900);
        // A plain widget goes underneath so that the contact page is pushed on top of something,
        // not as the first entry.
        window->push(new QWidget);
        auto *page = new ManagerSchoolContactPage(schoolId, schoolName);
        window->push(page);
        window->show();
        // Waits for both the read and the push animation, so that tests type into settled fields.
        // EXPECT is used because ASSERT cannot appear in a function that returns a value; after a
        // timeout the page is still returned and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && !window->isAnimating(); }));
        return page;
    }

    // Builds the object name from a suffix: "AccountsPhone" looks up "schoolContactAccountsPhone".
    // findChild gives null when the name or widget type does not match, and the tests dereference
    // the result directly, so renaming a field in the page means changing the suffixes here.
    static QLineEdit *field(ManagerSchoolContactPage *page, const QString &name)
    {
        return page->findChild<QLineEdit *>(u"schoolContact"_s + name);
    }
    static QPlainTextEdit *location(ManagerSchoolContactPage *page)
    {
        return page->findChild<QPlainTextEdit *>(u"schoolContactLocation"_s);
    }

    // Presses save and waits for its answer; false when nothing was sent.
    bool save(ManagerSchoolContactPage *page)
    {
        bool answered = false, saved = false;
        // Connected before the click, so an answer that arrives during the click itself is not
        // missed.
        const QMetaObject::Connection heard =
            QObject::connect(page, &ManagerSchoolContactPage::saveFinished, page, [&](bool ok) {
                answered = true;
                saved = ok;
            });
        page->findChild<QPushButton *>(u"schoolContactSave"_s)->click();
        // When the page refuses the input, no save is running after the click and no answer will
        // come; waiting without this check would run into the timeout.
        if (page->isSaving())
            EXPECT_TRUE(waitUntil([&] { return answered; }));
        // The lambda holds references to this function's locals, so it must not stay connected
        // after the return, when a later save on the same page would write through them.
        QObject::disconnect(heard);
        return saved; // false too when refused before sending
    }

    // Owned by the fixture rather than by openPage, so the page stays alive while the test works
    // with it.
    std::unique_ptr<NorvoNavigator> window;
};

struct SchoolContactInputCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // made of letters and digits only.
    const char *name;
    QString typed;
    bool accepted;
    QString stored; // when accepted
};

// The fixture already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second test base.
class SchoolContactInput : public SchoolContactTest, public ::testing::WithParamInterface<SchoolContactInputCase> {};

// Bad input is refused with the message and stores nothing; good input is stored cleaned and shown so.
TEST_P(SchoolContactInput, TheTypedTransportPhoneIsCheckedCleanedAndStored)
{
    const SchoolContactInputCase &c = GetParam();
    // The school starts with a phone, so a refused save, which must leave 07800000000, can be told
    // apart from one that stored an empty text.
    StandIn::seedDocument(u"schools"_s, u"s1"_s,
                          {{u"name"_s, u"مدرسة النور"_s}, {u"dovraneTransportComplaintsPhone"_s, u"07800000000"_s}});
    signInAsManager(u"contact.manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    ManagerSchoolContactPage *page = openPage(u"s1"_s, u"النور"_s);
    // Stops the test here if the stored phone was not loaded, since the later checks compare
    // against this starting value.
    ASSERT_EQ(field(page, u"TransportPhone"_s)->text(), u"07800000000"_s);
    field(page, u"TransportPhone"_s)->setText(c.typed);

    const bool saved = save(page);
    EXPECT_EQ(saved, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(NorvoSnackBar::currentText(page), u"تم حفظ بيانات التواصل لهذه المدرسة"_s);
        EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(u"dovraneTransportComplaintsPhone"_s).toString(), c.stored);
        EXPECT_EQ(field(page, u"TransportPhone"_s)->text(), c.stored) << "the cleaned phone is shown";
    } else {
        EXPECT_EQ(NorvoSnackBar::currentText(page), kSchoolContactShortPhone);
        EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(u"dovraneTransportComplaintsPhone"_s).toString(), u"07800000000"_s);
        EXPECT_EQ(field(page, u"TransportPhone"_s)->text(), c.typed) << "the typed text stays";
    }
    // Checked for both outcomes: the page must leave its saving state after a refusal as well as
    // after a stored save.
    EXPECT_FALSE(page->isSaving());
}

// "brackets" cleans to 0781234567, exactly ten digits, and passes; "nineDigits" is one short.
// "empty" and "lettersOnly" both clean to nothing, and saving them clears the phone that was
// seeded.
INSTANTIATE_TEST_SUITE_P(
    Typed, SchoolContactInput,
    ::testing::Values(SchoolContactInputCase{"blanksAndHyphens", u" 0781 234-5678 "_s, true, u"07812345678"_s},
                      SchoolContactInputCase{"brackets", u"(0781) 234 567"_s, true, u"0781234567"_s},
                      SchoolContactInputCase{"plusAndTen", u"+964 781 234 5678"_s, true, u"+9647812345678"_s},
                      SchoolContactInputCase{"empty", QString(), true, QString()},
                      SchoolContactInputCase{"lettersOnly", u"لا يوجد"_s, true, QString()},
                      SchoolContactInputCase{"nineDigits", u"078123456"_s, false, {}},
                      SchoolContactInputCase{"plusOnly", u"+"_s, false, {}}),
    [](const ::testing::TestParamInfo<SchoolContactInputCase> &info) { return std::string(info.param.name); });

TEST_F(SchoolContactTest, ASavedBlockIsShownOnReopeningAndEveryFieldIsSent)
{
    // The padded name and the unrelated "other" value show what a save leaves alone: the screen
    // trims the name for display, yet the record must keep its blanks afterwards.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"  مدرسة النور "_s}, {u"other"_s, 7}});
    signInAsManager(u"contact.manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    ManagerSchoolContactPage *page = openPage(u"s1"_s, u"النور"_s);
    EXPECT_EQ(page->shownName(), u"مدرسة النور"_s);
    EXPECT_EQ(shownText(page, u"schoolContactName"_s), u"مدرسة النور"_s);
    field(page, u"AccountsPhone"_s)->setText(u"0770-111-2222"_s);
    field(page, u"TransportPhone"_s)->setText(u"0780 333 4444"_s);
    field(page, u"InquiriesPhone"_s)->setText(u"+964 790 555 6666"_s);
    location(page)->setPlainText(u"  البصرة - القبلة\nقرب الجامع  "_s);
    ASSERT_TRUE(save(page));
    // The location field keeps its text; the phones show what was sent.
    EXPECT_EQ(location(page)->toPlainText(), u"  البصرة - القبلة\nقرب الجامع  "_s);
    EXPECT_EQ(field(page, u"AccountsPhone"_s)->text(), u"07701112222"_s);

    const QVariantMap record = stored(u"schools"_s, u"s1"_s);
    EXPECT_EQ(record.value(u"dovraneAccountsRegistrationPhone"_s).toString(), u"07701112222"_s);
    EXPECT_EQ(record.value(u"dovraneTransportComplaintsPhone"_s).toString(), u"07803334444"_s);
    EXPECT_EQ(record.value(u"dovraneInquiriesPhone"_s).toString(), u"+9647905556666"_s);
    // The location is trimmed at its ends only; the line break inside it stays.
    EXPECT_EQ(record.value(u"location"_s).toString(), u"البصرة - القبلة\nقرب الجامع"_s);
    EXPECT_EQ(record.value(u"other"_s).toInt(), 7) << "the rest of the record is kept";
    EXPECT_EQ(record.value(u"name"_s).toString(), u"  مدرسة النور "_s);

    // A new page reads the record again, so these values come from the store and not from the old
    // widgets. The location now appears trimmed, unlike in the page that saved it.
    page = openPage(u"s1"_s, u"النور"_s);
    EXPECT_EQ(field(page, u"AccountsPhone"_s)->text(), u"07701112222"_s);
    EXPECT_EQ(field(page, u"TransportPhone"_s)->text(), u"07803334444"_s);
    EXPECT_EQ(field(page, u"InquiriesPhone"_s)->text(), u"+9647905556666"_s);
    EXPECT_EQ(location(page)->toPlainText(), u"البصرة - القبلة\nقرب الجامع"_s);
}

TEST_F(SchoolContactTest, TheLegacyAccountsPhoneFillsTheAccountsFieldOnlyWhenTheNewOneIsAbsent)
{
    // The three schools differ only in how the new phone is missing: s1 has no such key, s2 holds
    // an empty text and s3 holds null.
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"accountsPhone"_s, u" 07701234567 "_s}});
    StandIn::seedDocument(u"schools"_s, u"s2"_s,
                          {{u"name"_s, u"الثانية"_s}, {u"dovraneAccountsRegistrationPhone"_s, u""_s},
                           {u"accountsPhone"_s, u"07709999999"_s}});
    StandIn::seedDocument(u"schools"_s, u"s3"_s,
                          {{u"dovraneAccountsRegistrationPhone"_s, QJsonValue::Null}, {u"accountsPhone"_s, u"07708888888"_s}});
    signInAsManager(u"contact.manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s, u"s2"_s, u"s3"_s}}});

    // A school without a name shows the name it was opened with.
    ManagerSchoolContactPage *page = openPage(u"s1"_s, u"مدرسة من المركز"_s);
    EXPECT_EQ(shownText(page, u"schoolContactName"_s), u"مدرسة من المركز"_s);
    EXPECT_EQ(field(page, u"AccountsPhone"_s)->text(), u"07701234567"_s);
    // Saving without typing anything writes the phone taken from the legacy field into the new
    // one, trimmed of its blanks.
    ASSERT_TRUE(save(page));
    EXPECT_EQ(stored(u"schools"_s, u"s1"_s).value(u"dovraneAccountsRegistrationPhone"_s).toString(), u"07701234567"_s);

    // An empty text does not fall back; a null does.
    page = openPage(u"s2"_s, u"الثانية"_s);
    EXPECT_EQ(field(page, u"AccountsPhone"_s)->text(), QString());
    page = openPage(u"s3"_s, u"الثالثة"_s);
    EXPECT_EQ(field(page, u"AccountsPhone"_s)->text(), u"07708888888"_s);
}

TEST_F(SchoolContactTest, AFailedReadSaysSoAndLeavesTheScreenUsable)
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}});
    signInAsManager(u"contact.manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    // Set up after signing in, so that the failures meet the page's read and not the sign-in.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 5, 500);
    ManagerSchoolContactPage *page = openPage(u"s1"_s, u"النور"_s);
    // Only the fixed beginning is compared, because the reason for the failure follows it.
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر تحميل بيانات المدرسة: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    // The seeded name was never read, so the page shows the shorter name it was opened with.
    EXPECT_EQ(shownText(page, u"schoolContactName"_s), u"النور"_s);
    EXPECT_TRUE(page->findChild<QPushButton *>(u"schoolContactSave"_s)->isEnabled());
}

TEST_F(SchoolContactTest, ARefusedSaveKeepsTheTypedValuesAndShowsTheReason)
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}});
    // This manager holds only s2 while the page opens s1. The phone typed below has eleven digits
    // and passes the screen's check, so the refusal comes from the backend.
    signInAsManager(u"contact.other"_s, {{u"schoolIds"_s, QJsonArray{u"s2"_s}}});
    ManagerSchoolContactPage *page = openPage(u"s1"_s, u"مدرسة النور"_s);
    field(page, u"InquiriesPhone"_s)->setText(u"0790 555 6666"_s);
    EXPECT_FALSE(save(page));
    EXPECT_EQ(NorvoSnackBar::currentText(page),
              u"تعذر حفظ بيانات التواصل: لا تملك صلاحية تعديل بيانات التواصل لهذه المدرسة"_s);
    // The blanks are still there: the cleaned form replaces the typed text only after a successful
    // save.
    EXPECT_EQ(field(page, u"InquiriesPhone"_s)->text(), u"0790 555 6666"_s);
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(u"dovraneInquiriesPhone"_s));
}

// --- Who the procedure lets change a school's block

struct SchoolContactCallerCase
{
    const char *name;
    // Seeded exactly as given, with no role added, so each case spells out its own.
    QJsonObject profile;
    QString schoolManagerEmail; // "%1": the caller's own e-mail
    QString refusal;            // empty: allowed
};

class SchoolContactCallers : public SchoolContactTest, public ::testing::WithParamInterface<SchoolContactCallerCase> {};

TEST_P(SchoolContactCallers, OnlyTheAdministratorAndTheSchoolsManagerMayChangeIt)
{
    const SchoolContactCallerCase &c = GetParam();
    const QString username = u"contact.caller"_s;
    QString managerEmail = c.schoolManagerEmail;
    // Stores the caller's address in capitals, and the cases put blanks around "%1". The e-mail
    // case can therefore pass only if the procedure ignores letter case and surrounding blanks.
    managerEmail.replace(u"%1"_s, email(username).toUpper());
    StandIn::seedDocument(u"schools"_s, u"s1"_s,
                          {{u"name"_s, u"مدرسة النور"_s}, {u"managerEmail"_s, managerEmail},
                           {u"dovraneInquiriesPhone"_s, u"07700000000"_s}});
    seedAccount(username, kSchoolContactPassword, c.profile);
    signInAs(username, kSchoolContactPassword);

    const QVariantMap arguments{{u"p_school_id"_s, u"s1"_s},
                                {u"p_accounts_registration_phone"_s, u"07701112222"_s},
                                {u"p_transport_complaints_phone"_s, QString()},
                                {u"p_inquiries_phone"_s, u"07703334444"_s},
                                {u"p_location"_s, u"البصرة"_s}};
    // Calls the procedure directly, without the page, so the answer depends on the backend's rules
    // alone. Each use of the lambda sends a new request.
    const auto call = [&] { return NorvoBackend::instance().rest().rpc(u"norvo_manager_update_school_contact"_s, arguments); };
    // The record is read only after the call has been answered, whether it was allowed or refused.
    const QVariantMap record = [&] {
        if (c.refusal.isEmpty()) {
            wait(call());
        } else {
            EXPECT_EQ(backendErrorOf(call()), c.refusal);
        }
        return stored(u"schools"_s, u"s1"_s);
    }();
    EXPECT_EQ(record.value(u"dovraneInquiriesPhone"_s).toString(),
              c.refusal.isEmpty() ? u"07703334444"_s : u"07700000000"_s);
    // This phone was not seeded, so the key exists only if the procedure wrote it; a refused call
    // must not write part of the block.
    EXPECT_EQ(record.contains(u"dovraneAccountsRegistrationPhone"_s), c.refusal.isEmpty());
    if (c.refusal.isEmpty())
        EXPECT_EQ(record.value(u"dovraneTransportComplaintsPhone"_s).toString(), QString()) << "stored as an empty text";
}

// The screen shows this same text behind its own prefix when a save is refused, as the
// refused-save test above expects.
const QString kSchoolContactNotTheirSchool = u"لا تملك صلاحية تعديل بيانات التواصل لهذه المدرسة"_s;

// Each refusal isolates one rule. The inactive manager and the teacher both list s1, so only the
// account state or the role can stop them. In "managerBySchoolIds" s1 comes second, so the whole
// list has to be searched. The administrator has neither school ids nor a matching e-mail and is
// still allowed.
INSTANTIATE_TEST_SUITE_P(
    Callers, SchoolContactCallers,
    ::testing::Values(
        SchoolContactCallerCase{"managerBySchoolIds", {{"role", "manager"}, {"schoolIds", QJsonArray{"s2", "s1"}}}, {}, {}},
        SchoolContactCallerCase{"managerOfAnotherSchool", {{"role", "manager"}, {"schoolIds", QJsonArray{"s2"}}}, {},
                          kSchoolContactNotTheirSchool},
        // With school ids, the school's e-mail does not count.
        SchoolContactCallerCase{"idsBeforeEmail", {{"role", "manager"}, {"schoolIds", QJsonArray{"s2"}}}, u" %1 "_s,
                          kSchoolContactNotTheirSchool},
        SchoolContactCallerCase{"managerByEmail", {{"role", "manager"}}, u" %1 "_s, {}},
        SchoolContactCallerCase{"managerOfNoSchool", {{"role", "manager"}}, u"someone@x.y"_s, kSchoolContactNotTheirSchool},
        SchoolContactCallerCase{"inactiveManager",
                          {{"role", "manager"}, {"isActive", false}, {"schoolIds", QJsonArray{"s1"}}}, {},
                          u"هذا الحساب موقوف ولا يمكنه تعديل بيانات التواصل"_s},
        SchoolContactCallerCase{"teacherOfTheSchool", {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}}, {},
                          u"تعديل بيانات التواصل متاح لمدير المدرسة فقط"_s},
        SchoolContactCallerCase{"administrator", {{"role", "superAdmin"}}, {}, {}}),
    [](const ::testing::TestParamInfo<SchoolContactCallerCase> &info) { return std::string(info.param.name); });

TEST_F(SchoolContactTest, TheProcedureRefusesBadPhonesAndMissingSchools)
{
    StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"مدرسة النور"_s}});
    // The manager also lists "gone", a school with no document, so that call is refused because
    // the school is missing and not for lack of permission.
    signInAsManager(u"contact.manager"_s, {{u"schoolIds"_s, QJsonArray{u"s1"_s, u"gone"_s}}});
    // Only the school and the accounts phone vary; the other values are empty, which is allowed,
    // so a phone error can come only from the accounts phone.
    const auto call = [](const QString &school, const QString &phone) {
        const QVariantMap arguments{{u"p_school_id"_s, school},
                                    {u"p_accounts_registration_phone"_s, phone},
                                    {u"p_transport_complaints_phone"_s, QString()},
                                    {u"p_inquiries_phone"_s, QString()},
                                    {u"p_location"_s, QString()}};
        return NorvoBackend::instance().rest().rpc(u"norvo_manager_update_school_contact"_s, arguments);
    };
    // The screen cleans before sending; a caller that does not is refused as the screen would.
    EXPECT_EQ(backendErrorOf(call(u"s1"_s, u"0770 123 4567"_s)), kSchoolContactShortPhone);
    // This one has no blanks but only nine digits, while the number before it has eleven digits
    // and is refused for its blanks.
    EXPECT_EQ(backendErrorOf(call(u"s1"_s, u"077012345"_s)), kSchoolContactShortPhone);
    EXPECT_EQ(backendErrorOf(call(u"gone"_s, u"07701234567"_s)), u"لم يتم العثور على المدرسة"_s);
    EXPECT_TRUE(stored(u"schools"_s, u"gone"_s).isEmpty()) << "no school is made";
    EXPECT_FALSE(stored(u"schools"_s, u"s1"_s).contains(u"dovraneAccountsRegistrationPhone"_s));
}

} // namespace
