// Teachers, assignments and schedules of the committee service: the assignment key, label and plan
// matching rules as tables, and the teachers and weekly lesson rows read by a signed-in committee
// of the stand-in, lessons counted on a local calendar that changes its clocks.
#include "committee/exam_committee_service.h"
#include "session_fixture.h"

#include <QTimeZone>
#include <ctime>

namespace {

using Service = ExamCommitteeService;

// ---------------------------------------------------------------------------------------------
// Value rules

struct AssignmentKeyCase
{
    const char *name;
    QVariantMap assignment;
    QString key;
};

void PrintTo(const AssignmentKeyCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAssignmentKey : public ::testing::TestWithParam<AssignmentKeyCase> {};

TEST_P(CommitteeAssignmentKey, JoinsIdsOrNamesPartByPart)
{
    EXPECT_EQ(Service::assignmentKey(GetParam().assignment), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeAssignmentKey,
    ::testing::Values(
        AssignmentKeyCase{"ids and a subject name",
                {{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u"رياضيات"_s}, {u"gradeId"_s, u"g4"_s}, {u"sectionId"_s, u"c2"_s}},
                u"s1|رياضيات|g4|c2"_s},
        AssignmentKeyCase{"a subject id wins over the name",
                {{u"schoolId"_s, u"s1"_s}, {u"subjectId"_s, u"m1"_s}, {u"subject"_s, u"رياضيات"_s}}, u"s1|m1||"_s},
        AssignmentKeyCase{"names where ids are missing",
                {{u"schoolId"_s, u" s1 "_s}, {u"subjectName"_s, u" علوم "_s}, {u"gradeName"_s, u"الخامس"_s},
                 {u"sectionName"_s, u"أ"_s}, {u"schoolName"_s, u"النور"_s}},
                u"s1|علوم|الخامس|أ"_s},
        AssignmentKeyCase{"an empty subject still hides subjectName",
                {{u"schoolId"_s, u"s1"_s}, {u"subject"_s, u""_s}, {u"subjectName"_s, u"علوم"_s}}, u"s1|||"_s},
        AssignmentKeyCase{"a school name alone is no key", {{u"schoolName"_s, u"النور"_s}}, u""_s},
        AssignmentKeyCase{"numbers by their text", {{u"schoolId"_s, 7}, {u"gradeId"_s, 5}}, u"7||5|"_s}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(CommitteePlanAssignmentKey, TakesTheStoredKeyElseThePlainFields)
{
    EXPECT_EQ(Service::planAssignmentKey({{u"assignmentKey"_s, u" s1|m|g|c "_s}, {u"schoolId"_s, u"s9"_s}}), u"s1|m|g|c"_s);
    // The plan's subject is its subjectName; a blank stored key does not count.
    EXPECT_EQ(Service::planAssignmentKey({{u"assignmentKey"_s, u"  "_s}, {u"schoolId"_s, u"s1"_s},
                                          {u"subjectName"_s, u"علوم"_s}, {u"subject"_s, u"ignored"_s},
                                          {u"gradeId"_s, u"g1"_s}, {u"sectionName"_s, u"ب"_s}}),
              u"s1|علوم|g1|ب"_s);
}

struct AssignmentLabelCase
{
    const char *name;
    QVariantMap assignment;
    QString label;
};

void PrintTo(const AssignmentLabelCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAssignmentLabel : public ::testing::TestWithParam<AssignmentLabelCase> {};

TEST_P(CommitteeAssignmentLabel, JoinsThePartsWithBullets)
{
    EXPECT_EQ(Service::assignmentLabel(GetParam().assignment), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeAssignmentLabel,
    ::testing::Values(
        AssignmentLabelCase{"every part",
                  {{u"schoolName"_s, u"النور"_s}, {u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"الخامس"_s},
                   {u"sectionName"_s, u"أ"_s}},
                  u"النور • علوم • الخامس • شعبة أ"_s},
        AssignmentLabelCase{"an empty subject stays as an empty part",
                  {{u"schoolName"_s, u"النور"_s}, {u"subject"_s, u""_s}, {u"gradeName"_s, u"الخامس"_s}},
                  u"النور •  • الخامس"_s},
        AssignmentLabelCase{"no subject field at all", {{u"gradeName"_s, u"الخامس"_s}}, u"مادة • الخامس"_s},
        AssignmentLabelCase{"subjectName when there is no subject", {{u"subjectName"_s, u" لغة "_s}}, u"لغة"_s}),
    [](const auto &info) { return std::to_string(info.index); });

struct PlanMatchCase
{
    const char *name;
    QVariantMap assignment;
    QVariantMap plan;
    bool matches;
};

void PrintTo(const PlanMatchCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAssignmentMatchesPlan : public ::testing::TestWithParam<PlanMatchCase> {};

TEST_P(CommitteeAssignmentMatchesPlan, ComparesIdsExactlyAndNamesFolded)
{
    EXPECT_EQ(Service::assignmentMatchesPlan(GetParam().assignment, GetParam().plan), GetParam().matches);
}

// A full assignment of school s1 and its plan, changed one field at a time by the cases.
QVariantMap matchAssignment(QVariantMap changes = {})
{
    QVariantMap a{{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s}, {u"subjectId"_s, u"m1"_s},
                  {u"subject"_s, u"رياضيات"_s}, {u"gradeId"_s, u"g1"_s}, {u"gradeName"_s, u"الخامس"_s},
                  {u"sectionId"_s, u"c1"_s}, {u"sectionName"_s, u"أ"_s}};
    a.insert(changes);
    return a;
}

QVariantMap matchPlan(QVariantMap changes = {})
{
    QVariantMap p{{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s}, {u"subjectId"_s, u"m1"_s},
                  {u"subjectName"_s, u"رياضيات"_s}, {u"gradeId"_s, u"g1"_s}, {u"gradeName"_s, u"الخامس"_s},
                  {u"sectionId"_s, u"c1"_s}, {u"sectionName"_s, u"أ"_s}};
    p.insert(changes);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeAssignmentMatchesPlan,
    ::testing::Values(
        PlanMatchCase{"the same assignment", matchAssignment(), matchPlan(), true},
        PlanMatchCase{"other school ids fail even with equal names", matchAssignment(),
                  matchPlan({{u"schoolId"_s, u"s2"_s}}), false},
        PlanMatchCase{"without one school id the names decide, hamza folded",
                  matchAssignment({{u"schoolId"_s, u""_s}, {u"schoolName"_s, u"الأمل"_s}}),
                  matchPlan({{u"schoolName"_s, u"الامل"_s}}), true},
        PlanMatchCase{"without one school id other names fail", matchAssignment({{u"schoolId"_s, u""_s}}),
                  matchPlan({{u"schoolName"_s, u"البيان"_s}}), false},
        PlanMatchCase{"other subject ids with the same name match", matchAssignment({{u"subjectId"_s, u"m2"_s}}),
                  matchPlan(), true},
        PlanMatchCase{"other subject ids with names folding apart fail", matchAssignment({{u"subjectId"_s, u"m2"_s}}),
                  matchPlan({{u"subjectName"_s, u"الرياضيات"_s}}), false},
        PlanMatchCase{"other subject ids with a name missing match",
                  matchAssignment({{u"subjectId"_s, u"m2"_s}, {u"subject"_s, u""_s}}), matchPlan(), true},
        PlanMatchCase{"other subject ids: subjectName stands in for a missing subject",
                  matchAssignment({{u"subjectId"_s, u"m2"_s}, {u"subject"_s, QVariant()}, {u"subjectName"_s, u"علوم"_s}}),
                  matchPlan(), false},
        PlanMatchCase{"other grade ids fail despite equal names", matchAssignment({{u"gradeId"_s, u"g2"_s}}), matchPlan(),
                  false},
        PlanMatchCase{"equal grade ids pass despite other names", matchAssignment({{u"gradeName"_s, u"السادس"_s}}),
                  matchPlan(), true},
        PlanMatchCase{"without grade ids the names decide", matchAssignment({{u"gradeId"_s, u""_s}}),
                  matchPlan({{u"gradeName"_s, u"السادس"_s}}), false},
        PlanMatchCase{"other section ids fail", matchAssignment(), matchPlan({{u"sectionId"_s, u" c2"_s}}), false},
        PlanMatchCase{"ids are trimmed", matchAssignment({{u"sectionId"_s, u" c1 "_s}}), matchPlan(), true},
        PlanMatchCase{"a bare plan matches anything", matchAssignment(), QVariantMap(), true}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(CommitteeQuestionSubjectKey, JoinsTeacherSchoolAndSubject)
{
    EXPECT_EQ(Service::questionSubjectKey(u"t1"_s, {{u"schoolId"_s, u" s1 "_s}, {u"subjectId"_s, u"m1"_s},
                                                    {u"subject"_s, u"علوم"_s}}),
              u"t1|s1|m1"_s);
    EXPECT_EQ(Service::questionSubjectKey(u"t1"_s, {{u"schoolId"_s, u"s1"_s}, {u"subjectName"_s, u" علوم "_s}}),
              u"t1|s1|علوم"_s);
    EXPECT_EQ(Service::questionSubjectKey(u"t1"_s, {}), u"t1||"_s);
}

TEST(CommitteeAssignmentsForTeacher, KeepsDistinctKeyedEntriesOfTheAllowedSchoolsByLabel)
{
    const QVariantMap science{{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"النور"_s}, {u"subject"_s, u"علوم"_s},
                              {u"gradeId"_s, u"g1"_s}, {u"extra"_s, u"kept"_s}};
    const QVariantMap scienceSpaced{{u"schoolId"_s, u" s1"_s}, {u"schoolName"_s, u"النور"_s},
                                    {u"subject"_s, u"علوم "_s}, {u"gradeId"_s, u"g1 "_s}};
    const QVariantMap arabic{{u"schoolId"_s, u"s2"_s}, {u"schoolName"_s, u"الأمل"_s}, {u"subject"_s, u"عربي"_s}};
    const QVariantMap nameOnly{{u"schoolName"_s, u"النور"_s}};
    const QVariantMap teacher{
        {u"assignments"_s, QVariantList{science, u"not a map"_s, scienceSpaced, nameOnly, arabic}}};

    EXPECT_EQ(Service::assignmentsForTeacher(teacher), (QList<QVariantMap>{arabic, science}))
        << "sorted by label: الأمل before النور";
    EXPECT_EQ(Service::assignmentsForTeacher(teacher, {}), Service::assignmentsForTeacher(teacher));
    EXPECT_EQ(Service::assignmentsForTeacher(teacher, {u"s1"_s}), QList<QVariantMap>{science});
    EXPECT_TRUE(Service::assignmentsForTeacher({{u"assignments"_s, science}}).isEmpty()) << "not a list";
}

struct ScheduleMatchCase
{
    const char *name;
    QVariantMap row;
    bool matches;
};

void PrintTo(const ScheduleMatchCase &c, std::ostream *os) { *os << c.name; }

class CommitteeScheduleMatch : public ::testing::TestWithParam<ScheduleMatchCase> {};

const QVariantMap kScheduleAssignment{{u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة الأمل"_s},
                                      {u"subjectId"_s, u"m1"_s}, {u"subject"_s, u"رياضيات"_s},
                                      {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}};

TEST_P(CommitteeScheduleMatch, ComparesFoldedNamesOnly)
{
    EXPECT_EQ(Service::_scheduleMatchesAssignment(GetParam().row, kScheduleAssignment), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeScheduleMatch,
    ::testing::Values(
        ScheduleMatchCase{"the same names, folded",
                          {{u"schoolName"_s, u" مدرسة  الامل"_s}, {u"subject"_s, u"رياضيات"_s},
                           {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"ا"_s}},
                          true},
        ScheduleMatchCase{"missing names do not count", {{u"subjectName"_s, u"رياضيات"_s}}, true},
        ScheduleMatchCase{"ids play no part", {{u"schoolId"_s, u"s2"_s}, {u"subjectId"_s, u"m9"_s}}, true},
        ScheduleMatchCase{"another subject", {{u"subject"_s, u"علوم"_s}}, false},
        ScheduleMatchCase{"another section", {{u"sectionName"_s, u"ب"_s}}, false},
        ScheduleMatchCase{"another school", {{u"schoolName"_s, u"مدرسة النور"_s}}, false}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(CommitteeSchoolIdsFromProfile, ListsSchoolIdsThenTheOwnSchool)
{
    EXPECT_EQ(Service::schoolIdsFromProfile({{u"schoolIds"_s, QVariantList{u" s2"_s, u"s1"_s, u""_s, u"s2"_s}},
                                             {u"schoolId"_s, u" s3 "_s}}),
              (QStringList{u"s2"_s, u"s1"_s, u"s3"_s}));
    EXPECT_EQ(Service::schoolIdsFromProfile({{u"schoolIds"_s, QVariantList{u"s1"_s}}, {u"schoolId"_s, u"s1"_s}}),
              QStringList{u"s1"_s});
    EXPECT_TRUE(Service::schoolIdsFromProfile({{u"schoolIds"_s, u"s1"_s}, {u"schoolId"_s, u"  "_s}}).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Teachers and schedules through the stand-in

// The local zone is Europe/Berlin (clocks forward on 30 March 2025, back on 26 October 2025)
// while it lives.
class BerlinTimeZone
{
public:
    BerlinTimeZone() : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    ~BerlinTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    const bool m_had;
    const QByteArray m_old;
};

// A committee of s1 signed in; teacher t1 of s1 with a weekly schedule of mathematics in 5 أ
// (two lessons on Monday, one on Sunday written with hamza, one under an English day name),
// a science lesson on Saturday and a lesson of another section at a Monday time.
class CommitteeTeachersTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        teacherUid = account(email(u"teacher.one"_s), u"teacher-1"_s);
        seedUser(teacherUid, {{"uid", teacherUid}, {"username", "teacher.one"}, {"role", "teacher"},
                              {"schoolId", "s1"}, {"fullName", "سامر"}});
        seedLesson(u"r_mon_9"_s, u"الاثنين"_s, u"09:00"_s);
        seedLesson(u"r_mon_8"_s, u"الاثنين"_s, u"08:00"_s);
        seedLesson(u"r_sun"_s, u"الأحد"_s, u"08:00"_s);
        seedLesson(u"r_english"_s, u"Monday"_s, u"07:00"_s);
        seedLesson(u"r_sat_science"_s, u"السبت"_s, u"08:00"_s, {{"subject", "علوم"}});
        seedLesson(u"r_tue_b"_s, u"الثلاثاء"_s, u"08:00"_s, {{"sectionName", "ب"}});
    }

    void seedLesson(const QString &id, const QString &day, const QString &time, const QJsonObject &changes = {})
    {
        QJsonObject row{{"ownerId", teacherUid}, {"teacherId", teacherUid}, {"schoolId", "s1"},
                        {"schoolName", "مدرسة الأمل"}, {"subject", "رياضيات"}, {"gradeName", "الخامس"},
                        {"sectionName", "أ"}, {"dayName", day}, {"timeText", time}, {"startTimeText", time}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            row.insert(it.key(), it.value());
        StandIn::seedDocument(u"schedules"_s, id, row);
    }

    QString signInAccount(const QString &username, const QJsonObject &profile)
    {
        const QString password = u"pass-"_s + username;
        const QString id = account(email(username), password);
        QJsonObject record = profile;
        record.insert(u"uid"_s, id);
        record.insert(u"username"_s, username);
        record.insert(u"email"_s, email(username));
        seedUser(id, record);
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), password));
        return id;
    }

    QString signInCommittee(const QString &school = u"s1"_s)
    {
        return signInAccount(u"committee.a"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{school}}});
    }

    static QStringList idsOf(const QList<QVariantMap> &rows)
    {
        QStringList ids;
        for (const QVariantMap &row : rows)
            ids << row.value(u"_documentId"_s).toString();
        return ids;
    }

    QString teacherUid;
};

TEST_F(CommitteeTeachersTest, TeachersOfTheSchoolsComeWithTheirAssignmentsSortedByName)
{
    const QJsonArray assignments{QJsonObject{{"schoolId", "s1"}, {"subject", "رياضيات"}, {"gradeId", "g1"}}};
    seedUser(u"b_teacher"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s2", "s1"}}, {"name", "باسل"}});
    seedUser(teacherUid, {{"uid", teacherUid}, {"username", "teacher.one"}, {"role", "teacher"}, {"schoolId", "s1"},
                          {"fullName", "سامر"}, {"assignments", assignments}});
    seedUser(u"elsewhere"_s, {{"role", "teacher"}, {"schoolId", "s3"}, {"fullName", "أحمد"}});
    seedUser(u"manager"_s, {{"role", "manager"}, {"schoolId", "s1"}, {"fullName", "المدير"}});
    signInCommittee();

    EXPECT_TRUE(wait(Service::teachersForSchoolIds({})).isEmpty());
    const QList<QVariantMap> teachers = wait(Service::teachersForSchoolIds({u"s1"_s}));
    ASSERT_EQ(teachers.size(), 2);
    EXPECT_EQ(teachers[0].value(u"_documentId"_s), u"b_teacher"_s);
    EXPECT_EQ(teachers[0].value(u"uid"_s), u"b_teacher"_s) << "no stored uid: the document id";
    EXPECT_EQ(teachers[1].value(u"uid"_s), teacherUid);
    EXPECT_EQ(Service::assignmentsForTeacher(teachers[1]).size(), 1) << "the committee reads the assignments";
}

TEST_F(CommitteeTeachersTest, ScheduleRowsComeByWeekdayThenTimeUnknownDaysLast)
{
    signInCommittee();
    EXPECT_EQ(idsOf(wait(Service::scheduleRowsForTeacher(teacherUid))),
              (QStringList{u"r_mon_8"_s, u"r_mon_9"_s, u"r_tue_b"_s, u"r_sat_science"_s, u"r_sun"_s, u"r_english"_s}));
    EXPECT_TRUE(wait(Service::scheduleRowsForTeacher(u"  "_s)).isEmpty());
}

TEST_F(CommitteeTeachersTest, RowsOfAnotherCommitteesSchoolsStayHidden)
{
    signInCommittee(u"s2"_s);
    EXPECT_TRUE(wait(Service::scheduleRowsForTeacher(teacherUid)).isEmpty());
}

TEST_F(CommitteeTeachersTest, TheTeacherReadsItsOwnRows)
{
    wait(AuthService::auth().signInWithEmailAndPassword(email(u"teacher.one"_s), u"teacher-1"_s));
    EXPECT_EQ(wait(Service::scheduleRowsForTeacher(teacherUid)).size(), 6);
}

struct LessonCountCase
{
    const char *name;
    QDateTime start;
    QDateTime end;
    int count;
};

void PrintTo(const LessonCountCase &c, std::ostream *os) { *os << c.name; }

class CommitteeLessonCount : public CommitteeTeachersTest, public ::testing::WithParamInterface<LessonCountCase>
{
protected:
    BerlinTimeZone zone;
};

// Times in Berlin's offsets: a date-time of a fixed offset names its instant whatever the zone.
QDateTime berlinTime(int y, int m, int d, int h, int min, int offsetHours)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone(offsetHours * 3600));
}

TEST_P(CommitteeLessonCount, CountsTheAssignmentsLessonsOnEachCalendarDay)
{
    signInCommittee();
    const QVariantMap assignment{{u"schoolName"_s, u"مدرسة الامل"_s}, {u"subject"_s, u"رياضيات"_s},
                                 {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}};
    EXPECT_EQ(wait(Service::scheduledLessonCount(assignment, GetParam().start, GetParam().end, teacherUid)),
              GetParam().count);
}

// Mondays hold two lessons of the assignment, Sundays one.
INSTANTIATE_TEST_SUITE_P(
    Periods, CommitteeLessonCount,
    ::testing::Values(
        LessonCountCase{"MondayToNextMonday", berlinTime(2025, 3, 3, 0, 0, 1), berlinTime(2025, 3, 10, 10, 0, 1), 5},
        LessonCountCase{"SameDay", berlinTime(2025, 3, 3, 8, 0, 1), berlinTime(2025, 3, 3, 17, 0, 1), 2},
        LessonCountCase{"EndAMinuteBeforeStart", berlinTime(2025, 3, 3, 8, 0, 1), berlinTime(2025, 3, 3, 7, 59, 1), 0},
        // Sunday 30 March has 23 hours: Saturday, Sunday and Monday are three days still.
        LessonCountCase{"ClocksGoForward", berlinTime(2025, 3, 29, 0, 0, 1), berlinTime(2025, 3, 31, 0, 0, 2), 3},
        // Sunday 26 October has 25 hours: it is counted once, and Monday after it.
        LessonCountCase{"ClocksGoBack", berlinTime(2025, 10, 26, 0, 0, 2), berlinTime(2025, 10, 28, 0, 0, 1), 3},
        // 23:30 UTC on a Sunday is already Monday in Berlin.
        LessonCountCase{"DaysOfTheLocalCalendar", QDateTime(QDate(2025, 3, 2), QTime(23, 30), QTimeZone::utc()),
                        QDateTime(QDate(2025, 3, 3), QTime(0, 30), QTimeZone::utc()), 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeTeachersTest, NoLessonOfTheAssignmentCountsNothing)
{
    signInCommittee();
    EXPECT_EQ(wait(Service::scheduledLessonCount({{u"subject"_s, u"تاريخ"_s}}, berlinTime(2025, 3, 1, 0, 0, 1),
                                                 berlinTime(2025, 3, 31, 0, 0, 2), teacherUid)),
              0);
}

TEST_F(CommitteeTeachersTest, CompensationOptionsOfferEachSlotOnceOnItsEarliestWeekday)
{
    // The Thursday lesson of 08:00 in 5 أ is the Monday slot again; its texts are kept untrimmed.
    seedLesson(u"r_thu_again"_s, u"الخميس"_s, u"08:00"_s);
    seedLesson(u"r_wed_spaced"_s, u"الأربعاء"_s, u" 10:00"_s, {{"gradeName", " الخامس "}, {"subject", QJsonValue()}});
    signInCommittee();

    const auto option = [](const QString &grade, const QString &section, const QString &time, const QString &day,
                           const QString &subject) {
        return QVariantMap{{u"schoolName"_s, u"مدرسة الأمل"_s}, {u"gradeName"_s, grade}, {u"sectionName"_s, section},
                           {u"timeText"_s, time}, {u"dayName"_s, day}, {u"subject"_s, subject}};
    };
    EXPECT_EQ(wait(Service::compensationScheduleOptions(teacherUid)),
              (QList<QVariantMap>{option(u"الخامس"_s, u"أ"_s, u"08:00"_s, u"الاثنين"_s, u"رياضيات"_s),
                                  option(u"الخامس"_s, u"أ"_s, u"09:00"_s, u"الاثنين"_s, u"رياضيات"_s),
                                  option(u"الخامس"_s, u"ب"_s, u"08:00"_s, u"الثلاثاء"_s, u"رياضيات"_s),
                                  option(u" الخامس "_s, u"أ"_s, u" 10:00"_s, u"الأربعاء"_s, u""_s),
                                  option(u"الخامس"_s, u"أ"_s, u"07:00"_s, u"Monday"_s, u"رياضيات"_s)}));
}

} // namespace
