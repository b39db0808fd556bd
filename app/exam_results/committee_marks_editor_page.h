#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class MarkEntryGrid;
class QComboBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One mark kind of the students whom one teacher teaches one subject in one section, changed by
// the exam committee past the teacher's edit limit (one privileged write per changed student), or
// shown read-only to supervisors, managers and founders.
class CommitteeMarksEditorPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
public:
    CommitteeMarksEditorPage(QStringList schoolIds, bool readOnly, QWidget *parent = nullptr);
    ~CommitteeMarksEditorPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool readOnly() const { return m_readOnly; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }

    // One teaching unit of a teacher inside the selected school.
    struct AssignmentRow
    {
        QString teacherId;
        QString teacherName;
        QString gradeName;
        QString sectionName;
        QString sectionId;
        QString subjectName;
        QString subjectId;
    };

    // What the selectors hold; the empty text is nothing chosen.
    struct Selection
    {
        QString schoolId;
        QString teacherId;
        QString gradeName;
        QString sectionName;
        QString sectionId;
        QString subjectName;
        QString subjectId;
        QString kind;
    };

Q_SIGNALS:
    // The opening, a school's teachers or a students' load has ended, whatever its outcome.
    void loaded();
    void saveEnded();

private:
    struct Option
    {
        QString value;
        QString label;
    };

    void buildUi();
    void redraw();
    void showBody();
    // The students' cards, each field showing its loaded value.
    void showStudents(const QHash<QString, std::optional<int>> &values = {});
    void setSaving(bool saving);

    QCoro::Task<> _loadBase();
    QCoro::Task<> _loadAssignments();
    // The rows again after a school change; a failed read leaves the selectors below empty.
    QCoro::Task<> reloadAssignments();
    QCoro::Task<> _loadStudents();
    QCoro::Task<> _saveAll();
    void _clearStudents();
    // The student's marks record in the selected subject section, if any.
    static QCoro::Task<std::optional<QVariantMap>> _markRecord(Selection selection, QString studentId);

    QList<Option> _teachers() const;
    QList<AssignmentRow> _teacherAssignments() const;
    QStringList _grades() const;
    QList<AssignmentRow> _sectionAssignments() const;
    QList<Option> _sections() const;
    QList<AssignmentRow> _subjectAssignments() const;

    // The selectors from the top: a choice empties every choice below it and the students.
    enum class Choice { School, Teacher, Grade, Section, Subject };
    void clearBelow(Choice choice);
    void chooseSchool(const QString &schoolId);
    void chooseTeacher(const QString &teacherId);
    void chooseGrade(const QString &gradeName);
    void chooseSection(const QString &key);
    void chooseSubject(const QString &value);
    void chooseKind(const QString &kind);

    const QStringList m_schoolIds;
    const bool m_readOnly;

    bool m_loading = true;
    bool m_saving = false;
    QList<QVariantMap> m_schools;
    QList<AssignmentRow> m_rows;
    Selection m_selection;
    QList<QVariantMap> m_students;
    // The students' mark fields and their loaded values.
    MarkEntryGrid *const m_grid;
    // Raised by every load of the rows or the students: an older load that ends later is dropped.
    int m_rowsRun = 0;
    int m_studentsRun = 0;

    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QComboBox *m_schoolBox = nullptr;
    QComboBox *m_teacherBox = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QComboBox *m_subjectBox = nullptr;
    QComboBox *m_kindBox = nullptr;
    QPushButton *m_showButton = nullptr;
    QVBoxLayout *m_studentsColumn = nullptr;
};
