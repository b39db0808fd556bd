#pragma once

#include "exam_questions/exam_teacher_course.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The question archive of one course of one teacher: its exam periods by academic year, each with
// its pages; questions added, a period's pages edited, a period deleted, previewed and printed, and
// periods of several years picked for a side-by-side comparison.
class ExamTeacherQuestionSubjectPage : public QWidget
{
    Q_OBJECT
public:
    ExamTeacherQuestionSubjectPage(QVariantMap profile, QStringList allowedSchoolIds, QVariantMap teacher,
                                   _TeacherCourse course, QWidget *parent = nullptr);
    ~ExamTeacherQuestionSubjectPage() override;

    const _TeacherCourse &course() const { return m_course; }
    const QVariantMap &teacher() const { return m_teacher; }

private:
    const QVariantMap m_profile;
    const QStringList m_allowedSchoolIds;
    const QVariantMap m_teacher;
    const _TeacherCourse m_course;
};
