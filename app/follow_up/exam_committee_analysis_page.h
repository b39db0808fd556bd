#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// What teachers promised in their latest monthly plans against what their lesson preparations
// reached: ahead, normal, late or without preparation, per teacher and teaching unit.
class ExamCommitteeAnalysisPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QString teacherUid READ teacherUid CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    // teacherUid: empty for every teacher of the schools.
    ExamCommitteeAnalysisPage(QStringList schoolIds, QString teacherUid, QString title, QWidget *parent = nullptr);
    ~ExamCommitteeAnalysisPage() override;

    QStringList schoolIds() const { return m_schoolIds; }
    QString teacherUid() const { return m_teacherUid; }
    QString title() const { return m_title; }

private:
    const QStringList m_schoolIds;
    const QString m_teacherUid;
    const QString m_title;
};
