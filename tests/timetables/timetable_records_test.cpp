// The timetable vocabulary: clock texts and labels, teacher names, stored lesson times and the
// teachers' lesson rows built from a timetable.
#include "services/firestore/field_value.h"
#include "timetables/timetable_records.h"

#include <QVariant>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace TimetableRecords;

namespace {

// A clock text read back, shown as its storage form; "unreadable" when it cannot be read.
QString readBack(const QString &text)
{
    // An empty optional becomes a word instead of a failure, so accepted and refused texts can
    // stand side by side in one table of expected strings. The storage form shows the 24-hour
    // reading: 01:15 م comes back as 13:15.
    const std::optional<QTime> time = _parseClock(text);
    return time ? _storageClock(*time) : u"unreadable"_s;
}

QString bestOf(const QString &fullName, const QString &name, const QString &displayName)
{
    // A null argument leaves its key out of the map, while a blank but non-null text such as u"
    // "_s is stored; the cases can thus tell a missing field from one that holds nothing useful.
    QVariantMap user;
    if (!fullName.isNull())
        user.insert(u"fullName"_s, fullName);
    if (!name.isNull())
        user.insert(u"name"_s, name);
    if (!displayName.isNull())
        user.insert(u"displayName"_s, displayName);
    return _bestTeacherName(user);
}

// One row of the rule table. The call is kept as a function and made inside the test body, so it
// runs as part of its own test and not while the table is being built.
struct RuleCase
{
    const char *what;
    std::function<QString()> actual;
    QString expected;
};

class TimetableTextRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TimetableTextRules, GiveTheExpectedText)
{
    // Compared as std::string so that a failure prints readable text. A null and an empty QString
    // both turn into an empty string, so an expected QString() accepts either.
    EXPECT_EQ(GetParam().actual().toStdString(), GetParam().expected.toStdString()) << GetParam().what;
}

const LessonTimes kDefaults = defaultLessonTimes();

// With a period letter the hour must lie in 1 to 12, so 12:30 ص is 00:30 and both 13:00 م and 0:30
// ص are unreadable; without one it is a 24-hour clock, where 0:30 is fine and 24:00 is not. The
// minute needs two digits below 60. Names lose leading honorifics repeatedly, but only where a
// dot, a blank or the end of the text follows: استاذية stays whole. The shown name is the longest
// one after cleaning, so الأستاذ علي counts as علي and loses to علي حسن.
INSTANTIATE_TEST_SUITE_P(
    Rules, TimetableTextRules,
    ::testing::Values(
        // Clock labels: 12-hour, two-digit hour, the period letter.
        RuleCase{"label of a morning time", [] { return _clockLabel(QTime(8, 5)); }, u"08:05 ص"_s},
        RuleCase{"label of noon", [] { return _clockLabel(QTime(12, 0)); }, u"12:00 م"_s},
        RuleCase{"label of midnight", [] { return _clockLabel(QTime(0, 0)); }, u"12:00 ص"_s},
        RuleCase{"label after midnight", [] { return _clockLabel(QTime(0, 30)); }, u"12:30 ص"_s},
        RuleCase{"label of an afternoon time", [] { return _clockLabel(QTime(13, 0)); }, u"01:00 م"_s},
        RuleCase{"label of the last minute", [] { return _clockLabel(QTime(23, 59)); }, u"11:59 م"_s},
        RuleCase{"lesson 3 by default", [] { return _timeLabel(kDefaults, 2); }, u"11:00 ص - 12:20 م"_s},
        RuleCase{"lesson 1 by default", [] { return _timeLabel(kDefaults, 0); }, u"08:00 ص - 09:20 ص"_s},
        RuleCase{"lesson 4 unset by default", [] { return _timeLabel(kDefaults, 3); }, u"غير محدد"_s},
        RuleCase{"lesson with a start only",
                 [] {
                     LessonTimes times;
                     times.starts[0] = QTime(8, 0);
                     return _timeLabel(times, 0);
                 },
                 u"غير محدد"_s},
        RuleCase{"minutes of 08:00", [] { return QString::number(_minutes(QTime(8, 0))); }, u"480"_s},
        RuleCase{"minutes of 12:20", [] { return QString::number(_minutes(QTime(12, 20))); }, u"740"_s},
        RuleCase{"storage clock of an afternoon time", [] { return _storageClock(QTime(13, 40)); }, u"13:40"_s},
        RuleCase{"storage clock of an unset time", [] { return _storageClock(std::nullopt); }, QString()},
        RuleCase{"slot key", [] { return _slotKey(u"الأحد"_s, 2); }, u"الأحد:2"_s},
        // Reading clock texts.
        RuleCase{"12:30 ص", [] { return readBack(u"12:30 ص"_s); }, u"00:30"_s},
        RuleCase{"0:30", [] { return readBack(u"0:30"_s); }, u"00:30"_s},
        RuleCase{"8:05", [] { return readBack(u"8:05"_s); }, u"08:05"_s},
        RuleCase{"12:00 م stays noon", [] { return readBack(u"12:00 م"_s); }, u"12:00"_s},
        RuleCase{"01:15 م", [] { return readBack(u"01:15 م"_s); }, u"13:15"_s},
        RuleCase{"a letter right after the minute", [] { return readBack(u"7:45م"_s); }, u"19:45"_s},
        RuleCase{"blanks around", [] { return readBack(u"  23:59  "_s); }, u"23:59"_s},
        RuleCase{"13:00 م", [] { return readBack(u"13:00 م"_s); }, u"unreadable"_s},
        RuleCase{"0:30 ص", [] { return readBack(u"0:30 ص"_s); }, u"unreadable"_s},
        RuleCase{"24:00", [] { return readBack(u"24:00"_s); }, u"unreadable"_s},
        RuleCase{"8:5", [] { return readBack(u"8:5"_s); }, u"unreadable"_s},
        RuleCase{"8:60", [] { return readBack(u"8:60"_s); }, u"unreadable"_s},
        RuleCase{"three-digit hour", [] { return readBack(u"008:00"_s); }, u"unreadable"_s},
        RuleCase{"a foreign period letter", [] { return readBack(u"08:00 pm"_s); }, u"unreadable"_s},
        RuleCase{"two period letters", [] { return readBack(u"08:00 صم"_s); }, u"unreadable"_s},
        RuleCase{"trailing text", [] { return readBack(u"08:00 ص x"_s); }, u"unreadable"_s},
        RuleCase{"empty text", [] { return readBack(QString()); }, u"unreadable"_s},
        RuleCase{"no colon", [] { return readBack(u"0800"_s); }, u"unreadable"_s},
        RuleCase{"a lesson label read back",
                 [] {
                     const auto both = parseLessonTimeLabel(u"11:00 ص - 12:20 م"_s);
                     return both ? _storageClock(both->first) + u'/' + _storageClock(both->second) : u"unreadable"_s;
                 },
                 u"11:00/12:20"_s},
        RuleCase{"an unset lesson label", [] { return parseLessonTimeLabel(u"غير محدد"_s) ? u"read"_s : u"none"_s; },
                 u"none"_s},
        RuleCase{"a label missing its end", [] { return parseLessonTimeLabel(u"08:00 ص -"_s) ? u"read"_s : u"none"_s; },
                 u"none"_s},
        // Cleaning teachers' names.
        RuleCase{"a plain name", [] { return _cleanTeacherName(u"أحمد علي"_s); }, u"أحمد علي"_s},
        RuleCase{"أ. and a blank", [] { return _cleanTeacherName(u"أ. أحمد"_s); }, u"أحمد"_s},
        RuleCase{"أ. without a blank", [] { return _cleanTeacherName(u"أ.أحمد"_s); }, u"أحمد"_s},
        RuleCase{"ا and a blank", [] { return _cleanTeacherName(u"ا أحمد"_s); }, u"أحمد"_s},
        RuleCase{"الأستاذ", [] { return _cleanTeacherName(u"الأستاذ أحمد"_s); }, u"أحمد"_s},
        RuleCase{"استاد", [] { return _cleanTeacherName(u"  استاد   سعيد  "_s); }, u"سعيد"_s},
        RuleCase{"two honorifics", [] { return _cleanTeacherName(u"أ. الأستاذ أحمد"_s); }, u"أحمد"_s},
        RuleCase{"only an honorific", [] { return _cleanTeacherName(u"الأستاذ"_s); }, QString()},
        RuleCase{"only a letter and a dot", [] { return _cleanTeacherName(u"أ."_s); }, QString()},
        RuleCase{"a name that begins with the letters", [] { return _cleanTeacherName(u"استاذية"_s); }, u"استاذية"_s},
        RuleCase{"a name beginning with alif", [] { return _cleanTeacherName(u"احمد"_s); }, u"احمد"_s},
        RuleCase{"an honorific inside the name stays", [] { return _cleanTeacherName(u"علي أ. حسن"_s); },
                 u"علي أ. حسن"_s},
        // The name shown for a teacher.
        RuleCase{"the longest cleaned name", [] { return bestOf(u"أ. سعيد"_s, u"سعيد كريم"_s, u"سعيد"_s); },
                 u"سعيد كريم"_s},
        RuleCase{"a tie goes to the earlier field", [] { return bestOf(u"سعيد"_s, u"كريم"_s, QString()); }, u"سعيد"_s},
        RuleCase{"an honorific does not make a name longer",
                 [] { return bestOf(u"الأستاذ علي"_s, u"علي حسن"_s, QString()); }, u"علي حسن"_s},
        RuleCase{"only honorifics", [] { return bestOf(u"الأستاذ"_s, u"أ."_s, u" "_s); }, u"مدرس"_s},
        RuleCase{"no names at all", [] { return bestOf(QString(), QString(), QString()); }, u"مدرس"_s},
        // An assignment entry in memory.
        RuleCase{"choice id",
                 [] {
                     // The id joins teacherId, subjectId and subject with a bar. A missing field
                     // leaves its place empty instead of closing the gap, as in 42||علوم, so the
                     // parts keep their positions.
                     return ScheduleAssignmentChoice::fromMap({{u"teacherId"_s, u"t1"_s}, {u"subjectId"_s, u"g7"_s},
                                                               {u"subject"_s, u"رياضيات"_s}})
                         .id();
                 },
                 u"t1|g7|رياضيات"_s},
        RuleCase{"choice name cleaned",
                 [] { return ScheduleAssignmentChoice::fromMap({{u"teacherName"_s, u"أ. ليلى"_s}}).teacherName; },
                 u"ليلى"_s},
        RuleCase{"choice fields of other types read as text",
                 [] { return ScheduleAssignmentChoice::fromMap({{u"teacherId"_s, 42}, {u"subject"_s, u"علوم"_s}}).id(); },
                 u"42||علوم"_s}));

TEST(TimetableClock, EveryLabelReadsBackToItsTime)
{
    // Goes through all 1440 minutes of a day in both written forms. Minute 750, for example, is
    // 12:30, becomes the label 12:30 م and the storage text 12:30, and both have to give the same
    // QTime; a slip at noon or midnight would show here at once.
    for (int minutes = 0; minutes < 24 * 60; ++minutes) {
        const QTime time(minutes / 60, minutes % 60);
        ASSERT_EQ(_parseClock(_clockLabel(time)), time) << _clockLabel(time).toStdString();
        ASSERT_EQ(_parseClock(_storageClock(time)), time) << _storageClock(time).toStdString();
    }
}

TEST(TimetableAssignment, CountsOnlyWithATeacherAndASubject)
{
    // The subject's text is what counts: a teacher with only a subjectId is no assignment, nor is
    // a subject without a teacher.
    EXPECT_TRUE(ScheduleAssignmentChoice::fromMap({{u"teacherId"_s, u"t"_s}, {u"subject"_s, u"س"_s}}).isAssignment());
    EXPECT_FALSE(ScheduleAssignmentChoice::fromMap({{u"teacherId"_s, u"t"_s}, {u"subjectId"_s, u"g"_s}}).isAssignment());
    EXPECT_FALSE(ScheduleAssignmentChoice::fromMap({{u"subject"_s, u"س"_s}}).isAssignment());
    EXPECT_FALSE(ScheduleAssignmentChoice::fromMap({}).isAssignment());
}

TEST(TimetableDays, AreSaturdayToThursdayInOrder)
{
    // The position in this list is the dayOrder stored with each lesson row and part of the row's
    // id, so moving a name would change the meaning of rows already stored. Friday is not in the
    // list and gives -1.
    EXPECT_EQ(dayNames(), (QStringList{u"السبت"_s, u"الأحد"_s, u"الاثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s}));
    EXPECT_EQ(dayOrder(u"الثلاثاء"_s), 3);
    EXPECT_EQ(dayOrder(u"الجمعة"_s), -1);
    EXPECT_EQ(lessonName(5), u"الدرس السادس"_s);
    EXPECT_EQ(lessonName(6), QString());
    EXPECT_EQ(activeLessonIndexes(defaultLessonTimes()), (QList<int>{0, 1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Stored lesson times

QVariantMap settingsWith(QVariantList lessons)
{
    return {{u"lessons"_s, lessons}};
}

QVariantMap storedLesson(QVariant enabled, QVariant start, QVariant end)
{
    return {{u"enabled"_s, enabled}, {u"startMinutes"_s, start}, {u"endMinutes"_s, end}};
}

TEST(TimetableSettings, LoadOnlyLessonsStoredExactlyEnabledWithNumericMinutes)
{
    // The place in the list decides which lesson an entry sets. An entry counts only if enabled is
    // the boolean true and both minute values are numbers.
    const QVariantList lessons{
        storedLesson(true, 450, 530),                         // 07:30-08:50
        storedLesson(false, 540, 600),                        // switched off
        storedLesson(u"true"_s, 600, 660),                    // a text, not the boolean
        storedLesson(true, u"660"_s, 720),                    // minutes as text
        storedLesson(true, 720, QVariant::fromValue(nullptr)), // no end
        storedLesson(true, 790.0, 850.0),                     // doubles are numbers
        storedLesson(true, 900, 960),                         // beyond the sixth lesson: ignored
    };
    const std::optional<LessonTimes> times = lessonTimesFromSettings(settingsWith(lessons));
    ASSERT_TRUE(times);
    EXPECT_EQ(times->starts[0], QTime(7, 30));
    EXPECT_EQ(times->ends[0], QTime(8, 50));
    // A refused entry leaves both ends unset even if one was readable: index 4 has a start of 720,
    // yet keeps no start because its end is null. The other lessons are not affected.
    for (int i : {1, 2, 3, 4}) {
        EXPECT_FALSE(times->starts[i]) << i;
        EXPECT_FALSE(times->ends[i]) << i;
    }
    // 790 is 13 * 60 + 10 and 850 is 14 * 60 + 10. The seventh entry must not push this one aside
    // or add an index below.
    EXPECT_EQ(times->starts[5], QTime(13, 10));
    EXPECT_EQ(times->ends[5], QTime(14, 10));
    EXPECT_EQ(activeLessonIndexes(*times), (QList<int>{0, 5}));
}

TEST(TimetableSettings, ALessonThatIsNoMapOrOutOfTheDayStaysUnset)
{
    // The entries are a bare text, a lesson starting before minute 0 and one from 1380, which is
    // 23:00, to 1440. A day's last minute is 1439, so 1440 has no clock time, and the readable
    // start of 23:00 is dropped with it.
    const std::optional<LessonTimes> times =
        lessonTimesFromSettings(settingsWith({u"08:00"_s, storedLesson(true, -5, 30), storedLesson(true, 1380, 1440)}));
    ASSERT_TRUE(times);
    EXPECT_TRUE(activeLessonIndexes(*times).isEmpty());
}

TEST(TimetableSettings, ADocumentWithoutALessonListGivesNothing)
{
    // Nothing and no lessons are different answers: a missing or wrongly typed list gives an empty
    // optional, while an empty list gives times in which no lesson is set.
    EXPECT_FALSE(lessonTimesFromSettings({}));
    EXPECT_FALSE(lessonTimesFromSettings({{u"lessons"_s, u"x"_s}}));
    const std::optional<LessonTimes> empty = lessonTimesFromSettings(settingsWith({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(activeLessonIndexes(*empty).isEmpty());
}

TEST(TimetableSettings, WriteSixNumberedLessonsThatReadBack)
{
    LessonTimes times;
    times.starts[0] = QTime(7, 30);
    times.ends[0] = QTime(8, 10);
    times.starts[1] = QTime(8, 20); // a start without an end is stored, not enabled
    const QVariantList lessons = settingsLessons(times);
    ASSERT_EQ(lessons.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QVariantMap lesson = lessons.at(i).toMap();
        EXPECT_EQ(lesson.value(u"number"_s), QVariant(i + 1));
        EXPECT_EQ(lesson.value(u"enabled"_s), QVariant(i == 0)) << i;
        if (i > 1) {
            // An unset minute is written as an explicit null. A key left out would give an invalid
            // QVariant, whose type is not Nullptr, and fail here.
            EXPECT_EQ(lesson.value(u"startMinutes"_s).typeId(), QMetaType::Nullptr) << i;
            EXPECT_EQ(lesson.value(u"endMinutes"_s).typeId(), QMetaType::Nullptr) << i;
        }
    }
    EXPECT_EQ(lessons.at(0).toMap().value(u"startMinutes"_s), QVariant(450));
    EXPECT_EQ(lessons.at(0).toMap().value(u"endMinutes"_s), QVariant(490));
    EXPECT_EQ(lessons.at(1).toMap().value(u"startMinutes"_s), QVariant(500));
    EXPECT_EQ(lessons.at(1).toMap().value(u"endMinutes"_s).typeId(), QMetaType::Nullptr);
    // The round trip is not complete for the second lesson: its start is written as 500 but with
    // enabled false, and reading takes only enabled lessons, so the expected times hold the first
    // lesson alone.
    LessonTimes expected;
    expected.starts[0] = times.starts[0];
    expected.ends[0] = times.ends[0];
    EXPECT_EQ(lessonTimesFromSettings(settingsWith(lessons)), expected);
}

// ---------------------------------------------------------------------------------------------
// The organiser's checks

// Lessons as "HH:mm-HH:mm", "HH:mm-" (start only), "-HH:mm" (end only) or "" (empty).
LessonTimes lessonsOf(const QStringList &lessons)
{
    // The list index is the lesson index and is used unchecked, so a case must not list more
    // lessons than LessonTimes has places.
    LessonTimes times;
    for (int i = 0; i < lessons.size(); ++i) {
        // Splitting "" gives one part, which leaves the lesson unset. "09:10-" gives two, and the
        // empty second one is unreadable to _parseClock, so only the start is set.
        const QStringList ends = lessons.at(i).split(u'-');
        if (ends.size() == 2) {
            times.starts[i] = _parseClock(ends.at(0));
            times.ends[i] = _parseClock(ends.at(1));
        }
    }
    return times;
}

struct ProblemCase
{
    const char *what;
    QStringList lessons;
    QString problem;
    int count = 0; // the organiser's lesson count; 0: not checked
};

class TimetableOrganizerChecks : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(TimetableOrganizerChecks, NameTheFirstProblem)
{
    EXPECT_EQ(lessonTimesProblem(lessonsOf(GetParam().lessons), GetParam().count).toStdString(),
              GetParam().problem.toStdString())
        << GetParam().what;
}

// Problems come in lesson order: with 09:00-08:00 before a half-set lesson, the first one's end is
// reported. An empty lesson is a gap only if a later one has times. With a count, empty lessons
// after the last set one are named instead: one lesson set and a count of 3 names the second. If
// no lesson is set at all, that message wins over the count. Overlaps and lessons out of time
// order are accepted.
INSTANTIATE_TEST_SUITE_P(
    Checks, TimetableOrganizerChecks,
    ::testing::Values(
        ProblemCase{"three lessons in order", {u"08:00-09:00"_s, u"09:10-10:00"_s, u"10:10-11:00"_s}, QString()},
        ProblemCase{"overlapping and unordered lessons pass",
                    {u"10:00-11:00"_s, u"08:00-10:30"_s}, QString()},
        ProblemCase{"a start without an end", {u"08:00-09:00"_s, u"09:10-"_s}, u"حدد وقت البداية والنهاية لـالدرس الثاني"_s},
        ProblemCase{"an end without a start", {u"-09:00"_s}, u"حدد وقت البداية والنهاية لـالدرس الأول"_s},
        ProblemCase{"an end equal to its start", {u"07:30-07:30"_s},
                    u"وقت نهاية الدرس الأول يجب أن يكون بعد البداية"_s},
        ProblemCase{"an end before its start", {u"08:00-09:00"_s, u"11:00-10:00"_s},
                    u"وقت نهاية الدرس الثاني يجب أن يكون بعد البداية"_s},
        ProblemCase{"a gap between lessons", {u"08:00-09:00"_s, u""_s, u"10:00-11:00"_s},
                    u"لا تترك درساً فارغاً بين الدروس"_s},
        ProblemCase{"a gap before the first", {u""_s, u"09:00-10:00"_s}, u"لا تترك درساً فارغاً بين الدروس"_s},
        ProblemCase{"the earlier lesson's problem comes first",
                    {u"09:00-08:00"_s, u"08:00-"_s}, u"وقت نهاية الدرس الأول يجب أن يكون بعد البداية"_s},
        ProblemCase{"no lesson at all", {}, u"حدد درساً واحداً على الأقل"_s},
        ProblemCase{"as many lessons set as counted", {u"08:00-09:00"_s, u"09:10-10:00"_s, u"10:10-11:00"_s}, QString(), 3},
        ProblemCase{"the last counted lesson without times",
                    {u"08:00-09:00"_s, u"09:10-10:00"_s, u"10:10-11:00"_s}, u"حدد وقت البداية والنهاية لـالدرس الرابع"_s, 4},
        ProblemCase{"two counted lessons without times name the first of them",
                    {u"08:00-09:00"_s}, u"حدد وقت البداية والنهاية لـالدرس الثاني"_s, 3},
        ProblemCase{"a gap stays a gap whatever the count", {u"08:00-09:00"_s, u""_s, u"10:00-11:00"_s},
                    u"لا تترك درساً فارغاً بين الدروس"_s, 3},
        ProblemCase{"no lesson at all, whatever the count", {}, u"حدد درساً واحداً على الأقل"_s, 2}));

// ---------------------------------------------------------------------------------------------
// Teachers' lesson rows and timetable lookup

TEST(TimetableLessonRow, CarriesTheDayOrderStorageClocksAndServerTimes)
{
    const TimetableSection section{u"1700000000000001"_s, u"sch1"_s, u"مدرسة النور"_s,
                                   u"الأول"_s,            u"sec9"_s, u"أ"_s};
    const ScheduleAssignmentChoice choice{u"g7"_s, u"رياضيات"_s, u"t1"_s, u"سعيد"_s};
    const ManagedLessonRow row = managedLessonRow(section, 3, 4, QTime(13, 5), QTime(14, 0), choice);

    // The id is built from the timetable, day, lesson and teacher, so the same slot with the same
    // teacher gives the same document again, while another teacher gives a different one.
    EXPECT_EQ(row.id, u"managed_1700000000000001_3_4_t1"_s);
    // The teacher's id is stored under ownerId and teacherId alike, and timeText repeats the
    // start. Times are in 24-hour storage form, not as labels, so 13:05 stays free of a period
    // letter.
    const QVariantMap expected{
        {u"ownerId"_s, u"t1"_s},         {u"teacherId"_s, u"t1"_s},
        {u"teacherName"_s, u"سعيد"_s},   {u"subjectId"_s, u"g7"_s},
        {u"subject"_s, u"رياضيات"_s},    {u"managerScheduleId"_s, u"1700000000000001"_s},
        {u"source"_s, u"manager"_s},     {u"schoolId"_s, u"sch1"_s},
        {u"schoolName"_s, u"مدرسة النور"_s}, {u"gradeName"_s, u"الأول"_s},
        {u"sectionId"_s, u"sec9"_s},     {u"sectionName"_s, u"أ"_s},
        {u"dayName"_s, u"الثلاثاء"_s},   {u"dayOrder"_s, 3},
        {u"lessonIndex"_s, 4},           {u"startTimeText"_s, u"13:05"_s},
        {u"endTimeText"_s, u"14:00"_s},  {u"timeText"_s, u"13:05"_s},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(row.data.value(it.key()), it.value()) << it.key().toStdString();
    // Both times are markers that the server fills in on writing, so there is no value to compare
    // and the kind is checked instead.
    for (const QString &key : {u"createdAt"_s, u"updatedAt"_s}) {
        const QVariant marker = row.data.value(key);
        ASSERT_TRUE(marker.canConvert<FieldValue>()) << key.toStdString();
        EXPECT_EQ(marker.value<FieldValue>().kind(), FieldValue::Kind::ServerTimestamp);
    }
    // 18 compared fields and the two markers make 20; an extra field in the row would fail here,
    // which the loops above would miss.
    EXPECT_EQ(row.data.size(), expected.size() + 2);
}

TEST(TimetableLookup, TakesTheFirstExactMatchOfGradeAndSection)
{
    // Document a differs by one trailing blank in its grade, c repeats b, and d has no sectionId.
    const QList<QVariantMap> docs{
        {{u"_documentId"_s, u"a"_s}, {u"gradeName"_s, u"الأول "_s}, {u"sectionId"_s, u"s1"_s}},
        {{u"_documentId"_s, u"b"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"s1"_s}},
        {{u"_documentId"_s, u"c"_s}, {u"gradeName"_s, u"الأول"_s}, {u"sectionId"_s, u"s1"_s}},
        {{u"_documentId"_s, u"d"_s}, {u"gradeName"_s, u"الأول"_s}},
    };
    EXPECT_EQ(findSectionTimetable(docs, u"الأول"_s, u"s1"_s)->value(u"_documentId"_s), u"b"_s);
    // An empty section id matches a document that has no sectionId field, so a missing field and
    // an empty text count as the same.
    EXPECT_EQ(findSectionTimetable(docs, u"الأول"_s, QString())->value(u"_documentId"_s), u"d"_s);
    EXPECT_FALSE(findSectionTimetable(docs, u"الثاني"_s, u"s1"_s));
}

} // namespace
