// The student sign-in account made from the accounts card, against the stand-in: the users row and
// the student's login fields, the credentials dialog, signing in with them, the user-name draw, and
// the refusals of the card and of the backend.
#include "accounts/student_platform_account_service.h"
#include "accounts_fixture.h"
#include "services/firestore/timestamp.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "widget_input.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs the card's _createPlatformAccount on seeded students and checks that the dialog text, the
// student document and the users row agree. A creation that ends in a dialog is started first, the
// dialog is read and closed through closeDialog, and only then is the task waited for; the
// refusals are waited for directly and read from the message bar. drawInOrder makes the drawn
// numbers predictable through a source set on the service class, which TearDown clears again. The
// store tests at the end bypass the card and call the backend procedure themselves, so that its
// own checks are exercised.
class CardPlatformAccount : public AccountsTest
{
protected:
    void TearDown() override
    {
        // The source is set through a static call and outlives the fixture object; left in place,
        // it would feed one test's fixed numbers to the next.
        StudentPlatformAccountService::setNumberSource({});
        AccountsTest::TearDown();
    }

    // Draws in this order, then repeats the last.
    static void drawInOrder(QList<quint32> numbers)
    {
        // The queue is held by shared_ptr so that copies of the callback advance the same list
        // instead of each starting again from the first number.
        auto queue = std::make_shared<QList<quint32>>(std::move(numbers));
        StudentPlatformAccountService::setNumberSource([queue]() -> quint32 {
            // The last number is returned but not removed, so the list never runs empty however
            // often the service draws. It needs at least one number to start with.
            return queue->size() > 1 ? queue->takeFirst() : queue->first();
        });
    }

    // The text of the open dialog of that name once it shows; the dialog is then closed with "تم".
    QString closeDialog(const QString &name)
    {
        QDialog *dialog = nullptr;
        // A dialog that does not appear in time yields an empty string, which then fails the
        // caller's comparison of the text.
        if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(name)) != nullptr; }))
            return {};
        // The text is copied before the tap, because the dialog and its label may be gone once it
        // is closed.
        const QString text = find<QLabel>(dialog, u"platformAccountText"_s)->text();
        auto *done = find<QPushButton>(dialog, u"platformAccountDone"_s);
        EXPECT_EQ(done->text(), u"تم"_s);
        tap(done);
        // Waiting for the dialog to disappear keeps a later lookup by the same name from finding
        // this one.
        EXPECT_TRUE(waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; }));
        return text;
    }

    // Users rows naming the student, read past the client.
    static int usersRowsOf(const QString &studentId)
    {
        // The count uses the service key, so it does not depend on what the signed-in account may
        // read. The cs. filter is JSON containment: a row counts when its data includes this
        // studentId, whatever its document id is. The JSON is percent-encoded because its braces
        // and quotes cannot stand in a URL as they are.
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=path&collection_path=eq.users&data=cs."_s
                 + QString::fromLatin1(QUrl::toPercentEncoding(u"{\"studentId\":\""_s + studentId + u"\"}"_s));
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        return StandIn::http(r).array().size();
    }
};

TEST_F(CardPlatformAccount, CreatesTheAccountTheStudentSignsInWith)
{
    // The class is stored on the student under "grade" but is expected on the users row as
    // "gradeName"; the other school and class fields keep their names.
    seedStudent(u"st1"_s, u"sch1"_s,
                {{"fullName", "علي حسن"}, {"schoolName", "مدرسة النور الأهلية"}, {"gradeId", "g5"}, {"grade", "الخامس"},
                 {"sectionId", "sec1"}, {"sectionName", "أ"}, {"registrationStatus", "active"}});
    StudentAccountCard *card = openCard(u"st1"_s);

    // The coroutine runs at once up to its first suspension and stays pending while the test
    // handles the dialog. It is kept in a variable so that it can be waited for afterwards.
    QCoro::Task<> task = card->_createPlatformAccount();
    const QString text = closeDialog(u"platformAccountCreatedDialog"_s);
    wait(std::move(task));

    // The pattern is anchored at both ends, so extra text in the dialog fails too. Both numbers
    // must have six digits without a leading zero, from 100000 to 999999; the captured values are
    // what the stored records are compared with.
    static const QRegularExpression shape(u"^الطالب: علي حسن\n\nاليوزر: ([1-9][0-9]{5})\nالباسورد: ([1-9][0-9]{5})$"_s);
    const QRegularExpressionMatch match = shape.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const QString username = match.captured(1);
    const QString password = match.captured(2);

    const QVariantMap student = stored(u"students"_s, u"st1"_s);
    const QString uid = student.value(u"userUid"_s).toString();
    // An empty uid stops the test here, as the users row is looked up by it next.
    ASSERT_FALSE(uid.isEmpty());
    EXPECT_EQ(student.value(u"username"_s).toString(), username);
    EXPECT_EQ(student.value(u"platformPassword"_s).toString(), password);
    EXPECT_TRUE(Timestamp::parse(student.value(u"updatedAt"_s).toString()).has_value())
        << student.value(u"updatedAt"_s).toString().toStdString();

    const QVariantMap row = stored(u"users"_s, uid);
    // Only the listed keys are compared, so another field on the row does not fail this test. A
    // new field that matters has to be added to the list.
    const QList<std::pair<QString, QVariant>> expected{
        {u"uid"_s, uid},
        {u"role"_s, u"student"_s},
        {u"fullName"_s, u"علي حسن"_s},
        {u"name"_s, u"علي حسن"_s},
        {u"username"_s, username},
        {u"email"_s, AuthService::usernameToEmail(username)},
        {u"platformPassword"_s, password},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"studentId"_s, u"st1"_s},
        {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور الأهلية"_s},
        {u"gradeId"_s, u"g5"_s},
        {u"gradeName"_s, u"الخامس"_s},
        {u"sectionId"_s, u"sec1"_s},
        {u"sectionName"_s, u"أ"_s},
        {u"registrationStatus"_s, u"active"_s},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(row.value(key), value) << key.toStdString();
    // The creation time differs from run to run, so only its presence is checked.
    EXPECT_TRUE(row.value(u"createdAt"_s).isValid() && !row.value(u"createdAt"_s).isNull());

    // Signing in with the pair read from the dialog proves that the authentication account exists
    // with that password; matching documents alone would not show it. The sign-out first drops the
    // session that created the account.
    wait(AuthService::signOut());
    wait(AuthService::signIn(username, password));
    EXPECT_EQ(currentUid(), uid);
    const auto profile = wait(AuthService::myProfile());
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->value(u"role"_s).toString(), u"student"_s);
}

TEST_F(CardPlatformAccount, AStudentWithoutANameIsCalledStudent)
{
    // An explicit null is needed because seedStudent otherwise supplies a name, such as "طالب
    // st1".
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", QJsonValue::Null}});
    StudentAccountCard *card = openCard(u"st1"_s);
    QCoro::Task<> task = card->_createPlatformAccount();
    EXPECT_TRUE(closeDialog(u"platformAccountCreatedDialog"_s).startsWith(u"الطالب: طالب\n\n"_s));
    wait(std::move(task));
    const QVariantMap row = stored(u"users"_s, stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString());
    EXPECT_EQ(row.value(u"fullName"_s).toString(), u"طالب"_s);
    EXPECT_EQ(row.value(u"name"_s).toString(), u"طالب"_s);
}

TEST_F(CardPlatformAccount, ATakenUserNameIsSkipped)
{
    // This users row already holds the name that the first draw below produces.
    seedUser(u"someone"_s, {{"uid", "someone"}, {"username", "123456"}, {"role", "student"}});
    // A draw becomes a six-digit number by adding 100000. 23456 gives 123456, which is taken;
    // 55555 gives 155555, which is free and becomes the user name; 11111 then gives the password
    // 111111. The order matters, since the user name is settled before the password is drawn.
    drawInOrder({23456, 55555, 11111});
    seedStudent(u"st1"_s, u"sch1"_s);
    StudentAccountCard *card = openCard(u"st1"_s);
    QCoro::Task<> task = card->_createPlatformAccount();
    EXPECT_EQ(closeDialog(u"platformAccountCreatedDialog"_s), u"الطالب: طالب st1\n\nاليوزر: 155555\nالباسورد: 111111"_s);
    wait(std::move(task));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"username"_s).toString(), u"155555"_s);
}

TEST_F(CardPlatformAccount, FortyTakenUserNamesEndTheCreation)
{
    seedUser(u"someone"_s, {{"uid", "someone"}, {"username", "123456"}, {"role", "student"}});
    // With a single number in the list every draw gives 123456, so no attempt can succeed and the
    // creation has to give up by itself.
    drawInOrder({23456});
    seedStudent(u"st1"_s, u"sch1"_s);
    StudentAccountCard *card = openCard(u"st1"_s);
    // No credentials dialog is expected on this path, so the task can be waited for directly.
    wait(card->_createPlatformAccount());
    EXPECT_EQ(barText(), u"تعذر إنشاء حساب الطالب: تعذر توليد يوزر متاح للطالب"_s);
    // The failure must come before anything is stored: the student gets no userUid and no users
    // row names it.
    EXPECT_FALSE(stored(u"students"_s, u"st1"_s).contains(u"userUid"_s));
    EXPECT_EQ(usersRowsOf(u"st1"_s), 0);
}

// One state of the stored login fields and the complete dialog text expected for it. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct ExistingCase
{
    const char *name;
    QJsonObject login;
    QString shown;
};

// GoogleTest finds this through the type's namespace and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const ExistingCase &c, std::ostream *os) { *os << c.name; }

// The fixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in a second one.
class CardExistingAccount : public CardPlatformAccount, public ::testing::WithParamInterface<ExistingCase> {};

// The card was built before the account was made elsewhere: the stored credentials are shown and no
// second account is made.
TEST_P(CardExistingAccount, ShowsTheStoredCredentials)
{
    // The card is opened while the student has no userUid, so it starts from a record without an
    // account.
    seedStudent(u"st1"_s, u"sch1"_s, {{"fullName", "علي حسن"}});
    StudentAccountCard *card = openCard(u"st1"_s);
    QJsonObject fields = GetParam().login;
    fields.insert(u"fullName"_s, u"علي حسن"_s);
    fields.insert(u"userUid"_s, u"made-elsewhere"_s);
    // Seeding the same id again after the card was built leaves the card with an outdated record.
    // The expected text can only appear if the student is read again on the tap.
    seedStudent(u"st1"_s, u"sch1"_s, fields);

    QCoro::Task<> task = card->_createPlatformAccount();
    EXPECT_EQ(closeDialog(u"platformAccountDialog"_s), GetParam().shown);
    wait(std::move(task));
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"userUid"_s).toString(), u"made-elsewhere"_s);
    // The uid "made-elsewhere" was seeded without a users row, so any row found here would come
    // from a second creation.
    EXPECT_EQ(usersRowsOf(u"st1"_s), 0);
}

// The cases cover trimming and missing values: " 654321 " is shown as 654321, an absent password
// as "غير متوفر", and a user name of two spaces counts as absent too.
INSTANTIATE_TEST_SUITE_P(Logins, CardExistingAccount, ::testing::Values(
    ExistingCase{"Both", {{"username", " 654321 "}, {"platformPassword", "112233"}},
                 u"الطالب: علي حسن\n\nاليوزر: 654321\nالباسورد: 112233"_s},
    ExistingCase{"NoPassword", {{"username", "654321"}}, u"الطالب: علي حسن\n\nاليوزر: 654321\nالباسورد: غير متوفر"_s},
    ExistingCase{"NoUserName", {{"platformPassword", "112233"}, {"username", "  "}},
                 u"الطالب: علي حسن\n\nاليوزر: غير متوفر\nالباسورد: 112233"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CardPlatformAccount, ASecondTapWhileCreatingDoesNothing)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    StudentAccountCard *card = openCard(u"st1"_s);
    QCoro::Task<> first = card->_createPlatformAccount();
    // The second call is made while the first is still pending, as a double tap would do.
    QCoro::Task<> second = card->_createPlatformAccount();
    // The second task is waited for before the dialog is closed, so it has to return by itself
    // without depending on the first one finishing.
    wait(std::move(second));
    closeDialog(u"platformAccountCreatedDialog"_s);
    wait(std::move(first));
    EXPECT_EQ(usersRowsOf(u"st1"_s), 1);
    // Checked after the first dialog was closed, so a dialog found here would belong to the second
    // tap.
    EXPECT_EQ(NorvoDialogs::findOpen(u"platformAccountCreatedDialog"_s), nullptr);
}

TEST_F(CardPlatformAccount, AStudentWithoutSchoolGetsNoAccount)
{
    // A record the accounts department cannot read back: the card's own record is used.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The school id is two spaces rather than missing, so a plain test for an empty string would
    // let it through.
    const QVariantMap record{{u"fullName"_s, u"علي"_s}, {u"schoolId"_s, u"  "_s}};
    // The card is built by hand because no student "lost" is seeded; the snapshot pairs a
    // reference to that id with the local record.
    auto *card = new StudentAccountCard(
        QueryDocumentSnapshot(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(u"lost"_s), record),
        SchoolAccountsPage::kAmber, false, investorUid);
    column->addWidget(card);
    show(page);
    wait(card->_createPlatformAccount());
    EXPECT_EQ(barText(), u"الطالب غير مرتبط بمدرسة"_s);
    EXPECT_EQ(usersRowsOf(u"lost"_s), 0);
}

TEST_F(CardPlatformAccount, AManagerCannotCreateAnAccountFromTheCard)
{
    // The manager belongs to the student's own school, so the refusal must come from the role and
    // not from the school.
    makeAccount(u"manager1"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"sch1"}}, {"schoolId", "sch1"}});
    seedStudent(u"st1"_s, u"sch1"_s);
    // The session changes before the card is opened, so both the card and the tap run as the
    // manager.
    signInAs(u"manager1"_s);
    StudentAccountCard *card = openCard(u"st1"_s);
    wait(card->_createPlatformAccount());
    EXPECT_EQ(barText(), u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s);
    EXPECT_FALSE(stored(u"students"_s, u"st1"_s).contains(u"userUid"_s));
}

// The backend stores a student's row for the accounts department only as a sign-in row of a student
// of its own schools, for the account it names.
struct StoreCase
{
    // The change function receives a row built for a valid account and spoils it. It may also
    // replace the uid, which is passed by reference for that reason.
    const char *name;
    std::function<void(QVariantMap &row, QString &uid, const QString &investorUid)> change;
};

void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }

class StudentAccountStore : public CardPlatformAccount, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StudentAccountStore, RefusesAnythingButAStudentsOwnRow)
{
    seedStudent(u"st1"_s, u"sch1"_s);
    // This student exists at a school other than st1's, for the case that points the row at it.
    seedStudent(u"far"_s, u"sch9"_s);
    const QString email = AuthService::usernameToEmail(u"246810"_s);
    // The sign-in account is created for real, so the uid, email and password in the row match it
    // until the case changes something.
    QString uid = account(email, u"135790"_s);
    QVariantMap row = StudentPlatformAccountService::usersDocument(uid, u"st1"_s, stored(u"students"_s, u"st1"_s),
                                                                   u"246810"_s, email, u"135790"_s, NorvoClock::isoNow());
    GetParam().change(row, uid, investorUid);
    // Read after the change, because the case may have switched the uid. Comparing with this copy
    // covers both an account that has no row yet and one whose existing row must survive.
    const QVariantMap before = stored(u"users"_s, uid);

    // The procedure is called directly, so the card's own checks cannot be what refuses the row.
    EXPECT_FALSE(backendErrorOf(NorvoBackend::instance().rest().rpc(u"norvo_store_student_account_v1"_s,
                                                                   {{u"p_uid"_s, uid}, {u"p_data"_s, row}}))
                     .isEmpty());
    EXPECT_EQ(stored(u"users"_s, uid), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, StudentAccountStore, ::testing::Values(
    StoreCase{"AnotherRole", [](QVariantMap &row, QString &, const QString &) { row.insert(u"role"_s, u"manager"_s); }},
    StoreCase{"AnExtraField", [](QVariantMap &row, QString &, const QString &) { row.insert(u"appRole"_s, u"x"_s); }},
    StoreCase{"AStudentOfAnotherSchool",
              [](QVariantMap &row, QString &, const QString &) {
                  // Student and school are changed together, so the row still agrees with the
                  // record of "far" and only the school itself is out of bounds.
                  row.insert(u"studentId"_s, u"far"_s);
                  row.insert(u"schoolId"_s, u"sch9"_s);
              }},
    StoreCase{"AnotherPassword",
              [](QVariantMap &row, QString &, const QString &) { row.insert(u"platformPassword"_s, u"999999"_s); }},
    StoreCase{"ASomebodyElsesAccount",
              [](QVariantMap &row, QString &uid, const QString &investor) {
                  // The accounts department's own account, whose password it knows.
                  uid = investor;
                  // The uid, user name, email and password all belong to the same account, so the
                  // row is consistent in itself; what remains wrong is that the account is not a
                  // student's.
                  row.insert(u"uid"_s, investor);
                  row.insert(u"username"_s, u"accounts1"_s);
                  row.insert(u"email"_s, AuthService::usernameToEmail(u"accounts1"_s));
                  row.insert(u"platformPassword"_s, u"accounts-pass-1"_s);
              }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CardPlatformAccount, OnlyTheAccountsDepartmentStoresAStudentsRow)
{
    // The teacher is at the student's school, which leaves the role as the difference from the
    // accounts department.
    makeAccount(u"teacher1"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"sch1"}}, {"schoolId", "sch1"}});
    seedStudent(u"st1"_s, u"sch1"_s);
    const QString email = AuthService::usernameToEmail(u"246810"_s);
    const QString uid = account(email, u"135790"_s);
    const QVariantMap row = StudentPlatformAccountService::usersDocument(
        uid, u"st1"_s, stored(u"students"_s, u"st1"_s), u"246810"_s, email, u"135790"_s, NorvoClock::isoNow());
    // The account and the row are prepared before the session changes, so only the store call runs
    // as the teacher.
    signInAs(u"teacher1"_s);
    EXPECT_FALSE(backendErrorOf(NorvoBackend::instance().rest().rpc(u"norvo_store_student_account_v1"_s,
                                                                   {{u"p_uid"_s, uid}, {u"p_data"_s, row}}))
                     .isEmpty());
    // A refused call must leave no row behind, not even a partial one.
    EXPECT_TRUE(stored(u"users"_s, uid).isEmpty());
}

} // namespace
