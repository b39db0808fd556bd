#include "marks/quiz_section_marks_page.h"

using namespace Qt::StringLiterals;

QuizSectionMarksPage::QuizSectionMarksPage(QString schoolId, QString gradeName, QString sectionName,
                                           QString rosterSectionId, QString subjectSectionId, QString subjectName,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"quizSectionMarksPage"_s);
}
