#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <utility>

// The vocabulary shared by the section timetables (`student_schedules`), the school's lesson times
// (`student_schedule_settings`) and the teachers' lesson rows made from them (`schedules`): the six
// school days, the six lessons of a day, the time texts and the assignment of a lesson to a subject
// and a teacher. Everything here is pure.
namespace TimetableRecords {

inline constexpr int kLessonsPerDay = 6;

// Saturday to Thursday, the only day names a timetable stores.
const QStringList &dayNames();
// The day's place in dayNames() (0 to 5), or -1 for any other text.
int dayOrder(const QString &dayName);
// "الدرس الأول" to "الدرس السادس"; empty outside 0..5.
QString lessonName(int lessonIndex);

// Per lesson index an optional start and end. A lesson is active when it has both.
struct LessonTimes
{
    std::array<std::optional<QTime>, kLessonsPerDay> starts;
    std::array<std::optional<QTime>, kLessonsPerDay> ends;

    bool operator==(const LessonTimes &) const = default;
};

// Lessons 1 to 3 (08:00-09:20, 09:30-10:50, 11:00-12:20), the rest unset: a school's times until it
// saves its own.
LessonTimes defaultLessonTimes();
// Ascending indexes of the lessons with a start and an end.
QList<int> activeLessonIndexes(const LessonTimes &times);
// The six time labels a timetable shows when it stores none: those of defaultLessonTimes(), empty
// for the lessons it leaves unset.
QStringList defaultLessonTimeLabels();

// hour * 60 + minute.
int _minutes(QTime time);
// 12-hour clock: "08:05 ص", "12:20 م", "12:30 ص".
QString _clockLabel(QTime time);
// "<start label> - <end label>", or "غير محدد" when the lesson lacks a start or an end.
QString _timeLabel(const LessonTimes &times, int lessonIndex);
// 24-hour "HH:mm"; empty for an unset time.
QString _storageClock(std::optional<QTime> time);
// Reads "H:mm" or "HH:mm" (0..23), optionally followed by blanks and ص or م (hour 1..12). Anything
// else, blank texts included, gives nothing. Reads back every _clockLabel and _storageClock.
std::optional<QTime> _parseClock(const QString &text);
// Reads a stored lesson time label (two clock texts around "-"): both times, or nothing when either
// half cannot be read.
std::optional<std::pair<QTime, QTime>> parseLessonTimeLabel(const QString &label);

// "<day>:<lesson index>", the key of the timetable screen's in-memory slot maps; never stored.
QString _slotKey(const QString &dayName, int lessonIndex);
// The name without leading honorifics (الأستاذ, أستاذ, أ. and their spellings), trimmed.
QString _cleanTeacherName(const QString &name);
// The longest cleaned one of `fullName`, `name` and `displayName` of a `users` record (the earlier
// wins a tie); "مدرس" when all are empty.
QString _bestTeacherName(const QVariantMap &user);

// The subject a lesson teaches and who gives it. Stored as a map of the four texts; an empty map is
// a lesson without a teacher.
struct ScheduleAssignmentChoice
{
    QString subjectId;
    QString subject;
    QString teacherId;
    QString teacherName;

    // Each field read as text; the teacher's name cleaned.
    static ScheduleAssignmentChoice fromMap(const QVariantMap &map);
    // teacherId|subjectId|subject
    QString id() const;
    // A stored entry assigns a lesson only with a teacher and a subject.
    bool isAssignment() const { return !teacherId.isEmpty() && !subject.isEmpty(); }
    QVariantMap toMap() const;

    bool operator==(const ScheduleAssignmentChoice &) const = default;
};

// The section a timetable belongs to, as its document stores it.
struct TimetableSection
{
    QString timetableId;
    QString schoolId;
    QString schoolName;
    QString gradeName;
    QString sectionId;
    QString sectionName;
};

struct ManagedLessonRow
{
    QString id;
    QVariantMap data;
};

// "managed_<timetable id>_<day order>_<lesson index>_<teacher id>"
QString managedLessonRowId(const QString &timetableId, int dayOrder, int lessonIndex, const QString &ownerId);
// The `schedules` row of one assigned lesson, as a timetable save writes it (whole, without merge):
// storage clock times, the day's order, and both times as server-time markers.
ManagedLessonRow managedLessonRow(const TimetableSection &section, int dayOrder, int lessonIndex, QTime start,
                                  QTime end, const ScheduleAssignmentChoice &assignment);

// The section's timetable among the school's `student_schedules` documents: the first whose
// `gradeName` and `sectionId`, as text, equal the given ones exactly.
std::optional<QVariantMap> findSectionTimetable(const QList<QVariantMap> &schoolTimetables,
                                                const QString &gradeName, const QString &sectionId);

// The lesson times stored in a school's `student_schedule_settings` document: nothing when the
// document holds no `lessons` list (the caller keeps what it has); otherwise every lesson unset
// except those stored exactly enabled with numeric minutes.
std::optional<LessonTimes> lessonTimesFromSettings(const QVariantMap &settings);
// The six `lessons` maps of the settings document: number, enabled, minutes or null.
QVariantList settingsLessons(const LessonTimes &times);
// Why the organiser cannot save these times (the first problem in lesson order), or an empty text:
// a lesson with only one end, an end not after its start, a lesson after an empty one, no lesson,
// and then one of the first lessonCount lessons left without times (the day was set to have it).
QString lessonTimesProblem(const LessonTimes &times, int lessonCount = 0);

} // namespace TimetableRecords
