#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

// A teacher's subjects in one grade, from the teacher's assignments there: one card per subject,
// leading to that subject's sections.
class TeacherGradeSubjectsPage : public QWidget
{
    Q_OBJECT
public:
    TeacherGradeSubjectsPage(QString schoolId, QString gradeName, QList<QVariantMap> assignments,
                             QWidget *parent = nullptr);

    // The assignments grouped by subject name (their subject, else the grade row's), in character
    // order of the names; assignments without a subject name are left out.
    static QList<QPair<QString, QList<QVariantMap>>> groupBySubject(const QList<QVariantMap> &assignments);

    QString schoolId() const { return m_schoolId; }
    QString gradeName() const { return m_gradeName; }

private:
    void openSubject(const QString &subject, const QList<QVariantMap> &assignments);

    const QString m_schoolId;
    const QString m_gradeName;
};
