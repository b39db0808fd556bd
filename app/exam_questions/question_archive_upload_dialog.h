#pragma once

#include "exam_questions/exam_teacher_course.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The committee files one past exam in the question archive: teacher, course, academic year,
// exam name and the page pictures; saving uploads every page one after another and writes one new
// archive record. The body of a modal dialog (objectName "questionArchiveUploadDialog") that only
// its buttons close.
class _QuestionArchiveUploadDialog : public QWidget
{
    Q_OBJECT
public:
    struct Arguments
    {
        QVariantMap profile;               // the committee member's users profile
        QStringList allowedSchoolIds;      // limits the courses offered
        QList<QVariantMap> teachers;       // offered in the teacher list
        std::optional<QVariantMap> teacher; // fixed teacher: the list is disabled
        std::optional<_TeacherCourse> course; // fixed course: the list is disabled
        QString academicYear;
        QString examLabel;
        bool lockAcademicYear = false;
        bool lockExamLabel = false;
    };

    static constexpr int boxWidth = 560;
    // Pictures above this size are shrunk by the upload; the user is told so when picking them.
    static constexpr qint64 largePictureBytes = 5242880;

    // Shows the dialog over the context's window; true when a record was saved, false when
    // cancelled.
    static QCoro::Task<bool> open(QWidget *context, Arguments arguments);

    // "y-(y+1)", y the year of today from September on, else the year before.
    static QString _defaultAcademicYear(QDate today = QDate::currentDate());
    // The dialog's title for the locks it is opened with.
    static QString titleFor(const Arguments &arguments);

    explicit _QuestionArchiveUploadDialog(Arguments arguments, QWidget *parent = nullptr);
    ~_QuestionArchiveUploadDialog() override;

    // The teacher's courses inside the committee's schools, one per course, by label; none for no
    // teacher.
    QList<_TeacherCourse> _coursesFor(const std::optional<QVariantMap> &teacher) const;

    // The picked files in pick order (the same file may be there twice).
    const QStringList &pickedFiles() const { return m_files; }
    const std::optional<QVariantMap> &selectedTeacher() const { return m_teacher; }
    const std::optional<_TeacherCourse> &selectedCourse() const { return m_course; }
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // The dialog's answer: true saved, false cancelled.
    void finished(bool saved);

private:
    QCoro::Task<> _pickImages();
    QCoro::Task<> _save();
    QCoro::Task<> _show(QString message);

    void chooseTeacher(int index);
    void chooseCourse(int index);
    void fillTeachers();
    void fillCourses();
    void rebuildPages();
    void removePage(int index);
    void setSaving(bool saving);
    void setProgress(const QString &text, int done, int total);

    Arguments m_arguments;
    std::optional<QVariantMap> m_teacher;
    std::optional<_TeacherCourse> m_course;
    QList<_TeacherCourse> m_courses; // the course list's entries
    QStringList m_files;
    bool m_saving = false;

    QComboBox *m_teacherList = nullptr;
    QComboBox *m_courseList = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_exam = nullptr;
    QPushButton *m_pick = nullptr;
    QLabel *m_pickedCount = nullptr;
    QVBoxLayout *m_pageRows = nullptr;
    QList<QPushButton *> m_removeButtons;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
