#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// The quizzes of one subject section: one full mark and one score per student.
class QuizSectionMarksPage : public QWidget
{
    Q_OBJECT
public:
    QuizSectionMarksPage(QString schoolId, QString gradeName, QString sectionName, QString rosterSectionId,
                         QString subjectSectionId, QString subjectName, QWidget *parent = nullptr);
};
