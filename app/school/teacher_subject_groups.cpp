/*
 * Groups a teacher's assignments by the subject that the caller's function gives for each. A QMap
 * does both jobs: it collects the rows per subject and keeps the subjects sorted for the final
 * list.
 */
#include "school/teacher_subject_groups.h"

#include <QMap>

QList<QPair<QString, QList<QVariantMap>>> TeacherSubjectGroups::of(const QList<QVariantMap> &assignments,
                                                                   const SubjectOf &subjectOf)
{
    QMap<QString, QList<QVariantMap>> bySubject; // QMap: keys in code-unit order
    for (const QVariantMap &assignment : assignments) {
        const QString subject = subjectOf(assignment);
        if (!subject.isEmpty())
            bySubject[subject].append(assignment);
    }
    QList<QPair<QString, QList<QVariantMap>>> groups;
    for (auto it = bySubject.cbegin(); it != bySubject.cend(); ++it)
        groups.append({it.key(), it.value()});
    return groups;
}
