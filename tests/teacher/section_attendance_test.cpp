// Lesson attendance: the rows a save writes (ids and fields), what a day load takes from the stored
// rows, and a day that cannot be read keeping the screen from saving over it.
#include "lesson_attendance_fixture.h"
#include "services/norvo_document_store.h"
#include "teacher/lesson_attendance.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The row of one student, built without the backend

TEST(LessonAttendanceRow, TakesTheSchoolFieldsFromTheStudentElseTheSubjectSection)
{
    // The grade has a blank on each side on purpose. The row's gradeName keeps the text as it
    // stands, while the grade inside subjectKey is trimmed, so the cases below expect " الأول " in
    // one field and "الأول|أ" in the other.
    const QVariantMap section{{u"schoolId"_s, u"secSchool"_s}, {u"schoolName"_s, u"مدرسة الشعبة"_s},
                              {u"gradeId"_s, u"secGrade"_s},   {u"gradeName"_s, u" الأول "_s},
                              {u"name"_s, u"أ"_s},             {u"subject"_s, u"علوم"_s}};
    // The lesson carries no subject name, so the subject has to come from the title "الأول - أ".
    // The last part, أ, happens to equal the section's name here. The section's own subject, علوم,
    // is not used as a fallback.
    const LessonAttendance::Lesson lesson{u"subj1"_s, u""_s, u"الأول - أ"_s, u""_s, u""_s, section};
    struct Case { const char *what; QVariantMap student; QString schoolId; QString gradeName; QString sectionName; };
    // A null field counts as missing and falls back to the section, but an empty text counts as a
    // value and stays empty. Testing for emptiness instead of null would break the third case.
    const Case cases[] = {
        {"none of its own", {}, u"secSchool"_s, u" الأول "_s, u"أ"_s},
        {"null fields", {{u"schoolId"_s, QVariant::fromValue(nullptr)}, {u"sectionName"_s, QVariant::fromValue(nullptr)}},
         u"secSchool"_s, u" الأول "_s, u"أ"_s},
        {"empty texts kept", {{u"schoolId"_s, u""_s}, {u"gradeName"_s, u""_s}, {u"sectionName"_s, u""_s}}, u""_s, u""_s, u""_s},
        {"its own", {{u"schoolId"_s, u"sch1"_s}, {u"gradeName"_s, u"الثاني"_s}, {u"sectionName"_s, u"ب"_s}},
         u"sch1"_s, u"الثاني"_s, u"ب"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap row = LessonAttendance::row(u"t1"_s, lesson, u"2026-03-01"_s, u"st1"_s, c.student,
                                                      u" غائب "_s, false, u"2026-03-01T08:00:00.000Z"_s);
        // Pins the whole field set: the 21 fields compared in the screen test below plus createdAt
        // and updatedAt. Adding or dropping a field in the row has to change this number too.
        EXPECT_EQ(row.size(), 23);
        EXPECT_EQ(row.value(u"schoolId"_s).toString(), c.schoolId);
        EXPECT_EQ(row.value(u"gradeName"_s).toString(), c.gradeName);
        EXPECT_EQ(row.value(u"sectionName"_s).toString(), c.sectionName);
        // The status went in as " غائب " and has to be stored trimmed, because a day load matches
        // the status word to a choice.
        EXPECT_EQ(row.value(u"status"_s).toString(), u"غائب"_s);
        // The grade of the key is always the section's, the subject the title's last part.
        EXPECT_EQ(row.value(u"subjectKey"_s).toString(), u"الأول|أ"_s);
    }
}

// The creator is createdBy when the row has one, and teacherId is looked at when it does not. A
// row passes if that creator is in the allowed set, if it names no creator, or if the allowed set
// is empty.
TEST(LessonAttendanceRow, CountsRowsOfTheTeacherItsLineageAndNoCreator)
{
    const QSet<QString> allowed{u"me"_s, u"old"_s};
    struct Case { const char *what; QVariantMap row; QSet<QString> allowed; bool counts; };
    // The third case fixes the order of the two fields: createdBy "other" rejects the row although
    // its teacherId "me" is allowed. The last case shows that an empty set means no filter, not
    // that nothing is allowed.
    const Case cases[] = {
        {"own", {{u"createdBy"_s, u"me"_s}}, allowed, true},
        {"lineage by teacherId", {{u"teacherId"_s, u"old"_s}}, allowed, true},
        {"createdBy before teacherId", {{u"createdBy"_s, u"other"_s}, {u"teacherId"_s, u"me"_s}}, allowed, false},
        {"outsider", {{u"createdBy"_s, u"other"_s}}, allowed, false},
        {"no creator", {}, allowed, true},
        {"nobody signed in", {{u"createdBy"_s, u"other"_s}}, {}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LessonAttendance::counts(c.row, c.allowed), c.counts) << c.what;
    // A row without attendanceType is taken as a lesson row, so stored rows lacking that field
    // still load.
    EXPECT_TRUE(LessonAttendance::isDaily({{u"attendanceType"_s, u"dailyGeneral"_s}}));
    EXPECT_FALSE(LessonAttendance::isDaily({}));
}

// ---------------------------------------------------------------------------------------------
// Ids and fields of saved rows, by the screen's arguments

struct LessonAttendanceIdCase
{
    const char *name;
    // Passed to the screen as given, blanks included. sectionPart holds what should be left of it
    // after trimming, or the subject section's id when nothing is left.
    QString rosterSectionId;
    QString lessonTitle;
    QString subjectName;
    QString subjectId;
    QString sectionPart;  // also the students' sectionId
    // The subject's piece of the row id: the trimmed subject id if one was given, else the subject
    // name with "/" turned into "_".
    QString subjectPart;
    // The subject as the row and the screen show it. It is trimmed but keeps its slash, so it can
    // differ from subjectPart.
    QString storedSubject;
    // Stays empty when no subject id was given, even though the row id then falls back to the
    // subject's name.
    QString storedSubjectId;
};

// The screen fixture is an ordinary one, so the parameter interface is added beside it to make
// TEST_P and GetParam usable.
class AttendanceIds : public LessonAttendanceScreenTest, public ::testing::WithParamInterface<LessonAttendanceIdCase> {};

TEST_P(AttendanceIds, SaveWritesEveryStudentUnderItsIdWithTheLessonFields)
{
    const LessonAttendanceIdCase &c = GetParam();
    // The section names رياضيات as its subject in all cases. In the slash and title cases the
    // expected subject differs from it, which shows that the screen's arguments and the lesson
    // title win over the section.
    StandIn::seedDocument(u"sections"_s, u"subj1"_s,
                          {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"name", "أ"}, {"subject", "رياضيات"}});
    // st1 has no schoolId of its own, so the sch1 expected in its row comes from the section,
    // while its schoolName is its own.
    seedStudent(u"st1"_s, {{"fullName", "زينب علي"}, {"studentNumber", 2}, {"sectionId", c.sectionPart},
                           {"gradeId", "g1"}, {"gradeName", "الأول"}, {"sectionName", "أ"}, {"schoolName", "مدرسة"}});
    // The number is a text here and an integer for st1, so the sort has to cope with both kinds.
    // Seeding number 1 second keeps the order from passing by insertion or by id.
    seedStudent(u"st2"_s, {{"studentNumber", "1"}, {"sectionId", c.sectionPart}});

    SectionAttendancePage *page = open(u"subj1"_s, c.rosterSectionId, c.lessonTitle, c.subjectName, c.subjectId);
    // Has to stop the test on a mismatch, since the next line indexes the list.
    ASSERT_EQ(page->students().size(), 2);
    EXPECT_EQ(page->students().at(0).id, u"st2"_s); // by number
    EXPECT_EQ(page->currentSubjectName(), c.storedSubject);
    save(page);
    EXPECT_EQ(NorvoSnackBar::currentText(window.get()), u"تم حفظ الحضور والتحضير بتاريخ "_s + today());

    const QVariantMap row = stored(u"attendance"_s, rowId(c.sectionPart, c.subjectPart, today(), u"st1"_s));
    // A wrong id reads back as an empty map. Stopping here reports the id that was looked for
    // instead of one failure for each field below.
    ASSERT_FALSE(row.isEmpty()) << rowId(c.sectionPart, c.subjectPart, today(), u"st1"_s).toStdString();
    // No mark was touched before saving, so status and prepared show the defaults the screen
    // starts from: present and not prepared.
    const QVariantMap expected{
        {u"studentId"_s, u"st1"_s},          {u"studentName"_s, u"زينب علي"_s},   {u"teacherId"_s, teacherUid},
        {u"schoolId"_s, u"sch1"_s},          {u"schoolName"_s, u"مدرسة"_s},       {u"gradeId"_s, u"g1"_s},
        {u"gradeName"_s, u"الأول"_s},        {u"sectionId"_s, c.sectionPart},    {u"subjectSectionId"_s, u"subj1"_s},
        {u"subjectId"_s, c.storedSubjectId}, {u"subjectName"_s, c.storedSubject},
        {u"subjectKey"_s, u"الأول|"_s + c.storedSubject},                         {u"sectionName"_s, u"أ"_s},
        {u"date"_s, today()},                {u"status"_s, u"حاضر"_s},            {u"prepared"_s, false},
        {u"attendanceType"_s, u"lesson"_s},  {u"source"_s, u"teacher"_s},         {u"lessonTitle"_s, c.lessonTitle},
        {u"createdBy"_s, teacherUid},        {u"updatedBy"_s, teacherUid},
    };
    // Walks the expected fields, not the stored ones. The two time stamps are left out of the map
    // because their values are not known beforehand; they are checked after the loop.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(row.value(u"createdAt"_s), row.value(u"updatedAt"_s));
    EXPECT_TRUE(QDateTime::fromString(row.value(u"createdAt"_s).toString(), Qt::ISODateWithMs).isValid());
    // The student without a name or school fields gets empty texts, not the section's name.
    const QVariantMap second = stored(u"attendance"_s, rowId(c.sectionPart, c.subjectPart, today(), u"st2"_s));
    // A missing field would give an invalid variant, which does not equal an empty text, so this
    // also proves that the field was written.
    EXPECT_EQ(second.value(u"studentName"_s), u""_s);
    // What st2 lacks is taken from section subj1, the same fallback the row test checks without a
    // backend.
    EXPECT_EQ(second.value(u"schoolId"_s), u"sch1"_s);
    EXPECT_EQ(second.value(u"sectionName"_s), u"أ"_s);
}

// Traced: roster "  " is blank, so the id uses subj1; " r1 " and " g7 " are trimmed, and g7
// replaces the subject name in the id; "علوم/أحياء" becomes "علوم_أحياء" in the id but not in the
// fields; the title "الأول - أ -  فيزياء " yields فيزياء. The case names become part of the test
// names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AttendanceIds,
    ::testing::Values(
        LessonAttendanceIdCase{"BlankRosterAndSubjectId", u"  "_s, u"الأول - أ"_s, u"رياضيات"_s, u""_s, u"subj1"_s, u"رياضيات"_s,
               u"رياضيات"_s, u""_s},
        LessonAttendanceIdCase{"GivenRosterAndSubjectId", u" r1 "_s, u"الأول - أ"_s, u" رياضيات "_s, u" g7 "_s, u"r1"_s, u"g7"_s,
               u"رياضيات"_s, u"g7"_s},
        LessonAttendanceIdCase{"SlashInTheSubject", u"r1"_s, u"الأول - أ"_s, u"علوم/أحياء"_s, u""_s, u"r1"_s, u"علوم_أحياء"_s,
               u"علوم/أحياء"_s, u""_s},
        LessonAttendanceIdCase{"SubjectFromTheTitle", u"r1"_s, u"الأول - أ -  فيزياء "_s, u""_s, u""_s, u"r1"_s, u"فيزياء"_s,
               u"فيزياء"_s, u""_s}),
    [](const ::testing::TestParamInfo<LessonAttendanceIdCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Saving and loading days

class SectionAttendance : public LessonAttendanceScreenTest
{
protected:
    // Seeds the section and students st1 to st<count>, numbered alike so list order equals id
    // order. They sit in roster r1, the section part of the row ids used below. Call it before the
    // screen opens.
    void seedRoster(int count = 3)
    {
        StandIn::seedDocument(u"sections"_s, u"subj1"_s, {{"schoolId", "sch1"}, {"gradeName", "الأول"}, {"name", "أ"}});
        for (int i = 1; i <= count; ++i)
            seedStudent(u"st"_s + QString::number(i),
                        {{"fullName", u"طالب "_s + QString::number(i)}, {"studentNumber", i}, {"sectionId", "r1"}});
    }
};

TEST_F(SectionAttendance, SavedMarksComeBackAndAResaveReplacesTheCreator)
{
    seedRoster();
    // A row of an earlier save of the same day, with a field another writer added.
    const QString firstId = rowId(u"r1"_s, u"رياضيات"_s, today(), u"st1"_s);
    // The stored status equals the screen's default, so the marks made below start from the same
    // state whether or not this row is loaded.
    seedRow(firstId, {{"studentId", "st1"}, {"date", today()}, {"teacherId", teacherUid}, {"status", "حاضر"},
                      {"createdAt", "2020-01-01T00:00:00.000Z"}, {"createdBy", "earlier"}, {"movedBy", "manager"}});

    SectionAttendancePage *page = openMaths();
    // The index is the position of the choice: 0 present, 1 absent, 2 excused, and -1 when none is
    // checked.
    chooseStatus(page, u"st1"_s, 1);    // absent
    markPrepared(page, u"st2"_s, true);
    // The order matters: st3 must be present before it can be marked prepared, so that the change
    // to excused has a mark to clear.
    chooseStatus(page, u"st3"_s, 0);
    markPrepared(page, u"st3"_s, true);
    chooseStatus(page, u"st3"_s, 2);    // excused: no longer prepared
    EXPECT_FALSE(page->isPrepared(u"st3"_s));
    markPrepared(page, u"st1"_s, true); // an absent student cannot be prepared
    EXPECT_FALSE(page->isPrepared(u"st1"_s));
    EXPECT_EQ(tile(page, u"Present"_s), u"1"_s);
    EXPECT_EQ(tile(page, u"Absent"_s), u"1"_s);
    EXPECT_EQ(tile(page, u"Excused"_s), u"1"_s);
    // Just st2 is left prepared. Unprepared is the rest of the roster, 3 - 1 = 2, so it includes
    // the absent and the excused student.
    EXPECT_EQ(tile(page, u"Prepared"_s), u"1"_s);
    EXPECT_EQ(tile(page, u"Unprepared"_s), u"2"_s);
    save(page);

    const QVariantMap first = stored(u"attendance"_s, firstId);
    EXPECT_EQ(first.value(u"status"_s), u"غائب"_s);
    EXPECT_EQ(first.value(u"createdBy"_s), teacherUid);
    // Equal stamps mean that the 2020 creation time was overwritten along with the creator.
    EXPECT_EQ(first.value(u"createdAt"_s), first.value(u"updatedAt"_s));
    // The save merges into the stored document, so a field the screen knows nothing about
    // survives. Replacing the document would lose it.
    EXPECT_EQ(first.value(u"movedBy"_s), u"manager"_s);
    EXPECT_EQ(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, today(), u"st2"_s)).value(u"prepared"_s), true);
    EXPECT_EQ(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, today(), u"st3"_s)).value(u"status"_s), u"مجاز"_s);

    // A fresh screen shows the stored day; "جعل الجميع حاضرين" keeps the preparation marks.
    window->pop();
    // The first page is gone by now, so the marks checked here can come from nowhere but the
    // store.
    SectionAttendancePage *again = openMaths();
    EXPECT_EQ(checkedStatus(again, u"st1"_s), 1);
    EXPECT_EQ(checkedStatus(again, u"st3"_s), 2);
    EXPECT_TRUE(again->isPrepared(u"st2"_s));
    tap(find<QPushButton>(again, u"attendanceAllPresent"_s));
    EXPECT_EQ(checkedStatus(again, u"st1"_s), 0);
    EXPECT_EQ(checkedStatus(again, u"st3"_s), 0);
    EXPECT_TRUE(again->isPrepared(u"st2"_s));
    EXPECT_EQ(tile(again, u"Present"_s), u"3"_s);
}

TEST_F(SectionAttendance, ADayLoadTakesOwnLineageAndCreatorlessRowsOnly)
{
    // One student for each kind of stored row, so that each rule shows on its own.
    seedRoster(5);
    const QString day = u"2025-11-04"_s;
    // This id is not one the signed-in teacher would write. The load has to find the row by its
    // fields, not by building ids.
    seedRow(u"lesson_old_teacher_r1_x_"_s + day + u"_st1"_s,
            {{"studentId", "st1"}, {"date", day}, {"createdBy", kLessonAttendanceLineageTeacher}, {"status", "غائب"}});
    seedRow(u"lesson_other_r1_x_"_s + day + u"_st2"_s,
            {{"studentId", "st2"}, {"date", day}, {"createdBy", "other"}, {"status", "غائب"}});
    seedRow(u"lesson_none_"_s + day + u"_st3"_s,
            {{"studentId", "st3"}, {"date", day}, {"status", "مجاز"}, {"prepared", true}});
    // Carries the signed-in teacher's id and would pass the creator rule. Its attendanceType is
    // what keeps it out.
    seedRow(u"daily_"_s + day + u"_st4"_s,
            {{"studentId", "st4"}, {"date", day}, {"attendanceType", "dailyGeneral"}, {"source", "manager"},
             {"status", "غائب"}, {"teacherId", teacherUid}});
    seedRow(u"lesson_late_"_s + day + u"_st5"_s,
            {{"studentId", "st5"}, {"date", day}, {"teacherId", teacherUid}, {"status", "متأخر"}, {"prepared", "true"}});
    seedRow(u"lesson_other_day_st1"_s, {{"studentId", "st1"}, {"date", "2025-11-05"}, {"status", "غائب"}});

    SectionAttendancePage *page = openMaths();
    pickDate(page, QDate(2025, 11, 4));
    EXPECT_EQ(checkedStatus(page, u"st1"_s), 1);  // the lineage teacher's
    EXPECT_EQ(checkedStatus(page, u"st2"_s), 0);  // an outsider's: ignored
    EXPECT_EQ(checkedStatus(page, u"st3"_s), 2);  // no creator: loaded
    // st3 is excused and still prepared: a load takes the stored mark as it is, whereas marking on
    // the screen is refused for a student who is not present.
    EXPECT_TRUE(page->isPrepared(u"st3"_s));
    EXPECT_EQ(checkedStatus(page, u"st4"_s), 0);  // the daily register's: ignored
    EXPECT_EQ(checkedStatus(page, u"st5"_s), -1); // another word: no choice
    EXPECT_FALSE(page->isPrepared(u"st5"_s));     // only the boolean true counts
    markPrepared(page, u"st5"_s, true);
    EXPECT_FALSE(page->isPrepared(u"st5"_s));
    // The ignored rows leave st2 and st4 at the default, present. st5 falls under none of the
    // three, so the tiles add up to 4 for 5 students.
    EXPECT_EQ(tile(page, u"Present"_s), u"2"_s);
    EXPECT_EQ(tile(page, u"Absent"_s), u"1"_s);
    EXPECT_EQ(tile(page, u"Excused"_s), u"1"_s);

    save(page);
    // An unknown status word is written back unchanged. Turning it into a default would silently
    // rewrite the record of a student nobody touched.
    EXPECT_EQ(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, day, u"st5"_s)).value(u"status"_s), u"متأخر"_s);
    // The default becomes a stored row under this teacher's own id, whose subject part is رياضيات,
    // so it does not land on the outsider's row, whose id has x there.
    EXPECT_EQ(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, day, u"st2"_s)).value(u"status"_s), u"حاضر"_s);
    EXPECT_EQ(checkedStatus(page, u"st5"_s), -1);
}

TEST_F(SectionAttendance, AFailedDayLoadKeepsSaveOffUntilTheDayLoads)
{
    seedRoster();
    const QString day = u"2025-10-01"_s;
    const QString absentId = rowId(u"r1"_s, u"رياضيات"_s, day, u"st1"_s);
    // The mark at risk: a screen that failed to load would show st1 as present, and saving that
    // would replace this absence.
    seedRow(absentId, {{"studentId", "st1"}, {"date", day}, {"teacherId", teacherUid}, {"createdBy", teacherUid},
                       {"status", "غائب"}, {"prepared", false}});
    SectionAttendancePage *page = openMaths();
    auto *saveButton = find<QPushButton>(page, u"attendanceSave"_s);
    auto *allPresent = find<QPushButton>(page, u"attendanceAllPresent"_s);
    EXPECT_TRUE(saveButton->isEnabled());

    // The filtered read and the whole-collection read after it both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 500, "GET");
    // With one failure armed instead of two, the second read would still deliver the day and no
    // error would show.
    pickDate(page, QDate(2025, 10, 1));
    EXPECT_FALSE(page->dayLoadError().isEmpty());
    EXPECT_TRUE(shownText(page, u"attendanceDayError"_s).startsWith(u"تعذر تحميل حضور هذا اليوم: "_s))
        << shownText(page, u"attendanceDayError"_s).toStdString();
    EXPECT_FALSE(saveButton->isEnabled());
    EXPECT_FALSE(allPresent->isEnabled());
    // The date stays usable because choosing a day is how the teacher gets out of this state.
    EXPECT_TRUE(find<QPushButton>(page, u"attendanceDate"_s)->isEnabled());
    // Calls the page directly, past the disabled button, to show that the page itself refuses. The
    // call ends without an exception and writes nothing: st1 keeps its absence and st2 gets no
    // row.
    wait(page->saveAttendance(page->students()));
    EXPECT_EQ(stored(u"attendance"_s, absentId).value(u"status"_s), u"غائب"_s);
    EXPECT_TRUE(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, day, u"st2"_s)).isEmpty());

    // Choosing the day again reads it.
    pickDate(page, QDate(2025, 10, 1));
    // Both armed failures are used up, so this read succeeds, clears the error and turns the
    // buttons back on.
    EXPECT_TRUE(page->dayLoadError().isEmpty());
    EXPECT_EQ(shownText(page, u"attendanceDayError"_s), QString());
    EXPECT_TRUE(saveButton->isEnabled());
    EXPECT_TRUE(allPresent->isEnabled());
    EXPECT_EQ(checkedStatus(page, u"st1"_s), 1);
}

TEST_F(SectionAttendance, AFailedWriteStopsTheSaveAndKeepsTheScreenUsable)
{
    seedRoster();
    SectionAttendancePage *page = openMaths();
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    save(page);
    EXPECT_TRUE(NorvoSnackBar::currentText(window.get()).startsWith(u"حدث خطأ أثناء الحفظ: "_s))
        << NorvoSnackBar::currentText(window.get()).toStdString();
    // One failed POST leaves no row for any of the three students, so the save does not carry on
    // to the others after an error.
    for (const QString &id : {u"st1"_s, u"st2"_s, u"st3"_s})
        EXPECT_TRUE(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, today(), id)).isEmpty()) << id.toStdString();
    EXPECT_TRUE(find<QPushButton>(page, u"attendanceSave"_s)->isEnabled());
    // The marks are still on the screen and the single failure is spent, so the same button now
    // completes the save. The last student is checked to show that it ran to the end.
    save(page);
    EXPECT_FALSE(stored(u"attendance"_s, rowId(u"r1"_s, u"رياضيات"_s, today(), u"st3"_s)).isEmpty());
}

TEST_F(SectionAttendance, ARosterWithoutStudentsOffersNothingToSaveOrPrint)
{
    // Nothing was seeded, so the day has no load error. The empty list alone turns the buttons
    // off.
    SectionAttendancePage *page = openMaths();
    EXPECT_EQ(shownText(page, u"attendanceEmpty"_s), u"لا يوجد طلاب"_s);
    EXPECT_FALSE(find<QPushButton>(page, u"attendanceSave"_s)->isEnabled());
    EXPECT_FALSE(find<QPushButton>(page, u"attendanceAllPresent"_s)->isEnabled());
    EXPECT_FALSE(find<QPushButton>(page, u"attendancePdf"_s)->isEnabled());
}

TEST_F(SectionAttendance, ATeacherCannotWriteAnotherTeachersRows)
{
    seedRoster(1);
    // Straight through the store, past the screen: a row under another teacher's id.
    QVariantMap row{{u"studentId"_s, u"st1"_s}, {u"schoolId"_s, u"sch1"_s}, {u"teacherId"_s, u"other"_s}};
    // The refusal comes from the backend and reaches the caller as an exception through wait, so
    // the rule holds even if a screen were to build a wrong row.
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"attendance"_s, u"lesson_other_r1_x_2025-01-01_st1"_s, row, false)),
                 std::exception);
    // Now the teacher id is right and the type is what gets refused: daily rows are closed to a
    // teacher even under the teacher's own id.
    row.insert(u"teacherId"_s, teacherUid);
    row.insert(u"attendanceType"_s, u"dailyGeneral"_s);
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"attendance"_s, u"daily_2025-01-01_st1"_s, row, false)), std::exception);
    EXPECT_TRUE(stored(u"attendance"_s, u"daily_2025-01-01_st1"_s).isEmpty());
}

} // namespace
