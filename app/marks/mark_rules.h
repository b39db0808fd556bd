#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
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

// The results a screen or a PDF shows for a record (or its marks map), by the rule of the stored
// results: a result whose marks are not all there is none, shown as "-", never an average that
// counts a missing mark as 0; each average is rounded half up from the rounded marks.
class MarkCalculator
{
public:
    // A kind from the record's marks map when that holds the key, else from the record itself,
    // read by shownValue().
    static std::optional<int> markValue(const QVariantMap &record, const QString &key);
    // A stored mark as the screens show it: a number, or a text holding a decimal number, rounded
    // to a whole number (halves away from zero); none when absent, blank or anything else.
    static std::optional<int> shownValue(const QVariant &value);
    static std::optional<int> firstMonthF1Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f1Month1")); }
    static std::optional<int> secondMonthF1Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f1Month2")); }
    static std::optional<int> firstMonthF2Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f2Month1")); }
    static std::optional<int> secondMonthF2Total(const QVariantMap &record) { return markValue(record, QStringLiteral("f2Month2")); }
    static std::optional<int> midYear(const QVariantMap &record) { return markValue(record, QStringLiteral("midYear")); }
    static std::optional<int> finalExam(const QVariantMap &record) { return markValue(record, QStringLiteral("finalExam")); }
    static std::optional<int> firstTermAverage(const QVariantMap &record);
    static std::optional<int> secondTermAverage(const QVariantMap &record);
    static std::optional<int> annualAverage(const QVariantMap &record);
    static std::optional<int> finalAverage(const QVariantMap &record);
    // The half-up rounded mean of the parts; none when any part is none.
    static std::optional<int> average(std::initializer_list<std::optional<int>> parts);
    // "-" for no value, else its decimal digits (a mark of 0 shows as 0).
    static QString formatMark(std::optional<int> value);
    // Half-up rounding: 84.5 gives 85, 84.49 gives 84, -0.5 gives 0.
    static double roundHalfUp(double value);

private:
    MarkCalculator() = delete;
};
