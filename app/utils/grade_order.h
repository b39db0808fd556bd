#pragma once

#include <QString>

// The one order of grades in every list: creation order of the grades collection first, then the
// academic order read from the words of the name, then the plain text.

// The fixed academic position of a grade name: primary 1-6, intermediate 101-106, literary and
// scientific of one level side by side (208/209 ... 212/213), other levels 301-306, no level 9999.
int academicGradeOrder(const QString &name);

// Negative, zero or positive as a comes before, with or after b.
int compareAcademicGrades(const QString &a, const QString &b);

// The form in which two writings of one grade name are equal: trimmed, lower-cased, without
// diacritics and tatweel, one alef form, one yeh form, single blanks.
QString normalizeGradeName(const QString &name);
