// The contractor's live map against the stand-in, signed in as the real contractor of sch1,
// offscreen: the states of the screen, the card and the map for each kind of position, the texts of
// the last update and the trip, the polling that never moves the camera, a change of driver, a
// students answer that arrives for a driver no longer chosen, and the end of the polling.
#include "fixed_time_zone.h"
#include "map/norvo_tile_map.h"
#include "transport/contractor_driver_tracking_page.h"
#include "transport/transport_car_marker.h"
#include "transport/transport_service.h"
#include "transport/transport_tracking_service.h"
#include "transport_student_fixture.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "wait_for.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Only catches hangs: the stand-in may answer slowly on a busy machine.
constexpr int kContractorTrackingHangMs = 30000;
// The lock holder's psql session echoes this word after LOCK TABLE has returned, so finding it in
// the output means the lock has been granted.
const QString kContractorTrackingHeld = u"held"_s;

// Two points count as one within a millionth of a degree on each axis, about 11 cm of latitude,
// which absorbs rounding in the database and in the map's projection. An invalid coordinate holds
// NaN, so it matches nothing, not even itself.
bool contractorTrackingSamePoint(const QGeoCoordinate &a, const QGeoCoordinate &b)
{
    return std::abs(a.latitude() - b.latitude()) < 1e-6 && std::abs(a.longitude() - b.longitude()) < 1e-6;
}

// Delivers the event synchronously: the target's handlers have run when this returns, and
// sendEvent takes no ownership, so the event can live on the stack.
void contractorTrackingMouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A hand's drag across the widget.
void contractorTrackingDrag(QWidget *target, QPointF from, QPointF to)
{
    contractorTrackingMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Eight moves stand for the hand's path: a drag of (80, 50) advances by (10, 6.25) each time.
    // Dividing by 8.0 matters, as integer division would give 0 up to the last step. A move names
    // no button of its own but lists the left one as held.
    for (int i = 1; i <= 8; ++i)
        contractorTrackingMouse(target, QEvent::MouseMove, from + (to - from) * (i / 8.0), Qt::NoButton, Qt::LeftButton);
    // The release names the left button but no longer lists it as held, which is how Qt reports a
    // real release.
    contractorTrackingMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Keeps the order of the rows, because the tests compare the ids as ordered lists.
QStringList contractorTrackingStudentIds(const QList<QVariantMap> &rows)
{
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids << row.value(u"studentId"_s).toString();
    return ids;
}

// The cars among the map's markers.
qsizetype contractorTrackingCars(const NorvoTileMap *map)
{
    // One local list supplies both ends of the range, so the two iterators belong to the same
    // container.
    const QList<QWidget *> markers = map->markers();
    return std::count_if(markers.begin(), markers.end(),
                         [](QWidget *m) { return qobject_cast<TransportCarMarker *>(m) != nullptr; });
}

// The label reading of the screen tests.
struct ContractorTrackingUi : UiTest
{
    using UiTest::shownText;
};

// A lock on one of the stand-in's tables, held by a psql session of its own until released: every
// request that reads the table waits meanwhile.
class ContractorTrackingTableLock
{
public:
    // Blocks until the lock is granted or the wait fails. It cannot report failure itself, so a
    // test must assert isHeld() before relying on the lock.
    explicit ContractorTrackingTableLock(const QString &table)
    {
        // ON_ERROR_STOP makes psql quit when LOCK TABLE fails. Without it the session would go on
        // to the echo and the lock would look held. If psql is not found, the path is empty, the
        // start fails and m_held stays false.
        m_psql.start(QStandardPaths::findExecutable(u"psql"_s),
                     {u"-X"_s, u"-q"_s, u"-A"_s, u"-t"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, StandIn::env().pgConn});
        // LOCK TABLE lasts only as long as its transaction, hence the BEGIN with no end here.
        // ACCESS EXCLUSIVE is the mode that blocks even a plain SELECT. The input stays open, so
        // the session sits in the transaction until release().
        m_psql.write(u"BEGIN;\nLOCK TABLE %1 IN ACCESS EXCLUSIVE MODE;\n\\echo %2\n"_s.arg(table, kContractorTrackingHeld).toUtf8());
        QByteArray out;
        // Output can arrive in pieces, so it is gathered until the word is complete. The loop also
        // ends when a wait times out or the process exits, and the check after it tells these
        // outcomes apart.
        while (!out.contains(kContractorTrackingHeld.toUtf8()) && m_psql.waitForReadyRead(kContractorTrackingHangMs))
            out += m_psql.readAllStandardOutput();
        m_held = out.contains(kContractorTrackingHeld.toUtf8());
    }
    // A failed ASSERT returns from the test at once; releasing here keeps the table from staying
    // locked for the tests that follow.
    ~ContractorTrackingTableLock() { release(); }

    bool isHeld() const { return m_held; }

    // Can be called repeatedly: once the session has ended, a further call, such as the
    // destructor's after an explicit release, returns at the first check.
    void release()
    {
        if (m_psql.state() == QProcess::NotRunning)
            return;
        // The rollback ends the transaction and with it the lock; the table was only locked, so
        // nothing is undone. Waiting for the process to finish means the lock is gone when this
        // returns normally.
        m_psql.write("ROLLBACK;\n\\q\n");
        m_psql.closeWriteChannel();
        if (!m_psql.waitForFinished(kContractorTrackingHangMs))
            m_psql.kill();
    }

private:
    QProcess m_psql;
    bool m_held = false;
};

} // namespace

// The fixture's contractor c-alpha with its driver d-one (students st1 and st2), seen on a screen
// in a navigator three hours ahead of UTC.
class ContractorDriverTrackingTest : public TransportStudentFixture
{
protected:
    // Signs the contractor in before any screen exists, so the page's first requests run under
    // that account. The plain widget pushed first lies beneath the tracking page and is what
    // remains when a test pops it.
    void SetUp() override
    {
        TransportStudentFixture::SetUp();
        look = std::make_unique<AppLook>();
        signInAs(contractor);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 760);
        window->push(new QWidget);
        window->show();
    }

    // Takes things down in reverse: the window and its pages first, then any top-level widget left
    // over, then the base fixture, and the look last so that it outlives the widgets.
    void TearDown() override
    {
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        TransportStudentFixture::TearDown();
        look.reset();
    }

    // The position published as the driver d-one does it, the contractor signed in again after.
    void publish(double latitude, double longitude, double heading, const QString &trip)
    {
        // Signing in replaces the session for the whole test, so the position is written as the
        // driver and the contractor comes back before a page is opened. Note the order of the
        // service's arguments: heading comes before latitude and longitude, unlike in publish()
        // itself.
        signInAs(driver);
        wait(TransportTrackingService::updateDriverLocation(u"c-alpha"_s, kDriverId, kSchool, trip, 5, heading, latitude,
                                                            longitude, 8));
        signInAs(contractor);
    }

    // Needs a published position to act on. The row keeps its last point, which is why the stopped
    // case still expects a car, only faded.
    void stopSharing()
    {
        signInAs(driver);
        wait(TransportTrackingService::stopDriverLocation(u"c-alpha"_s, kDriverId, kSchool));
        signInAs(contractor);
    }

    // The stored time of every position: 04:05:06 UTC, 07:05:06 here.
    static void setPositionTimes() { runSql(u"UPDATE norvo_local.transport_driver_locations SET updated_at = '2026-12-16T04:05:06Z'"_s); }

    static void setHome(const QString &student, double latitude, double longitude)
    {
        // Six decimals round a coordinate by at most half a millionth of a degree, inside the
        // tolerance of contractorTrackingSamePoint. QString::arg writes a decimal point whatever
        // the locale, as SQL requires.
        runSql(u"INSERT INTO norvo_local.transport_student_homes (student_id, latitude, longitude) VALUES ('%1', %2, %3)"_s
                   .arg(student)
                   .arg(latitude, 0, 'f', 6)
                   .arg(longitude, 0, 'f', 6));
    }

    // A position row written straight into the stand-in (values a driver's device cannot send).
    static void storePosition(const QString &driverId, double latitude, double longitude, double heading,
                              const QString &trip, bool active)
    {
        // Each arg() fills the lowest marker still open, so the order of the calls must follow the
        // columns; the last call fills %5 and %6 together. The row already carries the fixed time,
        // so setPositionTimes() is not needed after it.
        runSql(u"INSERT INTO norvo_local.transport_driver_locations (driver_id, school_id, contractor_id, latitude,"
               " longitude, heading, trip_type, is_active, updated_at) VALUES ('%1', 'sch1', 'c-alpha', %2, %3, %4, '%5',"
               " %6, '2026-12-16T04:05:06Z')"_s.arg(driverId)
                   .arg(latitude, 0, 'f', 6)
                   .arg(longitude, 0, 'f', 6)
                   .arg(heading, 0, 'f', 2)
                   .arg(trip, active ? u"true"_s : u"false"_s));
    }

    // A second driver of c-alpha at sch1, "سائق ثان", carrying st3 and a student with a long name.
    void addSecondDriver()
    {
        // The driver is seeded as a document, while the students are assigned through the service,
        // which runs under the contractor's session from SetUp. Call it before opening the page,
        // so that the chooser lists both drivers; d-one still comes first and is the one selected
        // on arrival.
        StandIn::seedDocument(u"transport_drivers"_s, u"d-two"_s,
                              {{u"driverId"_s, u"d-two"_s},
                               {u"schoolId"_s, kSchool},
                               {u"contractorId"_s, u"c-alpha"_s},
                               {u"contractorUid"_s, contractor.uid},
                               {u"fullName"_s, u"سائق ثان"_s},
                               {u"isActive"_s, true}});
        seedStudent(u"st4"_s, kSchool, u"عبد الرحمن محمد عبد الله الحسيني البغدادي"_s);
        wait(TransportService::assignStudent(u"c-alpha"_s, u"d-two"_s, kSchool, u"st3"_s));
        wait(TransportService::assignStudent(u"c-alpha"_s, u"d-two"_s, kSchool, u"st4"_s));
    }

    // Returns without waiting for the load, for tests that must act while it is still running. The
    // counter is connected before the page is shown, and with the page as context, so the
    // connection ends with the page.
    ContractorDriverTrackingPage *push(const QString &contractorId = u"c-alpha"_s)
    {
        auto *page = new ContractorDriverTrackingPage(contractorId, kSchool);
        QObject::connect(page, &ContractorDriverTrackingPage::firstLoadFinished, page, [this] { ++firstLoads; });
        window->push(page);
        return page;
    }

    // The screen once its first load has ended and every queued camera move has run.
    ContractorDriverTrackingPage *open(const QString &contractorId = u"c-alpha"_s)
    {
        ContractorDriverTrackingPage *page = push(contractorId);
        // A failed first load counts as finished too, which the failure cases rely on. The counter
        // is not reset, so a second open() in the same test would not wait for its own page to
        // load.
        EXPECT_TRUE(waitFor([&] { return firstLoads > 0 && !window->isAnimating(); }, kContractorTrackingHangMs));
        settle();
        return page;
    }

    // Runs what was queued for after the current frame.
    static void settle()
    {
        // Handling one event may queue another, such as a camera move put off until after layout,
        // so a single pass might not be enough.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Sets the index without emitting activated(), so the page has to react to the index change
    // itself; picking the driver already shown would change nothing. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    static void choose(ContractorDriverTrackingPage *page, const QString &driverId)
    {
        auto *choice = page->findChild<QComboBox *>(u"contractorTrackingDriverChoice"_s);
        ASSERT_NE(choice, nullptr);
        const int index = choice->findData(driverId);
        ASSERT_GE(index, 0) << driverId.toStdString();
        choice->setCurrentIndex(index);
    }

    // Selects by object name because the car is in the same list, and keeps the map's order. A
    // page without a map gives an empty list.
    static QList<QWidget *> studentMarkers(ContractorDriverTrackingPage *page)
    {
        QList<QWidget *> markers;
        if (!page->map())
            return markers;
        for (QWidget *marker : page->map()->markers()) {
            if (marker->objectName() == u"contractorTrackingStudentMarker"_s)
                markers << marker;
        }
        return markers;
    }

    // Requests of this stand-in's database waiting on a lock.
    static int lockWaiters()
    {
        // Counts lock waits in the whole database, whoever sent the request. A value above zero
        // shows that a request has really reached the locked table, not merely been sent.
        return sqlText(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                       " AND datname = current_database()"_s)
            .toInt();
    }

    std::unique_ptr<AppLook> look;
    // A member rather than a local, so the zone already holds in SetUp and lasts until the fixture
    // is destroyed.
    FixedTimeZone zone;
    std::unique_ptr<NorvoNavigator> window;
    // Each test gets a new fixture object, so the count starts from zero for every test.
    int firstLoads = 0;
};

TEST_F(ContractorDriverTrackingTest, AContractorWithoutDriversSeesTheTextAndNoMap)
{
    // SetUp signed in c-alpha's account, so the new contractor has to sign in before the page
    // opens.
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {kSchool});
    signInAs(beta);

    ContractorDriverTrackingPage *page = open(u"c-beta"_s);
    EXPECT_EQ(page->property("contractorId").toString(), u"c-beta"_s);
    EXPECT_EQ(page->property("schoolId").toString(), kSchool);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingTitle"_s), u"متابعة السائق على الخريطة"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingEmpty"_s), u"لا يوجد سائقون مضافون حتى الآن."_s);
    // findChild also finds hidden children, so a null result means the map and the chooser were
    // not built at all, not just hidden.
    EXPECT_EQ(page->findChild<NorvoTileMap *>(), nullptr);
    EXPECT_EQ(page->findChild<QComboBox *>(), nullptr);
}

// What the card, the note and the map show for the position of the selected driver.
struct ContractorTrackingPositionCase
{
    const char *name;
    // How the row comes about: Sharing is published by the driver, Stopped is published and then
    // ended, Never leaves no row, and OutOfRange is written by SQL.
    enum Kind { Sharing, Stopped, Never, OutOfRange } kind;
    QString trip;
    bool homeOfSecondStudent; // st1 (the second in the answer's order) gets a home point
    QString status;
    // Follows the stored sharing flag, not the car: the case with latitude 95 expects the icon on
    // although no car can be drawn.
    bool sharingIcon;
    enum Car { NoCar, ActiveCar, FadedCar } car;
    // Expected exactly in the cases without a car, whether the row is missing or its point is
    // unusable.
    bool band;
    std::optional<QGeoCoordinate> camera; // at 15 on the driver, 14.5 on a home, else the default
    double zoom;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise a
// failure would show the struct as raw bytes.
void PrintTo(const ContractorTrackingPositionCase &c, std::ostream *os) { *os << c.name; }

// Driver and home lie 0.02 degrees apart on both axes, far beyond the tolerance, so the camera
// check can tell which of them was centred.
const QGeoCoordinate kContractorTrackingDriverPoint(30.52, 47.79);
const QGeoCoordinate kContractorTrackingHome(30.50, 47.77);

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ContractorDriverTrackingPositions : public ContractorDriverTrackingTest,
                                          public ::testing::WithParamInterface<ContractorTrackingPositionCase> {};

TEST_P(ContractorDriverTrackingPositions, CardNoteCarAndCameraFollowThePosition)
{
    const ContractorTrackingPositionCase &c = GetParam();
    switch (c.kind) {
    case ContractorTrackingPositionCase::Sharing:
        publish(kContractorTrackingDriverPoint.latitude(), kContractorTrackingDriverPoint.longitude(), 90, c.trip);
        break;
    case ContractorTrackingPositionCase::Stopped:
        publish(kContractorTrackingDriverPoint.latitude(), kContractorTrackingDriverPoint.longitude(), 90, c.trip);
        stopSharing();
        break;
    case ContractorTrackingPositionCase::OutOfRange:
        storePosition(kDriverId, 95, 47.79, 90, c.trip, true);
        break;
    case ContractorTrackingPositionCase::Never:
        break;
    }
    // Must follow the switch, since the update touches only rows that exist by then. It replaces
    // the time stored by publishing with a fixed one, so the status text can be compared exactly;
    // with no row it changes nothing.
    setPositionTimes();
    if (c.homeOfSecondStudent)
        setHome(u"st1"_s, kContractorTrackingHome.latitude(), kContractorTrackingHome.longitude());

    ContractorDriverTrackingPage *page = open();
    EXPECT_EQ(page->selectedDriverId(), kDriverId) << "the first driver is chosen on arrival";
    auto *choice = page->findChild<QComboBox *>(u"contractorTrackingDriverChoice"_s);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), u"سائق الخط"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingDriverChoiceLabel"_s), u"اختر السائق"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingDriverName"_s), u"سائق الخط"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingDriverStatus"_s), c.status);
    auto *icon = page->findChild<QLabel *>(u"contractorTrackingSharingIcon"_s);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->property("sharing").toBool(), c.sharingIcon);
    // With no band on show the text reads as an empty string, so one comparison covers both
    // outcomes.
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingNoPositionBand"_s),
              c.band ? u"من يبدأ السائق رحلة الذهاب أو العودة من تطبيقه، يظهر موقعه هنا تلقائيًا."_s : QString());

    NorvoTileMap *map = page->map();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->rotationAllowed());
    EXPECT_DOUBLE_EQ(map->minimumZoom(), 6);
    EXPECT_DOUBLE_EQ(map->maximumZoom(), 18);
    EXPECT_EQ(map->centerBounds(), NorvoTileMap::defaultBounds());
    const QGeoCoordinate camera = c.camera.value_or(NorvoTileMap::defaultCenter());
    EXPECT_TRUE(contractorTrackingSamePoint(map->center(), camera)) << map->center().toString().toStdString();
    EXPECT_DOUBLE_EQ(map->zoom(), c.zoom);

    TransportCarMarker *car = page->carMarker();
    if (c.car == ContractorTrackingPositionCase::NoCar) {
        EXPECT_EQ(car, nullptr);
        EXPECT_EQ(contractorTrackingCars(map), 0);
    } else {
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->isActive(), c.car == ContractorTrackingPositionCase::ActiveCar);
        EXPECT_DOUBLE_EQ(car->heading(), 90);
        EXPECT_EQ(car->size(), QSize(56, 56));
        EXPECT_EQ(map->markers().constLast(), car) << "the car lies above the students";
        // QRectF keeps the true middle: a 56 pixel box starting at 0 has its centre at 28, where
        // the integer QRect would say 27. The tolerance of one pixel allows for placing widgets on
        // whole pixels.
        EXPECT_NEAR(QRectF(car->geometry()).center().x(), map->positionOf(kContractorTrackingDriverPoint).x(), 1.0);
        EXPECT_NEAR(QRectF(car->geometry()).center().y(), map->positionOf(kContractorTrackingDriverPoint).y(), 1.0);
    }

    const QList<QWidget *> students = studentMarkers(page);
    // Asserted, not just expected, because first() below needs a non-empty list.
    ASSERT_EQ(students.size(), c.homeOfSecondStudent ? 1 : 0);
    if (c.homeOfSecondStudent) {
        QWidget *marker = students.first();
        EXPECT_EQ(marker->property("studentId").toString(), u"st1"_s);
        EXPECT_EQ(marker->property("labelText").toString(), u"علي"_s);
        EXPECT_EQ(marker->size(), QSize(116, 72));
        // Anchored at its bottom centre.
        const QPointF home = map->positionOf(kContractorTrackingHome);
        // The home point lies under the middle of the lower edge: 58 pixels from the left of the
        // 116 wide marker and 72 below its top.
        EXPECT_NEAR(marker->geometry().x() + marker->width() / 2.0, home.x(), 1.0);
        EXPECT_NEAR(marker->geometry().y() + marker->height(), home.y(), 1.0);
    }
}

// The first case has both a home and a position and expects the camera on the driver, so the
// driver's point takes precedence. A home is centred only when there is no driver point, and the
// default view comes last. GoogleTest needs the case names to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Positions, ContractorDriverTrackingPositions,
    ::testing::Values(
        ContractorTrackingPositionCase{"sharingToSchool", ContractorTrackingPositionCase::Sharing, u"to_school"_s, true,
                             u"رحلة الذهاب • آخر تحديث 07:05:06"_s, true, ContractorTrackingPositionCase::ActiveCar, false,
                             kContractorTrackingDriverPoint, 15},
        ContractorTrackingPositionCase{"sharingReturn", ContractorTrackingPositionCase::Sharing, u"return"_s, false,
                             u"رحلة العودة • آخر تحديث 07:05:06"_s, true, ContractorTrackingPositionCase::ActiveCar, false,
                             kContractorTrackingDriverPoint, 15},
        ContractorTrackingPositionCase{"stopped", ContractorTrackingPositionCase::Stopped, u"to_school"_s, false,
                             u"مشاركة الموقع متوقفة • آخر تحديث 07:05:06"_s, false, ContractorTrackingPositionCase::FadedCar,
                             false, kContractorTrackingDriverPoint, 15},
        ContractorTrackingPositionCase{"neverSharedWithAHome", ContractorTrackingPositionCase::Never, {}, true,
                             u"السائق لم يبدأ مشاركة الموقع."_s, false, ContractorTrackingPositionCase::NoCar, true,
                             kContractorTrackingHome, 14.5},
        ContractorTrackingPositionCase{"neverSharedNoHome", ContractorTrackingPositionCase::Never, {}, false,
                             u"السائق لم يبدأ مشاركة الموقع."_s, false, ContractorTrackingPositionCase::NoCar, true,
                             std::nullopt, 12.5},
        // Latitude 95 is no point: no car, the note, the default view; still shared now.
        ContractorTrackingPositionCase{"latitude95", ContractorTrackingPositionCase::OutOfRange, u"to_school"_s, false,
                             u"رحلة الذهاب • آخر تحديث 07:05:06"_s, true, ContractorTrackingPositionCase::NoCar, true,
                             std::nullopt, 12.5}),
    [](const ::testing::TestParamInfo<ContractorTrackingPositionCase> &info) { return std::string(info.param.name); });

// --- The texts of a position row

struct ContractorTrackingLastUpdateCase
{
    const char *name;
    // No value means the driver has no row at all. That reads differently from a row whose
    // updatedAt is missing or empty.
    std::optional<QVariantMap> row;
    QString shown;
};

void PrintTo(const ContractorTrackingLastUpdateCase &c, std::ostream *os) { *os << c.name; }

// The text comes from a static function of the row alone, so neither a window nor a sign-in is
// needed.
class ContractorDriverTrackingLastUpdate : public ::testing::TestWithParam<ContractorTrackingLastUpdateCase> {};

TEST_P(ContractorDriverTrackingLastUpdate, ShowsTheLocalClockOrWhatIsStored)
{
    // Has to stay in scope during the call below, as the expected clock times are three hours
    // ahead of UTC.
    const FixedTimeZone zone;
    EXPECT_EQ(ContractorDriverTrackingPage::_lastUpdate(GetParam().row), GetParam().shown);
}

// Times with a zone are converted: 22:00:09Z becomes 01:00:09 of the next day, and 08:30 at +01:00
// is 07:30 UTC, so 10:30 here. A time without a zone is taken as local and stays 09:08:07.
// Milliseconds are dropped, and text that is no date is shown as stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, ContractorDriverTrackingLastUpdate,
    ::testing::Values(
        ContractorTrackingLastUpdateCase{"noRow", std::nullopt, u"لا يوجد موقع حالي"_s},
        ContractorTrackingLastUpdateCase{"utcWithMilliseconds", QVariantMap{{u"updatedAt"_s, u"2026-12-16T04:05:06.250Z"_s}},
                               u"07:05:06"_s},
        ContractorTrackingLastUpdateCase{"utcAcrossMidnight", QVariantMap{{u"updatedAt"_s, u"2026-12-16T22:00:09Z"_s}},
                               u"01:00:09"_s},
        ContractorTrackingLastUpdateCase{"offset", QVariantMap{{u"updatedAt"_s, u"2026-12-16T08:30:00+01:00"_s}}, u"10:30:00"_s},
        ContractorTrackingLastUpdateCase{"localWithoutZone", QVariantMap{{u"updatedAt"_s, u"2026-12-16T09:08:07"_s}},
                               u"09:08:07"_s},
        ContractorTrackingLastUpdateCase{"notADate", QVariantMap{{u"updatedAt"_s, u"قبل قليل"_s}}, u"قبل قليل"_s},
        ContractorTrackingLastUpdateCase{"empty", QVariantMap{{u"updatedAt"_s, QString()}}, u"غير معروف"_s},
        ContractorTrackingLastUpdateCase{"missing", QVariantMap{{u"driverId"_s, u"d1"_s}}, u"غير معروف"_s}),
    [](const ::testing::TestParamInfo<ContractorTrackingLastUpdateCase> &info) { return std::string(info.param.name); });

TEST(ContractorDriverTrackingTripLabel, NamesTheTwoTripsAndCallsAnythingElseSharing)
{
    // The match is exact: a capital letter or a trailing space is enough to get the general label,
    // as are a null string, an invalid variant and a number.
    const struct
    {
        QVariant type;
        QString label;
    } cases[] = {
        {u"return"_s, u"رحلة العودة"_s},        {u"to_school"_s, u"رحلة الذهاب"_s}, {u"Return"_s, u"مشاركة موقع"_s},
        {u"to_school "_s, u"مشاركة موقع"_s}, {QString(), u"مشاركة موقع"_s},   {QVariant(), u"مشاركة موقع"_s},
        {3, u"مشاركة موقع"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContractorDriverTrackingPage::_tripLabel(c.type), c.label) << c.type.toString().toStdString();
}

// --- Polling, choosing a driver and the end of the screen

TEST_F(ContractorDriverTrackingTest, PollingMovesTheCarButNeverTheCamera)
{
    publish(kContractorTrackingDriverPoint.latitude(), kContractorTrackingDriverPoint.longitude(), 90, u"to_school"_s);
    ContractorDriverTrackingPage *page = open();
    ASSERT_TRUE(page->isPolling());
    NorvoTileMap *map = page->map();
    ASSERT_NE(map, nullptr);
    // The first camera move must be over before the drag, or it could pull the map back to the
    // driver afterwards.
    ASSERT_TRUE(waitFor([&] { return map->zoom() == 15; }));

    // The contractor looks elsewhere.
    const QPointF middle(map->width() / 2.0, map->height() / 2.0);
    contractorTrackingDrag(map, middle, middle + QPointF(80, 50));
    const QGeoCoordinate looked = map->center();
    // Makes sure the drag really moved the map; otherwise the later check that the camera stayed
    // put would prove nothing.
    ASSERT_FALSE(contractorTrackingSamePoint(looked, kContractorTrackingDriverPoint));

    // The driver moves on; the next tick brings the new position.
    const QGeoCoordinate moved(30.53, 47.80);
    // Written by SQL and not through publish(), which would switch the signed-in account under the
    // open page. There is no WHERE because the only position stored here is d-one's.
    runSql(u"UPDATE norvo_local.transport_driver_locations SET latitude = 30.53, longitude = 47.80, heading = 180"_s);
    ASSERT_TRUE(waitFor([&] { return page->driverPoint() && contractorTrackingSamePoint(*page->driverPoint(), moved); },
                        kContractorTrackingHangMs));
    // Gives any camera move queued by the tick its chance to run, so that the checks below would
    // notice it.
    settle();
    EXPECT_TRUE(contractorTrackingSamePoint(map->center(), looked)) << map->center().toString().toStdString();
    EXPECT_DOUBLE_EQ(map->zoom(), 15);
    TransportCarMarker *car = page->carMarker();
    ASSERT_NE(car, nullptr);
    EXPECT_DOUBLE_EQ(car->heading(), 180);
    // The car must stand at the new point as seen in the view the contractor dragged to, not in
    // the middle of the map.
    EXPECT_NEAR(QRectF(car->geometry()).center().x(), map->positionOf(moved).x(), 1.0);
    EXPECT_NEAR(QRectF(car->geometry()).center().y(), map->positionOf(moved).y(), 1.0);
    // The tick must leave a single car, not add a second one beside the old.
    EXPECT_EQ(contractorTrackingCars(map), 1);
}

TEST_F(ContractorDriverTrackingTest, ChoosingADriverEmptiesTheStudentsAtOnceThenShowsItsOwnAndItsPosition)
{
    addSecondDriver();
    setHome(u"st1"_s, 30.50, 47.77);
    setHome(u"st3"_s, 30.48, 47.75);
    setHome(u"st4"_s, 30.47, 47.74);
    storePosition(u"d-two"_s, 30.55, 47.82, 45, u"return"_s, true);
    ContractorDriverTrackingPage *page = open();
    // The page keeps the answer's order, st2 before st1. The parentheses around the list keep the
    // macro from splitting it at the comma.
    ASSERT_EQ(contractorTrackingStudentIds(page->students()), (QStringList{u"st2"_s, u"st1"_s}));

    int changes = 0;
    // Connected before the choice is made, so the end of the change cannot be missed.
    QObject::connect(page, &ContractorDriverTrackingPage::driverChangeFinished, page, [&] { ++changes; });
    choose(page, u"d-two"_s);
    // No event loop runs between the choice and this check, so the list must have been emptied
    // synchronously, before any answer for the new driver.
    EXPECT_TRUE(page->students().isEmpty()) << "the old driver's students go at once";
    EXPECT_TRUE(studentMarkers(page).isEmpty());
    ASSERT_TRUE(waitFor([&] { return changes == 1; }, kContractorTrackingHangMs));
    settle();

    EXPECT_EQ(page->selectedDriverId(), u"d-two"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingDriverName"_s), u"سائق ثان"_s);
    EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingDriverStatus"_s), u"رحلة العودة • آخر تحديث 07:05:06"_s);
    EXPECT_EQ(contractorTrackingStudentIds(page->students()), (QStringList{u"st3"_s, u"st4"_s}));
    // Choosing a driver does move the camera, unlike a polling tick: it now centres on d-two's
    // position.
    EXPECT_TRUE(contractorTrackingSamePoint(page->map()->center(), QGeoCoordinate(30.55, 47.82)));
    EXPECT_DOUBLE_EQ(page->map()->zoom(), 15);

    const QList<QWidget *> markers = studentMarkers(page);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers.at(0)->property("studentId").toString(), u"st3"_s);
    EXPECT_EQ(markers.at(0)->property("labelText").toString(), u"حسن"_s);
    // A long name is cut to the label's width with an ellipsis (three dots where the font has none).
    const QString cut = markers.at(1)->property("labelText").toString();
    EXPECT_TRUE(cut.startsWith(u"عبد الرحمن"_s)) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(u"…"_s) || cut.endsWith(u"..."_s)) << cut.toStdString();
    // Measures the cut text with the marker's own font family at the size and weight set here. The
    // limit of 108 pixels stays within the marker's width of 116.
    QFont font = markers.at(1)->font();
    font.setPointSizeF(10.5);
    font.setWeight(QFont::Black);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut), 108);
    ASSERT_NE(page->carMarker(), nullptr);
    EXPECT_DOUBLE_EQ(page->carMarker()->heading(), 45);
}

TEST_F(ContractorDriverTrackingTest, AStudentsAnswerForADriverNoLongerChosenIsDroppedAndTheNewOneLoaded)
{
    addSecondDriver();
    // Collects the student list at every studentsFinished, so an answer wrongly taken for d-one
    // would leave an extra entry even if d-two's replaced it later.
    QList<QStringList> shown;
    {
        // The first driver's students cannot be read while the lock holds.
        ContractorTrackingTableLock lock(u"norvo_local.transport_student_homes"_s);
        ASSERT_TRUE(lock.isHeld());
        // push() and not open(), because the first load cannot finish while the lock is held.
        ContractorDriverTrackingPage *page = push();
        QObject::connect(page, &ContractorDriverTrackingPage::studentsFinished, page,
                         [&] { shown << contractorTrackingStudentIds(page->students()); });
        // Both conditions are needed: the page is loading and a request is waiting in the
        // database. Only then is d-one's answer certainly outstanding when the driver changes.
        ASSERT_TRUE(waitFor([&] { return page->isLoadingStudents() && lockWaiters() > 0; }, kContractorTrackingHangMs));
        choose(page, u"d-two"_s);
        EXPECT_TRUE(page->students().isEmpty());
        lock.release();
        // The first load finishes only after the new driver's students are in, as the checks that
        // follow find them at once.
        ASSERT_TRUE(waitFor([&] { return firstLoads > 0; }, kContractorTrackingHangMs));
        EXPECT_EQ(page->selectedDriverId(), u"d-two"_s);
        EXPECT_EQ(contractorTrackingStudentIds(page->students()), (QStringList{u"st3"_s, u"st4"_s}));
        EXPECT_TRUE(page->isPolling());
    }
    EXPECT_EQ(shown, QList<QStringList>{(QStringList{u"st3"_s, u"st4"_s})}) << "d-one's answer was never shown";
}

TEST_F(ContractorDriverTrackingTest, ClosingTheScreenEndsItsPollingEvenWithARefreshOnTheWay)
{
    publish(kContractorTrackingDriverPoint.latitude(), kContractorTrackingDriverPoint.longitude(), 90, u"to_school"_s);
    // A QPointer turns null when its object is destroyed, which lets the test watch the page and
    // its timer go without touching freed memory.
    QPointer<ContractorDriverTrackingPage> page = open();
    ASSERT_TRUE(page->isPolling());
    QPointer<QTimer> timer = page->findChild<QTimer *>(u"contractorTrackingTimer"_s);
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 3000);

    // Taken after open(), so the first load is done and the request that gets stuck is one from
    // the polling.
    ContractorTrackingTableLock lock(u"norvo_local.transport_driver_locations"_s);
    ASSERT_TRUE(lock.isHeld());
    // A tick's request waits on the lock while the screen goes.
    ASSERT_TRUE(waitFor([&] { return page->isRefreshing() && lockWaiters() > 0; }, kContractorTrackingHangMs));
    window->pop();
    ASSERT_TRUE(waitFor([&] { return page.isNull(); }, kContractorTrackingHangMs));
    // The timer is a child of the page and goes with it, so no further tick can fire.
    EXPECT_TRUE(timer.isNull());
    // Released only after the page is gone, so that the waiting answer arrives with nobody left to
    // receive it.
    lock.release();
    // The late answer meets no screen; the session goes on.
    ASSERT_TRUE(waitFor([&] { return lockWaiters() == 0; }, kContractorTrackingHangMs));
    // A new request through the same session must still succeed and find d-one's single row;
    // settle() then delivers whatever is still queued.
    EXPECT_EQ(wait(TransportTrackingService::contractorDriverLocations(u"c-alpha"_s, kSchool)).size(), 1);
    settle();
}

// A failing first load: what the screen shows instead, and that it does not poll.
struct ContractorTrackingFailureCase
{
    const char *name;
    QString route;
    // Each case fills either this or barPrefix, and the test picks its branch by whether this one
    // is empty.
    QString errorText; // the body's text, when the drivers are missing
    QString barPrefix; // the bar's fixed phrase otherwise
};

void PrintTo(const ContractorTrackingFailureCase &c, std::ostream *os) { *os << c.name; }

class ContractorDriverTrackingFailures : public ContractorDriverTrackingTest,
                                         public ::testing::WithParamInterface<ContractorTrackingFailureCase> {};

TEST_P(ContractorDriverTrackingFailures, AFailedFirstLoadSaysSoAndDoesNotPoll)
{
    const ContractorTrackingFailureCase &c = GetParam();
    publish(kContractorTrackingDriverPoint.latitude(), kContractorTrackingDriverPoint.longitude(), 90, u"to_school"_s);
    // Set up after publishing and right before opening, so it is the page's first load that meets
    // the error.
    StandIn::failNext(c.route, 1, 500);
    ContractorDriverTrackingPage *page = open();
    EXPECT_FALSE(page->isPolling());
    // The timer must not exist at all, which is stricter than a timer that has been stopped.
    EXPECT_EQ(page->findChild<QTimer *>(u"contractorTrackingTimer"_s), nullptr);
    if (!c.errorText.isEmpty()) {
        // Only the fixed phrase is compared, since the error's own details follow it.
        EXPECT_TRUE(ContractorTrackingUi::shownText(page, u"contractorTrackingError"_s).startsWith(c.errorText))
            << ContractorTrackingUi::shownText(page, u"contractorTrackingError"_s).toStdString();
        EXPECT_EQ(ContractorTrackingUi::shownText(page, u"contractorTrackingEmpty"_s), QString()) << "a failure is no empty list";
        EXPECT_EQ(page->map(), nullptr);
    } else {
        // With the drivers loaded, a failure of the positions or of the students still leaves a
        // usable screen: the map is there, the first driver is selected, and the error goes to the
        // bar.
        ASSERT_NE(page->map(), nullptr);
        EXPECT_EQ(page->selectedDriverId(), kDriverId);
        EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(c.barPrefix))
            << NorvoSnackBar::currentText(page).toStdString();
    }
}

// The three routes are the parts of the first load. Only a failure of the drivers replaces the
// body; the other two are reported in the bar.
INSTANTIATE_TEST_SUITE_P(
    Routes, ContractorDriverTrackingFailures,
    ::testing::Values(ContractorTrackingFailureCase{"drivers", u"/rest/v1/rpc/norvo_transport_contractor_drivers_v2"_s,
                                          u"تعذر تحميل السائقين:\n"_s, {}},
                      ContractorTrackingFailureCase{"positions", u"/rest/v1/rpc/norvo_transport_contractor_driver_locations"_s,
                                          {}, u"تعذر تحميل مواقع السائقين: "_s},
                      ContractorTrackingFailureCase{"students", u"/rest/v1/rpc/norvo_transport_contractor_driver_students"_s,
                                          {}, u"تعذر تحميل طلاب السائق: "_s}),
    [](const ::testing::TestParamInfo<ContractorTrackingFailureCase> &info) { return std::string(info.param.name); });
