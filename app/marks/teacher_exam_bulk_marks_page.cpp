#include "marks/teacher_exam_bulk_marks_page.h"

using namespace Qt::StringLiterals;

TeacherExamBulkMarksPage::TeacherExamBulkMarksPage(QString schoolId, QString gradeName, QString sectionName,
                                                   QString rosterSectionId, QString subjectSectionId,
                                                   QString subjectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"teacherExamBulkMarksPage"_s);
}
