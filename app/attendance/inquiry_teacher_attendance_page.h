#pragma once

#include "attendance/dovrane_teacher_attendance_service.h"
#include "attendance/inquiry_teacher_attendance_pdf.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class DovraneBusyRing;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One teacher's card on the reception screen: the name, the chip of the selected day's record, the
// times of a present day or the lessons of an absent one (four listed), the PDF button and the day's
// actions. Every action runs through _run, which reports a failure in the bar while the card is
// shown; a record change reaches the card through setEntry only.
class InquiryTeacherAttendanceCard : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;
    struct Actions
    {
        Action checkIn;
        Action checkOut;
        Action absent;
        Action leave;
        Action clear;
        Action pdf;
    };

    InquiryTeacherAttendanceCard(InquiryTeacher teacher, Actions actions, QWidget *parent = nullptr);

    const InquiryTeacher &teacher() const { return m_teacher; }
    void setEntry(std::optional<DovraneTeacherAttendanceEntry> entry);

    // The chip of a record: its text and colour.
    static QString statusText(const std::optional<DovraneTeacherAttendanceEntry> &entry);
    static QColor statusColour(const std::optional<DovraneTeacherAttendanceEntry> &entry);

private:
    void _run(const Action &action);

    const InquiryTeacher m_teacher;
    QLabel *m_chip = nullptr;
    QVBoxLayout *m_details = nullptr;
    QPushButton *m_clear = nullptr;
};

// The reception desk's teacher attendance of one school: the school's active teachers (read once),
// each with the record of the selected day as the live list has it, the day's actions, and the
// report period of the two PDFs. Every write goes through DovraneTeacherAttendanceService; leaving
// the screen ends the live list.
class InquiryTeacherAttendancePage : public QWidget
{
    Q_OBJECT
public:
    InquiryTeacherAttendancePage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~InquiryTeacherAttendancePage() override;

    // The trimmed school ids of a profile or record: its schoolId and its schoolIds list.
    static QStringList schoolIdsOf(const QVariantMap &record);
    // The teachers of the school among the users documents, by name in code-unit order.
    static QList<InquiryTeacher> teachersOf(const QList<QVariantMap> &users, const QString &schoolId);
    // The lesson maps of the teacher's rows of that weekday among the school's schedule rows, by
    // lesson number.
    static QList<QVariantMap> lessonsOf(const QList<QVariantMap> &scheduleRows, const QString &teacherId,
                                        const QDate &day);
    // The Arabic name of the day's weekday, as the schedule rows carry it.
    static QString _dayName(const QDate &day);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    QDate selectedDay() const { return m_selectedDay; }
    QDate reportStart() const { return m_reportStart; }
    QDate reportEnd() const { return m_reportEnd; }
    bool isBusy() const { return m_busy; }
    bool teachersLoaded() const { return m_teachersLoaded; }
    const QList<InquiryTeacher> &teachers() const { return m_teachers; }
    // Whether the cards show a live list: one has arrived and no error came after it.
    bool hasLiveList() const { return m_liveShown; }
    // The latest live list (every day); empty until the first one arrives.
    const QList<DovraneTeacherAttendanceEntry> &entries() const { return m_entries; }

private:
    QCoro::Task<> _loadTeachers();
    QCoro::Task<> _markAbsent(InquiryTeacher teacher);
    QCoro::Task<QList<QVariantMap>> _teacherLessons(QString teacherId, QDate day);
    QCoro::Task<> _clearTeacherDay(InquiryTeacher teacher);
    QCoro::Task<> _pickDate();
    QCoro::Task<> _pickReportRange();
    QCoro::Task<> _printTeacher(InquiryTeacher teacher, QList<DovraneTeacherAttendanceEntry> entries);
    QCoro::Task<> _printSummary(QList<InquiryTeacher> teachers, QList<DovraneTeacherAttendanceEntry> entries);
    // Builds a document while the screen shows itself busy and previews it; a failure is told after
    // `failure`. Nothing starts while another document is being built.
    QCoro::Task<> _preview(std::function<QByteArray()> build, QString fileName, QString title, QString failure);

    void showTeachers();
    void showEntries(QList<DovraneTeacherAttendanceEntry> entries);
    void showLiveError(const QString &message);
    void refreshCards();
    void refreshHeader();
    void setBusy(bool busy);
    InquiryTeacherAttendanceCard::Actions actionsFor(const InquiryTeacher &teacher);

    const QString m_schoolId;
    const QString m_schoolName;
    QDate m_selectedDay;
    QDate m_reportStart;
    QDate m_reportEnd;
    bool m_busy = false;
    bool m_teachersLoaded = false;
    QList<InquiryTeacher> m_teachers;
    QList<DovraneTeacherAttendanceEntry> m_entries;
    bool m_liveShown = false; // a good list has arrived and no error came after it

    QSharedPointer<DovraneTeacherAttendanceWatch> m_watch;
    QHash<QString, QPointer<InquiryTeacherAttendanceCard>> m_cards;

    QWidget *m_loading = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_dateText = nullptr;
    QLabel *m_rangeText = nullptr;
    QPushButton *m_summaryButton = nullptr;
    QLabel *m_summaryIcon = nullptr;
    QLabel *m_summaryText = nullptr;
    DovraneBusyRing *m_summaryRing = nullptr;
    QVBoxLayout *m_list = nullptr;
};
