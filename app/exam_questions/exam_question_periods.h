#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// The exam periods of one course's archive: the records of one academic year and one exam name, the
// name brought to its canonical form, shown and handled as one. Pure computation on the records
// given (no reads, no writes).
class ExamQuestionPeriods
{
public:
    // Hamza forms, alef maqsura and ta marbuta folded; _ / • – — runs and hyphens with the blanks
    // around them made one blank; blanks collapsed; trimmed; lower case.
    static QString _normalizeArabic(const QString &text);
    // The written ordinal of الاول..السادس or 1..6; any other word trimmed and unfolded.
    static QString _prettyOrdinal(const QString &word);
    // The canonical exam name of a typed one ("امتحان" when blank).
    static QString _canonicalPeriodText(const QString &text);
    // The canonical exam name of the record's examLabel.
    static QString _periodLabel(const QVariantMap &record);
    // The folded canonical name.
    static QString _periodIdentity(const QVariantMap &record);
    // year (trimmed, "بدون سنة" when missing) + "||" + identity; a merged period's _comparisonKey.
    static QString _periodKey(const QVariantMap &record);
    // One merged record per period (the newest record, its examLabel canonical, the union of the
    // images, imageCount and _comparisonKey), by year descending then exam name.
    static QList<QVariantMap> _mergedPeriods(const QList<QVariantMap> &records);
    // The records behind a merged period, in the given order.
    static QList<QVariantMap> _sourceRecordsForPeriod(const QList<QVariantMap> &records, const QVariantMap &period);

private:
    ExamQuestionPeriods() = delete;
};
