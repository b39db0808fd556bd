/*
 * Decides which student records belong to a school and arranges them for display. A list normally
 * passes through folder first, which filters by id or name and sorts by student name; the totals,
 * pending list and grade sections are then computed from its result and keep that order within
 * each section. Records are untyped maps, so fields are read through helpers that tolerate several
 * key spellings and absent values. No state is kept between calls.
 */
#include "accounts/school_accounts_rules.h"

#include "accounts/school_accounts_service.h"
#include "services/norvo_document_values.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString schoolAccountsTrimmed(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The value of the first key present (not absent, not null), as text.
QString schoolAccountsFirstPresent(const QVariantMap &record, std::initializer_list<QString> keys)
{
    // Presence decides, not content: an empty text under the first key is returned and the later
    // keys are not tried. A stored null counts as absent.
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (value.isValid() && !NorvoDocumentValues::isNullValue(value))
            return RecordText::of(value);
    }
    return {};
}

} // namespace

QString SchoolAccountsRules::_canonicalSchoolName(const QString &name)
{
    // The generic words go through the same normalisation as the name, since otherwise their
    // spelling could differ from the normalised text they are searched in.
    static const QStringList genericWords{
        u"مدرسة"_s, u"ثانوية"_s, u"متوسطة"_s, u"اعدادية"_s, u"الاعدادية"_s, u"الاهلية"_s,
        u"اهلية"_s, u"للبنين"_s, u"للبنات"_s, u"بنين"_s, u"بنات"_s, u"بنون"_s};
    static const QRegularExpression spaces(u"\\s+"_s);
    QString canonical = TuitionAccountsText::_normalize(name);
    for (const QString &word : genericWords) {
        const QString normalised = TuitionAccountsText::_normalize(word);
        // Replacing an empty pattern would insert a blank at every position of the name, so a word
        // that normalises to nothing is skipped.
        if (!normalised.isEmpty())
            canonical.replace(normalised, u" "_s);
    }
    // Each removed word left a blank so that its neighbours would not join; runs of blanks are
    // reduced to one here.
    return canonical.replace(spaces, u" "_s).trimmed();
}

bool SchoolAccountsRules::_sameSchoolName(const QString &first, const QString &second)
{
    const QString a = _canonicalSchoolName(first);
    const QString b = _canonicalSchoolName(second);
    // Two names made only of generic words both end up empty and would count as equal in the next
    // test.
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // The length limit applies to the contained name: a canonical name of 2 characters matches
    // only an equal one, while one of 3 may match inside a longer one.
    return (a.size() >= 3 && b.contains(a)) || (b.size() >= 3 && a.contains(b));
}

bool SchoolAccountsRules::_belongsToFolder(const QVariantMap &student, const QString &schoolId,
                                           const QString &schoolName)
{
    // A blank id names no school: it never matches a student without an id.
    const QString id = schoolId.trimmed();
    const bool haveId = !id.isEmpty();
    // Ids are tried first and the first match ends the search. With a blank id only the names
    // below can match.
    if (haveId) {
        for (const QString &key : {u"schoolId"_s, u"school_id"_s, u"currentSchoolId"_s})
            if (schoolAccountsTrimmed(student, key) == id)
                return true;
        for (const QString &key : {u"schoolIds"_s, u"school_ids"_s}) {
            const QVariant value = student.value(key);
            // A value under a list key that is not a list is passed over, not compared as a single
            // id.
            if (!NorvoDocumentValues::isList(value))
                continue;
            for (const QVariant &element : value.toList())
                if (RecordText::of(element).trimmed() == id)
                    return true;
        }
    }
    const QVariant school = student.value(u"school"_s);
    if (NorvoDocumentValues::isMap(school)) {
        const QVariantMap map = school.toMap();
        if (haveId && schoolAccountsFirstPresent(map, {u"id"_s, u"schoolId"_s}).trimmed() == id)
            return true;
        if (_sameSchoolName(schoolAccountsFirstPresent(map, {u"name"_s, u"schoolName"_s}), schoolName))
            return true;
    }
    // Names are tried even after the ids failed to match, so a record can belong by name alone.
    for (const QString &key : {u"schoolName"_s, u"school_name"_s, u"currentSchoolName"_s})
        if (_sameSchoolName(RecordText::of(student, key), schoolName))
            return true;
    return false;
}

QString SchoolAccountsRules::gradeOf(const QVariantMap &student)
{
    // A blank gradeName that is present still hides grade. The result is empty when neither key
    // gives text, and groups relies on that to choose kNoGradeGroup.
    return schoolAccountsFirstPresent(student, {u"gradeName"_s, u"grade"_s}).trimmed();
}

QList<QueryDocumentSnapshot> SchoolAccountsRules::folder(const QList<QueryDocumentSnapshot> &documents,
                                                         const QString &schoolId, const QString &schoolName)
{
    // Each name is normalised once and kept beside its document, so the sort does not repeat that
    // work for every comparison.
    QList<QPair<QString, QueryDocumentSnapshot>> keyed;
    keyed.reserve(documents.size());
    for (const QueryDocumentSnapshot &document : documents) {
        const QVariantMap data = document.data();
        if (_belongsToFolder(data, schoolId, schoolName))
            keyed.append({TuitionAccountsText::_normalize(RecordText::of(data, u"fullName"_s)), document});
    }
    // The stable sort leaves students with equal normalised names in the order they were given.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QueryDocumentSnapshot> sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        sorted.append(entry.second);
    return sorted;
}

SchoolAccountsTotals SchoolAccountsRules::totals(const QList<QueryDocumentSnapshot> &students)
{
    // Every student passed in is handed to the sums without filtering here, so the caller decides
    // who counts by the list it supplies.
    DovraneTuitionUtils::Totals sums;
    for (const QueryDocumentSnapshot &student : students)
        sums.add(DovraneTuitionUtils::figures(student.data()));
    return {sums.students, sums.netFee, sums.paid, sums.remaining};
}

QList<QueryDocumentSnapshot> SchoolAccountsRules::pending(const QList<QueryDocumentSnapshot> &students)
{
    QList<QueryDocumentSnapshot> out;
    for (const QueryDocumentSnapshot &student : students)
        if (SchoolAccountsService::_isPendingStudent(student.data()))
            out.append(student);
    return out;
}

QList<SchoolAccountsGroup> SchoolAccountsRules::groups(const QList<QueryDocumentSnapshot> &students,
                                                       const QStringList &definedGrades)
{
    QList<SchoolAccountsGroup> groups;
    // The returned pointer is good only until the next append to groups, which may move the
    // elements. The callers below use it at once.
    const auto groupNamed = [&groups](const QString &name) -> SchoolAccountsGroup * {
        for (SchoolAccountsGroup &group : groups)
            if (group.name == name)
                return &group;
        return nullptr;
    };
    for (const QueryDocumentSnapshot &student : students) {
        const QVariantMap data = student.data();
        // Pending is tested before deleted, so a student who is both appears in no section.
        if (SchoolAccountsService::_isPendingStudent(data))
            continue;
        QString name;
        if (SchoolAccountsService::isTrue(data, u"isDeleted"_s))
            name = kDeletedGroup;
        else
            name = gradeOf(data);
        if (name.isEmpty())
            name = kNoGradeGroup;
        if (SchoolAccountsGroup *group = groupNamed(name))
            group->students.append(student);
        else
            groups.append({name, {student}});
    }
    // Defined grades are added after the students' own, and the lookup prevents a second section
    // for a name already present or listed twice. Trimming matches gradeOf, so " A " finds section
    // A.
    for (const QString &grade : definedGrades) {
        const QString name = grade.trimmed();
        if (!name.isEmpty() && !groupNamed(name))
            groups.append({name, {}});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const SchoolAccountsGroup &a, const SchoolAccountsGroup &b) {
        const bool aDeleted = a.name == kDeletedGroup;
        const bool bDeleted = b.name == kDeletedGroup;
        // When exactly one side is the deleted section, it sorts last: the answer is true only if
        // b is that section.
        if (aDeleted != bDeleted)
            return bDeleted;
        // An element must not sort before its equal, as std::stable_sort requires a strict
        // ordering.
        if (aDeleted)
            return false;
        return compareAcademicGrades(a.name, b.name) < 0;
    });
    return groups;
}
