#include "exam_questions/exam_teacher_question_subject_page.h"

using namespace Qt::StringLiterals;

ExamTeacherQuestionSubjectPage::ExamTeacherQuestionSubjectPage(QVariantMap profile, QStringList allowedSchoolIds,
                                                               QVariantMap teacher, _TeacherCourse course,
                                                               QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_allowedSchoolIds(std::move(allowedSchoolIds)),
      m_teacher(std::move(teacher)), m_course(std::move(course))
{
    setObjectName(u"examTeacherQuestionSubjectPage"_s);
}

ExamTeacherQuestionSubjectPage::~ExamTeacherQuestionSubjectPage() = default;
