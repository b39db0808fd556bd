/*
 * Turns a student's stored marks records into a result card: one row per subject that has marks,
 * plus a verdict with the decision and one without it. buildCard reads each record through the
 * small helpers, which settle where a value lives and which of two stored finals counts, and then
 * asks the card's own methods for the failing subjects that decide the verdicts. Everything is
 * computed from the arguments, with no state kept between calls. The academic year helpers derive
 * their labels from the date passed in, not from the clock.
 */
#include "exam_results/exam_grade_values.h"

#include "marks/mark_rules.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Any non-blank entry in one of these fields keeps a subject on the card. finalAverage is left out
// because buildCard tests the resolved final first.
const QStringList kGradeValueMarkFields = {u"f1Month1"_s, u"f1Month2"_s, u"firstSemesterAverage"_s, u"midYear"_s,
                                           u"f2Month1"_s, u"f2Month2"_s, u"secondSemesterAverage"_s,
                                           u"annualPursuit"_s, u"finalExam"_s};

// A key stored with a null value counts as absent, so subjectName goes on to its next candidate.
bool gradeValuePresent(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && !it->isNull();
}

} // namespace

bool ExamResultCardData::hasDecision() const
{
    for (const ExamResultSubjectRow &row : subjects)
        if (row.decisionApplied)
            return true;
    return false;
}

QStringList ExamResultCardData::failedSubjects() const
{
    QStringList names;
    for (const ExamResultSubjectRow &row : subjects)
        if (ExamGradeValues::fails(row.finalAverage))
            names.append(row.subjectName);
    return names;
}

// Judges each row by its final before the decision, falling back to the shown final when none is
// known. A subject raised from 44 to 50 is listed here but not by failedSubjects.
QStringList ExamResultCardData::originalFailedSubjects() const
{
    QStringList names;
    for (const ExamResultSubjectRow &row : subjects)
        if (ExamGradeValues::fails(row.originalFinalAverage ? row.originalFinalAverage : row.finalAverage))
            names.append(row.subjectName);
    return names;
}

std::optional<int> ExamGradeValues::num(const QVariant &value)
{
    return MarkCalculator::shownValue(value);
}

// Marks may sit in a nested "marks" map or directly on the record; without such a map the record
// itself is returned, so callers read both shapes alike.
QVariantMap ExamGradeValues::marksMap(const QVariantMap &record)
{
    const QVariant marks = record.value(u"marks"_s);
    if (marks.metaType().id() == QMetaType::QVariantMap)
        return marks.toMap();
    return record;
}

QString ExamGradeValues::subjectName(const QVariantMap &record)
{
    const QVariantMap values = marksMap(record);
    // The record's own names come before those in the marks map, the reverse of decisionNumber's
    // order.
    for (const auto &[map, key] : {std::pair{&record, u"subjectName"_s}, std::pair{&record, u"subject"_s},
                                   std::pair{&values, u"subjectName"_s}, std::pair{&values, u"subject"_s}})
        if (gradeValuePresent(*map, key))
            return RecordText::of(map->value(key)).trimmed();
    return u"مادة غير محددة"_s;
}

// Only a stored boolean true counts, in either place; a number 1 or the text "true" does not.
bool ExamGradeValues::decisionApplied(const QVariantMap &record)
{
    const auto isTrue = [](const QVariant &value) {
        return value.metaType().id() == QMetaType::Bool && value.toBool();
    };
    return isTrue(marksMap(record).value(u"decisionApplied"_s)) || isTrue(record.value(u"decisionApplied"_s));
}

std::optional<int> ExamGradeValues::decisionNumber(const QVariantMap &record, const QString &field)
{
    if (const auto inValues = num(marksMap(record).value(field)))
        return inValues;
    return num(record.value(field));
}

std::optional<int> ExamGradeValues::originalFinal(const QVariantMap &record)
{
    const QVariantMap values = marksMap(record);
    if (const auto original = num(values.value(u"decisionOriginalFinalAverage"_s)))
        return original;
    return num(values.value(u"finalAverage"_s));
}

QString ExamGradeValues::defaultAcademicYear(QDate today)
{
    // The year turns over in August: July 2025 gives 2024-2025, August 2025 gives 2025-2026.
    const int start = today.month() >= 8 ? today.year() : today.year() - 1;
    return QString::number(start) + u'-' + QString::number(start + 1);
}

QStringList ExamGradeValues::academicYears(QDate today)
{
    const int start = today.month() >= 8 ? today.year() : today.year() - 1;
    QStringList years;
    for (int y = start - 1; y <= start + 1; ++y)
        years.append(QString::number(y) + u'-' + QString::number(y + 1));
    return years;
}

QString ExamGradeValues::studentName(const QVariantMap &student, const QString &fallback)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s}, fallback);
}

ExamResultCardData ExamGradeValues::buildCard(const QString &studentId, const QVariantMap &student,
                                              const QList<QVariantMap> &marksRecords, const QString &pageGrade,
                                              const QString &pageSection, const QString &academicYear,
                                              int maxSubjects)
{
    ExamResultCardData card;
    for (const QVariantMap &record : marksRecords) {
        const QVariantMap values = marksMap(record);
        const std::optional<int> storedFinal = num(values.value(u"finalAverage"_s));
        const bool applied = decisionApplied(record);
        const std::optional<int> preDecision = decisionNumber(record, u"decisionOriginalFinalAverage"_s);
        const std::optional<int> decided = decisionNumber(record, u"decisionFinalAverage"_s);
        const int points = decisionNumber(record, u"decisionPointsApplied"_s).value_or(0);
        // The decided final replaces the stored one only when the decision is flagged as applied
        // and its number is readable.
        const std::optional<int> final = applied && decided ? decided : storedFinal;

        bool anyMark = final.has_value();
        for (const QString &field : kGradeValueMarkFields)
            anyMark = anyMark || !RecordText::of(values.value(field)).trimmed().isEmpty();
        // A record without any mark gets no row, so it cannot make the card unfinished.
        if (!anyMark)
            continue;

        ExamResultSubjectRow row;
        row.subjectName = subjectName(record);
        row.firstSemesterAverage = num(values.value(u"firstSemesterAverage"_s));
        row.midYear = num(values.value(u"midYear"_s));
        row.secondSemesterAverage = num(values.value(u"secondSemesterAverage"_s));
        row.annualPursuit = num(values.value(u"annualPursuit"_s));
        row.finalExam = num(values.value(u"finalExam"_s));
        row.originalFinalAverage = preDecision ? preDecision : storedFinal;
        row.finalAverage = final;
        row.decisionApplied = applied;
        row.decisionPointsApplied = points;
        card.subjects.append(row);
    }

    const qsizetype originalFailures = card.originalFailedSubjects().size();
    const qsizetype failures = card.failedSubjects().size();
    const bool unfinished = std::any_of(card.subjects.cbegin(), card.subjects.cend(),
                                        [](const ExamResultSubjectRow &row) { return !row.finalAverage; });
    // The order matters. Too many original failures fail the student even if decisions raised
    // them: with maxSubjects 2, three original failures give kFailed, while two give
    // kPassedByDecision once both are raised and kSupplementary if one still fails. A known
    // failure also outranks a missing final.
    if (originalFailures > maxSubjects)
        card.result = kFailed;
    else if (failures > 0)
        card.result = kSupplementary;
    else if (unfinished)
        card.result = kNoVerdict;
    else if (card.hasDecision())
        card.result = kPassedByDecision;
    else
        card.result = kPassed;
    // The same ladder on the original finals alone, so a pass by decision cannot appear here.
    card.originalResult = originalFailures > maxSubjects ? kFailed
                          : originalFailures > 0         ? kSupplementary
                          : unfinished                   ? kNoVerdict
                                                         : kPassed;

    card.studentId = studentId;
    card.studentName = studentName(student, u"طالب"_s);
    // The page's grade and section only stand in for what the student record lacks.
    card.gradeName = RecordText::of(student, u"gradeName"_s, pageGrade);
    card.sectionName = RecordText::of(student, u"sectionName"_s, pageSection);
    card.academicYear = academicYear;
    return card;
}
