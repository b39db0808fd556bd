// Linking a teacher to a school's subject and section against the stand-in: the choice checks, the
// conflict check over all teacher accounts, an equal link, the timetable sync with its lesson rows,
// the deletion, and the fixed-school mode of a school's manager.
#include "timetables_fixture.h"

#include "system_admin/system_admin_home_page.h"
#include "widget_input.h"
#include "timetables/link_teacher_assignment_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>

namespace {

// Both accounts share one password. The administrator opens the page without a fixed school, the
// manager with its own school fixed.
const QString kLinkAdmin = u"link_admin"_s;
const QString kLinkManager = u"link_manager"_s;
const QString kLinkPassword = u"secret-pass-1"_s;

// Builds one entry of a teacher's assignments list. The tests compare written links with it as
// whole maps, so a key added here, or one the page starts to write, changes their outcome. The
// grade name is the same whatever grade id is passed, which lets a test pair a foreign grade id
// with the same grade name.
QJsonObject linkEntry(const QString &schoolId, const QString &gradeId, const QString &sectionId, const QString &subject,
                      const QString &schoolName = u"النور"_s, const QString &sectionName = u"أ"_s)
{
    return {{u"schoolId"_s, schoolId},   {u"schoolName"_s, schoolName}, {u"gradeId"_s, gradeId},
            {u"gradeName"_s, u"الخامس"_s}, {u"sectionId"_s, sectionId},   {u"sectionName"_s, sectionName},
            {u"subject"_s, subject}};
}

QVariantMap linkRowOf(const QJsonObject &record)
{
    return record.toVariantMap();
}

// Seeds two schools and one grade with its subjects and sections, then opens the page over a
// single teacher. A test edits the teacher member first, then calls seedTeacher() and open(). Both
// read the member at that moment, so a later edit reaches neither the stored document nor the
// page.
class LinkPageTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{u"name"_s, u"النور"_s}});
        StandIn::seedDocument(u"schools"_s, u"s2"_s, {{u"name"_s, u"الأمل"_s}});
        // The grade header carries the sections, which refer to it by its id h5. The subjects are
        // separate documents of the same collection, tied to the header by the grade's name.
        StandIn::seedDocument(u"grades"_s, u"h5"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"الخامس"_s}, {u"subject"_s, u""_s},
                               {u"isGradeHeader"_s, true}});
        // The leading space in the name must not make a second grade. The sort order is text here
        // and a number in the next document, so the expected Science before Math shows that both
        // forms are read: 1 comes before "2", while an order by name would put Math first.
        StandIn::seedDocument(u"grades"_s, u"gm"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u" الخامس"_s}, {u"subject"_s, u"Math"_s},
                               {u"isGradeHeader"_s, false}, {u"sortOrder"_s, u"2"_s}});
        StandIn::seedDocument(u"grades"_s, u"gs"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"name"_s, u"الخامس"_s}, {u"subject"_s, u"Science"_s},
                               {u"isGradeHeader"_s, false}, {u"sortOrder"_s, 1}});
        // The padded name has to come out trimmed, both in the section chooser and in the written
        // link.
        StandIn::seedDocument(u"sections"_s, u"sec-a"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"h5"_s}, {u"name"_s, u" أ "_s}, {u"sortOrder"_s, 1}});
        StandIn::seedDocument(u"sections"_s, u"sec-b"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"h5"_s}, {u"name"_s, u"ب"_s}, {u"sortOrder"_s, 2}});
        // The section marked isNoSection must not be offered. The first test expects exactly the
        // other two in the chooser.
        StandIn::seedDocument(u"sections"_s, u"sec-none"_s,
                              {{u"schoolId"_s, u"s1"_s}, {u"gradeId"_s, u"h5"_s}, {u"name"_s, u"بدون"_s},
                               {u"isNoSection"_s, true}});
        // The school s9 and the subject Old are backed by no assignment. They tell the two writes
        // apart: saving a link adds to these lists and keeps both values, while a deletion
        // rebuilds the subjects from the links left and so drops Old.
        teacher = {{u"role"_s, u"teacher"_s},           {u"fullName"_s, u"أحمد علي"_s},
                   {u"email"_s, u"ahmad@dovrane.school"_s}, {u"username"_s, u"ahmad"_s},
                   {u"schoolIds"_s, QJsonArray{u"s9"_s}},   {u"schoolNames"_s, QJsonArray{u"القديمة"_s}},
                   {u"subjects"_s, QJsonArray{u"Old"_s}}};
    }

    void signInAsAdmin()
    {
        seedAccount(kLinkAdmin, kLinkPassword, {{u"role"_s, u"superAdmin"_s}});
        signInAs(kLinkAdmin, kLinkPassword);
    }

    // Stores the teacher under the id that open() hands to the page. Call it after the last change
    // to the member.
    void seedTeacher() { StandIn::seedDocument(u"users"_s, u"t1"_s, teacher); }

    // Opens the page above an empty opener and returns once its assignments have loaded. With a
    // fixed id the page works for that one school and has no school chooser, so chooseUnit() must
    // then be told to skip the school.
    LinkTeacherAssignmentPage *open(std::optional<QString> fixedId = {}, std::optional<QString> fixedName = {})
    {
        auto *navigator = new NorvoNavigator;
        // The window member takes ownership of the navigator, which also lets closed() cast it
        // back to its type.
        window.reset(navigator);
        window->resize(900, 1100);
        navigator->push(new QWidget); // the opener, which a saved link returns to
        page = new LinkTeacherAssignmentPage(u"t1"_s, linkRowOf(teacher), fixedId, fixedName);
        navigator->push(page);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoadingAssignments(); }));
        return page;
    }

    // Makes the choices from the top down, since each one decides what the next chooser offers. A
    // failed ASSERT leaves just this function, not the calling test, which then goes on to its
    // next step.
    void chooseUnit(const QString &subject, const QString &section, bool withSchool = true)
    {
        if (withSchool)
            ASSERT_TRUE(choose(page, u"linkSchoolChooser"_s, u"النور"_s));
        ASSERT_TRUE(choose(page, u"linkGradeChooser"_s, u"الخامس"_s));
        ASSERT_TRUE(choose(page, u"linkSubjectChooser"_s, subject));
        ASSERT_TRUE(choose(page, u"linkSectionChooser"_s, section));
    }

    // Presses save; true once the save has ended.
    bool save()
    {
        // The flag is connected before the click, because a refusal may end the save within the
        // click itself. Refusals emit saveFinished too, so a true result says that the save has
        // ended, not that anything was written.
        bool finished = false;
        const auto connection =
            QObject::connect(page, &LinkTeacherAssignmentPage::saveFinished, page, [&] { finished = true; });
        find<QPushButton>(page, u"linkSave"_s)->click();
        const bool done = waitUntil([&] { return finished; });
        // The slot holds a reference to the local flag, so it has to go before the function
        // returns. A second save() on the same page would otherwise also write to a dead variable.
        QObject::disconnect(connection);
        return done;
    }

    // Depth 1 means that just the opener is left, so the page has been popped. It is polled
    // because the pop need not be done when the save reports its end.
    bool closed() const
    {
        auto *navigator = static_cast<NorvoNavigator *>(window.get());
        return waitUntil([&] { return navigator->depth() == 1; });
    }

    // The timetable of linkSeedTimetable() after linking the teacher to its Math.
    void expectSyncedTimetable();

    QJsonObject teacher;
    // A guarded pointer, which turns null when the page is destroyed. Tests use that to tell a
    // page that stayed open from one that was closed.
    QPointer<LinkTeacherAssignmentPage> page;
};

TEST_F(LinkPageTest, EachMissingChoiceIsNamedAndNothingIsWritten)
{
    signInAsAdmin();
    seedTeacher();
    open();
    // Saves with the choices made so far and returns the message shown. The test adds one choice
    // between calls, so the messages must come in the order school, grade, subject, section.
    const auto refusal = [&]() {
        EXPECT_TRUE(save());
        return NorvoSnackBar::currentText(window.get());
    };
    EXPECT_EQ(refusal(), u"اختر المدرسة أولاً"_s);
    EXPECT_EQ(shownText(page, u"linkGradeChooserHintText"_s), u"اختر المدرسة حتى تظهر الصفوف"_s);
    ASSERT_TRUE(choose(page, u"linkSchoolChooser"_s, u"النور"_s));
    // The schools come by name: s2 is listed before s1 although it was seeded later.
    EXPECT_EQ(entriesOf(page, u"linkSchoolChooser"_s), (QStringList{u"الأمل"_s, u"النور"_s}));
    EXPECT_EQ(refusal(), u"اختر الصف أولاً"_s);
    ASSERT_TRUE(choose(page, u"linkGradeChooser"_s, u"الخامس"_s));
    // Three documents carry this grade name, one of them padded, and they give a single entry.
    EXPECT_EQ(entriesOf(page, u"linkGradeChooser"_s), (QStringList{u"الخامس"_s}));
    // The subjects may arrive after the grade is chosen, so their number is awaited before their
    // order is checked.
    ASSERT_TRUE(waitUntil([&] { return entriesOf(page, u"linkSubjectChooser"_s).size() == 2; }));
    EXPECT_EQ(entriesOf(page, u"linkSubjectChooser"_s), (QStringList{u"Science"_s, u"Math"_s}));
    EXPECT_EQ(refusal(), u"اختر المادة أولاً"_s);
    ASSERT_TRUE(choose(page, u"linkSubjectChooser"_s, u"Math"_s));
    ASSERT_TRUE(waitUntil([&] { return entriesOf(page, u"linkSectionChooser"_s).size() == 2; }));
    EXPECT_EQ(entriesOf(page, u"linkSectionChooser"_s), (QStringList{u"أ"_s, u"ب"_s}));
    EXPECT_EQ(refusal(), u"اختر الشعبة أولاً"_s);
    // The whole document is compared, so even a lone updatedAt from a refused save would fail
    // here.
    EXPECT_EQ(stored(u"users"_s, u"t1"_s), teacher.toVariantMap());
}

// One account that already holds the unit, described by the fields which may show that it belongs
// to the linked teacher.
struct LinkConflictCase
{
    const char *label;
    QString email;    // of the other account holding the unit
    QString username;
    // When empty, the uid field is left out of the seeded document altogether.
    QString uid;
    bool conflict;
};

class LinkConflictTest : public LinkPageTest, public ::testing::WithParamInterface<LinkConflictCase>
{
};

// Another account holds the same unit before the save. If its email, username or uid shows it to
// be the same person, the link is written and the page closes. Otherwise the save names the holder
// and changes nothing.
TEST_P(LinkConflictTest, AnotherTeachersLinkIsRefusedButNotTheSamePersonsOtherAccount)
{
    const LinkConflictCase &c = GetParam();
    signInAsAdmin();
    seedTeacher();
    // The same unit by grade name and section name under other ids, and the subject in another case.
    QJsonObject holder{{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"خالد"_s}, {u"email"_s, c.email},
                       {u"username"_s, c.username},
                       {u"assignments"_s, QJsonArray{u"not an entry"_s,
                                                     linkEntry(u"s1"_s, u"g-old"_s, u"sec-old"_s, u" math "_s)}}};
    // The holder's list starts with a plain string, which the conflict check has to pass over to
    // reach the real entry after it.
    if (!c.uid.isEmpty())
        holder.insert(u"uid"_s, c.uid);
    StandIn::seedDocument(u"users"_s, u"t2"_s, holder);
    // This account teaches Math in the same grade but in section ب, so it must not count as a
    // holder of section أ. It is present in every case, including those where the link succeeds.
    StandIn::seedDocument(u"users"_s, u"t3"_s,
                          {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"سعد"_s},
                           {u"assignments"_s,
                            QJsonArray{linkEntry(u"s1"_s, u"gm"_s, u"sec-b"_s, u"Math"_s, u"النور"_s, u"ب"_s)}}});
    open();
    chooseUnit(u"Math"_s, u"أ"_s);
    ASSERT_TRUE(save());
    // A refusal leaves the stored teacher as it was and the page open, so the user can choose
    // again.
    if (c.conflict) {
        EXPECT_EQ(NorvoSnackBar::currentText(window.get()),
                  u"هذه المادة مرتبطة حالياً بـ خالد. استخدم خيار نقل مادة إلى مدرس آخر."_s);
        EXPECT_EQ(stored(u"users"_s, u"t1"_s), teacher.toVariantMap());
        EXPECT_FALSE(page.isNull());
        return;
    }
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم ربط المدرس بنجاح"_s);
    EXPECT_TRUE(closed());
    const QVariantMap written = stored(u"users"_s, u"t1"_s);
    // The grade id written is that of the subject's document, gm, not that of the header h5. The
    // grade and section names were seeded with spaces and are stored trimmed. The earlier teacher
    // document had no assignments, so the list is created here.
    EXPECT_EQ(written.value(u"assignments"_s).toList(),
              (QVariantList{linkEntry(u"s1"_s, u"gm"_s, u"sec-a"_s, u"Math"_s).toVariantMap()}));
    // The new school, its name and the subject are appended behind the old values, which stay
    // although no link backs them.
    EXPECT_EQ(written.value(u"schoolIds"_s).toStringList(), (QStringList{u"s9"_s, u"s1"_s}));
    EXPECT_EQ(written.value(u"schoolNames"_s).toStringList(), (QStringList{u"القديمة"_s, u"النور"_s}));
    EXPECT_EQ(written.value(u"subjects"_s).toStringList(), (QStringList{u"Old"_s, u"Math"_s}));
    EXPECT_FALSE(written.value(u"updatedAt"_s).toString().isEmpty());
    // Fields that the link does not concern survive the write.
    EXPECT_EQ(written.value(u"fullName"_s), u"أحمد علي"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LinkConflictTest,
    ::testing::Values(LinkConflictCase{"otherTeacher", u"khalid@dovrane.school"_s, u"khalid"_s, {}, true},
                      LinkConflictCase{"sameEmail", u" AHMAD@dovrane.school "_s, u"khalid"_s, {}, false},
                      LinkConflictCase{"sameUsername", u"other@dovrane.school"_s, u"Ahmad"_s, {}, false},
                      LinkConflictCase{"sameUid", u"other@dovrane.school"_s, u"other"_s, u"t1"_s, false}),
    [](const auto &info) { return std::string(info.param.label); });

// The stored link has the same ids and subject as the chosen one but another school name, so the
// name does not count for equality. The list keeps its one entry, yet the save still goes through
// and adds s1 and Math to the school and subject lists, which lacked them.
TEST_F(LinkPageTest, AnEqualLinkIsWrittenAgainAndReportedAsPresent)
{
    signInAsAdmin();
    teacher.insert(u"assignments"_s, QJsonArray{linkEntry(u"s1"_s, u"gm"_s, u"sec-a"_s, u"Math"_s, u"اسم قديم"_s)});
    seedTeacher();
    open();
    ASSERT_EQ(page->currentAssignments().size(), 1);
    chooseUnit(u"Math"_s, u"أ"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"هذا الربط موجود سابقاً"_s);
    EXPECT_TRUE(closed());
    const QVariantMap written = stored(u"users"_s, u"t1"_s);
    ASSERT_EQ(written.value(u"assignments"_s).toList().size(), 1);
    // The entry already stored wins, old name included. The new one does not replace it.
    EXPECT_EQ(written.value(u"assignments"_s).toList().at(0).toMap().value(u"schoolName"_s), u"اسم قديم"_s);
    EXPECT_EQ(written.value(u"schoolIds"_s).toStringList(), (QStringList{u"s9"_s, u"s1"_s}));
    EXPECT_EQ(written.value(u"subjects"_s).toStringList(), (QStringList{u"Old"_s, u"Math"_s}));
}

// A section timetable whose Saturday lesson 1 teaches Math under an earlier teacher, with that
// teacher's rows in both id forms; Math again on Sunday (a rest day) and in an untimed lesson 5.
void linkSeedTimetable()
{
    // Stands for a lesson without an assigned teacher, so that a place in the list still equals
    // the lesson's index.
    const QJsonObject empty;
    const QJsonObject earlier{{u"subjectId"_s, u"gm"_s}, {u"subject"_s, u"Math"_s}, {u"teacherId"_s, u"t2"_s},
                              {u"teacherName"_s, u"خالد"_s}};
    const QJsonObject science{{u"subjectId"_s, u"gs"_s}, {u"subject"_s, u"Science"_s}, {u"teacherId"_s, u"t3"_s},
                              {u"teacherName"_s, u"سعد"_s}};
    // Only Saturday has an assignments list, so the sync has to create those of Sunday and Monday.
    // A lesson is found by its index in the day's list, and the same index leads to its time in
    // lessonTimes: index 0 runs from 08:00 to 09:20.
    StandIn::seedDocument(
        u"student_schedules"_s, u"tt1"_s,
        {{u"schoolId"_s, u"s1"_s},
         {u"schoolName"_s, u"النور"_s},
         {u"gradeName"_s, u"الخامس"_s},
         {u"sectionId"_s, u"sec-a"_s},
         {u"sectionName"_s, u"أ"_s},
         {u"days"_s, QJsonObject{{u"السبت"_s, QJsonArray{u"Math"_s, u"Science"_s, u""_s, u""_s, u""_s, u""_s}},
                                 {u"الأحد"_s, QJsonArray{u""_s, u""_s, u" Math "_s, u""_s, u""_s, u""_s}},
                                 {u"الاثنين"_s, QJsonArray{u""_s, u""_s, u""_s, u""_s, u"Math"_s, u""_s}},
                                 {u"الثلاثاء"_s, QJsonArray{u"Science"_s}}}},
         {u"lessonAssignments"_s,
          QJsonObject{{u"السبت"_s, QJsonArray{earlier, science, empty, empty, empty, empty}}}},
         {u"lessonTimes"_s, QJsonArray{u"08:00 ص - 09:20 ص"_s, u"09:30 ص - 10:50 ص"_s, u"11:00 ص - 12:20 م"_s, u""_s,
                                       u""_s, u""_s}},
         {u"activeLessonIndexes"_s, QJsonArray{0, 1, 2}},
         {u"restDays"_s, QJsonArray{u"الأحد"_s}}});
    // Builds a teacher's lesson row. The ids given below are made of the timetable, the day, the
    // lesson index and the teacher, so managed_tt1_0_1_t3 is lesson index 1 on day 0 of tt1 for
    // t3.
    const auto row = [](const QString &owner, const QString &subject, int order, const QString &day, int lesson,
                        const QString &timetable) {
        return QJsonObject{{u"ownerId"_s, owner},        {u"teacherId"_s, owner},   {u"subject"_s, subject},
                           {u"managerScheduleId"_s, timetable}, {u"source"_s, u"manager"_s}, {u"schoolId"_s, u"s1"_s},
                           {u"dayName"_s, day},          {u"dayOrder"_s, order},   {u"lessonIndex"_s, lesson},
                           {u"timeText"_s, u"08:00"_s}};
    };
    StandIn::seedDocument(u"schedules"_s, u"managed_tt1_0_0_t2"_s, row(u"t2"_s, u"Math"_s, 0, u"السبت"_s, 0, u"tt1"_s));
    // The same lesson in the other id form, with the day's name in place of its number and no
    // dayOrder field. The sync has to remove it along with the numbered one, or the earlier
    // teacher would keep the lesson.
    QJsonObject older = row(u"t2"_s, u"Math"_s, 0, u"السبت"_s, 0, u"tt1"_s);
    older.remove(u"dayOrder"_s);
    older.insert(u"timeText"_s, u"08:00 ص"_s);
    StandIn::seedDocument(u"schedules"_s, u"managed_tt1_السبت_0_t2"_s, older);
    StandIn::seedDocument(u"schedules"_s, u"managed_tt1_0_1_t3"_s, row(u"t3"_s, u"Science"_s, 0, u"السبت"_s, 1, u"tt1"_s));
    // The same lesson of another section's timetable stays its teacher's.
    StandIn::seedDocument(u"schedules"_s, u"managed_tt2_0_0_t2"_s, row(u"t2"_s, u"Math"_s, 0, u"السبت"_s, 0, u"tt2"_s));
}

// Checks the timetable document first and the lesson rows after it. The administrator's and the
// manager's save must both lead to this same state.
void LinkPageTest::expectSyncedTimetable()
{
    const QVariantMap mine{{u"subjectId"_s, u"gm"_s}, {u"subject"_s, u"Math"_s}, {u"teacherId"_s, u"t1"_s},
                           {u"teacherName"_s, u"أحمد علي"_s}};
    const QVariantMap timetable = stored(u"student_schedules"_s, u"tt1"_s);
    const QVariantMap assignments = timetable.value(u"lessonAssignments"_s).toMap();
    const QVariantList saturday = assignments.value(u"السبت"_s).toList();
    // Stops here on a wrong size, since the at() calls below need the entries to exist.
    ASSERT_EQ(saturday.size(), 6);
    EXPECT_EQ(saturday.at(0).toMap(), mine);
    EXPECT_EQ(saturday.at(1).toMap().value(u"teacherId"_s), u"t3"_s);
    // The rest day and the untimed lesson get the teacher in the timetable, and no row.
    EXPECT_EQ(assignments.value(u"الأحد"_s).toList().value(2).toMap(), mine);
    // Sunday had no list before. The new one has a place for each of the day's six lessons, with
    // the teacher at index 2, where the padded " Math " stands.
    EXPECT_EQ(assignments.value(u"الأحد"_s).toList().size(), 6);
    EXPECT_EQ(assignments.value(u"الاثنين"_s).toList().value(4).toMap(), mine);
    // Tuesday teaches no Math, so no list is made for it.
    EXPECT_FALSE(assignments.contains(u"الثلاثاء"_s));
    EXPECT_EQ(timetable.value(u"restDays"_s).toStringList(), (QStringList{u"الأحد"_s}));

    const QMap<QString, QVariantMap> rows = storedCollection(u"schedules"_s);
    // The map's keys are sorted, so their order is fixed. Both rows of t2 in tt1 are gone and one
    // for t1 has come, while the Science row and the row of tt2 are untouched.
    EXPECT_EQ(rows.keys(), (QStringList{u"managed_tt1_0_0_t1"_s, u"managed_tt1_0_1_t3"_s, u"managed_tt2_0_0_t2"_s}));
    QVariantMap row = rows.value(u"managed_tt1_0_0_t1"_s);
    // The two times differ from run to run. Taking them out of the row checks that they are set
    // and leaves the rest to be compared exactly, so a field too many fails as well.
    EXPECT_FALSE(row.take(u"createdAt"_s).toString().isEmpty());
    EXPECT_FALSE(row.take(u"updatedAt"_s).toString().isEmpty());
    EXPECT_EQ(row, (QVariantMap{{u"ownerId"_s, u"t1"_s},
                                {u"teacherId"_s, u"t1"_s},
                                {u"teacherName"_s, u"أحمد علي"_s},
                                {u"subjectId"_s, u"gm"_s},
                                {u"subject"_s, u"Math"_s},
                                {u"managerScheduleId"_s, u"tt1"_s},
                                {u"source"_s, u"manager"_s},
                                {u"schoolId"_s, u"s1"_s},
                                {u"schoolName"_s, u"النور"_s},
                                {u"gradeName"_s, u"الخامس"_s},
                                {u"sectionId"_s, u"sec-a"_s},
                                {u"sectionName"_s, u"أ"_s},
                                {u"dayName"_s, u"السبت"_s},
                                {u"dayOrder"_s, 0},
                                {u"lessonIndex"_s, 0},
                                {u"startTimeText"_s, u"08:00"_s},
                                {u"endTimeText"_s, u"09:20"_s},
                                {u"timeText"_s, u"08:00"_s}}));
}

// No account holds the unit here, although the timetable still names t2 for it. The conflict check
// therefore lets the link through, and the sync replaces the earlier name in the timetable.
TEST_F(LinkPageTest, ALinkFillsTheTimetablesLessonsOfTheSubjectAndReplacesTheEarlierHoldersRows)
{
    signInAsAdmin();
    seedTeacher();
    linkSeedTimetable();
    open();
    chooseUnit(u"Math"_s, u"أ"_s);
    ASSERT_TRUE(save());
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم ربط المدرس بنجاح"_s);
    expectSyncedTimetable();
}

// Deletes the first of three links, of which the third is the same link with an extra field. Both
// copies must go, and the remaining link must keep its own extra field.
TEST_F(LinkPageTest, DeleteKeepsTheSchoolIdsAndRecomputesTheSubjects)
{
    signInAsAdmin();
    teacher.insert(u"schoolIds"_s, QJsonArray{u"s1"_s, u"s9"_s});
    teacher.insert(u"subjects"_s, QJsonArray{u"Old"_s, u"Math"_s});
    const QJsonObject math = linkEntry(u"s1"_s, u"gm"_s, u"sec-a"_s, u"Math"_s);
    QJsonObject mathAgain = math;
    mathAgain.insert(u"note"_s, u"written elsewhere"_s);
    QJsonObject science = linkEntry(u"s2"_s, u"g2"_s, u"sec-2"_s, u" Science "_s, u"الأمل"_s, u"ب"_s);
    science.insert(u"extra"_s, 3);
    teacher.insert(u"assignments"_s, QJsonArray{math, science, mathAgain});
    seedTeacher();
    linkSeedTimetable();
    // Taken before the deletion, to be compared with the rows at the end.
    const QMap<QString, QVariantMap> rowsBefore = storedCollection(u"schedules"_s);
    open();
    // The card with index 2 is the last of the three, so its presence means that the whole list is
    // shown.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, u"linkAssignment_2"_s) != nullptr; }));

    bool finished = false;
    QObject::connect(page, &LinkTeacherAssignmentPage::deletionFinished, page, [&] { finished = true; });
    find<QAction>(page, u"linkAssignmentDelete_0"_s)->trigger();
    QDialog *dialog = nullptr;
    // The dialog is looked up by polling, and the assignment inside the condition keeps the one
    // found for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"linkDeleteDialog"_s)) != nullptr; }));
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"حذف الربط"_s);
    find<QPushButton>(dialog, u"linkDeleteConfirm"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم حذف الربط بدون حذف الطلاب أو الدرجات"_s);
    EXPECT_FALSE(page.isNull()); // stays open

    const QVariantMap written = stored(u"users"_s, u"t1"_s);
    EXPECT_EQ(written.value(u"assignments"_s).toList(), (QVariantList{science.toVariantMap()}));
    // The ids of the remaining links are added to the old ones: s2 joins s1 and s9, and s1 stays
    // although its last link is gone.
    EXPECT_EQ(written.value(u"schoolIds"_s).toStringList(), (QStringList{u"s1"_s, u"s9"_s, u"s2"_s}));
    EXPECT_EQ(written.value(u"schoolNames"_s).toStringList(), (QStringList{u"القديمة"_s, u"الأمل"_s}));
    // The subjects come from the links left, trimmed: " Science " gives Science. Old and Math have
    // no link any more and drop out.
    EXPECT_EQ(written.value(u"subjects"_s).toStringList(), (QStringList{u"Science"_s}));
    ASSERT_EQ(page->currentAssignments().size(), 1);
    // One link is left, so the second card has to disappear once the list is rebuilt.
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(page, u"linkAssignment_1"_s) == nullptr; }));
    // No timetable row changes with a link's removal.
    EXPECT_EQ(storedCollection(u"schedules"_s), rowsBefore);
}

// The teacher has one link in another school and one in the manager's, the latter with spaces
// around its school id. The page shows just the second, but saving must keep both.
TEST_F(LinkPageTest, ASchoolsManagerLinksWithinItsSchoolAndFillsItsTimetable)
{
    seedAccount(kLinkManager, kLinkPassword, {{u"role"_s, u"manager"_s}, {u"schoolIds"_s, QJsonArray{u"s1"_s}}});
    signInAs(kLinkManager, kLinkPassword);
    teacher.insert(u"schoolIds"_s, QJsonArray{u"s1"_s});
    teacher.insert(u"assignments"_s, QJsonArray{linkEntry(u"s2"_s, u"g2"_s, u"sec-2"_s, u"Art"_s, u"الأمل"_s),
                                                linkEntry(u" s1 "_s, u"gs"_s, u"sec-b"_s, u"Science"_s)});
    seedTeacher();
    linkSeedTimetable();
    // Without a name the page shows a general text for the current school.
    open(u"s1"_s, std::nullopt);
    EXPECT_EQ(shownText(page, u"linkFixedSchoolName"_s), u"المدرسة الحالية"_s);
    EXPECT_EQ(find<QWidget>(page, u"linkSchoolChooser"_s), nullptr);
    // Only this school's links are listed.
    EXPECT_EQ(shownText(page, u"linkAssignmentSubject_0"_s), u"Science"_s);
    // Two links are stored and one card is shown. The padded id " s1 " still counts as the fixed
    // school.
    EXPECT_EQ(find<QWidget>(page, u"linkAssignment_1"_s), nullptr);

    chooseUnit(u"Math"_s, u"أ"_s, false);
    ASSERT_TRUE(save());
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم ربط المدرس بنجاح"_s);
    const QVariantMap written = stored(u"users"_s, u"t1"_s);
    const QVariantList links = written.value(u"assignments"_s).toList();
    // The two earlier links and the new one. A save built from the listed links alone would lose
    // the link of s2.
    ASSERT_EQ(links.size(), 3);
    QVariantMap expected = linkEntry(u"s1"_s, u"gm"_s, u"sec-a"_s, u"Math"_s, u""_s).toVariantMap();
    EXPECT_EQ(links.at(2).toMap(), expected);
    EXPECT_EQ(written.value(u"schoolNames"_s).toStringList(), (QStringList{u"القديمة"_s, u""_s}));
    expectSyncedTimetable();
}

// Goes from the administrator's home through the users page to the link page, as a user would. The
// manager account is seeded to check that the button depends on the role.
TEST_F(LinkPageTest, TheAdministratorsHomeListsTheTeacherAccountsWithTheirLinkButton)
{
    signInAsAdmin();
    seedTeacher();
    StandIn::seedDocument(u"users"_s, u"m1"_s, {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير"_s}});
    auto *navigator = new NorvoNavigator;
    window.reset(navigator);
    window->resize(900, 1000);
    navigator->push(new SystemAdminHomePage({{u"fullName"_s, u"مدير النظام"_s}}));
    window->show();
    tap(find<QWidget>(window.get(), u"systemAdminCard_users"_s));
    QPushButton *link = nullptr;
    // The card is searched for again at each poll, and only while the users page is on top,
    // because before that there is nothing to find it in.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *card = navigator->top()->objectName() == u"usersManagementPage"_s
                            ? find<QWidget>(navigator->top(), u"userCard_t1"_s)
                            : nullptr;
        link = card ? card->findChild<QPushButton *>(u"userLinkTeacher"_s) : nullptr;
        return link != nullptr;
    }));
    EXPECT_EQ(shownText(find<QWidget>(navigator->top(), u"userCard_t1"_s), u"userName"_s), u"أحمد علي"_s);
    // Only teacher accounts carry it.
    QWidget *managerCard = find<QWidget>(navigator->top(), u"userCard_m1"_s);
    // Stops on a missing card, which the next line would otherwise dereference.
    ASSERT_NE(managerCard, nullptr);
    EXPECT_EQ(managerCard->findChild<QPushButton *>(u"userLinkTeacher"_s), nullptr);
    link->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->objectName() == u"linkTeacherAssignmentPage"_s; }));
    EXPECT_EQ(shownText(navigator->top(), u"linkTeacherName"_s), u"أحمد علي"_s);
    // The object name checked above makes the cast valid. Opened from here, the page offers a
    // choice of schools.
    EXPECT_FALSE(static_cast<LinkTeacherAssignmentPage *>(navigator->top())->isFixedSchool());
}

} // namespace
