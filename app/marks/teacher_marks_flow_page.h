#pragma once

#include "marks/teacher_marks_choosers.h"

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

    // A copy of every map of the profile's `assignments` whose school id is not blank, in order.
    static QList<QVariantMap> usableAssignments(const QVariantMap &profile);

    const QList<QVariantMap> &assignments() const { return m_assignments; }

private:
    void openMode(TeacherMarksMode mode);

    const QList<QVariantMap> m_assignments;
};
