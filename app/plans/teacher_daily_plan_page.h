#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// The teacher's daily plan for one school, opened from the school's plans menu while the committee
// grants it: one plan of a subject, grade and section for a chosen day, sent to the committee, and
// the plans sent before for that school.
class TeacherDailyPlanPage : public QWidget
{
    Q_OBJECT
public:
    // The teacher's users profile, the school's id and display name, the teacher's assignments there.
    TeacherDailyPlanPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments,
                         QWidget *parent = nullptr);
    ~TeacherDailyPlanPage() override;

    const QString &schoolId() const { return m_schoolId; }

private:
    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
};
