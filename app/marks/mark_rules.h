#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The six mark kinds of a school year, in the order every chooser lists them.
class MarkKinds
{
public:
    static const QStringList &keys();
    // The Arabic label of a kind; the empty text for a key that is not a kind.
    static QString label(const QString &key);
    static bool isKind(const QString &key) { return keys().contains(key); }

private:
    MarkKinds() = delete;
};

// The rules that derive the stored averages and level of a marks record from its mark kinds. Every
// writer of exam marks applies them before it writes, so the stored results match the kinds.
class MarkEntryRules
{
public:
    // A stored value as a whole number: numbers rounded half away from zero, texts read as decimal
    // whole numbers; anything else, an empty text or a fraction in a text is no value.
    static std::optional<int> wholeValue(const QVariant &value);
    // Recomputes the semester averages, month totals, annual pursuit, final average and level of a
    // marks map in place; results whose inputs are missing are removed, nothing else changes.
    static void recalculate(QVariantMap &marks);
    // The level word of a final average.
    static QString levelWord(int finalAverage);
    // The id of a student's marks record in one subject section.
    static QString recordId(const QString &subjectSectionId, const QString &subjectName, const QString &studentId);

private:
    MarkEntryRules() = delete;
};

// Display-only results of a record (or its marks map); a missing mark counts as 0.
class MarkCalculator
{
public:
    static double markValue(const QVariantMap &record, const QString &key);
    static double firstMonthF1Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f1Month1")); }
    static double secondMonthF1Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f1Month2")); }
    static double firstMonthF2Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f2Month1")); }
    static double secondMonthF2Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f2Month2")); }
    static double midYear(const QVariantMap &record) { return markValue(record, QStringLiteral("midYear")); }
    static double finalExam(const QVariantMap &record) { return markValue(record, QStringLiteral("finalExam")); }
    static double firstTermAverage(const QVariantMap &record);
    static double secondTermAverage(const QVariantMap &record);
    static double annualAverage(const QVariantMap &record);
    static double finalAverage(const QVariantMap &record);
    // "-" for a mark that rounds to 0, else its whole digits.
    static QString formatMark(double value);
    // Half-up rounding: 84.5 gives 85, 84.49 gives 84, -0.5 gives 0.
    static double roundHalfUp(double value);

private:
    MarkCalculator() = delete;
};
