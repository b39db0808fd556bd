// A driver's day of trips and its positions as the driver, its contractor and others meet them at
// the stand-in: what today's trip shows after each step, the steps and callers that are refused,
// and the positions the contractor reads.
#include "transport/transport_service.h"
#include "transport/transport_tracking_service.h"
#include "transport/transport_trip_service.h"
#include "transport_accounts_fixture.h"

#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A status map as "id=status" items in key order, for messages that show what differs.
QString tripStatusText(const QVariant &statuses)
{
    // A QVariantMap is sorted by key, so the same statuses always give the same text, whatever
    // order they were recorded in. A missing or empty map gives an empty text, which the tests use
    // for "no status yet".
    QStringList items;
    const QVariantMap map = statuses.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        items << it.key() + u'=' + it.value().toString();
    return items.join(u',');
}

// The four steps of a trip as a text of 0 and 1 in their order: outbound started, outbound ended,
// return started, return ended.
QString tripStepsText(const QVariantMap &today)
{
    // The order of the flags is the order of the digits, so "1100" is a bus at school and "1110"
    // one on its way home. A flag that is missing or not a true boolean counts as 0.
    QString steps;
    for (const char *flag : {"outboundStarted", "outboundEnded", "returnStarted", "returnEnded"})
        steps += today.value(QString::fromLatin1(flag)) == QVariant(true) ? u'1' : u'0';
    return steps;
}

// The arguments of one position report, for sch1 and contractor alpha. Accuracy and speed are
// fixed because no test here reads them back; what the tests do vary or compare is passed in.
QVariantMap tripPosition(const QString &driverId, double latitude, double longitude, double heading,
                         const QString &tripType)
{
    return {{u"p_school_id"_s, u"sch1"_s},   {u"p_contractor_id"_s, u"c-alpha"_s}, {u"p_driver_id"_s, driverId},
            {u"p_latitude"_s, latitude},     {u"p_longitude"_s, longitude},        {u"p_accuracy"_s, 5.0},
            {u"p_speed"_s, 8.5},             {u"p_heading"_s, heading},            {u"p_trip_type"_s, tripType}};
}

} // namespace

// Contractor alpha at sch1 with two drivers made as its screens make them: "mine" with st1 to st4,
// "other" with st9; st8 is a student of the school linked to nobody.
class TransportTripTest : public TransportAccountsTest
{
protected:
    void SetUp() override
    {
        TransportAccountsTest::SetUp();
        contractor = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}});
        // The name goes with the id because the lists and messages show it; st8 is seeded here
        // like the others but gets no driver below.
        for (const auto &[id, name] : {std::pair{u"st1"_s, u"علي"_s}, std::pair{u"st2"_s, u"زينب"_s},
                                       std::pair{u"st3"_s, u"حسن"_s}, std::pair{u"st4"_s, u"مريم"_s},
                                       std::pair{u"st8"_s, u"سارة"_s}, std::pair{u"st9"_s, u"كرار"_s}})
            seedStudent(id, u"sch1"_s, name);
        signInAs(contractor);
        // Made through the service and not seeded, so the driver has an account it can sign in
        // with. The returned map holds the driverId, uid, username and password that the tests use
        // later.
        mine = wait(TransportService::createDriver(u"c-alpha"_s, u"سائق أول"_s, {}, u"sch1"_s, {}, {}));
        other = wait(TransportService::createDriver(u"c-alpha"_s, u"سائق ثان"_s, {}, u"sch1"_s, {}, {}));
        mineId = mine.value(u"driverId"_s).toString();
        otherId = other.value(u"driverId"_s).toString();
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so no test goes
        // on with an empty driver id.
        ASSERT_FALSE(mineId.isEmpty());
        ASSERT_FALSE(otherId.isEmpty());
        for (const QString &student : {u"st1"_s, u"st2"_s, u"st3"_s, u"st4"_s})
            wait(TransportService::assignStudent(u"c-alpha"_s, mineId, u"sch1"_s, student));
        wait(TransportService::assignStudent(u"c-alpha"_s, otherId, u"sch1"_s, u"st9"_s));
        // Leaves nobody signed in, so a test has to choose its caller and cannot pass by still
        // being the contractor.
        wait(AuthService::signOut());
    }

    // Signs in with the username and password that createDriver answered, after ending a session
    // that may still be open. The ASSERT returns from this helper alone: if the wrong account came
    // in, the failure is recorded but the calling test carries on.
    void signInAsDriver(const QVariantMap &driver)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(driver.value(u"username"_s).toString()),
                                                            driver.value(u"password"_s).toString()));
        ASSERT_EQ(currentUid(), driver.value(u"uid"_s).toString());
    }

    // Has to be called while that same driver is signed in; another driver is refused even for
    // reading. With no trip under way the answer still comes, with all four steps unset and
    // session number 0.
    static QVariantMap today(const QString &driverId)
    {
        return rpc(u"norvo_transport_trip_today"_s, {{u"p_school_id"_s, u"sch1"_s}, {u"p_driver_id"_s, driverId}}).toMap();
    }

    // The signed-in contractor must be the one named, since asking under another contractor's id
    // is refused rather than answered with an empty list.
    static QList<QVariantMap> positions(const QString &contractorId)
    {
        return TransportService::_listOf(rpc(u"norvo_transport_contractor_driver_locations"_s,
                                             {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, contractorId}}));
    }

    // For steps that are expected to succeed, for a student of "mine" and with that driver signed
    // in. Steps expected to be refused call the service directly, so that backendErrorOf() can
    // take the task.
    void event(const QString &student, const QString &what)
    {
        wait(TransportTripService::outboundStudentEvent(mineId, what, u"sch1"_s, student, u"الطالب"_s));
    }

    // Everything the trips and positions keep, with the documents: equal only when nothing changed.
    static QString everythingStored()
    {
        // json_agg gets a fixed order, because rows may otherwise come back in a different order
        // and look like a change. It gives NULL for an empty table, and NULL joined to a text is
        // NULL, which would wipe out the whole SQL part; coalesce turns it into an empty text so
        // the other tables still count.
        return QString::fromUtf8(allStoredText()) + u'|'
               + sqlText(u"SELECT coalesce((SELECT json_agg(t ORDER BY t.driver_id, t.trip_date, t.session_no)::text"
                         u" FROM norvo_local.transport_trips t), '') || '|' ||"
                         u" coalesce((SELECT json_agg(s ORDER BY s.driver_id, s.session_no, s.student_id)::text"
                         u" FROM norvo_local.transport_trip_students s), '') || '|' ||"
                         u" coalesce((SELECT json_agg(l ORDER BY l.driver_id)::text"
                         u" FROM norvo_local.transport_driver_locations l), '')"_s);
    }

    TransportAccount contractor;
    // The whole answer of createDriver, kept because the password is needed for each later
    // sign-in.
    QVariantMap mine;
    QVariantMap other;
    QString mineId;
    QString otherId;
};

TEST_F(TransportTripTest, ADayRunsThroughBothLegsAndTheNextTripStartsAfresh)
{
    signInAsDriver(mine);
    // Read before anything is started, this fixes the starting point: a day without a trip is an
    // answer with zeros, not an error.
    QVariantMap state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"0000"_s);
    EXPECT_EQ(state.value(u"sessionNo"_s).toInt(), 0);

    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1000"_s);
    EXPECT_EQ(state.value(u"sessionNo"_s).toInt(), 1);
    // Started again while it runs (a retry, a reopened screen): the same trip goes on.
    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    // The repeated start went through without an error but did not open session 2. A start counts
    // as a new trip just when the one before it has ended or was cancelled.
    EXPECT_EQ(today(mineId).value(u"sessionNo"_s).toInt(), 1);

    // Boarded only after the driver's arrival; arrived replaces an absence; a boarded student stays.
    EXPECT_TRUE(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"boarded"_s, u"sch1"_s, u"st1"_s, {}))
                    .contains(u"mark driver arrival first"_s));
    event(u"st1"_s, u"arrived"_s);
    event(u"st1"_s, u"boarded"_s);
    // An absence needs no arrival before it, unlike boarding: st2 goes from no status straight to
    // absent.
    event(u"st2"_s, u"absent"_s);
    // An absence does not count as an arrival, so st2 cannot go from absent to boarded; the next
    // call records the arrival that replaces the absence. The check looks for a part of the
    // message and leaves the rest of its wording free.
    EXPECT_TRUE(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"boarded"_s, u"sch1"_s, u"st2"_s, {}))
                    .contains(u"mark driver arrival first"_s));
    event(u"st2"_s, u"arrived"_s);
    event(u"st3"_s, u"arrived"_s);
    // The change works in this direction too: while a student has arrived but not boarded, it can
    // still be marked absent. After boarding it cannot, as the attempt on st1 below shows.
    event(u"st3"_s, u"absent"_s);
    event(u"st4"_s, u"absent"_s);
    EXPECT_EQ(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"absent"_s, u"sch1"_s, u"st1"_s, {})),
              u"الطالب ركب السيارة ولا تتغير حالته في رحلة الذهاب"_s);
    // The four end states of the morning: st1 arrived and boarded, st2 was absent and then
    // arrived, st3 arrived and then absent, st4 absent from the start. The refused calls in
    // between have left no trace.
    EXPECT_EQ(tripStatusText(today(mineId).value(u"outbound"_s)), u"st1=boarded,st2=arrived,st3=absent,st4=absent"_s);

    // At school: the outbound leg is over and no new trip starts before this one ends.
    wait(TransportTripService::arriveSchool(mineId, u"sch1"_s));
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1100"_s);
    // st2 has arrived, so boarding would be its next valid step; the finished leg is the one thing
    // that stands against it.
    EXPECT_EQ(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"boarded"_s, u"sch1"_s, u"st2"_s, {})),
              u"لا توجد رحلة ذهاب جارية"_s);
    EXPECT_EQ(backendErrorOf(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s)),
              u"رحلة اليوم لم تنتهِ بعد: أنهِ رحلة العودة أو ألغِ الرحلة أولًا"_s);
    // Compares the complete answer with the one read before the two refusals, so the steps, the
    // session number and both status maps are covered at once.
    EXPECT_EQ(today(mineId), state);

    // The return: everyone rides, then st2 does not, then st1 is dropped and st2 rides again.
    wait(TransportTripService::startReturn(u"c-alpha"_s, mineId, {}, u"sch1"_s));
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1110"_s);
    // Riding home is the default and is not recorded: with nobody named as left behind, the map
    // stays empty until a student is dropped or named.
    EXPECT_EQ(tripStatusText(state.value(u"return"_s)), QString());
    // Starting the return again while it runs is not refused. It replaces the list of those who
    // did not board, which is how the driver corrects it on the way.
    wait(TransportTripService::startReturn(u"c-alpha"_s, mineId, {u"st2"_s}, u"sch1"_s));
    EXPECT_EQ(tripStatusText(today(mineId).value(u"return"_s)), u"st2=not_boarded"_s);
    wait(TransportTripService::deliveredHome(mineId, u"sch1"_s, u"st1"_s, u"علي"_s));
    // A student marked as not boarded cannot be dropped at home, so the driver has to correct the
    // list first, as happens with st2 below.
    EXPECT_EQ(backendErrorOf(TransportTripService::deliveredHome(mineId, u"sch1"_s, u"st2"_s, u"زينب"_s)),
              u"الطالب لم يركب حافلة العودة"_s);
    EXPECT_EQ(tripStatusText(today(mineId).value(u"return"_s)), u"st1=delivered,st2=not_boarded"_s);
    // A new list naming the dropped student leaves it dropped; st2, left out, rides again.
    wait(TransportTripService::startReturn(u"c-alpha"_s, mineId, {u"st1"_s}, u"sch1"_s));
    // Both halves of the rule in one text: st1 is named in the new list but keeps "delivered", and
    // st2 loses its "not_boarded" because it is no longer named. An entry that is gone means
    // riding again.
    EXPECT_EQ(tripStatusText(today(mineId).value(u"return"_s)), u"st1=delivered"_s);
    wait(TransportTripService::deliveredHome(mineId, u"sch1"_s, u"st2"_s, u"زينب"_s));
    // The morning's statuses stay through the return.
    EXPECT_EQ(tripStatusText(today(mineId).value(u"outbound"_s)), u"st1=boarded,st2=arrived,st3=absent,st4=absent"_s);

    wait(TransportTripService::endReturn(mineId, u"sch1"_s));
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1111"_s);
    // Ending the leg does not fill in the others: st3 and st4 were not dropped one by one and
    // still have no return status.
    EXPECT_EQ(tripStatusText(state.value(u"return"_s)), u"st1=delivered,st2=delivered"_s);
    // A completed trip is the day's record: it is not cancelled, and its riders are not changed.
    EXPECT_EQ(backendErrorOf(TransportTripService::cancelTrip(mineId, u"sch1"_s)), u"انتهت الرحلة ولا يمكن إلغاؤها"_s);
    // The same call that corrected the list during the return is refused once the leg has ended,
    // so the repeat is tied to a running return.
    EXPECT_EQ(backendErrorOf(TransportTripService::startReturn(u"c-alpha"_s, mineId, {u"st2"_s}, u"sch1"_s)),
              u"رحلة العودة انتهت"_s);
    EXPECT_EQ(today(mineId), state);

    // The next trip of the day: one number higher, every step and status over again.
    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    // The completed trip does not block a new one, unlike the trip that was waiting at school
    // above, and today's answer now shows the new trip instead of the old.
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1000"_s);
    EXPECT_EQ(state.value(u"sessionNo"_s).toInt(), 2);
    EXPECT_EQ(tripStatusText(state.value(u"outbound"_s)), QString());
    EXPECT_EQ(tripStatusText(state.value(u"return"_s)), QString());
    // st1 boarded on the first trip, but that does not carry over: the new trip asks for its own
    // arrival before boarding.
    EXPECT_TRUE(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"boarded"_s, u"sch1"_s, u"st1"_s, {}))
                    .contains(u"mark driver arrival first"_s));
}

// A running trip cancelled on each of its legs leaves no trip; the next one gets a new number, so
// that the driver's device notifies the students again.
class TransportTripCancelTest : public TransportTripTest, public ::testing::WithParamInterface<int>
{
};

// The parameter says how far the trip gets before it is cancelled: 0 on the outbound leg, 1 at
// school, 2 on the return. The steps add up, because a return cannot start before the arrival at
// school.
TEST_P(TransportTripCancelTest, LeavesNoTripAndTheNextTripANewNumber)
{
    signInAsDriver(mine);
    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    // Statuses of both kinds are recorded so that the cancellation has something to clear; without
    // them the empty maps checked below would prove nothing.
    event(u"st1"_s, u"arrived"_s);
    event(u"st2"_s, u"absent"_s);
    if (GetParam() >= 1)
        wait(TransportTripService::arriveSchool(mineId, u"sch1"_s));
    if (GetParam() >= 2) {
        // On the return leg the trip holds both a "not_boarded" and a "delivered" entry, so the
        // return map has something to lose as well.
        wait(TransportTripService::startReturn(u"c-alpha"_s, mineId, {u"st3"_s}, u"sch1"_s));
        wait(TransportTripService::deliveredHome(mineId, u"sch1"_s, u"st1"_s, u"علي"_s));
    }

    wait(TransportTripService::cancelTrip(mineId, u"sch1"_s));
    QVariantMap state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"0000"_s);
    // The answer goes back to 0 as if no trip had been made today, yet the number 1 stays used up,
    // as the session number 2 at the end shows.
    EXPECT_EQ(state.value(u"sessionNo"_s).toInt(), 0);
    EXPECT_EQ(tripStatusText(state.value(u"outbound"_s)), QString());
    EXPECT_EQ(tripStatusText(state.value(u"return"_s)), QString());
    // Nothing is left to cancel, and nothing of the trip can be recorded any more.
    wait(TransportTripService::cancelTrip(mineId, u"sch1"_s));
    // The second cancellation above was awaited with wait(), so cancelling nothing is accepted.
    // Recording a status or an arrival is different and is refused, since it needs a running
    // outbound leg.
    EXPECT_EQ(backendErrorOf(TransportTripService::outboundStudentEvent(mineId, u"arrived"_s, u"sch1"_s, u"st3"_s, {})),
              u"لا توجد رحلة ذهاب جارية"_s);
    EXPECT_EQ(backendErrorOf(TransportTripService::arriveSchool(mineId, u"sch1"_s)), u"لا توجد رحلة ذهاب جارية"_s);
    // The repeated cancellation and the two refused steps have not brought a trip back into being.
    EXPECT_EQ(today(mineId), state);

    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    state = today(mineId);
    EXPECT_EQ(tripStepsText(state), u"1000"_s);
    // Counting just the trips that are still shown would give 1 again. The cancelled one counts
    // too, so the new trip can be told from it.
    EXPECT_EQ(state.value(u"sessionNo"_s).toInt(), 2);
    EXPECT_EQ(tripStatusText(state.value(u"outbound"_s)), QString());
}

INSTANTIATE_TEST_SUITE_P(Legs, TransportTripCancelTest, ::testing::Values(0, 1, 2),
                         [](const auto &info) {
                             // The names follow the parameter's meaning, since 0, 1 and 2 alone
                             // would say little in a failure report.
                             return std::string(info.param == 0 ? "OnTheWayToSchool"
                                                                : info.param == 1 ? "AtSchool" : "OnTheWayHome");
                         });

TEST_F(TransportTripTest, EventsForDifferentStudentsAtOnceAreAllKept)
{
    signInAsDriver(mine);
    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    const QStringList students{u"st1"_s, u"st2"_s, u"st3"_s, u"st4"_s};
    // Every call is on its way before the first is awaited.
    const auto atOnce = [&](const std::function<QCoro::Task<>(const QString &)> &call) {
        // The first loop makes all the calls and keeps their tasks; the second waits for them one
        // after the other. Waiting inside the first loop would run the calls in turn and the test
        // would show nothing about overlap. A task can be moved but not copied, hence the
        // std::move.
        std::vector<QCoro::Task<>> calls;
        for (const QString &student : students)
            calls.push_back(call(student));
        for (QCoro::Task<> &c : calls)
            wait(std::move(c));
    };
    // All four arrivals are finished when this returns, which the next line needs: a boarding that
    // overtook its own arrival would be refused.
    atOnce([&](const QString &s) { return TransportTripService::outboundStudentEvent(mineId, u"arrived"_s, u"sch1"_s, s, {}); });
    atOnce([&](const QString &s) { return TransportTripService::outboundStudentEvent(mineId, u"boarded"_s, u"sch1"_s, s, {}); });
    // If a call read the whole status map and wrote it back, two at once could overwrite each
    // other and a student would be missing here or still be "arrived". All four must be in their
    // last state.
    EXPECT_EQ(tripStatusText(today(mineId).value(u"outbound"_s)),
              u"st1=boarded,st2=boarded,st3=boarded,st4=boarded"_s);

    wait(TransportTripService::arriveSchool(mineId, u"sch1"_s));
    wait(TransportTripService::startReturn(u"c-alpha"_s, mineId, {}, u"sch1"_s));
    // The return keeps its own statuses, so the same overlap is tried again on that leg, with an
    // empty list of those left behind so that all four may be dropped.
    atOnce([&](const QString &s) { return TransportTripService::deliveredHome(mineId, u"sch1"_s, s, {}); });
    EXPECT_EQ(tripStatusText(today(mineId).value(u"return"_s)),
              u"st1=delivered,st2=delivered,st3=delivered,st4=delivered"_s);
}

TEST_F(TransportTripTest, TheContractorSeesItsDriversPositionAndWhenSharingStopped)
{
    signInAsDriver(mine);
    // Sent as a plain procedure call with chosen numbers, so the values the contractor reads can
    // be compared with exactly what was sent.
    rpc(u"norvo_transport_driver_location_update"_s, tripPosition(mineId, 30.5085, 47.7804, 90.0, u"to_school"_s));

    signInAs(contractor);
    QList<QVariantMap> rows = positions(u"c-alpha"_s);
    ASSERT_EQ(rows.size(), 1); // the other driver never shared a position
    EXPECT_EQ(rows.first().value(u"driverId"_s).toString(), mineId);
    EXPECT_DOUBLE_EQ(rows.first().value(u"latitude"_s).toDouble(), 30.5085);
    EXPECT_DOUBLE_EQ(rows.first().value(u"longitude"_s).toDouble(), 47.7804);
    EXPECT_DOUBLE_EQ(rows.first().value(u"heading"_s).toDouble(), 90.0);
    EXPECT_EQ(rows.first().value(u"tripType"_s).toString(), u"to_school"_s);
    EXPECT_EQ(rows.first().value(u"isActive"_s), QVariant(true));
    // Kept for the comparison after the stop, and printed with the two checks below so that a
    // failure shows the text that could not be read.
    const QString sharedAt = rows.first().value(u"updatedAt"_s).toString();
    const QDateTime parsed = QDateTime::fromString(sharedAt, Qt::ISODateWithMs);
    EXPECT_TRUE(parsed.isValid()) << sharedAt.toStdString();
    // The time must name its zone: a text ending in Z is parsed as UTC, while one without any zone
    // would be valid too but be read as the local time of the viewer's machine.
    EXPECT_EQ(parsed.timeSpec(), Qt::UTC) << sharedAt.toStdString();

    // Stopped: the last position stays, no longer active.
    signInAsDriver(mine);
    wait(TransportTrackingService::stopDriverLocation(u"c-alpha"_s, mineId, u"sch1"_s));
    signInAs(contractor);
    rows = positions(u"c-alpha"_s);
    // Checked with ASSERT because first() needs a row. It also shows that stopping neither removes
    // the driver from the list nor adds a second row.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"isActive"_s), QVariant(false));
    EXPECT_DOUBLE_EQ(rows.first().value(u"latitude"_s).toDouble(), 30.5085);
    EXPECT_EQ(rows.first().value(u"tripType"_s).toString(), u"to_school"_s);
    // Stopping does not count as a new position: the time still says when the bus was last seen,
    // so an old position does not look fresh.
    EXPECT_EQ(rows.first().value(u"updatedAt"_s).toString(), sharedAt);

    // Sharing again on the way home.
    signInAsDriver(mine);
    rpc(u"norvo_transport_driver_location_update"_s, tripPosition(mineId, 30.52, 47.79, 181.5, u"return"_s));
    signInAs(contractor);
    rows = positions(u"c-alpha"_s);
    // Still one row after the second report: the new position takes the place of the old one for
    // the driver and makes it active again.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"isActive"_s), QVariant(true));
    EXPECT_EQ(rows.first().value(u"tripType"_s).toString(), u"return"_s);
    EXPECT_DOUBLE_EQ(rows.first().value(u"latitude"_s).toDouble(), 30.52);
    EXPECT_DOUBLE_EQ(rows.first().value(u"heading"_s).toDouble(), 181.5);

    // Another contractor of the school, asking under its own id, sees none of them.
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    signInAs(beta);
    // Being at the same school is not enough to see the bus. Under its own id the contractor gets
    // an empty list; asking under alpha's id is an error, which a refusal case below covers.
    EXPECT_TRUE(positions(u"c-beta"_s).isEmpty());
}

// Calls by another driver, by someone who is no driver, about students not the driver's, for other
// schools or contractors, and steps the trip is not at: each is refused and nothing changes. The
// state met: "mine" on its way to school with st1 arrived, sharing its position.
struct TransportTripRefusalCase
{
    const char *name;
    // "mine", "other" (the contractor's other driver), "forger" (the other driver, its profile
    // naming mine's driverId), "contractor", "beta" (another contractor of the school), "student",
    // "nobody"
    const char *caller;
    // Takes the driver's id as a parameter because the cases are built before any SetUp() runs,
    // when the driver does not exist yet.
    std::function<QCoro::Task<>(const QString &mineId)> call;
    const char *message; // null: any refusal
};

class TransportTripRefusalTest : public TransportTripTest, public ::testing::WithParamInterface<TransportTripRefusalCase>
{
};

TEST_P(TransportTripRefusalTest, IsRefusedAndChangesNothing)
{
    // Made in all cases, needed or not, and before the stored state is read, so that new accounts
    // do not show up as a change.
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    // The student is st1, who is on this driver's line and has arrived, so its refusal comes from
    // its role and not from being a stranger to the trip.
    const TransportAccount student = makeAccount(u"st_user"_s, {{u"role"_s, u"student"_s},
                                                                {u"studentId"_s, u"st1"_s},
                                                                {u"schoolId"_s, u"sch1"_s},
                                                                {u"isActive"_s, true}});
    // The trip is prepared with the real driver's calls, which leaves this driver signed in. The
    // arrival and the position give a wrongly accepted call something to change.
    signInAsDriver(mine);
    wait(TransportTripService::startOutbound(u"c-alpha"_s, mineId, u"sch1"_s));
    event(u"st1"_s, u"arrived"_s);
    rpc(u"norvo_transport_driver_location_update"_s, tripPosition(mineId, 30.5, 47.8, 10.0, u"to_school"_s));

    const QString who = QString::fromUtf8(GetParam().caller);
    // Changes just the driverId in the stored profile and keeps the rest, then the same account
    // signs in below. A check that believed the profile would take it for "mine".
    if (who == u"forger"_s) {
        // A profile a user edited: the driver record still names the other account.
        QVariantMap profile = stored(u"users"_s, other.value(u"uid"_s).toString());
        profile.insert(u"driverId"_s, mineId);
        seedUser(other.value(u"uid"_s).toString(), QJsonObject::fromVariantMap(profile));
    }
    if (who == u"other"_s || who == u"forger"_s)
        signInAsDriver(other);
    else if (who == u"contractor"_s)
        signInAs(contractor);
    else if (who == u"beta"_s)
        signInAs(beta);
    else if (who == u"student"_s)
        signInAs(student);
    else if (who == u"nobody"_s)
        wait(AuthService::signOut());

    // Read after the last sign-in and the edited profile, directly before the call, so that a
    // difference can come from the call alone.
    const QString before = everythingStored();
    // The call is made with the id of "mine" whoever is signed in; that is what makes another
    // driver's attempt an act in a foreign name.
    const QString message = backendErrorOf(GetParam().call(mineId));
    // Without a fixed message the call must still fail: an empty text would mean that it went
    // through.
    if (GetParam().message)
        EXPECT_EQ(message, QString::fromUtf8(GetParam().message));
    else
        EXPECT_FALSE(message.isEmpty());
    // The message alone would not show a call that wrote something first and failed afterwards, so
    // the stored state is compared as well.
    EXPECT_EQ(everythingStored(), before);
}

namespace {

// For calls whose arguments are put together by hand, such as numbers in place of student ids or
// an unknown trip type. The name and the map are taken by value so that they live in the coroutine
// while it waits.
QCoro::Task<> tripRpc(QString name, QVariantMap arguments)
{
    co_await NorvoBackend::instance().rest().rpc(std::move(name), std::move(arguments));
}

} // namespace

// Most cases are right in all but one respect, so the expected message names the rule that stopped
// them. Where a case also comes too early in the trip, the message shows which rule is looked at
// first. The groups run from the wrong caller through foreign students, contractors and schools to
// unknown values and steps out of order, and end with the readers of the positions and a caller
// without a session.
INSTANTIATE_TEST_SUITE_P(
    Calls, TransportTripRefusalTest,
    ::testing::Values(
        TransportTripRefusalCase{"OtherDriverStartsTheTrip", "other",
                                 [](const QString &d) { return TransportTripService::startOutbound(u"c-alpha"_s, d, u"sch1"_s); },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverMarksAStudent", "other",
                                 [](const QString &d) {
                                     // st1 has arrived, so this step would be accepted from its
                                     // own driver; the caller is the one thing wrong.
                                     return TransportTripService::outboundStudentEvent(d, u"boarded"_s, u"sch1"_s, u"st1"_s, {});
                                 },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverArrivesAtSchool", "other",
                                 [](const QString &d) { return TransportTripService::arriveSchool(d, u"sch1"_s); },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverCancelsTheTrip", "other",
                                 [](const QString &d) { return TransportTripService::cancelTrip(d, u"sch1"_s); },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverReadsTheTrip", "other",
                                 [](const QString &d) {
                                     // Reading is guarded like writing: the answer would show
                                     // where another driver's students are in their day.
                                     return tripRpc(u"norvo_transport_trip_today"_s,
                                                    {{u"p_school_id"_s, u"sch1"_s}, {u"p_driver_id"_s, d}});
                                 },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverPublishesThePosition", "other",
                                 [](const QString &d) {
                                     // A valid point and trip type, and different from the stored
                                     // position, so an accepted call would show in the comparison
                                     // of the stored state.
                                     return tripRpc(u"norvo_transport_driver_location_update"_s,
                                                    tripPosition(d, 33.3, 44.4, 0.0, u"to_school"_s));
                                 },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"OtherDriverStopsTheSharing", "other",
                                 [](const QString &d) {
                                     return TransportTrackingService::stopDriverLocation(u"c-alpha"_s, d, u"sch1"_s);
                                 },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"DriverIdBorrowedThroughAProfile", "forger",
                                 [](const QString &d) { return TransportTripService::cancelTrip(d, u"sch1"_s); },
                                 "لا يمكنك العمل باسم سائق آخر"},
        TransportTripRefusalCase{"AnotherDriversStudent", "mine",
                                 [](const QString &d) {
                                     // st9 has the same school and contractor but belongs to the
                                     // other driver, so the link to this driver is what is checked
                                     // and not the school.
                                     return TransportTripService::outboundStudentEvent(d, u"arrived"_s, u"sch1"_s, u"st9"_s, {});
                                 },
                                 "الطالب ليس من طلاب هذا السائق"},
        TransportTripRefusalCase{"AStudentLinkedToNobody", "mine",
                                 [](const QString &d) {
                                     // An absence needs no arrival before it, so for a student of
                                     // this driver the call would succeed; st8 fails for having no
                                     // driver.
                                     return TransportTripService::outboundStudentEvent(d, u"absent"_s, u"sch1"_s, u"st8"_s, {});
                                 },
                                 "الطالب ليس من طلاب هذا السائق"},
        TransportTripRefusalCase{"AStrangerAmongTheNotBoarded", "mine",
                                 [](const QString &d) {
                                     // One stranger refuses the whole list, although st1 in it is
                                     // valid. The bus has not reached school either, yet the
                                     // message is about the student: the list is checked before
                                     // the step.
                                     return TransportTripService::startReturn(u"c-alpha"_s, d, {u"st1"_s, u"st8"_s}, u"sch1"_s);
                                 },
                                 "الطالب ليس من طلاب هذا السائق"},
        TransportTripRefusalCase{"AStrangerDroppedHome", "mine",
                                 [](const QString &d) {
                                     // No return is running here, but the message names the
                                     // student, so the link to the driver is checked before the
                                     // leg. With st1 the same call is told that no return is
                                     // running.
                                     return TransportTripService::deliveredHome(d, u"sch1"_s, u"st9"_s, {});
                                 },
                                 "الطالب ليس من طلاب هذا السائق"},
        TransportTripRefusalCase{"ContractorStartsTheTrip", "contractor",
                                 [](const QString &d) { return TransportTripService::startOutbound(u"c-alpha"_s, d, u"sch1"_s); },
                                 "هذه العملية متاحة لسائق النقل فقط"},
        TransportTripRefusalCase{"ContractorPublishesThePosition", "contractor",
                                 [](const QString &d) {
                                     // Employing the driver does not let the contractor act as
                                     // one: the role is refused although the contractor id in the
                                     // arguments is its own.
                                     return tripRpc(u"norvo_transport_driver_location_update"_s,
                                                    tripPosition(d, 33.3, 44.4, 0.0, u"to_school"_s));
                                 },
                                 "هذه العملية متاحة لسائق النقل فقط"},
        TransportTripRefusalCase{"StudentMarksItselfBoarded", "student",
                                 [](const QString &d) {
                                     // The next valid step for this very student, sent by the
                                     // student itself; boarding is still for the driver to record.
                                     return TransportTripService::outboundStudentEvent(d, u"boarded"_s, u"sch1"_s, u"st1"_s, {});
                                 },
                                 "هذه العملية متاحة لسائق النقل فقط"},
        TransportTripRefusalCase{"AnotherContractorsId", "mine",
                                 [](const QString &d) { return TransportTripService::startOutbound(u"c-beta"_s, d, u"sch1"_s); },
                                 "المتعهد ليس متعهد هذا السائق"},
        TransportTripRefusalCase{"AMissingContractorId", "mine",
                                 [](const QString &d) { return TransportTripService::startOutbound(QString(), d, u"sch1"_s); },
                                 "المتعهد ليس متعهد هذا السائق"},
        TransportTripRefusalCase{"AnotherSchool", "mine",
                                 [](const QString &d) { return TransportTripService::arriveSchool(d, u"sch2"_s); },
                                 "هذه المدرسة ليست مدرسة السائق"},
        TransportTripRefusalCase{"AnUnknownEvent", "mine",
                                 [](const QString &d) {
                                     // st2 belongs to the driver and the outbound leg is running,
                                     // so the event's name is all that is wrong. An unknown name
                                     // is refused instead of being stored as a status.
                                     return TransportTripService::outboundStudentEvent(d, u"picked"_s, u"sch1"_s, u"st2"_s, {});
                                 },
                                 "حالة الطالب غير معروفة"},
        TransportTripRefusalCase{"ReturnBeforeTheArrivalAtSchool", "mine",
                                 [](const QString &d) { return TransportTripService::startReturn(u"c-alpha"_s, d, {}, u"sch1"_s); },
                                 "سجّل الوصول إلى المدرسة أولًا ثم ابدأ رحلة العودة"},
        TransportTripRefusalCase{"DroppedHomeBeforeTheReturn", "mine",
                                 [](const QString &d) { return TransportTripService::deliveredHome(d, u"sch1"_s, u"st1"_s, {}); },
                                 "لا توجد رحلة عودة جارية"},
        TransportTripRefusalCase{"EndBeforeTheReturn", "mine",
                                 [](const QString &d) { return TransportTripService::endReturn(d, u"sch1"_s); },
                                 "لم تبدأ رحلة العودة بعد"},
        TransportTripRefusalCase{"NotBoardedIdsThatAreNoTexts", "mine",
                                 [](const QString &d) {
                                     // Numbers in place of texts make the list itself invalid. As
                                     // with the stranger above, this is reported before the
                                     // missing arrival at school.
                                     return tripRpc(u"norvo_transport_trip_start_return"_s,
                                                    {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, u"c-alpha"_s},
                                                     {u"p_driver_id"_s, d}, {u"p_not_boarded_ids"_s, QVariantList{1, 2}}});
                                 },
                                 "قائمة الطلاب غير صالحة"},
        TransportTripRefusalCase{"APositionOffTheGlobe", "mine",
                                 [](const QString &d) {
                                     // The latitude lies just past the pole, with 90 as the limit,
                                     // while the longitude is in range. The earlier position has
                                     // to stay as it was.
                                     return tripRpc(u"norvo_transport_driver_location_update"_s,
                                                    tripPosition(d, 91.0, 44.4, 0.0, u"to_school"_s));
                                 },
                                 "الموقع غير صالح"},
        TransportTripRefusalCase{"AnUnknownTripType", "mine",
                                 [](const QString &d) {
                                     // The position itself is valid, so the trip type alone
                                     // refuses the report, and the point is not stored without it.
                                     return tripRpc(u"norvo_transport_driver_location_update"_s,
                                                    tripPosition(d, 33.3, 44.4, 0.0, u"joyride"_s));
                                 },
                                 "نوع الرحلة غير معروف"},
        TransportTripRefusalCase{"AnotherContractorReadsThePositions", "beta",
                                 [](const QString &) {
                                     // The caller is a real contractor of the same school, so
                                     // neither the role nor the school stops it, just the foreign
                                     // contractor id.
                                     return tripRpc(u"norvo_transport_contractor_driver_locations"_s,
                                                    {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, u"c-alpha"_s}});
                                 },
                                 "لا يمكنك العمل باسم متعهد آخر"},
        TransportTripRefusalCase{"DriverReadsTheContractorsPositions", "mine",
                                 [](const QString &) {
                                     // The driver's own position is in that list, but the list
                                     // belongs to the contractor's role, so the driver is refused
                                     // as well.
                                     return tripRpc(u"norvo_transport_contractor_driver_locations"_s,
                                                    {{u"p_school_id"_s, u"sch1"_s}, {u"p_contractor_id"_s, u"c-alpha"_s}});
                                 },
                                 "هذه العملية متاحة لمتعهد النقل فقط"},
        TransportTripRefusalCase{"NobodySignedIn", "nobody",
                                 [](const QString &d) { return TransportTripService::cancelTrip(d, u"sch1"_s); },
                                 nullptr}),
    [](const auto &info) { return std::string(info.param.name); });
