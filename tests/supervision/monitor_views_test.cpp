// The supervisor's student level view, teacher attendance summary and its two menus, signed in as a
// real supervisor of three schools (one without a school document) under a fixed clock and zone:
// the last-seen time through the student's own fields and the three lookups of its sign-in account,
// its colour at each band's edges, the summary's counts, and where each menu leads.
#include "fixed_time_zone.h"
#include "ui_fixture.h"

#include "investor/investor_success_rates_page.h"
#include "investor/investor_teachers_page.h"

#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "student_records/manager_student_details_page.h"
#include "supervision/monitor_preparation_lock_page.h"
#include "supervision/monitor_student_level_page.h"
#include "supervision/monitor_teacher_attendance_summary_page.h"
#include "supervision/monitor_teacher_performance_page.h"
#include "timetables/manager_teacher_submission_control_page.h"
#include "ui/norvo_navigator.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QJsonArray>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// These spans count microseconds, the unit of kViewsNow and of Timestamp here, so a QDateTime
// comparison first divides by 1000. One millisecond is 1000 in this unit, which is how the case
// just under four days is written.
constexpr qint64 kViewsHour = 3'600'000'000LL;
constexpr qint64 kViewsDay = 24 * kViewsHour;
// 2026-03-10T12:00:00Z
const qint64 kViewsNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;

// Gives the seeded documents their times as ISO text, one of the forms _parseLastSeen accepts, so
// the screens have to parse them as part of each test that seeds one.
QString viewsIso(qint64 micros)
{
    return NorvoClock::isoText(micros);
}

// Turns a microsecond count into the optional date-time that the colour and text functions take,
// where an empty optional stands for no known time.
std::optional<QDateTime> viewsTime(qint64 micros)
{
    return Timestamp::fromMicrosecondsSinceEpoch(micros).toDate();
}

// ---------------------------------------------------------------------------------------------
// Last seen: colour and text

struct LevelBandCase
{
    // Also becomes the name of the test case, so it must be unique within the list and hold just
    // letters, digits or underscores, as GoogleTest requires.
    const char *label;
    // Subtracted from kViewsNow, so a negative value lies in the future: minus 30 days gives 9
    // April 2026.
    std::optional<qint64> ago; // before now; none: no time known
    QRgb colour;
    QString text;
};

// Holds the clock at kViewsNow and the zone fixed for a band case, since the colour depends on the
// present moment and the text on local time. The zone is a member, so it is in place before SetUp
// and lasts until after TearDown. Clearing the source keeps the fixed time from reaching later
// tests.
class MonitorLevelBands : public ::testing::TestWithParam<LevelBandCase>
{
protected:
    void SetUp() override { NorvoClock::setSource([] { return kViewsNow; }); }
    void TearDown() override { NorvoClock::setSource({}); }
    FixedTimeZone zone;
};

// The colour function gets no "now" as an argument, so the bands hold only against the clock set
// in SetUp. Colour and text are checked from the same time because they cut it differently: the
// colour counts elapsed whole days, while the text prints the local calendar day, three hours
// ahead of UTC.
TEST_P(MonitorLevelBands, ColourFollowsWholeDaysAndTheTextShowsLocalTime)
{
    const LevelBandCase &c = GetParam();
    const std::optional<QDateTime> time = c.ago ? viewsTime(kViewsNow - *c.ago) : std::nullopt;
    EXPECT_EQ(MonitorStudentLevelPage::_lastSeenColor(time), QColor::fromRgba(c.colour));
    EXPECT_EQ(MonitorStudentLevelPage::_lastSeenText(time), c.text);
}

// The colour goes by completed days: up to 3 is green, 4 to 7 amber, 8 or more red. So 3 days 23
// hours counts as 3 and stays green, and 7 days 23 hours counts as 7 and stays amber. A time ahead
// of the clock is green, and no time at all is red. For the text, 3 days 23 hours before 12:00 UTC
// on 10 March is 13:00 UTC on 6 March, printed as 16:00.
INSTANTIATE_TEST_SUITE_P(
    Times, MonitorLevelBands,
    ::testing::Values(
        LevelBandCase{"threeDays23Hours", 3 * kViewsDay + 23 * kViewsHour, MonitorStudentLevelPage::green,
                      u"آخر ظهور: 06/03/2026 - 16:00"_s},
        LevelBandCase{"aMillisecondUnderFourDays", 4 * kViewsDay - 1000, MonitorStudentLevelPage::green,
                      u"آخر ظهور: 06/03/2026 - 15:00"_s},
        LevelBandCase{"fourDays", 4 * kViewsDay, MonitorStudentLevelPage::amber, u"آخر ظهور: 06/03/2026 - 15:00"_s},
        LevelBandCase{"sevenDays23Hours", 7 * kViewsDay + 23 * kViewsHour, MonitorStudentLevelPage::amber,
                      u"آخر ظهور: 02/03/2026 - 16:00"_s},
        LevelBandCase{"eightDays", 8 * kViewsDay, MonitorStudentLevelPage::red, u"آخر ظهور: 02/03/2026 - 15:00"_s},
        LevelBandCase{"aheadOfTheClock", -30 * kViewsDay, MonitorStudentLevelPage::green,
                      u"آخر ظهور: 09/04/2026 - 15:00"_s},
        // 22:30 UTC is already the next day here.
        LevelBandCase{"localDayAfterTheUtcDay", 13 * kViewsHour + 30 * 60'000'000LL, MonitorStudentLevelPage::green,
                      u"آخر ظهور: 10/03/2026 - 01:30"_s},
        LevelBandCase{"none", std::nullopt, MonitorStudentLevelPage::red, u"آخر ظهور: لا يوجد ظهور مسجل"_s}),
    [](const ::testing::TestParamInfo<LevelBandCase> &info) { return std::string(info.param.label); });

// Guards which stored forms count as a time. A bare number is refused even when it would be a
// valid epoch value, and unreadable or empty text gives no time instead of an invalid date that
// would later be formatted.
TEST(MonitorLevelLastSeen, ReadsTimestampsDateTimesAndIsoTextsOnly)
{
    struct Case { const char *label; QVariant value; std::optional<qint64> micros; };
    // The four readable forms name the same instant: 15:00 at +03:00 is 12:00 UTC, so an offset
    // that was ignored would show up as a three-hour error.
    const Case cases[] = {
        {"timestamp", QVariant::fromValue(Timestamp::fromMicrosecondsSinceEpoch(kViewsNow)), kViewsNow},
        {"dateTime", QDateTime::fromMSecsSinceEpoch(kViewsNow / 1000, Qt::UTC), kViewsNow},
        {"isoUtc", u"2026-03-10T12:00:00.000Z"_s, kViewsNow},
        {"isoOffset", u"2026-03-10T15:00:00+03:00"_s, kViewsNow},
        {"words", u"أمس"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"epochMilliseconds", QVariant(qint64(kViewsNow / 1000)), std::nullopt},
        {"missing", QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> time = MonitorStudentLevelPage::_parseLastSeen(c.value);
        // Must stop the test here on a mismatch, because the comparison below dereferences
        // c.micros whenever a time was parsed.
        ASSERT_EQ(time.has_value(), c.micros.has_value()) << c.label;
        if (time)
            EXPECT_EQ(time->toMSecsSinceEpoch(), *c.micros / 1000) << c.label;
    }
}

// ---------------------------------------------------------------------------------------------
// The screens

const QString kViewsMonitor = u"monitor.views"_s;
const QString kViewsPassword = u"pass-views1"_s;

// Common ground for the screens: a signed-in supervisor, a window with a navigator, and schools
// that differ on purpose. s1 has a name, s4 has a document without one, s2 has none, and s3 has a
// document but is not among the account's schools, so anything of s3 that appears is a leak from
// outside the scope.
class MonitorViewsTest : public UiTest
{
protected:
    // The order matters: the base set-up comes first, the clock is fixed before a page can read
    // it, the account exists before it signs in, and the window is registered as the app's
    // navigator once it is built and shown.
    void SetUp() override
    {
        UiTest::SetUp();
        NorvoClock::setSource([] { return kViewsNow; });
        StandIn::seedDocument(u"schools"_s, u"s1"_s, {{"name", "مدرسة النور"}});
        StandIn::seedDocument(u"schools"_s, u"s4"_s, {{"address", "بلا اسم"}});
        StandIn::seedDocument(u"schools"_s, u"s3"_s, {{"name", "مدرسة خارج النطاق"}});
        // s2 has no school document.
        seedAccount(kViewsMonitor, kViewsPassword,
                    {{"role", "monitor"}, {"fullName", "المشرف"}, {"schoolIds", QJsonArray{"s1", "s2", "s4"}}});
        signInAs(kViewsMonitor, kViewsPassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(900, 900);
        // A blank bottom page, so that the screen under test is pushed on top of something, as it
        // would be in the running app.
        window->push(new QWidget);
        window->show();
        NorvoAppNavigator::key() = window.get();
    }

    // Undoes SetUp from the top down. The app's navigator key is a plain pointer, so it is cleared
    // before the window it points to is destroyed, and the window with its pages goes before the
    // clock and the base fixture that those pages were built on.
    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        NorvoClock::setSource({});
        UiTest::TearDown();
    }

    // Waits for the page to be on top and for the transition to end, so that later clicks and
    // visibility checks do not meet a half-moved page. A timeout is recorded as a failure but the
    // page is still returned.
    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
        return page;
    }

    // Taps the card and hands back the screen it opened.
    template <typename T>
    T *openFrom(QWidget *card)
    {
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the null return below keeps the click from being sent to a missing card.
        // Callers have to check the result.
        EXPECT_TRUE(card);
        if (!card)
            return nullptr;
        // Taken before the click, because the new screen may already be on top when mouseClick
        // returns.
        QWidget *before = window->top();
        QTest::mouseClick(card, Qt::LeftButton);
        T *opened = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // Stays null while the old screen is on top, and also when the new one is of another
            // class, so opening the wrong screen ends as a timeout and a null result.
            opened = window->top() != before ? qobject_cast<T *>(window->top()) : nullptr;
            return opened && !window->isAnimating();
        }));
        return opened;
    }

    // Picks an entry by its stored data, not by its visible text, and acts as a user would.
    // QComboBox emits activated only for user interaction, so setCurrentIndex alone would not
    // reach a slot connected to it; the signal is therefore sent by hand. A value that is not
    // offered fails the test and leaves the box as it was.
    static void choose(QComboBox *box, const QString &value)
    {
        ASSERT_TRUE(box);
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    // Gives the visible labels in order, whereas choose() looks at the data behind them; for a
    // section the label is the name and the data is the id.
    static QStringList entries(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // Members are destroyed in reverse order, so a window that is still alive goes before the look
    // and the zone its pages use.
    FixedTimeZone zone;
    AppLook look;
    std::unique_ptr<NorvoNavigator> window;
};

// ---------------------------------------------------------------------------------------------
// Student level view

class MonitorStudentLevelTest : public MonitorViewsTest
{
protected:
    // Fills in a default only for a key that is absent, so a test can store an empty value on
    // purpose, such as a section name of "". A missing fullName is left missing, which is what the
    // nameless student relies on.
    static void seedStudent(const QString &id, QJsonObject data)
    {
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"s1"_s);
        if (!data.contains(u"gradeName"_s))
            data.insert(u"gradeName"_s, u"الأول"_s);
        if (!data.contains(u"sectionId"_s))
            data.insert(u"sectionId"_s, u"secA"_s);
        if (!data.contains(u"sectionName"_s))
            data.insert(u"sectionName"_s, u"أ"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // Adds no defaults: an account without a schoolId stays without one, and one of the lookups
    // depends on that. The document id is separate from the uid field, so a match by uid has to go
    // through the field.
    static void seedLogin(const QString &id, const QJsonObject &data) { StandIn::seedDocument(u"users"_s, id, data); }

    // Opens the view with the same three schools as the signed-in account and waits for both
    // reads. With the students alone, a card that needs its account's time could still show that
    // none is recorded.
    MonitorStudentLevelPage *openLevel()
    {
        auto *page = show(new MonitorStudentLevelPage({u"s1"_s, u"s2"_s, u"s4"_s}));
        EXPECT_TRUE(waitUntil([&] { return page->studentsRead() && page->usersRead(); }));
        return page;
    }

    // The grade has to come first, because the section box is filled from the chosen grade and a
    // change of grade drops the section chosen before.
    static void chooseSection(MonitorStudentLevelPage *page, const QString &grade, const QString &section)
    {
        choose(find<QComboBox>(page, u"monitorLevelGrade"_s), grade);
        choose(find<QComboBox>(page, u"monitorLevelSection"_s), section);
    }

    struct Card { QString name; QString lastSeen; QColor colour; };

    // Takes the order from the page's list but the texts and the colour from the visible widgets.
    // A student whose card is not shown is skipped, so callers compare the size as well to notice
    // a missing card.
    static QList<Card> cards(const MonitorStudentLevelPage *page)
    {
        QList<Card> shown;
        for (const auto &student : page->shownStudents()) {
            const auto *card = findShown<DovraneWatermarkCard>(page, u"monitorLevelStudent_"_s + student.id);
            if (!card)
                continue;
            const auto *seen = card->findChild<QLabel *>(u"monitorLevelStudentLastSeen"_s);
            shown.append({card->findChild<QLabel *>(u"monitorLevelStudentTitle"_s)->text(), seen->text(),
                          seen->palette().color(QPalette::WindowText)});
        }
        return shown;
    }
};

// Seeds one student for each source of the time, all in one section, with competing times that
// would give another text or colour if the wrong source won. For the first, two hours before noon
// UTC is printed as 13:00, and the 20-day-old lastSeen beside it has to be ignored.
TEST_F(MonitorStudentLevelTest, LastSeenComesFromTheStudentElseFromItsAccountByTheThreeLookups)
{
    // Its own lastSeenAt.
    seedStudent(u"st1"_s, {{"fullName", "أحمد"}, {"lastSeenAt", viewsIso(kViewsNow - 2 * kViewsHour)},
                           {"lastSeen", viewsIso(kViewsNow - 20 * kViewsDay)}});
    // Its own lastSeen when lastSeenAt is missing.
    seedStudent(u"st2"_s, {{"fullName", "بتول"}, {"lastSeen", viewsIso(kViewsNow - 5 * kViewsDay)}});
    // An unreadable lastSeenAt does not fall back to its own lastSeen, but to the account that names
    // it as its student (without a school of its own), although userUid points to another account.
    seedStudent(u"st3"_s, {{"fullName", "حوراء"}, {"lastSeenAt", "غير معروف"},
                           {"lastSeen", viewsIso(kViewsNow - kViewsHour)}, {"userUid", "u-other"}});
    // Nine days back gives 1 March in red. The student's own lastSeen would have shown 14:00 today
    // instead, so the expected card proves that it was passed over.
    seedLogin(u"login3"_s, {{"studentId", "st3"}, {"lastSeenAt", viewsIso(kViewsNow - 9 * kViewsDay)}});
    // A decoy inside the scope: if the lookup by userUid came before the one by studentId, this
    // account would make the card green with today's 15:00.
    seedLogin(u"other"_s, {{"schoolId", "s1"}, {"uid", "u-other"}, {"lastSeenAt", viewsIso(kViewsNow)}});
    // By userUid, the account's lastSeen.
    seedStudent(u"st4"_s, {{"fullName", "زينب"}, {"userUid", " u4 "}});
    // The student stores " u4 " and the account "u4", so they meet only if the blanks are trimmed.
    // Exactly four days back is the first amber moment.
    seedLogin(u"login4"_s, {{"schoolId", "s1"}, {"uid", "u4"}, {"lastSeen", viewsIso(kViewsNow - 4 * kViewsDay)}});
    // By user name, letter case aside, an account of another school of the scope.
    seedStudent(u"st5"_s, {{"fullName", "سارة"}, {"username", " Sara.K "}});
    // " Sara.K " has to be both trimmed and lowered to meet "sara.k". The student is in s1 and the
    // account in s2, so the lookup spans the whole scope and does not need s2 to have a school
    // document.
    seedLogin(u"login5"_s, {{"schoolId", "s2"}, {"username", "sara.k"}, {"lastSeenAt", viewsIso(kViewsNow - 3 * kViewsDay)}});
    // An account of a school outside the scope is not looked at.
    seedStudent(u"st6"_s, {{"fullName", "كريم"}});
    seedLogin(u"login6"_s, {{"schoolId", "s3"}, {"studentId", "st6"}, {"lastSeenAt", viewsIso(kViewsNow)}});
    // No time anywhere, and no name.
    seedStudent(u"st7"_s, {});

    MonitorStudentLevelPage *page = openLevel();
    chooseSection(page, u"الأول"_s, u"secA"_s);
    // Listed in the order the page should show, which is by name. The nameless student is checked
    // apart from these, ahead of them.
    const QList<Card> expected{
        {u"أحمد"_s, u"آخر ظهور: 10/03/2026 - 13:00"_s, QColor::fromRgba(MonitorStudentLevelPage::green)},
        {u"بتول"_s, u"آخر ظهور: 05/03/2026 - 15:00"_s, QColor::fromRgba(MonitorStudentLevelPage::amber)},
        {u"حوراء"_s, u"آخر ظهور: 01/03/2026 - 15:00"_s, QColor::fromRgba(MonitorStudentLevelPage::red)},
        {u"زينب"_s, u"آخر ظهور: 06/03/2026 - 15:00"_s, QColor::fromRgba(MonitorStudentLevelPage::amber)},
        {u"سارة"_s, u"آخر ظهور: 07/03/2026 - 15:00"_s, QColor::fromRgba(MonitorStudentLevelPage::green)},
        {u"كريم"_s, u"آخر ظهور: لا يوجد ظهور مسجل"_s, QColor::fromRgba(MonitorStudentLevelPage::red)},
    };
    // The nameless student sorts first (its stored name is empty) and shows the word for no name.
    const QList<Card> shown = cards(page);
    ASSERT_EQ(shown.size(), expected.size() + 1);
    EXPECT_EQ(shown.first().name, u"طالب بدون اسم"_s);
    EXPECT_EQ(shown.first().lastSeen, u"آخر ظهور: لا يوجد ظهور مسجل"_s);
    // The index is shifted by one for the nameless student in front. QColor::name() leaves out the
    // alpha, so this compares red, green and blue; the band cases above compare the full value.
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(shown[i + 1].name.toStdString(), expected[i].name.toStdString());
        EXPECT_EQ(shown[i + 1].lastSeen.toStdString(), expected[i].lastSeen.toStdString());
        EXPECT_EQ(shown[i + 1].colour.name().toStdString(), expected[i].colour.name().toStdString());
    }
    auto *avatar = find<DovraneWatermarkCard>(page, u"monitorLevelStudent_st4"_s)->findChild<TransportNumberedPhotoAvatar *>();
    ASSERT_TRUE(avatar);
    // Numbers start at 1 and follow the shown order, the nameless student included: st7, st1, st2,
    // st3, then st4 as the fifth.
    EXPECT_EQ(avatar->number(), 5);
    EXPECT_EQ(avatar->radius(), 23);

    // A tap opens the student's details under the shown name.
    auto *details = openFrom<ManagerStudentDetailsPage>(find<QWidget>(page, u"monitorLevelStudent_st7"_s));
    // The details get the fallback word as the name, not the empty stored one, so both screens
    // call the student the same.
    ASSERT_TRUE(details);
    EXPECT_EQ(details->studentId(), u"st7"_s);
    EXPECT_EQ(details->fullName(), u"طالب بدون اسم"_s);
}

// Fixes the difference between the two sources: the accounts are a snapshot taken when the screen
// opens, while the students are followed. A change that made the accounts live, or read them again
// with each student update, would fail here.
TEST_F(MonitorStudentLevelTest, TheAccountsAreReadOnceWhileTheStudentsStayLive)
{
    seedStudent(u"st1"_s, {{"fullName", "أحمد"}, {"userUid", "u1"}});
    seedLogin(u"login1"_s, {{"schoolId", "s1"}, {"uid", "u1"}, {"lastSeenAt", viewsIso(kViewsNow - 10 * kViewsDay)}});
    MonitorStudentLevelPage *page = openLevel();
    chooseSection(page, u"الأول"_s, u"secA"_s);
    ASSERT_EQ(cards(page).size(), 1);
    EXPECT_EQ(cards(page).first().lastSeen, u"آخر ظهور: 28/02/2026 - 15:00"_s);

    // A newer account time stays unseen while the screen is open, even when the students change.
    seedLogin(u"login1"_s, {{"schoolId", "s1"}, {"uid", "u1"}, {"lastSeenAt", viewsIso(kViewsNow)}});
    // Gives the page a reason to rebuild after the account has changed. Waiting for the second
    // card proves that the update arrived; without it, the old time could pass simply because
    // nothing had happened yet.
    seedStudent(u"st2"_s, {{"fullName", "بتول"}});
    ASSERT_TRUE(waitUntil([&] { return cards(page).size() == 2; }));
    EXPECT_EQ(cards(page).first().lastSeen, u"آخر ظهور: 28/02/2026 - 15:00"_s);

    // The student's own time follows the live list.
    seedStudent(u"st1"_s, {{"fullName", "أحمد"}, {"userUid", "u1"}, {"lastSeenAt", viewsIso(kViewsNow - kViewsHour)}});
    // The student's own time now wins over the account's older one: one hour before noon UTC,
    // printed as 14:00.
    EXPECT_TRUE(waitUntil([&] { return cards(page).first().lastSeen == u"آخر ظهور: 10/03/2026 - 14:00"_s; }));
}

// Covers how the choices are gathered from the students: blanks trimmed, equal grades and sections
// merged across schools, and nameless sections left out.
TEST_F(MonitorStudentLevelTest, ChoicesOfferTheScopesTrimmedGradesAndSectionsInOrder)
{
    seedStudent(u"a1"_s, {{"fullName", "أحمد"}, {"gradeName", "الثاني"}, {"sectionId", "x"}, {"sectionName", "ب"}});
    seedStudent(u"a2"_s, {{"fullName", "بتول"}, {"gradeName", "الثاني"}, {"sectionId", "y"}, {"sectionName", " أ "},
                          {"schoolId", "s2"}});
    // Offered under the trimmed grade, but not one of its students.
    seedStudent(u"a3"_s, {{"fullName", "حسن"}, {"gradeName", " الثاني "}, {"sectionId", "x"}, {"sectionName", "ب"}});
    seedStudent(u"a4"_s, {{"fullName", "زينب"}, {"gradeName", "الأول"}, {"sectionId", "z"}, {"sectionName", "ج"}});
    // Outside the scope, and a section without a name.
    seedStudent(u"a5"_s, {{"fullName", "خارجي"}, {"gradeName", "الثالث"}, {"schoolId", "s3"}});
    seedStudent(u"a6"_s, {{"fullName", "سامي"}, {"gradeName", "الثاني"}, {"sectionId", "w"}, {"sectionName", ""}});

    MonitorStudentLevelPage *page = openLevel();
    auto *grade = find<QComboBox>(page, u"monitorLevelGrade"_s);
    auto *section = find<QComboBox>(page, u"monitorLevelSection"_s);
    // The spaced and the plain spelling of the second grade give one entry, and the third grade is
    // absent because its only student belongs to s3.
    EXPECT_EQ(entries(grade), (QStringList{u"الأول"_s, u"الثاني"_s}));
    // Until a grade is chosen there is nothing a section could belong to, so the box is disabled
    // and no list is shown.
    EXPECT_FALSE(section->isEnabled());
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorLevelStudents"_s));

    choose(grade, u"الثاني"_s);
    EXPECT_TRUE(section->isEnabled());
    // Section x is offered once although two students name it, w is dropped for its empty name,
    // and the label of y loses its blanks. The order is not that of the labels, which would put
    // y's first.
    EXPECT_EQ(entries(section), (QStringList{u"ب"_s, u"أ"_s}));
    // Nothing is preselected, so the list waits for a deliberate choice of section.
    EXPECT_EQ(section->currentIndex(), -1);
    choose(section, u"x"_s);
    // The students are matched on the grade as stored, so a3 with its blanks stays out although it
    // shares the section x.
    ASSERT_EQ(cards(page).size(), 1);
    EXPECT_EQ(cards(page).first().name, u"أحمد"_s);
    EXPECT_EQ(shownText(page, u"monitorLevelStudentsHeading"_s), u"اختر الطالب"_s);

    // Another grade empties the list until a section is chosen again.
    choose(grade, u"الأول"_s);
    // The old section id must not survive the change of grade, or the page would go on listing
    // students of the earlier choice.
    EXPECT_TRUE(page->shownStudents().isEmpty());
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorLevelStudents"_s));
    EXPECT_EQ(entries(section), (QStringList{u"ج"_s}));

    // A section whose last student leaves shows the empty card.
    choose(section, u"z"_s);
    ASSERT_EQ(cards(page).size(), 1);
    // Moves the only student from z to z2 under the same label. The page keeps z as its chosen
    // section and shows that it is empty; matching by label instead of id would silently carry the
    // student along.
    StandIn::seedDocument(u"students"_s, u"a4"_s, {{"fullName", "زينب"}, {"schoolId", "s1"}, {"gradeName", "الأول"},
                                                    {"sectionId", "z2"}, {"sectionName", "ج"}});
    EXPECT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"monitorLevelNoStudents"_s) != nullptr; }));
    EXPECT_EQ(section->currentIndex(), -1); // the chosen id is no longer among the choices
    saveScreenshot(window.get(), u"monitor_student_level"_s);
}

// Pushes the page through show() instead of openLevel(), because here the sign of completion is
// the error text and not the two finished reads.
TEST_F(MonitorStudentLevelTest, AFailedStudentsReadShowsTheError)
{
    // Set after the sign-in of SetUp, so that is not affected. The count of 20 is generous, so
    // that further GETs of the page fail too and do not replace the error with a list.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 20, 500, "GET");
    auto *page = show(new MonitorStudentLevelPage({u"s1"_s}));
    ASSERT_TRUE(waitUntil([&] { return !shownText(page, u"monitorLevelError"_s).isEmpty(); }));
    // Checks just the fixed opening line, as the detail that follows it depends on the failed
    // request.
    EXPECT_TRUE(shownText(page, u"monitorLevelError"_s).startsWith(u"حدث خطأ:\n"_s));
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorLevelLoading"_s));
    EXPECT_FALSE(findShown<QWidget>(page, u"monitorLevelScroll"_s));
}

// ---------------------------------------------------------------------------------------------
// Teacher attendance summary

class MonitorTeacherSummaryTest : public MonitorViewsTest
{
protected:
    // The role is inserted last and so overrides one in the data; a test that needs an account
    // with another role has to seed it directly.
    static void seedTeacher(const QString &id, const QJsonObject &data)
    {
        QJsonObject record = data;
        record.insert(u"role"_s, u"teacher"_s);
        StandIn::seedDocument(u"users"_s, id, record);
    }

    // The document id uses the trimmed school while the field keeps its blanks, so a test can
    // store " s2 " and see whether the page trims it. School, teacher and day together form the
    // id, so each combination is one document. The default name differs from the account names,
    // which makes it visible if a stored name is shown where the account's should be.
    static void seedDay(const QString &school, const QString &teacher, const QString &day, const QString &status,
                        const QString &name = u"اسم مخزن"_s)
    {
        StandIn::seedDocument(u"dovrane_teacher_attendance"_s, school.trimmed() + u'_' + teacher + u'_' + day,
                              {{"schoolId", school}, {"teacherId", teacher}, {"teacherName", name},
                               {"dateKey", day}, {"status", status}});
    }

    // Passes s2 with blanks and s1 twice on purpose: the page has to clean its scope itself, and
    // the order check relies on this list.
    MonitorTeacherAttendanceSummaryPage *openSummary()
    {
        auto *page = show(new MonitorTeacherAttendanceSummaryPage({u"s1"_s, u" s2 "_s, u"s4"_s, u"s1"_s}));
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }

    // "name present absent days" of each teacher card of the school, in order.
    static QStringList teacherRows(const QWidget *page, const QString &school)
    {
        QStringList rows;
        const QWidget *section = findShown<QWidget>(page, u"teacherSummarySchool_"_s + school);
        // The marker tells a missing school section from one that is there but has no teachers,
        // which gives an empty list.
        if (!section)
            return {u"no school"_s};
        for (const auto *card : section->findChildren<DovraneWatermarkCard *>()) {
            if (!card->objectName().startsWith(u"teacherSummaryTeacher_"_s))
                continue;
            QStringList row{card->findChild<QLabel *>(u"teacherSummaryName"_s)->text()};
            // The number label has the same object name in all three boxes, so the box is found
            // first and the label inside it; a search from the card would return one of them at
            // random.
            for (const QString &box : {u"teacherSummaryPresent"_s, u"teacherSummaryAbsent"_s, u"teacherSummaryDays"_s})
                row << card->findChild<QWidget *>(box)->findChild<QLabel *>(u"teacherSummaryNumber"_s)->text();
            rows << row.join(u' ');
        }
        return rows;
    }

    static QString heading(const QWidget *page, const QString &school)
    {
        const QWidget *section = findShown<QWidget>(page, u"teacherSummarySchool_"_s + school);
        return section ? section->findChild<QLabel *>(u"teacherSummarySchoolName"_s)->text() : u"no school"_s;
    }
};

// Works out the counts by hand. For t1 in s1, the plain, the padded and the 2025 "present" give 3
// and one "absent" gives 1; "leave" and "unknown" add to nothing, so the days are 3 + 1 = 4 and
// not 6.
TEST_F(MonitorTeacherSummaryTest, CountsEveryStoredDayOfEachSchoolAndNoLeave)
{
    // A teacher of two schools of the scope (and of one outside it).
    seedTeacher(u"t1"_s, {{"fullName", "سعاد"}, {"schoolId", "s1"}, {"schoolIds", QJsonArray{"s2", "s3"}}});
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-01"_s, u"present"_s);
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-02"_s, u" present "_s);
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-03"_s, u"absent"_s);
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-04"_s, u"leave"_s);
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-05"_s, u"unknown"_s);
    seedDay(u"s1"_s, u"t1"_s, u"2025-09-01"_s, u"present"_s); // long ago: there is no period
    seedDay(u" s2 "_s, u"t1"_s, u"2026-03-01"_s, u"absent"_s);
    // A record of the same teacher in a school outside the scope: it must neither raise the counts
    // of s1 nor bring up a section for s3.
    seedDay(u"s3"_s, u"t1"_s, u"2026-03-01"_s, u"present"_s);
    // Leave only, and no record at all.
    seedTeacher(u"t2"_s, {{"name", "بلال"}, {"schoolIds", QJsonArray{"s1"}}});
    // A teacher with leave alone still gets a row, with three zeros, just like t3, who has no
    // record.
    seedDay(u"s1"_s, u"t2"_s, u"2026-03-01"_s, u"leave"_s);
    seedDay(u"s1"_s, u"t2"_s, u"2026-03-02"_s, u"leave"_s);
    seedTeacher(u"t3"_s, {{"schoolId", "s1"}});
    // Former teachers: disabled, no longer a teacher, no account; under the stored names.
    seedTeacher(u"t4"_s, {{"fullName", "معطل"}, {"schoolId", "s1"}, {"isActive", false}});
    // Expected as "رامي 0 1 1": once the account is disabled, the row comes from the record and
    // its trimmed stored name, not from the account's fullName.
    seedDay(u"s1"_s, u"t4"_s, u"2026-03-01"_s, u"absent"_s, u" رامي "_s);
    StandIn::seedDocument(u"users"_s, u"t5"_s, {{"fullName", "صار مديرا"}, {"role", "manager"}, {"schoolId", "s1"}});
    // With an empty stored name the row falls back to the general word for a teacher, and the
    // manager account's name is not borrowed.
    seedDay(u"s1"_s, u"t5"_s, u"2026-03-01"_s, u"present"_s, u""_s);
    seedDay(u"s1"_s, u"gone"_s, u"2026-03-01"_s, u"present"_s, u"يوسف"_s);
    // A blank teacher id names nobody, so this record must not produce a row.
    seedDay(u"s1"_s, u" "_s, u"2026-03-01"_s, u"present"_s);

    MonitorTeacherAttendanceSummaryPage *page = openSummary();
    ASSERT_TRUE(findShown<QWidget>(page, u"teacherSummaryList"_s));
    EXPECT_EQ(shownText(page, u"teacherSummaryIntroText"_s), u"ملخص قراءة فقط من سجل حضور المدرسين الذي تسجله الإدارة."_s);
    EXPECT_EQ(heading(page, u"s1"_s), u"مدرسة النور"_s);
    EXPECT_EQ(teacherRows(page, u"s1"_s),
              (QStringList{u"بلال 0 0 0"_s, u"رامي 0 1 1"_s, u"سعاد 3 1 4"_s, u"مدرس 0 0 0"_s, u"مدرس 1 0 1"_s,
                           u"يوسف 1 0 1"_s}));
    // No school document: the general heading; the teacher's own counts there.
    EXPECT_EQ(heading(page, u"s2"_s), u"المدرسة"_s);
    EXPECT_EQ(teacherRows(page, u"s2"_s), (QStringList{u"سعاد 0 1 1"_s}));
    // A document without a name, no teachers and no records.
    EXPECT_EQ(heading(page, u"s4"_s), u"مدرسة"_s);
    // An empty list, and not the "no school" marker, so the section is present and shows its empty
    // text.
    EXPECT_TRUE(teacherRows(page, u"s4"_s).isEmpty());
    const QWidget *s4 = findShown<QWidget>(page, u"teacherSummarySchool_s4"_s);
    ASSERT_TRUE(s4);
    EXPECT_EQ(shownText(s4, u"teacherSummaryEmptyText"_s), u"لا توجد سجلات حضور للمدرسين"_s);
    // The scope's schools once each, in the given order; none outside it.
    QStringList order;
    // Walks all the descendants of the list and keeps those named as school sections; 21 is the
    // length of "teacherSummarySchool_", which leaves the id.
    for (const QWidget *section : findShown<QWidget>(page, u"teacherSummaryList"_s)->findChildren<QWidget *>()) {
        if (section->objectName().startsWith(u"teacherSummarySchool_"_s))
            order << section->objectName().mid(21);
    }
    EXPECT_EQ(order, (QStringList{u"s1"_s, u"s2"_s, u"s4"_s}));
    saveScreenshot(window.get(), u"monitor_teacher_summary"_s);
}

// Follows one page through a good load, a failed one and a good one again, so that neither the old
// rows nor the old message outlives its load.
TEST_F(MonitorTeacherSummaryTest, RefreshReadsAgainAndAFailureShowsItsMessage)
{
    seedTeacher(u"t1"_s, {{"fullName", "سعاد"}, {"schoolId", "s1"}});
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-01"_s, u"present"_s);
    MonitorTeacherAttendanceSummaryPage *page = openSummary();
    EXPECT_EQ(teacherRows(page, u"s1"_s), (QStringList{u"سعاد 1 0 1"_s}));
    auto *refresh = find<QToolButton>(page, u"teacherSummaryRefresh"_s);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->toolTip(), u"تحديث"_s);

    // The three reads of one load.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 3, 500, "GET");
    refresh->click();
    // Relies on the click itself having set the loading state; if loading began later, this wait
    // would end at once and the checks would look at the earlier result.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(shownText(page, u"teacherSummaryMessage"_s).startsWith(u"تعذر تحميل حضور المدرسين:\n"_s))
        << shownText(page, u"teacherSummaryMessage"_s).toStdString();
    EXPECT_FALSE(findShown<QWidget>(page, u"teacherSummaryList"_s));

    // The three failures were used up by the load before, so this refresh gets real answers. The
    // new absence makes the row differ from the first one, which proves a fresh read and not a
    // return to the old rows.
    seedDay(u"s1"_s, u"t1"_s, u"2026-03-02"_s, u"absent"_s);
    refresh->click();
    EXPECT_TRUE(waitUntil([&] { return !page->isLoading() && teacherRows(page, u"s1"_s) == QStringList{u"سعاد 1 1 2"_s}; }))
        << teacherRows(page, u"s1"_s).join(u" | "_s).toStdString();
    EXPECT_FALSE(findShown<QWidget>(page, u"teacherSummaryMessage"_s));
}

// ---------------------------------------------------------------------------------------------
// The two menus

TEST_F(MonitorViewsTest, PerformanceMenuOpensTheTeachersAndTheSuccessRatesOfTheScope)
{
    // Two schools, not the account's three, so the check on the opened screens shows that the menu
    // hands on its own list.
    const QStringList scope{u"s1"_s, u"s2"_s};
    auto *page = show(new MonitorTeacherPerformancePage(scope));
    EXPECT_EQ(shownText(page, u"monitorTeacherPerformancePageTitle"_s), u"أداء المدرسين"_s);
    EXPECT_EQ(shownText(page, u"teacherPerformanceIntroText"_s),
              u"معلومات المدرسين ونسب النجاح في مكان واحد، ضمن مدارس المتابعة فقط."_s);
    saveScreenshot(window.get(), u"monitor_teacher_performance"_s);
    struct Entry { QString card; QString title; QString subtitle; QString opens; const QMetaObject *screen; };
    for (const Entry &entry : {Entry{u"teacherPerformanceTeachers"_s, u"معلومات المدرسين"_s,
                                     u"المدرسون والمواد والمدارس المرتبطة بهم"_s, u"investorTeachersPage"_s,
                                     &InvestorTeachersPage::staticMetaObject},
                               Entry{u"teacherPerformanceSuccessRates"_s, u"نسب النجاح"_s,
                                     u"نسبة النجاح حسب المدرس والمادة"_s, u"investorSuccessRatesPage"_s,
                                     &InvestorSuccessRatesPage::staticMetaObject}}) {
        SCOPED_TRACE(entry.card.toStdString());
        auto *card = findShown<DovraneWatermarkCard>(page, entry.card);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherPerformanceTitle"_s)->text(), entry.title);
        EXPECT_EQ(card->findChild<QLabel *>(u"teacherPerformanceSubtitle"_s)->text(), entry.subtitle);
        QWidget *opened = openFrom<QWidget>(card);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->objectName(), entry.opens);
        // openFrom<QWidget> accepts a screen of whatever class, so the class is checked here.
        // Comparing the meta objects is exact: a subclass would fail as well.
        EXPECT_EQ(opened->metaObject(), entry.screen) << opened->metaObject()->className();
        EXPECT_EQ(opened->property("schoolIds").toStringList(), scope);
        // Returns to the menu and waits for the transition, since the next entry's card has to be
        // on the top page when it is tapped.
        window->popPage(opened);
        ASSERT_TRUE(waitUntil([&] { return window->top() == page && !window->isAnimating(); }));
    }
}

// Gives s2 the document that SetUp leaves out, with a name that sorts before that of s1. The ids
// are passed in the opposite order, so the expected list shows that the menu sorts by name.
TEST_F(MonitorViewsTest, LockMenuFollowsTheScopesSchoolsByNameAndOpensTheirControl)
{
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الأمل"}});
    auto *page = show(new MonitorPreparationLockPage({u"s1"_s, u"s2"_s, u"s9"_s}));
    // Reads the page's schools anew on each call, so the same lambda serves inside a wait while
    // the list changes.
    const auto ids = [&] {
        QStringList list;
        for (const auto &school : page->schools())
            list << school.id + u':' + school.name;
        return list;
    };
    // s9 has no document (and s3 lies outside the list).
    ASSERT_TRUE(waitUntil([&] { return findShown<QWidget>(page, u"preparationLockSchool_s1"_s) != nullptr; }));
    // s9 is left out altogether, unlike in the attendance summary, where a school without a
    // document still gets a section under a general heading.
    EXPECT_EQ(ids(), (QStringList{u"s2:مدرسة الأمل"_s, u"s1:مدرسة النور"_s}));
    EXPECT_EQ(shownText(page, u"preparationLockIntroText"_s),
              u"اختر المدرسة لفتح نفس نظام قفل إرسال التحضير والكوز الموجود عند المدير."_s);
    auto *card = findShown<ProCard>(page, u"preparationLockSchool_s1"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), u"مدرسة النور"_s);
    EXPECT_EQ(card->subtitle(), u"قفل أو فتح التحضير والكوز ومراجعة طلبات المدرسين"_s);

    // A renamed school moves to its new place while the menu is open.
    StandIn::seedDocument(u"schools"_s, u"s2"_s, {{"name", "مدرسة الياسمين"}});
    // The new name sorts after that of s1, so the two schools change places without the page being
    // opened again.
    EXPECT_TRUE(waitUntil([&] { return ids() == QStringList{u"s1:مدرسة النور"_s, u"s2:مدرسة الياسمين"_s}; }))
        << ids().join(u' ').toStdString();

    // The order above comes from the page's data, not its widgets, so the card needs a wait of its
    // own. It is looked up afresh each time, because a pointer from before the rename may no
    // longer be the shown card.
    EXPECT_TRUE(waitUntil([&] {
        auto *shownCard = findShown<ProCard>(page, u"preparationLockSchool_s2"_s);
        return shownCard && shownCard->isVisible();
    }));
    saveScreenshot(window.get(), u"monitor_preparation_lock"_s);
    // QTest delivers the click to the very widget it is given, so the tap goes to the watermark
    // card inside the ProCard.
    auto *control = openFrom<ManagerTeacherSubmissionControlPage>(
        findShown<ProCard>(page, u"preparationLockSchool_s2"_s)->findChild<DovraneWatermarkCard *>());
    ASSERT_TRUE(control);
    // The opened control has to belong to the tapped school, also after the list has been
    // reordered.
    EXPECT_EQ(control->schoolId(), u"s2"_s);
}

// The scope is not empty here, but its one school has no document. The menu has to treat that as
// having no schools and say so, instead of showing an empty list.
TEST_F(MonitorViewsTest, LockMenuWithoutAFollowedSchoolSaysSo)
{
    auto *page = show(new MonitorPreparationLockPage({u"s9"_s}));
    EXPECT_TRUE(waitUntil([&] { return !shownText(page, u"preparationLockMessage"_s).isEmpty(); }));
    EXPECT_EQ(shownText(page, u"preparationLockMessage"_s), u"لا توجد مدارس ضمن نطاق المتابعة"_s);
    EXPECT_FALSE(findShown<QWidget>(page, u"preparationLockList"_s));
}

} // namespace
