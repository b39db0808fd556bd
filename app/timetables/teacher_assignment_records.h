#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The entries of a teacher's `assignments` list (school, grade, section and subject of one teaching
// link) and the profile's text lists, as the linking screen and the teachers' screens read and
// compare them.
namespace TeacherAssignments {

// The map elements of a list value, each copied; anything else gives an empty list.
QList<QVariantMap> readAssignments(const QVariant &value);

// The elements of a list value as texts, without those blank after trimming (the kept texts are
// not trimmed); anything else gives an empty list.
QStringList readStringList(const QVariant &value);

// The same link: schoolId, gradeId, sectionId and subject equal as stored texts (a missing value is
// the empty text; no trimming, no change of case).
bool _sameAssignment(const QVariantMap &a, const QVariantMap &b);

// Another entry teaching the same unit as the new one: every value trimmed and lower-cased, the
// same school and subject, the same grade id or else grade name, and the same section id or else
// section name (two missing ids count as equal).
bool _sameAssignmentTarget(const QVariantMap &other, const QVariantMap &entry);

} // namespace TeacherAssignments
