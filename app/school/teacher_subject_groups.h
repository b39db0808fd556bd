#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <functional>

// The teacher's assignments of one grade grouped by subject, as the subject choosers list them.
class TeacherSubjectGroups
{
public:
    using SubjectOf = std::function<QString(const QVariantMap &)>;

    // One group per non-empty subject that `subjectOf` gives, in code-unit order of the subject,
    // each with its assignments in their given order.
    static QList<QPair<QString, QList<QVariantMap>>> of(const QList<QVariantMap> &assignments, const SubjectOf &subjectOf);

private:
    TeacherSubjectGroups() = delete;
};
