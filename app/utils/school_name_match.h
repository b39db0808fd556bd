#pragma once

#include <QString>
#include <QVariantMap>

// Whether a student record belongs to a school, by id or by the school's name as people write it:
// one rule for the students' tuition view and the two financial summaries.
class SchoolNameMatch
{
public:
    // The name reduced for matching: Arabic letter forms unified, short vowels, shadda and tatweel
    // dropped, blanks collapsed, and the generic words ("مدرسة", "ثانوية", "للبنين", ...) taken out.
    static QString canonical(const QString &name);
    // Both canonical names not empty, and equal, or one of at least 3 characters inside the other.
    static bool same(const QString &a, const QString &b);
    // One of schoolId, school_id, currentSchoolId, or an item of the list schoolIds or school_ids,
    // or the id (else schoolId) of the map school, as trimmed text, is the school id.
    static bool idMatches(const QVariantMap &student, const QString &schoolId);

private:
    SchoolNameMatch() = delete;
};
