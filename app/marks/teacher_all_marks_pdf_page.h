#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// One PDF with the marks sheet of every assignment of the teacher.
class TeacherAllMarksPdfPage : public QWidget
{
    Q_OBJECT
public:
    explicit TeacherAllMarksPdfPage(QVariantMap profile, QWidget *parent = nullptr);
};
