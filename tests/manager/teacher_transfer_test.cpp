// A school's manager moves one subject from a teacher (every account of the person) to another with
// its lesson rows and timetable lessons, removes a teacher from the school and restores it; the
// backend keeps the manager's writes to teachers' profiles of its own schools.
#include "teacher_staff_fixture.h"

#include "manager/manager_teacher_staff.h"
#include "services/norvo_document_store.h"

namespace {

// Builds one assignment. The school's name follows from its id: the staff school gets its own,
// every other id the same second name.
QJsonObject staffEntry(const QString &schoolId, const QString &gradeId, const QString &gradeName,
                       const QString &sectionId, const QString &sectionName, const QString &subject)
{
    QJsonObject entry{{u"schoolId"_s, schoolId},
                      {u"schoolName"_s, schoolId == kStaffSchool ? kStaffSchoolName : u"الأمل"_s},
                      {u"gradeName"_s, gradeName},
                      {u"sectionName"_s, sectionName},
                      {u"subject"_s, subject}};
    // An empty id leaves the key out instead of storing an empty string. This is how the tests
    // below make entries that can be matched by name alone.
    if (!gradeId.isEmpty())
        entry.insert(u"gradeId"_s, gradeId);
    if (!sectionId.isEmpty())
        entry.insert(u"sectionId"_s, sectionId);
    return entry;
}

// The uid is passed apart from the document id under which the profile is seeded, so a test can
// make the two differ ("tB" with "uid-b") or leave the uid empty. The named arguments are inserted
// last and win over the same keys in the extras.
QJsonObject staffTeacher(const QString &name, const QString &uid, const QString &email, const QString &username,
                         const QJsonArray &schoolIds, const QJsonArray &assignments, QJsonObject more = {})
{
    more.insert(u"role"_s, u"teacher"_s);
    more.insert(u"fullName"_s, name);
    more.insert(u"uid"_s, uid);
    more.insert(u"email"_s, email);
    more.insert(u"username"_s, username);
    more.insert(u"schoolIds"_s, schoolIds);
    more.insert(u"assignments"_s, assignments);
    return more;
}

// One slot of a timetable. Subject id and teacher name are the same for every lesson, so two
// lessons differ just in teacherId and subject, the values a transfer has to tell them apart by.
QJsonObject staffLesson(const QString &teacherId, const QString &subject)
{
    return {{u"subjectId"_s, u"g5m"_s}, {u"subject"_s, subject}, {u"teacherId"_s, teacherId}, {u"teacherName"_s, u"أمل"_s}};
}

// One lesson row. Owner and teacher start out as the same id, and both must change on a transfer.
// The timetable link is tt-a whatever the section, so it cannot be used to tell the rows apart.
QJsonObject staffRow(const QString &ownerId, const QString &sectionId, const QString &subject)
{
    return {{u"ownerId"_s, ownerId},     {u"teacherId"_s, ownerId},   {u"teacherName"_s, u"أمل"_s},
            {u"schoolId"_s, kStaffSchool}, {u"sectionId"_s, sectionId}, {u"subject"_s, subject},
            {u"gradeName"_s, u"الخامس"_s},  {u"managerScheduleId"_s, u"tt-a"_s}};
}

// These two share school, grade name and section and differ in grade id and subject, so moving
// Math while Science stays shows that the subject is taken into account.
const QJsonObject kMath = staffEntry(kStaffSchool, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s);
const QJsonObject kScience = staffEntry(kStaffSchool, u"g5s"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Science"_s);

// ---- The transfer's notion of one teaching unit ------------------------------------------------

struct TargetCase
{
    const char *label;
    QJsonObject a;
    QJsonObject b;
    bool same;
};

// Checks the comparison that decides which entries a transfer moves. It is a static call on two
// maps, so it needs neither window nor stored profiles.
class TransferTargets : public ::testing::TestWithParam<TargetCase>
{
};

// The entries are converted to variant maps, the form in which stored profiles are read, so a
// missing id is a missing key here too.
TEST_P(TransferTargets, CompareIdsOnlyWhenPresent)
{
    const TargetCase &c = GetParam();
    EXPECT_EQ(ManagerTeacherStaff::sameTarget(c.a.toVariantMap(), c.b.toVariantMap()), c.same) << c.label;
}

// School and subject have to match in every case, the subject without regard to case or outer
// spaces. The grade matches by id or by name: equal ids pass with the names x and y, and g5m
// against g-other passes because the trimmed names agree. With one id missing and different names
// nothing is left to match, so the last case is false.
INSTANTIATE_TEST_SUITE_P(
    Entries, TransferTargets,
    ::testing::Values(
        TargetCase{"the same ids, subject in another case and spacing", kMath,
                   staffEntry(kStaffSchool, u"g5m"_s, u"x"_s, u"sec-a"_s, u"y"_s, u" MATH "_s), true},
        TargetCase{"another school", kMath, staffEntry(u"s2"_s, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s), false},
        TargetCase{"another subject", kMath, kScience, false},
        TargetCase{"other grade ids, the same grade name", kMath,
                   staffEntry(kStaffSchool, u"g-other"_s, u" الخامس "_s, u"sec-a"_s, u"أ"_s, u"Math"_s), true},
        TargetCase{"no grade ids, other grade names", staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u"Art"_s),
                   staffEntry(kStaffSchool, {}, u"السادس"_s, {}, u"أ"_s, u"Art"_s), false},
        TargetCase{"no section ids, other section names", staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u"Art"_s),
                   staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"ب"_s, u"Art"_s), false},
        TargetCase{"no ids, the same names", staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u"Art"_s),
                   staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u"art"_s), true},
        TargetCase{"one grade id missing, other names", kMath,
                   staffEntry(kStaffSchool, {}, u"السادس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s), false}));

// ---- Transfer ----------------------------------------------------------------------------------

class TeacherTransferTest : public TeacherStaffTest
{
protected:
    // Runs the transfer from the card of `giving`, choosing the entry and the teacher by their labels.
    void transfer(const QString &giving, const QString &entryLabel, const QString &teacherName)
    {
        // The card and the list of teachers are read from the screen at this moment, so the
        // profiles must be seeded before the helper is called.
        QCoro::Task<> run = ManagerTeacherActions::replaceOrUnlinkTeacher(screen, kStaffSchool, kStaffSchoolName,
                                                                          listed(giving), listedTeachers());
        QDialog *dialog = dialogNamed(u"teacherTransferDialog"_s);
        // A fatal assertion ends just this helper, and it requires a void return type. The calling
        // test goes on, and its own expectations then fail as well.
        ASSERT_NE(dialog, nullptr) << NorvoSnackBar::currentText(window.get()).toStdString();
        // The run button has to stay disabled until both choices are made. It is checked before
        // the first and again between the two, so that the entry alone does not enable it.
        EXPECT_FALSE(find<QPushButton>(dialog, u"teacherTransferRun"_s)->isEnabled());
        ASSERT_TRUE(choose(dialog, u"teacherTransferEntry"_s, entryLabel));
        EXPECT_FALSE(find<QPushButton>(dialog, u"teacherTransferRun"_s)->isEnabled());
        ASSERT_TRUE(choose(dialog, u"teacherTransferTeacher"_s, teacherName));
        click(dialog, u"teacherTransferRun"_s);
        wait(std::move(run));
    }
};

// Seeds one person with two accounts, a receiver, and near misses of every kind: the same unit in
// another school, a student with the same user name, a row spelled differently, another section
// and another teacher's lesson. The transfer must change what belongs to the unit and leave each
// near miss as it was.
TEST_F(TeacherTransferTest, EveryAccountOfTheGiverLosesTheSubjectAndItsLessonsPassToTheReceiver)
{
    // Three entries, of which one is to move. The third has the same grade, section and subject as
    // the first and differs just in its school, s2.
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"tA1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool},
                                       {kMath, kScience, staffEntry(u"s2"_s, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s)},
                                       {{u"teacherLineageIds"_s, QJsonArray{u"old-a"_s}}}));
    // The same person's second account: found by its user name, the entry written in another case.
    StandIn::seedDocument(u"users"_s, u"tA2"_s,
                          staffTeacher(u"أمل"_s, u"tA2"_s, u"Amal@X.school"_s, u"amal"_s, {kStaffSchool},
                                       {staffEntry(kStaffSchool, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u" math "_s)}));
    // The receiver is listed in a school where it teaches nothing, and was removed from it.
    StandIn::seedDocument(u"users"_s, u"tB"_s,
                          staffTeacher(u"بشرى"_s, u"uid-b"_s, u"bushra@x.school"_s, u"bushra"_s, {kStaffSchool, u"s2"_s}, {},
                                       {{u"schoolNames"_s, QJsonArray{kStaffSchoolName, u"الأمل"_s}},
                                        {u"archivedSchoolIds"_s, QJsonArray{u"s2"_s}},
                                        {u"teacherLineageIds"_s, QJsonArray{u"old-b"_s}}}));
    // A student's profile under the same user name, holding a copy of the entry.
    const QJsonObject student{{u"role"_s, u"student"_s}, {u"username"_s, u"amal"_s},
                              {u"schoolIds"_s, QJsonArray{kStaffSchool}}, {u"assignments"_s, QJsonArray{kMath}}};
    // Looking up the person's accounts by user name also finds this profile. Its role must keep it
    // out of the transfer, although it holds an identical entry.
    StandIn::seedDocument(u"users"_s, u"p-student"_s, student);
    StandIn::seedDocument(u"schedules"_s, u"r-move"_s, staffRow(u"tA1"_s, u"sec-a"_s, u"Math"_s));
    StandIn::seedDocument(u"schedules"_s, u"r-second"_s, staffRow(u"tA2"_s, u"sec-a"_s, u"Math"_s));
    // The row's subject differs from the entry's by case and a trailing space. Assignments are
    // matched loosely, but rows are expected to match exactly, so this one has to stay with tA1.
    StandIn::seedDocument(u"schedules"_s, u"r-near"_s, staffRow(u"tA1"_s, u"sec-a"_s, u"math "_s));
    StandIn::seedDocument(u"schedules"_s, u"r-section"_s, staffRow(u"tA1"_s, u"sec-b"_s, u"Math"_s));
    // The day's three slots run parallel to the three lesson objects of the same day below: Math,
    // Science and an empty slot with an empty object.
    const QJsonObject days{{u"السبت"_s, QJsonArray{u"Math"_s, u"Science"_s, u""_s}}};
    // The timetable of the unit's own section. It holds the lesson to move, a Science lesson of
    // the same teacher and, on another day, a Math lesson of tX. Teacher and subject must both
    // match for a lesson to change hands.
    StandIn::seedDocument(u"student_schedules"_s, u"tt-a"_s,
                          {{u"schoolId"_s, kStaffSchool}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, u"sec-a"_s},
                           {u"sectionName"_s, u"أ"_s}, {u"days"_s, days},
                           {u"lessonAssignments"_s,
                            QJsonObject{{u"السبت"_s, QJsonArray{staffLesson(u"tA1"_s, u"Math"_s),
                                                                staffLesson(u"tA1"_s, u"Science"_s), QJsonObject()}},
                                        {u"الأحد"_s, QJsonArray{staffLesson(u"tX"_s, u"Math"_s)}}}}});
    // The same teacher, grade and subject in section sec-b. It differs from the unit in the
    // section alone, so any change to it would mean that the section was ignored.
    StandIn::seedDocument(u"student_schedules"_s, u"tt-b"_s,
                          {{u"schoolId"_s, kStaffSchool}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, u"sec-b"_s},
                           {u"sectionName"_s, u"ب"_s}, {u"days"_s, days},
                           {u"lessonAssignments"_s,
                            QJsonObject{{u"السبت"_s, QJsonArray{staffLesson(u"tA1"_s, u"Math"_s)}}}}});
    // Taken after all seeding and before the transfer, as the reference for the rows and the
    // timetable that must not change.
    const QMap<QString, QVariantMap> rowsBefore = storedCollection(u"schedules"_s);
    const QVariantMap otherSectionBefore = stored(u"student_schedules"_s, u"tt-b"_s);

    transfer(u"tA1"_s, u"الخامس / أ / Math"_s, u"بشرى"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم نقل المادة إلى المدرس الجديد مع جميع السجلات السابقة"_s);

    const QVariantMap first = stored(u"users"_s, u"tA1"_s);
    const QVariantList firstEntries = first.value(u"assignments"_s).toList();
    // Three entries less the one moved. The order of the rest is kept, Science before the entry of
    // s2.
    ASSERT_EQ(firstEntries.size(), 2);
    EXPECT_EQ(firstEntries.at(0).toMap().value(u"subject"_s).toString(), u"Science"_s);
    EXPECT_EQ(firstEntries.at(1).toMap().value(u"schoolId"_s).toString(), u"s2"_s);
    // The subjects are worked out from the entries that remain. Math is still among them because
    // the giver goes on teaching it in s2.
    EXPECT_EQ(textsOf(first, u"subjects"_s), (QStringList{u"Science"_s, u"Math"_s}));
    EXPECT_EQ(textsOf(first, u"schoolIds"_s), QStringList{kStaffSchool});
    const QVariantMap second = stored(u"users"_s, u"tA2"_s);
    // The second account's entry was written " math " and is removed all the same. Losing its last
    // entry does not take the account out of the school; that needs a removal.
    EXPECT_TRUE(second.value(u"assignments"_s).toList().isEmpty());
    EXPECT_EQ(textsOf(second, u"schoolIds"_s), QStringList{kStaffSchool});

    const QVariantMap receiver = stored(u"users"_s, u"tB"_s);
    const QVariantList received = receiver.value(u"assignments"_s).toList();
    ASSERT_EQ(received.size(), 1);
    // The receiver gets a single copy although two accounts gave one up, and it is the chosen
    // entry as written on the card's account, not the " math " variant.
    EXPECT_EQ(received.at(0).toMap(), kMath.toVariantMap());
    EXPECT_EQ(textsOf(receiver, u"schoolIds"_s), (QStringList{kStaffSchool, u"s2"_s}));
    EXPECT_EQ(textsOf(receiver, u"schoolNames"_s), (QStringList{kStaffSchoolName, u"الأمل"_s}));
    // The receiver had been removed from s2. A transfer in this school must not undo that mark.
    EXPECT_EQ(textsOf(receiver, u"archivedSchoolIds"_s), QStringList{u"s2"_s});
    EXPECT_EQ(textsOf(receiver, u"subjects"_s), QStringList{u"Math"_s});
    // The receiver's own earlier id comes first, then the giver's two accounts, then the id the
    // giver had inherited: 1 + 2 + 1 = 4. Dropping old-a would break the chain back to records
    // from before the giver's time.
    EXPECT_EQ(textsOf(receiver, u"teacherLineageIds"_s), (QStringList{u"old-b"_s, u"tA1"_s, u"tA2"_s, u"old-a"_s}));
    // The seeded profile had no such field and a transfer must not add one, unlike an import,
    // which writes isActive.
    EXPECT_FALSE(receiver.contains(u"isActive"_s));
    EXPECT_EQ(stored(u"users"_s, u"p-student"_s), student.toVariantMap());

    QMap<QString, QVariantMap> rows = storedCollection(u"schedules"_s);
    // Rows of both accounts pass on, and they carry the receiver's uid "uid-b" rather than its
    // document id "tB". The two differ here so that a mix-up would show.
    for (const QString &id : {u"r-move"_s, u"r-second"_s}) {
        EXPECT_EQ(rows.value(id).value(u"ownerId"_s).toString(), u"uid-b"_s) << id.toStdString();
        EXPECT_EQ(rows.value(id).value(u"teacherId"_s).toString(), u"uid-b"_s);
        EXPECT_EQ(rows.value(id).value(u"teacherName"_s).toString(), u"بشرى"_s);
        // The row changes its teacher and stays tied to the timetable it came from.
        EXPECT_EQ(rows.value(id).value(u"managerScheduleId"_s).toString(), u"tt-a"_s);
    }
    EXPECT_EQ(rows.value(u"r-near"_s), rowsBefore.value(u"r-near"_s));
    EXPECT_EQ(rows.value(u"r-section"_s), rowsBefore.value(u"r-section"_s));

    const QVariantMap lessons = stored(u"student_schedules"_s, u"tt-a"_s).value(u"lessonAssignments"_s).toMap();
    const QVariantList saturday = lessons.value(u"السبت"_s).toList();
    EXPECT_EQ(saturday.at(0).toMap().value(u"teacherId"_s).toString(), u"uid-b"_s);
    EXPECT_EQ(saturday.at(0).toMap().value(u"teacherName"_s).toString(), u"بشرى"_s);
    // The neighbouring slot of the same day must survive the rewrite of the list with its teacher
    // and its position unchanged.
    EXPECT_EQ(saturday.at(1).toMap(), staffLesson(u"tA1"_s, u"Science"_s).toVariantMap());
    EXPECT_EQ(lessons.value(u"الأحد"_s).toList().at(0).toMap(), staffLesson(u"tX"_s, u"Math"_s).toVariantMap());
    EXPECT_EQ(stored(u"student_schedules"_s, u"tt-b"_s), otherSectionBefore);

    // The transfer touched two accounts but leaves one record. It names the account whose card was
    // used, tA1, and the receiver by its uid.
    const auto [historyId, history] = onlyHistoryRecord();
    EXPECT_EQ(history.value(u"schoolId"_s).toString(), kStaffSchool);
    EXPECT_EQ(history.value(u"schoolName"_s).toString(), kStaffSchoolName);
    EXPECT_EQ(history.value(u"action"_s).toString(), u"transfer_assignment"_s);
    EXPECT_EQ(history.value(u"status"_s).toString(), u"transferred"_s);
    EXPECT_EQ(history.value(u"oldTeacherId"_s).toString(), u"tA1"_s);
    EXPECT_EQ(history.value(u"oldTeacherName"_s).toString(), u"أمل"_s);
    EXPECT_EQ(history.value(u"newTeacherId"_s).toString(), u"uid-b"_s);
    EXPECT_EQ(history.value(u"newTeacherName"_s).toString(), u"بشرى"_s);
    // The record keeps the whole entry beside the plain subject, grade and section, so it stays
    // complete after the giver's profile has lost it.
    EXPECT_EQ(history.value(u"assignments"_s).toList(), QVariantList{kMath.toVariantMap()});
    EXPECT_EQ(history.value(u"subject"_s).toString(), u"Math"_s);
    EXPECT_EQ(history.value(u"gradeName"_s).toString(), u"الخامس"_s);
    EXPECT_EQ(history.value(u"sectionName"_s).toString(), u"أ"_s);
    EXPECT_EQ(history.value(u"performedBy"_s).toString(), managerUid);
    EXPECT_FALSE(history.value(u"createdAt"_s).toString().isEmpty());
}

// No entry here has ids, so grade and section names alone separate the units. The giver holds the
// chosen unit twice, and both copies must go: four entries less two leaves two.
TEST_F(TeacherTransferTest, EntriesWithoutIdsOfOtherGradesOrSectionsStayWithTheGiver)
{
    const QJsonObject art5a = staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u"Art"_s);
    const QJsonObject art6a = staffEntry(kStaffSchool, {}, u"السادس"_s, {}, u"أ"_s, u"Art"_s);
    const QJsonObject art5b = staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"ب"_s, u"Art"_s);
    StandIn::seedDocument(u"users"_s, u"tC"_s,
                          staffTeacher(u"جمال"_s, u"tC"_s, u"jamal@x.school"_s, u"jamal"_s, {kStaffSchool},
                                       {art5a, art6a, art5b, art5a}));
    // The receiver holds the unit already, written in another case: it gets no second copy.
    const QJsonObject held = staffEntry(kStaffSchool, {}, u"الخامس"_s, {}, u"أ"_s, u" art "_s);
    // The uid is deliberately empty, which forces the fallback to the document id that the history
    // check at the end looks for.
    StandIn::seedDocument(u"users"_s, u"tB"_s,
                          staffTeacher(u"بشرى"_s, u""_s, u"bushra@x.school"_s, u"bushra"_s, {kStaffSchool}, {held}));

    transfer(u"tC"_s, u"الخامس / أ / Art"_s, u"بشرى"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم نقل المادة إلى المدرس الجديد مع جميع السجلات السابقة"_s);
    EXPECT_EQ(stored(u"users"_s, u"tC"_s).value(u"assignments"_s).toList(),
              (QVariantList{art6a.toVariantMap(), art5b.toVariantMap()}));
    // The entry is left in its old spelling: " art " already counts as the same unit, so it is
    // neither replaced nor repeated.
    EXPECT_EQ(stored(u"users"_s, u"tB"_s).value(u"assignments"_s).toList(), QVariantList{held.toVariantMap()});
    // Without a uid the receiver is named by its document id.
    EXPECT_EQ(onlyHistoryRecord().second.value(u"newTeacherId"_s).toString(), u"tB"_s);
}

// Three ways to end without a transfer. The first two stop with a message before any dialog, so
// they can be waited on directly; the third opens the dialog and cancels it. One snapshot and an
// empty history cover all three.
TEST_F(TeacherTransferTest, NoEntryNoReplacementOrACancelledDialogWriteNothing)
{
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"tA1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool}, {kMath}));
    // This teacher's single entry belongs to s2, so in the staff school it has nothing to pass on,
    // though it can still be chosen as a replacement for someone else.
    StandIn::seedDocument(u"users"_s, u"tE"_s,
                          staffTeacher(u"إيمان"_s, u"tE"_s, u"eman@x.school"_s, u"eman"_s, {kStaffSchool},
                                       {staffEntry(u"s2"_s, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s)}));
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    const QList<TeacherViewData> both = listedTeachers();

    wait(ManagerTeacherActions::replaceOrUnlinkTeacher(screen, kStaffSchool, kStaffSchoolName, listed(u"tE"_s), both));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"لا توجد مادة مرتبطة بهذا المدرس في المدرسة"_s);
    // The list passed in contains the giver alone. A teacher cannot replace itself, so the action
    // has to stop and ask for another one first.
    wait(ManagerTeacherActions::replaceOrUnlinkTeacher(screen, kStaffSchool, kStaffSchoolName, listed(u"tA1"_s),
                                                       {listed(u"tA1"_s)}));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"أنشئ أو اربط مدرساً بديلاً أولاً"_s);

    QCoro::Task<> run =
        ManagerTeacherActions::replaceOrUnlinkTeacher(screen, kStaffSchool, kStaffSchoolName, listed(u"tA1"_s), both);
    QDialog *dialog = dialogNamed(u"teacherTransferDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"استبدال أمل"_s);
    EXPECT_EQ(entriesOf(dialog, u"teacherTransferEntry"_s), QStringList{u"الخامس / أ / Math"_s});
    // The list given to the dialog holds both teachers, and the giver is left out of the choice.
    EXPECT_EQ(entriesOf(dialog, u"teacherTransferTeacher"_s), QStringList{u"إيمان"_s});
    click(dialog, u"teacherTransferCancel"_s);
    wait(std::move(run));
    EXPECT_EQ(storedCollection(u"users"_s), before);
    EXPECT_TRUE(storedCollection(u"teacher_transfer_history"_s).isEmpty());
}

// ---- Removal and restore -----------------------------------------------------------------------

class TeacherRemovalTest : public TeacherStaffTest
{
protected:
    // Runs the removal from the card; answers its dialog with the button named, when it shows.
    void remove(const QString &documentId, const QString &answer)
    {
        // An empty answer means that the caller expects no dialog: the task must then end by
        // itself, because nothing here would close a dialog that did appear.
        QCoro::Task<> run = ManagerTeacherActions::archiveTeacher(screen, kStaffSchool, kStaffSchoolName, listed(documentId));
        if (!answer.isEmpty()) {
            QDialog *dialog = dialogNamed(u"teacherArchiveDialog"_s);
            ASSERT_NE(dialog, nullptr) << NorvoSnackBar::currentText(window.get()).toStdString();
            // The title contains the teacher's name, so this helper works just for profiles named
            // as here; a test with another name has to change this line.
            EXPECT_EQ(dialog->windowTitle(), u"إلغاء ارتباط أمل"_s);
            click(dialog, answer);
        }
        wait(std::move(run));
    }
};

// The card belongs to tA1, which teaches nothing, while tA2 holds the Math entry. The two share an
// e-mail address but not a user name, so the check has to gather the person's accounts before it
// looks for entries.
TEST_F(TeacherRemovalTest, ATeacherIsNotRemovedWhileOneOfItsAccountsTeachesInTheSchool)
{
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"tA1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool}, {}));
    StandIn::seedDocument(u"users"_s, u"tA2"_s,
                          staffTeacher(u"أمل"_s, u"tA2"_s, u"amal@x.school"_s, u"amal2"_s, {kStaffSchool}, {kMath}));
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    remove(u"tA1"_s, {});
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"انقل جميع مواد المدرس إلى بديل قبل حذفه"_s);
    EXPECT_EQ(NorvoDialogs::findOpen(u"teacherArchiveDialog"_s), nullptr);
    EXPECT_EQ(storedCollection(u"users"_s), before);
    EXPECT_TRUE(storedCollection(u"teacher_transfer_history"_s).isEmpty());
}

// Follows one person with two accounts through a cancelled removal, a confirmed one and the
// restore. The second account is disabled from the start and must still be so after each step.
TEST_F(TeacherRemovalTest, RemovalAndRestoreMarkEveryAccountAndLeaveADisabledOneDisabled)
{
    // An assignment in another school does not stand in the way of the removal, and must still be
    // there afterwards.
    const QJsonObject elsewhere = staffEntry(u"s2"_s, u"g5m"_s, u"الخامس"_s, u"sec-a"_s, u"أ"_s, u"Math"_s);
    // The uid "Ua1" differs from the document id "tA1" and has a capital letter, so the checks
    // below can tell which of the two ids was used, and in what form.
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"Ua1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool, u"s2"_s},
                                       {elsewhere}, {{u"schoolNames"_s, QJsonArray{kStaffSchoolName, u"الأمل"_s}}}));
    StandIn::seedDocument(u"users"_s, u"tA2"_s,
                          staffTeacher(u"أمل"_s, u"tA2"_s, u"amal@x.school"_s, u"amal.old"_s, {kStaffSchool}, {},
                                       {{u"isActive"_s, false}}));
    const QJsonObject student{{u"role"_s, u"student"_s}, {u"username"_s, u"amal"_s}, {u"schoolIds"_s, QJsonArray{kStaffSchool}}};
    StandIn::seedDocument(u"users"_s, u"p-student"_s, student);
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);

    // The cancel runs first on the same data, so the confirmed removal after it starts from an
    // untouched state.
    remove(u"tA1"_s, u"teacherArchiveCancel"_s);
    EXPECT_EQ(storedCollection(u"users"_s), before);
    EXPECT_TRUE(storedCollection(u"teacher_transfer_history"_s).isEmpty());

    remove(u"tA1"_s, u"teacherArchiveConfirm"_s);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم إلغاء ارتباط المدرس بهذه المدرسة وحفظه في السجل"_s);
    const QVariantMap first = stored(u"users"_s, u"tA1"_s);
    // A removal marks the school in archivedSchoolIds and leaves schoolIds as it was. The restore
    // then has nothing to rebuild and just takes the mark away.
    EXPECT_EQ(textsOf(first, u"schoolIds"_s), (QStringList{kStaffSchool, u"s2"_s}));
    EXPECT_EQ(textsOf(first, u"archivedSchoolIds"_s), QStringList{kStaffSchool});
    EXPECT_EQ(first.value(u"assignments"_s).toList(), QVariantList{elsewhere.toVariantMap()});
    const QVariantMap second = stored(u"users"_s, u"tA2"_s);
    EXPECT_EQ(textsOf(second, u"archivedSchoolIds"_s), QStringList{kStaffSchool});
    EXPECT_EQ(second.value(u"isActive"_s), QVariant(false));
    EXPECT_EQ(stored(u"users"_s, u"p-student"_s), student.toVariantMap());
    // The record knows the teacher as "ua1", but the write has to go to the document "tA1". A
    // write addressed by uid would have created a stray profile under this id.
    EXPECT_TRUE(stored(u"users"_s, u"ua1"_s).isEmpty());
    // Both accounts still list the school in schoolIds, so the list must take the removal mark
    // into account to come out empty.
    EXPECT_TRUE(listedTeachers().isEmpty());

    const auto [historyId, history] = onlyHistoryRecord();
    EXPECT_EQ(history.value(u"action"_s).toString(), u"archive_teacher"_s);
    EXPECT_EQ(history.value(u"status"_s).toString(), u"archived"_s);
    EXPECT_EQ(history.value(u"oldTeacherId"_s).toString(), u"ua1"_s);
    EXPECT_EQ(history.value(u"oldTeacherName"_s).toString(), u"أمل"_s);
    // The document id and the uid of the first account are both kept, followed by the second
    // account. Its document id and uid are the same, so it appears once.
    EXPECT_EQ(textsOf(history, u"teacherIdentityIds"_s), (QStringList{u"tA1"_s, u"ua1"_s, u"tA2"_s}));
    // False although tA2 is disabled: it was so before, and the removal itself switched no account
    // off.
    EXPECT_EQ(history.value(u"accountDisabled"_s), QVariant(false));
    EXPECT_EQ(history.value(u"performedBy"_s).toString(), managerUid);

    // The restore is given the record just as it was read back, id and data, so it has to find
    // both accounts from what the removal stored there.
    wait(ManagerTeacherActions::restoreArchivedTeacher(screen, kStaffSchool, kStaffSchoolName, historyId, history));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تمت استعادة المدرس؛ اربط مواده عند الحاجة"_s)
        << NorvoSnackBar::currentText(window.get()).toStdString();
    EXPECT_TRUE(textsOf(stored(u"users"_s, u"tA1"_s), u"archivedSchoolIds"_s).isEmpty());
    const QVariantMap secondAfter = stored(u"users"_s, u"tA2"_s);
    EXPECT_TRUE(textsOf(secondAfter, u"archivedSchoolIds"_s).isEmpty());
    EXPECT_EQ(textsOf(secondAfter, u"schoolIds"_s), QStringList{kStaffSchool});
    // Ending the removal must not switch a disabled account on again. Here a restore differs from
    // an import, which sets isActive to true.
    EXPECT_EQ(secondAfter.value(u"isActive"_s), QVariant(false));
    EXPECT_EQ(listed(u"tA1"_s).name, u"أمل"_s);
    // The restore updates the same record instead of adding one. The old teacher's id is still in
    // it, which shows that the new fields were merged in.
    const QVariantMap restored = stored(u"teacher_transfer_history"_s, historyId);
    EXPECT_EQ(restored.value(u"status"_s).toString(), u"restored"_s);
    EXPECT_EQ(restored.value(u"restoredBy"_s).toString(), managerUid);
    EXPECT_FALSE(restored.value(u"restoredAt"_s).toString().isEmpty());
    EXPECT_EQ(restored.value(u"oldTeacherId"_s).toString(), u"ua1"_s);
}

// The person has two accounts, so a failure halfway could leave one marked and the other not. The
// test requires that neither is marked and that no history record remains.
TEST_F(TeacherRemovalTest, AFailedRemovalIsNamedInTheBarAndLeavesTheAccountsAsTheyWere)
{
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"tA1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool}, {}));
    StandIn::seedDocument(u"users"_s, u"tA2"_s,
                          staffTeacher(u"أمل"_s, u"tA2"_s, u"amal@x.school"_s, u"amal2"_s, {kStaffSchool}, {}));
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    QCoro::Task<> run = ManagerTeacherActions::archiveTeacher(screen, kStaffSchool, kStaffSchoolName, listed(u"tA1"_s));
    QDialog *dialog = dialogNamed(u"teacherArchiveDialog"_s);
    ASSERT_NE(dialog, nullptr);
    // A write of the removal fails: nothing of it stays.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    click(dialog, u"teacherArchiveConfirm"_s);
    wait(std::move(run));
    // Just the fixed beginning is compared, because the text of the backend's error follows it.
    // The whole bar is printed when the comparison fails.
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر حذف المدرس: "_s))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    const QMap<QString, QVariantMap> after = storedCollection(u"users"_s);
    for (const QString &id : {u"tA1"_s, u"tA2"_s})
        EXPECT_TRUE(after.value(id).value(u"archivedSchoolIds"_s).toList().isEmpty()) << id.toStdString();
    EXPECT_TRUE(storedCollection(u"teacher_transfer_history"_s).isEmpty());
}

TEST_F(TeacherRemovalTest, AFailedRestoreIsNamedInTheBar)
{
    // A record of another school: the manager may not change it.
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"h-other"_s,
                          {{u"schoolId"_s, u"s2"_s}, {u"action"_s, u"archive_teacher"_s}, {u"status"_s, u"archived"_s},
                           {u"oldTeacherId"_s, u"nobody"_s}});
    // No dialog is involved, so the call is waited on directly. The id "nobody" belongs to no
    // seeded profile, which leaves the record of s2 as the one thing the restore could change.
    wait(ManagerTeacherActions::restoreArchivedTeacher(screen, kStaffSchool, kStaffSchoolName, u"h-other"_s,
                                                       {{u"oldTeacherId"_s, u"nobody"_s}}));
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"تعذر استعادة المدرس: "_s));
    // The status would read "restored" if the record had been written before the refusal.
    EXPECT_EQ(stored(u"teacher_transfer_history"_s, u"h-other"_s).value(u"status"_s).toString(), u"archived"_s);
}

// ---- The backend's side ------------------------------------------------------------------------

TEST_F(TeacherStaffTest, TheManagersTeachingWritesReachOnlyTeachersOfItsOwnSchools)
{
    // This teacher does belong to the manager's school, so the refusals for it below come from the
    // value being written, not from whose profile it is.
    StandIn::seedDocument(u"users"_s, u"tA1"_s,
                          staffTeacher(u"أمل"_s, u"tA1"_s, u"amal@x.school"_s, u"amal"_s, {kStaffSchool}, {}));
    StandIn::seedDocument(u"users"_s, u"p-student"_s,
                          {{u"role"_s, u"student"_s}, {u"username"_s, u"st"_s}, {u"schoolIds"_s, QJsonArray{kStaffSchool}}});
    StandIn::seedDocument(u"users"_s, u"m-other"_s,
                          {{u"role"_s, u"manager"_s}, {u"username"_s, u"m2"_s}, {u"schoolIds"_s, QJsonArray{kStaffSchool}}});
    const QMap<QString, QVariantMap> before = storedCollection(u"users"_s);
    // Runs one write as the signed-in manager and turns its outcome into a yes or no: an empty
    // error text means that the write went through.
    const auto refused = [&](const QString &id, const QVariantMap &data) {
        return !backendErrorOf(NorvoDocumentStore::set(u"users"_s, id, data)).isEmpty();
    };
    // The same mark a removal sets, for the manager's own school. On a teacher it would be
    // accepted, so its refusal on the student rests on the role.
    const QVariantMap removedHere{{u"archivedSchoolIds"_s, QVariantList{kStaffSchool}}};
    EXPECT_TRUE(refused(u"p-student"_s, removedHere));
    EXPECT_TRUE(refused(u"m-other"_s, {{u"teacherLineageIds"_s, QVariantList{u"tA1"_s}}}));
    EXPECT_TRUE(refused(u"m-other"_s, {{u"assignments"_s, QVariantList{kMath.toVariantMap()}}}));
    // The right teacher but the wrong school: the manager may mark a removal from its own school,
    // not from s2.
    EXPECT_TRUE(refused(u"tA1"_s, {{u"archivedSchoolIds"_s, QVariantList{u"s2"_s}}}));
    // The next two try to create profiles: a student in the manager's own school, then a teacher
    // in a school it does not run. The role and the school are thus each refused on their own.
    EXPECT_TRUE(refused(u"new-student"_s, {{u"role"_s, u"student"_s}, {u"schoolIds"_s, QVariantList{kStaffSchool}}}));
    EXPECT_TRUE(refused(u"new-teacher"_s, {{u"role"_s, u"teacher"_s}, {u"schoolIds"_s, QVariantList{u"s2"_s}}}));
    // A teacher of the manager's own school must not be raised to manager by a write to its role.
    EXPECT_TRUE(refused(u"tA1"_s, {{u"role"_s, u"manager"_s}}));
    // One comparison after all the attempts also shows that neither of the two new ids was
    // created.
    EXPECT_EQ(storedCollection(u"users"_s), before);

    // The history of another school is neither written nor read.
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"h-other"_s, {{u"schoolId"_s, u"s2"_s}});
    const QVariantMap elsewhere{{u"schoolId"_s, u"s2"_s}, {u"action"_s, u"archive_teacher"_s}};
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"teacher_transfer_history"_s, u"h-new"_s, elsewhere)).isEmpty());
    // The write above ends in an error, but the read does not: the foreign record is simply
    // missing from the result. Code that lists history therefore cannot tell a hidden record from
    // none at all.
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"teacher_transfer_history"_s, {{u"schoolId"_s, u"s2"_s}})).isEmpty());
    // Its own school's are.
    StandIn::seedDocument(u"teacher_transfer_history"_s, u"h-own"_s, {{u"schoolId"_s, kStaffSchool}});
    // The counterpart of the empty result above: the same query for the manager's own school finds
    // its record, so the filter itself works and the emptiness comes from the school.
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"teacher_transfer_history"_s, {{u"schoolId"_s, kStaffSchool}})).size(), 1);
}

} // namespace
