#pragma once

#include "services/firestore/timestamp.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

// The students of one of a teacher's sections, read once when the page opens, each with the last
// time the student used the system (from the student record, else from the student's login), and
// the section's attendance and marks sheet.
class TeacherSectionStudentsPage : public QWidget
{
    Q_OBJECT
public:
    TeacherSectionStudentsPage(QString schoolId, QString gradeName, QString sectionName, QString subjectName,
                               QString gradeId, QString sectionId, QString rosterId, QWidget *parent = nullptr);
    ~TeacherSectionStudentsPage() override;

    // Green up to 3 whole days since the time, amber up to 7, red beyond and when there is none.
    static QColor lastSeenColor(const std::optional<Timestamp> &time, const Timestamp &now);
    // "آخر ظهور: dd/MM/yyyy - HH:mm" in local time, or "لا يوجد ظهور مسجل".
    static QString lastSeenHint(const std::optional<Timestamp> &time);
    // A stored time: a timestamp, a date-time or an ISO-8601 text; none for anything else.
    static std::optional<Timestamp> timeOf(const QVariant &value);
    // Each student with "_teacherLastSeen" (a Timestamp, or null when none is known), in the order given.
    static QList<QVariantMap> withLastSeen(QList<QVariantMap> students, const QList<QVariantMap> &logins);

    static constexpr QRgb green = 0xFF4CAF50;
    static constexpr QRgb amber = 0xFFFFA000;
    static constexpr QRgb red = 0xFFF44336;

    bool isLoaded() const { return m_loaded; }
    // The student rows as read (with "_teacherLastSeen"), not in the order shown.
    const QList<QVariantMap> &students() const { return m_students; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> loadStudents();
    void showStudents();
    void showText(const QString &text);
    void openAttendance();
    void openPdf();
    void push(QWidget *page);

    const QString m_schoolId;
    const QString m_gradeName;
    const QString m_sectionName;
    const QString m_subjectName;
    const QString m_gradeId;
    const QString m_sectionId;
    const QString m_rosterId;
    bool m_loaded = false;
    bool m_failed = false;
    QList<QVariantMap> m_students;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
