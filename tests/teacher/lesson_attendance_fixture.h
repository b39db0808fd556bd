#pragma once
// The lesson attendance screen against the stand-in, signed in as a teacher of sch1 who replaced
// the teacher "old_teacher"; the local zone is fixed.

#include "fixed_time_zone.h"
#include "ui_fixture.h"
#include "widget_input.h"
#include "pages/norvo_pdf_preview_page.h"
#include "teacher/section_attendance_page.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <memory>

inline const QString kLessonAttendanceTeacher = u"attendance_teacher"_s;
inline const QString kLessonAttendancePassword = u"secret-1"_s;
inline const QString kLessonAttendanceLineageTeacher = u"old_teacher"_s;

class LessonAttendanceScreenTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        teacherUid = seedAccount(kLessonAttendanceTeacher, kLessonAttendancePassword,
                                 {{"role", "teacher"}, {"fullName", "مدرس الحضور"}, {"schoolIds", kTestSchools},
                                  {"teacherLineageIds", QJsonArray{kLessonAttendanceLineageTeacher, "", 7}}});
        signInAs(kLessonAttendanceTeacher, kLessonAttendancePassword);
        window = std::make_unique<NorvoNavigator>();
        window->resize(1000, 900);
        window->push(new QWidget);
        NorvoAppNavigator::key() = window.get();
        window->show();
    }

    void TearDown() override
    {
        NorvoAppNavigator::key() = nullptr;
        window.reset();
        UiTest::TearDown();
    }

    static void seedStudent(const QString &id, QJsonObject data)
    {
        if (!data.contains(u"schoolId"_s))
            data.insert(u"schoolId"_s, u"sch1"_s);
        StandIn::seedDocument(u"students"_s, id, data);
    }

    // A lesson row of the given fields, for the subject section "subj1" in "رياضيات" by default.
    static void seedRow(const QString &id, QJsonObject data)
    {
        for (const auto &[key, value] : {std::pair<QString, QJsonValue>{u"subjectSectionId"_s, u"subj1"_s},
                                         {u"subjectName"_s, u"رياضيات"_s},
                                         {u"schoolId"_s, u"sch1"_s}}) {
            if (!data.contains(key))
                data.insert(key, value);
        }
        StandIn::seedDocument(u"attendance"_s, id, data);
    }

    // Opens the screen and waits until its students are shown and the day is loaded.
    SectionAttendancePage *open(const QString &subjectSectionId, const QString &rosterSectionId,
                                const QString &lessonTitle, const QString &subjectName, const QString &subjectId)
    {
        auto *page = new SectionAttendancePage(subjectSectionId, rosterSectionId, lessonTitle, subjectName, subjectId);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && page->hasStudents() && !page->isDayLoading(); }))
            << "bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
        return page;
    }

    SectionAttendancePage *openMaths() { return open(u"subj1"_s, u"r1"_s, u"الأول - أ"_s, u"رياضيات"_s, QString()); }

    // Chooses the day in the picker the date button opens and waits for the day to load.
    void pickDate(SectionAttendancePage *page, QDate day)
    {
        auto loaded = std::make_shared<bool>(false);
        QObject::connect(page, &SectionAttendancePage::dayLoaded, page, [loaded] { *loaded = true; });
        tap(find<QPushButton>(page, u"attendanceDate"_s));
        QDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return *loaded && !page->isDayLoading(); }));
        EXPECT_EQ(page->selectedDateText(), day.toString(u"yyyy-MM-dd"_s));
    }

    // Presses "حفظ" and waits until the save, and the day's reload after it, have ended.
    void save(SectionAttendancePage *page)
    {
        auto ended = std::make_shared<bool>(false);
        QObject::connect(page, &SectionAttendancePage::saveEnded, page, [ended] { *ended = true; });
        tap(find<QPushButton>(page, u"attendanceSave"_s));
        ASSERT_TRUE(waitUntil([&] { return *ended; }));
    }

    // At the middle of what the radio button takes a click on (its mark and text), which is not the
    // middle of the button while its row is still being laid out.
    static void chooseStatus(SectionAttendancePage *page, const QString &studentId, int choice)
    {
        QRadioButton *radio = find<QRadioButton>(page, u"attendanceStatus-"_s + studentId + u'-' + QString::number(choice));
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        const QRect target = radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio);
        QTest::mouseClick(radio, Qt::LeftButton, {}, target.center());
    }

    static void markPrepared(SectionAttendancePage *page, const QString &studentId, bool prepared)
    {
        tap(find<QToolButton>(page, (prepared ? u"attendancePrepared-"_s : u"attendanceUnprepared-"_s) + studentId));
    }

    // Which of the three status choices shows a mark: 0..2, or -1 for none.
    static int checkedStatus(SectionAttendancePage *page, const QString &studentId)
    {
        for (int i = 0; i < 3; ++i) {
            if (find<QRadioButton>(page, u"attendanceStatus-"_s + studentId + u'-' + QString::number(i))->isChecked())
                return i;
        }
        return -1;
    }

    static QString tile(SectionAttendancePage *page, const QString &name)
    {
        return find<QLabel>(page, u"attendanceCount"_s + name)->text();
    }

    QString rowId(const QString &sectionPart, const QString &subjectPart, const QString &day, const QString &studentId) const
    {
        return u"lesson_"_s + teacherUid + u'_' + sectionPart + u'_' + subjectPart + u'_' + day + u'_' + studentId;
    }

    static QString today() { return QDate::currentDate().toString(u"yyyy-MM-dd"_s); }

    FixedTimeZone zone;
    QString teacherUid;
    std::unique_ptr<NorvoNavigator> window;
};
