#pragma once

#include "student/pages/student_exam_schedule_panel.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QIcon;
class QPushButton;
class QVBoxLayout;

namespace StudentPortal {

// The student's timetable screen: the weekly timetable the manager saved for the student's grade and
// section (`student_schedules`, watched whole and matched here), one day at a time, or the exam
// timetables (StudentExamSchedulePanel) behind the switch at the top.
//
// Entrances (StudentScheduleEntrance): the day's content fades and slides in when the day changes,
// the lesson cards fade and rise into place together, each taking a little longer than the one
// above it, and a message card scales in.
class StudentSchedulePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString examScheduleId READ examScheduleId CONSTANT)
public:
    // A non-blank examScheduleId opens the exam view on that timetable.
    StudentSchedulePage(QVariantMap profile, QString examScheduleId = {}, QWidget *parent = nullptr);
    ~StudentSchedulePage() override;

    const QVariantMap &profile() const { return m_profile; }
    const QString &examScheduleId() const { return m_examScheduleId; }
    bool isExamMode() const { return m_examMode; }
    int selectedDay() const { return m_day; }
    // The timetable shown, after the last list that arrived.
    const std::optional<QVariantMap> &shownTimetable() const { return m_timetable; }
    // How many lists the weekly view has received since it was last shown.
    int listsArrived() const { return m_lists; }
    StudentExamSchedulePanel *examPanel() const { return m_examPanel; }

    // Saturday 0 to Thursday 5; Friday opens on Saturday.
    static int todayIndex(const QDate &day);
    // Whether the timetable belongs to the profile's school, grade and section (a profile without a
    // section takes the section-less timetables).
    static bool _matches(const QVariantMap &timetable, const QVariantMap &profile);
    // The latest saved of the matching timetables.
    static std::optional<QVariantMap> _latestMatching(const QList<QVariantMap> &timetables, const QVariantMap &profile);
    // Six time labels: the stored ones (empty past their end), or the default times.
    static QStringList _timesFor(const QVariantMap &timetable);
    // The lessons a day shows, ascending.
    static QList<int> _activeLessonIndexes(const QVariantMap &timetable);
    // Six lesson texts of the day: the subject, then on a second line the teacher.
    static QStringList _lessonsFor(const QVariantMap &timetable, const QString &dayName);
    static bool _isRest(const QVariantMap &timetable, const QString &dayName);

    static constexpr int daySlideMs = 350;
    static constexpr int daySlideShift = 24;
    static constexpr int lessonRiseMs = 460;
    static constexpr int lessonRiseStepMs = 90;
    static constexpr int lessonRise = 18;
    static constexpr int messageScaleMs = 650;
    static constexpr qreal messageStartScale = 0.9;

signals:
    // The weekly view has been rebuilt (a list arrived, the load failed, or the day changed).
    void weeklyShown();

private:
    void setExamMode(bool examMode);
    void showWeekly();
    void showList(const QList<QVariantMap> &timetables);
    void showError(const QString &message);
    void selectDay(int day);
    void rebuildWeekly();
    void buildMessage(const QString &name, const QIcon &icon, const QString &title, const QString &text, bool entering);
    void buildTimetable(bool entering);
    // The selected day's cards; `lessonsRise` brings them in, `slideIn` the whole day with them.
    void fillDay(bool lessonsRise, bool slideIn);

    const QVariantMap m_profile;
    const QString m_examScheduleId;
    bool m_examMode = false;
    int m_day = 0;
    QSharedPointer<NorvoCollectionStream> m_stream;
    std::optional<QVariantMap> m_timetable;
    QString m_error;
    int m_lists = 0;
    // What the weekly view shows (loading, error, empty, timetable): a new kind comes in with its
    // entrance, a new list of the same kind is drawn in place.
    QString m_shownKind;

    QPushButton *m_weeklyButton = nullptr;
    QPushButton *m_examButton = nullptr;
    QVBoxLayout *m_body = nullptr;
    QPointer<StudentExamSchedulePanel> m_examPanel;
    QVBoxLayout *m_dayContent = nullptr;
    QList<QPushButton *> m_dayChips;
};

} // namespace StudentPortal
