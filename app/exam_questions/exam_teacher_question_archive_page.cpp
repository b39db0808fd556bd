#include "exam_questions/exam_teacher_question_archive_page.h"

using namespace Qt::StringLiterals;

ExamTeacherQuestionArchivePage::ExamTeacherQuestionArchivePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"examTeacherQuestionArchivePage"_s);
}

ExamTeacherQuestionArchivePage::~ExamTeacherQuestionArchivePage() = default;
