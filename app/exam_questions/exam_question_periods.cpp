/*
 * Groups exam records that mean the same exam although their names were typed differently. Each
 * record's name is folded, matched against known wordings and rewritten in one canonical spelling;
 * that spelling, folded again and joined to the year, is the key that records are grouped by. Each
 * group then becomes one record built on its newest member with the images of all of them. The way
 * back, from a period to its records, compares year and folded name instead of the key.
 */
#include "exam_questions/exam_question_periods.h"

#include "exam_questions/exam_question_archive_service.h"
#include "utils/record_text.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kPeriodNoYear = u"بدون سنة"_s;
const QString kPeriodPlainExam = u"امتحان"_s;

// \s as users type it: no-break and other Unicode blanks count too.
QRegularExpression periodPattern(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// A record's time for the newest-first order: createdAt, else updatedAt; unreadable is 1970.
qint64 periodRecordTime(const QVariantMap &record)
{
    // Local midnight rather than UTC, like the other times read here without an offset. Undated
    // records thus sort behind those dated later.
    static const qint64 epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    QString text = RecordText::of(record, u"createdAt"_s).trimmed();
    if (text.isEmpty())
        text = RecordText::of(record, u"updatedAt"_s).trimmed();
    if (text.isEmpty())
        return epoch;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Index 10 is the character right after "yyyy-MM-dd"; the size test must come first because
    // at() needs a valid index.
    if (!time.isValid() && text.size() > 10 && text.at(10) == u' ') {
        // "2025-01-05 10:00:00" is written by hand-made records now and then.
        QString withT = text;
        withT[10] = u'T';
        time = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!time.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            time = QDateTime(day, QTime(0, 0), Qt::LocalTime);
    }
    return time.isValid() ? time.toMSecsSinceEpoch() : epoch;
}

QString periodYearText(const QVariantMap &record)
{
    return RecordText::of(record, u"academicYear"_s);
}

} // namespace

// Text is folded only for comparing, never for display. Blanks are collapsed last because the
// earlier replacements create new ones: "الفصل_الأول / الشهر-2" ends as "الفصل الاول الشهر 2".
// Literals compared with the result must be written in folded letters themselves, as "السنه" is.
QString ExamQuestionPeriods::_normalizeArabic(const QString &text)
{
    static const QRegularExpression dashes(u"[_/•–—]+"_s);
    static const QRegularExpression hyphen = periodPattern(u"\\s*-\\s*"_s);
    static const QRegularExpression blanks = periodPattern(u"\\s+"_s);
    QString folded = text;
    folded.replace(u'أ', u'ا').replace(u'إ', u'ا').replace(u'آ', u'ا').replace(u'ى', u'ي').replace(u'ة', u'ه');
    folded.replace(dashes, u" "_s);
    folded.replace(hyphen, u" "_s);
    folded.replace(blanks, u" "_s);
    return folded.trimmed().toLower();
}

QString ExamQuestionPeriods::_prettyOrdinal(const QString &word)
{
    // Keys are in folded spelling because the lookup folds the word first; values carry the hamza
    // for display.
    static const QHash<QString, QString> ordinals{
        {u"الاول"_s, u"الأول"_s},     {u"1"_s, u"الأول"_s},    {u"الثاني"_s, u"الثاني"_s}, {u"2"_s, u"الثاني"_s},
        {u"الثالث"_s, u"الثالث"_s},   {u"3"_s, u"الثالث"_s},   {u"الرابع"_s, u"الرابع"_s}, {u"4"_s, u"الرابع"_s},
        {u"الخامس"_s, u"الخامس"_s},   {u"5"_s, u"الخامس"_s},   {u"السادس"_s, u"السادس"_s}, {u"6"_s, u"السادس"_s},
    };
    const auto found = ordinals.constFind(_normalizeArabic(word));
    return found != ordinals.cend() ? *found : word.trimmed();
}

QString ExamQuestionPeriods::_canonicalPeriodText(const QString &text)
{
    // Matched against folded text, hence "الاول" without its hamza.
    static const QRegularExpression semester = periodPattern(
        u"الفصل\\s+(الاول|الثاني|الثالث|الرابع|الخامس|السادس|1|2|3|4|5|6)"_s);
    static const QRegularExpression month = periodPattern(
        u"الشهر\\s+(الاول|الثاني|الثالث|الرابع|الخامس|السادس|1|2|3|4|5|6)"_s);
    static const QRegularExpression blanks = periodPattern(u"\\s+"_s);

    QString typed = text.trimmed();
    if (typed.isEmpty())
        typed = kPeriodPlainExam;
    // The typed text is kept beside the folded one, since an unrecognised name is returned in its
    // own spelling.
    const QString folded = _normalizeArabic(typed);
    // The half-year and year-end names win over any semester or month in the same text: "الامتحان
    // النهائي - الفصل الثاني" becomes "نهاية السنة".
    if (folded.contains(u"نصف السنه"_s))
        return u"نصف السنة"_s;
    if (folded.contains(u"نهايه السنه"_s) || folded.contains(u"النهائي"_s))
        return u"نهاية السنة"_s;

    const QRegularExpressionMatch inSemester = semester.match(folded);
    const QRegularExpressionMatch inMonth = month.match(folded);
    // Tested before the single matches, which would drop the month and merge different months of a
    // semester. The typed order doesn't matter: "الشهر 2 / الفصل الأول" gives "الفصل الأول - الشهر
    // الثاني".
    if (inSemester.hasMatch() && inMonth.hasMatch())
        return u"الفصل "_s + _prettyOrdinal(inSemester.captured(1)) + u" - الشهر "_s
               + _prettyOrdinal(inMonth.captured(1));
    if (inSemester.hasMatch())
        return u"الفصل "_s + _prettyOrdinal(inSemester.captured(1));
    if (inMonth.hasMatch())
        return u"الشهر "_s + _prettyOrdinal(inMonth.captured(1));
    return typed.replace(blanks, u" "_s);
}

QString ExamQuestionPeriods::_periodLabel(const QVariantMap &record)
{
    return _canonicalPeriodText(RecordText::of(record, u"examLabel"_s, kPeriodPlainExam));
}

QString ExamQuestionPeriods::_periodIdentity(const QVariantMap &record)
{
    // Folding after the canonical form also joins unrecognised names that differ only in hamza,
    // dashes or blanks.
    return _normalizeArabic(_periodLabel(record));
}

QString ExamQuestionPeriods::_periodKey(const QVariantMap &record)
{
    // A merged period carries its key; a record works it out.
    if (record.contains(u"_comparisonKey"_s))
        return RecordText::of(record, u"_comparisonKey"_s);
    // Year "2024-2025" with the name "الفصل 1" gives "2024-2025||الفصل الاول".
    return RecordText::of(record, u"academicYear"_s, kPeriodNoYear).trimmed() + u"||"_s + _periodIdentity(record);
}

QList<QVariantMap> ExamQuestionPeriods::_mergedPeriods(const QList<QVariantMap> &records)
{
    // QHash has no dependable order, so this list remembers the keys as first met, which later
    // decides ties between periods.
    QStringList keys;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap &record : records) {
        const QString key = _periodKey(record);
        auto group = groups.find(key);
        if (group == groups.end()) {
            keys.append(key);
            group = groups.insert(key, {});
        }
        group->append(record);
    }

    QList<QVariantMap> merged;
    merged.reserve(keys.size());
    for (const QString &key : std::as_const(keys)) {
        QList<QVariantMap> group = groups.value(key);
        // Newest first; records of equal time keep their given order.
        std::stable_sort(group.begin(), group.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return periodRecordTime(a) > periodRecordTime(b);
        });
        // A group is never empty, as its key is added together with its first record. Fields not
        // overwritten below stay those of the newest record.
        QVariantMap period = group.first();
        // The newest upload's pages first; a page kept in several uploads once.
        QSet<QString> seen;
        QVariantList images;
        for (const QVariantMap &record : std::as_const(group)) {
            for (const QVariantMap &image : ExamQuestionArchiveService::imagesOf(record)) {
                // Duplicates are found by trimmed url, and the newest record's entry is kept.
                // Pages a, b in the newest upload and b, c in an older one give a, b, c and an
                // imageCount of 3.
                const QString url = RecordText::of(image, u"url"_s).trimmed();
                if (seen.contains(url))
                    continue;
                seen.insert(url);
                images.append(image);
            }
        }
        period.insert(u"examLabel"_s, _periodLabel(group.first()));
        period.insert(u"imageCount"_s, int(images.size()));
        period.insert(u"images"_s, images);
        // Lets _periodKey answer for the merged record with the very key it was grouped under.
        period.insert(u"_comparisonKey"_s, key);
        merged.append(period);
    }

    // Years compare as text, so "2025-2026" comes before "2024-2025". Names within a year ascend
    // by character code, not by locale rules.
    std::stable_sort(merged.begin(), merged.end(), [](const QVariantMap &a, const QVariantMap &b) {
        const QString yearA = periodYearText(a);
        const QString yearB = periodYearText(b);
        if (yearA != yearB)
            return yearA > yearB;
        return RecordText::of(a, u"examLabel"_s) < RecordText::of(b, u"examLabel"_s);
    });
    return merged;
}

QList<QVariantMap> ExamQuestionPeriods::_sourceRecordsForPeriod(const QList<QVariantMap> &records,
                                                                const QVariantMap &period)
{
    // The year is trimmed on both sides because the grouping trimmed it, while the merged record
    // still holds it as stored.
    const QString year = periodYearText(period).trimmed();
    // A merged period's examLabel is already canonical, so folding it is enough; the raw records
    // go through _periodIdentity to reach the same form.
    const QString identity = _normalizeArabic(RecordText::of(period, u"examLabel"_s));
    QList<QVariantMap> behind;
    for (const QVariantMap &record : records) {
        if (periodYearText(record).trimmed() == year && _periodIdentity(record) == identity)
            behind.append(record);
    }
    return behind;
}
