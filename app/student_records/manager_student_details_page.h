#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// One student's complete profile for a school manager or a supervisor: identity, and per subject
// of the grade the marks summary, lesson attendance and preparation and the newest behaviour notes;
// exported as the complete report. It only reads.
class ManagerStudentDetailsPage : public QWidget
{
    Q_OBJECT
public:
    ManagerStudentDetailsPage(QString studentId, QString fullName, QWidget *parent = nullptr);
    ~ManagerStudentDetailsPage() override;

private:
    const QString m_studentId;
    const QString m_fullName;
};
