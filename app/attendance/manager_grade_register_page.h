#pragma once

#include "marks/mark_records.h"
#include "marks/mark_sheet.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// "سجل الدرجات العام": the marks of one section of the school, one table per subject and teacher,
// chosen from the teachers' assignments and previewed as A4 landscape pages. It writes nothing.
class ManagerGradeRegisterPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    static inline const QString kAllTeachers = QStringLiteral("__all_teachers__");

    // A subject a teacher teaches in a section of the school, every text trimmed.
    struct Assignment
    {
        QString teacherId;
        QString teacherName;
        QString gradeName;
        QString sectionName;
        QString sectionId;
        QString subject;
    };
    struct TeacherOption
    {
        QString id;
        QString name;
    };

    ManagerGradeRegisterPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerGradeRegisterPage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    bool isLoading() const { return m_loading; }
    bool isPreviewing() const { return m_previewing; }
    const QList<Assignment> &assignments() const { return m_rows; }
    // Empty: none chosen.
    const QString &chosenGrade() const { return m_grade; }
    const QString &chosenSection() const { return m_section; }
    const QString &chosenTeacher() const { return m_teacher; }

    QStringList gradeOptions() const;
    QStringList sectionOptions() const;
    QList<TeacherOption> teacherOptions() const;
    QList<Assignment> selectedAssignments() const;

    // A grade chooses its first section and all teachers; a section chooses all teachers.
    void pickGrade(const QString &grade);
    void pickSection(const QString &section);
    void pickTeacher(const QString &teacherId);

    // Active teachers' entries of the school, once each, ordered by grade, section, teacher, subject.
    static QList<Assignment> assignmentRows(const QList<QVariantMap> &users, const QString &schoolId);
    // The section's students by number (unnumbered last), then by name.
    static QCoro::Task<QList<QVariantMap>> _studentsForSelection(QString schoolId, QString gradeName,
                                                                 QString sectionName);
    // The student's marks map for the subject: the record under its usual id, else the one that
    // matches by section and subject, else the student's only record when it names no other subject.
    static QCoro::Task<QVariantMap> _marksForStudent(QString studentId, QString subject, QString sectionId);
    // The search for a student's record in one subject of a section, as _marksForStudent makes it.
    static MarkRecords::RecordSearch _recordSearch(QString studentId, QString subject, QString sectionId);
    // The document of the current choices; throws NorvoError when there is nothing to print.
    QCoro::Task<QByteArray> _buildPdf();
    QString _fileName() const;
    static QString _safeName(const QString &text);

Q_SIGNALS:
    // The screen was drawn again (loaded, choice changed, preview started or ended).
    void rebuilt();

private:
    QCoro::Task<> _loadAssignments();
    QCoro::Task<> _previewPdf();
    void chooseFirst();
    void rebuild();

    const QString m_schoolId;
    const QString m_schoolName;
    bool m_loading = true;
    bool m_previewing = false;
    QList<Assignment> m_rows;
    QString m_grade;
    QString m_section;
    QString m_teacher = kAllTeachers;

    DovraneBusyRing *m_spinner = nullptr;
    QWidget *m_loadingView = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_scroll = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QComboBox *m_teacherBox = nullptr;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QPushButton *m_previewButton = nullptr;
};
