// The reception's teacher attendance record: the service's writes through the procedure, as the real
// reception account, what they store, the live watch of a school and the lenient reading of records.
#include "teacher_attendance_fixture.h"

#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "support/fixed_time_zone.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

class TeacherAttendanceService : public TeacherAttendanceTest
{
protected:
    void SetUp() override
    {
        TeacherAttendanceTest::SetUp();
        // This password differs from the fixture's kPassword, so the account signs in through
        // signInAs with its own password and not through signIn. It may write for "sch 1" alone.
        seedAccount(u"desk1"_s, u"pass-desk1"_s,
                    {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"sch 1"}},
                     {"fullName", "استعلامات"}});
    }

    const QDate day{2024, 5, 1};
};

TEST_F(TeacherAttendanceService, ACheckInIsStoredUnderTheIdOfSchoolTeacherAndDay)
{
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    wait(DovraneTeacherAttendanceService::checkIn(day, u"sch 1"_s, u"t/9"_s, u"أحمد"_s));
    // The space of the school and the slash of the teacher both become "_" in the id, while the
    // fields checked below keep the original texts.
    const QVariantMap doc = stored(DovraneTeacherAttendanceService::kCollection, u"sch_1_t_9_2024-05-01"_s);
    EXPECT_EQ(doc.value(u"schoolId"_s), u"sch 1"_s);
    EXPECT_EQ(doc.value(u"teacherId"_s), u"t/9"_s);
    EXPECT_EQ(doc.value(u"status"_s), u"present"_s);
    EXPECT_EQ(doc.value(u"updatedBy"_s), currentUid());
    // The real clock runs here, so the time is checked for presence only; exact times are checked
    // under SteppedClock.
    EXPECT_FALSE(doc.value(u"checkInAt"_s).toString().isEmpty());
}

// --- Day keys

struct DayKeyCase
{
    QDate date;
    QString key;
};

class TeacherAttendanceDayKey : public ::testing::TestWithParam<DayKeyCase> {};

TEST_P(TeacherAttendanceDayKey, PadsTheCalendarFields)
{
    EXPECT_EQ(DovraneTeacherAttendanceService::dateKey(GetParam().date), GetParam().key);
}

// Years below 1000 are padded to four digits, so a key has ten characters here. The test name
// takes the year and the index, for example "2024_0", because the dashes of a key are not allowed
// in a test name.
INSTANTIATE_TEST_SUITE_P(Dates, TeacherAttendanceDayKey, ::testing::Values(
    DayKeyCase{QDate(2024, 3, 5), u"2024-03-05"_s},
    DayKeyCase{QDate(2024, 12, 31), u"2024-12-31"_s},
    DayKeyCase{QDate(999, 3, 5), u"0999-03-05"_s},
    DayKeyCase{QDate(1, 1, 1), u"0001-01-01"_s}),
    [](const auto &info) { return info.param.key.toStdString().substr(0, 4) + "_" + std::to_string(info.index); });

// With the zone at UTC+3, 23:30 UTC on 1 May is 02:30 on 2 May locally, and 00:30 local on 2 May
// is 21:30 UTC on 1 May. Converting either value to the other zone would give the wrong day.
TEST(TeacherAttendanceDayKeyOfTime, TakesTheTimesOwnCalendarDayWithoutConvertingIt)
{
    FixedTimeZone zone; // three hours ahead of UTC
    // Late evening in UTC is the next morning here: the key is the day the value itself holds.
    EXPECT_EQ(DovraneTeacherAttendanceService::dateKey(QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc())),
              u"2024-05-01"_s);
    // Just after local midnight is the evening before in UTC.
    EXPECT_EQ(DovraneTeacherAttendanceService::dateKey(QDateTime(QDate(2024, 5, 2), QTime(0, 30), Qt::LocalTime)),
              u"2024-05-02"_s);
}

// --- Write sequences under a clock the test holds

// Microseconds since the epoch of a UTC text "yyyy-MM-ddTHH:mm:ss.zzz[uuu]Z".
qint64 microsOf(const QString &utc)
{
    // The first 23 characters reach to the milliseconds; the "Z" they lose is put back so that the
    // text is read as UTC.
    const QDateTime ms = QDateTime::fromString(utc.left(23) + u'Z', Qt::ISODateWithMs);
    // What follows the milliseconds, without the "Z": "456" for "2024-05-01T11:45:10.250456Z", and
    // empty for a text that ends at the milliseconds.
    const QString extra = utc.mid(23).chopped(1);
    // The extra digits count as whole microseconds, so there must be three of them or none:
    // .250456 gives 250 * 1000 + 456 within its second.
    return ms.toMSecsSinceEpoch() * 1000 + (extra.isEmpty() ? 0 : extra.toLongLong());
}

// The clock stands at the instant set last; every further read moves it on by a microsecond, so a
// write that read it twice would store two different times.
class SteppedClock
{
public:
    SteppedClock()
    {
        // The source holds a pointer to this object, so the clock must stay alive while anything
        // reads the time. The counter is added before it grows, so the first read returns the set
        // instant exactly.
        NorvoClock::setSource([this] { return m_now + m_reads++; });
    }
    // Takes the source away before the object it points to is gone.
    ~SteppedClock() { NorvoClock::setSource(nullptr); }
    void at(const QString &utc)
    {
        m_now = microsOf(utc);
        // Starting again from zero makes the next read exact. A read between this call and the
        // write would shift the stored time by a microsecond and fail the comparison.
        m_reads = 0;
    }

private:
    qint64 m_now = 0;
    qint64 m_reads = 0;
};

const QVariantMap kMaths{{u"subject"_s, u"رياضيات"_s}, {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s},
                         {u"lessonIndex"_s, 2}, {u"startTimeText"_s, u"08:00"_s}, {u"endTimeText"_s, u"08:45"_s}};
// The null lessonIndex checks that a lesson without a position is stored as null, neither dropped
// nor turned into a number.
const QVariantMap kScience{{u"subject"_s, u"علوم"_s}, {u"gradeName"_s, u"السادس"_s}, {u"sectionName"_s, u"ب"_s},
                           {u"lessonIndex"_s, QVariant::fromValue(nullptr)}, {u"startTimeText"_s, u"09:00"_s},
                           {u"endTimeText"_s, u"09:45"_s}};

// The defaults let a row name just the kind; status and lessons are used by SetStatus alone.
struct Write
{
    enum Kind { CheckIn, CheckOut, SetStatus } kind;
    QString status = {};
    QList<QVariantMap> lessons = {};
};

// The i-th write runs with the clock at kTimes[i].
const QStringList kTimes{u"2024-05-01T05:00:00.123Z"_s, u"2024-05-01T09:30:00.000Z"_s,
                         u"2024-05-01T11:45:10.250456Z"_s};

// The fields after the writes are what the record must hold once the whole sequence has run.
struct SequenceCase
{
    const char *name;
    QList<Write> writes;
    QString status;
    QString checkInAt;
    QString checkOutAt;
    QList<QVariantMap> lessons;
};

class TeacherAttendanceWrites : public TeacherAttendanceService, public ::testing::WithParamInterface<SequenceCase> {};

// The writes all go to the same teacher and day, so each one meets the record left by the one
// before it.
TEST_P(TeacherAttendanceWrites, StoreTheFieldsOfTheLastWriteOverTheDay)
{
    const SequenceCase &c = GetParam();
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    SteppedClock clock;
    // Setting the clock before each write gives every step its own recognisable time, so a stored
    // time shows which write it came from. Each write is finished before the next begins.
    for (int i = 0; i < c.writes.size(); ++i) {
        clock.at(kTimes.at(i));
        const Write &w = c.writes.at(i);
        if (w.kind == Write::CheckIn)
            wait(DovraneTeacherAttendanceService::checkIn(day, u"sch 1"_s, u"t1"_s, u"أحمد"_s));
        else if (w.kind == Write::CheckOut)
            wait(DovraneTeacherAttendanceService::checkOut(day, u"sch 1"_s, u"t1"_s, u"أحمد"_s));
        else
            wait(DovraneTeacherAttendanceService::setStatus(day, u"sch 1"_s, w.status, u"t1"_s, u"أحمد"_s, w.lessons));
    }

    const QVariantMap doc = stored(kCollection, u"sch_1_t1_2024-05-01"_s);
    EXPECT_EQ(doc.value(u"status"_s).toString(), c.status);
    EXPECT_EQ(doc.value(u"checkInAt"_s).toString(), c.checkInAt);
    EXPECT_EQ(doc.value(u"checkOutAt"_s).toString(), c.checkOutAt);
    QVariantList lessons;
    for (const QVariantMap &lesson : c.lessons)
        lessons << lesson;
    // Compared as JSON text, which covers the order of the lessons and every key in them,
    // including the null.
    EXPECT_EQ(NorvoJson::serialize(doc.value(u"absentLessons"_s)), NorvoJson::serialize(lessons));
    EXPECT_EQ(doc.value(u"absentLessonCount"_s).toInt(), c.lessons.size());
    // Needed beside the comparison above it, since toInt would also accept the text "2".
    EXPECT_TRUE(NorvoDocumentValues::isInteger(doc.value(u"absentLessonCount"_s))) << "a number, not a text";
    // The last write's one reading of the clock.
    EXPECT_EQ(doc.value(u"updatedAt"_s).toString(), kTimes.at(c.writes.size() - 1));
    EXPECT_EQ(doc.value(u"updatedBy"_s).toString(), currentUid());
    EXPECT_EQ(doc.value(u"schoolId"_s), u"sch 1"_s);
    EXPECT_EQ(doc.value(u"teacherId"_s), u"t1"_s);
    EXPECT_EQ(doc.value(u"teacherName"_s), u"أحمد"_s);
    EXPECT_EQ(doc.value(u"dateKey"_s), u"2024-05-01"_s);
}

// Short names for the table below. They are defined after kTimes because they are initialised from
// it in order of definition.
const QString T0 = kTimes.at(0);
const QString T1 = kTimes.at(1);
const QString T2 = kTimes.at(2);

// A check-in sets the arrival and empties the leaving, so in, out, in ends with T2 and no leaving.
// A check-out keeps a stored arrival, or uses its own time for both when there is none. Absent and
// leave empty both times, and lessons are kept for absent alone. Setting present keeps the times
// already there: after in at T0 and out at T1, the third write changes updatedAt to T2 but neither
// of them.
INSTANTIATE_TEST_SUITE_P(Sequences, TeacherAttendanceWrites, ::testing::Values(
    SequenceCase{"CheckIn", {{Write::CheckIn}}, u"present"_s, T0, u""_s, {}},
    SequenceCase{"CheckOutWithoutCheckInGivesEqualTimes", {{Write::CheckOut}}, u"present"_s, T0, T0, {}},
    SequenceCase{"CheckOutKeepsTheArrival", {{Write::CheckIn}, {Write::CheckOut}}, u"present"_s, T0, T1, {}},
    SequenceCase{"SecondCheckOutMovesTheLeaving", {{Write::CheckIn}, {Write::CheckOut}, {Write::CheckOut}},
                 u"present"_s, T0, T2, {}},
    SequenceCase{"CheckInAfterCheckOutEmptiesTheLeaving", {{Write::CheckIn}, {Write::CheckOut}, {Write::CheckIn}},
                 u"present"_s, T2, u""_s, {}},
    SequenceCase{"AbsentAfterCheckInEmptiesBothTimesAndStoresTheLessons",
                 {{Write::CheckIn}, {Write::SetStatus, u"absent"_s, {kMaths, kScience}}}, u"absent"_s, u""_s, u""_s,
                 {kMaths, kScience}},
    SequenceCase{"PresentAfterCheckInAndOutKeepsTheTimes",
                 {{Write::CheckIn}, {Write::CheckOut}, {Write::SetStatus, u"present"_s, {kMaths}}}, u"present"_s, T0, T1,
                 {}},
    SequenceCase{"PresentAfterAbsentEmptiesTheLessons",
                 {{Write::SetStatus, u"absent"_s, {kMaths}}, {Write::SetStatus, u"present"_s}}, u"present"_s, u""_s,
                 u""_s, {}},
    SequenceCase{"LeaveWithLessonsPassedStoresNone", {{Write::CheckIn}, {Write::SetStatus, u"leave"_s, {kMaths}}},
                 u"leave"_s, u""_s, u""_s, {}},
    SequenceCase{"CheckInOnAnAbsentDayMakesItPresentWithoutLessons",
                 {{Write::SetStatus, u"absent"_s, {kMaths}}, {Write::CheckIn}}, u"present"_s, T1, u""_s, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The instant is 30 April in UTC and 01:30 on 1 May in the local zone. The stored time must keep
// the UTC form, and the key must follow the date passed in.
TEST_F(TeacherAttendanceService, TimesAreTheClockInUtcWhateverTheLocalZone)
{
    FixedTimeZone zone; // three hours ahead: 22:30 UTC is already the next day here
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    SteppedClock clock;
    clock.at(u"2024-04-30T22:30:00.000Z"_s);
    wait(DovraneTeacherAttendanceService::checkIn(day, u"sch 1"_s, u"t1"_s, u"أحمد"_s));
    const QVariantMap doc = stored(kCollection, u"sch_1_t1_2024-05-01"_s);
    EXPECT_EQ(doc.value(u"checkInAt"_s), u"2024-04-30T22:30:00.000Z"_s);
    EXPECT_EQ(doc.value(u"dateKey"_s), u"2024-05-01"_s) << "the day is the one given, not the clock's";
}

// --- Refused before anything is sent

class TeacherAttendanceBadStatus : public TeacherAttendanceService, public ::testing::WithParamInterface<QString> {};

// Shows that no call was made, not just that the write failed: a failure is armed for the
// procedure's route, and a later valid write has to be the one that meets it.
TEST_P(TeacherAttendanceBadStatus, IsRefusedBeforeAnyCall)
{
    seedRecord(u"sch_1_t1_2024-05-01"_s, record(u"sch 1"_s, u"t1"_s));
    const QVariantMap before = stored(kCollection, u"sch_1_t1_2024-05-01"_s);
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    // An armed failure of the procedure's route: a call would use it up.
    StandIn::failNext(u"/rest/v1/rpc/"_s + DovraneTeacherAttendanceService::kProcedure, 1, 503);

    // The error is the service's own NorvoError with an English text, unlike the Arabic refusal
    // the procedure gives for an unknown status.
    const QString message = messageOf<NorvoError>(
        DovraneTeacherAttendanceService::setStatus(day, u"sch 1"_s, GetParam(), u"t1"_s, u"أحمد"_s, {kMaths}));
    EXPECT_EQ(message, u"Invalid attendance status"_s);
    EXPECT_EQ(stored(kCollection, u"sch_1_t1_2024-05-01"_s), before);

    // The failure is still armed: the refused write never reached the backend.
    try {
        // This write is valid and does go out, so it must run into the armed 503. If it succeeds,
        // an earlier call had already used the failure up.
        wait(DovraneTeacherAttendanceService::setStatus(day, u"sch 1"_s, u"leave"_s, u"t1"_s, u"أحمد"_s));
        ADD_FAILURE() << "the armed failure was used up before";
    } catch (const NorvoBackendError &e) {
        EXPECT_EQ(e.status(), 503);
    }
}

// Case, surrounding spaces and translations are not normalised: just the exact texts are accepted,
// so " present" is refused although it differs by one space.
INSTANTIATE_TEST_SUITE_P(Statuses, TeacherAttendanceBadStatus,
                         ::testing::Values(u""_s, u"Present"_s, u" present"_s, u"late"_s, u"حاضر"_s),
                         [](const auto &info) { return "status" + std::to_string(info.index); });

// A check-out first reads the day's record to find the arrival. If that read fails, writing anyway
// could replace a real arrival with the time of leaving.
TEST_F(TeacherAttendanceService, AFailedReadOfACheckOutWritesNothing)
{
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    // Limited to one GET. storedRecords reads the same route below, so the failure must have been
    // used by the check-out by then.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 503, "GET");
    EXPECT_FALSE(backendErrorOf(DovraneTeacherAttendanceService::checkOut(day, u"sch 1"_s, u"t1"_s, u"أحمد"_s))
                     .isEmpty());
    EXPECT_TRUE(storedRecords().isEmpty());
}

// --- Ids

struct IdCase
{
    const char *name;
    QString schoolId;
    QString teacherId;
    QDate date;
    QString documentId;
};

class TeacherAttendanceIds : public TeacherAttendanceService, public ::testing::WithParamInterface<IdCase> {};

// The id is checked twice, as the key the record was stored under and as the result of _docId, so
// the two cannot drift apart.
TEST_P(TeacherAttendanceIds, ReplaceOtherCharactersInTheIdOnlyWhileTheFieldsKeepTheTexts)
{
    const IdCase &c = GetParam();
    // desk1 may write for "sch 1" alone, so each case gets a desk of its own school.
    desk(u"desk_ids"_s, {c.schoolId});
    signIn(u"desk_ids"_s);
    wait(DovraneTeacherAttendanceService::checkIn(c.date, c.schoolId, c.teacherId, u"أحمد"_s));

    const QMap<QString, QVariantMap> records = storedRecords();
    // Stops the test unless exactly one record exists, which also makes the call to first() below
    // valid.
    ASSERT_EQ(records.keys(), QStringList{c.documentId});
    EXPECT_EQ(DovraneTeacherAttendanceService::_docId(c.date, c.schoolId, c.teacherId), c.documentId);
    const QVariantMap &doc = records.first();
    EXPECT_EQ(doc.value(u"schoolId"_s), c.schoolId);
    EXPECT_EQ(doc.value(u"teacherId"_s), c.teacherId);
    // The last ten characters of the id are the day key.
    EXPECT_EQ(doc.value(u"dateKey"_s), c.documentId.right(10));
}

// Hyphens and underscores survive while the dot is replaced. In the Arabic case the school's
// eleven characters, the separator and the five characters before the 7 each give one "_",
// seventeen in a row. The emoji case gives two for the character and one for the separator, hence
// "s___t1".
INSTANTIATE_TEST_SUITE_P(Texts, TeacherAttendanceIds, ::testing::Values(
    IdCase{"SpacesAndSlashes", u"sch 1"_s, u"t/9"_s, QDate(2024, 5, 1), u"sch_1_t_9_2024-05-01"_s},
    IdCase{"KeptMarks", u"a-b_C"_s, u"x.y"_s, QDate(2024, 5, 1), u"a-b_C_x_y_2024-05-01"_s},
    IdCase{"Arabic", u"مدرسة النور"_s, u"أحمد 7"_s, QDate(2024, 5, 1), u"_________________7_2024-05-01"_s},
    // A character beyond the basic plane is two UTF-16 units, so two "_".
    IdCase{"BeyondTheBasicPlane", u"s\U0001F600"_s, u"t1"_s, QDate(2024, 5, 1), u"s___t1_2024-05-01"_s},
    IdCase{"EarlyYear", u"sch 1"_s, u"t1"_s, QDate(999, 3, 5), u"sch_1_t1_0999-03-05"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The live watch

TEST_F(TeacherAttendanceService, WatchListsTheSchoolsValidDaysAndDropsAClearedOne)
{
    const QDate next = day.addDays(1);
    // Stored directly, because the service refuses such statuses before sending them. This record
    // and the next belong to the watched school and must be left out for their status alone.
    seedRecord(u"sch_1_t2_2024-05-01"_s, [] {
        QJsonObject r = record(u"sch 1"_s, u"t2"_s);
        r.insert(u"status"_s, u"late"_s);
        return r;
    }());
    seedRecord(u"sch_1_t3_2024-05-01"_s, [] {
        QJsonObject r = record(u"sch 1"_s, u"t3"_s);
        r.insert(u"status"_s, u" present"_s);
        return r;
    }());
    // A valid record of another school, which must be left out by the filter on the school.
    seedRecord(u"sch2_t1_2024-05-01"_s, record(u"sch2"_s, u"t1"_s));
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    wait(DovraneTeacherAttendanceService::checkIn(day, u"sch 1"_s, u"t1"_s, u"أحمد"_s));
    wait(DovraneTeacherAttendanceService::setStatus(next, u"sch 1"_s, u"absent"_s, u"t1"_s, u"أحمد"_s, {kMaths}));

    // Opened after the writes, so the first list already has to contain both days.
    WatchedSchool watched(u"sch 1"_s);
    ASSERT_TRUE(waitUntil([&] { return watched.lists > 0; })) << watched.error.toStdString();
    EXPECT_EQ(watched.ids(), (QStringList{u"sch_1_t1_2024-05-01"_s, u"sch_1_t1_2024-05-02"_s}))
        << "every day of the school, statuses other than the three left out";
    // Points into the watch's last list, so it is valid only until the next list arrives; it is
    // not used after the clear below.
    const DovraneTeacherAttendanceEntry *absent = watched.entry(u"sch_1_t1_2024-05-02"_s);
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->status, u"absent"_s);
    EXPECT_EQ(absent->absentLessons, QList<QVariantMap>{kMaths});
    // The record stores an empty text for the arrival of an absent day, and the entry reads it as
    // no time.
    EXPECT_FALSE(absent->checkInAt.has_value());

    // Counted before the clear, so that the wait below ends on a newer list and not on the one
    // already received.
    const int before = watched.lists;
    wait(DovraneTeacherAttendanceService::clearStatus(day, u"sch 1"_s, u"t1"_s));
    ASSERT_TRUE(waitUntil([&] { return watched.lists > before; }));
    EXPECT_EQ(watched.ids(), QStringList{u"sch_1_t1_2024-05-02"_s});
    EXPECT_FALSE(storedRecords().contains(u"sch_1_t1_2024-05-01"_s));
}

// A watch that cannot read must say so rather than hand out an empty list, which would look like a
// school without records.
TEST_F(TeacherAttendanceService, AFailedFirstReadReachesTheWatchAsAnError)
{
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    // The filtered read falls back to the whole collection: both fail.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 2, 503, "GET");
    WatchedSchool watched(u"sch 1"_s);
    ASSERT_TRUE(waitUntil([&] { return !watched.error.isEmpty(); }));
    EXPECT_EQ(watched.lists, 0);
}

// --- Reading a record leniently

struct FromMapCase
{
    const char *name;
    QVariantMap document;
    QString status;
    // No value means that the field must be read as having no time.
    std::optional<qint64> checkInMs;
    std::optional<qint64> checkOutMs;
    int lessons;
};

class TeacherAttendanceFromMap : public ::testing::TestWithParam<FromMapCase> {};

// Presence is compared before the values, and the values are read only when both exist, so a
// mismatch is reported without reading an empty optional.
TEST_P(TeacherAttendanceFromMap, ReadsWhatItCanAndNeverFails)
{
    const FromMapCase &c = GetParam();
    const DovraneTeacherAttendanceEntry entry = DovraneTeacherAttendanceEntry::fromMap(c.document);
    EXPECT_EQ(entry.status, c.status);
    EXPECT_EQ(entry.checkInAt.has_value(), c.checkInMs.has_value());
    if (entry.checkInAt && c.checkInMs)
        EXPECT_EQ(entry.checkInAt->toMSecsSinceEpoch(), *c.checkInMs);
    EXPECT_EQ(entry.checkOutAt.has_value(), c.checkOutMs.has_value());
    if (entry.checkOutAt && c.checkOutMs)
        EXPECT_EQ(entry.checkOutAt->toMSecsSinceEpoch(), *c.checkOutMs);
    EXPECT_EQ(entry.absentLessons.size(), c.lessons);
    // isLeave compares the exact text, so " leave" with its space does not count.
    EXPECT_EQ(entry.isLeave(), c.status == u"leave"_s);
}

// Has milliseconds so that a reading cut to whole seconds would fail. The text with .123456 must
// give this same value, since the comparison is in milliseconds.
const qint64 kFiveFifteen = QDateTime(QDate(2024, 5, 1), QTime(5, 15, 30, 123), QTimeZone::utc()).toMSecsSinceEpoch();

// Values of the wrong type count as missing: a number or null as a time gives no time, and a text
// in place of the lesson list gives no lessons. Times are trimmed before they are read, but the
// status is kept as stored. NonMapLessonsSkipped has five elements of which two are maps, so two
// lessons remain.
INSTANTIATE_TEST_SUITE_P(Documents, TeacherAttendanceFromMap, ::testing::Values(
    FromMapCase{"Empty", {}, u""_s, std::nullopt, std::nullopt, 0},
    FromMapCase{"UtcTexts",
                {{u"status"_s, u"present"_s}, {u"checkInAt"_s, u"2024-05-01T05:15:30.123Z"_s},
                 {u"checkOutAt"_s, u" 2024-05-01T05:15:30.123456Z "_s}},
                u"present"_s, kFiveFifteen, kFiveFifteen, 0},
    FromMapCase{"BlankAndUnreadableTimes",
                {{u"status"_s, u"present"_s}, {u"checkInAt"_s, u"  "_s}, {u"checkOutAt"_s, u"بعد الظهر"_s}},
                u"present"_s, std::nullopt, std::nullopt, 0},
    FromMapCase{"NonTextTimes", {{u"checkInAt"_s, 5}, {u"checkOutAt"_s, QVariant::fromValue(nullptr)}}, u""_s,
                std::nullopt, std::nullopt, 0},
    FromMapCase{"TimestampValue",
                {{u"checkInAt"_s, QVariant::fromValue(Timestamp::fromDate(QDateTime::fromMSecsSinceEpoch(
                                      kFiveFifteen, QTimeZone::utc())))}},
                u""_s, kFiveFifteen, std::nullopt, 0},
    FromMapCase{"NonListLessons", {{u"status"_s, u"absent"_s}, {u"absentLessons"_s, u"رياضيات"_s}}, u"absent"_s,
                std::nullopt, std::nullopt, 0},
    FromMapCase{"NonMapLessonsSkipped",
                {{u"status"_s, u"absent"_s},
                 {u"absentLessons"_s, QVariantList{kMaths, u"x"_s, 3, QVariantList{}, kScience}}},
                u"absent"_s, std::nullopt, std::nullopt, 2},
    FromMapCase{"StatusKeptUntrimmed", {{u"status"_s, u" leave"_s}}, u" leave"_s, std::nullopt, std::nullopt, 0},
    FromMapCase{"Leave", {{u"status"_s, u"leave"_s}}, u"leave"_s, std::nullopt, std::nullopt, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The table above counts lessons; this one checks which remain and in what order. The 7 between
// the two lessons is dropped without disturbing them, and the teacher id keeps its leading space.
TEST(TeacherAttendanceFromMapFields, TakesTheIdsAndKeepsTheLessonsInOrder)
{
    const DovraneTeacherAttendanceEntry entry = DovraneTeacherAttendanceEntry::fromMap(
        {{u"_documentId"_s, u"sch_1_t1_2024-05-01"_s}, {u"teacherId"_s, u" t1"_s}, {u"dateKey"_s, u"2024-05-01"_s},
         {u"absentLessons"_s, QVariantList{kScience, 7, kMaths}}});
    EXPECT_EQ(entry.documentId, u"sch_1_t1_2024-05-01"_s);
    EXPECT_EQ(entry.teacherId, u" t1"_s);
    EXPECT_EQ(entry.dateKey, u"2024-05-01"_s);
    EXPECT_EQ(entry.absentLessons, (QList<QVariantMap>{kScience, kMaths}));
}

} // namespace
