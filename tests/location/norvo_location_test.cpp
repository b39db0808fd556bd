// The position layer over NMEA: a recorded drive in Basra replayed through the simulation mode, a
// live feed for the screens, scripted failures of a source and scripted permission answers.
#include "location/norvo_location.h"
#include "task_wait.h"
#include "test_position_feed.h"
#include "wait_for.h"

#include <QBuffer>
#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QtMath>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Exercises NorvoLocation by swapping its shared source factory and permission handler for
// scripted ones and watching what comes out of streams, single requests and permission calls. A
// test installs its factory first, because the layer asks for a source when a stream is opened, a
// fix is requested or the service is probed. Fixes then run from a Qt source through the layer's
// distance filter into a StreamLog, or come back as the result of a task. Replayed and failing
// sources need waitFor or TaskWait::wait to let events through, while the filter test emits fixes
// by hand and reads the log straight away. Fixtures built on LocationTest clear the shared factory
// and handler after the test.
const QString kDriveLog = QStringLiteral(NORVO_TEST_DATA_DIR "/basra_drive.nmea");

// The fixes of the log with a position, in order (the last sentences have none).
const std::vector<QGeoCoordinate> kDriveFixes = {
    {30.5085, 47.7804},        {30.5085, 47.780483333}, {30.5085, 47.780566833}, {30.5085, 47.780650167},
    {30.5085, 47.780963},      {30.5085, 47.781015167}, {30.5085, 47.781015167}, {30.5085, 47.781015167},
    {30.5085, 47.781015167},   {30.5085, 47.781161167}, {30.5085, 47.781182},    {30.5087245, 47.781182},
};

// Every source the layer makes replays the drive from its start; the test keeps a view of each.
struct DriveReplay
{
    // In the order the layer asked for them, so sources[0] belongs to the first stream, request or
    // probe. An entry turns null when its source is destroyed, which is how the tests see that a
    // source was not left behind.
    QList<QPointer<QNmeaPositionInfoSource>> sources;
    int rawFixes = 0; // fixes the sources gave, before any filter

    // The factory keeps a pointer to this object, so the replay has to outlive any source request
    // made while it is installed. Calling it replaces whatever factory was set before.
    void install()
    {
        NorvoLocation::setSourceFactory([this](QObject *parent) -> QGeoPositionInfoSource * {
            auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
            // A child of the source, so the open file goes away together with the source that
            // reads it.
            auto *log = new QFile(kDriveLog, source);
            if (!log->open(QIODevice::ReadOnly))
                throw std::runtime_error("the drive log cannot be read");
            source->setDevice(log);
            // Qt works out a horizontal accuracy from the sentence's dilution only when a range
            // error is set. Without this line the accuracy checks would find 0.
            source->setUserEquivalentRangeError(5);
            // Connected before the layer receives the source, so a fix is counted even when the
            // filter then drops it. The source is also the context object, which ends the
            // connection when the source goes.
            QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                             [this](const QGeoPositionInfo &) { ++rawFixes; });
            sources << source;
            return source;
        });
    }
};

// A source that answers every start and request with one error, as a refused or closed device.
class FailingNmeaSource : public QNmeaPositionInfoSource
{
public:
    // The device is parented to the source and goes with it.
    FailingNmeaSource(QGeoPositionInfoSource::Error error, QObject *parent)
        : QNmeaPositionInfoSource(RealTimeMode, parent), m_error(error)
    {
        setDevice(new TestPositionPipe(this));
    }
    // The error is raised inside the call itself, before the layer's own start has returned. A
    // stream therefore meets its failure while openStream is still running, earlier than any
    // caller could have connected to it.
    void startUpdates() override { setError(m_error); }
    void requestUpdate(int) override { setError(m_error); }

private:
    QGeoPositionInfoSource::Error m_error;
};

// Collects what a stream says, in order of arrival. The connections hold a pointer to the log, so
// it must stay where it is for as long as the stream can still emit.
struct StreamLog
{
    std::vector<NorvoPosition> positions;
    QStringList failures;

    void watch(NorvoPositionStream *stream)
    {
        QObject::connect(stream, &NorvoPositionStream::positionUpdated, stream,
                         [this](const NorvoPosition &position) { positions.push_back(position); });
        QObject::connect(stream, &NorvoPositionStream::failed, stream,
                         [this](const QString &message) { failures << message; });
    }
};

// The point `metres` away from `from` along the great circle of the given bearing, on the same
// sphere as the layer.
QGeoCoordinate pointAway(const QGeoCoordinate &from, double metres, double bearingDegrees)
{
    // Metres become an angle at the centre of the sphere: 100 m is about 0.0000157 rad, or 0.0009
    // degrees. Taking the layer's own radius makes groundDistance give back the metres put in
    // here. With another radius the 1e-6 m tolerance of the distance tests would fail.
    const double delta = metres / NorvoLocation::kEarthRadiusMetres;
    const double theta = qDegreesToRadians(bearingDegrees);
    const double lat1 = qDegreesToRadians(from.latitude());
    const double lng1 = qDegreesToRadians(from.longitude());
    // For a bearing of 0 this reduces to asin(sin(lat1 + delta)), so the latitude simply grows by
    // delta and the longitude stays. For other bearings lat2 has to be known first, since the
    // longitude is derived from it.
    const double lat2 = qAsin(qSin(lat1) * qCos(delta) + qCos(lat1) * qSin(delta) * qCos(theta));
    const double lng2 =
        lng1 + qAtan2(qSin(theta) * qSin(delta) * qCos(lat1), qCos(delta) - qSin(lat1) * qSin(lat2));
    return QGeoCoordinate(qRadiansToDegrees(lat2), qRadiansToDegrees(lng2));
}

// A position info needs a valid timestamp as well as a valid coordinate to be valid. With the time
// always filled in, a fix built here can only be unusable because of its coordinate.
QGeoPositionInfo fixAt(const QGeoCoordinate &coordinate)
{
    return QGeoPositionInfo(coordinate, QDateTime::currentDateTimeUtc());
}

// 1e-8 degrees is about a millimetre on the ground. That leaves room for the nine decimals of
// kDriveFixes, yet tells apart drive fixes that are 2 m from each other.
void expectSamePoint(const QGeoCoordinate &actual, const QGeoCoordinate &expected)
{
    EXPECT_NEAR(actual.latitude(), expected.latitude(), 1e-8);
    EXPECT_NEAR(actual.longitude(), expected.longitude(), 1e-8);
}

// Base for tests that replace the layer's factory or handler.
class LocationTest : public ::testing::Test
{
protected:
    // Runs after the test body, when its local variables are already gone. The installed lambdas
    // often refer to those locals, so they are replaced by empty functions before another test can
    // reach them.
    void TearDown() override
    {
        NorvoLocation::setSourceFactory({});
        NorvoLocation::setPermissionHandler({});
    }
};

// --- the recorded drive --------------------------------------------------------------------------

struct FilterCase
{
    // Becomes the last part of the test's name, where only letters, digits and underscores are
    // allowed.
    const char *name;
    double filterMetres;
    std::vector<int> reportedFixes; // indexes into kDriveFixes
};

// Adds the parameter to the LocationTest fixture, so the clean-up in TearDown runs after each case
// too.
class LocationDriveFilterTest : public LocationTest, public ::testing::WithParamInterface<FilterCase>
{
};

// The first fix comes at once; then only fixes at least the filter away from the last one reported
// (the creep of 8 m steps adds up, the stop reports nothing, 19 m is not enough, 21 m is).
TEST_P(LocationDriveFilterTest, ReportsTheFirstFixThenOnlyMovesOfTheFilterFromTheLastReported)
{
    DriveReplay replay;
    replay.install();
    QObject owner;
    // The stream belongs to owner, which is declared after the replay and so is destroyed before
    // it.
    NorvoPositionStream *stream = NorvoLocation::openStream(GetParam().filterMetres, &owner);
    StreamLog log;
    log.watch(stream);
    EXPECT_TRUE(stream->isActive());
    EXPECT_EQ(stream->distanceFilter(), GetParam().filterMetres);

    // Waits for the raw fixes, not for the reported ones. The 50 m case reports its last position
    // at fix 4, and stopping there would miss a wrong report from the fixes that follow.
    ASSERT_TRUE(waitFor([&] { return replay.rawFixes >= int(kDriveFixes.size()); }));
    ASSERT_EQ(log.positions.size(), GetParam().reportedFixes.size());
    for (size_t i = 0; i < log.positions.size(); ++i) {
        SCOPED_TRACE(i);
        // Both sides are compared by index: with the 20 m filter the second report,
        // log.positions[1], has to be drive fix 3.
        expectSamePoint(log.positions[i].coordinate, kDriveFixes[size_t(GetParam().reportedFixes[i])]);
    }
    EXPECT_TRUE(log.failures.isEmpty());
}

// Driver, 20 m: fixes 1 and 2 are 8 and 16 m from fix 0, and fix 3 is reported at 24 m. Fix 4 is
// 30 m further on. Fixes 5 to 8 stay 5 m from it, fix 9 is at 19 m and fix 10 at 21 m. Fix 11 is
// 25 m north of fix 10. Wide, 50 m: fix 4 is 54 m from the start, and the end of the drive is only
// about 33 m from fix 4, so nothing more is reported.
INSTANTIATE_TEST_SUITE_P(Filters, LocationDriveFilterTest,
                         ::testing::Values(FilterCase{"None", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                           FilterCase{"Driver", 20, {0, 3, 4, 10, 11}},
                                           FilterCase{"Wide", 50, {0, 4}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Speed and heading come from $GPRMC, the accuracy from $GPGGA's dilution; a fix that says
// nothing of them gives 0.
TEST_F(LocationTest, StreamedFixesCarryTheSentencesSpeedHeadingAndAccuracy)
{
    DriveReplay replay;
    replay.install();
    QObject owner;
    StreamLog log;
    log.watch(NorvoLocation::openStream(20, &owner));
    ASSERT_TRUE(waitFor([&] { return log.positions.size() >= 2; }));

    const NorvoPosition &standing = log.positions[0];
    EXPECT_EQ(standing.speed, 0);
    EXPECT_EQ(standing.heading, 0);
    EXPECT_GT(standing.accuracy, 0);
    EXPECT_EQ(standing.timestamp, QDateTime(QDate(2026, 12, 16), QTime(7, 15), Qt::UTC));

    // With the 20 m filter the second report is drive fix 3, taken while the car is moving east.
    const NorvoPosition &moving = log.positions[1];
    // $GPRMC gives speed in knots and the layer gives metres per second: 15.6 knots times 0.514444
    // is about 8.03 m/s.
    EXPECT_NEAR(moving.speed, 15.6 * 0.514444, 0.01);
    EXPECT_NEAR(moving.heading, 90, 1e-9);
    EXPECT_GT(moving.accuracy, 0);
}

TEST_F(LocationTest, CancelStopsTheSourceAndSilencesTheStream)
{
    DriveReplay replay;
    replay.install();
    QObject owner;
    NorvoPositionStream *cancelled = NorvoLocation::openStream(0, &owner);
    // Replays the same log from a source of its own. Once it has received the whole drive, the
    // cancelled stream has had just as much time to report something it should not.
    NorvoPositionStream *control = NorvoLocation::openStream(0, &owner);
    StreamLog cancelledLog;
    StreamLog controlLog;
    cancelledLog.watch(cancelled);
    controlLog.watch(control);
    // Connected after the log's own slot, and slots run in the order they were connected. The
    // first fix is therefore recorded before cancel() is called, and the log ends with one
    // position, not none. It also makes cancel() run from inside the stream's own signal.
    QObject::connect(cancelled, &NorvoPositionStream::positionUpdated, cancelled, [cancelled] { cancelled->cancel(); });

    ASSERT_TRUE(waitFor([&] { return controlLog.positions.size() >= kDriveFixes.size(); }));
    EXPECT_EQ(cancelledLog.positions.size(), 1u);
    EXPECT_FALSE(cancelled->isActive());
    cancelled->cancel(); // twice is harmless

    // Even a source that goes on talking after its stop is not heard.
    ASSERT_EQ(replay.sources.size(), 2);
    // Cancelling stops the source but leaves it in place, so it can still be made to emit below.
    ASSERT_TRUE(replay.sources[0]);
    // The stream was opened with a filter of 0 and the point is 500 m away, so distance cannot be
    // what holds this fix back. Only the cancelled state can.
    Q_EMIT replay.sources[0]->positionUpdated(fixAt(pointAway(kDriveFixes[0], 500, 0)));
    EXPECT_EQ(cancelledLog.positions.size(), 1u);
}

TEST_F(LocationTest, DeletingTheStreamDeletesItsSourceFromTheLoop)
{
    DriveReplay replay;
    replay.install();
    // Held by pointer so that the test can destroy the owner, and the stream with it, halfway
    // through.
    auto owner = std::make_unique<QObject>();
    StreamLog log;
    log.watch(NorvoLocation::openStream(20, owner.get()));
    ASSERT_TRUE(waitFor([&] { return !log.positions.empty(); }));
    ASSERT_EQ(replay.sources.size(), 1);

    owner.reset();
    // The source may outlive the stream for a moment, as its deletion is left to the event loop,
    // so the test waits for it. The log must not have grown in the meantime.
    EXPECT_TRUE(waitFor([&] { return replay.sources[0].isNull(); }));
    EXPECT_EQ(log.positions.size(), 1u);
}

// --- the filter against scripted fixes -----------------------------------------------------------

// The distance counts from the last fix reported, not the last one seen: three 15 m steps give
// reports at 0 and 30 m. Fixes without a usable coordinate are passed over.
TEST_F(LocationTest, FilterMeasuresFromTheLastReportedFixAndSkipsInvalidOnes)
{
    // Filled in by the factory while openStream runs. The test needs it to emit fixes directly,
    // without sentences, timers or waiting.
    QPointer<QGeoPositionInfoSource> source;
    NorvoLocation::setSourceFactory([&](QObject *parent) {
        auto *made = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, parent);
        made->setDevice(new TestPositionPipe(made));
        source = made;
        return made;
    });
    QObject owner;
    NorvoPositionStream *stream = NorvoLocation::openStream(20, &owner);
    StreamLog log;
    log.watch(stream);
    ASSERT_TRUE(source);

    const QGeoCoordinate start(30.5085, 47.7804);
    Q_EMIT source->positionUpdated(QGeoPositionInfo());
    // Latitude ends at 90 degrees, so 95 makes the coordinate invalid although the timestamp is
    // good. Coming before the first real fix, it must not be taken as the point that distances are
    // measured from.
    Q_EMIT source->positionUpdated(fixAt(QGeoCoordinate(95, 47.7804)));
    Q_EMIT source->positionUpdated(fixAt(start));
    Q_EMIT source->positionUpdated(fixAt(pointAway(start, 15, 45)));
    Q_EMIT source->positionUpdated(fixAt(pointAway(start, 30, 45)));
    // An invalid fix between two good ones must not clear the reference point. If it did, the 45 m
    // fix would count as a first fix and be reported.
    Q_EMIT source->positionUpdated(fixAt(QGeoCoordinate()));
    Q_EMIT source->positionUpdated(fixAt(pointAway(start, 45, 45)));
    Q_EMIT source->positionUpdated(fixAt(pointAway(start, 50, 45)));

    // Start is reported, 15 m is not, and 30 m is. From there 45 m is only 15 m away and is
    // dropped, while 50 m is 20 m away, right on the limit, and counts.
    ASSERT_EQ(log.positions.size(), 3u);
    expectSamePoint(log.positions[0].coordinate, start);
    expectSamePoint(log.positions[1].coordinate, pointAway(start, 30, 45));
    expectSamePoint(log.positions[2].coordinate, pointAway(start, 50, 45));
}

TEST_F(LocationTest, FixWithoutAttributesReadsZeroAndWithThemReadsThem)
{
    QGeoPositionInfo bare = fixAt(QGeoCoordinate(30.5, 47.8));
    const NorvoPosition plain = NorvoPosition::fromInfo(bare);
    EXPECT_EQ(plain.accuracy, 0);
    EXPECT_EQ(plain.speed, 0);
    EXPECT_EQ(plain.heading, 0);

    QGeoPositionInfo full = bare;
    full.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 7.5);
    full.setAttribute(QGeoPositionInfo::GroundSpeed, 11.25);
    full.setAttribute(QGeoPositionInfo::Direction, 271);
    // Set to a value other than the horizontal one, so that a mix-up of the two accuracies would
    // give 3 where 7.5 is expected.
    full.setAttribute(QGeoPositionInfo::VerticalAccuracy, 3);
    const NorvoPosition rich = NorvoPosition::fromInfo(full);
    EXPECT_EQ(rich.accuracy, 7.5);
    EXPECT_EQ(rich.speed, 11.25);
    EXPECT_EQ(rich.heading, 271);
    // Compared with the info's own timestamp, because fixAt takes the time from the clock.
    EXPECT_EQ(rich.timestamp, bare.timestamp());

    QGeoPositionInfo unknown = bare;
    // Here the attribute is present but not a number. NaN would spoil later arithmetic and
    // comparisons, so it has to read as 0, like a missing attribute.
    unknown.setAttribute(QGeoPositionInfo::GroundSpeed, qQNaN());
    EXPECT_EQ(NorvoPosition::fromInfo(unknown).speed, 0);
}

// --- one fix ---------------------------------------------------------------------------------------

TEST_F(LocationTest, CurrentPositionGivesTheSourcesFirstFix)
{
    DriveReplay replay;
    replay.install();
    // The argument is the time limit in milliseconds. wait() returns the task's value or throws
    // its error, which the failure tests below rely on.
    const NorvoPosition fix = TaskWait::wait(NorvoLocation::currentPosition(12000));
    expectSamePoint(fix.coordinate, kDriveFixes[0]);
    EXPECT_GT(fix.accuracy, 0);
    ASSERT_EQ(replay.sources.size(), 1);
    EXPECT_TRUE(waitFor([&] { return replay.sources[0].isNull(); })) << "the request's source is not left behind";
}

// One way for a source to fail, shared by the single request and the stream tests.
struct FailureCase
{
    const char *name;
    // Makes the source (nullptr: none can be made).
    std::function<QGeoPositionInfoSource *(QObject *)> make;
    // A piece of the Arabic message, looked up with contains(), so the rest of the wording can
    // change without touching the test.
    QString messagePart;
    // Of the cases below only the one with AccessError leads to Denied. The other failures say
    // nothing about permission and leave it Granted.
    NorvoLocationPermission permissionAfter;
};

class LocationFailureTest : public LocationTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LocationFailureTest, CurrentPositionFailsWithAnArabicMessage)
{
    NorvoLocation::setSourceFactory(GetParam().make);
    try {
        // The short limit of 300 ms matters for the NoFix case, which ends only when the time runs
        // out.
        TaskWait::wait(NorvoLocation::currentPosition(300));
        FAIL() << "a fix came";
    } catch (const NorvoLocationError &error) {
        EXPECT_TRUE(error.message().contains(GetParam().messagePart)) << error.message().toStdString();
    }
    EXPECT_EQ(NorvoLocation::permission(), GetParam().permissionAfter);
}

QGeoPositionInfoSource *voidNmeaSource(QObject *parent)
{
    // A receiver that sees no satellites: sentences with time but without a fix.
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, parent);
    auto *pipe = new TestPositionPipe(source);
    source->setDevice(pipe);
    // Queued, so that the sentences arrive after the factory has returned and the layer has had
    // the chance to start the source. With the pipe as context, the call is dropped if the source
    // and its pipe are deleted first.
    QMetaObject::invokeMethod(
        pipe,
        [pipe] {
            // Fix quality 0 in the GGA sentence and status V in the RMC sentence both mean that
            // there is no valid position.
            pipe->feed(TestPositionFeed::withChecksum("GPGGA,071501.30,,,,,0,00,99.9,,M,,M,,")
                       + TestPositionFeed::withChecksum("GPRMC,071501.30,V,,,,,,,161226,,,N"));
        },
        Qt::QueuedConnection);
    return source;
}

// The expected text says "within the set time".
const FailureCase kNoFix{"NoFix", voidNmeaSource, u"خلال الوقت المحدد"_s, NorvoLocationPermission::Granted};
// The expected text says "not available". A null source is a legal answer of the factory, and the
// layer has to turn it into an error.
const FailureCase kNoSource{"NoSource", [](QObject *) -> QGeoPositionInfoSource * { return nullptr; },
                            u"غير متاحة"_s, NorvoLocationPermission::Granted};

// The error is captured by value because the lambda is called long after this function has
// returned.
FailureCase failingSourceCase(const char *name, QGeoPositionInfoSource::Error error, QString messagePart,
                              NorvoLocationPermission permissionAfter)
{
    return FailureCase{name,
                       [error](QObject *parent) -> QGeoPositionInfoSource * {
                           return new FailingNmeaSource(error, parent);
                       },
                       std::move(messagePart), permissionAfter};
}

// The expected text speaks of permission to access the location.
const FailureCase kRefused = failingSourceCase("Refused", QGeoPositionInfoSource::AccessError,
                                               u"إذن الوصول إلى الموقع"_s, NorvoLocationPermission::Denied);
// The expected text says that the connection was cut.
const FailureCase kClosed = failingSourceCase("Closed", QGeoPositionInfoSource::ClosedError, u"انقطع الاتصال"_s,
                                              NorvoLocationPermission::Granted);
// The expected text says "unknown error".
const FailureCase kUnknown = failingSourceCase("Unknown", QGeoPositionInfoSource::UnknownSourceError,
                                               u"خطأ غير معروف"_s, NorvoLocationPermission::Granted);

INSTANTIATE_TEST_SUITE_P(Failures, LocationFailureTest,
                         ::testing::Values(kNoFix, kNoSource, kRefused, kClosed, kUnknown),
                         [](const auto &info) { return std::string(info.param.name); });

// A stream whose source fails (or that has none) says so and stays open. A device without a fix
// only keeps a stream waiting, so it is not among these.
class LocationStreamFailureTest : public LocationFailureTest
{
};

TEST_P(LocationStreamFailureTest, StreamReportsTheFailureAndStaysOpen)
{
    NorvoLocation::setSourceFactory(GetParam().make);
    QObject owner;
    NorvoPositionStream *stream = NorvoLocation::openStream(20, &owner);
    StreamLog log;
    log.watch(stream);
    // The failing source has already raised its error inside openStream, before watch() connected.
    // Nothing is lost, because the stream hands its failure over later, once events are processed.
    EXPECT_TRUE(log.failures.isEmpty()) << "failures come from the loop, after the caller could listen";
    ASSERT_TRUE(waitFor([&] { return !log.failures.isEmpty(); }));
    EXPECT_TRUE(log.failures.first().contains(GetParam().messagePart)) << log.failures.first().toStdString();
    EXPECT_TRUE(log.positions.empty());
    // Asks the factory once more, only to learn whether this case has a source at all. With no
    // parent given, the unique_ptr owns the result. For NoSource it is null and the check of
    // isActive() is skipped.
    const std::unique_ptr<QGeoPositionInfoSource> kind(GetParam().make(nullptr));
    if (kind)
        EXPECT_TRUE(stream->isActive()) << "a source's failure does not end the stream";
}

INSTANTIATE_TEST_SUITE_P(Failures, LocationStreamFailureTest, ::testing::Values(kNoSource, kRefused, kClosed, kUnknown),
                         [](const auto &info) { return std::string(info.param.name); });

// A refusal counts until a source gives a fix again.
TEST_F(LocationTest, PermissionComesBackWithTheNextFix)
{
    NorvoLocation::setSourceFactory([](QObject *parent) -> QGeoPositionInfoSource * {
        return new FailingNmeaSource(QGeoPositionInfoSource::AccessError, parent);
    });
    EXPECT_THROW(TaskWait::wait(NorvoLocation::currentPosition(300)), NorvoLocationError);
    EXPECT_EQ(NorvoLocation::permission(), NorvoLocationPermission::Denied);
    // With no handler installed there is no one to ask, so a request gives back the refusal that
    // the failed source left behind.
    EXPECT_EQ(TaskWait::wait(NorvoLocation::requestPermission()), NorvoLocationPermission::Denied);

    DriveReplay replay;
    replay.install();
    // Waiting for the fix is the step that matters here: the permission is expected back after a
    // source has delivered a position.
    TaskWait::wait(NorvoLocation::currentPosition(12000));
    EXPECT_EQ(NorvoLocation::permission(), NorvoLocationPermission::Granted);
}

// --- service and permission --------------------------------------------------------------------

TEST_F(LocationTest, WithoutHandlerTheServiceIsOnWhileASourceCanBeMade)
{
    DriveReplay replay;
    replay.install();
    EXPECT_TRUE(NorvoLocation::serviceEnabled());
    EXPECT_EQ(NorvoLocation::permission(), NorvoLocationPermission::Granted);
    EXPECT_EQ(TaskWait::wait(NorvoLocation::requestPermission()), NorvoLocationPermission::Granted);
    // One source after three questions: serviceEnabled() makes one to see whether it can, while
    // reading or requesting the permission makes none.
    ASSERT_EQ(replay.sources.size(), 1);
    EXPECT_TRUE(waitFor([&] { return replay.sources[0].isNull(); })) << "the probe's source is not left behind";

    NorvoLocation::setSourceFactory([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    EXPECT_FALSE(NorvoLocation::serviceEnabled());
}

struct PermissionCase
{
    const char *name;
    bool service;
    NorvoLocationPermission check;
    // What the system's dialog answers. It is kept apart from check so that a case can be refused
    // first and granted on request.
    std::optional<NorvoLocationPermission> request; // nothing: the request throws
    // What requestPermission() has to return in the end. When the request throws, this is Denied:
    // the exception must not reach the caller.
    NorvoLocationPermission requested;
};

class LocationPermissionTest : public LocationTest, public ::testing::WithParamInterface<PermissionCase>
{
};

TEST_P(LocationPermissionTest, HandlerAnswersServiceCheckAndRequest)
{
    const PermissionCase &c = GetParam();
    int requests = 0;
    NorvoLocation::PermissionHandler handler;
    handler.serviceEnabled = [&] { return c.service; };
    handler.check = [&] { return c.check; };
    // Counts its calls, so the test can show that reading the service state and the permission
    // never opens a dialog and that one request asks exactly once.
    handler.request = [&] {
        ++requests;
        if (!c.request)
            throw std::runtime_error("the system dialog failed");
        return *c.request;
    };
    NorvoLocation::setPermissionHandler(handler);
    // The handler's answers stand whatever the sources do.
    NorvoLocation::setSourceFactory([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });

    EXPECT_EQ(NorvoLocation::serviceEnabled(), c.service);
    EXPECT_EQ(NorvoLocation::permission(), c.check);
    EXPECT_EQ(requests, 0) << "checking never asks";
    EXPECT_EQ(TaskWait::wait(NorvoLocation::requestPermission()), c.requested);
    EXPECT_EQ(requests, 1);
}

// GrantedOnRequest shows that the request's answer wins over the earlier check. ServiceOff shows
// that service and permission are independent: the service is off and the permission still reads
// Granted.
INSTANTIATE_TEST_SUITE_P(
    Answers, LocationPermissionTest,
    ::testing::Values(
        PermissionCase{"Granted", true, NorvoLocationPermission::Granted, NorvoLocationPermission::Granted,
                       NorvoLocationPermission::Granted},
        PermissionCase{"GrantedOnRequest", true, NorvoLocationPermission::Denied, NorvoLocationPermission::Granted,
                       NorvoLocationPermission::Granted},
        PermissionCase{"StillDenied", true, NorvoLocationPermission::Denied, NorvoLocationPermission::Denied,
                       NorvoLocationPermission::Denied},
        PermissionCase{"DeniedForever", true, NorvoLocationPermission::DeniedForever,
                       NorvoLocationPermission::DeniedForever, NorvoLocationPermission::DeniedForever},
        PermissionCase{"RequestThrows", true, NorvoLocationPermission::Denied, std::nullopt,
                       NorvoLocationPermission::Denied},
        PermissionCase{"ServiceOff", false, NorvoLocationPermission::Granted, NorvoLocationPermission::Granted,
                       NorvoLocationPermission::Granted}),
    [](const auto &info) { return std::string(info.param.name); });

// --- distances ---------------------------------------------------------------------------------

struct NearCase
{
    const char *name;
    double metres;
    double bearing;
    // The limit itself is included: 100 m is near and 100.5 m is not.
    bool near; // the driver's home counts a student's home as reached within 100 m
};

class LocationNearTest : public ::testing::TestWithParam<NearCase>
{
};

// Going out with pointAway and measuring back checks groundDistance against an independent
// formula. The north, east and south-west bearings cover changes in latitude, in longitude and in
// both.
TEST_P(LocationNearTest, GroundDistanceDecidesTheHundredMetreRule)
{
    const QGeoCoordinate car(30.5085, 47.7804);
    const QGeoCoordinate home = pointAway(car, GetParam().metres, GetParam().bearing);
    const double distance = NorvoLocation::groundDistance(car, home);
    EXPECT_NEAR(distance, GetParam().metres, 1e-6);
    EXPECT_EQ(distance <= 100, GetParam().near);
    // The distance must not depend on which of the two points comes first.
    EXPECT_NEAR(NorvoLocation::groundDistance(home, car), distance, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Distances, LocationNearTest,
                         ::testing::Values(NearCase{"NorthAt100", 100, 0, true}, NearCase{"EastAt100", 100, 90, true},
                                           NearCase{"SouthWestAt100", 100, 225, true},
                                           NearCase{"NorthAt100_5", 100.5, 0, false},
                                           NearCase{"EastAt100_5", 100.5, 90, false},
                                           NearCase{"SouthWestAt100_5", 100.5, 225, false},
                                           NearCase{"Standing", 0, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The sphere is the equatorial one: a degree of a meridian is 2πR/360, about 124 m more than on the
// mean-radius sphere of QGeoCoordinate::distanceTo.
TEST(LocationDistanceTest, UsesTheEquatorialRadius)
{
    // Both points lie on the same meridian, so the arc is exactly one degree: 2π × 6378137 / 360
    // is about 111319.49 m.
    const double degree = NorvoLocation::groundDistance(QGeoCoordinate(30, 47), QGeoCoordinate(31, 47));
    EXPECT_NEAR(degree, 2 * std::numbers::pi * 6378137.0 / 360, 1e-6);
    EXPECT_GT(degree - QGeoCoordinate(30, 47).distanceTo(QGeoCoordinate(31, 47)), 100);
}

// --- the feed of the screen tests ----------------------------------------------------------------

TEST_F(LocationTest, FeedGrantsEverythingAndReachesEverySource)
{
    TestPositionFeed feed;
    feed.install();
    EXPECT_TRUE(NorvoLocation::serviceEnabled());
    EXPECT_EQ(NorvoLocation::permission(), NorvoLocationPermission::Granted);
    EXPECT_EQ(TaskWait::wait(NorvoLocation::requestPermission()), NorvoLocationPermission::Granted);

    const QGeoCoordinate start(30.5085, 47.7804);
    // Pushed while no source exists yet. The feed has to keep it and give it to the source that
    // the next request makes.
    feed.push(start.latitude(), start.longitude(), 12.5, 135);
    const NorvoPosition fix = TaskWait::wait(NorvoLocation::currentPosition(12000));
    // Looser than for the replayed drive, as the values travel through the text of sentences: 1e-6
    // degrees is about 11 cm. The speed is also converted to knots and back, hence its own
    // tolerance.
    EXPECT_NEAR(fix.coordinate.latitude(), start.latitude(), 1e-6);
    EXPECT_NEAR(fix.coordinate.longitude(), start.longitude(), 1e-6);
    EXPECT_NEAR(fix.speed, 12.5, 0.01);
    EXPECT_NEAR(fix.heading, 135, 0.05);

    QObject owner;
    StreamLog log;
    log.watch(NorvoLocation::openStream(20, &owner));
    ASSERT_TRUE(waitFor([&] { return log.positions.size() == 1; })) << "a new source starts with the latest fix";

    // Measured against the 20 m filter: far is 30 m from start and is reported, near is 5 m from
    // far and is dropped, farther is 25 m north of far and is reported. With the starting fix that
    // makes three positions.
    const QGeoCoordinate far = pointAway(start, 30, 90);
    const QGeoCoordinate near = pointAway(far, 5, 90);
    const QGeoCoordinate farther = pointAway(far, 25, 0);
    feed.push(far.latitude(), far.longitude());
    feed.push(near.latitude(), near.longitude());
    feed.push(farther.latitude(), farther.longitude());
    ASSERT_TRUE(waitFor([&] { return log.positions.size() == 3; }));
    EXPECT_NEAR(log.positions[1].coordinate.longitude(), far.longitude(), 1e-6);
    EXPECT_NEAR(log.positions[2].coordinate.latitude(), farther.latitude(), 1e-6);
    // One source for currentPosition and one for the stream. The service question at the top is
    // answered by the feed's handler and makes none.
    EXPECT_EQ(feed.sourcesMade(), 2);
    EXPECT_TRUE(waitFor([&] { return feed.sourcesAlive() == 1; })) << "the fix's source goes";

    feed.uninstall();
    // With no handler left, serviceEnabled() falls back to trying to make a source, and this
    // factory makes none. If the feed's handler were still in place, the answer would be true.
    NorvoLocation::setSourceFactory([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    EXPECT_FALSE(NorvoLocation::serviceEnabled()) << "the feed's answers went with it";
}

// A push that reaches a stream's source before it runs is the fix it starts with; the older one is
// not handed over after it.
TEST_F(LocationTest, FeedNeverHandsAnOlderFixAfterANewerOne)
{
    TestPositionFeed feed;
    feed.install();
    const QGeoCoordinate older(30.5085, 47.7804);
    // Steps of 40 m are well above the 20 m filter, so an older fix handed over late would be
    // reported and could not hide behind the filter.
    const QGeoCoordinate newer = pointAway(older, 40, 90);
    const QGeoCoordinate last = pointAway(newer, 40, 90);
    feed.push(older.latitude(), older.longitude());
    QObject owner;
    StreamLog log;
    log.watch(NorvoLocation::openStream(20, &owner));
    // No events have been processed since openStream, so the stream has not received anything yet.
    // This push has to replace the older fix as the one it starts with.
    feed.push(newer.latitude(), newer.longitude());
    ASSERT_TRUE(waitFor([&] { return !log.positions.empty(); }));
    feed.push(last.latitude(), last.longitude());
    ASSERT_TRUE(waitFor([&] { return log.positions.size() >= 2; }));
    // Exactly two: a late copy of the older fix would either add a third position or take the
    // place of the second.
    ASSERT_EQ(log.positions.size(), 2u);
    EXPECT_NEAR(log.positions[0].coordinate.longitude(), newer.longitude(), 1e-6);
    EXPECT_NEAR(log.positions[1].coordinate.longitude(), last.longitude(), 1e-6);
}

// Sentences in every hemisphere read back as pushed.
TEST(LocationFeedSentenceTest, PositionsRoundTripInEveryHemisphere)
{
    // At -0.5 and -0.25 the degrees field is 0, so the sign survives only in the S and W letters.
    // The point 0, 0 is a real position and must not be taken for a missing one.
    const std::vector<QGeoCoordinate> points = {
        {30.5085, 47.7804}, {-33.8688, 151.2093}, {40.7128, -74.006}, {-0.5, -0.25}, {0, 0}};
    for (const QGeoCoordinate &point : points) {
        SCOPED_TRACE(point.toString().toStdString());
        // A new feed for each point, so that the fix read back cannot be one kept from the point
        // before.
        TestPositionFeed feed;
        feed.install();
        feed.push(point.latitude(), point.longitude());
        const NorvoPosition fix = TaskWait::wait(NorvoLocation::currentPosition(12000));
        EXPECT_NEAR(fix.coordinate.latitude(), point.latitude(), 1e-6);
        EXPECT_NEAR(fix.coordinate.longitude(), point.longitude(), 1e-6);
    }
}

} // namespace
