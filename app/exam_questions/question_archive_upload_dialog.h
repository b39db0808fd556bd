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

    // Shows the dialog over the context's window; true when a record was saved, false when
    // cancelled.
    static QCoro::Task<bool> open(QWidget *context, Arguments arguments);

    // "y-(y+1)", y the year of today from September on, else the year before.
    static QString _defaultAcademicYear(QDate today = QDate::currentDate());

    explicit _QuestionArchiveUploadDialog(Arguments arguments, QWidget *parent = nullptr);
    ~_QuestionArchiveUploadDialog() override;

Q_SIGNALS:
    // The dialog's answer: true saved, false cancelled.
    void finished(bool saved);

private:
    Arguments m_arguments;
};
