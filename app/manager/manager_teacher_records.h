#pragma once

#include "services/norvo_doc.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One person among the teachers of a school, however many `users` documents the person has: the
// first document met stands for the person, the others add their subjects and school names.
struct TeacherViewData
{
    QString documentId;
    QVariantMap profile;
    QString name;
    QString email;
    QString username;
    bool active = false;
    QStringList schoolNames;
    QStringList subjects;
};

namespace ManagerTeacherRecords {

// "email:" + the trimmed lower-case e-mail, else "uid:" + the trimmed uid, else "doc:" + the id.
QString uniqueTeacherKey(const QVariantMap &profile, const QString &documentId);

// Whether a `users` document is one of the school's teachers: listed in `schoolIds` and not in
// `archivedSchoolIds`.
bool belongsToSchool(const QVariantMap &profile, const QString &schoolId);

// The school's teachers, one per person, sorted by name then e-mail (plain text order). Other roles,
// deleted, inactive and removed documents are passed over.
QList<TeacherViewData> buildUniqueTeachers(const QList<NorvoDoc> &documents, const QString &schoolId,
                                           const QString &schoolName);

// The ids of every live, active teacher document and their trimmed uids, whatever their schools: a
// removed teacher can come back only while one of its identities is among them.
QSet<QString> activeIdentityIds(const QList<NorvoDoc> &documents);

} // namespace ManagerTeacherRecords
