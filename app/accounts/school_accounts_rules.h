#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The school's totals over every student of the folder, by the fee rules: the net fees (after
// discounts), the paid sums (refunds already out of them) and what the students still owe.
struct SchoolAccountsTotals
{
    int students = 0;
    double fees = 0;
    double paid = 0;
    double remaining = 0;
};

// One grade section of the accounts screen: its name and its students in name order.
struct SchoolAccountsGroup
{
    QString name;
    QList<QueryDocumentSnapshot> students;
};

// The rules of the school accounts screen, apart from the screen: which students belong to the
// school's folder, their order, the totals and the grade sections. Pure: nothing is read.
class SchoolAccountsRules
{
public:
    static inline const QString kDeletedGroup = QStringLiteral("طلاب محذوفين");
    static inline const QString kNoGradeGroup = QStringLiteral("صف غير محدد");

    // The student carries the school's id (schoolId, school_id, currentSchoolId, a schoolIds or
    // school_ids list, a school map), or the school's name (the school map, schoolName, school_name,
    // currentSchoolName) by the same-name rules.
    static bool _belongsToFolder(const QVariantMap &student, const QString &schoolId, const QString &schoolName);
    // Equal canonical names, or one canonical name of 3 characters or more inside the other; a
    // blank canonical name matches nothing.
    static bool _sameSchoolName(const QString &first, const QString &second);
    // The normalised name without the generic words (school kinds, "private", boys/girls), single
    // blanks, trimmed.
    static QString _canonicalSchoolName(const QString &name);

    // gradeName, else grade when gradeName is absent, trimmed.
    static QString gradeOf(const QVariantMap &student);
    // The documents of the folder, by normalised fullName (code-unit order).
    static QList<QueryDocumentSnapshot> folder(const QList<QueryDocumentSnapshot> &documents, const QString &schoolId,
                                               const QString &schoolName);
    static SchoolAccountsTotals totals(const QList<QueryDocumentSnapshot> &students);
    // The pending students (returned ones too), keeping the given order.
    static QList<QueryDocumentSnapshot> pending(const QList<QueryDocumentSnapshot> &students);
    // The grade sections of the sorted students: pending ones left out, deleted ones in
    // kDeletedGroup, no grade in kNoGradeGroup, an empty section for each defined grade without
    // students; in the shared grade order with kDeletedGroup last.
    static QList<SchoolAccountsGroup> groups(const QList<QueryDocumentSnapshot> &students,
                                             const QStringList &definedGrades);

private:
    SchoolAccountsRules() = delete;
};
