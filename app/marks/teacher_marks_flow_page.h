#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// Starts a teacher's marks work: kind, school, grade, subject and section.
class TeacherMarksFlowPage : public QWidget
{
    Q_OBJECT
public:
    explicit TeacherMarksFlowPage(QVariantMap profile, QWidget *parent = nullptr);
};
