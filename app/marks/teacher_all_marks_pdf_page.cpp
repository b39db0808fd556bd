#include "marks/teacher_all_marks_pdf_page.h"

using namespace Qt::StringLiterals;

TeacherAllMarksPdfPage::TeacherAllMarksPdfPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"teacherAllMarksPdfPage"_s);
}
