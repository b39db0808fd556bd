// The student's view of its school bus at the stand-in, as the student's own account sees it: the
// phase of the day's trip, its registration and the bus position, its trip history, its home point
// as its driver then sees it, and the callers that are refused.
#include "transport/transport_student_service.h"
#include "transport_student_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The list stops at VALUES, so a test appends one or more bracketed rows: driver, date, session
// number, school, then the four step times in the order a trip passes them. A NULL time is a step
// not reached: now(), now(), NULL, NULL is a bus that has arrived at school and not left again.
// Writing the rows straight into the table puts a trip at any step or on any date without the
// driver's calls.
const QString kTripColumns = u"INSERT INTO norvo_local.transport_trips (driver_id, trip_date, session_no, school_id, "
                             "outbound_started_at, school_arrived_at, return_started_at, return_ended_at) VALUES "_s;

// Keeps the order of the rows and repeats the date of a day with two trips, so that comparing the
// result checks order and count together. A row without a date gives an empty text rather than
// being dropped.
QStringList studentHistoryDates(const QList<QVariantMap> &rows)
{
    QStringList dates;
    for (const QVariantMap &row : rows)
        dates << row.value(u"date"_s).toString();
    return dates;
}

// A procedure called with the arguments as given, past the service's own typing.
QCoro::Task<> transportStudentRawCall(QString procedure, QVariantMap arguments)
{
    // Both parameters are taken by value because a coroutine may outlive the expression that
    // called it: they are kept in its frame, where a reference to a temporary map would dangle.
    // The answer is dropped; callers look at the error alone.
    co_await NorvoBackend::instance().rest().rpc(std::move(procedure), std::move(arguments));
}

} // namespace

// Common base of the suites here: the plain tests use it directly, and the phase, home and refusal
// suites add a parameter to it.
class TransportStudentViewTest : public TransportStudentFixture
{
protected:
    // The driver shares its position (or did, and stopped).
    static void seedDriverPosition(bool active)
    {
        // Written straight to the table so that the student's tests need no driver session. The
        // placeholder takes an SQL literal, true or false, not a quoted text.
        runSql(u"INSERT INTO norvo_local.transport_driver_locations (driver_id, school_id, latitude, longitude, "
               "is_active) VALUES ('d-one', 'sch1', 30.51, 47.79, %1)"_s.arg(active ? u"true"_s : u"false"_s));
    }
};

// The phase of the latest trip today of the student's driver.
struct StudentPhaseCase
{
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique in the list and hold only characters GoogleTest allows in names: no
    // spaces or dashes.
    const char *name;
    const char *trips; // rows of transport_trips, or empty
    // Compared as text. An answer without a phase reads as an empty text, so it fails the "none"
    // cases too.
    const char *phase;
};

// GoogleTest finds this overload by the type of its argument and prints the case's name in
// messages instead of the bytes of the struct.
void PrintTo(const StudentPhaseCase &c, std::ostream *os) { *os << c.name; }

// The fixture already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class TransportStudentPhaseTest : public TransportStudentViewTest,
                                  public ::testing::WithParamInterface<StudentPhaseCase>
{
};

TEST_P(TransportStudentPhaseTest, FollowsTheLatestTripOfTheDriversDay)
{
    // Looks at the first character: an empty text means no trip, and the INSERT is skipped because
    // a statement ending at VALUES is a syntax error.
    if (*GetParam().trips)
        runSql(kTripColumns + QString::fromUtf8(GetParam().trips));
    signInAs(studentOne);
    const QVariantMap status = wait(TransportStudentService::tripStatus(kSchool, u"st1"_s));
    EXPECT_EQ(status.value(u"phase"_s).toString(), QString::fromUtf8(GetParam().phase));
}

// The phase follows from how many times are set: one gives outbound_active, two waiting_return,
// three return_active, four completed. The odd cases would show another phase if a condition were
// dropped: yesterday's trip has three times and would read return_active, and d-two's trip would
// read outbound_active. In SecondTripOfTheDayWins session 2 is inserted before session 1, so
// taking the row inserted last would give completed. Dates come from the database's current_date,
// which keeps the cases free of the test machine's own calendar.
INSTANTIATE_TEST_SUITE_P(
    Trips, TransportStudentPhaseTest,
    ::testing::Values(
        StudentPhaseCase{"NoTrip", "", "none"},
        StudentPhaseCase{"OnlyYesterdaysTrip", "('d-one', current_date - 1, 1, 'sch1', now(), now(), now(), NULL)", "none"},
        StudentPhaseCase{"OutboundRunning", "('d-one', current_date, 1, 'sch1', now(), NULL, NULL, NULL)",
                         "outbound_active"},
        StudentPhaseCase{"AtSchool", "('d-one', current_date, 1, 'sch1', now(), now(), NULL, NULL)", "waiting_return"},
        StudentPhaseCase{"ReturnRunning", "('d-one', current_date, 1, 'sch1', now(), now(), now(), NULL)",
                         "return_active"},
        StudentPhaseCase{"BothLegsEnded", "('d-one', current_date, 1, 'sch1', now(), now(), now(), now())",
                         "completed"},
        StudentPhaseCase{"SecondTripOfTheDayWins",
                         "('d-one', current_date, 2, 'sch1', now(), NULL, NULL, NULL), "
                         "('d-one', current_date, 1, 'sch1', now(), now(), now(), now())",
                         "outbound_active"},
        StudentPhaseCase{"AnotherDriversTrip", "('d-two', current_date, 1, 'sch1', now(), NULL, NULL, NULL)", "none"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportStudentViewTest, InfoNamesTheDriverTheCarAndTheSchoolsPhones)
{
    signInAs(studentOne);
    const QVariantMap info = wait(TransportStudentService::transportInfo(kSchool, u"st1"_s));
    // Compared with a QVariant, not through toBool(), so that the answer must hold a real flag; a
    // text such as "true" does not equal it.
    EXPECT_EQ(info.value(u"registered"_s), QVariant(true));
    EXPECT_EQ(info.value(u"driverId"_s).toString(), kDriverId);
    EXPECT_EQ(info.value(u"driverName"_s).toString(), u"سائق الخط"_s);
    EXPECT_EQ(info.value(u"driverPhone"_s).toString(), u"07705556666"_s);
    EXPECT_EQ(info.value(u"vehicleType"_s).toString(), u"كيا"_s);
    EXPECT_EQ(info.value(u"vehicleNumber"_s).toString(), u"12 بغداد"_s);
    EXPECT_EQ(info.value(u"adminPhone"_s).toString(), u"07701112222"_s);
    EXPECT_EQ(info.value(u"contactPhone"_s).toString(), u"07703334444"_s);

    // A student on no line still gets the administration's phone, and nothing of any driver.
    signInAs(studentThree);
    const QVariantMap unlinked = wait(TransportStudentService::transportInfo(kSchool, u"st3"_s));
    // A missing flag would turn into false through toBool() and pass unnoticed. An invalid
    // QVariant does not equal QVariant(false), so the key has to be there.
    EXPECT_EQ(unlinked.value(u"registered"_s), QVariant(false));
    // An absent key, a null and an empty text all compare equal to QString(), so these three lines
    // accept any of them and refuse just a real value.
    EXPECT_EQ(unlinked.value(u"driverId"_s).toString(), QString());
    EXPECT_EQ(unlinked.value(u"driverName"_s).toString(), QString());
    EXPECT_EQ(unlinked.value(u"driverPhone"_s).toString(), QString());
    EXPECT_EQ(unlinked.value(u"adminPhone"_s).toString(), u"07701112222"_s);
    // Having no driver is an ordinary answer for the status too, not an error: wait() gets a map
    // with the phase "none".
    const QVariantMap status = wait(TransportStudentService::tripStatus(kSchool, u"st3"_s));
    EXPECT_EQ(status.value(u"phase"_s).toString(), u"none"_s);
}

TEST_F(TransportStudentViewTest, TheBusPositionShowsOnlyWhileTheDriverSharesIt)
{
    // A running trip, a stored home and a shared position are all in place before the first read,
    // so the is_active flag is the one thing that differs between the two loops.
    runSql(kTripColumns + u"('d-one', current_date, 1, 'sch1', now(), NULL, NULL, NULL)"_s);
    runSql(u"INSERT INTO norvo_local.transport_student_homes (student_id, latitude, longitude) "
           "VALUES ('st1', 30.5085, 47.7804)"_s);
    seedDriverPosition(true);
    signInAs(studentOne);
    // Functions rather than tasks, because a task stands for one call: each loop needs a new one
    // from the same two reads. Both answers must carry the same position and home keys.
    const std::function<QCoro::Task<QVariantMap>()> reads[] = {
        [] { return TransportStudentService::transportInfo(kSchool, u"st1"_s); },
        [] { return TransportStudentService::tripStatus(kSchool, u"st1"_s); }};
    for (const auto &read : reads) {
        const QVariantMap answer = wait(read());
        EXPECT_EQ(answer.value(u"driverLocationActive"_s), QVariant(true));
        EXPECT_DOUBLE_EQ(answer.value(u"driverLatitude"_s).toDouble(), 30.51);
        EXPECT_DOUBLE_EQ(answer.value(u"driverLongitude"_s).toDouble(), 47.79);
        EXPECT_DOUBLE_EQ(answer.value(u"homeLatitude"_s).toDouble(), 30.5085);
        EXPECT_DOUBLE_EQ(answer.value(u"homeLongitude"_s).toDouble(), 47.7804);
    }

    // Sharing stopped: the last position stays on the backend but is no longer handed out.
    runSql(u"UPDATE norvo_local.transport_driver_locations SET is_active = false"_s);
    // The student stays signed in from before the update, so the change has to show on the next
    // read without a new session.
    for (const auto &read : reads) {
        const QVariantMap answer = wait(read());
        EXPECT_EQ(answer.value(u"driverLocationActive"_s), QVariant(false));
        EXPECT_FALSE(answer.contains(u"driverLatitude"_s));
        EXPECT_FALSE(answer.contains(u"driverLongitude"_s));
        // The home belongs to the student and does not depend on the driver's sharing, so it must
        // survive the stop.
        EXPECT_DOUBLE_EQ(answer.value(u"homeLatitude"_s).toDouble(), 30.5085);
    }
}

TEST_F(TransportStudentViewTest, HistoryListsTheStudentsTripsNewestFirstWithTheirTimes)
{
    // Inserted oldest first, with two trips on the 7th, so the expected order (7th session 2, 7th
    // session 1, 6th) is the reverse of the insertion and needs both the date and the session
    // number.
    runSql(kTripColumns
           + u"('d-one', '2025-03-06', 1, 'sch1', '2025-03-06 05:00+00', '2025-03-06 06:10+00', "
             "'2025-03-06 12:00+00', '2025-03-06 13:00+00'), "
             "('d-one', '2025-03-07', 1, 'sch1', '2025-03-07 05:00+00', '2025-03-07 06:00+00', "
             "'2025-03-07 12:30+00', NULL), "
             "('d-one', '2025-03-07', 2, 'sch1', '2025-03-07 14:00+00', NULL, NULL, NULL), "
             "('d-one', '2025-03-08', 1, 'sch1', '2025-03-08 05:00+00', NULL, NULL, NULL)"_s);
    // These rows tie a student to a trip by driver, date and session number. The statuses and
    // times here are the student's own; those of the whole bus are in the trips above.
    runSql(u"INSERT INTO norvo_local.transport_trip_students (driver_id, trip_date, session_no, student_id, "
           "outbound_status, outbound_arrived_at, return_status, delivered_home_at) VALUES "
           "('d-one', '2025-03-06', 1, 'st1', 'absent', NULL, 'not_boarded', NULL), "
           "('d-one', '2025-03-07', 1, 'st1', 'boarded', '2025-03-07 05:30+00', 'delivered', '2025-03-07 13:05:09.25+00'), "
           "('d-one', '2025-03-07', 2, 'st1', 'arrived', '2025-03-07 14:20+00', NULL, NULL), "
           "('d-one', '2025-03-08', 1, 'st2', 'boarded', '2025-03-08 05:10+00', NULL, NULL)"_s);
    signInAs(studentOne);
    const QList<QVariantMap> rows = wait(TransportStudentService::tripHistory(kSchool, u"st1"_s));
    // The trip of the 8th carried only st2.
    ASSERT_EQ(studentHistoryDates(rows), (QStringList{u"2025-03-07"_s, u"2025-03-07"_s, u"2025-03-06"_s}));

    // The list was asserted to hold three rows, and a failed ASSERT leaves the test, so at(0) to
    // at(2) are in range.
    const QVariantMap &second = rows.at(0);
    EXPECT_EQ(second.value(u"outboundState"_s).toString(), u"arrived"_s);
    EXPECT_EQ(second.value(u"returnState"_s).toString(), QString());
    // Times are compared as text, which fixes their form: UTC, three digits of milliseconds and a
    // Z. 14:20+00 without a fraction comes out as 14:20:00.000Z.
    EXPECT_EQ(second.value(u"outboundArrivedAt"_s).toString(), u"2025-03-07T14:20:00.000Z"_s);
    EXPECT_EQ(second.value(u"schoolArrivedAt"_s).toString(), QString());

    const QVariantMap &first = rows.at(1);
    EXPECT_EQ(first.value(u"outboundState"_s).toString(), u"boarded"_s);
    // The two legs are separate: the outbound state stays "boarded" although the return has ended
    // with "delivered".
    EXPECT_EQ(first.value(u"returnState"_s).toString(), u"delivered"_s);
    EXPECT_EQ(first.value(u"outboundArrivedAt"_s).toString(), u"2025-03-07T05:30:00.000Z"_s);
    EXPECT_EQ(first.value(u"schoolArrivedAt"_s).toString(), u"2025-03-07T06:00:00.000Z"_s);
    EXPECT_EQ(first.value(u"returnStartedAt"_s).toString(), u"2025-03-07T12:30:00.000Z"_s);
    // The stored 13:05:09.25 is filled up to three digits, .250, not cut to whole seconds.
    EXPECT_EQ(first.value(u"deliveredHomeAt"_s).toString(), u"2025-03-07T13:05:09.250Z"_s);

    const QVariantMap &absent = rows.at(2);
    EXPECT_EQ(absent.value(u"outboundState"_s).toString(), u"absent"_s);
    EXPECT_EQ(absent.value(u"returnState"_s).toString(), u"not_boarded"_s);
    // The trip of the 6th did reach school at 06:10, yet the absent student has no arrival of its
    // own: the bus's time must not be put in its place.
    EXPECT_EQ(absent.value(u"outboundArrivedAt"_s).toString(), QString());
    EXPECT_EQ(absent.value(u"deliveredHomeAt"_s).toString(), QString());
}

TEST_F(TransportStudentViewTest, HistoryKeepsToTwentyTripsAndASensibleLimit)
{
    // The series gives 2025-01-02 to 2025-01-26, 25 trips. The newest twenty run from the 26th
    // back to the 7th, as 26 - 7 + 1 = 20.
    runSql(u"INSERT INTO norvo_local.transport_trips (driver_id, trip_date, session_no, school_id) "
           "SELECT 'd-one', date '2025-01-01' + g, 1, 'sch1' FROM generate_series(1, 25) g"_s);
    runSql(u"INSERT INTO norvo_local.transport_trip_students (driver_id, trip_date, session_no, student_id, outbound_status) "
           "SELECT 'd-one', date '2025-01-01' + g, 1, 'st1', 'boarded' FROM generate_series(1, 25) g"_s);
    signInAs(studentOne);
    const QStringList dates = studentHistoryDates(wait(TransportStudentService::tripHistory(kSchool, u"st1"_s)));
    ASSERT_EQ(dates.size(), 20);
    EXPECT_EQ(dates.first(), u"2025-01-26"_s);
    EXPECT_EQ(dates.last(), u"2025-01-07"_s);

    // Calls the procedure directly to choose the limit, which the call above leaves out, and
    // counts the rows that come back.
    const auto countFor = [](const QVariant &limit) {
        return rpc(u"norvo_transport_student_trip_history"_s,
                   {{u"p_school_id"_s, kSchool}, {u"p_student_id"_s, u"st1"_s}, {u"p_limit"_s, limit}})
            .toList()
            .size();
    };
    EXPECT_EQ(countFor(3), 3);
    // With 25 trips stored, twenty rows here come from the upper bound and not from a lack of
    // data. Zero and negative limits are raised to 1, and an explicit null gives the default of
    // twenty.
    EXPECT_EQ(countFor(500), 20);
    EXPECT_EQ(countFor(0), 1);
    EXPECT_EQ(countFor(-4), 1);
    EXPECT_EQ(countFor(QVariant::fromValue(nullptr)), 20);
}

// A home point the student stores, as its driver's list then shows it. Points off the globe (or
// not numbers at all) are refused and the earlier point stays.
struct StudentHomeCase
{
    const char *name;
    // A QVariant so that a case can hold a double or a text; the type decides which way the point
    // is sent.
    QVariant latitude;
    QVariant longitude;
    bool accepted;
};

void PrintTo(const StudentHomeCase &c, std::ostream *os) { *os << c.name; }

class TransportStudentHomeTest : public TransportStudentViewTest,
                                 public ::testing::WithParamInterface<StudentHomeCase>
{
};

TEST_P(TransportStudentHomeTest, ReachesTheDriversListOrIsRefused)
{
    signInAs(studentOne);
    // A valid point is stored first, so that after a refusal the driver's list can show that it
    // was kept and not cleared.
    wait(TransportStudentService::setHomeLocation(kSchool, u"st1"_s, 30.5, 47.8));
    const QVariant latitude = GetParam().latitude;
    const QVariant longitude = GetParam().longitude;
    // NaN and infinity made in C++ are doubles, so they go through the typed service; just the
    // cases given as texts take the raw call.
    const bool numbers = latitude.typeId() == QMetaType::Double && longitude.typeId() == QMetaType::Double;
    // Chooses the call and hands back its task, so that the accepted and the refused branch can
    // share it, one with wait() and the other with backendErrorOf().
    const auto save = [&]() -> QCoro::Task<> {
        if (numbers)
            return TransportStudentService::setHomeLocation(kSchool, u"st1"_s, latitude.toDouble(), longitude.toDouble());
        // Texts PostgreSQL would read as numbers, sent by some other client.
        return transportStudentRawCall(u"norvo_transport_set_student_home"_s,
                                       {{u"p_school_id"_s, kSchool},
                                        {u"p_student_id"_s, u"st1"_s},
                                        {u"p_latitude"_s, latitude},
                                        {u"p_longitude"_s, longitude}});
    };
    double expectedLatitude = 30.5;
    double expectedLongitude = 47.8;
    if (GetParam().accepted) {
        wait(save());
        expectedLatitude = latitude.toDouble();
        expectedLongitude = longitude.toDouble();
    } else {
        EXPECT_EQ(backendErrorOf(save()), u"موقع المنزل غير صالح: خط العرض بين -90 و90 وخط الطول بين -180 و180"_s);
    }

    wait(AuthService::signOut());
    wait(AuthService::auth().signInWithEmailAndPassword(email(driver.username), kPassword));
    // If st1 is not in the list this stays empty and both coordinates read 0.0, which no case
    // expects, so a lost student fails as well.
    QVariantMap seen;
    for (const QVariantMap &row : wait(TransportService::assignedStudentsForDriver(kDriverId)))
        if (row.value(u"studentId"_s).toString() == u"st1"_s)
            seen = row;
    EXPECT_DOUBLE_EQ(seen.value(u"homeLatitude"_s).toDouble(), expectedLatitude);
    EXPECT_DOUBLE_EQ(seen.value(u"homeLongitude"_s).toDouble(), expectedLongitude);
}

// The bounds are inclusive: both corners are accepted, 90.5 and -180.01 are not. In each refused
// case one coordinate is bad and the other would be in range, so a check that looked at latitude
// or longitude alone would let some of them through. The two text cases cover values that are no
// longer caught by being a C++ double.
INSTANTIATE_TEST_SUITE_P(
    Points, TransportStudentHomeTest,
    ::testing::Values(
        StudentHomeCase{"InBasra", 30.52, 47.81, true},
        StudentHomeCase{"NorthEastCorner", 90.0, 180.0, true},
        StudentHomeCase{"SouthWestCorner", -90.0, -180.0, true},
        StudentHomeCase{"LatitudePastThePole", 90.5, 47.8, false},
        StudentHomeCase{"LongitudePastTheDateLine", 30.5, -180.01, false},
        StudentHomeCase{"NotANumber", std::nan(""), 47.8, false},
        StudentHomeCase{"Infinite", 30.5, std::numeric_limits<double>::infinity(), false},
        StudentHomeCase{"NotANumberAsText", u"NaN"_s, u"47.8"_s, false},
        StudentHomeCase{"InfinityAsText", u"30.5"_s, u"Infinity"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the student's own account reads the bus or moves the home point; a refused call changes
// nothing.
struct StudentRefusalCase
{
    const char *name;
    // Any text other than the first four reaches the last branch of the test, which signs in the
    // student itself and asks under sch2.
    const char *who; // "other", "driver", "contractor", "inactive", "ownOtherSchool"
    const char *procedure;
    const char *message;
};

void PrintTo(const StudentRefusalCase &c, std::ostream *os) { *os << c.name; }

class TransportStudentRefusalTest : public TransportStudentViewTest,
                                    public ::testing::WithParamInterface<StudentRefusalCase>
{
};

TEST_P(TransportStudentRefusalTest, IsRefusedAndChangesNothing)
{
    const std::string who = GetParam().who;
    QString school = kSchool;
    if (who == "other") {
        signInAs(studentTwo);
    } else if (who == "driver") {
        signInAs(driver);
    } else if (who == "contractor") {
        signInAs(contractor);
    } else if (who == "inactive") {
        // The profile is written whole under the same uid, with role, student and school as they
        // should be, so isActive is the one reason left for the refusal.
        seedUser(studentOne.uid, {{u"uid"_s, studentOne.uid}, {u"username"_s, studentOne.username},
                                  {u"email"_s, email(studentOne.username)}, {u"role"_s, u"student"_s},
                                  {u"studentId"_s, u"st1"_s}, {u"schoolId"_s, kSchool}, {u"isActive"_s, false}});
        signInAs(studentOne);
    } else {
        signInAs(studentOne);
        school = u"sch2"_s;
    }
    // Taken after the accounts are prepared and signed in, so that whatever those steps store is
    // not counted as a change made by the refused call.
    const QByteArray before = allStoredText();
    const QString homesBefore = sqlText(u"SELECT count(*) FROM norvo_local.transport_student_homes"_s);
    // Whoever is signed in, the call is about st1; the caller or the school is what makes it
    // wrong.
    QVariantMap arguments{{u"p_school_id"_s, school}, {u"p_student_id"_s, u"st1"_s}};
    const QString procedure = QString::fromUtf8(GetParam().procedure);
    // The reading procedures get the two ids alone. The point added here is a valid one, so the
    // refusal cannot come from the coordinates.
    if (procedure == u"norvo_transport_set_student_home"_s) {
        arguments.insert(u"p_latitude"_s, 30.5);
        arguments.insert(u"p_longitude"_s, 47.8);
    }
    EXPECT_EQ(backendErrorOf(transportStudentRawCall(procedure, arguments)), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(allStoredText(), before);
    EXPECT_EQ(sqlText(u"SELECT count(*) FROM norvo_local.transport_student_homes"_s), homesBefore);
}

// Two messages part the callers: a student asking about someone else is told so, while a driver or
// contractor is told that the data is for the student's account. Another student is tried on all
// four procedures. The last case passes the account check, being the student itself, and is
// stopped by the school.
INSTANTIATE_TEST_SUITE_P(
    Callers, TransportStudentRefusalTest,
    ::testing::Values(
        StudentRefusalCase{"AnotherStudentsInfo", "other", "norvo_transport_student_info",
                           "لا يمكنك الوصول إلى بيانات نقل طالب آخر"},
        StudentRefusalCase{"AnotherStudentsStatus", "other", "norvo_transport_student_trip_status",
                           "لا يمكنك الوصول إلى بيانات نقل طالب آخر"},
        StudentRefusalCase{"AnotherStudentsHistory", "other", "norvo_transport_student_trip_history",
                           "لا يمكنك الوصول إلى بيانات نقل طالب آخر"},
        StudentRefusalCase{"AnotherStudentsHome", "other", "norvo_transport_set_student_home",
                           "لا يمكنك الوصول إلى بيانات نقل طالب آخر"},
        StudentRefusalCase{"TheDriverReadingAStudentsInfo", "driver", "norvo_transport_student_info",
                           "بيانات النقل هذه متاحة لحساب الطالب نفسه فقط"},
        StudentRefusalCase{"TheContractorMovingAHome", "contractor", "norvo_transport_set_student_home",
                           "بيانات النقل هذه متاحة لحساب الطالب نفسه فقط"},
        StudentRefusalCase{"AnInactiveAccount", "inactive", "norvo_transport_set_student_home", "هذا الحساب موقوف"},
        StudentRefusalCase{"OwnStudentAtAnotherSchool", "ownOtherSchool", "norvo_transport_student_info",
                           "الطالب ليس من طلاب هذه المدرسة"}),
    [](const auto &info) { return std::string(info.param.name); });
