// The manager's read-only view of the teachers' attendance, offscreen, signed in as a real manager of
// the school: which teachers it lists, each one's status of a day, the totals of the record, and the
// live record reaching the open screen.
#include "teacher_attendance_fixture.h"

#include "attendance/manager_teacher_attendance_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "widget_input.h"
#include "widgets/dovrane_watermark_card.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Page = ManagerTeacherAttendancePage;

// Seeds teachers and their entries through teacher() and entry(), then open() signs the manager in
// and shows the screen in a navigator. The tests read the cards by indexed label names, where the
// index is the teacher's place in the sorted list. Seeding belongs before open(), except where a
// test is about the live record.
class ManagerTeacherAttendance : public TeacherAttendanceTest
{
protected:
    void SetUp() override
    {
        TeacherAttendanceTest::SetUp();
        person(u"mgr"_s, {{"role", "manager"}, {"schoolIds", QJsonArray{"s1"}}, {"fullName", "المدير"}});
    }
    void TearDown() override
    {
        // The window takes the page with it, so no screen is still listening when the base class
        // tears down.
        window.reset();
        TeacherAttendanceTest::TearDown();
    }

    static void teacher(const QString &id, const QString &name, QJsonObject extra = {})
    {
        extra.insert(u"role"_s, u"teacher"_s);
        extra.insert(u"fullName"_s, name);
        // The school defaults to "s1" only when the caller gave none, which lets a test place a
        // teacher elsewhere. The full name is written in every case, so a teacher without one has
        // to be seeded directly.
        if (!extra.contains(u"schoolIds"_s))
            extra.insert(u"schoolIds"_s, QJsonArray{"s1"});
        seedUser(id, extra);
    }
    static void entry(const QString &teacherId, const QString &dateKey, const QString &status,
                      const QString &schoolId = u"s1"_s)
    {
        QJsonObject data = record(schoolId, teacherId, dateKey);
        data.insert(u"status"_s, status);
        // The document id joins school, teacher and day, as in "s1_t1_2024-05-01". The same
        // teacher can therefore have an entry for one day in each of two schools.
        seedRecord(schoolId + u'_' + teacherId + u'_' + dateKey, data);
    }

    // Signs the manager in and opens the screen; waits until its teachers are shown.
    Page *open(const QString &schoolId = u"s1"_s)
    {
        signIn(u"mgr"_s);
        navigator = new NorvoNavigator;
        // The window pointer owns the navigator, while the plain pointer beside it is the same
        // object under its own type.
        window.reset(navigator);
        window->resize(600, 1000);
        navigator->push(new QWidget);
        page = new Page(schoolId);
        navigator->push(page);
        window->show();
        // The window must already be shown, since isVisible() is false for a child of a hidden
        // window, and the check must come before the wait below, during which the loading ends.
        EXPECT_TRUE(find<QWidget>(page, u"teacherAttendanceLoading"_s)->isVisible()) << "a spinner until loaded";
        EXPECT_TRUE(waitUntil([&] { return !navigator->isAnimating() && !page->isLoading(); }));
        EXPECT_FALSE(find<QWidget>(page, u"teacherAttendanceLoading"_s)->isVisible());
        return page;
    }

    // Chooses the day in the picker that the date bar opens.
    void pickDay(QDate day)
    {
        // The date bar exists only in the daily mode, so a test must switch back to it before
        // picking a day.
        tap(findShown(page, u"teacherAttendanceDate"_s));
        QDialog *dialog = nullptr;
        // A fatal assertion in a helper leaves only the helper: the calling test goes on, and its
        // own checks then fail too.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return page->selectedDate() == day; }));
    }

    void switchTo(const QString &buttonName)
    {
        // This does not wait for the change, so callers wait for the mode or for a text of the new
        // view.
        tap(findShown<QPushButton>(page, buttonName));
    }

    QString text(const QString &name, int index) const { return shownText(page, name + u'_' + QString::number(index)); }
    QStringList shownNames() const
    {
        QStringList names;
        // The count comes from the page's list but the names from the labels, so a teacher listed
        // without a card shows up as a mismatch.
        for (int i = 0; i < page->teachers().size(); ++i)
            names << text(u"teacherAttendanceName"_s, i);
        return names;
    }
    QColor chipColour(const QString &name, int index) const
    {
        const QLabel *chip = findShown<QLabel>(page, name + u'_' + QString::number(index));
        // A missing chip gives an invalid colour, which fails the comparison instead of crashing
        // the test. border() does the same for a missing card.
        return chip ? chip->property("chipColour").value<QColor>() : QColor();
    }
    QColor border(int index) const
    {
        const auto *card = findShown<DovraneWatermarkCard>(page, u"teacherAttendanceCard_"_s + QString::number(index));
        return card ? card->borderColor() : QColor();
    }

    std::unique_ptr<QWidget> window;
    NorvoNavigator *navigator = nullptr;
    // The guarded pointer turns null when the window destroys the page.
    QPointer<Page> page;
};

QColor faded(QRgb rgb, qreal opacity)
{
    // The opacity replaces the alpha of the given value. QColor keeps alpha in 16 bits and
    // compares it exactly: 0.18 is stored as 11796, while the 8-bit value 46 would be stored as
    // 11822 and not be equal.
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

TEST_F(ManagerTeacherAttendance, ListsTheSchoolsTeachersOncePerPersonByName)
{
    teacher(u"t_b"_s, u"بشير"_s, {{"uid", "t_b"}});
    teacher(u"t_archived"_s, u"مؤرشف"_s, {{"archivedSchoolIds", QJsonArray{"s1"}}});
    // Archived in "s1" but active in "s2": the person must not appear in the list of "s1".
    teacher(u"t_elsewhere"_s, u"آخر"_s, {{"schoolIds", QJsonArray{"s2"}}, {"archivedSchoolIds", QJsonArray{"s1"}}});
    teacher(u"t_inactive"_s, u"موقوف"_s, {{"isActive", false}});
    teacher(u"t_deleted"_s, u"محذوف"_s, {{"_deleted", true}});
    seedUser(u"t_manager"_s, {{"role", "manager"}, {"fullName", "مدير"}, {"schoolIds", QJsonArray{"s1"}}});
    // The role and the school ids are read trimmed.
    teacher(u"t_spaced"_s, u"عادل"_s, {{"role", " teacher "}, {"schoolIds", QJsonArray{" s1 ", ""}}});
    // One person under two documents: the first one read stands for both.
    teacher(u"t_mail1"_s, u"سامر"_s, {{"email", "Samer@School.iq"}});
    teacher(u"t_mail2"_s, u"سامر الثاني"_s, {{"email", " samer@school.IQ"}});
    // Neither e-mail nor uid: listed under its document id.
    teacher(u"t_bare"_s, u"أحمد"_s);
    // Seeded directly to leave the full name out: this teacher gets the substitute name, and the
    // next one is shown under the plain name field.
    seedUser(u"t_unnamed"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}});
    seedUser(u"t_named"_s, {{"role", "teacher"}, {"schoolIds", QJsonArray{"s1"}}, {"name", "ياسر"}});

    open();
    // Of the twelve people seeded here six remain. The substitute name takes part in the sorting
    // like any other, which puts its teacher fifth.
    EXPECT_EQ(shownNames(), (QStringList{u"أحمد"_s, u"بشير"_s, u"سامر"_s, u"عادل"_s, u"مدرس بدون اسم"_s, u"ياسر"_s}));
    QStringList ids;
    for (const Page::TeacherAttendancePerson &t : page->teachers())
        ids << t.id;
    EXPECT_EQ(ids, (QStringList{u"t_bare"_s, u"t_b"_s, u"t_mail1"_s, u"t_spaced"_s, u"t_unnamed"_s, u"t_named"_s}));
    EXPECT_EQ(shownText(page, u"managerTeacherAttendanceTitle"_s), u"حضور المدرسين"_s);
    EXPECT_FALSE(findShown(page, u"teacherAttendanceEmpty"_s));
}

TEST_F(ManagerTeacherAttendance, ASchoolWithoutTeachersSaysSoInBothModes)
{
    // A teacher of another school exists, so the empty list comes from the choice of school and
    // not from an empty collection.
    teacher(u"t1"_s, u"أحمد"_s, {{"schoolIds", QJsonArray{"s2"}}});
    open();
    EXPECT_EQ(shownText(page, u"teacherAttendanceEmpty"_s), u"لا يوجد مدرسون مرتبطون بهذه المدرسة"_s);
    EXPECT_TRUE(findShown(page, u"teacherAttendanceDaily"_s));
    switchTo(u"teacherAttendanceRecord"_s);
    ASSERT_TRUE(waitUntil([&] { return page->mode() == Page::Mode::Record; }));
    EXPECT_EQ(shownText(page, u"teacherAttendanceEmpty"_s), u"لا يوجد مدرسون مرتبطون بهذه المدرسة"_s);
}

// Each teacher's chip and border on the chosen day, by the teachers' order.
struct DayLook
{
    QString chip;
    QColor chipColour;
    QColor border;
};

TEST_F(ManagerTeacherAttendance, ShowsEachTeachersStatusOfTheChosenDay)
{
    teacher(u"t1"_s, u"أحمد"_s);
    teacher(u"t2"_s, u"بشير"_s);
    teacher(u"t3"_s, u"سامر"_s);
    teacher(u"t4"_s, u"عادل"_s);
    entry(u"t1"_s, u"2024-05-01"_s, u"present"_s);
    entry(u"t2"_s, u"2024-05-01"_s, u"absent"_s);
    entry(u"t3"_s, u"2024-05-01"_s, u"leave"_s);
    // Other days and other schools do not count for the day.
    entry(u"t4"_s, u"2024-05-02"_s, u"present"_s);
    // This entry has the right teacher and day but the wrong school. Were it counted, the fourth
    // chip would read present instead of undefined.
    entry(u"t4"_s, u"2024-05-01"_s, u"present"_s, u"s2"_s);

    open();
    pickDay(QDate(2024, 5, 1));
    EXPECT_EQ(shownText(page, u"teacherAttendanceDateText"_s), u"2024/05/01"_s);

    const QColor blue = faded(0xFF155FA0, 0.09);
    // Leave and undefined share the faint blue border and differ only in their chips. For an
    // absence the chip and the border use two different reds.
    const QList<DayLook> looks{
        {u"حاضر"_s, QColor::fromRgba(0xFF22A06B), faded(0xFF22A06B, 0.22)},
        {u"غائب"_s, QColor::fromRgba(0xFFFF5252), faded(0xFFF44336, 0.18)},
        {u"إجازة"_s, QColor::fromRgba(0xFFFF9800), blue},
        {u"غير محدد"_s, QColor::fromRgba(0xFF718096), blue},
    };
    // The record may arrive after the teachers, so the first chip is awaited before the loop reads
    // the cards without waiting.
    ASSERT_TRUE(waitUntil([&] { return text(u"teacherAttendanceStatus"_s, 0) == u"حاضر"_s; }));
    for (int i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(u"teacherAttendanceStatus"_s, i), looks.at(i).chip);
        EXPECT_EQ(chipColour(u"teacherAttendanceStatus"_s, i), looks.at(i).chipColour);
        EXPECT_EQ(border(i), looks.at(i).border);
    }

    // The next day: only the fourth teacher has an entry.
    pickDay(QDate(2024, 5, 2));
    // No wait is needed now: the record is already loaded, and pickDay() returned after the page
    // had taken the new day.
    EXPECT_EQ(text(u"teacherAttendanceStatus"_s, 0), u"غير محدد"_s);
    EXPECT_EQ(text(u"teacherAttendanceStatus"_s, 3), u"حاضر"_s);
}

TEST_F(ManagerTeacherAttendance, ThePickerStartsAtTheSelectedDayWithinItsRangeAndCancellingKeepsIt)
{
    teacher(u"t1"_s, u"أحمد"_s);
    open();
    EXPECT_EQ(page->selectedDate(), QDate::currentDate());
    EXPECT_EQ(page->mode(), Page::Mode::Daily);
    EXPECT_EQ(shownText(page, u"teacherAttendanceDateText"_s), QDate::currentDate().toString(u"yyyy/MM/dd"_s));

    tap(findShown(page, u"teacherAttendanceDate"_s));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
    EXPECT_EQ(shownText(dialog, u"dialogTitle"_s), u"اختيار تاريخ الحضور"_s);
    auto *calendar = dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    // The day chosen here lies within the allowed range, so it is the cancelling alone that keeps
    // the old date.
    calendar->setSelectedDate(QDate(2024, 2, 2));
    dialog->findChild<QPushButton *>(u"norvoDatePickerCancel"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !NorvoDialogs::findOpen(u"norvoDatePicker"_s); }));
    EXPECT_EQ(page->selectedDate(), QDate::currentDate());
}

TEST_F(ManagerTeacherAttendance, TheRecordCountsEveryDayAndHidesTheDateBar)
{
    teacher(u"t1"_s, u"أحمد"_s);
    teacher(u"t2"_s, u"بشير"_s);
    for (const QString &day : {u"2024-05-01"_s, u"2024-05-02"_s, u"2024-05-05"_s})
        entry(u"t1"_s, day, u"present"_s);
    entry(u"t1"_s, u"2024-05-03"_s, u"absent"_s);
    entry(u"t1"_s, u"2024-05-04"_s, u"leave"_s);
    entry(u"t1"_s, u"2025-01-10"_s, u"leave"_s);
    // An entry in another school, which would make the total 7 if it were counted.
    entry(u"t1"_s, u"2024-05-06"_s, u"present"_s, u"s2"_s);

    open();
    switchTo(u"teacherAttendanceRecord"_s);
    // The total is the sum of the three kinds, 3 present + 1 absent + 2 leave = 6, and it includes
    // the entry of 2025, so no month or year limits it.
    ASSERT_TRUE(waitUntil([&] { return text(u"teacherAttendanceTotal"_s, 0) == u"المحدد: 6 يوم"_s; }))
        << text(u"teacherAttendanceTotal"_s, 0).toStdString();
    EXPECT_FALSE(findShown(page, u"teacherAttendanceDate"_s)) << "no date bar in the record";
    const auto chips = [&](int i) {
        return QStringList{text(u"teacherAttendancePresent"_s, i), text(u"teacherAttendanceAbsent"_s, i),
                           text(u"teacherAttendanceLeave"_s, i)};
    };
    EXPECT_EQ(chips(0), (QStringList{u"3 حاضر"_s, u"1 غائب"_s, u"2 إجازة"_s}));
    EXPECT_EQ(chipColour(u"teacherAttendancePresent"_s, 0), QColor::fromRgba(0xFF22A06B));
    EXPECT_EQ(chipColour(u"teacherAttendanceAbsent"_s, 0), QColor::fromRgba(0xFFFF5252));
    EXPECT_EQ(chipColour(u"teacherAttendanceLeave"_s, 0), QColor::fromRgba(0xFFFF9800));
    // A teacher without entries still has a card, with zeros in place of missing chips.
    EXPECT_EQ(text(u"teacherAttendanceTotal"_s, 1), u"المحدد: 0 يوم"_s);
    EXPECT_EQ(chips(1), (QStringList{u"0 حاضر"_s, u"0 غائب"_s, u"0 إجازة"_s}));

    // Another day chosen in the daily mode leaves the totals as they were.
    switchTo(u"teacherAttendanceDaily"_s);
    // The date bar must be back before pickDay() can tap it.
    ASSERT_TRUE(waitUntil([&] { return findShown(page, u"teacherAttendanceDate"_s) != nullptr; }));
    pickDay(QDate(2024, 5, 3));
    EXPECT_EQ(text(u"teacherAttendanceStatus"_s, 0), u"غائب"_s);
    switchTo(u"teacherAttendanceRecord"_s);
    ASSERT_TRUE(waitUntil([&] { return page->mode() == Page::Mode::Record; }));
    EXPECT_EQ(text(u"teacherAttendanceTotal"_s, 0), u"المحدد: 6 يوم"_s);
    EXPECT_EQ(chips(0), (QStringList{u"3 حاضر"_s, u"1 غائب"_s, u"2 إجازة"_s}));
}

TEST_F(ManagerTeacherAttendance, ADesksWriteReachesTheOpenScreenWhichReadsNothingAgainOnRedraws)
{
    teacher(u"t1"_s, u"أحمد"_s);
    desk(u"desk1"_s, {"s1"});
    open();
    pickDay(QDate(2024, 5, 1));
    EXPECT_EQ(text(u"teacherAttendanceStatus"_s, 0), u"غير محدد"_s);

    // The desk records through the procedure, as a client of its own.
    const QByteArray deskToken = tokenOf(u"desk1"_s);
    QJsonObject absent = record(u"s1"_s, u"t1"_s);
    absent.insert(u"status"_s, u"absent"_s);
    ASSERT_LT(callProcedure(deskToken, u"s1_t1_2024-05-01"_s, absent).status, 300);
    // Nothing is touched on the screen between the write and this wait, so the new status can only
    // have come through the live record.
    ASSERT_TRUE(waitUntil([&] { return text(u"teacherAttendanceStatus"_s, 0) == u"غائب"_s; }));
    EXPECT_EQ(border(0), faded(0xFFF44336, 0.18));

    // Redraws read nothing: an armed failure of the next read stays armed through them.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 503, "GET");
    switchTo(u"teacherAttendanceRecord"_s);
    ASSERT_TRUE(waitUntil([&] { return text(u"teacherAttendanceTotal"_s, 0) == u"المحدد: 1 يوم"_s; }));
    switchTo(u"teacherAttendanceDaily"_s);
    pickDay(QDate(2024, 5, 2));
    EXPECT_EQ(text(u"teacherAttendanceStatus"_s, 0), u"غير محدد"_s);
    // The test makes a read of its own to find out whether the armed failure is still there. It
    // was set for one GET, so a 503 here means that the screen made none in between, and it also
    // uses the failure up before the steps that follow.
    StandIn::Request read;
    read.path = u"/rest/v1/norvo_documents?select=path&limit=1"_s;
    read.apiKey = StandIn::env().serviceKey;
    read.bearer = StandIn::env().serviceKey;
    EXPECT_EQ(StandIn::http(read).status, 503) << "the failure was used up by a read of the screen";

    // The desk clears the day: the screen follows.
    pickDay(QDate(2024, 5, 1));
    ASSERT_LT(callProcedure(deskToken, u"s1_t1_2024-05-01"_s, {{"schoolId", "s1"}}, u"delete"_s).status, 300);
    // With the entry deleted the day falls back to undefined, the same look as a day that was
    // never recorded.
    ASSERT_TRUE(waitUntil([&] { return text(u"teacherAttendanceStatus"_s, 0) == u"غير محدد"_s; }));
}

} // namespace
