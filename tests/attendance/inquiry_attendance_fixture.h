#pragma once
// The reception's teacher attendance screen against the stand-in, signed in as a reception desk of
// "sch1"; the local zone is three hours ahead of UTC and the clock stands on Wednesday 15 May 2024,
// 09:00 local, until a test moves it.

#include "attendance/inquiry_teacher_attendance_page.h"
#include "fixed_time_zone.h"
#include "services/norvo_clock.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"
#include "widget_input.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>

inline const QString kInquiryDesk = u"desk1"_s;
inline const QString kInquiryPassword = u"pass-desk1"_s;
inline const QString kInquirySchool = u"sch1"_s;
inline const QString kInquirySchoolName = u"مدرسة النور"_s;

class InquiryAttendanceTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        setLocalNow(QDateTime(QDate(2024, 5, 15), QTime(9, 0)));
        deskUid = seedAccount(kInquiryDesk, kInquiryPassword, deskRecord(QJsonArray{kInquirySchool}));
        StandIn::seedDocument(u"schools"_s, kInquirySchool, {{"name", kInquirySchoolName}});
        signInAs(kInquiryDesk, kInquiryPassword);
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
        NorvoClock::setSource(nullptr);
        UiTest::TearDown();
    }

    static QJsonObject deskRecord(const QJsonArray &schoolIds)
    {
        return {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", schoolIds}, {"fullName", "الاستعلامات"}};
    }

    // The desk's users record again, linked to these schools only.
    void relinkDesk(const QJsonArray &schoolIds)
    {
        QJsonObject record = deskRecord(schoolIds);
        record.insert(u"email"_s, email(kInquiryDesk));
        record.insert(u"username"_s, kInquiryDesk);
        seedUser(deskUid, record);
    }

    static void setLocalNow(const QDateTime &local)
    {
        const qint64 micros = local.toMSecsSinceEpoch() * 1000;
        NorvoClock::setSource([micros] { return micros; });
    }

    // A teacher of sch1 (through schoolId unless the record says otherwise).
    static void seedTeacher(const QString &id, QJsonObject record)
    {
        if (!record.contains(u"role"_s))
            record.insert(u"role"_s, u"teacher"_s);
        if (!record.contains(u"schoolId"_s) && !record.contains(u"schoolIds"_s))
            record.insert(u"schoolId"_s, kInquirySchool);
        StandIn::seedDocument(u"users"_s, id, record);
    }

    // A stored record of sch1, as the procedure writes it.
    static void seedRecord(const QString &teacherId, const QString &dateKey, QJsonObject fields)
    {
        fields.insert(u"schoolId"_s, kInquirySchool);
        fields.insert(u"teacherId"_s, teacherId);
        fields.insert(u"dateKey"_s, dateKey);
        StandIn::seedDocument(u"dovrane_teacher_attendance"_s, recordId(teacherId, dateKey), fields);
    }

    static QString recordId(const QString &teacherId, const QString &dateKey)
    {
        return kInquirySchool + u'_' + teacherId + u'_' + dateKey;
    }

    // The record of sch1, the teacher and the day as stored; empty when there is none.
    static QVariantMap storedRecord(const QString &teacherId, const QString &dateKey)
    {
        return stored(u"dovrane_teacher_attendance"_s, recordId(teacherId, dateKey));
    }

    // Opens the screen of sch1 and waits for its teachers and its first live list.
    InquiryTeacherAttendancePage *open()
    {
        auto *page = new InquiryTeacherAttendancePage(kInquirySchool, kInquirySchoolName);
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating() && page->teachersLoaded() && page->hasLiveList(); }));
        return page;
    }

    static InquiryTeacherAttendanceCard *card(const QWidget *page, const QString &teacherId)
    {
        return page->findChild<InquiryTeacherAttendanceCard *>(u"inquiryTeacherCard_"_s + teacherId);
    }

    static QString chip(const QWidget *page, const QString &teacherId)
    {
        const InquiryTeacherAttendanceCard *c = card(page, teacherId);
        return c ? c->findChild<QLabel *>(u"inquiryTeacherStatus"_s)->text() : QString();
    }

    // Presses one of the card's buttons ("CheckIn", "CheckOut", "Absent", "Leave", "Clear", "Pdf").
    static void press(const QWidget *page, const QString &teacherId, const QString &button)
    {
        InquiryTeacherAttendanceCard *c = card(page, teacherId);
        ASSERT_NE(c, nullptr) << teacherId.toStdString();
        auto *control = c->findChild<QAbstractButton *>(u"inquiryTeacher"_s + button);
        ASSERT_NE(control, nullptr) << button.toStdString();
        control->click();
    }

    // The texts of the card's shown labels of that name, in order.
    static QStringList shownTexts(const QWidget *page, const QString &teacherId, const QString &name)
    {
        QStringList texts;
        if (const InquiryTeacherAttendanceCard *c = card(page, teacherId)) {
            for (QLabel *label : c->findChildren<QLabel *>(name)) {
                if (!label->isHidden() || !label->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    texts << label->text();
            }
        }
        return texts;
    }

    bool waitForBar(const QString &text)
    {
        const bool shown = waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == text; });
        EXPECT_TRUE(shown) << "bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
        return shown;
    }

    // Picks the day in the screen's date picker.
    static void pickDay(InquiryTeacherAttendancePage *page, QDate day)
    {
        tap(page->findChild<QPushButton *>(u"inquiryAttendanceDate"_s));
        QDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }));
        dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
        dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
        ASSERT_TRUE(waitUntil([&] { return page->selectedDay() == day; }));
    }

    AppLook look; // the app's own theme, as the screenshots show it
    FixedTimeZone zone;
    QString deskUid;
    std::unique_ptr<NorvoNavigator> window;
};
