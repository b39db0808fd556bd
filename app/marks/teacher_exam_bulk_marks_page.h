#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// One mark kind for every student of a section in one subject, saved at once.
class TeacherExamBulkMarksPage : public QWidget
{
    Q_OBJECT
public:
    TeacherExamBulkMarksPage(QString schoolId, QString gradeName, QString sectionName, QString rosterSectionId,
                             QString subjectSectionId, QString subjectName, QWidget *parent = nullptr);
};
