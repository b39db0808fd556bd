#include "exam_questions/exam_question_periods.h"

using namespace Qt::StringLiterals;

QString ExamQuestionPeriods::_normalizeArabic(const QString &text) { return text.trimmed().toLower(); }
QString ExamQuestionPeriods::_prettyOrdinal(const QString &word) { return word.trimmed(); }
QString ExamQuestionPeriods::_canonicalPeriodText(const QString &text) { return text.trimmed(); }
QString ExamQuestionPeriods::_periodLabel(const QVariantMap &record) { return record.value(u"examLabel"_s).toString(); }
QString ExamQuestionPeriods::_periodIdentity(const QVariantMap &record) { return _normalizeArabic(_periodLabel(record)); }
QString ExamQuestionPeriods::_periodKey(const QVariantMap &record) { return _periodIdentity(record); }
QList<QVariantMap> ExamQuestionPeriods::_mergedPeriods(const QList<QVariantMap> &records) { return records; }
QList<QVariantMap> ExamQuestionPeriods::_sourceRecordsForPeriod(const QList<QVariantMap> &records, const QVariantMap &)
{
    return records;
}
