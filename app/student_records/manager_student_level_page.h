#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The school manager picks a grade, a section and a student, and opens the student's details.
class ManagerStudentLevelPage : public QWidget
{
    Q_OBJECT
public:
    explicit ManagerStudentLevelPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~ManagerStudentLevelPage() override;

private:
    const QStringList m_schoolIds;
};
