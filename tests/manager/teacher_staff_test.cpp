// A school's manager adds teachers: a new sign-in account with its profile (the manager stays signed
// in; an address in use is refused unless its account was left without a profile), the form's checks,
// and the import of a teacher of the group's other schools in branch and investor mode.
#include "teacher_staff_fixture.h"

#include "manager/add_teacher_dialog.h"
#include "manager/manager_teacher_staff.h"
#include "services/norvo_document_store.h"

namespace {

// ---- The form's checks -------------------------------------------------------------------------

struct FormCase
{
    // Streamed into each failed comparison, since the generated test name carries just an index
    // and would not tell which input broke.
    const char *label;
    QString name;
    QString email;
    QString password;
    QString refusal; // empty: the form closes
};

// Takes no window and no backend: the check under test is called directly with three strings, so
// these cases stay independent of the staff fixture that the other tests in here build on.
class AddTeacherFormChecks : public ::testing::TestWithParam<FormCase>
{
};

// One comparison covers both outcomes. An accepted form is the case whose refusal is empty, so a
// check that wrongly lets bad input through fails here just like one that names the wrong problem.
TEST_P(AddTeacherFormChecks, NameTheFirstProblem)
{
    const FormCase &c = GetParam();
    EXPECT_EQ(AddTeacherDialog::_submitRefusal(c.name, c.email, c.password), c.refusal) << c.label;
}

// The expected order is name, then e-mail, then password: the second case breaks all three and
// must get the name's message. The last case fixes what is trimmed: the e-mail passes with spaces
// around it, while " 12 4 " counts as typed, three characters and three spaces, which makes
// exactly the six required. Trimming the password would leave four and refuse it.
INSTANTIATE_TEST_SUITE_P(
    Forms, AddTeacherFormChecks,
    ::testing::Values(FormCase{"blank name", u"  "_s, u"a@b.c"_s, u"123456"_s, u"اكتب اسم المدرس"_s},
                      FormCase{"name checked before the e-mail", u""_s, u"bad"_s, u"1"_s, u"اكتب اسم المدرس"_s},
                      FormCase{"no at sign", u"سارة"_s, u"sara.example.com"_s, u"123456"_s,
                               u"اكتب بريداً إلكترونياً صحيحاً"_s},
                      FormCase{"no dot", u"سارة"_s, u"sara@example"_s, u"123456"_s, u"اكتب بريداً إلكترونياً صحيحاً"_s},
                      FormCase{"five characters", u"سارة"_s, u"sara@example.com"_s, u"12345"_s,
                               u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s},
                      FormCase{"six characters with spaces", u"سارة"_s, u" sara@example.com "_s, u" 12 4 "_s, u""_s}));

// ---- New accounts ------------------------------------------------------------------------------

class NewTeacherTest : public TeacherStaffTest
{
protected:
    // Runs the action through its form; the bar it leaves on the screen.
    QString createThroughForm(const QString &name, const QString &email, const QString &password)
    {
        // The task is kept instead of being waited on at once. It cannot end before the form is
        // answered, so waiting here would block the typing and the click that let it finish.
        QCoro::Task<> run = ManagerTeacherActions::createNewTeacher(screen, kStaffSchool, kStaffSchoolName);
        QDialog *form = dialogNamed(u"addTeacherDialog"_s);
        // The empty result differs from the messages the callers expect, so a form that never
        // opened shows up as a failed comparison in the test and not as a null pointer in the
        // helper.
        if (!form)
            return {};
        type(form, u"addTeacherName"_s, name);
        type(form, u"addTeacherEmail"_s, email);
        type(form, u"addTeacherPassword"_s, password);
        click(form, u"addTeacherCreate"_s);
        // The bar is read after the task has ended, because the account and its profile are
        // written between the click and the final message.
        wait(std::move(run));
        return NorvoSnackBar::currentText(window.get());
    }

    static std::optional<QPair<QString, QVariantMap>> profileOfEmail(const QString &email)
    {
        // The collection is copied into a local so that both iterators of the loop belong to the
        // same map; calling the helper in the loop header would compare iterators of two different
        // copies.
        const QMap<QString, QVariantMap> users = storedCollection(u"users"_s);
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            if (it.value().value(u"email"_s).toString() == email)
                return QPair<QString, QVariantMap>{it.key(), it.value()};
        }
        return std::nullopt;
    }
};

// Walks one open form through a refusal by the button, a refusal by the return key and a cancel.
// The refusals appear in the form's own bar, which is why the window's bar can still be required
// to be empty at the end.
TEST_F(NewTeacherTest, TheFormRefusesBadInputInItsBarAndCancelWritesNothing)
{
    const int usersBefore = storedCollection(u"users"_s).size();
    QCoro::Task<> run = ManagerTeacherActions::createNewTeacher(screen, kStaffSchool, kStaffSchoolName);
    QDialog *form = dialogNamed(u"addTeacherDialog"_s);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(shownText(form, u"addTeacherSchoolLine"_s), u"سيتم ربط المدرس تلقائياً بمدرسة النور"_s);
    auto *password = find<QLineEdit>(form, u"addTeacherPassword"_s);
    // Both states are checked around the toggle: the password starts hidden and one trigger makes
    // it readable.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    find<QAction>(form, u"addTeacherPasswordToggle"_s)->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

    type(form, u"addTeacherName"_s, u"سارة"_s);
    type(form, u"addTeacherEmail"_s, u"sara@example.com"_s);
    // Five characters, one short of the minimum. Name and e-mail are valid here, so the password
    // check is the one that gets reached.
    type(form, u"addTeacherPassword"_s, u"12345"_s);
    click(form, u"addTeacherCreate"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(form), u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s);
    // The done key of the password box checks the same way; the form stays open.
    emit password->returnPressed();
    EXPECT_TRUE(form->isVisible());

    // Cancelling is what lets the pending task finish. Without this click the wait below would
    // have nothing to end it.
    click(form, u"addTeacherCancel"_s);
    wait(std::move(run));
    EXPECT_EQ(storedCollection(u"users"_s).size(), usersBefore);
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).isEmpty());
}

// The input is untidy on purpose. The name loses its outer space, the address is trimmed and
// lower-cased before it is stored, and the password must reach the sign-up with its leading space
// intact.
TEST_F(NewTeacherTest, ANewTeacherGetsItsProfileInTheSchoolAndTheManagerStaysSignedIn)
{
    EXPECT_EQ(createThroughForm(u" سارة أحمد "_s, u"  Sara.T@Example.COM "_s, u" pa 12"_s),
              u"تم إنشاء حساب المدرس سارة أحمد وربطه بالمدرسة. اربط له مادة وشعبة من \"إدارة ارتباط المدرس\" ليرى المدرسة في حسابه"_s);
    // Signing up a second account must not replace the manager's session; the later writes and the
    // teachers list depend on the manager still being the current user.
    EXPECT_EQ(currentUid(), managerUid);
    const auto profile = profileOfEmail(u"sara.t@example.com"_s);
    ASSERT_TRUE(profile.has_value());
    const QVariantMap &data = profile->second;
    // The profile's document id and its uid field must agree, since profiles are looked up by
    // either of them.
    EXPECT_EQ(data.value(u"uid"_s).toString(), profile->first);
    EXPECT_EQ(data.value(u"fullName"_s).toString(), u"سارة أحمد"_s);
    EXPECT_EQ(data.value(u"name"_s).toString(), u"سارة أحمد"_s);
    EXPECT_EQ(data.value(u"username"_s).toString(), u"sara.t@example.com"_s);
    EXPECT_EQ(data.value(u"role"_s).toString(), u"teacher"_s);
    EXPECT_EQ(data.value(u"isActive"_s), QVariant(true));
    // The school link is complete from the start, but assignments and subjects stay empty. That is
    // why the success message tells the manager to link a subject and section next.
    EXPECT_EQ(textsOf(data, u"schoolIds"_s), QStringList{kStaffSchool});
    EXPECT_EQ(textsOf(data, u"schoolNames"_s), QStringList{kStaffSchoolName});
    EXPECT_TRUE(data.value(u"assignments"_s).toList().isEmpty());
    EXPECT_TRUE(data.value(u"subjects"_s).toList().isEmpty());
    EXPECT_FALSE(data.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(data.contains(u"password"_s));
    // The password goes only to the sign-up, as typed.
    EXPECT_TRUE(passwordWorks(u"sara.t@example.com"_s, u" pa 12"_s));
    // The teachers screen lists the new teacher.
    EXPECT_EQ(listed(profile->first).name, u"سارة أحمد"_s);
}

// The form is given the very password the account was seeded with, so a wrong password cannot be
// the cause of the refusal. The existing profile alone decides, here that of a student.
TEST_F(NewTeacherTest, AnAddressWithAProfileIsInUseWhateverItsRole)
{
    seedAccount(u"taken"_s, kStaffPassword, {{u"role"_s, u"student"_s}, {u"fullName"_s, u"طالب"_s}});
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    EXPECT_EQ(createThroughForm(u"مدرس"_s, email(u"taken"_s), kStaffPassword), u"هذا البريد مستخدم مسبقاً"_s);
    // Comparing the whole collection, not its size, also catches a student profile that was
    // overwritten in place.
    EXPECT_EQ(storedCollection(u"users"_s), before);
    EXPECT_EQ(currentUid(), managerUid);
}

// Runs two attempts on the same leftover account. The wrong password gets the ordinary "in use"
// message and writes nothing; the right one proves ownership, and the missing profile is then
// written.
TEST_F(NewTeacherTest, AnAccountLeftWithoutProfileIsTakenBackWithItsPassword)
{
    // An earlier attempt signed the account up and failed to write its profile.
    const QString orphan = account(u"orphan@example.com"_s, u"first-pass"_s);
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    EXPECT_EQ(createThroughForm(u"يتيم"_s, u"orphan@example.com"_s, u"another-pass"_s), u"هذا البريد مستخدم مسبقاً"_s);
    EXPECT_EQ(storedCollection(u"users"_s), before);

    // The capital O has to be folded to lower case before the sign-in, or the leftover account
    // would not be recognised as the same address.
    EXPECT_EQ(createThroughForm(u"يتيم"_s, u"Orphan@example.com"_s, u"first-pass"_s),
              u"تم إنشاء حساب المدرس يتيم وربطه بالمدرسة. اربط له مادة وشعبة من \"إدارة ارتباط المدرس\" ليرى المدرسة في حسابه"_s);
    EXPECT_EQ(currentUid(), managerUid);
    // Read by the id of the leftover account: finding the profile there shows that the account was
    // taken up again and no second one was created.
    const QVariantMap profile = stored(u"users"_s, orphan);
    EXPECT_EQ(profile.value(u"uid"_s).toString(), orphan);
    EXPECT_EQ(profile.value(u"email"_s).toString(), u"orphan@example.com"_s);
    EXPECT_EQ(textsOf(profile, u"schoolIds"_s), QStringList{kStaffSchool});
}

// ---- Import ------------------------------------------------------------------------------------

struct ImportCase
{
    const char *label;
    QJsonObject branches;                       // branch key to school id; empty: no structure
    QList<QPair<QString, QJsonObject>> schools; // besides s1 (whose fields come first)
    QJsonObject ownSchool;                      // fields added to s1
    QList<QPair<QString, QJsonObject>> teachers;
    QString bar;                 // the message, when the import stops before the chooser
    QString title;               // the chooser's title otherwise
    QStringList entries;         // name + " | " + second line, in order
};

// Builds a teacher's profile for seeding. The four standard fields are inserted after the extras,
// so a key given in both places takes the value of the named argument. The parameter is a copy, so
// the caller's object does not change.
QJsonObject importTeacher(const QString &name, const QJsonArray &schoolIds, const QJsonArray &schoolNames,
                          QJsonObject more = {})
{
    more.insert(u"role"_s, u"teacher"_s);
    more.insert(u"fullName"_s, name);
    more.insert(u"schoolIds"_s, schoolIds);
    more.insert(u"schoolNames"_s, schoolNames);
    return more;
}

// Builds the branch part of the structure. An empty id leaves its branch out altogether: ("s1",
// "", "") gives a single primaryBoys entry, the case of a school without other branches. The
// school name merely repeats the id.
QJsonObject branchesOf(const QString &a, const QString &b, const QString &c)
{
    QJsonObject branches;
    const QStringList keys{u"primaryBoys"_s, u"secondaryBoys"_s, u"secondaryGirls"_s};
    const QStringList ids{a, b, c};
    // Keys and ids are paired by position, so a further branch needs an entry in both lists and a
    // higher bound.
    for (int i = 0; i < 3; ++i) {
        if (!ids.at(i).isEmpty())
            branches.insert(keys.at(i), QJsonObject{{u"schoolId"_s, ids.at(i)}, {u"schoolName"_s, ids.at(i)}});
    }
    return branches;
}

// Branch schools s1, s2, s3 and teachers around them.
const QList<QPair<QString, QJsonObject>> kBranchTeachers{
    {u"t-named"_s, importTeacher(u"باسم"_s, {u"s2"_s}, {u"فرع البنين"_s})},
    {u"t-short"_s, importTeacher(u"أحمد"_s, {u"s9"_s, u"s3"_s}, {u"التاسعة"_s})},
    {u"t-blank"_s, importTeacher(u"جود"_s, {u"s3"_s}, {u"  "_s})},
    {u"t-here"_s, importTeacher(u"حسن"_s, {u"s2"_s, u"s1"_s}, {u"فرع البنين"_s, u"النور"_s})},
    {u"t-removed"_s, importTeacher(u"خالد"_s, {u"s2"_s, u"s1"_s}, {u"فرع البنين"_s, u"النور"_s},
                                   {{u"archivedSchoolIds"_s, QJsonArray{u"s1"_s}}})},
    {u"t-off"_s, importTeacher(u"دينا"_s, {u"s2"_s}, {u"فرع البنين"_s}, {{u"isActive"_s, false}})},
    {u"t-gone"_s, importTeacher(u"رنا"_s, {u"s2"_s}, {u"فرع البنين"_s}, {{u"_deleted"_s, true}})},
    {u"t-elsewhere"_s, importTeacher(u"زياد"_s, {u"s9"_s}, {u"التاسعة"_s})},
    {u"s-student"_s, QJsonObject{{u"role"_s, u"student"_s}, {u"fullName"_s, u"آدم"_s}, {u"schoolIds"_s, QJsonArray{u"s2"_s}}}},
};

// s1 of investor inv1 (parentInvestorId); s4 and s6 its other schools, s5 another investor's.
const QList<QPair<QString, QJsonObject>> kInvestorSchools{
    {u"s4"_s, QJsonObject{{u"name"_s, u"الرابعة"_s}, {u"investorId"_s, u" inv1 "_s}}},
    {u"s5"_s, QJsonObject{{u"name"_s, u"الخامسة"_s}, {u"parentInvestorId"_s, u"inv2"_s}, {u"investorId"_s, u"inv1"_s}}},
    {u"s6"_s, QJsonObject{{u"name"_s, u"السادسة"_s}, {u"parentInvestorId"_s, u"inv1"_s}}},
};
// With s1 under inv1, the first two are offered through s4 or s6. The teacher of s5 is not,
// because that school's parentInvestorId inv2 outranks its investorId inv1, and the last one
// already belongs to s1.
const QList<QPair<QString, QJsonObject>> kInvestorTeachers{
    {u"t-four"_s, importTeacher(u"منى"_s, {u"s4"_s, u"s6"_s}, {u"الرابعة"_s, u"السادسة"_s})},
    {u"t-unnamed"_s, importTeacher(u"ليلى"_s, {u"s7"_s, u"s6"_s}, {u"السابعة"_s})},
    {u"t-five"_s, importTeacher(u"كريم"_s, {u"s5"_s}, {u"الخامسة"_s})},
    {u"t-here"_s, importTeacher(u"فادي"_s, {u"s4"_s, u"s1"_s}, {u"الرابعة"_s, u"النور"_s})},
};

// Adds the parameter to the staff fixture through WithParamInterface. TestWithParam would bring in
// a second ::testing::Test base beside the one the fixture already has.
class TeacherImportCases : public TeacherStaffTest, public ::testing::WithParamInterface<ImportCase>
{
};

// Each case seeds its schools and teachers, starts the import and then follows one of two paths:
// the action stops with a message, or the chooser opens and its entries are compared in order
// before it is cancelled.
TEST_P(TeacherImportCases, OfferTheActiveTeachersOfTheOtherSchoolsOnly)
{
    const ImportCase &c = GetParam();
    // The structure is written with the service key through its own remote function. A failure
    // stops the test, because without the structure a branch case would silently run in investor
    // mode.
    if (!c.branches.isEmpty()) {
        StandIn::Request r;
        r.method = "POST";
        r.path = u"/rest/v1/rpc/norvo_dovrane_structure_set"_s;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        r.body = QJsonDocument(QJsonObject{{u"p_config"_s, QJsonObject{{u"branchSchools"_s, c.branches}}}})
                     .toJson(QJsonDocument::Compact);
        ASSERT_EQ(StandIn::http(r).status, 200);
    }
    QJsonObject own{{u"name"_s, kStaffSchoolName}};
    // The case's own fields go in after the name, so a case can add an investor to s1 without
    // repeating the rest.
    for (auto it = c.ownSchool.begin(); it != c.ownSchool.end(); ++it)
        own.insert(it.key(), it.value());
    StandIn::seedDocument(u"schools"_s, kStaffSchool, own);
    for (const auto &[id, school] : c.schools)
        StandIn::seedDocument(u"schools"_s, id, school);
    for (const auto &[id, teacher] : c.teachers)
        StandIn::seedDocument(u"users"_s, id, teacher);
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);

    QCoro::Task<> run = ManagerTeacherActions::addTeacherFromInvestorSchools(screen, kStaffSchool, kStaffSchoolName);
    // A message means the action ended without a dialog, so it can be waited on straight away. The
    // chooser must also be absent, not just covered by the bar.
    if (!c.bar.isEmpty()) {
        wait(std::move(run));
        EXPECT_EQ(NorvoSnackBar::currentText(window.get()), c.bar) << c.label;
        EXPECT_EQ(NorvoDialogs::findOpen(u"teacherImportChooser"_s), nullptr);
        return;
    }
    QDialog *chooser = dialogNamed(u"teacherImportChooser"_s);
    ASSERT_NE(chooser, nullptr) << c.label << ": " << NorvoSnackBar::currentText(window.get()).toStdString();
    EXPECT_EQ(chooser->windowTitle(), c.title);
    QStringList entries;
    // Candidates are numbered from 0 without gaps, so the first index without a button ends the
    // loop. A gap in the numbering would cut the list short and fail the comparison.
    for (int i = 0; find<QPushButton>(chooser, u"teacherImportCandidate_%1"_s.arg(i)); ++i)
        entries << shownText(chooser, u"teacherImportCandidateName_%1"_s.arg(i)) + u" | "_s
                       + shownText(chooser, u"teacherImportCandidateDetail_%1"_s.arg(i));
    EXPECT_EQ(entries, c.entries) << c.label;
    click(chooser, u"teacherImportCancel"_s);
    wait(std::move(run));
    EXPECT_EQ(storedCollection(u"users"_s), before);
}

// In branch mode with s2 and s3 as the other branches, three of the nine profiles remain. The one
// in s9 and s3 has a single name, for s9, so its second line falls back to the general text, as
// does the blank name. "Investor mode" does set a structure, but one without s1, so the investor
// decides. There the second line repeats the teacher's stored names, even that of s7.
INSTANTIATE_TEST_SUITE_P(
    Scopes, TeacherImportCases,
    ::testing::Values(
        ImportCase{"branch mode", branchesOf(u"s1"_s, u"s2"_s, u"s3"_s), {}, {}, kBranchTeachers, {},
                   u"استيراد مدرس من فروع الدوفران"_s,
                   {u"أحمد | مدرس مرتبط بأحد فروع الدوفران"_s, u"باسم | فرع البنين"_s,
                    u"جود | مدرس مرتبط بأحد فروع الدوفران"_s}},
        ImportCase{"branch mode without other branches", branchesOf(u"s1"_s, QString(), QString()), {}, {},
                   kBranchTeachers, u"اربط فروع الدوفران الثلاثة من مدير النظام أولاً"_s},
        ImportCase{"branch mode without teachers left", branchesOf(u"s1"_s, u"s2"_s, u"s8"_s), {}, {},
                   {kBranchTeachers.at(3), kBranchTeachers.at(4), kBranchTeachers.at(5), kBranchTeachers.at(6)},
                   u"لا يوجد مدرسون متاحون في فروع الدوفران الأخرى"_s},
        ImportCase{"investor mode", branchesOf(u"s2"_s, u"s3"_s, QString()), kInvestorSchools,
                   {{u"parentInvestorId"_s, u"inv1"_s}}, kInvestorTeachers, {}, u"اختر المدرس"_s,
                   {u"ليلى | السابعة"_s, u"منى | الرابعة، السادسة"_s}},
        ImportCase{"no investor", {}, kInvestorSchools, {}, kInvestorTeachers,
                   u"هذه المدرسة غير مرتبطة بمستثمر رئيسي"_s},
        ImportCase{"an investor without other schools", {}, kInvestorSchools, {{u"investorId"_s, u"inv9"_s}},
                   kInvestorTeachers, u"لا توجد مدارس أخرى متاحة للاستيراد"_s},
        ImportCase{"investor mode without teachers left", {}, kInvestorSchools, {{u"investorId"_s, u"inv2"_s}},
                   {kInvestorTeachers.at(0)}, u"لا يوجد مدرسون متاحون في مدارس المستثمر الأخرى"_s}));

// The teacher starts with s4 listed twice, an assignment and a removal mark for s9. The import
// must append the school, collapse the duplicate, and keep the assignment and the foreign mark.
TEST_F(TeacherStaffTest, AnImportedTeacherGainsTheSchoolAndNothingElse)
{
    StandIn::seedDocument(u"schools"_s, kStaffSchool, {{u"name"_s, kStaffSchoolName}, {u"parentInvestorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"schools"_s, u"s4"_s, {{u"name"_s, u"الرابعة"_s}, {u"investorId"_s, u"inv1"_s}});
    const QJsonArray entries{QJsonObject{{u"schoolId"_s, u"s4"_s}, {u"subject"_s, u"Math"_s}}};
    StandIn::seedDocument(u"users"_s, u"t-four"_s,
                          importTeacher(u"منى"_s, {u"s4"_s, u"s4"_s}, {u"الرابعة"_s},
                                        {{u"assignments"_s, entries}, {u"archivedSchoolIds"_s, QJsonArray{u"s9"_s}}}));

    QCoro::Task<> run = ManagerTeacherActions::addTeacherFromInvestorSchools(screen, kStaffSchool, kStaffSchoolName);
    QDialog *chooser = dialogNamed(u"teacherImportChooser"_s);
    ASSERT_NE(chooser, nullptr);
    click(chooser, u"teacherImportCandidate_0"_s);
    wait(std::move(run));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم ربط المدرس بالمدرسة؛ يمكنك الآن تعيين مواده وشعبه"_s);
    const QVariantMap teacher = stored(u"users"_s, u"t-four"_s);
    EXPECT_EQ(textsOf(teacher, u"schoolIds"_s), (QStringList{u"s4"_s, kStaffSchool}));
    EXPECT_EQ(textsOf(teacher, u"schoolNames"_s), (QStringList{u"الرابعة"_s, kStaffSchoolName}));
    // The seeded profile has no isActive field, so this value is written by the import itself.
    EXPECT_EQ(teacher.value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(teacher.value(u"assignments"_s).toList().size(), 1);
    EXPECT_EQ(textsOf(teacher, u"archivedSchoolIds"_s), QStringList{u"s9"_s});
    EXPECT_FALSE(teacher.value(u"updatedAt"_s).toString().isEmpty());
    EXPECT_EQ(listed(u"t-four"_s).name, u"منى"_s);
}

// The chooser works from the list it read when it opened. The test changes the stored profile
// behind it, so the check that counts is the one made when the import is written.
TEST_F(TeacherStaffTest, AnImportRefusedByTheBackendIsNamedInTheBar)
{
    StandIn::seedDocument(u"schools"_s, kStaffSchool, {{u"name"_s, kStaffSchoolName}, {u"investorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"schools"_s, u"s4"_s, {{u"name"_s, u"الرابعة"_s}, {u"investorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"users"_s, u"t-four"_s, importTeacher(u"منى"_s, {u"s4"_s}, {u"الرابعة"_s}));
    QCoro::Task<> run = ManagerTeacherActions::addTeacherFromInvestorSchools(screen, kStaffSchool, kStaffSchoolName);
    QDialog *chooser = dialogNamed(u"teacherImportChooser"_s);
    ASSERT_NE(chooser, nullptr);
    // Another screen linked the teacher to the school while the chooser was open.
    const QJsonObject linked = importTeacher(u"منى"_s, {u"s4"_s, kStaffSchool}, {u"الرابعة"_s, kStaffSchoolName});
    StandIn::seedDocument(u"users"_s, u"t-four"_s, linked);
    click(chooser, u"teacherImportCandidate_0"_s);
    wait(std::move(run));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تعذر استيراد المدرس: المدرس مرتبط بهذه المدرسة مسبقاً"_s);
    // Equality with the reseeded profile also shows that no updatedAt was added by the refused
    // import.
    EXPECT_EQ(stored(u"users"_s, u"t-four"_s), linked.toVariantMap());
}

// Calls the import directly, past the chooser that would never offer these choices, to show that
// the backend applies the same limits by itself.
TEST_F(TeacherStaffTest, TheBackendImportsOnlyACandidateIntoTheManagersOwnSchool)
{
    StandIn::seedDocument(u"schools"_s, kStaffSchool, {{u"name"_s, kStaffSchoolName}, {u"investorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"schools"_s, u"s4"_s, {{u"name"_s, u"الرابعة"_s}, {u"investorId"_s, u"inv1"_s}});
    StandIn::seedDocument(u"schools"_s, u"s5"_s, {{u"name"_s, u"الخامسة"_s}, {u"investorId"_s, u"inv2"_s}});
    StandIn::seedDocument(u"users"_s, u"t-five"_s, importTeacher(u"كريم"_s, {u"s5"_s}, {u"الخامسة"_s}));
    StandIn::seedDocument(u"users"_s, u"t-four"_s, importTeacher(u"منى"_s, {u"s4"_s}, {u"الرابعة"_s}));
    StandIn::seedDocument(u"users"_s, u"m-four"_s,
                          QJsonObject{{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"s4"_s}}});
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    // Another investor's teacher, a profile of another role, and a school the manager does not run.
    EXPECT_FALSE(backendErrorOf(ManagerTeacherStaff::importTeacher(kStaffSchool, kStaffSchoolName, u"t-five"_s)).isEmpty());
    EXPECT_FALSE(backendErrorOf(ManagerTeacherStaff::importTeacher(kStaffSchool, kStaffSchoolName, u"m-four"_s)).isEmpty());
    EXPECT_FALSE(backendErrorOf(ManagerTeacherStaff::importTeacher(u"s4"_s, u"الرابعة"_s, u"t-five"_s)).isEmpty());
    EXPECT_EQ(storedCollection(u"users"_s), before);
    // Nor can the manager add its school to another school's teacher itself.
    const QVariantMap linked{{u"schoolIds"_s, QVariantList{u"s4"_s, kStaffSchool}}};
    // This teacher would be a valid candidate, and the field gets the value an import would give
    // it. The refusal shows that the link has to go through the import and cannot be made by a
    // plain document write.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"users"_s, u"t-four"_s, linked)).isEmpty());
    EXPECT_EQ(storedCollection(u"users"_s), before);
}

} // namespace
