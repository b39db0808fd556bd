/*
 * Reads the loosely typed lists of a teacher's profile and compares assignment entries in two
 * strengths. The readers drop unusable elements instead of failing, and the comparisons work on
 * texts, so ids stored with different types can still be compared.
 */
#include "timetables/teacher_assignment_records.h"

#include "services/norvo_document_values.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace TeacherAssignments {

namespace {

// Normalises one field for the loose comparison only; _sameAssignment compares the stored texts as
// they are.
QString assignmentTargetText(const QVariantMap &entry, const QString &key)
{
    return RecordText::of(entry, key).trimmed().toLower();
}

} // namespace

QList<QVariantMap> readAssignments(const QVariant &value)
{
    QList<QVariantMap> entries;
    if (!NorvoDocumentValues::isList(value))
        return entries;
    for (const QVariant &element : value.toList()) {
        if (NorvoDocumentValues::isMap(element))
            entries.append(element.toMap());
    }
    return entries;
}

QStringList readStringList(const QVariant &value)
{
    QStringList texts;
    if (!NorvoDocumentValues::isList(value))
        return texts;
    for (const QVariant &element : value.toList()) {
        const QString text = RecordText::of(element);
        if (!text.trimmed().isEmpty())
            texts.append(text);
    }
    return texts;
}

bool _sameAssignment(const QVariantMap &a, const QVariantMap &b)
{
    for (const QString &key : {u"schoolId"_s, u"gradeId"_s, u"sectionId"_s, u"subject"_s}) {
        if (RecordText::of(a, key) != RecordText::of(b, key))
            return false;
    }
    return true;
}

bool _sameAssignmentTarget(const QVariantMap &other, const QVariantMap &entry)
{
    const auto same = [&](const QString &key) {
        return assignmentTargetText(other, key) == assignmentTargetText(entry, key);
    };
    // The name is a second chance when the ids differ: grade ids g1 and g2 still match if both
    // entries carry the same gradeName. School and subject have no such alternative.
    return same(u"schoolId"_s) && same(u"subject"_s) && (same(u"gradeId"_s) || same(u"gradeName"_s))
           && (same(u"sectionId"_s) || same(u"sectionName"_s));
}

} // namespace TeacherAssignments
