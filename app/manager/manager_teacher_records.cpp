/*
 * Turns raw `users` documents into the list of people shown as a school's teachers, and into the
 * set of identities still in use. buildUniqueTeachers filters by role, state and school, reads
 * what is left into TeacherViewData and folds documents with the same uniqueTeacherKey into the
 * first one met. activeIdentityIds shares the test for live documents but looks at neither role
 * nor school. Both work on documents already loaded and keep nothing between calls.
 */
#include "manager/manager_teacher_records.h"

#include "timetables/teacher_assignment_records.h"
#include "utils/record_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ManagerTeacherRecords {

namespace {

// Each text of `b` is checked against the growing list, so repeats inside `b` are dropped too; `a`
// is taken as already distinct.
QStringList teacherRecordsSortedUnion(const QStringList &a, const QStringList &b)
{
    QStringList all = a;
    for (const QString &text : b) {
        if (!all.contains(text))
            all.append(text);
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Only a real boolean true in `_deleted` counts as deleted; a text or a number there leaves the
// document live.
bool teacherRecordsLive(const QVariantMap &data)
{
    const QVariant deleted = data.value(u"_deleted"_s);
    const bool isDeleted = deleted.typeId() == QMetaType::Bool && deleted.toBool();
    return !isDeleted && !RecordText::isFalse(data, u"isActive"_s);
}

} // namespace

// The prefixes keep the three kinds of key apart, so a uid equal to another document's id doesn't
// merge two people.
QString uniqueTeacherKey(const QVariantMap &profile, const QString &documentId)
{
    const QString email = RecordText::of(profile, u"email"_s).trimmed().toLower();
    if (!email.isEmpty())
        return u"email:"_s + email;
    const QString uid = RecordText::of(profile, u"uid"_s).trimmed();
    if (!uid.isEmpty())
        return u"uid:"_s + uid;
    return u"doc:"_s + documentId;
}

// The archived list wins: a removed school stays in `schoolIds`, so that list alone would still
// show the teacher.
bool belongsToSchool(const QVariantMap &profile, const QString &schoolId)
{
    return TeacherAssignments::readStringList(profile.value(u"schoolIds"_s)).contains(schoolId)
        && !TeacherAssignments::readStringList(profile.value(u"archivedSchoolIds"_s)).contains(schoolId);
}

QList<TeacherViewData> buildUniqueTeachers(const QList<NorvoDoc> &documents, const QString &schoolId,
                                           const QString &schoolName)
{
    QList<TeacherViewData> teachers;
    // Holds positions and not pointers, as appending to `teachers` may move its elements.
    QHash<QString, qsizetype> byKey;
    for (const NorvoDoc &doc : documents) {
        const QVariantMap &data = doc.data;
        if (RecordText::of(data, u"role"_s).trimmed() != u"teacher"_s)
            continue;
        if (!teacherRecordsLive(data) || !belongsToSchool(data, schoolId))
            continue;

        TeacherViewData teacher;
        teacher.documentId = doc.id;
        teacher.profile = data;
        // A null field is a missing one; only a present text, even an empty one, is the name.
        teacher.name = RecordText::of(data, u"fullName"_s,
                                      RecordText::of(data, u"name"_s, u"مدرس بدون اسم"_s));
        teacher.email = RecordText::of(data, u"email"_s);
        teacher.username = RecordText::of(data, u"username"_s);
        teacher.active = !RecordText::isFalse(data, u"isActive"_s);
        // Starting from the caller's name gives a teacher without entries here one school name;
        // entries can add other spellings of it.
        QSet<QString> names{schoolName};
        QSet<QString> subjects;
        for (const QVariantMap &entry : TeacherAssignments::readAssignments(data.value(u"assignments"_s))) {
            if (RecordText::of(entry, u"schoolId"_s) != schoolId)
                continue;
            const QString subject = RecordText::of(entry, u"subject"_s).trimmed();
            if (!subject.isEmpty())
                subjects.insert(subject);
            const QString entrySchool = RecordText::of(entry, u"schoolName"_s).trimmed();
            if (!entrySchool.isEmpty())
                names.insert(entrySchool);
        }
        teacher.schoolNames = QStringList(names.cbegin(), names.cend());
        teacher.subjects = QStringList(subjects.cbegin(), subjects.cend());
        // A QSet has no fixed order, so sorting is what makes equal data give equal lists.
        std::sort(teacher.schoolNames.begin(), teacher.schoolNames.end());
        std::sort(teacher.subjects.begin(), teacher.subjects.end());

        const QString key = uniqueTeacherKey(data, doc.id);
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            byKey.insert(key, teachers.size());
            teachers.append(std::move(teacher));
            continue;
        }
        // `documentId` and `profile` stay those of the first document. Subjects [Math, Physics]
        // and [Chemistry, Physics] become [Chemistry, Math, Physics].
        TeacherViewData &merged = teachers[*found];
        merged.subjects = teacherRecordsSortedUnion(merged.subjects, teacher.subjects);
        merged.schoolNames = teacherRecordsSortedUnion(merged.schoolNames, teacher.schoolNames);
        // Later documents fill blanks only, so the order of `documents` decides which name, e-mail
        // and username are shown.
        if (merged.name.trimmed().isEmpty())
            merged.name = teacher.name;
        if (merged.email.trimmed().isEmpty())
            merged.email = teacher.email;
        if (merged.username.trimmed().isEmpty())
            merged.username = teacher.username;
        merged.active = merged.active || teacher.active;
    }
    std::stable_sort(teachers.begin(), teachers.end(), [](const TeacherViewData &a, const TeacherViewData &b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.email < b.email;
    });
    return teachers;
}

// A document enters under its id and its uid, so an identity recorded in either form is found.
QSet<QString> activeIdentityIds(const QList<NorvoDoc> &documents)
{
    QSet<QString> ids;
    for (const NorvoDoc &doc : documents) {
        if (!teacherRecordsLive(doc.data))
            continue;
        ids.insert(doc.id);
        const QString uid = RecordText::of(doc.data, u"uid"_s).trimmed();
        if (!uid.isEmpty())
            ids.insert(uid);
    }
    return ids;
}

} // namespace ManagerTeacherRecords
