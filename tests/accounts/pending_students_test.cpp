/*
 * Drives adding, editing, deleting and restoring pending students through the real page and card,
 * then checks the records left in the test backend. A test seeds documents, opens the page or
 * card, starts a member coroutine, and answers its dialogs by object name while that coroutine is
 * suspended. The message bar tells how the operation ended, and its shared flag tells when it is
 * over, so stored records are read after the flag turns true. Parameterised suites feed case
 * tables through one test body; a few tests call the service or the document store directly to
 * check limits and access rules below the screen.
 */
#include "accounts/pending_student_service.h"
#include "accounts/school_accounts_service.h"
#include "accounts_fixture.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The accounts department's pending students at the stand-in: member operations run while the
// test answers their dialogs.
class PendingStudentsTest : public AccountsTest
{
protected:
    // Starts an operation; the flag turns true when it has finished.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        // Returns before the operation is over: a coroutine that opens a dialog stays suspended
        // until the test answers it, so the caller keeps the flag and passes it to finishes()
        // later.
        return running.start(std::move(task));
    }

    // The message bar can change before the coroutine has returned, so tests assert this before
    // they read the stored records. A dialog left unanswered keeps the flag false, which is why
    // refused forms are cancelled first.
    bool finishes(const std::shared_ptr<bool> &done) { return waitUntil([&] { return *done; }); }

    // Waits for a dialog that an already started operation is about to open. The result is null
    // when none appeared, so callers check it before touching any widget.
    QDialog *dialog(const QString &name)
    {
        QDialog *found = nullptr;
        // The lambda stores what it finds as well as testing it, so the pointer returned below is
        // the one that ended the wait and no second lookup is needed.
        waitUntil([&] { return (found = NorvoDialogs::findOpen(name)) != nullptr; });
        return found;
    }

    bool closed(const QString &name)
    {
        return waitUntil([&] { return NorvoDialogs::findOpen(name) == nullptr; });
    }

    // The three object names are the contract with the add form; renaming a widget there breaks
    // this helper. The address goes in as plain text because its box is a multi-line one.
    static void fill(QDialog *form, const QString &name, const QString &phone, const QString &address)
    {
        find<QLineEdit>(form, u"pendingStudentName"_s)->setText(name);
        find<QLineEdit>(form, u"pendingStudentPhone"_s)->setText(phone);
        find<QPlainTextEdit>(form, u"pendingStudentAddress"_s)->setPlainText(address);
    }

    // QPushButton::click() emits its signal synchronously, so directly connected slots have run by
    // the time this returns. A disabled button would ignore it.
    static void click(QDialog *form, const QString &button) { find<QPushButton>(form, button)->click(); }

    // The text of the message bar once it is the expected one (the last one shown otherwise).
    QString barBecomes(const QString &expected)
    {
        // The result of the wait is dropped on purpose: callers compare the returned text, so a
        // message that never came shows up as a readable mismatch instead of a bare false.
        waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == expected; });
        return NorvoSnackBar::currentText(window.get());
    }

    // Adds through the screen's dialog; the dialog's answer is left to the caller's checks.
    std::shared_ptr<bool> addThroughDialog(SchoolAccountsPage *page, const QString &grade, const QString &name,
                                           const QString &phone, const QString &address)
    {
        // The operation has to be running before the dialog can be looked for, since it is the
        // operation that opens it. The steps then go in order: wait for the form, fill it, submit
        // it.
        auto done = start(page->_addPendingStudent(grade));
        QDialog *form = dialog(u"pendingStudentDialog"_s);
        // GoogleTest's ASSERT macros need a function returning void, so a missing form is recorded
        // here and the early return below prevents the null pointer from being used.
        EXPECT_NE(form, nullptr);
        if (!form)
            return done;
        fill(form, name, phone, address);
        click(form, u"pendingStudentSubmit"_s);
        return done;
    }

    // Reads the stored student rows over HTTP instead of asking the page, so the tests see what
    // was really written. Soft-deleted students are included, because no filter on isDeleted is
    // applied.
    static QList<QVariantMap> schoolStudents(const QString &schoolId = u"sch1"_s)
    {
        QList<QVariantMap> found;
        // The lambda is called on the spot so that the request can be built field by field while
        // the result stays const.
        const StandIn::HttpResult result = [&] {
            StandIn::Request r;
            r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq.students"_s;
            // The service key is sent in both places, so the check does not depend on the rights
            // of whichever account the test has signed in.
            r.apiKey = StandIn::env().serviceKey;
            r.bearer = StandIn::env().serviceKey;
            return StandIn::http(r);
        }();
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            QVariantMap data = row.toMap().value(u"data"_s).toMap();
            // The query returns students of all schools and the school is picked here. A student
            // seeded at sch2 therefore does not count towards sch1.
            if (data.value(u"schoolId"_s).toString() != schoolId)
                continue;
            // The document id is a separate column, not part of the data, so it is added under a
            // key of its own.
            data.insert(u"_id"_s, row.toMap().value(u"document_id"_s));
            found << data;
        }
        return found;
    }

    // Looks among the students of sch1 and compares the name exactly, without any normalising, so
    // callers pass the cleaned spelling. The result is an empty map when nobody matches. Each call
    // fetches the rows again.
    static QVariantMap studentNamed(const QString &name)
    {
        for (const QVariantMap &student : schoolStudents())
            if (student.value(u"fullName"_s).toString() == name)
                return student;
        return {};
    }

    // Defines a grade at sch1. The edit tests seed the grades they select, because the form's
    // grade box accepts a stored grade only if it is among the defined ones.
    static void seedGrade(const QString &id, const QString &name)
    {
        seedDocument(u"grades"_s, id, {{"schoolId", "sch1"}, {"name", name}, {"isGradeHeader", true}});
    }

    // A student's sign-in account (users row) at the school.
    void seedStudentAccount(const QString &uid, const QString &studentId, QJsonObject fields = {})
    {
        // These fields overwrite whatever the caller passed, so the account always points to the
        // given student and has the student role. The argument is a copy, so the caller's object
        // is untouched.
        fields.insert(u"uid"_s, uid);
        fields.insert(u"role"_s, u"student"_s);
        fields.insert(u"studentId"_s, studentId);
        // School and active state are defaults, not fixed values: a test can pass sch9 for an
        // account elsewhere, or isActive false for one that a deletion switched off.
        if (!fields.contains(u"schoolId"_s))
            fields.insert(u"schoolId"_s, u"sch1"_s);
        if (!fields.contains(u"isActive"_s))
            fields.insert(u"isActive"_s, true);
        fields.insert(u"username"_s, uid);
        seedUser(uid, fields);
    }

    // One runner serves all operations of a test, including several in a row. As a member of the
    // derived fixture it is destroyed before the members of AccountsTest.
    TaskWait::Runner running;
};

// ---- Adding ---------------------------------------------------------------------------------

struct DuplicateCase
{
    // Becomes the last part of the test's name, so it must be unique within its suite and made of
    // characters GoogleTest accepts there, such as letters and digits.
    const char *label;
    QJsonObject existing; // fields of a student already at a school
    QString existingSchool;
    // Kept exactly as a user would type it, with stray spaces and other spellings; the test
    // applies cleanName() itself where it needs the stored form.
    QString typedName;
    bool refused;
};

// Joins the fixture's helpers with GoogleTest's parameter access, which TEST_P needs. The other
// parameterised classes below follow the same pattern, one per case struct.
class PendingStudentDuplicates : public PendingStudentsTest, public ::testing::WithParamInterface<DuplicateCase> {};

// One student exists already and a second is added to the same first grade. A case marked refused
// must leave the count as it was; the others must raise it by exactly one.
TEST_P(PendingStudentDuplicates, RefusesTheSameNameInTheSameGradeOnly)
{
    const DuplicateCase &c = GetParam();
    seedStudent(u"old"_s, c.existingSchool, c.existing);
    auto *page = openAccounts();
    // Taken after seeding, so it is 1 when the existing student is at sch1, even if soft-deleted,
    // and 0 when that student is at sch2. The checks compare against it instead of a fixed number.
    const int before = int(schoolStudents().size());

    // The phone is left empty and the accepted cases still go through, so the phone is optional
    // while name and address are not.
    auto done = addThroughDialog(page, u"الأول"_s, c.typedName, u""_s, u"البصرة"_s);
    if (c.refused) {
        EXPECT_EQ(barBecomes(u"هذا الطالب موجود مسبقاً في نفس الصف"_s), u"هذا الطالب موجود مسبقاً في نفس الصف"_s);
        // The form comes back with what was typed.
        QDialog *again = dialog(u"pendingStudentDialog"_s);
        // After a refusal the operation is not over: it waits for the form again. Without the
        // cancel below, finishes() would never see the flag turn true.
        ASSERT_NE(again, nullptr);
        // The name returns in cleaned form, so the spaces typed around and inside it are not
        // expected back.
        EXPECT_EQ(find<QLineEdit>(again, u"pendingStudentName"_s)->text(), PendingStudentService::cleanName(c.typedName));
        EXPECT_EQ(find<QPlainTextEdit>(again, u"pendingStudentAddress"_s)->toPlainText(), u"البصرة"_s);
        click(again, u"pendingStudentCancel"_s);
        ASSERT_TRUE(finishes(done));
        EXPECT_EQ(int(schoolStudents().size()), before);
    } else {
        ASSERT_TRUE(finishes(done));
        EXPECT_EQ(int(schoolStudents().size()), before + 1);
        EXPECT_FALSE(studentNamed(PendingStudentService::cleanName(c.typedName)).isEmpty());
    }
}

// The first four cases are duplicates despite differing hamza forms, spacing or vowel marks, in
// the name or in the grade, and also when the grade is found under "grade" instead of "gradeName".
// The last three show what makes the same name acceptable: another grade, a soft-deleted namesake,
// or another school. For the soft-deleted one the count goes from 1 to 2.
INSTANTIATE_TEST_SUITE_P(
    Names, PendingStudentDuplicates,
    ::testing::Values(
        DuplicateCase{"hamzaAndSpacing", {{"fullName", "أحمد علي"}, {"gradeName", "الأول"}}, u"sch1"_s,
                      u"  احمد    علي "_s, true},
        DuplicateCase{"vowelMarks", {{"fullName", "مُحَمَّد جاسم"}, {"gradeName", "الأول"}}, u"sch1"_s,
                      u"محمد جاسم"_s, true},
        DuplicateCase{"gradeWrittenWithHamzaForms", {{"fullName", "زينب كريم"}, {"gradeName", "الاول"}}, u"sch1"_s,
                      u"زينب كريم"_s, true},
        DuplicateCase{"gradeKeptInTheOlderField", {{"fullName", "زينب كريم"}, {"grade", "الأول"}}, u"sch1"_s,
                      u"زينب كريم"_s, true},
        DuplicateCase{"anotherGrade", {{"fullName", "أحمد علي"}, {"gradeName", "الثاني"}}, u"sch1"_s,
                      u"أحمد علي"_s, false},
        DuplicateCase{"deletedStudent",
                      {{"fullName", "أحمد علي"}, {"gradeName", "الأول"}, {"isDeleted", true}}, u"sch1"_s,
                      u"أحمد علي"_s, false},
        DuplicateCase{"anotherSchool", {{"fullName", "أحمد علي"}, {"gradeName", "الأول"}}, u"sch2"_s,
                      u"أحمد علي"_s, false}),
    [](const auto &info) { return std::string(info.param.label); });

struct PendingFeeCase
{
    const char *label;
    std::optional<QJsonObject> byGrade; // tuitionByGrade; nothing: no payment settings at all
    // The fee the new student should carry. Zero stands for no approved fee and also selects the
    // expected message and fee source in the test.
    double fee;
};

class PendingStudentFees : public PendingStudentsTest, public ::testing::WithParamInterface<PendingFeeCase> {};

// The fee is not typed in the form; it comes from the school's tuitionByGrade entry for the
// student's grade. A usable amount is copied to the student, anything else leaves the fee at 0 and
// the source "unset".
TEST_P(PendingStudentFees, NewStudentTakesTheGradesApprovedFeeOrStaysUnset)
{
    const PendingFeeCase &c = GetParam();
    // Without a value no settings document is seeded at all, which differs from settings that lack
    // the grade. Both must end with an unset fee.
    if (c.byGrade)
        seedSchedule(u"sch1"_s, {{"tuitionByGrade", *c.byGrade}});
    auto *page = openAccounts();
    auto done = addThroughDialog(page, u"الأول"_s, u"سارة خالد"_s, u""_s, u"البصرة"_s);
    // The confirmation mentions the approved fee only when one was applied, so the text is tied to
    // the same condition as the stored fee source.
    const QString expected = c.fee > 0 ? u"تمت إضافة سارة خالد بالقسط المعتمد وإرساله لطلبات المدير"_s
                                       : u"تمت إضافة سارة خالد وإرساله لطلبات المدير"_s;
    EXPECT_EQ(barBecomes(expected), expected);
    ASSERT_TRUE(finishes(done));
    const QVariantMap student = studentNamed(u"سارة خالد"_s);
    EXPECT_DOUBLE_EQ(student.value(u"tuitionFee"_s).toDouble(), c.fee);
    // Nothing has been paid yet, so the remaining amount starts equal to the fee: 500000 gives
    // 500000, and an unset fee gives 0.
    EXPECT_DOUBLE_EQ(student.value(u"tuitionRemaining"_s).toDouble(), c.fee);
    EXPECT_EQ(student.value(u"tuitionFeeSource"_s).toString(), c.fee > 0 ? u"grade_default"_s : u"unset"_s);
}

// An amount may be stored as a number or as text, so "750000" counts as 750000, and the grade key
// matches across hamza forms. Zero, -5, text that is no number, a schedule with just another
// grade, and missing settings all come out as 0, which means that a negative entry is never stored
// as a fee.
INSTANTIATE_TEST_SUITE_P(
    Schedules, PendingStudentFees,
    ::testing::Values(PendingFeeCase{"number", QJsonObject{{"الأول", 500000}, {"الثاني", 600000}}, 500000},
                      PendingFeeCase{"text", QJsonObject{{"الأول", "750000"}}, 750000},
                      PendingFeeCase{"keyWithOtherHamzaForm", QJsonObject{{"الاول", 450000}}, 450000},
                      PendingFeeCase{"zero", QJsonObject{{"الأول", 0}}, 0},
                      PendingFeeCase{"negative", QJsonObject{{"الأول", -5}}, 0},
                      PendingFeeCase{"notANumber", QJsonObject{{"الأول", "غير محدد"}}, 0},
                      PendingFeeCase{"otherGradeOnly", QJsonObject{{"الثاني", 600000}}, 0},
                      PendingFeeCase{"noSettings", std::nullopt, 0}),
    [](const auto &info) { return std::string(info.param.label); });

// Checks the whole record of an added student, because the manager's side and the accounts read
// their state from these fields. The inputs carry extra blanks to show the cleaning: a tab between
// two spaces inside the name becomes one space, and phone and address lose their outer spaces.
TEST_F(PendingStudentsTest, NewStudentRecordIsHandedToTheManagerWithAnOpenAccount)
{
    seedSchedule(u"sch1"_s, {{"tuitionByGrade", QJsonObject{{"الأول", 500000}}}});
    auto *page = openAccounts();
    auto done = addThroughDialog(page, u"الأول"_s, u"  سارة \t خالد  "_s, u" 07701234567 "_s, u"  البصرة - الجزائر "_s);
    ASSERT_TRUE(finishes(done));

    const QVariantMap s = studentNamed(u"سارة خالد"_s);
    ASSERT_FALSE(s.isEmpty());
    // Name and grade are each written under two keys with the same value. The empty section
    // fields, the pending approval status and pendingManagerAssignment together mark a student not
    // yet placed in a class.
    const QVariantMap expected{
        {u"fullName"_s, u"سارة خالد"_s}, {u"name"_s, u"سارة خالد"_s}, {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور الأهلية"_s}, {u"gradeName"_s, u"الأول"_s}, {u"grade"_s, u"الأول"_s},
        {u"sectionId"_s, u""_s}, {u"sectionName"_s, u""_s}, {u"guardianPhone"_s, u"07701234567"_s},
        {u"address"_s, u"البصرة - الجزائر"_s}, {u"isActive"_s, true}, {u"isDeleted"_s, false},
        {u"registrationStatus"_s, u"pending_manager"_s}, {u"managerApprovalStatus"_s, u"pending"_s},
        {u"pendingManagerAssignment"_s, true}, {u"createdFrom"_s, u"accounts"_s}, {u"createdByRole"_s, u"investor"_s},
        {u"createdByUid"_s, investorUid}, {u"createdByName"_s, u"قسم الحسابات"_s},
        {u"tuitionFeeSource"_s, u"grade_default"_s}, {u"tuitionFeeGrade"_s, u"الأول"_s},
        {u"tuitionDiscountEnabled"_s, false},
    };
    // The key is streamed into the failure message, since the loop's line alone would not tell
    // which field differs.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(s.value(it.key()), it.value()) << it.key().toStdString();
    // Amounts are compared as doubles so that it does not matter whether the JSON number comes
    // back as an integer or a floating value.
    for (const QString &key : {u"tuitionPaid"_s, u"tuitionDiscountBaseAmount"_s, u"tuitionDiscountAppliedAmount"_s})
        EXPECT_EQ(s.value(key).toDouble(), 0.0) << key.toStdString();
    EXPECT_EQ(s.value(u"tuitionFee"_s).toDouble(), 500000.0);
    // The time is set during the operation, so its value cannot be predicted; the check is that it
    // parses as an ISO date and time. An empty or absent string would give an invalid QDateTime.
    for (const QString &key : {u"createdAt"_s, u"updatedAt"_s, u"tuitionUpdatedAt"_s})
        EXPECT_TRUE(QDateTime::fromString(s.value(key).toString(), Qt::ISODateWithMs).isValid()) << key.toStdString();
    // Waiting for the manager, as the accounts and the manager's lists read it.
    EXPECT_TRUE(SchoolAccountsService::_isPendingStudent(s));
    EXPECT_FALSE(SchoolAccountsService::_isReturnedStudent(s));
}

struct MissingFieldCase
{
    const char *label;
    QString name;
    QString address;
    QString message;
};

class PendingStudentMissingFields : public PendingStudentsTest,
                                    public ::testing::WithParamInterface<MissingFieldCase> {};

// A required field made of blanks alone counts as missing. The form must stay on screen with the
// other entries intact, and no student may be written.
TEST_P(PendingStudentMissingFields, KeepTheFormOpenAndWriteNothing)
{
    const MissingFieldCase &c = GetParam();
    auto *page = openAccounts();
    auto done = addThroughDialog(page, u"الأول"_s, c.name, u"0770"_s, c.address);
    EXPECT_EQ(barBecomes(c.message), c.message);
    // Looked up without waiting, because the form is expected to be still open when the message
    // appears.
    QDialog *form = NorvoDialogs::findOpen(u"pendingStudentDialog"_s);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(find<QLineEdit>(form, u"pendingStudentPhone"_s)->text(), u"0770"_s);
    click(form, u"pendingStudentCancel"_s);
    ASSERT_TRUE(finishes(done));
    // No student was seeded in this test, so an empty list proves that the refused submit wrote
    // nothing.
    EXPECT_TRUE(schoolStudents().isEmpty());
}

// Both values are non-empty strings that hold only white space, including a line break in the
// address, so a plain emptiness test in the form would let them through.
INSTANTIATE_TEST_SUITE_P(Fields, PendingStudentMissingFields,
                         ::testing::Values(MissingFieldCase{"blankName", u"   "_s, u"البصرة"_s, u"اكتب اسم الطالب"_s},
                                           MissingFieldCase{"blankAddress", u"سارة"_s, u" \n "_s,
                                                            u"اكتب عنوان الطالب"_s}),
                         [](const auto &info) { return std::string(info.param.label); });

// The form's name box takes no more than a school needs, and the service refuses a longer name
// from any caller before it writes anything.
TEST_F(PendingStudentsTest, ANameLongerThanASchoolNeedsIsRefusedAndWritesNothing)
{
    auto *page = openAccounts();
    auto done = start(page->_addPendingStudent(u"الأول"_s));
    QDialog *form = dialog(u"pendingStudentDialog"_s);
    ASSERT_NE(form, nullptr);
    auto *name = find<QLineEdit>(form, u"pendingStudentName"_s);
    // Setting text from code is also cut at a QLineEdit's maximum length, so 150 letters become
    // 100. That hides longer names from the service, which is why the service is called directly
    // further down.
    name->setText(QString(u"ب"_s).repeated(150));
    EXPECT_EQ(name->text().size(), 100);
    click(form, u"pendingStudentCancel"_s);
    ASSERT_TRUE(finishes(done));

    // The values are positional: school id, school name, grade, name, phone, address. Reordering
    // the struct's members would silently put them in the wrong fields, since all are strings.
    PendingStudentService::NewStudent student{u"sch1"_s, u"مدرسة النور الأهلية"_s, u"الأول"_s,
                                              QString(u"ب"_s).repeated(101), u"0770"_s, u"البصرة"_s};
    try {
        wait(PendingStudentService::add(student));
        // Reached only when add() did not throw, which makes a missing refusal a failure instead
        // of a silent pass. Errors of another type are not caught here and fail the test too.
        ADD_FAILURE() << "no refusal";
    } catch (const NorvoError &error) {
        EXPECT_EQ(error.message(), u"الاسم طويل جداً، الحد الأقصى 100 حرف"_s);
    }
    EXPECT_TRUE(schoolStudents().isEmpty());
    // Checks both sides of the limit with the same record: 101 letters are refused and 100 are
    // accepted. The empty list just before shows that the student counted afterwards comes from
    // this second call.
    student.name = QString(u"ب"_s).repeated(100);
    wait(PendingStudentService::add(student));
    EXPECT_EQ(schoolStudents().size(), 1);
}

// On a read-only screen both operations must end by themselves. No dialog is answered here, so
// reaching the finished flag already shows that neither waited for input.
TEST_F(PendingStudentsTest, ReadOnlyScreenAddsAndEditsNothing)
{
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "pending_manager"}, {"gradeName", "الأول"}});
    auto *page = openAccounts(u"sch1"_s, u"مدرسة النور الأهلية"_s, true);
    auto added = start(page->_addPendingStudent(u"الأول"_s));
    ASSERT_TRUE(finishes(added));
    auto edited = start(page->_editPendingStudent(studentDocument(u"p1"_s)));
    ASSERT_TRUE(finishes(edited));
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentDialog"_s), nullptr);
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentEditDialog"_s), nullptr);
}

// ---- Editing --------------------------------------------------------------------------------

struct EditCase
{
    const char *label;
    // Holds just the fields that differ between cases; the test adds the name, grade, address and
    // fee that they share.
    QJsonObject student;
    QString newGrade;
    double fee;         // tuitionFee after the save
    QString feeSource;  // tuitionFeeSource after the save
    QString feeGrade;   // tuitionFeeGrade after the save
    // True for a student the manager sent back. It decides the expected note, button text, message
    // and approval fields, while the fee rules are the same for both kinds.
    bool returned;
};

class PendingStudentEdits : public PendingStudentsTest, public ::testing::WithParamInterface<EditCase> {};

// Every case starts in the first grade with a fee of 500000 and is saved with a new name. Moving
// to another grade may change the fee, but not once something was paid or the fee was set by hand.
TEST_P(PendingStudentEdits, SaveTheFormAndRepriceOnlyAnUnpaidDefaultFee)
{
    const EditCase &c = GetParam();
    seedGrade(u"g1"_s, u"الأول"_s);
    seedGrade(u"g2"_s, u"الثاني"_s);
    seedGrade(u"g3"_s, u"الثالث"_s);
    // The third grade is defined but has no entry here, so moving a student there leaves no
    // approved fee and gives 0 with source "unset".
    seedSchedule(u"sch1"_s, {{"tuitionByGrade", QJsonObject{{"الأول", 500000}, {"الثاني", 900000}}}});
    QJsonObject fields = c.student;
    fields.insert(u"fullName"_s, u"سارة خالد"_s);
    fields.insert(u"gradeName"_s, u"الأول"_s);
    fields.insert(u"address"_s, u"البصرة"_s);
    fields.insert(u"tuitionFee"_s, 500000);
    fields.insert(u"tuitionFeeGrade"_s, u"الأول"_s);
    fields.insert(u"tuitionRemaining"_s, 500000);
    seedStudent(u"p1"_s, u"sch1"_s, fields);
    // The sign-in account holds its own copy of name and grade, so the save has to update it as
    // well; otherwise the account would show the old ones.
    seedStudentAccount(u"login-p1"_s, u"p1"_s, {{"fullName", "سارة خالد"}, {"gradeName", "الأول"}});
    // Read back from the store and not taken from the seeded object, so that the later comparison
    // is between two values in the same form.
    const QVariantMap before = stored(u"students"_s, u"p1"_s);

    auto *page = openAccounts();
    auto done = start(page->_editPendingStudent(studentDocument(u"p1"_s)));
    QDialog *form = dialog(u"pendingStudentEditDialog"_s);
    ASSERT_NE(form, nullptr);
    // The note widget exists only for returned students, so its presence is compared with the flag
    // instead of its text.
    EXPECT_EQ(find<QLabel>(form, u"pendingStudentReturnNote"_s) != nullptr, c.returned);
    auto *grade = find<QComboBox>(form, u"pendingStudentGrade"_s);
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(grade->currentText(), u"الأول"_s);
    EXPECT_EQ(find<QPushButton>(form, u"pendingStudentSubmit"_s)->text(),
              c.returned ? u"حفظ وإعادة إرسال"_s : u"حفظ التعديل"_s);
    find<QLineEdit>(form, u"pendingStudentName"_s)->setText(u"سارة  خالد حسن"_s);
    // Choosing by text works only for an entry in the list; on a non-editable combo box an unknown
    // text would leave the selection unchanged.
    grade->setCurrentText(c.newGrade);
    click(form, u"pendingStudentSubmit"_s);
    const QString message = c.returned ? u"تم تعديل الطالب وإعادة إرساله للمدير"_s : u"تم حفظ تعديل الطالب المعلّق"_s;
    EXPECT_EQ(barBecomes(message), message);
    ASSERT_TRUE(finishes(done));

    const QVariantMap after = stored(u"students"_s, u"p1"_s);
    EXPECT_EQ(after.value(u"fullName"_s).toString(), u"سارة خالد حسن"_s);
    EXPECT_EQ(after.value(u"gradeName"_s).toString(), c.newGrade);
    EXPECT_EQ(after.value(u"grade"_s).toString(), c.newGrade);
    EXPECT_DOUBLE_EQ(after.value(u"tuitionFee"_s).toDouble(), c.fee);
    EXPECT_EQ(after.value(u"tuitionFeeSource"_s).toString(), c.feeSource);
    EXPECT_EQ(after.value(u"tuitionFeeGrade"_s).toString(), c.feeGrade);
    // tuitionUpdatedAt is written only when the fee was worked out again. A fee grade other than
    // the first is the sign of that: it is true for the move to 900000 and false for the paid
    // student, whose fee grade stays behind.
    EXPECT_EQ(after.contains(u"tuitionUpdatedAt"_s), c.feeGrade != u"الأول"_s);
    // When the fee was kept, the remaining amount must be untouched as well, even for the student
    // with 1000 paid.
    if (c.feeGrade == u"الأول"_s)
        EXPECT_EQ(after.value(u"tuitionRemaining"_s), before.value(u"tuitionRemaining"_s));
    EXPECT_EQ(after.value(u"registrationStatus"_s).toString(), u"pending_manager"_s);
    // Saving a returned student also sends it back: approval is pending again, the manager's
    // reason is emptied and resubmittedAt is set. An ordinary edit must not leave that time stamp.
    if (c.returned) {
        EXPECT_EQ(after.value(u"managerApprovalStatus"_s).toString(), u"pending"_s);
        EXPECT_EQ(after.value(u"pendingManagerAssignment"_s), QVariant(true));
        EXPECT_EQ(after.value(u"managerReturnReason"_s).toString(), u""_s);
        EXPECT_TRUE(after.contains(u"resubmittedAt"_s));
    } else {
        EXPECT_FALSE(after.contains(u"resubmittedAt"_s));
    }
    const QVariantMap login = stored(u"users"_s, u"login-p1"_s);
    EXPECT_EQ(login.value(u"fullName"_s).toString(), u"سارة خالد حسن"_s);
    EXPECT_EQ(login.value(u"name"_s).toString(), u"سارة خالد حسن"_s);
    EXPECT_EQ(login.value(u"gradeName"_s).toString(), c.newGrade);
}

// A default fee follows the grade from 500000 to 900000, and a fee with source "unset" is also
// worked out again, giving 0 in the third grade. A payment of 1000 or a manual source freezes
// amount, source and fee grade although the student's grade still changes. The returned student is
// priced like any unpaid one.
INSTANTIATE_TEST_SUITE_P(
    Students, PendingStudentEdits,
    ::testing::Values(
        EditCase{"sameGrade", {{"registrationStatus", "pending_manager"}, {"tuitionFeeSource", "grade_default"}},
                 u"الأول"_s, 500000, u"grade_default"_s, u"الأول"_s, false},
        EditCase{"newGradeWithFee", {{"registrationStatus", "pending_manager"}, {"tuitionFeeSource", "grade_default"}},
                 u"الثاني"_s, 900000, u"grade_default"_s, u"الثاني"_s, false},
        EditCase{"newGradeWithoutFee", {{"registrationStatus", "pending_manager"}, {"tuitionFeeSource", "unset"}},
                 u"الثالث"_s, 0, u"unset"_s, u"الثالث"_s, false},
        EditCase{"paidStudentKeepsItsFee",
                 {{"registrationStatus", "pending_manager"}, {"tuitionFeeSource", "grade_default"}, {"tuitionPaid", 1000}},
                 u"الثاني"_s, 500000, u"grade_default"_s, u"الأول"_s, false},
        EditCase{"manualFeeStays", {{"registrationStatus", "pending_manager"}, {"tuitionFeeSource", "manual"}},
                 u"الثاني"_s, 500000, u"manual"_s, u"الأول"_s, false},
        EditCase{"returnedIsResubmitted",
                 {{"registrationStatus", "returned_to_accounts"}, {"managerApprovalStatus", "returned"},
                  {"pendingManagerAssignment", false}, {"managerReturnReason", "الاسم غير مكتمل"},
                  {"tuitionFeeSource", "grade_default"}},
                 u"الثاني"_s, 900000, u"grade_default"_s, u"الثاني"_s, true}),
    [](const auto &info) { return std::string(info.param.label); });

// The status and the reason are stored with blanks around them. The form must still recognise the
// returned state and show the reason trimmed behind its prefix.
TEST_F(PendingStudentsTest, ReturnedStudentShowsTheManagersReason)
{
    seedGrade(u"g1"_s, u"الأول"_s);
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", " returned_to_accounts "}, {"gradeName", "الأول"},
                                     {"managerReturnReason", "  الاسم غير مكتمل "}, {"address", "البصرة"}});
    auto *page = openAccounts();
    auto done = start(page->_editPendingStudent(studentDocument(u"p1"_s)));
    QDialog *form = dialog(u"pendingStudentEditDialog"_s);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), u"تعديل وإعادة إرسال للمدير"_s);
    EXPECT_EQ(shownText(form, u"pendingStudentReturnNote"_s), u"ملاحظة المدير: الاسم غير مكتمل"_s);
    click(form, u"pendingStudentCancel"_s);
    ASSERT_TRUE(finishes(done));
    // The status still has its blanks after a cancel, so opening the form neither normalises nor
    // saves anything.
    EXPECT_EQ(stored(u"students"_s, u"p1"_s).value(u"registrationStatus"_s).toString(), u" returned_to_accounts "_s);
}

// A student whose stored grade is no longer defined must not be saved with a grade the user never
// picked, so the form starts without a selection and insists on one.
TEST_F(PendingStudentsTest, GradeOutsideTheDefinedOnesMustBeChosen)
{
    seedGrade(u"g1"_s, u"الأول"_s);
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "pending_manager"}, {"gradeName", "صف قديم"},
                                     {"address", "البصرة"}});
    auto *page = openAccounts();
    auto done = start(page->_editPendingStudent(studentDocument(u"p1"_s)));
    QDialog *form = dialog(u"pendingStudentEditDialog"_s);
    ASSERT_NE(form, nullptr);
    auto *grade = find<QComboBox>(form, u"pendingStudentGrade"_s);
    // Minus one is Qt's index for no selection. Falling back to the first entry would quietly move
    // the student.
    EXPECT_EQ(grade->currentIndex(), -1);
    click(form, u"pendingStudentSubmit"_s);
    EXPECT_EQ(barBecomes(u"اختر الصف"_s), u"اختر الصف"_s);
    // The same form has to stay open, because the grade pointer taken above is used again below; a
    // rebuilt form would leave it dangling.
    ASSERT_NE(NorvoDialogs::findOpen(u"pendingStudentEditDialog"_s), nullptr);
    grade->setCurrentText(u"الأول"_s);
    click(form, u"pendingStudentSubmit"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(stored(u"students"_s, u"p1"_s).value(u"gradeName"_s).toString(), u"الأول"_s);
}

// Saving must update an existing student and not create one. If the save inserted a missing
// document, a deleted student would come back with the form's few fields.
TEST_F(PendingStudentsTest, EditOfAStudentRemovedMeanwhileBringsNothingBack)
{
    seedGrade(u"g1"_s, u"الأول"_s);
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "pending_manager"}, {"gradeName", "الأول"},
                                     {"address", "البصرة"}});
    // Taken before the removal, so it plays the part of a list row loaded earlier and is what the
    // edit form is filled from.
    const QueryDocumentSnapshot shown = studentDocument(u"p1"_s);
    auto *page = openAccounts();
    StandIn::Request remove;
    remove.method = "DELETE";
    // The filter compares the document's full path, students/p1; the slash is percent-encoded
    // because it is part of a query value.
    remove.path = u"/rest/v1/norvo_documents?path=eq.students%2Fp1"_s;
    remove.apiKey = StandIn::env().serviceKey;
    remove.bearer = StandIn::env().serviceKey;
    StandIn::http(remove);
    // The reply to the DELETE is not examined, so this confirms that the student is gone before
    // the edit begins.
    ASSERT_TRUE(stored(u"students"_s, u"p1"_s).isEmpty());

    auto done = start(page->_editPendingStudent(shown));
    QDialog *form = dialog(u"pendingStudentEditDialog"_s);
    ASSERT_NE(form, nullptr);
    click(form, u"pendingStudentSubmit"_s);
    const QString message = u"تعذر حفظ التعديل: سجل الطالب غير موجود"_s;
    EXPECT_EQ(barBecomes(message), message);
    // As with a refused duplicate, a failed save brings the form back and the operation goes on
    // waiting, so it has to be cancelled before the flag can turn true.
    QDialog *again = dialog(u"pendingStudentEditDialog"_s);
    ASSERT_NE(again, nullptr);
    click(again, u"pendingStudentCancel"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_TRUE(stored(u"students"_s, u"p1"_s).isEmpty());
}

// ---- Deleting -------------------------------------------------------------------------------

struct DeletionCase
{
    const char *label;
    // The school is given apart from the other fields because a payment counts against the student
    // wherever it was made, not just at the student's school.
    QList<std::pair<QString, QJsonObject>> payments; // school id, fields besides studentId
    QList<QJsonObject> refunds;
    QString refusal; // empty: the deletion goes through
    // Selects between the two confirmation texts: one for a student with earlier money that is
    // settled, one for a student who never paid. It has no effect when a refusal is expected.
    bool mentionsRefunds;
};

class PendingStudentDeletion : public PendingStudentsTest, public ::testing::WithParamInterface<DeletionCase> {};

// Deletion depends on what remains of the student's payments after refunds. Money still open is
// refused before any confirmation is shown; otherwise the student is removed, its sign-in account
// is switched off, and the accounting records are kept.
TEST_P(PendingStudentDeletion, GoesThroughOnlyWithoutUnsettledMoney)
{
    const DeletionCase &c = GetParam();
    seedStudent(u"p1"_s, u"sch1"_s, {{"fullName", "سارة خالد"}, {"registrationStatus", "pending_manager"},
                                     {"managerApprovalStatus", "pending"}, {"pendingManagerAssignment", true},
                                     {"sectionId", ""}});
    seedStudentAccount(u"login-p1"_s, u"p1"_s);
    // One counter runs through payments and then refunds, so one of each gives pay1 and ref2. The
    // loop at the end rebuilds the ids from this order.
    int n = 0;
    for (const auto &[school, fields] : c.payments) {
        QJsonObject payment = fields;
        payment.insert(u"studentId"_s, u"p1"_s);
        payment.insert(u"schoolId"_s, school);
        seedDocument(u"tuition_payments"_s, u"pay"_s + QString::number(++n), payment);
    }
    for (const QJsonObject &fields : c.refunds) {
        QJsonObject refund = fields;
        refund.insert(u"studentId"_s, u"p1"_s);
        refund.insert(u"schoolId"_s, u"sch1"_s);
        seedDocument(u"tuition_payment_refunds"_s, u"ref"_s + QString::number(++n), refund);
    }
    auto *card = openCard(u"p1"_s);
    auto done = start(card->_deletePendingStudent());

    if (!c.refusal.isEmpty()) {
        EXPECT_EQ(barBecomes(c.refusal), c.refusal);
        ASSERT_TRUE(finishes(done));
        // The refusal must come before the question, so that a user is never asked to confirm
        // something that cannot be done.
        EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentDeleteDialog"_s), nullptr);
        EXPECT_FALSE(stored(u"students"_s, u"p1"_s).isEmpty());
        EXPECT_EQ(stored(u"users"_s, u"login-p1"_s).value(u"isActive"_s), QVariant(true));
        return;
    }
    QDialog *confirm = dialog(u"pendingStudentDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(shownText(confirm, u"dialogText"_s),
              c.mentionsRefunds
                  ? u"سيتم حذف \"سارة خالد\" من الطلبات المعلّقة. لا يوجد عليه مبلغ مدفوع غير مسوّى؛ المبالغ السابقة مصنفة ضمن الاسترجاع أو المستفاد من الاسترجاع، وتبقى سجلاتها المحاسبية محفوظة."_s
                  : u"سيتم حذف \"سارة خالد\" من الطلبات المعلّقة لأنه لم يُعتمد من المدير ولا يوجد عليه مبلغ مدفوع."_s);
    click(confirm, u"pendingStudentDeleteConfirm"_s);
    EXPECT_EQ(barBecomes(u"تم حذف الطالب المعلّق بنجاح"_s), u"تم حذف الطالب المعلّق بنجاح"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_TRUE(stored(u"students"_s, u"p1"_s).isEmpty());
    // The account is kept but made harmless: inactive, marked, and no longer linked to the removed
    // student, while its role stays as it was.
    const QVariantMap login = stored(u"users"_s, u"login-p1"_s);
    EXPECT_EQ(login.value(u"isActive"_s), QVariant(false));
    EXPECT_EQ(login.value(u"pendingStudentDeleted"_s), QVariant(true));
    EXPECT_EQ(login.value(u"studentId"_s).toString(), u""_s);
    EXPECT_EQ(login.value(u"role"_s).toString(), u"student"_s);
    // The accounting records stay.
    for (int i = 1; i <= n; ++i) {
        // Numbers up to the count of payments belong to payments and the rest to refunds. With two
        // payments and one refund, 1 and 2 would be pay1 and pay2 and 3 would be ref3.
        const QString id = (i <= c.payments.size() ? u"pay"_s : u"ref"_s) + QString::number(i);
        EXPECT_FALSE(stored(i <= c.payments.size() ? u"tuition_payments"_s : u"tuition_payment_refunds"_s, id).isEmpty());
    }
}

// Follows the amount in the refusal text. The amount itself is written into each case with
// thousands separators, since that formatting is part of what is checked.
const QString kUnsettledTail = u" د.ع. يجب تسوية المبلغ أولاً باسترجاعه أو تسجيل المستفاد من الاسترجاع."_s;

// What remains is payments minus refunds minus benefit amounts: 250000 - 200000 - 50000 is 0 and
// may go. A cleared benefit is not subtracted, which leaves 50,000. A remainder of 0.005 is
// ignored as rounding. An amount stored as text counts, so 150000 and "100000" give 250,000, and
// 75000 paid at another school blocks as well.
INSTANTIATE_TEST_SUITE_P(
    Money, PendingStudentDeletion,
    ::testing::Values(
        DeletionCase{"nothingPaid", {}, {}, {}, false},
        DeletionCase{"paidAndRefunded", {{u"sch1"_s, {{"amount", 250000}}}}, {{{"amount", 250000}}}, {}, true},
        DeletionCase{"refundWithOpenBenefit", {{u"sch1"_s, {{"amount", 250000}}}},
                     {{{"amount", 200000}, {"benefitAmount", 50000}}}, {}, true},
        DeletionCase{"remainderBelowACent", {{u"sch1"_s, {{"amount", 100.005}}}}, {{{"amount", 100}}}, {}, true},
        DeletionCase{"clearedBenefitDoesNotSettle", {{u"sch1"_s, {{"amount", 250000}}}},
                     {{{"amount", 200000}, {"benefitAmount", 50000}, {"benefitCleared", true}}},
                     u"لا يمكن حذف سارة خالد لأن لديه مبلغاً مدفوعاً فعلياً قدره 50,000"_s + kUnsettledTail, false},
        DeletionCase{"paidWithoutRefund", {{u"sch1"_s, {{"amount", 150000}}}, {u"sch1"_s, {{"amount", "100000"}}}}, {},
                     u"لا يمكن حذف سارة خالد لأن لديه مبلغاً مدفوعاً فعلياً قدره 250,000"_s + kUnsettledTail, false},
        DeletionCase{"paidAtAnotherSchool", {{u"sch9"_s, {{"amount", 75000}}}}, {},
                     u"لا يمكن حذف سارة خالد لأن لديه مبلغاً مدفوعاً فعلياً قدره 75,000"_s + kUnsettledTail, false}),
    [](const auto &info) { return std::string(info.param.label); });

struct PlacedCase
{
    const char *label;
    QJsonObject placed; // the student as the manager left it
};

class PendingStudentPlacedMeanwhile : public PendingStudentsTest, public ::testing::WithParamInterface<PlacedCase> {};

// The card was opened while the student was pending and still shows that. The deletion has to
// decide by the stored record, or a student already placed by the manager would be lost.
TEST_P(PendingStudentPlacedMeanwhile, IsNotDeletedFromTheAccounts)
{
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "pending_manager"}, {"pendingManagerAssignment", true}});
    auto *card = openCard(u"p1"_s); // still shows the pending student
    QJsonObject placed = GetParam().placed;
    placed.insert(u"fullName"_s, u"سارة خالد"_s);
    // Written under the same id after the card was opened; seeding it earlier would test only a
    // card that already knows about the placement.
    seedStudent(u"p1"_s, u"sch1"_s, placed);

    auto done = start(card->_deletePendingStudent());
    const QString refusal = u"لا يمكن حذف الطالب من الحسابات بعد اعتماد المدير وإضافته إلى شعبة"_s;
    EXPECT_EQ(barBecomes(refusal), refusal);
    ASSERT_TRUE(finishes(done));
    EXPECT_FALSE(stored(u"students"_s, u"p1"_s).isEmpty());
}

// Beyond the full approval, each case shows one sign that is enough to block the deletion: an
// approval status, even with blanks around it, a section id while still marked pending, or a
// registration status that is no longer pending.
INSTANTIATE_TEST_SUITE_P(
    Manager, PendingStudentPlacedMeanwhile,
    ::testing::Values(
        PlacedCase{"approved", {{"registrationStatus", "active"}, {"managerApprovalStatus", "approved"},
                                {"pendingManagerAssignment", false}, {"sectionId", "sec1"}}},
        PlacedCase{"approvalMarkedOnly", {{"registrationStatus", "pending_manager"}, {"managerApprovalStatus", " approved "}}},
        PlacedCase{"sectionSetOnly", {{"pendingManagerAssignment", true}, {"sectionId", "sec1"}}},
        PlacedCase{"noLongerPending", {{"registrationStatus", "active"}}}),
    [](const auto &info) { return std::string(info.param.label); });

// The record is looked at again after the user confirms, not just before the question. Otherwise
// an approval arriving in between would be followed by the removal of a placed student.
TEST_F(PendingStudentsTest, ApprovalWhileTheConfirmationIsOpenStopsTheDeletion)
{
    seedStudent(u"p1"_s, u"sch1"_s, {{"fullName", "سارة خالد"}, {"registrationStatus", "pending_manager"}});
    seedStudentAccount(u"login-p1"_s, u"p1"_s);
    auto *card = openCard(u"p1"_s);
    auto done = start(card->_deletePendingStudent());
    QDialog *confirm = dialog(u"pendingStudentDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    // The approval has to land between the dialog's appearance and the click; at this point the
    // first check has already let the deletion through.
    seedStudent(u"p1"_s, u"sch1"_s, {{"fullName", "سارة خالد"}, {"registrationStatus", "active"},
                                     {"managerApprovalStatus", "approved"}, {"sectionId", "sec1"}});
    click(confirm, u"pendingStudentDeleteConfirm"_s);
    const QString refusal = u"لا يمكن حذف الطالب من الحسابات بعد اعتماد المدير وإضافته إلى شعبة"_s;
    EXPECT_EQ(barBecomes(refusal), refusal);
    ASSERT_TRUE(finishes(done));
    EXPECT_FALSE(stored(u"students"_s, u"p1"_s).isEmpty());
    EXPECT_EQ(stored(u"users"_s, u"login-p1"_s).value(u"isActive"_s), QVariant(true));
}

// A returned student may also be deleted, as the question appears for it. Cancelling must leave
// both the student and the account's link to it.
TEST_F(PendingStudentsTest, CancelledConfirmationChangesNothing)
{
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "returned_to_accounts"}});
    seedStudentAccount(u"login-p1"_s, u"p1"_s);
    auto *card = openCard(u"p1"_s);
    auto done = start(card->_deletePendingStudent());
    QDialog *confirm = dialog(u"pendingStudentDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    click(confirm, u"pendingStudentDeleteCancel"_s);
    ASSERT_TRUE(finishes(done));
    EXPECT_FALSE(stored(u"students"_s, u"p1"_s).isEmpty());
    EXPECT_EQ(stored(u"users"_s, u"login-p1"_s).value(u"studentId"_s).toString(), u"p1"_s);
}

struct DeletionFailureCase
{
    const char *label;
    int failedRemovals; // DELETE requests refused
    int failedWrites;   // POST requests refused (upserts)
};

class PendingStudentDeletionFailure : public PendingStudentsTest,
                                      public ::testing::WithParamInterface<DeletionFailureCase> {};

// The removal and the accounts' deactivation land together or not at all.
TEST_P(PendingStudentDeletionFailure, LeavesTheStudentAndItsAccountsAsTheyWere)
{
    const DeletionFailureCase &c = GetParam();
    seedStudent(u"p1"_s, u"sch1"_s, {{"fullName", "سارة خالد"}, {"registrationStatus", "pending_manager"}});
    seedStudentAccount(u"login-p1"_s, u"p1"_s, {{"fullName", "سارة خالد"}});
    // Both records are saved whole, so the comparison at the end also catches a partly applied or
    // half undone change in a field nobody thought to list.
    const QVariantMap studentBefore = stored(u"students"_s, u"p1"_s);
    const QVariantMap loginBefore = stored(u"users"_s, u"login-p1"_s);
    auto *card = openCard(u"p1"_s);
    auto done = start(card->_deletePendingStudent());
    QDialog *confirm = dialog(u"pendingStudentDeleteDialog"_s);
    ASSERT_NE(confirm, nullptr);
    // Armed only once the confirmation is open, so that the requests made while opening the card
    // and checking payments do not use up the failures.
    if (c.failedRemovals > 0)
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failedRemovals, 500, "DELETE");
    if (c.failedWrites > 0)
        StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failedWrites, 500, "POST");
    click(confirm, u"pendingStudentDeleteConfirm"_s);
    ASSERT_TRUE(finishes(done));
    // The text after the prefix depends on the error, so just the beginning is compared. The bar
    // is read after the operation is over and needs no further wait.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر حذف الطالب المعلّق: "_s))
        << NorvoSnackBar::currentText(window.get()).toStdString();

    QVariantMap studentAfter = stored(u"students"_s, u"p1"_s);
    ASSERT_FALSE(studentAfter.isEmpty());
    // Guards against a student that still exists but was left marked as deleted by the failed
    // attempt.
    EXPECT_FALSE(studentAfter.value(u"_deleted"_s).toBool());
    EXPECT_EQ(studentAfter, studentBefore);
    EXPECT_EQ(stored(u"users"_s, u"login-p1"_s), loginBefore);
}

// The first case refuses removals and a write, the second a write alone. The student and the
// account must be unchanged in either case, whichever of the two requests is the one that fails.
INSTANTIATE_TEST_SUITE_P(Injected, PendingStudentDeletionFailure,
                         ::testing::Values(DeletionFailureCase{"removalFails", 2, 1},
                                           DeletionFailureCase{"accountWriteFails", 0, 1}),
                         [](const auto &info) { return std::string(info.param.label); });

// ---- Restoring ------------------------------------------------------------------------------

struct RestoreCase
{
    const char *label;
    QJsonObject deleted;     // the student's fields as the manager's deletion left them
    // A key missing here means that the field must be empty afterwards, because the lookup of an
    // absent key gives an empty string.
    QVariantMap placed;      // grade and section fields expected after the restore
    QString confirmation;
};

class PendingStudentRestore : public PendingStudentsTest, public ::testing::WithParamInterface<RestoreCase> {};

// The manager's deletion may have emptied the class fields and kept them under deletedPrevious
// keys. Restoring puts them back, reactivates the student and its account, and leaves payments and
// the deletion's own record alone.
TEST_P(PendingStudentRestore, BringsBackThePreviousClass)
{
    const RestoreCase &c = GetParam();
    QJsonObject fields = c.deleted;
    fields.insert(u"fullName"_s, u"سارة خالد"_s);
    fields.insert(u"isDeleted"_s, true);
    fields.insert(u"isActive"_s, false);
    fields.insert(u"tuitionPaid"_s, 1000);
    seedStudent(u"d1"_s, u"sch1"_s, fields);
    // The account starts with an outdated section, which lets the end of the test tell a section
    // that was written from one that was left alone.
    seedStudentAccount(u"login-d1"_s, u"d1"_s, {{"isActive", false}, {"studentSoftDeleted", true}, {"sectionId", "old"}});
    auto *card = openCard(u"d1"_s);
    auto done = start(card->_restoreStudentToClass());
    QDialog *confirm = dialog(u"pendingStudentRestoreDialog"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(shownText(confirm, u"dialogText"_s), c.confirmation);
    click(confirm, u"pendingStudentRestoreConfirm"_s);
    const QString message = u"تمت استعادة الطالب إلى صفه مع الحفاظ على جميع بياناته"_s;
    EXPECT_EQ(barBecomes(message), message);
    ASSERT_TRUE(finishes(done));

    const QVariantMap after = stored(u"students"_s, u"d1"_s);
    EXPECT_EQ(after.value(u"isDeleted"_s), QVariant(false));
    EXPECT_EQ(after.value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(after.value(u"restoredByRole"_s).toString(), u"accounts"_s);
    EXPECT_TRUE(after.contains(u"restoredAt"_s));
    // Stands for the data a restore must not reset; the amount was seeded before the deletion was
    // undone and has to be the same afterwards.
    EXPECT_EQ(after.value(u"tuitionPaid"_s).toInt(), 1000);
    for (const QString &key : {u"gradeId"_s, u"gradeName"_s, u"sectionId"_s, u"sectionName"_s})
        EXPECT_EQ(after.value(key).toString(), c.placed.value(key).toString()) << key.toStdString();
    // The deletion's record stays.
    for (auto it = c.deleted.constBegin(); it != c.deleted.constEnd(); ++it)
        if (it.key().startsWith(u"deletedPrevious"_s))
            EXPECT_EQ(after.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    const QVariantMap login = stored(u"users"_s, u"login-d1"_s);
    EXPECT_EQ(login.value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(login.value(u"studentSoftDeleted"_s), QVariant(false));
    // With no section to restore, the account keeps the one it had, so an empty value must not
    // overwrite "old". With section s1 the account gets s1.
    const QString section = c.placed.value(u"sectionId"_s).toString();
    EXPECT_EQ(login.value(u"sectionId"_s).toString(), section.isEmpty() ? u"old"_s : section);
}

// Closes the confirmation text of all restore cases, after the lines for grade and section that
// differ between them.
const QString kRestoreTail = u"\n\nستبقى جميع الدرجات والسجلات المالية والدفعات القديمة محفوظة."_s;

// Kept values win over the emptied current ones, and " الثاني " is restored trimmed although its
// deletedPrevious field keeps the blanks. When nothing was kept, the current grade and section are
// used. The section line needs a section name: s3 has none, so that question names just the grade.
INSTANTIATE_TEST_SUITE_P(
    Deleted, PendingStudentRestore,
    ::testing::Values(
        RestoreCase{"everythingKept",
                    {{"deletedPreviousGradeId", "g1"}, {"deletedPreviousGradeName", "الأول"},
                     {"deletedPreviousSectionId", "s1"}, {"deletedPreviousSectionName", "أ"},
                     {"gradeId", ""}, {"gradeName", ""}, {"sectionId", ""}, {"sectionName", ""}},
                    {{u"gradeId"_s, u"g1"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"s1"_s},
                     {u"sectionName"_s, u"أ"_s}},
                    u"سيتم استعادة سارة خالد إلى صفه وشعبته السابقة\nالصف: الأول\nالشعبة: أ"_s + kRestoreTail},
        RestoreCase{"gradeNameOnly",
                    {{"deletedPreviousGradeName", " الثاني "}, {"gradeName", ""}, {"sectionId", ""}},
                    {{u"gradeName"_s, u"الثاني"_s}},
                    u"سيتم استعادة سارة خالد إلى صفه وشعبته السابقة\nالصف: الثاني"_s + kRestoreTail},
        RestoreCase{"currentFieldsWhenNothingWasKept",
                    {{"gradeId", "g3"}, {"gradeName", "الثالث"}, {"sectionId", "s3"}},
                    {{u"gradeId"_s, u"g3"_s}, {u"gradeName"_s, u"الثالث"_s}, {u"sectionId"_s, u"s3"_s}},
                    u"سيتم استعادة سارة خالد إلى صفه وشعبته السابقة\nالصف: الثالث"_s + kRestoreTail}),
    [](const auto &info) { return std::string(info.param.label); });

// A grade of one blank and an empty section name count as no class at all. The operation ends with
// a message, without a question, and the student stays deleted.
TEST_F(PendingStudentsTest, RestoreWithoutAnyPreviousClassAsksNothing)
{
    seedStudent(u"d1"_s, u"sch1"_s, {{"isDeleted", true}, {"gradeName", " "}, {"deletedPreviousSectionName", ""}});
    auto *card = openCard(u"d1"_s);
    auto done = start(card->_restoreStudentToClass());
    const QString message = u"لا توجد معلومات صف سابقة محفوظة لهذا الطالب"_s;
    EXPECT_EQ(barBecomes(message), message);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentRestoreDialog"_s), nullptr);
    EXPECT_EQ(stored(u"students"_s, u"d1"_s).value(u"isDeleted"_s), QVariant(true));
}

// ---- Rights and access ----------------------------------------------------------------------

struct RightsCase
{
    const char *label;
    // Chooses the operation and also the seeded isDeleted state, so that each operation meets a
    // student it would normally apply to.
    bool restore;
};

class PendingStudentRights : public PendingStudentsTest, public ::testing::WithParamInterface<RightsCase> {};

// The refusal must come from the account's role alone. The record is therefore ready for either
// operation: pending for the deletion, and with a previous grade for the restore.
TEST_P(PendingStudentRights, ManagerAccountIsRefusedByTheCard)
{
    seedStudent(u"p1"_s, u"sch1"_s, {{"registrationStatus", "pending_manager"}, {"isDeleted", GetParam().restore},
                                     {"deletedPreviousGradeName", "الأول"}});
    makeAccount(u"manager1"_s, {{"role", "manager"}, {"schoolId", "sch1"}, {"fullName", "مدير"}});
    // Signing in comes after the seeding and before the card is opened, so the card works under
    // the manager's account from the start.
    signInAs(u"manager1"_s);
    auto *card = openCard(u"p1"_s);
    auto done = start(GetParam().restore ? card->_restoreStudentToClass() : card->_deletePendingStudent());
    const QString refusal = u"تعديل الحسابات متاح لمدير النظام أو المستثمر"_s;
    EXPECT_EQ(barBecomes(refusal), refusal);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentDeleteDialog"_s), nullptr);
    EXPECT_EQ(NorvoDialogs::findOpen(u"pendingStudentRestoreDialog"_s), nullptr);
    const QVariantMap after = stored(u"students"_s, u"p1"_s);
    ASSERT_FALSE(after.isEmpty());
    // The flag still has its seeded value in both cases: false shows that the student was not
    // soft-deleted, true that it was not restored.
    EXPECT_EQ(after.value(u"isDeleted"_s), QVariant(GetParam().restore));
}

INSTANTIATE_TEST_SUITE_P(Operations, PendingStudentRights,
                         ::testing::Values(RightsCase{"delete", false}, RightsCase{"restore", true}),
                         [](const auto &info) { return std::string(info.param.label); });

// Writes straight to the store without page or card, so what is checked is the backend's own rule
// for the signed-in accounts user, not a check in the screen.
TEST_F(PendingStudentsTest, AccountsDepartmentTouchesOnlyItsOwnStudentsSignInAccounts)
{
    seedStudent(u"own"_s, u"sch1"_s);
    seedStudent(u"far"_s, u"sch9"_s);
    seedStudentAccount(u"login-own"_s, u"own"_s);
    seedStudentAccount(u"login-far"_s, u"far"_s, {{"schoolId", "sch9"}});
    seedUser(u"teacher-1"_s, {{"uid", "teacher-1"}, {"role", "teacher"}, {"schoolId", "sch1"}, {"fullName", "مدرس"},
                              {"isActive", true}});

    // The write names a single field and the others stay: the role is still read from this same
    // account at the end of the test.
    wait(NorvoDocumentStore::set(u"users"_s, u"login-own"_s, {{u"isActive"_s, false}}));
    EXPECT_EQ(stored(u"users"_s, u"login-own"_s).value(u"isActive"_s), QVariant(false));

    // The helper returns the error text, so a non-empty string means that the write was refused.
    // The stored value is read as well, in case an error was reported after the change had been
    // made.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"users"_s, u"login-far"_s, {{u"isActive"_s, false}})).isEmpty());
    EXPECT_EQ(stored(u"users"_s, u"login-far"_s).value(u"isActive"_s), QVariant(true));
    // The teacher belongs to the same school, so it is the role and not the school that rules out
    // the write. Two different fields are tried, one of them the very field that is allowed for
    // the school's own student.
    for (const QVariantMap &change : {QVariantMap{{u"isActive"_s, false}}, QVariantMap{{u"fullName"_s, u"آخر"_s}}}) {
        EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"users"_s, u"teacher-1"_s, change)).isEmpty());
    }
    EXPECT_EQ(stored(u"users"_s, u"teacher-1"_s).value(u"fullName"_s).toString(), u"مدرس"_s);
    EXPECT_EQ(stored(u"users"_s, u"teacher-1"_s).value(u"isActive"_s), QVariant(true));
    // The role of a student account is not the accounts department's to change.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"users"_s, u"login-own"_s, {{u"role"_s, u"teacher"_s}})).isEmpty());
    EXPECT_EQ(stored(u"users"_s, u"login-own"_s).value(u"role"_s).toString(), u"student"_s);
}

} // namespace
