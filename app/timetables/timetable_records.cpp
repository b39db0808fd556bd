/*
 * Converts lesson times, teacher names and assignments between the forms the program works with
 * and the forms its documents store. Times pass through LessonTimes: lessonTimesFromSettings fills
 * it from a document, lessonTimesProblem judges it before a save, and settingsLessons turns it
 * back into maps. The text helpers come in pairs, with _parseClock reading what _clockLabel and
 * _storageClock write. An assignment joined with a section and a time becomes a complete row in
 * managedLessonRow. Nothing is remembered between calls apart from constant tables and patterns.
 */
#include "timetables/timetable_records.h"

#include "services/firestore/field_value.h"
#include "services/norvo_document_values.h"
#include "utils/record_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace TimetableRecords {

namespace {

const QString kTimetableNoTime = u"غير محدد"_s;
const QString kTimetableTeacherFallback = u"مدرس"_s;

// One leading honorific with the blanks after it: a title word standing alone, or a single alif
// (with or without hamza) before a dot, a blank or the end.
const QRegularExpression &timetableHonorific()
{
    // The lookahead demands a blank or the end after a title, so a longer word that merely begins
    // with those letters stays whole. A lone alif is treated likewise: "أ. أحمد" loses its first
    // two characters and the blank, while "أحمد" by itself is left alone.
    static const QRegularExpression pattern(
        u"^(?:(?:الأستاذ|الاستاذ|أستاذ|استاذ|استاد)(?=\\s|$)|[أا](?:\\.|(?=\\s|$)))\\s*"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<QTime> timetableTimeFromMinutes(const QVariant &value)
{
    if (!NorvoDocumentValues::isNumber(value))
        return std::nullopt;
    // Fractions are dropped before the range test: 570.9 becomes 570, which is 09:30, and -0.5
    // becomes -1 and is refused. The last accepted minute is 1439, 23:59, because 1440 would give
    // hour 24, which QTime does not have.
    const double minutes = std::floor(value.toDouble());
    if (minutes < 0 || minutes >= 24 * 60)
        return std::nullopt;
    const int whole = int(minutes);
    return QTime(whole / 60, whole % 60);
}

QVariant timetableMinutesValue(const std::optional<QTime> &time)
{
    // An unset time becomes an explicit null, so the key stays in the stored map.
    return time ? QVariant(_minutes(*time)) : QVariant::fromValue(nullptr);
}

} // namespace

const QStringList &dayNames()
{
    static const QStringList days{u"السبت"_s,    u"الأحد"_s,     u"الاثنين"_s,
                                  u"الثلاثاء"_s, u"الأربعاء"_s, u"الخميس"_s};
    return days;
}

int dayOrder(const QString &dayName)
{
    return int(dayNames().indexOf(dayName));
}

QString lessonName(int lessonIndex)
{
    static const QStringList names{u"الدرس الأول"_s,  u"الدرس الثاني"_s, u"الدرس الثالث"_s,
                                   u"الدرس الرابع"_s, u"الدرس الخامس"_s, u"الدرس السادس"_s};
    return lessonIndex >= 0 && lessonIndex < names.size() ? names.at(lessonIndex) : QString();
}

LessonTimes defaultLessonTimes()
{
    // Lessons not assigned below stay empty optionals, which is how the rest of this code
    // recognises an unset lesson.
    LessonTimes times;
    times.starts[0] = QTime(8, 0);
    times.ends[0] = QTime(9, 20);
    times.starts[1] = QTime(9, 30);
    times.ends[1] = QTime(10, 50);
    times.starts[2] = QTime(11, 0);
    times.ends[2] = QTime(12, 20);
    return times;
}

QList<int> activeLessonIndexes(const LessonTimes &times)
{
    QList<int> active;
    for (int i = 0; i < kLessonsPerDay; ++i) {
        if (times.starts[i] && times.ends[i])
            active << i;
    }
    return active;
}

QStringList defaultLessonTimeLabels()
{
    const LessonTimes times = defaultLessonTimes();
    QStringList labels;
    // The test comes before _timeLabel because that function would answer an unset lesson with
    // "غير محدد", where an empty label is wanted.
    for (int i = 0; i < kLessonsPerDay; ++i)
        labels << (times.starts[i] && times.ends[i] ? _timeLabel(times, i) : QString());
    return labels;
}

int _minutes(QTime time)
{
    return time.hour() * 60 + time.minute();
}

QString _clockLabel(QTime time)
{
    // Hours 0 and 12 both leave remainder 0 and are shown as 12, and 13 is shown as 1. The period
    // letter then tells 00:30 from 12:30.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour).rightJustified(2, u'0') + u':' + QString::number(time.minute()).rightJustified(2, u'0')
        + u' ' + (time.hour() < 12 ? u"ص"_s : u"م"_s);
}

QString _timeLabel(const LessonTimes &times, int lessonIndex)
{
    // The index is checked before the arrays are read, so an index outside 0 to 5 gives the
    // fallback text.
    if (lessonIndex < 0 || lessonIndex >= kLessonsPerDay || !times.starts[lessonIndex] || !times.ends[lessonIndex])
        return kTimetableNoTime;
    return _clockLabel(*times.starts[lessonIndex]) + u" - "_s + _clockLabel(*times.ends[lessonIndex]);
}

QString _storageClock(std::optional<QTime> time)
{
    if (!time)
        return QString();
    return QString::number(time->hour()).rightJustified(2, u'0') + u':'
        + QString::number(time->minute()).rightJustified(2, u'0');
}

std::optional<QTime> _parseClock(const QString &text)
{
    // The digits are spelled [0-9] because with Unicode properties \d would also match other
    // scripts' digits, which toInt does not read. The hour's range is left to the code below,
    // since it depends on whether a period letter follows.
    static const QRegularExpression pattern(u"^([0-9]{1,2}):([0-5][0-9])(?:\\s*([صم]))?$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const QString period = match.captured(3);
    if (period.isEmpty()) {
        if (hour > 23)
            return std::nullopt;
    } else {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Twelve is the special case in both halves: 12 ص becomes 0 and 12 م stays 12, while 1 م
        // becomes 13.
        if (period == u"ص"_s)
            hour = hour == 12 ? 0 : hour;
        else
            hour = hour == 12 ? 12 : hour + 12;
    }
    return QTime(hour, minute);
}

std::optional<std::pair<QTime, QTime>> parseLessonTimeLabel(const QString &label)
{
    // The label must contain exactly one "-". The blanks around it are trimmed by _parseClock, and
    // "غير محدد" has no dash, so it yields a single part and no times.
    const QStringList halves = label.split(u'-');
    if (halves.size() != 2)
        return std::nullopt;
    const std::optional<QTime> start = _parseClock(halves.at(0));
    const std::optional<QTime> end = _parseClock(halves.at(1));
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

QString _slotKey(const QString &dayName, int lessonIndex)
{
    return dayName + u':' + QString::number(lessonIndex);
}

QString _cleanTeacherName(const QString &name)
{
    QString cleaned = name.trimmed();
    // One title is removed per turn, so a name with two titles in a row loses both. A name made up
    // of nothing but a title ends empty, which _bestTeacherName then passes over.
    for (;;) {
        const QRegularExpressionMatch match = timetableHonorific().match(cleaned);
        // A match of no length would leave the text unchanged and the loop endless, so it ends the
        // loop too.
        if (!match.hasMatch() || match.capturedLength() == 0)
            return cleaned;
        cleaned = cleaned.mid(match.capturedLength()).trimmed();
    }
}

QString _bestTeacherName(const QVariantMap &user)
{
    QString best;
    for (const QString &key : {u"fullName"_s, u"name"_s, u"displayName"_s}) {
        const QString cleaned = _cleanTeacherName(RecordText::of(user, key));
        // A repeat is never longer than what it repeats, so keeping the first longest is enough.
        if (cleaned.size() > best.size())
            best = cleaned;
    }
    return best.isEmpty() ? kTimetableTeacherFallback : best;
}

ScheduleAssignmentChoice ScheduleAssignmentChoice::fromMap(const QVariantMap &map)
{
    // The values are matched to the struct's fields by position. All four are texts, so a changed
    // field order would still compile and silently swap them.
    return {RecordText::of(map, u"subjectId"_s), RecordText::of(map, u"subject"_s), RecordText::of(map, u"teacherId"_s),
            _cleanTeacherName(RecordText::of(map, u"teacherName"_s))};
}

QString ScheduleAssignmentChoice::id() const
{
    return teacherId + u'|' + subjectId + u'|' + subject;
}

QVariantMap ScheduleAssignmentChoice::toMap() const
{
    return {{u"subjectId"_s, subjectId}, {u"subject"_s, subject}, {u"teacherId"_s, teacherId},
            {u"teacherName"_s, teacherName}};
}

QString managedLessonRowId(const QString &timetableId, int dayOrder, int lessonIndex, const QString &ownerId)
{
    // The id follows from its parts alone: building the same lesson for the same teacher again
    // gives the same id, while another teacher gives a different one.
    return u"managed_"_s + timetableId + u'_' + QString::number(dayOrder) + u'_' + QString::number(lessonIndex) + u'_'
        + ownerId;
}

ManagedLessonRow managedLessonRow(const TimetableSection &section, int order, int lessonIndex, QTime start, QTime end,
                                  const ScheduleAssignmentChoice &assignment)
{
    const QString startText = _storageClock(start);
    // A marker for the server to fill in, so the row does not depend on this machine's clock. Both
    // createdAt and updatedAt receive it whenever a row is built.
    const QVariant now = QVariant::fromValue(FieldValue::serverTimestamp());
    // The teacher's id is stored twice, as ownerId and teacherId, and the start time twice, as
    // startTimeText and timeText. An order outside the six days leaves dayName empty but is still
    // stored as given.
    QVariantMap data{
        {u"ownerId"_s, assignment.teacherId},
        {u"teacherId"_s, assignment.teacherId},
        {u"teacherName"_s, assignment.teacherName},
        {u"subjectId"_s, assignment.subjectId},
        {u"subject"_s, assignment.subject},
        {u"managerScheduleId"_s, section.timetableId},
        {u"source"_s, u"manager"_s},
        {u"schoolId"_s, section.schoolId},
        {u"schoolName"_s, section.schoolName},
        {u"gradeName"_s, section.gradeName},
        {u"sectionId"_s, section.sectionId},
        {u"sectionName"_s, section.sectionName},
        {u"dayName"_s, order >= 0 && order < dayNames().size() ? dayNames().at(order) : QString()},
        {u"dayOrder"_s, order},
        {u"lessonIndex"_s, lessonIndex},
        {u"startTimeText"_s, startText},
        {u"endTimeText"_s, _storageClock(end)},
        {u"timeText"_s, startText},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    return {managedLessonRowId(section.timetableId, order, lessonIndex, assignment.teacherId), std::move(data)};
}

std::optional<QVariantMap> findSectionTimetable(const QList<QVariantMap> &schoolTimetables, const QString &gradeName,
                                                const QString &sectionId)
{
    for (const QVariantMap &timetable : schoolTimetables) {
        if (RecordText::of(timetable, u"gradeName"_s) == gradeName
            && RecordText::of(timetable, u"sectionId"_s) == sectionId)
            return timetable;
    }
    return std::nullopt;
}

std::optional<LessonTimes> lessonTimesFromSettings(const QVariantMap &settings)
{
    const QVariant lessons = settings.value(u"lessons"_s);
    if (!NorvoDocumentValues::isList(lessons))
        return std::nullopt;
    const QVariantList list = lessons.toList();
    LessonTimes times;
    // An entry's place in the list decides its lesson, not its `number` field. A skipped entry
    // therefore leaves its own lesson unset without shifting the later ones, and entries past the
    // sixth are ignored.
    for (int i = 0; i < kLessonsPerDay && i < list.size(); ++i) {
        if (!NorvoDocumentValues::isMap(list.at(i)))
            continue;
        const QVariantMap lesson = list.at(i).toMap();
        const QVariant enabled = lesson.value(u"enabled"_s);
        // The flag must be a real boolean, so a stored 1 or "true" does not enable a lesson.
        if (enabled.typeId() != QMetaType::Bool || !enabled.toBool())
            continue;
        const std::optional<QTime> start = timetableTimeFromMinutes(lesson.value(u"startMinutes"_s));
        const std::optional<QTime> end = timetableTimeFromMinutes(lesson.value(u"endMinutes"_s));
        // Both times are taken or neither, so settings never yield a lesson with just one end.
        if (!start || !end)
            continue;
        times.starts[i] = start;
        times.ends[i] = end;
    }
    // An empty list also arrives here and gives times with no lesson set, which differs from
    // having no list at all.
    return times;
}

QVariantList settingsLessons(const LessonTimes &times)
{
    QVariantList lessons;
    for (int i = 0; i < kLessonsPerDay; ++i) {
        // A lesson with one time missing is written as not enabled, though the time it has is
        // kept, for example 570 for 09:30. Reading it back gives an unset lesson.
        lessons << QVariantMap{
            {u"number"_s, i + 1},
            {u"enabled"_s, bool(times.starts[i] && times.ends[i])},
            {u"startMinutes"_s, timetableMinutesValue(times.starts[i])},
            {u"endMinutes"_s, timetableMinutesValue(times.ends[i])},
        };
    }
    return lessons;
}

QString lessonTimesProblem(const LessonTimes &times, int lessonCount)
{
    bool anyStart = false;
    for (int i = 0; i < kLessonsPerDay; ++i) {
        const std::optional<QTime> &start = times.starts[i];
        const std::optional<QTime> &end = times.ends[i];
        // Checked first, so that further down a start alone proves that the lesson is complete.
        if (bool(start) != bool(end))
            return u"حدد وقت البداية والنهاية لـ"_s + lessonName(i);
        if (start && end && _minutes(*start) >= _minutes(*end))
            return u"وقت نهاية "_s + lessonName(i) + u" يجب أن يكون بعد البداية"_s;
        // Looking one lesson back is enough, since earlier turns covered the others. With lessons
        // 1 and 3 set, the third turn finds lesson 2 empty and reports the gap.
        if (start && i > 0 && !times.starts[i - 1])
            return u"لا تترك درساً فارغاً بين الدروس"_s;
        anyStart = anyStart || bool(start);
    }
    if (!anyStart)
        return u"حدد درساً واحداً على الأقل"_s;
    // Past the checks above only lessons after the last set one can be empty: saved, the day
    // would silently have fewer lessons than chosen.
    for (int i = 0; i < std::min(lessonCount, kLessonsPerDay); ++i) {
        // With lessonCount 4 and three lessons set, this names the fourth. The default count of 0
        // skips the loop.
        if (!times.starts[i])
            return u"حدد وقت البداية والنهاية لـ"_s + lessonName(i);
    }
    return {};
}

} // namespace TimetableRecords
