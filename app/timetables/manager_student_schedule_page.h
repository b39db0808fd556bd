#pragma once

#include "timetables/timetable_records.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <array>

class NorvoCollectionStream;
class QButtonGroup;
class QComboBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The school manager's "جدول الطلاب" for one school. The weekly tab builds a section's timetable
// (which subject and teacher each active lesson has, which days are off) over the school's lesson
// times; saving publishes it to the section's students, rewrites the teachers' lesson rows of that
// timetable and pushes the students a notice. The lesson-time organiser sets the school's lessons.
// The exam tab shows the school's exam schedules.
class ManagerStudentSchedulePage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentSchedulePage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerStudentSchedulePage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    // What the screen holds now (tests read it).
    const TimetableRecords::LessonTimes &lessonTimes() const { return m_lessonTimes; }
    QList<int> activeLessonIndexes() const { return TimetableRecords::activeLessonIndexes(m_lessonTimes); }
    QString _timeLabel(int lessonIndex) const { return TimetableRecords::_timeLabel(m_lessonTimes, lessonIndex); }
    const QList<TimetableRecords::ScheduleAssignmentChoice> &assignmentChoices() const { return m_choices; }
    const QStringList &restDays() const { return m_restDays; }
    QString cell(const QString &dayName, int lessonIndex) const;
    std::optional<TimetableRecords::ScheduleAssignmentChoice> slotAssignment(const QString &dayName,
                                                                             int lessonIndex) const;
    const QString &timetableId() const { return m_timetableId; }
    bool isLoadingLessonTimes() const { return m_loadingLessons; }
    bool isLoadingTimetable() const { return m_loadingTimetable; }
    bool isSaving() const { return m_saving; }
    bool studentsArrived() const { return m_studentsArrived; }
    // Counts the section choices whose choices and timetable have finished loading (or failed).
    int sectionLoads() const { return m_sectionLoads; }

private:
    void buildUi();
    QWidget *buildWeeklyTab();
    void showStudents(const QList<QVariantMap> &students);
    void refreshChoosers();
    void rebuildEditor();
    QWidget *buildEditor();
    QWidget *lessonChooser(int lessonIndex);
    void refreshOrganizerTile();

    void chooseGrade(const QString &gradeName);
    void chooseSection(const QString &sectionId, const QString &sectionName);
    QCoro::Task<> loadSection(int generation);
    QCoro::Task<> _loadAssignmentChoices();
    QCoro::Task<> _loadSchedule();
    void _clearLessons();
    // Puts a stored timetable into the cells, rest days and slot assignments.
    void applyTimetable(const QVariantMap &timetable);
    // The timetable document of the current state, for a save under that id.
    QVariantMap timetableData() const;
    QCoro::Task<> _saveSchedule();
    QList<TimetableRecords::ManagedLessonRow> _managedTeacherLessons(const QString &timetableId) const;
    QCoro::Task<> _syncTeacherSchedules(QString timetableId, QList<TimetableRecords::ManagedLessonRow> rows);

    QCoro::Task<> _loadLessonSettings();
    QCoro::Task<> _openLessonOrganizer();
    void _showLessonSettingsError(const QString &message);

    QString m_schoolId;
    QString m_schoolName;

    // Per day of the school day list, the subject shown in each lesson.
    std::array<std::array<QString, TimetableRecords::kLessonsPerDay>, TimetableRecords::kLessonsPerDay> m_cells;
    TimetableRecords::LessonTimes m_lessonTimes = TimetableRecords::defaultLessonTimes();
    QStringList m_restDays;
    QHash<QString, TimetableRecords::ScheduleAssignmentChoice> m_slotAssignments;
    QList<TimetableRecords::ScheduleAssignmentChoice> m_choices;
    QString m_gradeName;
    bool m_hasSection = false;
    QString m_sectionId;
    QString m_sectionName;
    QString m_selectedDay;
    QString m_timetableId;
    bool m_loadingLessons = true;
    bool m_loadingTimetable = false;
    bool m_saving = false;
    bool m_organizerOpen = false;
    int m_selectionGeneration = 0;
    int m_sectionLoads = 0;

    // The school's students, live: the grades and sections to choose from.
    QSharedPointer<NorvoCollectionStream> m_students;
    bool m_studentsArrived = false;
    QStringList m_grades;
    QList<std::pair<QString, QString>> m_sections; // id and label of the chosen grade's sections
    QList<QVariantMap> m_studentRows;

    QStackedWidget *m_tabs = nullptr;
    QButtonGroup *m_tabSwitch = nullptr;
    QWidget *m_weeklyLoading = nullptr;
    QScrollArea *m_weeklyScroll = nullptr;
    QPushButton *m_organizerTile = nullptr;
    QProgressBar *m_organizerBusy = nullptr;
    QWidget *m_organizerIcon = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QVBoxLayout *m_editorHost = nullptr;
};
