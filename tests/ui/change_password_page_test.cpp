/*
 * Drives the change-password page through its own widgets and checks both what the page shows and
 * what the backend then accepts. Each test starts signed in to a seeded teacher account that is
 * flagged to change its password, with the page already open. An attempt usually goes through
 * save(), which fills both fields, clicks and waits for saveFinished; afterwards passwordWorks and
 * mustChange() tell whether the account really changed. The last test presses the button itself,
 * because it needs to look at the page while the change is still running.
 */
#include "pages/change_password_page.h"
#include "services/account_manager.h"
#include "ui_fixture.h"

#include <QPushButton>
#include <memory>

namespace {

const QString lengthText = u"كلمة المرور يجب أن تكون 8 أحرف أو أكثر."_s;
const QString mismatchText = u"كلمتا المرور غير متطابقتين."_s;

class ChangePasswordPageTest : public UiTest
{
protected:
    void SetUp() override
    {
        // The order matters: the account must exist before the sign-in, and the page is built last
        // so that it opens for a signed-in user. The uid is kept to look up the stored record
        // later.
        UiTest::SetUp();
        uid = seedAccount(u"forced"_s, u"temp-pass1"_s, {{"role", "teacher"}, {"mustChangePassword", true}});
        wait(AuthService::signIn(u"forced"_s, u"temp-pass1"_s));
        page = std::make_unique<ChangePasswordPage>();
        page->show();
    }

    void TearDown() override
    {
        // The page is destroyed before the base fixture tears down, so no widget outlives what the
        // base cleans up.
        page.reset();
        UiTest::TearDown();
    }

    // Types both fields, presses "حفظ" and waits until the press has been handled.
    bool save(const QString &password, const QString &repeat)
    {
        find<QLineEdit>(page.get(), u"changePasswordNew"_s)->setText(password);
        find<QLineEdit>(page.get(), u"changePasswordRepeat"_s)->setText(repeat);
        bool finished = false;
        // Connected before the click, so a refusal reported while click() is still running is not
        // missed.
        QObject::connect(page.get(), &ChangePasswordPage::saveFinished, page.get(), [&] { finished = true; });
        find<QPushButton>(page.get(), u"changePasswordSave"_s)->click();
        // True means only that the attempt ended, not that the password was accepted. Callers read
        // the error text and the account for that.
        return waitUntil([&] { return finished; });
    }

    // Read from the stored record rather than from the page, so it shows what was really saved. A
    // missing flag also reads as false.
    bool mustChange() { return stored(u"users"_s, uid).value(u"mustChangePassword"_s).toBool(); }

    QString uid;
    std::unique_ptr<ChangePasswordPage> page;
};

TEST_F(ChangePasswordPageTest, RefusesShortAndMismatchedPasswordsWithoutSendingThem)
{
    struct Case { QString password; QString repeat; QString shown; };
    // "abcdefg" has seven letters, one short of the limit. "Abcdefgh" and "abcdefgh" have eight
    // each, so they pass the length check and differ only in case. "abc" and "xyz" break both
    // rules, which shows which message wins.
    const Case cases[] = {
        {u"abcdefg"_s, u"abcdefg"_s, lengthText},
        {u"Abcdefgh"_s, u"abcdefgh"_s, mismatchText},
        {u"abc"_s, u"xyz"_s, lengthText}, // length is checked first
        {u"       "_s, u"       "_s, lengthText}, // blanks count, seven are too few
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(save(c.password, c.repeat));
        EXPECT_EQ(shownText(page.get(), u"changePasswordError"_s), c.shown) << c.password.toStdString();
        EXPECT_FALSE(passwordWorks(email(u"forced"_s), c.password));
    }
    // After four refusals the first password still works and the flag is still set, so no attempt
    // reached the account.
    EXPECT_TRUE(passwordWorks(email(u"forced"_s), u"temp-pass1"_s));
    EXPECT_TRUE(mustChange());
    // Signing out is not offered for a mere input mistake; the failed change further down does
    // offer it.
    EXPECT_FALSE(find<QPushButton>(page.get(), u"changePasswordSignOut"_s)->isVisibleTo(page.get()));
}

TEST_F(ChangePasswordPageTest, AValidPasswordIsSetAndClearsTheForcedChange)
{
    ASSERT_TRUE(save(u"new-pass-22"_s, u"new-pass-22"_s));
    EXPECT_EQ(shownText(page.get(), u"changePasswordError"_s), QString());
    EXPECT_TRUE(passwordWorks(email(u"forced"_s), u"new-pass-22"_s));
    // The old password must stop working, otherwise the change would only have added a second one.
    EXPECT_FALSE(passwordWorks(email(u"forced"_s), u"temp-pass1"_s));
    EXPECT_FALSE(mustChange());
}

// Sign-in trims the typed password, so outer blanks are dropped before the change: what is set is
// what the user can type back.
TEST_F(ChangePasswordPageTest, OuterBlanksAreDroppedSoTheNewPasswordCanBeTypedBack)
{
    // Eight blanks would satisfy the length rule if they counted, so the refusal shows that
    // trimming comes before the length check.
    const QString blanks(8, u' ');
    ASSERT_TRUE(save(blanks, blanks));
    EXPECT_EQ(shownText(page.get(), u"changePasswordError"_s), lengthText);
    EXPECT_TRUE(mustChange());
    ASSERT_TRUE(save(u" abcdefg "_s, u" abcdefg "_s)); // seven letters once trimmed
    EXPECT_EQ(shownText(page.get(), u"changePasswordError"_s), lengthText);

    // The fields differ as typed but both trim to "new pass 22", so the comparison must also use
    // the trimmed text.
    ASSERT_TRUE(save(u"  new pass 22 "_s, u"new pass 22"_s));
    EXPECT_EQ(shownText(page.get(), u"changePasswordError"_s), QString());
    EXPECT_TRUE(passwordWorks(email(u"forced"_s), u"new pass 22"_s)); // inner blanks stay
    EXPECT_FALSE(mustChange());
    wait(AuthService::signOut());
    EXPECT_NO_THROW(wait(AuthService::signIn(u"forced"_s, u" new pass 22  "_s)));
}

TEST_F(ChangePasswordPageTest, AFailedChangeIsShownAndOffersASignOutThatWorks)
{
    // Puts the account in the device's list first; without this the empty list at the end would
    // prove nothing.
    wait(AccountManager::saveVerifiedAccount({uid, u"forced"_s, u"temp-pass1"_s, {}, u"teacher"_s, {}}));
    // The failure is tied to PUT on this path, so it hits the password change and leaves the
    // sign-in checks below alone.
    StandIn::failNext(u"/auth/v1/user"_s, 1, 500, "PUT");

    ASSERT_TRUE(save(u"new-pass-33"_s, u"new-pass-33"_s));
    const QString shown = shownText(page.get(), u"changePasswordError"_s);
    EXPECT_TRUE(shown.startsWith(u"تعذر تغيير كلمة المرور: "_s)) << shown.toStdString();
    // The message must not reveal the backend's host and port.
    EXPECT_FALSE(shown.contains(QUrl(StandIn::env().url).authority()));
    EXPECT_FALSE(shown.contains(u"Injected"_s)); // the backend's own text is not shown
    EXPECT_TRUE(mustChange());
    EXPECT_TRUE(passwordWorks(email(u"forced"_s), u"temp-pass1"_s));
    EXPECT_TRUE(find<QPushButton>(page.get(), u"changePasswordSave"_s)->isEnabled()); // may try again
    // The typed password stays in the field, so a retry needs no retyping.
    EXPECT_EQ(find<QLineEdit>(page.get(), u"changePasswordNew"_s)->text(), u"new-pass-33"_s);

    auto *signOut = find<QPushButton>(page.get(), u"changePasswordSignOut"_s);
    ASSERT_TRUE(signOut->isVisibleTo(page.get()));
    EXPECT_EQ(signOut->text(), u"تسجيل الخروج"_s);
    bool done = false;
    QObject::connect(page.get(), &ChangePasswordPage::signOutFinished, page.get(), [&] { done = true; });
    signOut->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(currentUid().isEmpty());
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty()); // this device no longer offers it
}

TEST_F(ChangePasswordPageTest, SaveIsDisabledWhileAChangeIsInFlight)
{
    find<QLineEdit>(page.get(), u"changePasswordNew"_s)->setText(u"new-pass-44"_s);
    auto *repeat = find<QLineEdit>(page.get(), u"changePasswordRepeat"_s);
    repeat->setText(u"new-pass-44"_s);
    auto *saveButton = find<QPushButton>(page.get(), u"changePasswordSave"_s);
    // A counter rather than a flag, so that a second completion would show.
    int finished = 0;
    QObject::connect(page.get(), &ChangePasswordPage::saveFinished, page.get(), [&] { ++finished; });

    saveButton->click();
    // Checked before the event loop runs again, so the button must be disabled within the click
    // itself.
    EXPECT_FALSE(saveButton->isEnabled());
    // Return in the repeat field does not pass through the disabled button, so the page has to
    // ignore it on its own.
    emit repeat->returnPressed(); // a second press while the first is on its way
    ASSERT_TRUE(waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(saveButton->isEnabled());
    EXPECT_FALSE(mustChange());
}

} // namespace
