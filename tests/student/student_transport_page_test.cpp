// The student's bus screen against the stand-in: who counts as on a line, the fee card, the phone
// an unregistered student keeps, the live map only while a trip runs and the driver shares, the
// trip history by day, the push switch rolling back, the home point, slow and refused calls.
#include "student_transport_fixture.h"

#include "fixed_time_zone.h"
#include "map/norvo_tile_map.h"
#include "student/pages/student_home_location_picker.h"
#include "transport/transport_student_service.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Ui = StudentTransportUi;

namespace {

// Full text of the bar after a failed load. The slow-load and the refused-id tests both compare
// against it in full, so a change of wording on the screen has to be repeated here.
const QString kLoadFailedText = u"تعذر تحميل بيانات خط النقل. يمكنك السحب للأسفل لإعادة المحاولة."_s;
// Printed by psql right after the LOCK statement. psql runs its input in order, so this marker on
// its output means the lock has been granted.
const QString kStudentTransportHeld = u"student-transport-lock-held"_s;

// Not on a card the screen hid to replace it.
bool studentTransportRowShown(const QWidget *row, const QWidget *page)
{
    // Qt also reports a child as hidden when it has not been shown yet. The explicit show/hide
    // attribute tells a deliberate hide() from that state, so a row on a page still being laid out
    // counts as shown. One deliberately hidden parent below the page is enough to rule the row
    // out.
    for (const QWidget *w = row; w && w != page; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

// Keeps the order of the events, so comparing the list checks the sorting as well as which events
// are there.
QStringList studentTransportEventKeys(const QList<StudentTransportPage::HistoryEvent> &events)
{
    QStringList keys;
    for (const auto &event : events)
        keys << event.key;
    return keys;
}

// A lock on one of the stand-in's tables, held by a psql session of its own until released.
class StudentTransportTableLock
{
public:
    // Blocks until psql reports the lock or gives no more output. It does not fail by itself: a
    // test has to assert isHeld() before relying on the lock.
    explicit StudentTransportTableLock(const QString &table)
    {
        // -X skips the user's psqlrc, and the quiet, unaligned and tuples-only switches keep other
        // text off the output. With ON_ERROR_STOP a refused LOCK ends psql before the echo, so the
        // marker cannot appear without the lock.
        m_psql.start(QStandardPaths::findExecutable(u"psql"_s),
                     {u"-X"_s, u"-q"_s, u"-A"_s, u"-t"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, StandIn::env().pgConn});
        // The transaction is left open on purpose, since a table lock lasts until its transaction
        // ends. ACCESS EXCLUSIVE conflicts with every other lock mode, so even a plain SELECT on
        // the table waits.
        m_psql.write(u"BEGIN;\nLOCK TABLE %1 IN ACCESS EXCLUSIVE MODE;\n\\echo %2\n"_s.arg(table, kStudentTransportHeld).toUtf8());
        QByteArray out;
        // The marker may arrive in pieces, so the output is collected before searching it. The 20
        // s limit applies to each wait for new output; a psql that exits also ends the loop.
        while (!out.contains(kStudentTransportHeld.toUtf8()) && m_psql.waitForReadyRead(20000))
            out += m_psql.readAllStandardOutput();
        m_held = out.contains(kStudentTransportHeld.toUtf8());
    }
    // Ends the psql session even when a failed assertion leaves the test early, so the table does
    // not stay locked for later tests.
    ~StudentTransportTableLock() { release(); }
    bool isHeld() const { return m_held; }
    void release()
    {
        // Makes a second release harmless and covers a psql that did not start or has already
        // quit.
        if (m_psql.state() == QProcess::NotRunning)
            return;
        // Rolling back gives up the lock; nothing was changed in the transaction. Quitting and
        // closing the input both let psql end by itself, and it is killed only after 20 s without
        // doing so.
        m_psql.write("ROLLBACK;\n\\q\n");
        m_psql.closeWriteChannel();
        if (!m_psql.waitForFinished(20000))
            m_psql.kill();
    }

private:
    QProcess m_psql;
    bool m_held = false;
};

} // namespace

// ---- Rules of the screen's texts ----

struct StudentTripDateCase
{
    // The day as a trip record carries it, which may be padded, in another format or no date at
    // all.
    QString key;
    QString shown;
};

class StudentTripDateTitle : public ::testing::TestWithParam<StudentTripDateCase>
{
};

TEST_P(StudentTripDateTitle, ReversesOnlyFullYearDays)
{
    EXPECT_EQ(StudentTransportPage::_displayTripDate(GetParam().key), GetParam().shown);
}

// Only a four-digit year with month and day is turned round: " 2025-03-07 " is trimmed and becomes
// 07-03-2025. Slashes, a two-digit year and a missing day each break the pattern, and such keys
// come back as they were, as does the title of the undated group.
INSTANTIATE_TEST_SUITE_P(Keys, StudentTripDateTitle,
                         ::testing::Values(StudentTripDateCase{u"2025-03-07"_s, u"07-03-2025"_s},
                                           StudentTripDateCase{u" 2025-03-07 "_s, u"07-03-2025"_s},
                                           StudentTripDateCase{u"2025/03/07"_s, u"2025/03/07"_s},
                                           StudentTripDateCase{u"25-03-07"_s, u"25-03-07"_s},
                                           StudentTripDateCase{u"2025-03"_s, u"2025-03"_s},
                                           StudentTripDateCase{u"بدون تاريخ"_s, u"بدون تاريخ"_s}));

TEST(StudentTransportTexts, FeeIsRoundedHalfAwayFromZeroAndGroupedByThree)
{
    // 12500.6 rounds up to 12501 and gets one comma, while 999.4 rounds down to 999 and gets none.
    // 2500.5 is an exact tie: rounding half to even would give 2,500, so the expected 2,501 pins
    // the rule.
    EXPECT_EQ(StudentTransportPage::_formatTransportFee(12500.6), u"12,501 د.ع"_s);
    EXPECT_EQ(StudentTransportPage::_formatTransportFee(1234567), u"1,234,567 د.ع"_s);
    EXPECT_EQ(StudentTransportPage::_formatTransportFee(2500.5), u"2,501 د.ع"_s);
    EXPECT_EQ(StudentTransportPage::_formatTransportFee(999.4), u"999 د.ع"_s);
}

TEST(StudentTransportTexts, NumbersAreFiniteReadingsOfTheTextForm)
{
    EXPECT_EQ(StudentTransportPage::_number(QVariant(30.5)), std::optional<double>(30.5));
    EXPECT_EQ(StudentTransportPage::_number(QVariant(u" 47.78 "_s)), std::optional<double>(47.78));
    EXPECT_EQ(StudentTransportPage::_number(QVariant(u"abc"_s)), std::nullopt);
    // Qt's text-to-double conversion accepts "nan" and "inf" as numbers, so a successful
    // conversion is not enough. Without a check for finite values they could reach a fee or a map
    // coordinate.
    EXPECT_EQ(StudentTransportPage::_number(QVariant(u"nan"_s)), std::nullopt);
    EXPECT_EQ(StudentTransportPage::_number(QVariant(u"inf"_s)), std::nullopt);
    EXPECT_EQ(StudentTransportPage::_number(QVariant()), std::nullopt);
}

TEST(StudentTransportTexts, PhasesHaveTheirTextsAndAnythingElseIsNoTrip)
{
    EXPECT_EQ(StudentTransportPage::_phaseText(u"outbound_active"_s), u"رحلة الذهاب جارية الآن"_s);
    EXPECT_EQ(StudentTransportPage::_phaseText(u"waiting_return"_s), u"رحلة الذهاب منتهية • بانتظار رحلة العودة"_s);
    EXPECT_EQ(StudentTransportPage::_phaseText(u"return_active"_s), u"رحلة العودة جارية الآن"_s);
    EXPECT_EQ(StudentTransportPage::_phaseText(u"completed"_s), u"الرحلة منتهية"_s);
    EXPECT_EQ(StudentTransportPage::_phaseText(u"none"_s), u"لا توجد رحلة فعالة حاليًا"_s);
    // A missing phase, as before any trip, reads the same as "none" and needs no check by the
    // caller.
    EXPECT_EQ(StudentTransportPage::_phaseText(QVariant()), u"لا توجد رحلة فعالة حاليًا"_s);
}

TEST(StudentTransportTexts, TimesShowInLocalHoursAndOtherTextUnchanged)
{
    // With local time three hours ahead of UTC, 05:30Z shows as 08:30. 21:05:09.250Z passes
    // midnight and shows as 00:05, with seconds and fraction cut. Without a fixed zone these
    // results would depend on the machine running the test.
    FixedTimeZone plusThree;
    EXPECT_EQ(StudentTransportPage::_timeText(u"2025-03-07T05:30:00Z"_s), u"08:30"_s);
    EXPECT_EQ(StudentTransportPage::_timeText(u"2025-03-07T21:05:09.250Z"_s), u"00:05"_s);
    EXPECT_EQ(StudentTransportPage::_timeText(u"late"_s), u"late"_s);
    EXPECT_EQ(StudentTransportPage::_timeText(u"  "_s), QString());
}

TEST(StudentTransportHistory, DaysGoNewestFirstWithTheUndatedGroupOnTop)
{
    // The number n only marks each record, so the checks can tell the two records of 2025-03-07
    // apart. The third record has a blank date instead of a missing one and still has to land in
    // the undated group.
    const QList<QVariantMap> history{{{u"date"_s, u"2025-03-06"_s}, {u"n"_s, 1}},
                                     {{u"date"_s, u"2025-03-07"_s}, {u"n"_s, 2}},
                                     {{u"date"_s, u" "_s}, {u"n"_s, 3}},
                                     {{u"date"_s, u"2025-03-07"_s}, {u"n"_s, 4}}};
    const auto groups = StudentTransportPage::_tripHistoryByDay(history);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).first, u"بدون تاريخ"_s);
    EXPECT_EQ(groups.at(1).first, u"2025-03-07"_s);
    EXPECT_EQ(groups.at(2).first, u"2025-03-06"_s);
    // List order is kept inside a day.
    ASSERT_EQ(groups.at(1).second.size(), 2);
    EXPECT_EQ(groups.at(1).second.at(0).value(u"n"_s).toInt(), 2);
    EXPECT_EQ(groups.at(1).second.at(1).value(u"n"_s).toInt(), 4);
}

struct StudentDayEventsCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // letters and digits.
    const char *name;
    // Trip records of a single day; there can be more than one when several trips ran.
    QList<QVariantMap> records;
    QStringList keys;
};

// GoogleTest finds this by the argument's type. Without it, a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const StudentDayEventsCase &c, std::ostream *os) { *os << c.name; }

class StudentDayEvents : public ::testing::TestWithParam<StudentDayEventsCase>
{
};

TEST_P(StudentDayEvents, CollectsTheDaysEntriesTimedFirstInTimeOrder)
{
    EXPECT_EQ(studentTransportEventKeys(StudentTransportPage::_historyEventsForDay(GetParam().records)), GetParam().keys);
}

// Times alone do not make a row: a school arrival needs the outbound state "boarded", so "arrived"
// gives none, and a home delivery is left out while the return state is still "boarded". An empty
// time counts as missing. In the two-trip case 08:00+02:00 is 06:00Z, so the second record's
// arrival comes before the first record's 14:00Z return, and the absence, which has no time, goes
// last.
INSTANTIATE_TEST_SUITE_P(
    Records, StudentDayEvents,
    ::testing::Values(
        StudentDayEventsCase{"FullDay",
                             {{{u"outboundState"_s, u"boarded"_s}, {u"returnState"_s, u"delivered"_s},
                               {u"outboundArrivedAt"_s, u"2025-03-07T05:30:00.000Z"_s},
                               {u"schoolArrivedAt"_s, u"2025-03-07T06:00:00.000Z"_s},
                               {u"returnStartedAt"_s, u"2025-03-07T12:30:00.000Z"_s},
                               {u"deliveredHomeAt"_s, u"2025-03-07T13:05:09.250Z"_s}}},
                             {u"outboundArrived"_s, u"schoolArrived"_s, u"returnStarted"_s, u"deliveredHome"_s}},
        StudentDayEventsCase{"AbsentBothWaysHasOnlyNotes",
                             {{{u"outboundState"_s, u"absent"_s}, {u"returnState"_s, u"not_boarded"_s}}},
                             {u"outboundAbsent"_s, u"returnNotBoarded"_s}},
        StudentDayEventsCase{"BoardedWithoutSchoolTimeHasNoSchoolRow",
                             {{{u"outboundState"_s, u"boarded"_s}, {u"outboundArrivedAt"_s, u"2025-03-07T05:30:00Z"_s},
                               {u"schoolArrivedAt"_s, u""_s}}},
                             {u"outboundArrived"_s}},
        StudentDayEventsCase{"SchoolTimeCountsOnlyWhenBoarded",
                             {{{u"outboundState"_s, u"arrived"_s}, {u"schoolArrivedAt"_s, u"2025-03-07T06:00:00Z"_s},
                               {u"returnState"_s, u"boarded"_s}, {u"deliveredHomeAt"_s, u"2025-03-07T13:00:00Z"_s}}},
                             {}},
        StudentDayEventsCase{"TwoTripsInterleaveByInstantNotesLast",
                             {{{u"outboundState"_s, u"absent"_s}, {u"returnStartedAt"_s, u"2025-03-07T14:00:00Z"_s}},
                              {{u"outboundArrivedAt"_s, u"2025-03-07T08:00:00+02:00"_s}}},
                             {u"outboundArrived"_s, u"returnStarted"_s, u"outboundAbsent"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The screen ----

TEST_F(StudentTransportScreenTest, ARegisteredStudentSeesDriverCarSwitchAndEmptyHistory)
{
    // openScreen returns only after the first load, so the checks below read settled widgets and
    // need no waits of their own.
    auto *page = openScreen(myProfile());
    EXPECT_TRUE(page->_isRegistered());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportHeaderSubtitle"_s), u"تفاصيل السائق وموقع الحافلة"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportDriverName"_s), u"سائق الخط"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportVehicle"_s), u"كيا • 12 بغداد"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportDriverPhone"_s), u"07705556666"_s);
    auto *toggle = Ui::findShown<QCheckBox>(page, u"studentTransportPushSwitch"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportSwitchTitle"_s), u"إيقاف تشغيل إشعارات النقل"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportHomeSubtitle"_s), u"لم يتم تحديد موقع المنزل بعد."_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseText"_s), u"لا توجد رحلة فعالة حاليًا"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportHistoryEmptyText"_s), u"لا يوجد سجل رحلات حتى الآن."_s);
    // findShown gives null for a card that is not on show, so these lines check that the fee card
    // and the unregistered view stay away from a registered student without a fee.
    EXPECT_EQ(Ui::findShown<QWidget>(page, u"studentTransportFeeCard"_s), nullptr);
    EXPECT_EQ(Ui::findShown<QWidget>(page, u"studentTransportUnregistered"_s), nullptr);
    EXPECT_EQ(page->transportMap(), nullptr);
}

TEST_F(StudentTransportScreenTest, AProfileWithOnlyTheLinkedStudentIdFindsTheStudent)
{
    // This account has its own uid and no studentId field, so st1 can come only from
    // linkedStudentId.
    const TransportAccount linked =
        makeAccount(u"stu_linked"_s, {{u"role"_s, u"student"_s}, {u"fullName"_s, u"علي"_s},
                                      {u"linkedStudentId"_s, u"st1"_s}, {u"schoolId"_s, kSchool}, {u"isActive"_s, true}});
    // Replaces the student signed in by SetUp. It has to come before myProfile(), which reads the
    // profile of whoever is signed in.
    signInAs(linked);
    auto *page = openScreen(myProfile());
    EXPECT_EQ(page->studentId(), u"st1"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportDriverName"_s), u"سائق الخط"_s);
}

TEST_F(StudentTransportScreenTest, AProfileWithoutIdsCallsNothingAndShowsTheProfilesPhone)
{
    // The map is written by hand because a profile without any id is wanted. Having nothing to ask
    // for is not a failed load: the info stays empty, the phone is taken trimmed from the profile,
    // and no bar appears.
    auto *page = openScreen({{u"fullName"_s, u"طالب"_s}, {u"schoolId"_s, kSchool}, {u"managerPhone"_s, u" 07800000001 "_s}});
    EXPECT_FALSE(page->transportInfo().has_value());
    EXPECT_NE(Ui::findShown<QWidget>(page, u"studentTransportUnregistered"_s), nullptr);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportAdminPhone"_s), u"07800000001"_s);
    EXPECT_EQ(barText(page), QString());
    // The id falls back to the profile's own id.
    StudentTransportPage byId({{u"id"_s, u"st9"_s}});
    // This screen is not pushed on the navigator, so the id has to be settled by the constructor
    // alone.
    EXPECT_EQ(byId.studentId(), u"st9"_s);
}

TEST_F(StudentTransportScreenTest, AnUnregisteredStudentKeepsTheLastKnownPhoneAcrossLoads)
{
    signInAs(studentThree);
    auto *page = openScreen(myProfile());
    EXPECT_FALSE(page->_isRegistered());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportHeaderSubtitle"_s), u"معلومات خط النقل المدرسي"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportAdminPhone"_s), u"07701112222"_s);

    // The school's phones are removed: the next answer has none, the earlier one stays.
    StandIn::seedDocument(u"schools"_s, kSchool, {{u"name"_s, u"مدرسة النور"_s}});
    // A reload of the same page, not a new one, because the kept phone belongs to the page object.
    ASSERT_TRUE(reloaded(page));
    // The earlier phone is put back into the info itself, so other readers of the info see the
    // same number as the label.
    EXPECT_EQ(page->transportInfo()->value(u"adminPhone"_s).toString(), u"07701112222"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportAdminPhone"_s), u"07701112222"_s);

    // A screen that never saw a phone says there is none.
    window->pop();
    // A new page for the same student starts without a remembered phone, which shows that the
    // number is not shared between screens.
    auto *fresh = openScreen(myProfile());
    EXPECT_EQ(Ui::shownText(fresh, u"studentTransportAdminPhone"_s), u"رقم الإدارة غير متوفر حاليًا."_s);
}

struct StudentFeeCase
{
    const char *name;
    // A JSON value, so that a case can store the fee either as a number or as text.
    QJsonValue fee;
    QString shown; // empty: no fee card
};

void PrintTo(const StudentFeeCase &c, std::ostream *os) { *os << c.name; }

// The screen fixture is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base class.
class StudentTransportFeeCard : public StudentTransportScreenTest,
                                public ::testing::WithParamInterface<StudentFeeCase>
{
};

TEST_P(StudentTransportFeeCard, ShowsOnlyAPositiveFeeOfTheStudentsOwnLink)
{
    // The whole link is read and written back with one field changed, so the student stays on the
    // line and the fee is the only difference between the cases.
    QVariantMap link = stored(u"transport_assignments"_s, u"st1"_s);
    ASSERT_FALSE(link.isEmpty());
    QJsonObject data = QJsonObject::fromVariantMap(link);
    // These keys describe the stored document and are not part of its data; left in, they would be
    // written back as ordinary fields.
    for (const QString &meta : {u"_documentId"_s, u"_path"_s, u"_createdAt"_s, u"_updatedAt"_s})
        data.remove(meta);
    data.insert(u"dovraneTransportFee"_s, GetParam().fee);
    StandIn::seedDocument(u"transport_assignments"_s, u"st1"_s, data);

    auto *page = openScreen(myProfile());
    // openScreen waits only for the page's load flags, so an expected fee gets a wait of its own.
    // The cases without a card have no such event to wait for and rely on the reload below.
    if (!GetParam().shown.isEmpty())
        ASSERT_TRUE(Ui::waitUntil([page] { return page->transportFee().has_value(); }));
    // The second load also checks that a fee already shown survives a refresh.
    ASSERT_TRUE(reloaded(page));
    auto *fee = Ui::findShown<QLabel>(page, u"studentTransportFeeText"_s);
    if (GetParam().shown.isEmpty()) {
        EXPECT_EQ(fee, nullptr);
        EXPECT_EQ(Ui::findShown<QWidget>(page, u"studentTransportFeeCard"_s), nullptr);
    } else {
        ASSERT_NE(fee, nullptr);
        // Compares the amount the label carries as a property, which is independent of any wording
        // around it in the label.
        EXPECT_EQ(fee->property("fee").toString(), GetParam().shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Fees, StudentTransportFeeCard,
                         ::testing::Values(StudentFeeCase{"Number", 12500.6, u"12,501 د.ع"_s},
                                           StudentFeeCase{"NumericText", u"1234567"_s, u"1,234,567 د.ع"_s},
                                           StudentFeeCase{"Zero", 0, {}},
                                           StudentFeeCase{"Negative", -5000, {}},
                                           StudentFeeCase{"NotANumber", u"خمسة آلاف"_s, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StudentTransportScreenTest, TheMapShowsOnlyWhileATripRunsAndTheDriverShares)
{
    // Runs while the student is still signed in, and gives the map a home marker. The point
    // differs from the driver's, so the centre checked below shows which of the two the camera
    // follows.
    ASSERT_NO_THROW(wait(TransportStudentService::setHomeLocation(kSchool, u"st1"_s, 30.50, 47.77)));
    // Signs the student in again when the driver's steps are done, so the screen opens with the
    // student's own rights.
    startOutboundSharing(30.52, 47.80);
    auto *page = openScreen(myProfile());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseText"_s), u"رحلة الذهاب جارية الآن"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseSubtitle"_s), u"الموقع المباشر متاح أثناء الرحلة فقط."_s);
    NorvoTileMap *map = page->transportMap();
    ASSERT_NE(map, nullptr);
    // The first view centres on the car at 30.52, 47.80 and not on the home at 30.50, 47.77.
    EXPECT_NEAR(map->center().latitude(), 30.52, 1e-6);
    EXPECT_NEAR(map->center().longitude(), 47.80, 1e-6);
    EXPECT_DOUBLE_EQ(map->zoom(), StudentTransportPage::kDriverZoom);
    QStringList markers;
    for (QWidget *m : map->markers())
        markers << m->objectName();
    EXPECT_EQ(markers, (QStringList{u"studentTransportHomeMarker"_s, u"studentTransportCarMarker"_s}));

    // Reloads move the markers and leave the camera where the student put it.
    map->moveTo(QGeoCoordinate(30.40, 47.60), 13);
    asDriver([&] {
        wait(TransportTrackingService::updateDriverLocation(u"c-alpha"_s, kDriverId, kSchool, u"to_school"_s, 5, 0,
                                                            30.53, 47.81, 0));
    });
    ASSERT_TRUE(reloaded(page));
    // The same map object has to survive the reload; a rebuilt one would lose the position the
    // student chose.
    ASSERT_EQ(page->transportMap(), map);
    // 30.40 is far from both the old driver latitude 30.52 and the new 30.53, so any recentring on
    // the car would fail here.
    EXPECT_NEAR(map->center().latitude(), 30.40, 1e-6);
    EXPECT_DOUBLE_EQ(map->zoom(), 13);

    // Sharing stops while the leg still runs: no map, the hidden-position text.
    asDriver([&] { wait(TransportTrackingService::stopDriverLocation(u"c-alpha"_s, kDriverId, kSchool)); });
    ASSERT_TRUE(reloaded(page));
    EXPECT_EQ(page->transportMap(), nullptr);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseText"_s), u"رحلة الذهاب جارية الآن"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseSubtitle"_s), u"موقع السيارة مخفي عند توقف أو انتهاء الرحلة."_s);
    // The phase card stays on show with its text, and only its live mark goes off.
    EXPECT_FALSE(Ui::findShown<QWidget>(page, u"studentTransportPhaseCard"_s)->property("live").toBool());
}

TEST_F(StudentTransportScreenTest, ADayRunByTheDriverShowsAsOneDayCardInTimeOrder)
{
    // The calls follow the order of a real day, and each is waited for before the next, since
    // later steps build on the trip state left by earlier ones. The events of st2 are there to
    // show that they do not leak into the history of st1.
    asDriver([&] {
        wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
        wait(TransportTripService::outboundStudentEvent(kDriverId, u"arrived"_s, kSchool, u"st1"_s, u"علي"_s));
        wait(TransportTripService::outboundStudentEvent(kDriverId, u"boarded"_s, kSchool, u"st1"_s, u"علي"_s));
        wait(TransportTripService::outboundStudentEvent(kDriverId, u"absent"_s, kSchool, u"st2"_s, u"زينب"_s));
        wait(TransportTripService::arriveSchool(kDriverId, kSchool));
        wait(TransportTripService::startReturn(u"c-alpha"_s, kDriverId, {}, kSchool));
        wait(TransportTripService::deliveredHome(kDriverId, kSchool, u"st1"_s, u"علي"_s));
        wait(TransportTripService::deliveredHome(kDriverId, kSchool, u"st2"_s, u"زينب"_s));
        wait(TransportTripService::endReturn(kDriverId, kSchool));
    });
    auto *page = openScreen(myProfile());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportPhaseText"_s), u"الرحلة منتهية"_s);
    EXPECT_EQ(page->transportMap(), nullptr);
    ASSERT_EQ(page->tripHistory().size(), 1);
    // The day is read from the record instead of the test's clock, so a run around midnight or in
    // another time zone still matches.
    const QString day = page->tripHistory().first().value(u"date"_s).toString();
    EXPECT_EQ(Ui::shownText(page, u"studentTransportDayTitle"_s), u"رحلة يوم "_s + StudentTransportPage::_displayTripDate(day));
    QStringList keys;
    // findChildren does not look at visibility, so rows on hidden cards have to be filtered out or
    // events could be counted twice.
    for (QWidget *row : page->findChildren<QWidget *>(u"studentTransportEvent"_s))
        if (studentTransportRowShown(row, page))
            keys << row->property("key").toString();
    EXPECT_EQ(keys, (QStringList{u"outboundArrived"_s, u"schoolArrived"_s, u"returnStarted"_s, u"deliveredHome"_s}));
}

TEST_F(StudentTransportScreenTest, AFailedSwitchSaveRollsBackAndAGoodOneSticks)
{
    auto *page = openScreen(myProfile());
    auto *toggle = Ui::findShown<QCheckBox>(page, u"studentTransportPushSwitch"_s);
    ASSERT_NE(toggle, nullptr);
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    // Both verbs are set to fail, so the test does not depend on whether the save inserts or
    // updates the document.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "PATCH");
    toggle->click();
    // Shown at once, before the save answers.
    EXPECT_FALSE(page->transportNotificationsOn());
    ASSERT_TRUE(Ui::waitUntil([page] { return barText(page).startsWith(u"تعذر حفظ إعداد إشعارات النقل: "_s); }));
    // After the refusal the state returns to on, in the page as well as in the switch.
    EXPECT_TRUE(page->transportNotificationsOn());
    EXPECT_TRUE(Ui::findShown<QCheckBox>(page, u"studentTransportPushSwitch"_s)->isChecked());
    // The field may be missing or true, as both mean on; only a stored false would show that the
    // failed save got through.
    EXPECT_NE(stored(u"users"_s, studentOne.uid).value(u"transportNotificationsEnabled"_s), QVariant(false));

    // The switch is looked up again before each click, so the test does not rely on the earlier
    // widget surviving a rebuild of the page.
    Ui::findShown<QCheckBox>(page, u"studentTransportPushSwitch"_s)->click();
    ASSERT_TRUE(Ui::waitUntil([page] { return barText(page) == u"تم إيقاف إشعارات النقل فقط."_s; }));
    EXPECT_EQ(stored(u"users"_s, studentOne.uid).value(u"transportNotificationsEnabled"_s), QVariant(false));
    // Loading again shows that the off state comes back from the stored data and was not just the
    // page's own copy.
    ASSERT_TRUE(reloaded(page));
    EXPECT_FALSE(page->transportNotificationsOn());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportSwitchTitle"_s), u"تشغيل إشعارات النقل"_s);

    Ui::findShown<QCheckBox>(page, u"studentTransportPushSwitch"_s)->click();
    ASSERT_TRUE(Ui::waitUntil([page] { return barText(page) == u"تم تشغيل إشعارات النقل."_s; }));
}

TEST_F(StudentTransportScreenTest, TicksDuringASlowLoadAreDroppedAndALateInfoIsAFailure)
{
    // The info call reads this table, so it hangs for as long as the lock is held. The lock has to
    // be in place before the page is pushed, since pushing starts the first load.
    auto lock = std::make_unique<StudentTransportTableLock>(u"norvo_local.transport_student_homes"_s);
    ASSERT_TRUE(lock->isHeld());
    // openScreen cannot be used here: it would wait for the very load that is meant to hang.
    auto *page = new StudentTransportPage(myProfile());
    window->push(page);
    ASSERT_TRUE(page->isBusy());
    // A tick while the info call hangs ends at once.
    QCoro::Task<> tick = page->_load(true);
    // A load that really started would be suspended on the server's answer, so a task that is
    // ready at once shows the tick was dropped.
    EXPECT_TRUE(tick.isReady());

    // The info call gives up after 8 s: the bar of the first load, the unregistered view.
    ASSERT_TRUE(Ui::waitUntil([page] { return !page->isBusy(); }, 30000));
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(barText(page), kLoadFailedText);
    EXPECT_NE(Ui::findShown<QWidget>(page, u"studentTransportUnregistered"_s), nullptr);

    // Destroying the lock rolls its transaction back, so the next load can read the table.
    lock.reset();
    // The same page recovers by an ordinary reload; an earlier failure does not leave it stuck on
    // the unregistered view.
    ASSERT_TRUE(reloaded(page));
    EXPECT_TRUE(page->_isRegistered());
    EXPECT_EQ(Ui::shownText(page, u"studentTransportDriverName"_s), u"سائق الخط"_s);
}

TEST_F(StudentTransportScreenTest, AnotherStudentsIdIsRefusedByTheServer)
{
    // The session still belongs to st1 and only the profile handed to the screen is changed, so
    // the refusal has to come from the server's own check of the session.
    QVariantMap tampered = myProfile();
    tampered.insert(u"studentId"_s, u"st2"_s);
    auto *page = openScreen(tampered);
    EXPECT_EQ(barText(page), kLoadFailedText);
    EXPECT_FALSE(page->transportInfo().has_value());
    EXPECT_NE(Ui::findShown<QWidget>(page, u"studentTransportUnregistered"_s), nullptr);

    // Calls the service directly, past the screen, to check that writing for another student is
    // refused as well and with which text.
    EXPECT_EQ(backendErrorOf(TransportStudentService::setHomeLocation(kSchool, u"st2"_s, 30.5, 47.7)),
              u"لا يمكنك الوصول إلى بيانات نقل طالب آخر"_s);
    // Counts the rows of all students, so a point saved under either id would be noticed.
    EXPECT_EQ(sqlText(u"SELECT count(*) FROM norvo_local.transport_student_homes"_s), u"0"_s);
}

TEST_F(StudentTransportScreenTest, TheHomeCardSavesThePickedPointAndABackedOutPickerSavesNothing)
{
    auto *page = openScreen(myProfile());
    // Finds the card anew at each use, because the page may have replaced it after a load or a
    // save.
    auto homeCard = [page] { return Ui::findShown<QPushButton>(page, u"studentTransportHomeCard"_s); };

    // Backed out: nothing saved, no bar.
    homeCard()->click();
    ASSERT_TRUE(Ui::waitUntil([this] { return qobject_cast<StudentHomeLocationPicker *>(window->top()) != nullptr; }));
    window->maybePop();
    // Waits for the animation too, so the page is fully back on top before the next click.
    ASSERT_TRUE(Ui::waitUntil([this, page] { return window->top() == page && !window->isAnimating(); }));
    // Lets work queued by the closing picker run first; otherwise a wrongly shown bar or a save
    // could come after the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(barText(page), QString());
    EXPECT_EQ(sqlText(u"SELECT count(*) FROM norvo_local.transport_student_homes"_s), u"0"_s);

    // Chosen at once: the default point is saved and shown.
    homeCard()->click();
    ASSERT_TRUE(Ui::waitUntil([this] { return qobject_cast<StudentHomeLocationPicker *>(window->top()) != nullptr; }));
    auto *picker = qobject_cast<StudentHomeLocationPicker *>(window->top());
    // No point was tapped, so the picker has to offer its default, which is the one saved below.
    EXPECT_NEAR(picker->selected().latitude(), 30.5085, 1e-9);
    Ui::find<QPushButton>(picker, u"studentHomePickerChoose"_s)->click();
    ASSERT_TRUE(Ui::waitUntil([page] { return barText(page) == u"تم حفظ موقع المنزل."_s; }));
    // Reads the table directly, so the check does not depend on what the page believes it saved.
    EXPECT_EQ(sqlText(u"SELECT latitude || ',' || longitude FROM norvo_local.transport_student_homes WHERE student_id = 'st1'"_s),
              u"30.5085,47.7804"_s);
    EXPECT_EQ(Ui::shownText(page, u"studentTransportHomeSubtitle"_s), u"تم تحديد موقع المنزل. يمكن تغييره في أي وقت."_s);

    // A failed save says so and keeps the stored point.
    StandIn::failNext(u"/rest/v1/rpc/norvo_transport_set_student_home"_s, 1, 500);
    homeCard()->click();
    ASSERT_TRUE(Ui::waitUntil([this] { return qobject_cast<StudentHomeLocationPicker *>(window->top()) != nullptr; }));
    picker = qobject_cast<StudentHomeLocationPicker *>(window->top());
    // Differs from the stored point, so an overwrite despite the failure would show in the last
    // check.
    picker->selectTappedPoint(QGeoCoordinate(30.6, 47.9));
    Ui::find<QPushButton>(picker, u"studentHomePickerChoose"_s)->click();
    ASSERT_TRUE(Ui::waitUntil([page] { return barText(page).startsWith(u"تعذر حفظ موقع المنزل: "_s); }));
    EXPECT_EQ(sqlText(u"SELECT latitude || ',' || longitude FROM norvo_local.transport_student_homes WHERE student_id = 'st1'"_s),
              u"30.5085,47.7804"_s);
}
