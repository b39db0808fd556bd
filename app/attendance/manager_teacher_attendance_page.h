#pragma once

#include "attendance/dovrane_teacher_attendance_service.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// "حضور المدرسين" of one school for its manager, read-only: each teacher's status on a chosen day,
// or each teacher's totals over every recorded day. The teachers are read once when the screen
// opens and the attendance comes from one live watch of the school for the screen's life, so a
// change of mode or day reads nothing again.
class ManagerTeacherAttendancePage : public QWidget
{
    Q_OBJECT
    // The opener's argument, readable as a property by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    enum class Mode { Daily, Record };

    // A teacher of the school: the users document's id (else its uid) and the shown name.
    struct TeacherAttendancePerson
    {
        QString id;
        QString name;
    };

    explicit ManagerTeacherAttendancePage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerTeacherAttendancePage() override;

    const QString &schoolId() const { return m_schoolId; }
    Mode mode() const { return m_mode; }
    QDate selectedDate() const { return m_selectedDate; }
    bool isLoading() const { return !m_teachersLoaded; }
    const QList<TeacherAttendancePerson> &teachers() const { return m_teachers; }

    // The school's teachers among users documents: role "teacher", not deleted, not inactive, the
    // school in schoolIds and not in archivedSchoolIds; one per e-mail (else uid, else id), the first
    // document met winning; ordered by name.
    static QList<TeacherAttendancePerson> schoolTeachers(const QList<QVariantMap> &users, const QString &schoolId);
    static QCoro::Task<QList<TeacherAttendancePerson>> _loadTeachers(QString schoolId);

Q_SIGNALS:
    // The list of the mode was drawn again.
    void rebuilt();

private:
    QCoro::Task<> loadTeachers();
    QCoro::Task<> pickDate();
    void setMode(Mode mode);
    void rebuild();
    QWidget *dailyCard(int index, const TeacherAttendancePerson &teacher, const DovraneTeacherAttendanceEntry *entry);
    QWidget *recordCard(int index, const TeacherAttendancePerson &teacher, int present, int absent, int leave);

    const QString m_schoolId;
    QDate m_selectedDate;
    Mode m_mode = Mode::Daily;
    bool m_teachersLoaded = false;
    QList<TeacherAttendancePerson> m_teachers;
    QList<DovraneTeacherAttendanceEntry> m_entries;
    QSharedPointer<DovraneTeacherAttendanceWatch> m_watch;

    QWidget *m_loading = nullptr;
    DovraneBusyRing *m_spinner = nullptr;
    QWidget *m_content = nullptr;
    QButtonGroup *m_modeSwitch = nullptr;
    QWidget *m_dateBar = nullptr;
    QLabel *m_dateText = nullptr;
    QLabel *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
