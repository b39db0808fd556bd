// The school's lesson times on the timetable screen: loading them, the organiser dialog, its checks
// and the settings document it writes.
#include "timetable_fixture.h"

#include "layout_auditor.h"

#include <QSpinBox>
#include <QToolButton>

namespace {

using namespace TimetableRecords;

// Drives the organiser dialog as a user would: openOrganizer() shows it, setCount(), clearLesson()
// and pick() change it, and finish() closes it. The helpers are public because the edit functions
// of the check cases are not members and call them through a pointer.
class LessonOrganizer : public TimetableScreenTest
{
public:
    // Gives null when the dialog does not appear in time, so callers assert on the result before
    // using it.
    QDialog *openOrganizer(ManagerStudentSchedulePage *page)
    {
        find<QPushButton>(page, u"lessonOrganizerTile"_s)->click();
        QDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"lessonOrganizer"_s)) != nullptr; }));
        return dialog;
    }

    // Gives null when there is no such button, which the tests use to show that a lesson has no
    // card. For the start and end buttons the index counts lessons from zero; for organizerCount
    // it is the count itself, 1 to 6.
    static QPushButton *button(QDialog *dialog, const QString &name, int index)
    {
        return dialog->findChild<QPushButton *>(name + u'_' + QString::number(index));
    }

    // Clicks a control of the organiser that rebuilds its cards, and waits until the old cards are gone.
    bool clickAndWait(QDialog *dialog, QAbstractButton *control)
    {
        // A control that was not found counts as a failure for the caller's ASSERT and is not
        // clicked.
        if (!control)
            return false;
        // The QPointer turns null when the old card is destroyed, which marks the rebuild. Lesson
        // 0's card must be there before the click, for a null pointer here would end the wait at
        // once. Widgets fetched before the call must be looked up again after it.
        QPointer<QWidget> before = dialog->findChild<QFrame *>(u"organizerLesson_0"_s);
        control->click();
        return waitUntil([&] { return !before; });
    }

    bool setCount(QDialog *dialog, int count) { return clickAndWait(dialog, button(dialog, u"organizerCount"_s, count)); }

    bool clearLesson(QDialog *dialog, int index)
    {
        // Looked up directly, since the clear control is a QToolButton and button() finds only
        // QPushButtons.
        return clickAndWait(dialog, dialog->findChild<QToolButton *>(u"organizerClear_"_s + QString::number(index)));
    }

    // Opens the lesson's start or end picker, checks where it starts, and picks the time.
    void pick(QDialog *dialog, int index, bool start, QTime time, QTime expectedInitial = {})
    {
        QPushButton *opener = button(dialog, start ? u"organizerStart"_s : u"organizerEnd"_s, index);
        ASSERT_NE(opener, nullptr);
        opener->click();
        QDialog *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = NorvoDialogs::findOpen(u"norvoTimePicker"_s)) != nullptr; }));
        auto *hour = picker->findChild<QSpinBox *>(u"norvoTimePickerHour"_s);
        auto *minute = picker->findChild<QSpinBox *>(u"norvoTimePickerMinute"_s);
        // The default QTime is invalid and skips this check, for callers that do not care where
        // the picker starts.
        if (expectedInitial.isValid()) {
            // The picker's hour field runs on the 12-hour clock: 15 becomes 3, while 0 and 12 both
            // become 12.
            EXPECT_EQ(hour->value(), expectedInitial.hour() % 12 == 0 ? 12 : expectedInitial.hour() % 12);
            EXPECT_EQ(minute->value(), expectedInitial.minute());
        }
        hour->setValue(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
        minute->setValue(time.minute());
        // The hour field alone cannot tell morning from afternoon, so 13:00 is entered as 1
        // together with the Pm button.
        picker->findChild<QPushButton *>(time.hour() < 12 ? u"norvoTimePickerAm"_s : u"norvoTimePickerPm"_s)->click();
        // Confirming rebuilds the cards and destroys the button that opened the picker; its end
        // shows that the new time is in. Later checks must fetch the button anew.
        QPointer<QPushButton> old = opener;
        picker->findChild<QPushButton *>(u"norvoTimePickerConfirm"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return !old; }));
    }

    // True once the dialog is destroyed, after which the caller's pointer is no longer valid. A
    // save that is refused or whose write fails keeps the dialog open, so finish(dialog, true)
    // then gives false.
    bool finish(QDialog *dialog, bool save)
    {
        QPointer<QDialog> guard = dialog;
        dialog->findChild<QPushButton *>(save ? u"organizerSave"_s : u"organizerCancel"_s)->click();
        // Gone, and the screen has taken the answer (it resumes from the event loop).
        return waitUntil([&] { return !guard; });
    }

    // Builds the expected times by position: the first pair is lesson 0. An invalid QTime leaves
    // that side unset, and so do the lessons past the end of the list.
    static LessonTimes times(std::initializer_list<std::pair<QTime, QTime>> lessons)
    {
        LessonTimes out;
        int i = 0;
        for (const auto &[start, end] : lessons) {
            if (start.isValid())
                out.starts[i] = start;
            if (end.isValid())
                out.ends[i] = end;
            ++i;
        }
        return out;
    }
};

TEST_F(LessonOrganizer, ASchoolWithoutSettingsHasTheThreeDefaultLessons)
{
    ManagerStudentSchedulePage *page = open();
    EXPECT_EQ(page->activeLessonIndexes(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(page->_timeLabel(0), u"08:00 ص - 09:20 ص"_s);
    EXPECT_EQ(page->_timeLabel(1), u"09:30 ص - 10:50 ص"_s);
    // The third lesson runs across noon, so its label needs a different half of the day at each
    // end.
    EXPECT_EQ(page->_timeLabel(2), u"11:00 ص - 12:20 م"_s);

    QDialog *dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), u"تنظيم اليوم الدراسي"_s);
    EXPECT_TRUE(button(dialog, u"organizerCount"_s, 3)->isChecked());
    EXPECT_EQ(button(dialog, u"organizerStart"_s, 2)->text(), u"11:00 ص"_s);
    EXPECT_EQ(button(dialog, u"organizerEnd"_s, 2)->text(), u"12:20 م"_s);
    // Three lessons are counted, so index 3, the fourth, has no card.
    EXPECT_EQ(button(dialog, u"organizerStart"_s, 3), nullptr);
    ASSERT_TRUE(finish(dialog, false));
}

// The count row's boxes are small; each must still show its number, the chosen one too.
TEST_F(LessonOrganizer, EveryLessonCountBoxShowsItsNumber)
{
    AppLook look;
    ManagerStudentSchedulePage *page = open();
    QDialog *dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    for (const int chosen : {3, 6}) {
        // The dialog opens with three chosen, so only six has to be clicked.
        if (chosen != 3)
            ASSERT_TRUE(setCount(dialog, chosen));
        for (int n = 1; n <= 6; ++n) {
            QPushButton *box = button(dialog, u"organizerCount"_s, n);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isChecked(), n == chosen);
            // A new auditor for each box keeps one box's findings out of the next one's report.
            LayoutAuditor inspector(u"count %1 chosen"_s.arg(chosen));
            inspector.inspect(box);
            EXPECT_TRUE(inspector.findings().isEmpty()) << inspector.report().toStdString();
        }
        saveScreenshot(dialog, u"lesson_organizer_count_%1"_s.arg(chosen));
    }
    ASSERT_TRUE(finish(dialog, false));
}

TEST_F(LessonOrganizer, LoadsOnlyTheLessonsStoredEnabledWithNumericMinutes)
{
    // Only the first lesson is sound. Each of the others breaks one condition: the second has
    // "true" as text, the third its start as text, and the fourth has no end.
    StandIn::seedDocument(u"student_schedule_settings"_s, u"sch1"_s,
                          {{"schoolId", "sch1"},
                           {"lessons", QJsonArray{QJsonObject{{"number", 1}, {"enabled", true}, {"startMinutes", 450}, {"endMinutes", 500}},
                                                  QJsonObject{{"number", 2}, {"enabled", "true"}, {"startMinutes", 510}, {"endMinutes", 560}},
                                                  QJsonObject{{"number", 3}, {"enabled", true}, {"startMinutes", "570"}, {"endMinutes", 620}},
                                                  QJsonObject{{"number", 4}, {"enabled", true}, {"startMinutes", 630}}}}});
    ManagerStudentSchedulePage *page = open();
    // 450 minutes is 7 × 60 + 30, or 07:30, and 500 is 8 × 60 + 20, or 08:20. The other lessons
    // are left unset, without falling back to the default times.
    EXPECT_EQ(page->lessonTimes(), times({{QTime(7, 30), QTime(8, 20)}}));
}

TEST_F(LessonOrganizer, SavesSixNumberedLessonsAndUnsetsThoseBeyondTheCount)
{
    seedRoster();
    ManagerStudentSchedulePage *page = open();
    QDialog *dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    // Six lessons set, then the count brought down to two.
    ASSERT_TRUE(setCount(dialog, 6));
    for (int i = 3; i < 6; ++i) {
        // Lessons four to six get 15:00, 16:00 and 17:00, each lasting 40 minutes. As they have no
        // times yet, their pickers start at 8:00 for the start and 9:00 for the end, whatever
        // start was just picked.
        pick(dialog, i, true, QTime(12 + i, 0), QTime(8, 0));
        pick(dialog, i, false, QTime(12 + i, 40), QTime(9, 0));
    }
    EXPECT_EQ(button(dialog, u"organizerStart"_s, 5)->text(), u"05:00 م"_s);
    // This lesson already has a time, so the picker starts from its own 08:00.
    pick(dialog, 0, true, QTime(7, 15), QTime(8, 0));
    ASSERT_TRUE(setCount(dialog, 2));
    ASSERT_TRUE(finish(dialog, true));
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page) == u"تم حفظ تنظيم الدروس للمدرسة"_s; }));
    // The first lesson keeps its default end and the second both its defaults. The third loses its
    // default times, and the three set above are gone as well.
    EXPECT_EQ(page->lessonTimes(), times({{QTime(7, 15), QTime(9, 20)}, {QTime(9, 30), QTime(10, 50)}}));

    const QVariantMap settings = stored(u"student_schedule_settings"_s, u"sch1"_s);
    EXPECT_EQ(settings.value(u"schoolId"_s), u"sch1"_s);
    EXPECT_EQ(settings.value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_FALSE(settings.value(u"updatedAt"_s).toString().isEmpty());
    const QVariantList lessons = settings.value(u"lessons"_s).toList();
    // The document lists six lessons whatever the count; those beyond it are stored as not
    // enabled.
    ASSERT_EQ(lessons.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QVariantMap lesson = lessons.at(i).toMap();
        EXPECT_EQ(lesson.value(u"number"_s), QVariant(i + 1)) << i;
        EXPECT_EQ(lesson.value(u"enabled"_s), QVariant(i < 2)) << i;
        if (i >= 2) {
            // value() gives a null QVariant for a missing key too, so only contains() shows that
            // the key was written with a null.
            EXPECT_TRUE(lesson.contains(u"startMinutes"_s));
            EXPECT_TRUE(lesson.value(u"startMinutes"_s).isNull()) << i;
            EXPECT_TRUE(lesson.value(u"endMinutes"_s).isNull()) << i;
        }
    }
    // 07:15 is 7 × 60 + 15 = 435, and the second lesson's end of 10:50 is 10 × 60 + 50 = 650.
    EXPECT_EQ(lessons.at(0).toMap().value(u"startMinutes"_s), QVariant(435));
    EXPECT_EQ(lessons.at(1).toMap().value(u"endMinutes"_s), QVariant(650));

    // The editor follows at once: two lessons, the first with its new label.
    ASSERT_TRUE(openSection(page, u"الأول"_s, u"أ"_s));
    EXPECT_EQ(find<QLabel>(page, u"scheduleLessonLabel_0"_s)->text(), u"الدرس الأول - 07:15 ص - 09:20 ص"_s);
    EXPECT_EQ(lessonBox(page, 2), nullptr);
}

// One refused save: a name for the case, the edit that spoils the default day, and the exact
// message expected. The edit receives the test object because the helpers it needs are members of
// it.
struct CheckCase
{
    const char *what;
    std::function<void(LessonOrganizer *, QDialog *)> edit;
    QString message;
};

class LessonOrganizerChecks : public LessonOrganizer, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LessonOrganizerChecks, RefuseOnARedBarKeepTheDialogAndWriteNothing)
{
    ManagerStudentSchedulePage *page = open();
    // Held as a QPointer so that the check after the refusal can tell a destroyed dialog from an
    // open one.
    QPointer<QDialog> dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    GetParam().edit(this, dialog);
    // An ASSERT that fails inside the edit returns only from that function, so the test has to
    // stop itself here.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Collects the start and end texts of the lessons that have cards. A missing card adds
    // nothing, so comparing two lists covers the number of lessons as well as their times.
    const auto texts = [&] {
        QStringList shown;
        for (int i = 0; i < 6; ++i)
            for (const QString name : {u"organizerStart"_s, u"organizerEnd"_s})
                if (QPushButton *b = button(dialog, name, i))
                    shown << b->text();
        return shown;
    };
    const QStringList before = texts();
    dialog->findChild<QPushButton *>(u"organizerSave"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !NorvoSnackBar::currentText(page).isEmpty(); }));
    EXPECT_EQ(NorvoSnackBar::currentText(page), GetParam().message);
    EXPECT_EQ(NorvoSnackBar::current(page)->property("tone").toString(), u"error"_s);
    // Still open, with what the manager chose.
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(texts(), before);
    EXPECT_TRUE(stored(u"student_schedule_settings"_s, u"sch1"_s).isEmpty());
    ASSERT_TRUE(finish(dialog, false));
    EXPECT_EQ(page->lessonTimes(), defaultLessonTimes());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LessonOrganizerChecks,
    ::testing::Values(
        CheckCase{"a gap between lessons",
                  [](LessonOrganizer *t, QDialog *d) { ASSERT_TRUE(t->clearLesson(d, 1)); },
                  u"لا تترك درساً فارغاً بين الدروس"_s},
        CheckCase{"an end equal to its start",
                  [](LessonOrganizer *t, QDialog *d) {
                      // The first pick makes the lesson 07:30 to 09:20, which is still valid; the
                      // second brings the end down to the start. The end has to be later, not
                      // merely no earlier.
                      t->pick(d, 0, true, QTime(7, 30));
                      t->pick(d, 0, false, QTime(7, 30));
                  },
                  u"وقت نهاية الدرس الأول يجب أن يكون بعد البداية"_s},
        CheckCase{"a start without an end",
                  [](LessonOrganizer *t, QDialog *d) {
                      // A fourth lesson has no default times, so picking its start alone leaves
                      // the end missing.
                      ASSERT_TRUE(t->setCount(d, 4));
                      t->pick(d, 3, true, QTime(13, 0));
                  },
                  u"حدد وقت البداية والنهاية لـالدرس الرابع"_s},
        // Four lessons chosen, the fourth left without times: not saved as a day of three.
        CheckCase{"a counted lesson left without times",
                  [](LessonOrganizer *t, QDialog *d) { ASSERT_TRUE(t->setCount(d, 4)); },
                  u"حدد وقت البداية والنهاية لـالدرس الرابع"_s},
        CheckCase{"the last lesson emptied",
                  [](LessonOrganizer *t, QDialog *d) { ASSERT_TRUE(t->clearLesson(d, 2)); },
                  u"حدد وقت البداية والنهاية لـالدرس الثالث"_s},
        CheckCase{"every lesson emptied",
                  [](LessonOrganizer *t, QDialog *d) {
                      // Clearing keeps the emptied cards in place, so the indexes do not shift.
                      // With no lesson set at all the message asks for at least one, instead of
                      // naming the first empty lesson.
                      for (int i = 0; i < 3; ++i)
                          ASSERT_TRUE(t->clearLesson(d, i));
                  },
                  u"حدد درساً واحداً على الأقل"_s}));

TEST_F(LessonOrganizer, CancelAndAFailedWriteLeaveTheTimesAsTheyWere)
{
    ManagerStudentSchedulePage *page = open();
    QDialog *dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(setCount(dialog, 1));
    ASSERT_TRUE(finish(dialog, false));
    // The count of one was chosen only in the dialog; cancelling must not carry it over to the
    // page.
    EXPECT_EQ(page->lessonTimes(), defaultLessonTimes());

    dialog = openOrganizer(page);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(setCount(dialog, 1));
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "POST");
    // From here on this name hides the fixture's open(), so the page cannot be opened again
    // further down in this test.
    QPointer<QDialog> open = dialog;
    auto *save = dialog->findChild<QPushButton *>(u"organizerSave"_s);
    save->click();
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page).startsWith(u"تعذر حفظ تنظيم الدروس: "_s); }));
    EXPECT_EQ(NorvoSnackBar::current(page)->property("tone").toString(), u"error"_s);
    EXPECT_EQ(page->lessonTimes(), defaultLessonTimes());
    // The dialog stays with its one lesson, ready to be saved again.
    ASSERT_TRUE(open && open->isVisible());
    // The button was fetched before the failed write and is still valid only because the dialog
    // stayed, which the line above makes sure of first.
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(button(dialog, u"organizerStart"_s, 1), nullptr);
    // Only one write was set to fail, so saving the same dialog again succeeds without choosing
    // anything anew.
    ASSERT_TRUE(finish(dialog, true));
    ASSERT_TRUE(waitUntil([&] { return NorvoSnackBar::currentText(page) == u"تم حفظ تنظيم الدروس للمدرسة"_s; }));
    EXPECT_EQ(page->lessonTimes(), times({{QTime(8, 0), QTime(9, 20)}}));
}

} // namespace
