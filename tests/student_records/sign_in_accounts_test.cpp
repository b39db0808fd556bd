// The students' sign-in accounts a school manager makes from the register, against the stand-in:
// the user names of a school, the users row and the student's login fields, signing in with them,
// renaming, the credentials dialog, and what the backend refuses a manager.
#include "app_settings.h"
#include "services/firestore/timestamp.h"
#include "student_records/manager_all_students_page.h"
#include "student_records/student_sign_in_account_service.h"
#include "student_records_fixture.h"
#include "ui/norvo_dialogs.h"
#include "widget_input.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// One school id as it may be stored, blanks included, with the user name prefix it must give.
struct SignInPrefixCase
{
    QString schoolId;
    QString prefix;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. With it a failing case is reported by its school id rather than as raw bytes.
void PrintTo(const SignInPrefixCase &c, std::ostream *os)
{
    *os << c.schoolId.toStdString();
}

class SignInPrefix : public ::testing::TestWithParam<SignInPrefixCase>
{
};

// The user names a school already has and the number its next account should try. The name becomes
// part of the test's name, so it has to be unique in the suite and made of letters, digits or
// underscores.
struct SignInNumberCase
{
    const char *name;
    QStringList usernames;
    qint64 next;
};

void PrintTo(const SignInNumberCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInStartingNumber : public ::testing::TestWithParam<SignInNumberCase>
{
};

// sch1's prefix.
const QString kSignInPrefix = u"ypjjk"_s;
// Fixed so that the dialog text, the student's record and a real sign-in can be compared with a
// known value. It stays within the range a drawn password has.
const QString kSignInPassword = u"482913"_s;

// Runs the account tests with a predictable password. The helpers drive the page's coroutines from
// outside: start the task, act on the dialog it waits for, then wait for the task to finish.
class SignInAccounts : public StudentRecordsTest
{
protected:
    void SetUp() override
    {
        StudentRecordsTest::SetUp();
        // The source is static state of the service, so it outlives this fixture object and has to
        // be cleared again in TearDown.
        StudentSignInAccountService::setPasswordSource([] { return kSignInPassword; });
    }

    void TearDown() override
    {
        // Without this the fixed password would stay in place for later tests in the same process,
        // including the one that samples drawPassword.
        StudentSignInAccountService::setPasswordSource({});
        StudentRecordsTest::TearDown();
    }

    ManagerAllStudentsPage *openRegister() { return show(new ManagerAllStudentsPage({u"sch1"_s, u"sch2"_s})); }

    static QString studentEmail(const QString &username) { return username + AppSettings::studentEmailDomain(); }

    // The open dialog of that name once it shows.
    static QDialog *openDialog(const QString &name)
    {
        // The lambda assigns the pointer on every poll, so the value returned is the one from the
        // last look. It is null when the wait ran out, which callers have to check before touching
        // the dialog.
        QDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; });
        return dialog;
    }

    static void pressAndClose(QDialog *dialog, const QString &button)
    {
        // Copied before the tap because closing may destroy the dialog. From then on it is looked
        // up by name and the pointer is not used again.
        const QString name = dialog->objectName();
        tap(find<QPushButton>(dialog, button));
        EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; }));
    }

    // Creates sch1's student st1 an account through the register; the created dialog's text.
    QString createThroughRegister(ManagerAllStudentsPage *page, const QString &studentId)
    {
        // The task is kept, not waited for, because it finishes only after the dialog is closed.
        // Waiting here would block before the button could be pressed.
        QCoro::Task<> task = page->_addStudentToPlatform(studentDocument(studentId));
        QDialog *dialog = openDialog(u"studentAccountCreatedDialog"_s);
        if (!dialog) {
            // A fatal assertion cannot be used in a function that returns a value, so this records
            // the failure and returns an empty text. The bar's text tells why the page opened no
            // dialog.
            ADD_FAILURE() << "no dialog; bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
            return {};
        }
        // Read while the dialog is still open, since the label belongs to it.
        const QString text = find<QLabel>(dialog, u"studentAccountCreatedText"_s)->text();
        pressAndClose(dialog, u"studentAccountCreatedDone"_s);
        // Lets the coroutine run to its end, so that callers can check what it leaves behind, such
        // as isCreatingAccount being false again.
        wait(std::move(task));
        return text;
    }

    // Gives st1 of sch1 an account through the service; its user name.
    QString makeStudentAccount(const QString &studentId)
    {
        // Skips the page and its dialog, for tests that need an account merely as a starting
        // point. The student has to be seeded first, because the service is given the stored
        // fields.
        const auto account = wait(StudentSignInAccountService::create(studentId, studentDocument(studentId).data()));
        return account.username;
    }

    // Types the name into the rename dialog and saves; the bar's text.
    QString renameTo(ManagerAllStudentsPage *page, const QString &studentId, const QString &name)
    {
        QCoro::Task<> task = page->_changeStudentUsername(studentDocument(studentId));
        QDialog *dialog = openDialog(u"studentUsernameDialog"_s);
        // No dialog means the page turned the request down before asking for a name, so the reason
        // is already in the bar.
        if (!dialog) {
            wait(std::move(task));
            return NorvoSnackBar::currentText(window.get());
        }
        find<QLineEdit>(dialog, u"studentUsernameField"_s)->setText(name);
        // The dialog closes for a refused name as well. The name is judged afterwards and the
        // verdict appears in the bar, which is why one helper serves both accepted and refused
        // names.
        pressAndClose(dialog, u"studentUsernameSave"_s);
        wait(std::move(task));
        return barText();
    }
};

} // namespace

TEST_P(SignInPrefix, DrawsFiveLettersFromTheSchoolId)
{
    // The prefix depends on nothing but the id. It has to stay the same between runs, since the
    // next number is found by matching the prefix against user names made earlier.
    EXPECT_EQ(StudentSignInAccountService::_studentUsernamePrefix(GetParam().schoolId), GetParam().prefix);
}

// Blanks around the id do not count, so "  abc " and "abc" both give pwecq. The Arabic id and the
// one with an emoji, which takes two UTF-16 units, still give five plain lowercase letters.
INSTANTIATE_TEST_SUITE_P(Schools, SignInPrefix,
                         ::testing::Values(SignInPrefixCase{u"abc"_s, u"pwecq"_s}, SignInPrefixCase{u"  abc "_s, u"pwecq"_s},
                                           SignInPrefixCase{u"sch1"_s, u"ypjjk"_s}, SignInPrefixCase{u"a"_s, u"hwdgh"_s},
                                           SignInPrefixCase{u"مدرسة"_s, u"mwmjg"_s},
                                           SignInPrefixCase{u"x😀"_s, u"kprzf"_s}));

TEST(SignInLoginEmail, IsTheUserNameAtTheStudentDomainAsGiven)
{
    // The capitals of PwEcq1 survive: this step adds the domain and does not change the case of
    // the name.
    EXPECT_EQ(StudentSignInAccountService::_loginEmail(u"PwEcq1"_s), u"PwEcq1@students.dovrane.school"_s);
}

TEST_P(SignInStartingNumber, StepsPastTheSchoolsNumbers)
{
    // The result is one more than the highest number in use, not the first gap, so the numbers of
    // removed accounts in between are not handed out again here.
    EXPECT_EQ(StudentSignInAccountService::startingNumber(u"pwecq"_s, GetParam().usernames), GetParam().next);
}

// Only the prefix followed by nothing but digits counts, in any case: pwecq1 and PWECQ7 give 8,
// while pwecq7x, pwecq-3 and xpwecq9 are passed over. Zeros in front are read as a number, so 007
// is 7 and leads to 8. A number too big for qint64 is ignored instead of overflowing, which leaves
// pwecq2 to give 3.
INSTANTIATE_TEST_SUITE_P(
    UserNames, SignInStartingNumber,
    ::testing::Values(SignInNumberCase{"None", {}, 1},
                      SignInNumberCase{"OthersOnly", {u"ali"_s, u"pwecq"_s, u"xpwecq9"_s, u"pwecq-3"_s}, 1},
                      SignInNumberCase{"AnyCase", {u"pwecq1"_s, u"PWECQ7"_s, u"pwecq7x"_s}, 8},
                      SignInNumberCase{"LeadingZeros", {u"pwecq007"_s, u"pwecq3"_s}, 8},
                      SignInNumberCase{"TooLongToRead", {u"pwecq99999999999999999999999"_s, u"pwecq2"_s}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SignInPassword, IsSixDigitsFromTheSecureSource)
{
    // The draw is random, so many samples are checked against both bounds. A lower bound of 100000
    // rules out a leading zero, which would be lost when the text is read as a number.
    for (int i = 0; i < 200; ++i) {
        bool ok = false;
        const int value = StudentSignInAccountService::drawPassword().toInt(&ok);
        ASSERT_TRUE(ok);
        ASSERT_GE(value, 100000);
        ASSERT_LE(value, 999999);
    }
}

TEST_F(SignInAccounts, CreatesTheAccountTheStudentSignsInWith)
{
    // Every school, grade and section field is filled so that the copy of each into the users row
    // can be compared below.
    seedStudent(u"st1"_s, u"sch1"_s,
                {{"fullName", "علي حسن"}, {"schoolName", kSchool1}, {"gradeId", "g5"}, {"gradeName", "الخامس"},
                 {"sectionId", "sec1"}, {"sectionName", "أ"}});
    ManagerAllStudentsPage *page = openRegister();

    const QString text = createThroughRegister(page, u"st1"_s);
    // No user name of the school starts with the prefix yet, so numbering begins at 1.
    const QString username = kSignInPrefix + u"1"_s;
    EXPECT_EQ(text, u"الطالب: علي حسن\n\nاليوزر: "_s + username + u"\nالباسورد: "_s + kSignInPassword);
    EXPECT_FALSE(page->isCreatingAccount(u"st1"_s));
    // Signing up a new account must not replace the manager's own session, or the writes that
    // follow would be made as the student.
    EXPECT_EQ(currentUid(), managerUid);

    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    const QString uid = student.value(u"userUid"_s).toString();
    // Fatal, because the uid is the key of the users row read next.
    ASSERT_FALSE(uid.isEmpty());
    // The login dialog later shows these two fields from the student's record, so they must hold
    // exactly what the account was made with.
    EXPECT_EQ(student.value(u"username"_s).toString(), username);
    EXPECT_EQ(student.value(u"platformPassword"_s).toString(), kSignInPassword);
    EXPECT_TRUE(Timestamp::parse(student.value(u"updatedAt"_s).toString()).has_value());

    const QVariantMap row = stored(u"users"_s, uid);
    const QVariantMap expected{
        {u"uid"_s, uid},
        {u"role"_s, u"student"_s},
        {u"fullName"_s, u"علي حسن"_s},
        {u"name"_s, u"علي حسن"_s},
        {u"username"_s, username},
        {u"email"_s, studentEmail(username)},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"studentId"_s, u"st1"_s},
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, kSchool1},
        {u"gradeId"_s, u"g5"_s},
        {u"gradeName"_s, u"الخامس"_s},
        {u"sectionId"_s, u"sec1"_s},
        {u"sectionName"_s, u"أ"_s},
    };
    // A missing key yields an invalid QVariant, which equals none of the expected values, so this
    // catches absent fields as well as wrong ones.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
    // The times differ from run to run, so it is enough that they can be parsed.
    for (const QString &time : {u"createdAt"_s, u"updatedAt"_s})
        EXPECT_TRUE(Timestamp::parse(row.value(time).toString()).has_value()) << time.toStdString();
    // Whatever remains after removing the known keys is a field the row should not have. A
    // platformPassword copied into the users row would fail here.
    QStringList extra = row.keys();
    for (const QString &key : expected.keys() + QStringList{u"createdAt"_s, u"updatedAt"_s})
        extra.removeAll(key);
    EXPECT_TRUE(extra.isEmpty()) << extra.join(u',').toStdString();

    // Signs in with the user name, not the e-mail, to prove that the credentials shown to the
    // manager lead to the same uid.
    wait(AuthService::signOut());
    wait(AuthService::signIn(username, kSignInPassword));
    EXPECT_EQ(currentUid(), uid);
    const auto profile = wait(AuthService::myProfile());
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->value(u"role"_s).toString(), u"student"_s);
}

TEST_F(SignInAccounts, AStudentWithoutANameIsCalledStudent)
{
    // The explicit null stands for a record with no usable name. The fallback word has to reach
    // both the dialog and the row.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", QJsonValue::Null}});
    ManagerAllStudentsPage *page = openRegister();
    EXPECT_TRUE(createThroughRegister(page, u"st1"_s).startsWith(u"الطالب: طالب\n\n"_s));
    const QVariantMap row = stored(u"users"_s, stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString());
    EXPECT_EQ(row.value(u"fullName"_s).toString(), u"طالب"_s);
    EXPECT_EQ(row.value(u"name"_s).toString(), u"طالب"_s);
}

TEST_F(SignInAccounts, TheNumberStepsPastTheSchoolsUserNamesInAnyCase)
{
    // The highest number wins whatever its case: 1 and 7 count, 9x does not because of its
    // trailing letter, so the next is 8.
    seedUser(u"u1"_s, {{"uid", "u1"}, {"role", "student"}, {"schoolId", "sch1"}, {"username", kSignInPrefix + u"1"_s}});
    seedUser(u"u7"_s, {{"uid", "u7"}, {"role", "student"}, {"schoolId", "sch1"}, {"username", u"YPJJK7"_s}});
    seedUser(u"u9"_s, {{"uid", "u9"}, {"role", "student"}, {"schoolId", "sch1"}, {"username", kSignInPrefix + u"9x"_s}});
    seedStudent(u"st1"_s, u"sch1"_s);
    EXPECT_EQ(makeStudentAccount(u"st1"_s), kSignInPrefix + u"8"_s);
}

TEST_F(SignInAccounts, CandidatesTakenElsewhereAreSkipped)
{
    // A users row of another school holds the first name; the backend holds the second's e-mail.
    seedUser(u"other"_s, {{"uid", "other"}, {"role", "student"}, {"schoolId", "sch9"}, {"username", kSignInPrefix + u"1"_s}});
    // This makes a backend account without a users row, so the clash shows up only when the
    // sign-up itself is tried. Numbering starts at 1, as sch1 has no names yet, then moves past 1
    // and 2 to 3.
    account(studentEmail(kSignInPrefix + u"2"_s), u"another-pass"_s);
    seedStudent(u"st1"_s, u"sch1"_s);
    EXPECT_EQ(makeStudentAccount(u"st1"_s), kSignInPrefix + u"3"_s);
    // The attempt that failed on the taken e-mail must leave the manager signed in too.
    EXPECT_EQ(currentUid(), managerUid);
    EXPECT_TRUE(passwordWorks(studentEmail(kSignInPrefix + u"3"_s), kSignInPassword));
}

TEST_F(SignInAccounts, AStudentWithAnAccountIsNotGivenASecond)
{
    // Any userUid that is not blank counts as an account, even with spaces around it and no
    // matching users row.
    seedStudent(u"st1"_s, u"sch1"_s, {{"userUid", " old-uid "}, {"username", "ali"}});
    ManagerAllStudentsPage *page = openRegister();
    wait(page->_addStudentToPlatform(studentDocument(u"st1"_s)));
    EXPECT_EQ(barText(), u"الطالب مضاف إلى المنصة سابقاً"_s);
    EXPECT_TRUE(wait(NorvoFirestoreCompat::instance().collection(u"users"_s).where(u"studentId"_s, u"st1"_s).get()).isEmpty());
}

TEST_F(SignInAccounts, ASecondTapWhileCreatingDoesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    ManagerAllStudentsPage *page = openRegister();
    QCoro::Task<> first = page->_addStudentToPlatform(studentDocument(u"st1"_s));
    // The coroutine runs on the caller's stack until it first suspends, so the mark is already set
    // when the call returns. That closes the gap between two quick taps.
    ASSERT_TRUE(page->isCreatingAccount(u"st1"_s));
    QCoro::Task<> second = page->_addStudentToPlatform(studentDocument(u"st1"_s));
    // Ready at once means the second call returned without suspending, so it neither waits for the
    // first nor starts a sign-up of its own.
    EXPECT_TRUE(second.isReady());
    QDialog *dialog = openDialog(u"studentAccountCreatedDialog"_s);
    ASSERT_NE(dialog, nullptr);
    pressAndClose(dialog, u"studentAccountCreatedDone"_s);
    wait(std::move(first));
    EXPECT_FALSE(page->isCreatingAccount(u"st1"_s));
    // Exactly one row shows that the second tap had no delayed effect either.
    EXPECT_EQ(wait(NorvoFirestoreCompat::instance().collection(u"users"_s).where(u"studentId"_s, u"st1"_s).get()).size(), 1);
}

TEST_F(SignInAccounts, AStudentWithoutASchoolIsRefused)
{
    // As listed: a record whose school is blank.
    const QueryDocumentSnapshot student(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(u"st1"_s),
                                        {{u"fullName"_s, u"علي"_s}, {u"schoolId"_s, u"  "_s}});
    ManagerAllStudentsPage *page = openRegister();
    wait(page->_addStudentToPlatform(student));
    EXPECT_EQ(barText(), u"تعذر إضافة الطالب للمنصة: الطالب غير مرتبط بمدرسة"_s);
    // The early refusal has to release the mark as well, or the student could not be tried again
    // on this page.
    EXPECT_FALSE(page->isCreatingAccount(u"st1"_s));
}

TEST_F(SignInAccounts, ABackendRefusalIsShownAsItsCodesArabicText)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    ManagerAllStudentsPage *page = openRegister();
    // Makes the next POST to the sign-up path, and just that one, answer 422. It is set after the
    // page is opened so that it meets the account creation.
    StandIn::failNext(u"/auth/v1/signup"_s, 1, 422, "POST");
    wait(page->_addStudentToPlatform(studentDocument(u"st1"_s)));
    // The auth service's English ("Injected failure") is not shown.
    EXPECT_EQ(barText(), u"تعذّر التحقق من الحساب حاليًا. حاول مجددًا بعد قليل."_s);
    // With userUid still empty the student counts as having no account, so the manager can repeat
    // the attempt.
    EXPECT_TRUE(stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString().isEmpty());
    EXPECT_FALSE(page->isCreatingAccount(u"st1"_s));
}

TEST_F(SignInAccounts, AFailedStudentWriteLeavesTheStudentToTryAgain)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    ManagerAllStudentsPage *page = openRegister();
    // The backend account is made, the users row is not written.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    wait(page->_addStudentToPlatform(studentDocument(u"st1"_s)));
    // Only the start is compared, because the rest depends on the error the backend returns.
    EXPECT_TRUE(barText().startsWith(u"تعذر إضافة الطالب للمنصة: "_s));
    // The student must not point to an account whose users row was never written.
    EXPECT_TRUE(stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString().isEmpty());

    // The next attempt steps past the e-mail the first one took.
    EXPECT_EQ(makeStudentAccount(u"st1"_s), kSignInPrefix + u"2"_s);
}

namespace {

// A name as typed into the dialog and the message that must turn it down.
struct SignInRenameRefusalCase
{
    const char *name;
    QString typed;
    QString message;
};

void PrintTo(const SignInRenameRefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kSignInShapeMessage =
    u"اسم المستخدم يجب أن يكون 3 إلى 30 حرفًا إنجليزيًا أو رقمًا، ويسمح بالنقطة والشرطة فقط"_s;

// Uses WithParamInterface because the fixture already derives from testing::Test. TestWithParam
// would bring in that base a second time.
class SignInRenameRefusal : public SignInAccounts, public ::testing::WithParamInterface<SignInRenameRefusalCase>
{
};

} // namespace

TEST_P(SignInRenameRefusal, KeepsTheUserName)
{
    // The holder is a teacher of another school, which shows that a user name has to be unique
    // across roles and schools and not just among one school's students.
    seedUser(u"taken"_s, {{"uid", "taken"}, {"role", "teacher"}, {"schoolId", "sch2"}, {"username", "omar.t"}});
    seedStudent(u"st1"_s, u"sch1"_s);
    // The first account of sch1 is ypjjk1. The Unchanged case types that very name, so it relies
    // on no other account being made before.
    const QString username = makeStudentAccount(u"st1"_s);
    ManagerAllStudentsPage *page = openRegister();

    EXPECT_EQ(renameTo(page, u"st1"_s, GetParam().typed), GetParam().message);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"username"_s).toString(), username);
    const QString uid = stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString();
    // The name is kept in two places, the student's record and the users row, and a refusal must
    // leave both alone.
    EXPECT_EQ(stored(u"users"_s, uid).value(u"username"_s).toString(), username);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SignInRenameRefusal,
    ::testing::Values(SignInRenameRefusalCase{"Empty", u"   "_s, u"اكتب اسم المستخدم الجديد"_s},
                      SignInRenameRefusalCase{"TwoCharacters", u"ab"_s, kSignInShapeMessage},
                      SignInRenameRefusalCase{"ThirtyOne", QString(31, u'a'), kSignInShapeMessage},
                      SignInRenameRefusalCase{"ArabicLetter", u"aliع"_s, kSignInShapeMessage},
                      SignInRenameRefusalCase{"Blank", u"ali k"_s, kSignInShapeMessage},
                      SignInRenameRefusalCase{"Unchanged", u" YPJJK1 "_s, u"اسم المستخدم لم يتغير"_s},
                      SignInRenameRefusalCase{"TakenByAnother", u"Omar.T"_s, u"اسم المستخدم مستخدم لحساب آخر"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInAccounts, ARenameKeepsTheEmailAndThePassword)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    const QString first = makeStudentAccount(u"st1"_s);
    const QString uid = stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString();
    ManagerAllStudentsPage *page = openRegister();

    // The typed " Ali.K " is stored trimmed and in lowercase, and the message shows the stored
    // form.
    EXPECT_EQ(renameTo(page, u"st1"_s, u" Ali.K "_s), u"تم تغيير اسم المستخدم إلى ali.k، وكلمة المرور بقيت نفسها"_s);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"username"_s).toString(), u"ali.k"_s);
    const QVariantMap row = stored(u"users"_s, uid);
    EXPECT_EQ(row.value(u"username"_s).toString(), u"ali.k"_s);
    // The e-mail still carries the first user name. After a rename it can no longer be worked out
    // from the current one, so code that needs it has to read it from the row.
    EXPECT_EQ(row.value(u"email"_s).toString(), studentEmail(first));

    wait(AuthService::signOut());
    // The new name has to lead to the old account, with the password it was created with.
    wait(AuthService::signIn(u"ali.k"_s, kSignInPassword));
    EXPECT_EQ(currentUid(), uid);
}

TEST_F(SignInAccounts, ARenameDialogLeftWithCancelChangesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    const QString username = makeStudentAccount(u"st1"_s);
    ManagerAllStudentsPage *page = openRegister();
    QCoro::Task<> task = page->_changeStudentUsername(studentDocument(u"st1"_s));
    QDialog *dialog = openDialog(u"studentUsernameDialog"_s);
    ASSERT_NE(dialog, nullptr);
    auto *field = find<QLineEdit>(dialog, u"studentUsernameField"_s);
    // The dialog starts from the current name. The text is then changed before cancelling, to show
    // that an edit is dropped and not saved on close.
    EXPECT_EQ(field->text(), username);
    field->setText(u"new.name"_s);
    pressAndClose(dialog, u"studentUsernameCancel"_s);
    wait(std::move(task));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"username"_s).toString(), username);
    // Cancelling is not an error, so no message appears.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

TEST_F(SignInAccounts, AStudentWithoutAnAccountCannotBeRenamed)
{
    // A user name alone is no account: userUid decides, and without it the dialog must not open.
    seedStudent(u"st1"_s, u"sch1"_s, {{"username", "ali"}});
    ManagerAllStudentsPage *page = openRegister();
    wait(page->_changeStudentUsername(studentDocument(u"st1"_s)));
    EXPECT_EQ(barText(), u"هذا الطالب لا يملك حساب دخول بعد"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"studentUsernameDialog"_s), nullptr);
}

TEST_F(SignInAccounts, AFailedRenameChangesNeitherRow)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    const QString username = makeStudentAccount(u"st1"_s);
    const QString uid = stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString();
    ManagerAllStudentsPage *page = openRegister();
    QCoro::Task<> task = page->_changeStudentUsername(studentDocument(u"st1"_s));
    QDialog *dialog = openDialog(u"studentUsernameDialog"_s);
    ASSERT_NE(dialog, nullptr);
    find<QLineEdit>(dialog, u"studentUsernameField"_s)->setText(u"ali.k"_s);
    // Set once the dialog is open, after the account has been made, so that the failure meets the
    // rename and not an earlier write.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    pressAndClose(dialog, u"studentUsernameSave"_s);
    wait(std::move(task));
    EXPECT_TRUE(barText().startsWith(u"تعذر تغيير اسم المستخدم: "_s));
    // Both rows are checked because a half-done rename would leave the manager seeing one name
    // while sign-in knows another.
    EXPECT_EQ(stored(u"users"_s, uid).value(u"username"_s).toString(), username);
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"username"_s).toString(), username);
}

namespace {

// Fields laid over a seeded student and the text the login dialog must show for them.
struct SignInLoginCase
{
    const char *name;
    QJsonObject fields;
    QString text;
};

void PrintTo(const SignInLoginCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInLoginDialog : public SignInAccounts, public ::testing::WithParamInterface<SignInLoginCase>
{
};

} // namespace

TEST_P(SignInLoginDialog, ShowsTheStoredCredentials)
{
    seedStudent(u"st1"_s, u"sch1"_s, GetParam().fields);
    ManagerAllStudentsPage *page = openRegister();
    // The title uses the name passed in, while the credentials come from the student's document.
    QCoro::Task<> task = page->_showStudentLogin(studentDocument(u"st1"_s), u"علي حسن"_s);
    QDialog *dialog = openDialog(u"studentLoginDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"بيانات دخول علي حسن"_s);
    EXPECT_EQ(find<QLabel>(dialog, u"studentLoginText"_s)->text(), GetParam().text);
    EXPECT_EQ(find<QPushButton>(dialog, u"studentLoginClose"_s)->text(), u"إغلاق"_s);
    pressAndClose(dialog, u"studentLoginClose"_s);
    wait(std::move(task));
}

// Stored values are shown trimmed, and a missing user name or password is replaced by a note of
// its own. A blank userUid outweighs the rest: in NoAccount both credentials are present and still
// not shown.
INSTANTIATE_TEST_SUITE_P(
    Accounts, SignInLoginDialog,
    ::testing::Values(
        SignInLoginCase{"WithPassword",
                        {{"userUid", "u1"}, {"username", " ypjjk4 "}, {"platformPassword", " 123456 "}},
                        u"اسم المستخدم: ypjjk4\nكلمة المرور: 123456"_s},
        SignInLoginCase{"OldAccount", {{"userUid", "u1"}, {"username", "ali"}},
                        u"اسم المستخدم: ali\nكلمة المرور: غير متوفرة للحساب القديم"_s},
        SignInLoginCase{"NoUserName", {{"userUid", "u1"}, {"platformPassword", "123456"}},
                        u"اسم المستخدم: غير متوفر\nكلمة المرور: 123456"_s},
        SignInLoginCase{"NoAccount", {{"userUid", "  "}, {"username", "ali"}, {"platformPassword", "123456"}},
                        u"لم يُنشأ حساب منصة لهذا الطالب بعد."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInAccounts, TheLoginDialogOpensTheStudentsProfile)
{
    seedStudent(u"st1"_s, u"sch1"_s, {{"userUid", "u1"}, {"username", "ali"}});
    ManagerAllStudentsPage *page = openRegister();
    QCoro::Task<> task = page->_showStudentLogin(studentDocument(u"st1"_s), u"علي حسن"_s);
    QDialog *dialog = openDialog(u"studentLoginDialog"_s);
    ASSERT_NE(dialog, nullptr);
    pressAndClose(dialog, u"studentLoginOpenProfile"_s);
    wait(std::move(task));
    // The profile may open after the dialog has gone, so the top page is polled instead of read
    // once.
    ASSERT_TRUE(waitUntil([&] { return window->top()->objectName() == u"managerStudentDetailsPage"_s; }));
    EXPECT_EQ(window->top()->property("studentId").toString(), u"st1"_s);
}

namespace {

// One users row a manager tries to write for a fresh account, and whether the backend should
// accept it.
struct SignInGuardCase
{
    const char *name;
    QString role;
    QString studentId;
    QString schoolId;
    QString email;       // empty: the account's own
    QString uid;         // empty: the document id
    bool generalDomain;  // the account signs in at the general domain
    bool allowed;
};

void PrintTo(const SignInGuardCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInAccountGuard : public SignInAccounts, public ::testing::WithParamInterface<SignInGuardCase>
{
};

} // namespace

TEST_P(SignInAccountGuard, AManagerCreatesStudentsRowsOnly)
{
    const SignInGuardCase &c = GetParam();
    seedStudent(u"st1"_s, u"sch1"_s);
    seedStudent(u"st9"_s, u"sch9"_s);
    // The same mail goes to the account and, unless the case overrides it, to the row.
    // GeneralDomain therefore has matching e-mails and is refused for the domain alone.
    const QString mail = c.generalDomain ? email(u"ypjjk5"_s) : studentEmail(u"ypjjk5"_s);
    const QString uid = account(mail, kSignInPassword);
    const QVariantMap row{{u"uid"_s, c.uid.isEmpty() ? uid : c.uid},
                          {u"role"_s, c.role},
                          {u"fullName"_s, u"طالب"_s},
                          {u"username"_s, u"ypjjk5"_s},
                          {u"email"_s, c.email.isEmpty() ? mail : c.email},
                          {u"isActive"_s, true},
                          {u"studentId"_s, c.studentId},
                          {u"schoolId"_s, c.schoolId}};
    bool refused = false;
    try {
        wait(NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).set(row));
    } catch (const std::exception &) {
        refused = true;
    }
    EXPECT_EQ(refused, !c.allowed);
    EXPECT_EQ(stored(u"users"_s, uid).isEmpty(), !c.allowed);
}

// Each refused case departs from the Student case in a single respect, so its refusal can be
// traced to that rule. A new case should keep to this, since two changes at once would hide which
// rule answered.
INSTANTIATE_TEST_SUITE_P(
    Rows, SignInAccountGuard,
    ::testing::Values(
        SignInGuardCase{"Student", u"student"_s, u"st1"_s, u"sch1"_s, {}, {}, false, true},
        SignInGuardCase{"Manager", u"manager"_s, u"st1"_s, u"sch1"_s, {}, {}, false, false},
        SignInGuardCase{"SuperAdmin", u"superAdmin"_s, u"st1"_s, u"sch1"_s, {}, {}, false, false},
        SignInGuardCase{"OtherSchoolsStudent", u"student"_s, u"st9"_s, u"sch1"_s, {}, {}, false, false},
        SignInGuardCase{"OtherSchoolOnTheRow", u"student"_s, u"st1"_s, u"sch2"_s, {}, {}, false, false},
        SignInGuardCase{"NoSuchStudent", u"student"_s, u"st404"_s, u"sch1"_s, {}, {}, false, false},
        SignInGuardCase{"AnotherEmail", u"student"_s, u"st1"_s, u"sch1"_s, u"ypjjk6@students.dovrane.school"_s, {},
                        false, false},
        SignInGuardCase{"GeneralDomain", u"student"_s, u"st1"_s, u"sch1"_s, {}, {}, true, false},
        SignInGuardCase{"AnotherUid", u"student"_s, u"st1"_s, u"sch1"_s, {}, u"someone-else"_s, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInAccounts, AManagerCannotRenameOrDisableATeacher)
{
    // The teacher belongs to sch1, so the refusal comes from the role and not from a foreign
    // school.
    seedUser(u"t1"_s, {{"uid", "t1"}, {"role", "teacher"}, {"schoolId", "sch1"}, {"schoolIds", QJsonArray{"sch1"}},
                       {"username", "teacher.one"}, {"isActive", true}});
    const DocumentReference teacher = NorvoFirestoreCompat::instance().collection(u"users"_s).doc(u"t1"_s);
    // The two fields are sent separately, so that each has to be refused by itself and neither can
    // hide behind the other.
    for (const QVariantMap &change : {QVariantMap{{u"username"_s, u"renamed"_s}}, QVariantMap{{u"isActive"_s, false}}}) {
        EXPECT_THROW(wait(teacher.set(change, SetOptions{true})), std::exception) << change.firstKey().toStdString();
    }
    const QVariantMap row = stored(u"users"_s, u"t1"_s);
    EXPECT_EQ(row.value(u"username"_s).toString(), u"teacher.one"_s);
    EXPECT_EQ(row.value(u"isActive"_s).toBool(), true);
}
