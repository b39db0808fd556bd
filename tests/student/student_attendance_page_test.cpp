// The student's days in the manager's daily register: one record per school and day, the counts,
// the status filter, and the texts in place of a list.
#include "services/norvo_document_store.h"
#include "student/pages/student_attendance_page.h"
#include "fixed_time_zone.h"
#include "student_records_screen_fixture.h"

#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// --- The time of a record's last write

struct AttendanceTimeCase
{
    const char *label;
    QVariantMap record;
    QDateTime expected;   // none: 1 January 1970, local time
};

class StudentAttendanceUpdatedAt : public ::testing::TestWithParam<AttendanceTimeCase>
{
};

TEST_P(StudentAttendanceUpdatedAt, ReadsTheLastWriteOrFallsBackTo1970)
{
    FixedTimeZone zone;
    const QDateTime expected = GetParam().expected.isValid() ? GetParam().expected
                                                             : QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(StudentAttendancePage::_updatedAt(GetParam().record), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StudentAttendanceUpdatedAt,
    ::testing::Values(
        AttendanceTimeCase{"updatedAt", {{u"updatedAt"_s, u"2026-12-01T08:30:00.250Z"_s}, {u"createdAt"_s, u"2026-11-01T08:00:00Z"_s}},
                           QDateTime(QDate(2026, 12, 1), QTime(8, 30, 0, 250), QTimeZone::utc())},
        AttendanceTimeCase{"withOffset", {{u"updatedAt"_s, u"2026-12-01T11:30:00+03:00"_s}},
                           QDateTime(QDate(2026, 12, 1), QTime(8, 30), QTimeZone::utc())},
        AttendanceTimeCase{"createdAtWithoutUpdatedAt", {{u"createdAt"_s, u"2026-11-01T08:00:00Z"_s}},
                           QDateTime(QDate(2026, 11, 1), QTime(8, 0), QTimeZone::utc())},
        AttendanceTimeCase{"nullUpdatedAt", {{u"updatedAt"_s, QVariant::fromValue(nullptr)}, {u"createdAt"_s, u"2026-11-01T08:00:00Z"_s}},
                           QDateTime(QDate(2026, 11, 1), QTime(8, 0), QTimeZone::utc())},
        AttendanceTimeCase{"unreadable", {{u"updatedAt"_s, u"أمس"_s}, {u"createdAt"_s, u"2026-11-01T08:00:00Z"_s}}, {}},
        AttendanceTimeCase{"missing", {{u"date"_s, u"2026-12-01"_s}}, {}}),
    [](const ::testing::TestParamInfo<AttendanceTimeCase> &info) { return std::string(info.param.label); });

// --- One record per school and day

QVariantMap attendanceRow(const QString &id, const QString &school, const QString &date, const QString &status,
                          const QString &updatedAt, const QString &type = u"dailyGeneral"_s,
                          const QString &source = u"manager"_s)
{
    QVariantMap row{{u"id"_s, id}, {u"schoolId"_s, school}, {u"date"_s, date}, {u"status"_s, status},
                    {u"attendanceType"_s, type}, {u"source"_s, source}};
    if (!updatedAt.isEmpty())
        row.insert(u"updatedAt"_s, updatedAt);
    return row;
}

struct AttendanceDailyCase
{
    const char *label;
    QList<QVariantMap> received;
    QStringList kept;   // ids, in the listed order
};

class StudentAttendanceDaily : public ::testing::TestWithParam<AttendanceDailyCase>
{
};

TEST_P(StudentAttendanceDaily, KeepsOneManagerRecordPerSchoolAndDay)
{
    QStringList ids;
    for (const QVariantMap &row : StudentAttendancePage::dailyRecords(GetParam().received))
        ids << row.value(u"id"_s).toString();
    EXPECT_EQ(ids, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StudentAttendanceDaily,
    ::testing::Values(
        AttendanceDailyCase{"laterUpdateReplaces",
                            {attendanceRow(u"old"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T08:00:00Z"_s),
                             attendanceRow(u"new"_s, u"s1"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T09:00:00Z"_s)},
                            {u"new"_s}},
        AttendanceDailyCase{"earlierUpdateStaysOut",
                            {attendanceRow(u"new"_s, u"s1"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T09:00:00Z"_s),
                             attendanceRow(u"old"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T08:00:00Z"_s)},
                            {u"new"_s}},
        AttendanceDailyCase{"equalTimesKeepTheFirst",
                            {attendanceRow(u"first"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T08:00:00Z"_s),
                             attendanceRow(u"second"_s, u"s1"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T11:00:00+03:00"_s)},
                            {u"first"_s}},
        AttendanceDailyCase{"timelessKeepTheFirst",
                            {attendanceRow(u"first"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, {}),
                             attendanceRow(u"second"_s, u"s1"_s, u"2026-12-01"_s, u"غائب"_s, u"غير معروف"_s)},
                            {u"first"_s}},
        AttendanceDailyCase{"twoSchoolsOneDay",
                            {attendanceRow(u"a"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T08:00:00Z"_s),
                             attendanceRow(u"b"_s, u"s2"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T08:00:00Z"_s)},
                            {u"a"_s, u"b"_s}},
        AttendanceDailyCase{"lessonAndOtherSourcesIgnored",
                            {attendanceRow(u"lesson"_s, u"s1"_s, u"2026-12-03"_s, u"غائب"_s, {}, u"lesson"_s, u"teacher"_s),
                             attendanceRow(u"teacherDaily"_s, u"s1"_s, u"2026-12-03"_s, u"غائب"_s, {}, u"dailyGeneral"_s, u"teacher"_s),
                             attendanceRow(u"daily"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, {})},
                            {u"daily"_s}},
        AttendanceDailyCase{"newestDateFirst",
                            {attendanceRow(u"d1"_s, u"s1"_s, u"2026-11-30"_s, u"حاضر"_s, {}),
                             attendanceRow(u"d3"_s, u"s1"_s, u"2026-12-02"_s, u"حاضر"_s, {}),
                             attendanceRow(u"d2"_s, u"s1"_s, u"2026-12-01"_s, u"حاضر"_s, {})},
                            {u"d3"_s, u"d2"_s, u"d1"_s}}),
    [](const ::testing::TestParamInfo<AttendanceDailyCase> &info) { return std::string(info.param.label); });

// --- The screen

class StudentAttendanceTest : public StudentRecordsScreenTest
{
protected:
    QVariantMap signIn() { return signInStudent(u"st_attendance"_s, u"stu1"_s, u"sch1"_s); }

    static void seedDay(const QString &id, const QString &school, const QString &date, const QString &status,
                        const QString &updatedAt, const QString &type = u"dailyGeneral"_s,
                        const QString &source = u"manager"_s, const QString &studentId = u"stu1"_s)
    {
        QJsonObject row{{u"studentId"_s, studentId}, {u"schoolId"_s, school}, {u"date"_s, date},
                        {u"status"_s, status}, {u"attendanceType"_s, type}, {u"source"_s, source}};
        if (!updatedAt.isEmpty())
            row.insert(u"updatedAt"_s, updatedAt);
        StandIn::seedDocument(u"attendance"_s, id, row);
    }

    // The manager's corrected day, a day of another school, an excused and a late day, and the
    // rows the student never sees: a teacher's lesson row, a daily row not from the manager and a
    // day of another student.
    static void seedRegister()
    {
        seedDay(u"a-first"_s, u"sch1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T07:00:00Z"_s);
        seedDay(u"a-fixed"_s, u"sch1"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T09:00:00Z"_s);
        seedDay(u"a-other-school"_s, u"sch2"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T07:00:00Z"_s);
        seedDay(u"a-excused"_s, u"sch1"_s, u"2026-12-02"_s, u"بعذر"_s, u"2026-12-02T07:00:00Z"_s);
        seedDay(u"a-late"_s, u"sch1"_s, u"2026-12-03"_s, u"متأخر"_s, u"2026-12-03T07:00:00Z"_s);
        seedDay(u"a-lesson"_s, u"sch1"_s, u"2026-12-04"_s, u"غائب"_s, {}, u"lesson"_s, u"teacher"_s);
        seedDay(u"a-teacher-daily"_s, u"sch1"_s, u"2026-12-05"_s, u"غائب"_s, {}, u"dailyGeneral"_s, u"teacher"_s);
        seedDay(u"a-other-student"_s, u"sch1"_s, u"2026-12-06"_s, u"غائب"_s, {}, u"dailyGeneral"_s, u"manager"_s,
                u"stu2"_s);
    }

    // Status and date of each listed card, top to bottom, once the list is shown.
    static QStringList listed(const QWidget *page)
    {
        waitUntil([&] { return findShown<QWidget>(page, u"studentAttendanceCounts"_s) != nullptr; });
        QStringList rows;
        for (int i = 0; !shownText(page, u"studentAttendanceStatus_"_s + QString::number(i)).isEmpty(); ++i)
            rows << shownText(page, u"studentAttendanceStatus_"_s + QString::number(i)) + u" "_s
                        + shownText(page, u"studentAttendanceDate_"_s + QString::number(i));
        return rows;
    }

    static QString count(const QWidget *page, const QString &name)
    {
        return shownText(page, u"studentAttendanceCountValue"_s + name);
    }
};

TEST_F(StudentAttendanceTest, ReadsOnlyItsOwnDaysAndChangesNone)
{
    signIn();
    seedDay(u"mine"_s, u"sch1"_s, u"2026-12-01"_s, u"حاضر"_s, {});
    seedDay(u"theirs"_s, u"sch1"_s, u"2026-12-01"_s, u"غائب"_s, {}, u"dailyGeneral"_s, u"manager"_s, u"stu2"_s);
    QStringList ids;
    for (const QVariantMap &day : wait(NorvoDocumentStore::all(u"attendance"_s)))
        ids << day.value(u"_documentId"_s).toString();
    EXPECT_EQ(ids, (QStringList{u"mine"_s}));
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"attendance"_s, u"mine"_s, {{u"status"_s, u"غائب"_s}})).isEmpty());
    EXPECT_EQ(stored(u"attendance"_s, u"mine"_s).value(u"status"_s).toString(), u"حاضر"_s);
}

TEST_F(StudentAttendanceTest, ListsAndCountsTheManagersDaysOnly)
{
    const QVariantMap profile = signIn();
    seedRegister();
    auto *page = show(new StudentAttendancePage(profile));

    QStringList rows = listed(page);
    EXPECT_EQ(shownText(page, u"studentAttendanceTitle"_s), u"حضوري"_s);
    ASSERT_EQ(rows.size(), 4) << rows.join(u" | "_s).toStdString();
    EXPECT_EQ(rows.mid(0, 2), (QStringList{u"متأخر 2026-12-03"_s, u"مجاز 2026-12-02"_s}));
    // The two schools' records of one day: their order among themselves carries no meaning.
    QStringList sameDay = rows.mid(2);
    sameDay.sort();
    EXPECT_EQ(sameDay, (QStringList{u"حاضر 2026-12-01"_s, u"غائب 2026-12-01"_s}));

    EXPECT_EQ(shownText(page, u"studentAttendanceCountLabelPresent"_s), u"حاضر"_s);
    EXPECT_EQ(shownText(page, u"studentAttendanceCountLabelAbsent"_s), u"غائب"_s);
    EXPECT_EQ(shownText(page, u"studentAttendanceCountLabelExcused"_s), u"مجاز"_s);
    // The late day is listed but counted under none of the three.
    EXPECT_EQ(count(page, u"Present"_s), u"1"_s);
    EXPECT_EQ(count(page, u"Absent"_s), u"1"_s);
    EXPECT_EQ(count(page, u"Excused"_s), u"1"_s);
    EXPECT_EQ(findShown<QWidget>(page, u"studentAttendanceCountFilter"_s), nullptr);
    saveScreenshot(page, u"student_attendance_all"_s);
}

struct AttendanceFilterCase
{
    const char *label;
    QString filter;
    QStringList rows;   // status and date, top to bottom
};

class StudentAttendanceFilter : public StudentAttendanceTest, public ::testing::WithParamInterface<AttendanceFilterCase>
{
};

TEST_P(StudentAttendanceFilter, ShowsOnlyTheDaysOfTheStatusWord)
{
    const AttendanceFilterCase &c = GetParam();
    const QVariantMap profile = signIn();
    seedRegister();
    auto *page = show(new StudentAttendancePage(profile, c.filter));
    EXPECT_EQ(shownText(page, u"studentAttendanceTitle"_s), c.filter);
    EXPECT_EQ(page->property("statusFilter").toString(), c.filter);

    EXPECT_EQ(listed(page), c.rows);
    EXPECT_EQ(shownText(page, u"studentAttendanceCountLabelFilter"_s), c.filter);
    EXPECT_EQ(count(page, u"Filter"_s), QString::number(c.rows.size()));
    for (const QString &other : {u"Present"_s, u"Absent"_s, u"Excused"_s})
        EXPECT_EQ(findShown<QWidget>(page, u"studentAttendanceCount"_s + other), nullptr) << other.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Words, StudentAttendanceFilter,
    ::testing::Values(
        // The day first marked present and then absent counts once, as absent.
        AttendanceFilterCase{"absent", u"غائب"_s, {u"غائب 2026-12-01"_s}},
        AttendanceFilterCase{"present", u"حاضر"_s, {u"حاضر 2026-12-01"_s}},
        AttendanceFilterCase{"otherWord", u"متأخر"_s, {u"متأخر 2026-12-03"_s}}),
    [](const ::testing::TestParamInfo<AttendanceFilterCase> &info) { return std::string(info.param.label); });

TEST_F(StudentAttendanceTest, AbsentFilterWithoutAbsencesSaysSo)
{
    const QVariantMap profile = signIn();
    seedDay(u"a1"_s, u"sch1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T07:00:00Z"_s);
    auto *page = show(new StudentAttendancePage(profile, u"غائب"_s));
    EXPECT_EQ(shownText(page, u"studentAttendanceTitle"_s), u"غائب"_s);
    EXPECT_EQ(messageOf(page, u"studentAttendanceMessage"_s), u"لا توجد سجلات غائب حالياً"_s);
}

TEST_F(StudentAttendanceTest, FollowsTheManagersCorrectionLive)
{
    const QVariantMap profile = signIn();
    seedDay(u"a1"_s, u"sch1"_s, u"2026-12-01"_s, u"حاضر"_s, u"2026-12-01T07:00:00Z"_s);
    auto *page = show(new StudentAttendancePage(profile));
    EXPECT_EQ(listed(page), (QStringList{u"حاضر 2026-12-01"_s}));

    seedDay(u"a2"_s, u"sch1"_s, u"2026-12-01"_s, u"غائب"_s, u"2026-12-01T08:00:00Z"_s);
    ASSERT_TRUE(waitUntil([&] { return count(page, u"Absent"_s) == u"1"_s; }));
    EXPECT_EQ(listed(page), (QStringList{u"غائب 2026-12-01"_s}));
    EXPECT_EQ(count(page, u"Present"_s), u"0"_s);

    seedDay(u"a3"_s, u"sch1"_s, u"2026-12-02"_s, u"بعذر"_s, u"2026-12-02T08:00:00Z"_s);
    ASSERT_TRUE(waitUntil([&] { return count(page, u"Excused"_s) == u"1"_s; }));
    EXPECT_EQ(listed(page), (QStringList{u"مجاز 2026-12-02"_s, u"غائب 2026-12-01"_s}));
}

TEST_F(StudentAttendanceTest, SaysWhyThereIsNoList)
{
    struct Case { const char *label; bool withoutId; int failures; QString message; };
    const Case cases[] = {
        {"noStudent", true, 0, u"تعذر تحديد الطالب"_s},
        {"noRecords", false, 0, u"لا توجد سجلات حضور حالياً"_s},
        // The filtered read and the store's whole-collection fallback both fail.
        {"failedRead", false, 2, u"حدث خطأ:\n"_s},
    };
    const QVariantMap profile = signIn();
    seedDay(u"lesson"_s, u"sch1"_s, u"2026-12-04"_s, u"غائب"_s, {}, u"lesson"_s, u"teacher"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QVariantMap opened = profile;
        if (c.withoutId)
            opened.remove(u"studentId"_s);
        if (c.failures)
            StandIn::failNext(u"/rest/v1/norvo_documents"_s, c.failures, 500, "GET");
        auto *page = show(new StudentAttendancePage(opened));
        const QString shown = messageOf(page, u"studentAttendanceMessage"_s);
        EXPECT_TRUE(shown.startsWith(c.message)) << shown.toStdString();
        if (c.failures)
            EXPECT_GT(shown.size(), c.message.size());
        else
            EXPECT_EQ(shown, c.message);
        EXPECT_EQ(findShown<QWidget>(page, u"studentAttendanceCounts"_s), nullptr);
        window->pop();
        ASSERT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
    }
}

} // namespace
