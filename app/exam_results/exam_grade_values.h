#pragma once

#include "exam_results/exam_result_cards_pdf_service.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// How the committee's results screens read a marks record: its values, its subject, its decision
// fields and the result words. The pass mark is fixed at 50.
class ExamGradeValues
{
public:
    static constexpr int passMark = 50;
    static inline const QString kPassed = QStringLiteral("ناجح");
    static inline const QString kPassedByDecision = QStringLiteral("ناجح بقرار");
    static inline const QString kSupplementary = QStringLiteral("مكمل");
    static inline const QString kFailed = QStringLiteral("راسب");
    // No verdict yet: a subject still lacks its final average and nothing has failed.
    static inline const QString kNoVerdict = QStringLiteral("-");

    // A stored value as a whole number, as every screen shows marks (MarkCalculator::shownValue):
    // numbers rounded half away from zero; texts trimmed, parsed as decimals and rounded; none for
    // anything else (empty, unparsable, infinite, not a number).
    static std::optional<int> num(const QVariant &value);
    // A copy of the record's marks map when it is a map, else a copy of the record itself.
    static QVariantMap marksMap(const QVariantMap &record);
    // subjectName, else subject, else the same of the values, else "مادة غير محددة"; trimmed.
    static QString subjectName(const QVariantMap &record);
    // decisionApplied is true in the record's values or at its top level.
    static bool decisionApplied(const QVariantMap &record);
    // A decision field read as a whole number from the values, else from the record's top level.
    static std::optional<int> decisionNumber(const QVariantMap &record, const QString &field);
    // The final before any decision: decisionOriginalFinalAverage, else finalAverage, of the values.
    static std::optional<int> originalFinal(const QVariantMap &record);
    // Whether a whole-number final fails.
    static bool fails(std::optional<int> final) { return final && *final < passMark; }

    // The start year's text "Y-(Y+1)": Y is this year from August on, last year before.
    static QString defaultAcademicYear(QDate today);
    // The year before the default, the default and the year after.
    static QStringList academicYears(QDate today);

    // A student's card from its marks records (already in subject order). Grade and section fall
    // back to the page's; maxSubjects is the decision's limit of failing subjects. A subject
    // without a final average neither fails nor passes: while one is left and nothing failed, the
    // year has not ended and the result is kNoVerdict, not a pass.
    static ExamResultCardData buildCard(const QString &studentId, const QVariantMap &student,
                                        const QList<QVariantMap> &marksRecords, const QString &pageGrade,
                                        const QString &pageSection, const QString &academicYear, int maxSubjects);
    // The student's shown name: fullName, else name, else fallback.
    static QString studentName(const QVariantMap &student, const QString &fallback);

private:
    ExamGradeValues() = delete;
};
