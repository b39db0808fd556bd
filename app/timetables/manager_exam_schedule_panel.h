#pragma once

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The exam schedules of a school's sections (`exam_schedules`), as the timetable screen's second
// view: choose a grade and a section, compose or open a named schedule of dated exams, save it with
// a push to the section's students, mark exams as held, delete schedules. Not a screen of its own.
class ManagerExamSchedulePanel : public QWidget
{
    Q_OBJECT
public:
    // One exam row being edited.
    struct _ExamRowDraft
    {
        std::optional<QDate> date;
        bool completed = false;
        QString lesson;
        QString subject;
        QString note;
    };

    ManagerExamSchedulePanel(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerExamSchedulePanel() override;

    // The weekday's Arabic name.
    static QString _dayName(const QDate &date);
    // Day/month/year without leading zeros.
    static QString _dateText(const QDate &date);
    // The day at local midnight as ISO text without zone, with milliseconds.
    static QString isoDate(const QDate &date);
    // A stored `date` as a calendar day; nothing when it cannot be read.
    static std::optional<QDate> storedDate(const QVariant &value);
    // The items of the complete rows (a date, a lesson and a subject), in date order.
    static QVariantList _itemsForSave(const QList<_ExamRowDraft> &rows);
    // The rows a stored schedule opens with: one per map of its items, or one empty row.
    static QList<_ExamRowDraft> rowsOfSchedule(const QVariantMap &data);

    // The grades offered, and the sections of the selected grade (id, name).
    const QStringList &grades() const { return m_grades; }
    const QList<QPair<QString, QString>> &sections() const { return m_sections; }
    // The saved schedules of the selection, newest first.
    QList<QVariantMap> savedSchedules() const;
    const QString &editingId() const { return m_editingId; }
    const QList<_ExamRowDraft> &rows() const { return m_rows; }
    const QString &title() const { return m_title; }
    bool isSaving() const { return m_saving; }

signals:
    // A save, a completion change or a deletion has ended (done, refused or failed).
    void saveFinished();
    void completionFinished();
    void deletionFinished();

private:
    void showStudents(const QList<QVariantMap> &students);
    void showSchedules(const QList<QVariantMap> &schedules);
    void chooseGrade(const QString &grade);
    void chooseSection(const QString &sectionId);
    bool _matchesSchedule(const QVariantMap &data) const;
    void _loadForEdit(const QString &id, const QVariantMap &data);
    void _clearEditor(bool notify = true);
    void _addRow();
    void _removeRow(int index);
    QCoro::Task<> _save();
    QCoro::Task<> _setExamItemCompleted(int index, bool completed);
    QCoro::Task<> _deleteSchedule(QString id);
    QCoro::Task<> pickDate(int index);
    QCoro::Task<> notifyStudents(QString scheduleId, QString title);

    void rebuildChoosers();
    void rebuildEditor();
    void rebuildSaved();
    QWidget *rowCard(int index);

    const QString m_schoolId;
    const QString m_schoolName;
    QSharedPointer<NorvoCollectionStream> m_studentsStream;
    QSharedPointer<NorvoCollectionStream> m_schedulesStream;
    QList<QVariantMap> m_students;
    QList<QVariantMap> m_schedules;
    bool m_studentsArrived = false;

    QStringList m_grades;
    QList<QPair<QString, QString>> m_sections;
    std::optional<QString> m_gradeName;
    std::optional<QString> m_sectionId;
    std::optional<QString> m_sectionName;
    QString m_title;
    QList<_ExamRowDraft> m_rows;
    QString m_editingId;
    bool m_saving = false;

    QProgressBar *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_choosers = nullptr;
    QVBoxLayout *m_editor = nullptr;
    QVBoxLayout *m_saved = nullptr;
};
