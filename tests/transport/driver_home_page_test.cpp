// The driver's home against the stand-in, offscreen, signed in as the real driver: what it reads of
// today's trip, the controls of each state of the day, the student events with their pushes and
// failures, the riders sheets, the cancel, and the near rule of the students' homes.
#include "test_position_feed.h"
#include "transport_student_fixture.h"
#include "wait_for.h"
#include "widget_input.h"

#include "map/norvo_tile_map.h"
#include "transport/driver_home_page.h"
#include "transport/transport_trip_service.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_wheel_guard.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// --- Today's trip as the screen reads the backend's answer

struct TripAnswerCase
{
    // Names the case in the test's suffix and in failure output, so it must be unique within the
    // suite and use only letters and digits.
    const char *name;
    QJsonObject answer;
    QString steps; // outbound started, outbound ended, return started, return ended as 0 and 1
    // Zero stands for a session number that is missing or is not a whole number, as the cases
    // below expect.
    int sessionNo;
    QStringList outbound; // "id=status" in key order
};

// GoogleTest finds this overload through the namespace of the argument, so it has to stay in the
// same namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TripAnswerCase &c, std::ostream *os) { *os << c.name; }

QStringList driverHomeStatusItems(const QHash<QString, QString> &statuses)
{
    // A QHash has no stable order, so the items are sorted before they are compared. With st2 = 7
    // and st1 = boarded the result is "st1=boarded", "st2=7", whatever order the hash gives.
    QStringList items;
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        items << it.key() + u'=' + it.value();
    items.sort();
    return items;
}

class DriverHomeTripAnswer : public ::testing::TestWithParam<TripAnswerCase> {};

TEST_P(DriverHomeTripAnswer, ReadsOnlyTrueFlagsWholeNumbersAndMaps)
{
    // The JSON goes through QVariantMap because that is what the parser takes. Each value keeps
    // its JSON type on the way, which the cases about text and number flags depend on.
    const TransportTripDay day = TransportTripDay::fromAnswer(GetParam().answer.toVariantMap());
    QString steps;
    // The order of the flags is the order of the digits in the expected text. A day with the
    // outbound leg started and ended and no return gives "1100".
    for (bool flag : {day.outboundStarted, day.outboundEnded, day.returnStarted, day.returnEnded})
        steps += flag ? u'1' : u'0';
    EXPECT_EQ(steps, GetParam().steps);
    EXPECT_EQ(day.sessionNo, GetParam().sessionNo);
    EXPECT_EQ(driverHomeStatusItems(day.outbound), GetParam().outbound);
}

// The cases fix how lenient the reader is for each kind of value. A session number counts as text
// or as a number, "3" giving 3, while a flag counts only as a JSON true, so "true" and 1 both
// leave a 0. Status values are turned into text, so 7 becomes "7", and a list in place of the map
// gives no statuses.
INSTANTIATE_TEST_SUITE_P(
    Answers, DriverHomeTripAnswer,
    ::testing::Values(
        TripAnswerCase{"SessionAsText", {{"sessionNo", "3"}, {"outboundStarted", true}}, u"1000"_s, 3, {}},
        TripAnswerCase{"SessionAsNumber", {{"sessionNo", 2}, {"outboundStarted", true}, {"outboundEnded", true}},
                       u"1100"_s, 2, {}},
        TripAnswerCase{"SessionNotAWholeNumber", {{"sessionNo", "x"}}, u"0000"_s, 0, {}},
        TripAnswerCase{"SessionMissing", {{"returnStarted", true}, {"returnEnded", true}}, u"0011"_s, 0, {}},
        TripAnswerCase{"FlagsAsTextDoNotCount", {{"outboundStarted", "true"}, {"outboundEnded", 1}}, u"0000"_s, 0, {}},
        TripAnswerCase{"OutboundAsAListIsEmpty", {{"outbound", QJsonArray{"st1", "boarded"}}}, u"0000"_s, 0, {}},
        TripAnswerCase{"OutboundValuesAsText",
                       {{"outbound", QJsonObject{{"st1", "boarded"}, {"st2", 7}}}}, u"0000"_s, 0,
                       {u"st1=boarded"_s, u"st2=7"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The screen

// The stand-in's school sch1 with driver d-one (st1 علي and st2 زينب linked, each with a home
// point and a student account), the driver signed in, and the home in a navigator window.
class DriverHomeTest : public TransportStudentFixture
{
protected:
    // Homes near Basra; the screen measures from positions it is given.
    static constexpr double kHomeLat = 30.5085;
    static constexpr double kHomeLng = 47.7804;

    void SetUp() override
    {
        // The base fixture comes first, since the SQL below adds homes for its students and the
        // sign-in further down uses its driver account.
        TransportStudentFixture::SetUp();
        runSql(u"INSERT INTO norvo_local.transport_student_homes (student_id, latitude, longitude) VALUES "
               "('st1', 30.5085, 47.7804), ('st2', 30.5185, 47.7904)"_s);
        // Every start of sharing gets a fix, far from the students' homes unless a test moves it.
        feed.install();
        // This point is more than ten kilometres from both homes, so a start of sharing gets a
        // position at once and still marks no card as near.
        feed.push(30.40, 47.70);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 1400);
        window->show();
        // The sign-in must come before the profile is read, because the profile asked for is that
        // of the signed-in account.
        signInAs(driver);
        const std::optional<QVariantMap> me = wait(AuthService::myProfile());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty profile.
        ASSERT_TRUE(me.has_value());
        profile = *me;
    }

    void TearDown() override
    {
        // The window goes first, while the feed is still installed, so that a screen with a
        // running position stream is gone before its feed is taken away.
        window.reset();
        // Dialogs are windows of their own and can outlive the navigator when a test stops early.
        // Closing them keeps them from being found by the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        feed.uninstall();
        TransportStudentFixture::TearDown();
    }

    // The home over a first page, once its students, photos and trip state are in.
    DriverHomePage *openHome(QVariantMap withProfile = {})
    {
        // The blank first page gives the home something to return to, so a test can pop it and
        // find a depth of 1. A second call in the same test would not add another blank page.
        if (window->depth() == 0)
            window->push(new QWidget);
        auto *page = new DriverHomePage(withProfile.isEmpty() ? profile : withProfile);
        // Names left by an earlier screen are dropped before the push. Otherwise an old "reload"
        // would satisfy the wait below before this page had loaded.
        finished.clear();
        // The connection is made before the page is pushed, so no finished operation is missed.
        // The page is also the context object, which ends the connection when the page is
        // destroyed.
        QObject::connect(page, &DriverHomePage::operationFinished, page,
                         [this](const QString &operation) { finished << operation; });
        window->push(page);
        // This has to be an EXPECT, since GoogleTest's fatal assertions can stand only in
        // functions that return void. The end of the push animation is awaited too, so that taps
        // do not land on a moving page.
        EXPECT_TRUE(waitFor([&] { return finished.contains(u"reload"_s) && !window->isAnimating(); }, 30000));
        EXPECT_TRUE(settled(page));
        return page;
    }

    // Nothing of the screen is still waiting for the backend.
    static bool settled(DriverHomePage *page)
    {
        // The wait covers the list, the trip state, a running leg operation and the pending events
        // of both students. A check made earlier could still see the state shown in advance of the
        // backend's answer.
        return waitFor([page] {
            return !page->isLoading() && !page->isTripStateLoading() && !page->isLegOperationRunning()
                   && !page->_studentEventBusy(u"st1"_s) && !page->_studentEventBusy(u"st2"_s);
        }, 30000);
    }

    // Taps the control and waits until its operation has ended and the screen has settled.
    void tapAndWait(DriverHomePage *page, QWidget *control, const QString &operation)
    {
        // A control that is not on screen arrives here as null, so the failure names the operation
        // and nothing is tapped.
        ASSERT_NE(control, nullptr) << operation.toStdString();
        // The ends are counted because one operation can finish several times in a test. The
        // return test ends "editReturn" four times, and a plain contains() would be satisfied by
        // the first of them.
        const qsizetype before = finished.count(operation);
        tap(control);
        ASSERT_TRUE(waitFor([&] { return finished.count(operation) > before; }, 30000)) << operation.toStdString();
        ASSERT_TRUE(settled(page));
    }

    // A shown control of the screen (cards and controls are rebuilt; the old ones wait hidden for
    // their deletion).
    template <typename T = QPushButton>
    static T *shown(QWidget *root, const QString &name)
    {
        if (!root)
            return nullptr;
        // Controls built at the last redraw are shown by their layout from the event queue.
        QCoreApplication::sendPostedEvents();
        // isVisibleTo() also looks at the parents between the control and the root. A button on a
        // card that has been replaced is therefore skipped through its hidden card, even if the
        // button itself was never hidden.
        for (T *w : root->findChildren<T *>(name)) {
            if (w->isVisibleTo(root))
                return w;
        }
        return nullptr;
    }

    static QVariantMap studentRow(DriverHomePage *page, const QString &studentId)
    {
        for (const QVariantMap &row : page->students()) {
            if (row.value(u"studentId"_s).toString() == studentId)
                return row;
        }
        // The failure is recorded without leaving the test, and the empty row that follows has no
        // student id.
        ADD_FAILURE() << "no row for " << studentId.toStdString();
        return {};
    }

    // The student cards shown now, in the list's order.
    static QList<QWidget *> cards(DriverHomePage *page)
    {
        QCoreApplication::sendPostedEvents();
        QList<QWidget *> shownCards;
        for (QWidget *w : page->findChildren<QWidget *>(u"driverStudentCard"_s)) {
            // Replaced cards keep their objectName until they are deleted, so without this filter
            // a redraw would make one student appear twice.
            if (!w->isHidden())
                shownCards << w;
        }
        return shownCards;
    }

    static QWidget *card(DriverHomePage *page, const QString &studentId)
    {
        for (QWidget *w : cards(page)) {
            // The student id is a dynamic property of the card. The objectName is the same for all
            // cards and cannot tell them apart.
            if (w->property("studentId") == studentId)
                return w;
        }
        return nullptr;
    }

    static QPushButton *cardButton(DriverHomePage *page, const QString &studentId, const QString &name)
    {
        QWidget *c = card(page, studentId);
        // A missing card and a missing button both give null, so a null result alone does not show
        // which of the two was absent.
        return c ? shown(c, name) : nullptr;
    }

    // The objectNames of the trip panel's shown buttons, in a fixed order.
    static QStringList panel(DriverHomePage *page)
    {
        QStringList names;
        // The result follows this list and not the layout, so expected lists must keep this order
        // as well. A new trip button has to be added here, or the panel checks will not notice it.
        for (const QString &name : {u"driverStartOutbound"_s, u"driverArriveSchool"_s, u"driverStartReturn"_s,
                                    u"driverEditReturn"_s, u"driverEndReturn"_s, u"driverNewTrip"_s,
                                    u"driverCancelTrip"_s, u"driverStopSharing"_s}) {
            if (shown(page, name))
                names << name;
        }
        return names;
    }

    QString snackText() const { return NorvoSnackBar::currentText(window.get()); }

    // The recorded pushes as "studentId:event", in their order.
    static QStringList pushed()
    {
        QStringList items;
        for (const QJsonValue &push : StandIn::pushes()) {
            // The student and the event sit under body.data of the recorded push. A push without
            // these fields would appear as ":" and break the comparison of the whole list.
            const QJsonObject data = push.toObject().value(u"body"_s).toObject().value(u"data"_s).toObject();
            items << data.value(u"studentId"_s).toString() + u':' + data.value(u"transportEvent"_s).toString();
        }
        return items;
    }

    static bool pushedCount(qsizetype count)
    {
        return waitFor([count] { return StandIn::pushes().size() >= count; }, 30000);
    }

    static QVariantMap todayOfDriver()
    {
        // Asks the backend directly, past the screen. Tests use it to tell a change that was
        // really stored from one that is only shown.
        return rpc(u"norvo_transport_trip_today"_s, {{u"p_school_id"_s, kSchool}, {u"p_driver_id"_s, kDriverId}}).toMap();
    }

    NorvoBottomSheet *waitForSheet(const QString &name)
    {
        NorvoBottomSheet *sheet = nullptr;
        EXPECT_TRUE(waitFor([&] {
            // The current sheet is looked up again on every poll, because the tap before it may
            // not have opened the sheet yet and another one may still be closing.
            sheet = NorvoBottomSheet::current(window.get());
            return sheet && sheet->content()->objectName() == name;
        })) << name.toStdString();
        return sheet;
    }

    static QToolButton *riderToggle(NorvoBottomSheet *sheet, const QString &studentId)
    {
        for (QWidget *row : sheet->content()->findChildren<QWidget *>(u"driverRiderRow"_s)) {
            // The toggle is null both when the student has no row and when the row has no toggle.
            // The second is the case of a student already dropped at home.
            if (row->property("studentId") == studentId)
                return row->findChild<QToolButton *>(u"driverRiderToggle"_s);
        }
        return nullptr;
    }

    static QStringList riderIds(NorvoBottomSheet *sheet)
    {
        QStringList ids;
        for (QWidget *row : sheet->content()->findChildren<QWidget *>(u"driverRiderRow"_s))
            ids << row->property("studentId").toString();
        return ids;
    }

    // Confirms the open riders sheet with its bottom button and waits for the operation.
    void confirmSheet(DriverHomePage *page, NorvoBottomSheet *sheet, const QString &button, const QString &operation)
    {
        ASSERT_NE(sheet, nullptr);
        // The button is searched inside the sheet's content and not in the page, since the sheet
        // belongs to the window. The wait then lasts until the page reports the operation's end,
        // not merely until the sheet closes.
        tapAndWait(page, sheet->content()->findChild<QPushButton *>(button), operation);
    }

    void tripEvent(const QString &student, const QString &event)
    {
        // Records the event through the service without touching the screen. It prepares a morning
        // that happened earlier, or changes the backend while an open screen still shows the old
        // status. The same display name is passed for each student.
        wait(TransportTripService::outboundStudentEvent(kDriverId, event, kSchool, student, u"الطالب"_s));
    }

    TestPositionFeed feed;
    std::unique_ptr<NorvoNavigator> window;
    QVariantMap profile;
    // Names of the operations the open page has ended, in the order they ended. openHome() empties
    // the list, so counts are per opened page.
    QStringList finished;
};

TEST_F(DriverHomeTest, ShowsTheDriverAndItsStudentsInOrderBeforeAnyTrip)
{
    DriverHomePage *page = openHome();
    auto *header = page->findChild<DovraneRoleHeader *>(u"driverHomeHeader"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->name(), u"سائق الخط"_s);
    EXPECT_EQ(header->roleTitle(), u"حساب سائق النقل"_s);
    EXPECT_EQ(header->description(), u"الطلاب المرتبطون بك: 2"_s);

    QStringList ids;
    QList<int> numbers;
    for (QWidget *w : cards(page)) {
        ids << w->property("studentId").toString();
        // The avatar's number is the student's place in the list, starting at 1, so two cards must
        // read 1 and 2 from top to bottom.
        numbers << w->findChild<TransportNumberedPhotoAvatar *>(u"driverStudentAvatar"_s)->number();
    }
    QStringList expectedIds;
    // The expected order comes from the page's own rows. The test thus requires the cards to
    // follow the loaded list, without fixing which student the backend puts first.
    for (const QVariantMap &row : page->students())
        expectedIds << row.value(u"studentId"_s).toString();
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(numbers, (QList<int>{1, 2}));
    EXPECT_EQ(panel(page), QStringList{u"driverStartOutbound"_s});
    EXPECT_TRUE(shown(page, u"driverStartOutbound"_s)->isEnabled());
    EXPECT_EQ(shown<QLabel>(page, u"driverSharingNote"_s), nullptr);
    // Without a position nobody is near: the cards show grade and section.
    EXPECT_EQ(shown<QLabel>(card(page, u"st1"_s), u"driverStudentSubtitle"_s)->text(), u"الأول - أ"_s);
}

// The map box stands between the students and the trip buttons: the wheel scrolls the home past it
// down to the start button, and zooms the map only once it has been clicked.
TEST_F(DriverHomeTest, TheWheelOverTheMapScrollsTheHomeDownToTheStartButton)
{
    NorvoWheelGuard::install(); // as the app's start-up does
    // The window is half as high as in the other tests, so the home is taller than its view and
    // has something to scroll.
    window->resize(900, 700);
    DriverHomePage *page = openHome();
    auto *scroll = page->findChild<QScrollArea *>(u"driverHomeScroll"_s);
    auto *map = page->findChild<NorvoTileMap *>();
    QPushButton *start = shown(page, u"driverStartOutbound"_s);
    ASSERT_TRUE(scroll && map && start);
    // The scroll range exists only once the layout has run. Without this wait the button could
    // count as in view, or the wheel have no effect, for the wrong reason.
    ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    const double zoom = map->zoom();
    // Qt counts wheel angles in eighths of a degree, so 120 is one notch of a usual mouse, and a
    // negative value scrolls down. sendEvent() delivers the event before it returns, so the effect
    // can be checked at once.
    const auto turn = [&](int angle) {
        const QPointF at = QRectF(map->rect()).center();
        QWheelEvent event(at, map->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(map, &event);
    };
    const auto startInView = [&] {
        // The button's rectangle is mapped into the viewport's coordinates and must lie in it
        // completely. A button that is half visible does not count.
        const QRect place(start->mapTo(scroll->viewport(), QPoint()), start->size());
        return scroll->viewport()->rect().contains(place);
    };
    // The bound of 30 notches turns a wheel that does not scroll the home into a failed check
    // instead of an endless loop.
    for (int i = 0; i < 30 && !startInView(); ++i)
        turn(-120);
    EXPECT_TRUE(startInView());
    EXPECT_DOUBLE_EQ(map->zoom(), zoom);

    // Focus given with the mouse reason stands in for a click on the map. From then on the same
    // wheel event must zoom the map and leave the scroll position alone.
    map->setFocus(Qt::MouseFocusReason);
    const int scrolled = scroll->verticalScrollBar()->value();
    turn(120);
    EXPECT_GT(map->zoom(), zoom);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
}

TEST_F(DriverHomeTest, ADriverWithoutStudentsSeesTheEmptyCardAndCannotStart)
{
    const TransportAccount two = makeAccount(u"dr_two"_s, {{u"role"_s, u"driver"_s},
                              {u"fullName"_s, u"سائق ثان"_s},
                              {u"driverId"_s, u"d-two"_s},
                              {u"contractorId"_s, u"c-alpha"_s},
                              {u"schoolId"_s, kSchool},
                              {u"isActive"_s, true}});
    // The driver needs a document as well as an account, tied together by the uid and the driver
    // id. No student is linked to it, which is what makes the list empty.
    StandIn::seedDocument(u"transport_drivers"_s, u"d-two"_s,
                          {{u"driverId"_s, u"d-two"_s}, {u"schoolId"_s, kSchool}, {u"contractorId"_s, u"c-alpha"_s},
                           {u"fullName"_s, u"سائق ثان"_s}, {u"uid"_s, two.uid}, {u"isActive"_s, true}});
    signInAs(two);
    const std::optional<QVariantMap> me = wait(AuthService::myProfile());
    ASSERT_TRUE(me.has_value());
    // The profile of the second driver is passed explicitly, because the fixture's own still
    // belongs to the driver signed in during SetUp.
    DriverHomePage *page = openHome(*me);
    EXPECT_TRUE(page->students().isEmpty());
    // An empty list must not come from a failed load, so the error label has to be absent.
    // GoogleTest evaluates the streamed message only when the check fails, and then the label
    // exists and its text can be read.
    EXPECT_EQ(shown<QLabel>(page, u"driverHomeError"_s), nullptr) << shown<QLabel>(page, u"driverHomeError"_s)->text().toStdString();
    EXPECT_NE(shown<QWidget>(page, u"driverHomeNoStudents"_s), nullptr);
    EXPECT_EQ(card(page, u"st1"_s), nullptr);
    ASSERT_NE(shown(page, u"driverStartOutbound"_s), nullptr);
    // The start button stays on the panel but is disabled, so its presence and its state are
    // checked separately.
    EXPECT_FALSE(shown(page, u"driverStartOutbound"_s)->isEnabled());
    EXPECT_EQ(page->findChild<DovraneRoleHeader *>(u"driverHomeHeader"_s)->description(), u"الطلاب المرتبطون بك: 0"_s);
}

TEST_F(DriverHomeTest, AFailedLoadShowsItsErrorAndARefreshLoadsAgain)
{
    // A trip is already running on the backend before the screen opens. That gives meaning to the
    // later check that the failed load showed no started trip, and gives the refresh a state to
    // bring in.
    wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
    // One POST to this procedure is answered with status 500 and the next goes through again, so
    // the refresh below can succeed without further setup.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_driver_students"_s, 1, 500, "POST");
    DriverHomePage *page = openHome();
    QLabel *error = shown<QLabel>(page, u"driverHomeError"_s);
    ASSERT_NE(error, nullptr);
    // Only the fixed start of the text is compared, since the cause of the failure follows it
    // after the line break.
    EXPECT_TRUE(error->text().startsWith(u"تعذر تحميل الطلاب:\n"_s)) << error->text().toStdString();
    EXPECT_EQ(card(page, u"st1"_s), nullptr);
    EXPECT_FALSE(page->tripDay().outboundStarted) << "no trip state before the students came";

    const qsizetype before = finished.count(u"reload"_s);
    // The refresh ends in another "reload", so the wait needs a count higher than the one left by
    // openHome().
    tap(page->findChild<QToolButton *>(u"driverHomeRefresh"_s));
    ASSERT_TRUE(waitFor([&] { return finished.count(u"reload"_s) > before; }, 30000));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(shown<QLabel>(page, u"driverHomeError"_s), nullptr);
    EXPECT_EQ(cards(page).size(), 2);
    EXPECT_TRUE(page->tripDay().outboundStarted);
    // The trip runs but this screen has not started sharing, so the button to stop sharing is
    // missing from the panel.
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s}));
}

TEST_F(DriverHomeTest, TheOutboundLegRecordsEachStudentPushesOnceAndArrivesOnlyWhenAllAreDone)
{
    DriverHomePage *page = openHome();
    tapAndWait(page, shown(page, u"driverStartOutbound"_s), u"startOutbound"_s);
    EXPECT_TRUE(page->tripDay().outboundStarted);
    EXPECT_EQ(page->tripDay().sessionNo, 1);
    EXPECT_EQ(todayOfDriver().value(u"outboundStarted"_s), true);
    EXPECT_EQ(snackText(), u"بدأت مشاركة الموقع لرحلة الذهاب."_s);
    EXPECT_TRUE(page->isSharing());
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s, u"driverStopSharing"_s}));
    EXPECT_NE(shown<QLabel>(page, u"driverArriveHint"_s), nullptr);
    // The permission is a property of the button and not its enabled state. The button stays
    // tappable while students are open, so that a tap can answer with the reason.
    EXPECT_FALSE(shown(page, u"driverArriveSchool"_s)->property("arrivalAllowed").toBool());

    // "boarded" is offered only after "arrived"; asked for directly it is refused here.
    ASSERT_EQ(cardButton(page, u"st1"_s, u"driverBoarded"_s), nullptr);
    // No button offers this step, so the page's method is called directly to reach its own check.
    // The refusal must leave nothing on the backend, which is checked two lines below.
    wait(page->_setOutboundStudentEvent(studentRow(page, u"st1"_s), u"boarded"_s));
    EXPECT_EQ(snackText(), u"سجّل وصلت للطالب أولًا، ثم ركب الطالب."_s);
    EXPECT_FALSE(todayOfDriver().value(u"outbound"_s).toMap().contains(u"st1"_s));

    tapAndWait(page, cardButton(page, u"st1"_s, u"driverArrived"_s), u"studentEvent"_s);
    EXPECT_EQ(page->outboundStatusOf(u"st1"_s), u"arrived"_s);
    // Sending a push is not part of what tapAndWait() waits for, so the recorded push is awaited
    // before the list is compared.
    ASSERT_TRUE(pushedCount(1));
    EXPECT_EQ(pushed(), QStringList{u"st1:driver_at_home"_s});
    tapAndWait(page, cardButton(page, u"st1"_s, u"driverBoarded"_s), u"studentEvent"_s);
    EXPECT_NE(shown<QWidget>(card(page, u"st1"_s), u"driverBoardedChip"_s), nullptr);

    // One student still waiting: the arrival stays in the default colour and is refused.
    EXPECT_FALSE(shown(page, u"driverArriveSchool"_s)->property("arrivalAllowed").toBool());
    // st1 has boarded and st2 has no status yet. The tap still ends the operation, with a message
    // and without storing an end of the leg.
    tapAndWait(page, shown(page, u"driverArriveSchool"_s), u"arriveSchool"_s);
    EXPECT_EQ(snackText(), u"حدد كل طالب: ركب أو غائب، وبعدها أكد الوصول إلى المدرسة."_s);
    EXPECT_FALSE(todayOfDriver().value(u"outboundEnded"_s).toBool());

    // Absent, taken back, absent again: one push of the absence.
    tapAndWait(page, cardButton(page, u"st2"_s, u"driverAbsent"_s), u"studentEvent"_s);
    ASSERT_TRUE(pushedCount(2));
    // Taking the absence back leads to "arrived" even though st2 was never marked as arrived in
    // this test. The student can then board at once, but still holds up the arrival at school
    // until a final status is set.
    tapAndWait(page, cardButton(page, u"st2"_s, u"driverUndoAbsent"_s), u"undoAbsent"_s);
    EXPECT_EQ(snackText(), u"تم التراجع عن غياب زينب"_s);
    EXPECT_EQ(page->outboundStatusOf(u"st2"_s), u"arrived"_s);
    EXPECT_FALSE(shown(page, u"driverArriveSchool"_s)->property("arrivalAllowed").toBool()) << "one still arrived";
    // The absence is stored a second time but its push is not repeated. The total stays at two
    // here, and the arrival at school brings it to three.
    tapAndWait(page, cardButton(page, u"st2"_s, u"driverAbsent"_s), u"studentEvent"_s);
    EXPECT_EQ(page->outboundStatusOf(u"st2"_s), u"absent"_s);
    EXPECT_EQ(todayOfDriver().value(u"outbound"_s).toMap().value(u"st2"_s), u"absent"_s);

    // Everyone boarded or absent: the arrival turns blue and goes through.
    ASSERT_TRUE(shown(page, u"driverArriveSchool"_s)->property("arrivalAllowed").toBool());
    tapAndWait(page, shown(page, u"driverArriveSchool"_s), u"arriveSchool"_s);
    EXPECT_EQ(snackText(), u"تم تسجيل الوصول إلى المدرسة وإشعار الطلاب الذين ركبوا."_s);
    EXPECT_TRUE(page->tripDay().outboundEnded);
    EXPECT_FALSE(page->isSharing()) << "the arrival ends the sharing";
    EXPECT_EQ(panel(page), (QStringList{u"driverStartReturn"_s, u"driverCancelTrip"_s}));
    // The three pushes are the arrival at st1's home, the first absence of st2 and the arrival at
    // school for st1. A repeated absence or a school push to st2 would break the list compared
    // next.
    ASSERT_TRUE(pushedCount(3));
    // The arrival at school went to the boarded student only, and the absence went out once.
    EXPECT_EQ(pushed(), (QStringList{u"st1:driver_at_home"_s, u"st2:outbound_absent"_s, u"st1:arrived_school"_s}));
}

TEST_F(DriverHomeTest, ReopenedAtSchoolTheReturnLegRunsThroughTheRidersSheetsToTheNextTrip)
{
    // The morning happened on an earlier screen: st1 boarded, st2 absent, arrived at school.
    wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
    // These service calls record no pushes of their own. The first push in the list further down
    // is therefore the one sent by the screen when the return starts.
    tripEvent(u"st1"_s, u"arrived"_s);
    tripEvent(u"st1"_s, u"boarded"_s);
    tripEvent(u"st2"_s, u"absent"_s);
    wait(TransportTripService::arriveSchool(kDriverId, kSchool));

    DriverHomePage *page = openHome();
    EXPECT_FALSE(page->isSharing());
    EXPECT_EQ(panel(page), (QStringList{u"driverStartReturn"_s, u"driverCancelTrip"_s}));

    // The absent student takes no part in the return.
    tap(shown(page, u"driverStartReturn"_s));
    NorvoBottomSheet *sheet = waitForSheet(u"driverRidersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(riderIds(sheet), QStringList{u"st1"_s});
    // The remaining student is preselected as riding, so confirming the sheet unchanged starts the
    // return with that student on board.
    EXPECT_TRUE(riderToggle(sheet, u"st1"_s)->property("riding").toBool());
    confirmSheet(page, sheet, u"driverRidersConfirm"_s, u"startReturn"_s);
    EXPECT_TRUE(page->tripDay().returnStarted);
    EXPECT_EQ(snackText(), u"بدأت مشاركة الموقع لرحلة العودة."_s);
    EXPECT_EQ(page->tripType(), u"return"_s);
    EXPECT_EQ(panel(page), (QStringList{u"driverEditReturn"_s, u"driverEndReturn"_s, u"driverCancelTrip"_s,
                                        u"driverStopSharing"_s}));
    EXPECT_NE(cardButton(page, u"st1"_s, u"driverDelivered"_s), nullptr);
    EXPECT_EQ(shown<QWidget>(card(page, u"st2"_s), u"driverReturnControls"_s), nullptr);
    ASSERT_TRUE(pushedCount(1));
    EXPECT_EQ(pushed(), QStringList{u"st1:boarded_return"_s});

    // Not ended while a rider is still on board.
    tapAndWait(page, shown(page, u"driverEndReturn"_s), u"endReturn"_s);
    // With st1 still riding the backend must not receive the end of the return. The operation
    // finishes all the same, which is what the wait in tapAndWait() relies on.
    EXPECT_EQ(snackText(), u"باقي طلاب راكبين. سجل نزولهم أولًا ثم أنهِ الرحلة."_s);
    EXPECT_FALSE(todayOfDriver().value(u"returnEnded"_s).toBool());

    // An edit pushes only to a student newly not riding; saving the same choice again pushes nothing.
    tap(shown(page, u"driverEditReturn"_s));
    sheet = waitForSheet(u"driverEditRidersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The tap only changes the choice inside the sheet. The page's status follows after the save.
    tap(riderToggle(sheet, u"st1"_s));
    EXPECT_FALSE(riderToggle(sheet, u"st1"_s)->property("riding").toBool());
    confirmSheet(page, sheet, u"driverEditRidersSave"_s, u"editReturn"_s);
    EXPECT_EQ(snackText(), u"تم تعديل طلاب رحلة العودة"_s);
    EXPECT_EQ(page->returnStatusOf(u"st1"_s), u"not_boarded"_s);
    EXPECT_NE(shown<QWidget>(card(page, u"st1"_s), u"driverNotBoardedChip"_s), nullptr);
    ASSERT_TRUE(pushedCount(2));
    tap(shown(page, u"driverEditReturn"_s));
    sheet = waitForSheet(u"driverEditRidersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The sheet opens with the saved choice and not with a fresh preselection. Saving it as it
    // stands leaves the status at "not_boarded" and adds no push.
    EXPECT_FALSE(riderToggle(sheet, u"st1"_s)->property("riding").toBool());
    confirmSheet(page, sheet, u"driverEditRidersSave"_s, u"editReturn"_s);

    // Back to riding, dropped at home, and the day ends.
    tap(shown(page, u"driverEditReturn"_s));
    sheet = waitForSheet(u"driverEditRidersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The toggle goes from not riding back to riding. This change sends no push either, so the
    // drop at home that follows brings the total from two to three.
    tap(riderToggle(sheet, u"st1"_s));
    confirmSheet(page, sheet, u"driverEditRidersSave"_s, u"editReturn"_s);
    tapAndWait(page, cardButton(page, u"st1"_s, u"driverDelivered"_s), u"delivered"_s);
    EXPECT_EQ(page->returnStatusOf(u"st1"_s), u"delivered"_s);
    ASSERT_TRUE(pushedCount(3));
    EXPECT_EQ(pushed(), (QStringList{u"st1:boarded_return"_s, u"st1:return_not_boarded"_s, u"st1:delivered_home"_s}));

    // A student dropped at home cannot be changed by an edit.
    tap(shown(page, u"driverEditReturn"_s));
    sheet = waitForSheet(u"driverEditRidersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(riderToggle(sheet, u"st1"_s), nullptr);
    // Closing the sheet without saving still counts as an end of the operation. Three saves and
    // this close make four, and waiting for the fourth keeps the next tap from meeting a sheet
    // that is still open.
    sheet->close();
    ASSERT_TRUE(waitFor([&] { return finished.count(u"editReturn"_s) == 4; }));

    tapAndWait(page, shown(page, u"driverEndReturn"_s), u"endReturn"_s);
    EXPECT_EQ(snackText(), u"تم إنهاء رحلة العودة."_s);
    EXPECT_TRUE(page->tripDay().returnEnded);
    EXPECT_FALSE(page->isSharing()) << "the end of the return ends the sharing";
    EXPECT_EQ(panel(page), QStringList{u"driverNewTrip"_s});
    EXPECT_NE(shown<QWidget>(page, u"driverTripComplete"_s), nullptr);
    // The finished trip was number 1, so the button announces number 2. The start below must then
    // get exactly that number from the backend.
    EXPECT_EQ(shown(page, u"driverNewTrip"_s)->text(), u"بدء رحلة جديدة • التالية 2"_s);

    // A new trip calls the start procedure again and gets the next number.
    tapAndWait(page, shown(page, u"driverNewTrip"_s), u"startOutbound"_s);
    EXPECT_EQ(page->tripDay().sessionNo, 2);
    EXPECT_TRUE(page->tripDay().outboundStarted);
    EXPECT_FALSE(page->tripDay().outboundEnded);
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s, u"driverStopSharing"_s}));
    // The statuses belong to one trip. st1, delivered at the end of trip 1, begins trip 2 as
    // waiting again.
    EXPECT_EQ(page->outboundStatusOf(u"st1"_s), u"waiting"_s);
}

TEST_F(DriverHomeTest, EveryoneAbsentInTheMorningLeavesNoReturnToStart)
{
    wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
    tripEvent(u"st1"_s, u"absent"_s);
    tripEvent(u"st2"_s, u"absent"_s);
    wait(TransportTripService::arriveSchool(kDriverId, kSchool));
    DriverHomePage *page = openHome();
    // Everyone was absent in the morning: no return today.
    tapAndWait(page, shown(page, u"driverStartReturn"_s), u"startReturn"_s);
    EXPECT_EQ(snackText(), u"لا يوجد طلاب لرحلة العودة اليوم."_s);
    // The refusal comes before any sheet is opened, since a sheet without riders would have
    // nothing to confirm.
    EXPECT_EQ(NorvoBottomSheet::current(window.get()), nullptr);
    EXPECT_FALSE(todayOfDriver().value(u"returnStarted"_s).toBool());
}

struct DriverEventFailureCase
{
    const char *name;
    bool divergedBackend; // the backend no longer holds the arrival the screen shows
    QString message;      // the bar's text or its start
};

void PrintTo(const DriverEventFailureCase &c, std::ostream *os) { *os << c.name; }

// Combines the driver's fixture with a parameter, so these cases get the same window, sign-in and
// feed as the plain tests.
class DriverHomeEventFailure : public DriverHomeTest, public ::testing::WithParamInterface<DriverEventFailureCase> {};

TEST_P(DriverHomeEventFailure, PutsThePreviousStatusBackAndSaysWhy)
{
    wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
    tripEvent(u"st1"_s, u"arrived"_s);
    DriverHomePage *page = openHome();
    ASSERT_EQ(page->outboundStatusOf(u"st1"_s), u"arrived"_s);
    // The two cases fail in different ways. In one the backend already holds "absent" while the
    // screen still shows "arrived" and offers boarding, so the request breaks the backend's order
    // of steps. In the other the request is valid and is answered with status 500.
    if (GetParam().divergedBackend)
        tripEvent(u"st1"_s, u"absent"_s); // from elsewhere, behind the screen's back
    else
        StandIn::failNext(u"/rest/v1/rpc/norvo_transport_trip_outbound_event"_s, 1, 500, "POST");

    tapAndWait(page, cardButton(page, u"st1"_s, u"driverBoarded"_s), u"studentEvent"_s);
    EXPECT_TRUE(snackText().startsWith(GetParam().message)) << snackText().toStdString();
    // The screen goes back to the status it showed before the tap, and this also holds when the
    // backend has moved on to "absent". The button has to be usable again, so that the driver can
    // try once more.
    EXPECT_EQ(page->outboundStatusOf(u"st1"_s), u"arrived"_s);
    EXPECT_NE(cardButton(page, u"st1"_s, u"driverBoarded"_s), nullptr);
    EXPECT_TRUE(cardButton(page, u"st1"_s, u"driverBoarded"_s)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DriverHomeEventFailure,
    ::testing::Values(DriverEventFailureCase{"BackendFails", false, u"تعذر تحديث حالة علي: "_s},
                      DriverEventFailureCase{"ArrivalMissingOnTheBackend", true,
                                             u"يجب تسجيل وصلت للطالب أولًا ثم الضغط على ركب الطالب."_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverHomeTest, ACancelRefusedByTheBackendKeepsTheTripAndAnAcceptedOneClearsIt)
{
    wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
    tripEvent(u"st1"_s, u"arrived"_s);
    DriverHomePage *page = openHome();
    // Opens the cancel dialog from the panel, answers it with the given button and waits for the
    // operation's end. The end is reported for a declined dialog as well, so all three uses can
    // share the same wait.
    const auto cancelWith = [&](const QString &button) {
        const qsizetype before = finished.count(u"cancelTrip"_s);
        tap(shown(page, u"driverCancelTrip"_s));
        QDialog *dialog = nullptr;
        // The dialog is a window of its own, so it is looked up by name among the open dialogs and
        // not under the page. The pointer is set inside the condition and used after the wait.
        ASSERT_TRUE(waitFor([&] { return (dialog = NorvoDialogs::findOpen(u"driverCancelTripDialog"_s)) != nullptr; }));
        tap(dialog->findChild<QPushButton *>(button));
        ASSERT_TRUE(waitFor([&] { return finished.count(u"cancelTrip"_s) > before; }, 30000));
        ASSERT_TRUE(settled(page));
    };

    cancelWith(u"driverCancelTripBack"_s);
    EXPECT_TRUE(todayOfDriver().value(u"outboundStarted"_s).toBool());

    // The failure is armed only after the declined attempt, and it is used up by the next request.
    // The third attempt then reaches the real procedure without a new setup.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_trip_cancel"_s, 1, 500, "POST");
    cancelWith(u"driverCancelTripConfirm"_s);
    EXPECT_TRUE(snackText().startsWith(u"تعذر إلغاء الرحلة: "_s)) << snackText().toStdString();
    EXPECT_TRUE(page->tripDay().outboundStarted);
    EXPECT_EQ(page->outboundStatusOf(u"st1"_s), u"arrived"_s);
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s}));

    cancelWith(u"driverCancelTripConfirm"_s);
    EXPECT_EQ(snackText(), u"تم إلغاء الرحلة وإيقاف التتبع."_s);
    EXPECT_FALSE(page->tripDay().outboundStarted);
    // After the accepted cancel the statuses are cleared together with the started flag. Had they
    // stayed, a later trip could show st1 as already arrived.
    EXPECT_TRUE(page->tripDay().outbound.isEmpty());
    EXPECT_EQ(panel(page), QStringList{u"driverStartOutbound"_s});
    EXPECT_FALSE(todayOfDriver().value(u"outboundStarted"_s).toBool());
}

// --- Position sharing, over positions fed to the screen as a receiver gives them

// A source that answers every start and request with one error, as a receiver that went away.
class DriverHomeFailingSource : public QNmeaPositionInfoSource
{
public:
    // The NMEA source is the base because it already implements the rest of Qt's abstract position
    // source. No device is set, so it has no positions to give.
    explicit DriverHomeFailingSource(QObject *parent) : QNmeaPositionInfoSource(RealTimeMode, parent) {}
    void startUpdates() override { setError(QGeoPositionInfoSource::ClosedError); }
    void requestUpdate(int) override { setError(QGeoPositionInfoSource::ClosedError); }
};

// A point the given metres north of another.
QGeoCoordinate driverHomeNorthOf(const QGeoCoordinate &from, double metres)
{
    // The way north along a meridian is the radius times the angle, so metres divided by the
    // radius give radians. 100 m comes to about 0.0009 degrees of latitude. The radius is the one
    // from NorvoLocation, so the result agrees with the distances the tests compare.
    return QGeoCoordinate(from.latitude() + qRadiansToDegrees(metres / NorvoLocation::kEarthRadiusMetres),
                          from.longitude());
}

class DriverHomeSharingTest : public DriverHomeTest
{
protected:
    // The home with the trip to school running and the published positions recorded.
    DriverHomePage *openWithTripRunning()
    {
        // The trip is started through the service before the page opens, so the page finds a
        // running leg that it did not start itself.
        wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
        DriverHomePage *page = openHome();
        // Each attempt to publish is recorded with its outcome, refused ones included. The
        // recording begins after the page has loaded.
        QObject::connect(page, &DriverHomePage::positionPublished, page, [this](double lat, double lng, bool ok) {
            published.append({QGeoCoordinate(lat, lng), ok});
        });
        return page;
    }

    // The driver's position row as the backend keeps it: "lat,lng,active" or empty.
    static QString storedPosition()
    {
        return sqlText(u"SELECT latitude || ',' || longitude || ',' || is_active"
                       " FROM norvo_local.transport_driver_locations WHERE driver_id = 'd-one'"_s);
    }

    static bool samePoint(const QGeoCoordinate &a, const QGeoCoordinate &b)
    {
        // One metre absorbs the rounding of the coordinates and is still far below the 10 m hop,
        // the shortest distance the tests need to tell apart.
        return NorvoLocation::groundDistance(a, b) < 1;
    }

    struct Publication
    {
        QGeoCoordinate point;
        bool ok;
    };

    QList<Publication> published;
};

TEST_F(DriverHomeSharingTest, AReopenedLegSharesOnlyWhenStartedThenSendsTheFirstFixAndMovesOf20Metres)
{
    DriverHomePage *page = openWithTripRunning();
    // Reopened in the middle of the leg: its controls, and no sharing until it is started.
    EXPECT_FALSE(page->isSharing());
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s}));
    // No row at all, rather than an inactive one, shows that opening the page published nothing.
    EXPECT_EQ(storedPosition(), QString());

    const QGeoCoordinate origin(30.5085, 47.7804);
    // The fix is pushed before sharing starts, so the first publication is at the student's home
    // and not at the distant point from SetUp.
    feed.push(origin.latitude(), origin.longitude());
    // The trip runs already: starting it again only starts the sharing.
    wait(page->_startOutboundTrip());
    ASSERT_TRUE(page->isSharing()) << snackText().toStdString();
    EXPECT_EQ(snackText(), u"بدأت مشاركة الموقع لرحلة الذهاب."_s);
    EXPECT_EQ(page->tripType(), u"to_school"_s);
    // The session number is still 1, which shows that the second start did not open a new trip.
    EXPECT_EQ(page->tripDay().sessionNo, 1);
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s, u"driverStopSharing"_s}));
    EXPECT_NE(shown<QLabel>(page, u"driverSharingNote"_s), nullptr);
    ASSERT_FALSE(published.isEmpty());
    EXPECT_TRUE(samePoint(published.first().point, origin));
    EXPECT_TRUE(storedPosition().endsWith(u",true"_s)) << storedPosition().toStdString();

    // 10 m is not a move; 30 m from the last reported fix is.
    const qsizetype before = published.size();
    const QGeoCoordinate shortHop = driverHomeNorthOf(origin, 10);
    // The distance is measured from the last reported fix. The 10 m hop is not reported, so this
    // point counts as 30 m from the origin and passes the limit of 20 m.
    const QGeoCoordinate move = driverHomeNorthOf(origin, 30);
    feed.push(shortHop.latitude(), shortHop.longitude());
    feed.push(move.latitude(), move.longitude());
    ASSERT_TRUE(waitFor([&] {
        return !published.isEmpty() && samePoint(published.last().point, move);
    }, 30000));
    // Checks every publication, not just the last, because a hop sent by mistake would be covered
    // by the move that follows it.
    for (qsizetype i = 0; i < published.size(); ++i) {
        EXPECT_TRUE(published.at(i).ok);
        EXPECT_FALSE(samePoint(published.at(i).point, shortHop)) << "publication " << i;
        if (i < before)
            EXPECT_TRUE(samePoint(published.at(i).point, origin)) << "publication " << i;
    }
    EXPECT_TRUE(samePoint(page->currentPosition()->coordinate, move));

    // A refused publication while streaming is dropped; the next move goes out.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_driver_location_update"_s, 1, 500, "POST");
    const QGeoCoordinate refused = driverHomeNorthOf(origin, 60);
    // The steps of 60 m and 90 m are each 30 m beyond the one before, so both pass the limit of 20
    // m whether or not the refused point counts as the last fix.
    const QGeoCoordinate after = driverHomeNorthOf(origin, 90);
    feed.push(refused.latitude(), refused.longitude());
    ASSERT_TRUE(waitFor([&] { return !published.isEmpty() && samePoint(published.last().point, refused); }, 30000));
    // The refused point is still announced, with its outcome set to false. Sharing goes on, unlike
    // at the start, where a refused first publication keeps sharing off.
    EXPECT_FALSE(published.last().ok);
    feed.push(after.latitude(), after.longitude());
    ASSERT_TRUE(waitFor([&] { return !published.isEmpty() && samePoint(published.last().point, after); }, 30000));
    EXPECT_TRUE(published.last().ok);
    EXPECT_TRUE(page->isSharing());

    // A second start opens no second stream.
    const int sources = feed.sourcesMade();
    wait(page->_startLocationSharing(u"to_school"_s));
    EXPECT_EQ(snackText(), u"مشاركة الموقع مفعّلة حاليًا."_s);
    EXPECT_EQ(feed.sourcesMade(), sources);

    // The stop ends sharing here even when the backend cannot be told.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_driver_location_stop"_s, 1, 500, "POST");
    tapAndWait(page, shown(page, u"driverStopSharing"_s), u"stopSharing"_s);
    EXPECT_EQ(snackText(), u"تم إيقاف مشاركة الموقع."_s);
    EXPECT_FALSE(page->isSharing());
    EXPECT_FALSE(page->hasPositionStream());
    EXPECT_TRUE(page->tripType().isEmpty());
    EXPECT_EQ(panel(page), (QStringList{u"driverArriveSchool"_s, u"driverCancelTrip"_s}));
    // The row still says active because the stop request failed. The page has nevertheless dropped
    // its stream and its trip type, so its own state does not depend on the answer.
    EXPECT_TRUE(storedPosition().endsWith(u",true"_s)) << "the failed stop left the backend as it was";
}

TEST_F(DriverHomeSharingTest, ClosingTheScreenEndsTheStreamWithoutTellingTheBackend)
{
    DriverHomePage *page = openWithTripRunning();
    feed.push(30.5085, 47.7804);
    wait(page->_startLocationSharing(u"to_school"_s));
    ASSERT_TRUE(page->isSharing());
    // Both a living source and a stored position are needed before the page is closed. Without
    // them the checks below would prove nothing about a stream that ended.
    ASSERT_TRUE(waitFor([&] { return feed.sourcesAlive() > 0 && !storedPosition().isEmpty(); }));

    window->pop();
    // The depth of 1 is the blank page that openHome() put under the home.
    ASSERT_TRUE(waitFor([&] { return !window->isAnimating() && window->depth() == 1; }));
    ASSERT_TRUE(waitFor([&] { return feed.sourcesAlive() == 0; })) << "the stream's source is gone";
    // Closing the page sends no stop, so the backend still holds the last position as active.
    EXPECT_TRUE(storedPosition().endsWith(u",true"_s)) << storedPosition().toStdString();
}

struct SharingRefusalCase
{
    const char *name;
    std::function<void()> arrange; // after the feed is installed and a fix pushed
    QString message;               // the bar, or its start
    int requests;                  // permission requests made
};

void PrintTo(const SharingRefusalCase &c, std::ostream *os) { *os << c.name; }

// The permission requests the screen made.
int driverHomeRequests = 0;

void driverHomeAnswers(bool service, NorvoLocationPermission check, NorvoLocationPermission request)
{
    NorvoLocation::PermissionHandler handler;
    // The answers are captured by value, because the handler is kept and called after this
    // function has returned.
    handler.serviceEnabled = [service] { return service; };
    handler.check = [check] { return check; };
    handler.request = [request] {
        ++driverHomeRequests;
        return request;
    };
    NorvoLocation::setPermissionHandler(handler);
}

class DriverHomeSharingRefusal : public DriverHomeSharingTest,
                                 public ::testing::WithParamInterface<SharingRefusalCase> {};

TEST_P(DriverHomeSharingRefusal, LeavesSharingOffWithItsMessage)
{
    DriverHomePage *page = openWithTripRunning();
    feed.push(30.5085, 47.7804);
    driverHomeRequests = 0;
    // The arrangement comes after the page has opened and loaded, so that the prepared failure
    // meets the start of sharing. A failure armed earlier could not be tied to that step as
    // clearly.
    GetParam().arrange();
    wait(page->_startLocationSharing(u"to_school"_s));
    EXPECT_TRUE(snackText().startsWith(GetParam().message)) << snackText().toStdString();
    EXPECT_EQ(driverHomeRequests, GetParam().requests);
    EXPECT_FALSE(page->isSharing());
    // The stream is checked apart from the sharing flag, since a start that fails halfway could
    // turn the flag off and leave a source running.
    EXPECT_FALSE(page->hasPositionStream());
    EXPECT_EQ(shown(page, u"driverStopSharing"_s), nullptr);
}

// Both kinds of denial show this same text. The cases differ in the number of requests: one for a
// plain denial, none for a permanent one.
const QString kDriverPermissionText = u"يجب السماح للتطبيق بالوصول إلى الموقع حتى يتمكن المتعهد من متابعة السائق."_s;

// Each case blocks one step of the start and lets the earlier ones pass. The service is off
// although permission is granted, and in the permanent denial a request would be granted, so a
// screen that asked again would start sharing and fail the case. The last two cases get as far as
// the fix and the first publication.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DriverHomeSharingRefusal,
    ::testing::Values(
        SharingRefusalCase{"ServiceOff",
                           [] { driverHomeAnswers(false, NorvoLocationPermission::Granted,
                                                                  NorvoLocationPermission::Granted); },
                           u"فعّل خدمة الموقع GPS أولًا."_s, 0},
        SharingRefusalCase{"DeniedAndRefusedOnRequest",
                           [] { driverHomeAnswers(true, NorvoLocationPermission::Denied,
                                                                  NorvoLocationPermission::Denied); },
                           kDriverPermissionText, 1},
        SharingRefusalCase{"DeniedForeverIsNotAskedAgain",
                           [] { driverHomeAnswers(true, NorvoLocationPermission::DeniedForever,
                                                                  NorvoLocationPermission::Granted); },
                           kDriverPermissionText, 0},
        SharingRefusalCase{"NoFix",
                           [] {
                               NorvoLocation::setSourceFactory(
                                   [](QObject *parent) { return new DriverHomeFailingSource(parent); });
                           },
                           u"تعذر تشغيل مشاركة الموقع: "_s, 0},
        SharingRefusalCase{"FirstPublicationRefused",
                           [] {
                               StandIn::failNext(u"/rest/v1/rpc/norvo_transport_driver_location_update"_s, 1, 500,
                                                 "POST");
                           },
                           u"تعذر تشغيل مشاركة الموقع: "_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverHomeSharingTest, AHomeIsNearUpTo100MetresFromTheLastFix)
{
    DriverHomePage *page = openWithTripRunning();
    const QGeoCoordinate home(30.5085, 47.7804); // st1's home
    // The row is a copy from the page's own list, so it carries the home under the field names
    // that the backend's answer uses.
    QVariantMap row = studentRow(page, u"st1"_s);
    EXPECT_FALSE(page->_isStudentNear(row)) << "no fix yet";

    const QGeoCoordinate fix = driverHomeNorthOf(home, 50);
    feed.push(fix.latitude(), fix.longitude());
    wait(page->_startLocationSharing(u"to_school"_s));
    ASSERT_TRUE(page->currentPosition().has_value());
    // The limit is measured from the position the page itself holds, not from the pushed one, so
    // no rounding on the way can shift the exact 100 m below.
    const QGeoCoordinate at = page->currentPosition()->coordinate;
    EXPECT_TRUE(page->_isStudentNear(row));
    EXPECT_TRUE(card(page, u"st1"_s)->property("near").toBool());
    EXPECT_EQ(shown<QLabel>(card(page, u"st1"_s), u"driverStudentSubtitle"_s)->text(),
              u"قريب من منزل الطالب • أقل من 100 متر"_s);
    // The home of st2 lies more than a kilometre away, so it shows that nearness is decided for
    // each student and not for the whole list.
    EXPECT_FALSE(card(page, u"st2"_s)->property("near").toBool());
    EXPECT_NE(shown<QLabel>(page, u"driverSharingNote"_s), nullptr);

    // A home exactly 100 m away (to the last bit the distance allows) is near; 100.5 m is not.
    double lat = driverHomeNorthOf(at, 100).latitude();
    // The conversion to degrees can land a tiny bit beyond 100 m. The latitude is moved towards
    // the fix by the smallest possible double step until the distance is at most 100.
    while (NorvoLocation::groundDistance(at, QGeoCoordinate(lat, at.longitude())) > 100)
        lat = std::nextafter(lat, at.latitude());
    // The coordinates are QVariants so that the same helper can build a row with numbers or with
    // unreadable text.
    const auto homeAt = [&](QVariant latitude, QVariant longitude) {
        return QVariantMap{{u"studentId"_s, u"x"_s}, {u"homeLatitude"_s, latitude}, {u"homeLongitude"_s, longitude}};
    };
    // Guards the loop above. If it had walked well inside the limit, the next check would pass
    // without testing the edge.
    ASSERT_GT(NorvoLocation::groundDistance(at, QGeoCoordinate(lat, at.longitude())), 99.999999);
    EXPECT_TRUE(page->_isStudentNear(homeAt(lat, at.longitude())));
    const QGeoCoordinate beyond = driverHomeNorthOf(at, 100.5);
    EXPECT_FALSE(page->_isStudentNear(homeAt(beyond.latitude(), beyond.longitude())));
    // Text forms and the short field names count; an unreadable point is never near.
    EXPECT_TRUE(page->_isStudentNear({{u"homeLat"_s, QString::number(at.latitude(), 'g', 17)},
                                      {u"homeLng"_s, QString::number(at.longitude(), 'g', 17)}}));
    // A latitude of 95 is outside the range of -90 to 90 and makes the point invalid. Here and in
    // the next check the longitude is the fix's own, so only the latitude can be the reason for
    // the refusal.
    EXPECT_FALSE(page->_isStudentNear(homeAt(95.0, at.longitude())));
    EXPECT_FALSE(page->_isStudentNear(homeAt(u"x"_s, at.longitude())));
}

} // namespace
