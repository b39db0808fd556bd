#include "marks/teacher_marks_flow_page.h"

using namespace Qt::StringLiterals;

TeacherMarksFlowPage::TeacherMarksFlowPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"teacherMarksFlowPage"_s);
}
