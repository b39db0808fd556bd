// The procedure that counts the manager's daily attendance rows in the database: what it counts
// (daily rows only, the three statuses, no soft-deleted row, the filters asked), that the row rules
// still decide which rows it sees, and the callers and arguments it refuses.
#include "attendance/manager_attendance_counts.h"
#include "backend/backend_error.h"
#include "support/ui_fixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

const QString kCountsPassword = u"counts-pass-1"_s;
const QString kPresent = u"حاضر"_s;
const QString kAbsent = u"غائب"_s;
const QString kExcused = u"مجاز"_s;

class AttendanceCountsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const QString &school : {u"s1"_s, u"s2"_s, u"s3"_s})
            StandIn::seedDocument(u"schools"_s, school, {{"name", school}});
        // The manager holds s1 and s2 but not s3, so the same rows test both the filters and the
        // row rules.
        seedAccount(u"counts_manager"_s, kCountsPassword, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1", "s2"}}});
        for (const auto &[school, student] : {std::pair{u"s1"_s, u"a1"_s}, {u"s1"_s, u"a2"_s}, {u"s2"_s, u"b1"_s},
                                              {u"s3"_s, u"c1"_s}})
            StandIn::seedDocument(u"students"_s, student, {{"schoolId", school}, {"fullName", student}});

        // In s1 alone a1 ends with 1 present, 2 absent and 1 excused; the absence stored for s2
        // below makes it 3 when both schools are counted.
        day(u"s1"_s, u"a1"_s, u"2024-05-01"_s, kAbsent);
        day(u"s1"_s, u"a1"_s, u"2024-05-02"_s, kAbsent);
        day(u"s1"_s, u"a1"_s, u"2024-05-03"_s, kPresent);
        day(u"s1"_s, u"a1"_s, u"2024-05-04"_s, kExcused);
        day(u"s1"_s, u"a1"_s, u"2024-05-05"_s, u"متأخر"_s); // no daily status: counted nowhere
        day(u"s1"_s, u"a2"_s, u"2024-05-01"_s, kPresent);
        day(u"s2"_s, u"b1"_s, u"2024-05-01"_s, kAbsent);
        day(u"s3"_s, u"c1"_s, u"2024-05-01"_s, kAbsent); // a school the manager may not read
        // A row of s2 for a student of s1 counts under the row's school.
        day(u"s2"_s, u"a1"_s, u"2024-05-06"_s, kAbsent);
        // A lesson row on a day that already has a daily absence: counting it would turn a1's 2
        // absences in s1 into 3.
        StandIn::seedDocument(u"attendance"_s, u"lesson_a1"_s,
                              {{"studentId", "a1"}, {"schoolId", "s1"}, {"date", "2024-05-01"}, {"status", kAbsent},
                               {"attendanceType", "lesson"}});
        // Soft-deleted: were it counted, a2 would show an absence beside the single presence.
        StandIn::seedDocument(u"attendance"_s, u"withdrawn_a2"_s,
                              {{"studentId", "a2"}, {"schoolId", "s1"}, {"date", "2024-05-02"}, {"status", kAbsent},
                               {"attendanceType", "dailyGeneral"}, {"_deleted", true}});
    }

    static void day(const QString &school, const QString &student, const QString &date, const QString &status)
    {
        // School, student and date form the id, so a second row for the same three would have the
        // same id as the first.
        StandIn::seedDocument(u"attendance"_s, school + u'_' + student + u'_' + date,
                              {{"studentId", student}, {"schoolId", school}, {"date", date}, {"status", status},
                               {"attendanceType", "dailyGeneral"}});
    }

    // An absent list sets no filter, while an empty one matches nothing; the two must not be
    // swapped.
    static ManagerAttendanceCounts::Totals counts(std::optional<QStringList> schools, std::optional<QStringList> students,
                                                  const QString &status = {})
    {
        return wait(ManagerAttendanceCounts::load(std::move(schools), std::move(students), status));
    }

    // Posts to the procedure directly, past ManagerAttendanceCounts, so the tests can send
    // malformed arguments and other callers' tokens.
    static StandIn::HttpResult call(const QJsonObject &arguments, const QByteArray &bearer)
    {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_attendance_counts"_s, arguments, bearer);
    }

    static QByteArray tokenOf(const QString &username, const QString &password)
    {
        return StandIn::signIn(email(username), password).value(u"access_token"_s).toString().toUtf8();
    }
};

using Totals = ManagerAttendanceCounts::Totals;

TEST_F(AttendanceCountsTest, CountsTheDailyStatusesOfTheRowsAskedForAndOnlyThoseTheCallerMayRead)
{
    signInAs(u"counts_manager"_s, kCountsPassword);
    struct Case
    {
        const char *name;
        std::optional<QStringList> schools;
        std::optional<QStringList> students;
        QString status;
        // Each triple is present, absent, excused; a student without a counted row has no entry at
        // all.
        Totals expected;
    };
    // Without a school filter a1 has 2 absences in s1 and 1 in s2, so {1, 3, 1}; with s1 alone it
    // is {1, 2, 1}. Asking for absences leaves the other two counts at 0 and drops a2, who has
    // only a presence. c1 is named in one case but gets no entry, as its row lies in s3.
    const Case cases[] = {
        // The row rules keep s3's row out even when no school is named.
        {"every readable row", std::nullopt, std::nullopt, {}, {{u"a1"_s, {1, 3, 1}}, {u"a2"_s, {1, 0, 0}}, {u"b1"_s, {0, 1, 0}}}},
        {"rows of one school", QStringList{u"s1"_s}, std::nullopt, {}, {{u"a1"_s, {1, 2, 1}}, {u"a2"_s, {1, 0, 0}}}},
        {"rows of two schools", QStringList{u"s1"_s, u"s2"_s}, std::nullopt, {},
         {{u"a1"_s, {1, 3, 1}}, {u"a2"_s, {1, 0, 0}}, {u"b1"_s, {0, 1, 0}}}},
        {"named students", std::nullopt, QStringList{u"a1"_s, u"c1"_s}, {}, {{u"a1"_s, {1, 3, 1}}}},
        {"named students of one school", QStringList{u"s1"_s}, QStringList{u"a1"_s}, {}, {{u"a1"_s, {1, 2, 1}}}},
        {"absences alone", QStringList{u"s1"_s, u"s2"_s}, std::nullopt, kAbsent, {{u"a1"_s, {0, 3, 0}}, {u"b1"_s, {0, 1, 0}}}},
        // Named students' rows are found by their ids and then checked field by field.
        {"named students' absences of one school", QStringList{u"s1"_s}, QStringList{u"a1"_s, u"a2"_s}, kAbsent,
         {{u"a1"_s, {0, 2, 0}}}},
        {"no student named", std::nullopt, QStringList{}, {}, {}},
        {"no such school's rows", QStringList{}, std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        // Names the running case in a failure, as all of them fail on the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counts(c.schools, c.students, c.status), c.expected);
    }
}

TEST_F(AttendanceCountsTest, RefusesEveryCallerButAnActiveManagerOfTheSchoolsAsked)
{
    seedAccount(u"counts_teacher"_s, kCountsPassword, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}});
    seedAccount(u"counts_retired"_s, kCountsPassword,
                {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}, {"isActive", false}});
    seedAccount(u"counts_admin"_s, kCountsPassword, {{"role", "superAdmin"}});
    // The refusals and the allowed call at the end use this same token, so a refusal cannot be put
    // down to a bad sign-in.
    const QByteArray manager = tokenOf(u"counts_manager"_s, kCountsPassword);
    struct Case
    {
        const char *name;
        QByteArray token; // empty: the public key alone
        QJsonObject arguments;
        QString code;
    };
    // Naming one foreign school refuses the whole call, even with s1 beside it, whereas naming
    // none just leaves s3 out. 42501 is PostgreSQL's code for insufficient privilege and 22023 the
    // one for an invalid parameter value, so a wrong caller and a wrong argument stay
    // distinguishable.
    const Case cases[] = {
        {"manager, another school", manager, {{"p_school_ids", QJsonArray{"s1", "s3"}}}, u"42501"_s},
        {"teacher", tokenOf(u"counts_teacher"_s, kCountsPassword), {{"p_school_ids", QJsonArray{"s1"}}}, u"42501"_s},
        {"inactive manager", tokenOf(u"counts_retired"_s, kCountsPassword), {{"p_school_ids", QJsonArray{"s1"}}}, u"42501"_s},
        {"administrator", tokenOf(u"counts_admin"_s, kCountsPassword), {}, u"42501"_s},
        {"public key", {}, {}, u"42501"_s},
        {"schools not a list", manager, {{"p_school_ids", "s1"}}, u"22023"_s},
        {"a school not a text", manager, {{"p_school_ids", QJsonArray{1}}}, u"22023"_s},
        {"a student not a text", manager, {{"p_student_ids", QJsonArray{QJsonObject{}}}}, u"22023"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StandIn::HttpResult r = call(c.arguments, c.token);
        EXPECT_EQ(r.object().value(u"code"_s).toString(), c.code) << r.body.toStdString();
        // The refusal of the public key is checked by its code alone.
        if (!c.token.isEmpty())
            EXPECT_FALSE(r.object().value(u"message"_s).toString().isEmpty());
    }
    const StandIn::HttpResult allowed = call({{"p_school_ids", QJsonArray{"s2"}}}, manager);
    EXPECT_EQ(allowed.status, 200) << allowed.body.toStdString();
    // Both entries come from rows of s2: b1's own absence and the one stored there for a1, a
    // student of s1. The 2 absences of a1 in s1 stay out.
    EXPECT_EQ(allowed.object(), (QJsonObject{{"a1", QJsonArray{0, 1, 0}}, {"b1", QJsonArray{0, 1, 0}}}));
}

} // namespace
