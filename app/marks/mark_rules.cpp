/*
 * Turns the six stored mark kinds into averages and a level along one chain: two months make a
 * term average, both terms and the mid-year mark make the annual one, and that with the final exam
 * makes the final one. MarkEntryRules::recalculate writes the chain's results into a marks map,
 * while MarkCalculator works them out from a record without changing it. Both go through
 * MarkCalculator::average, where one missing part empties the result and so every later result
 * built on it. They differ in reading texts: wholeValue refuses a fraction that shownValue rounds.
 */
#include "marks/mark_rules.h"

#include "services/norvo_document_values.h"
#include "utils/record_text.h"

#include <QMetaType>
#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

const QStringList &MarkKinds::keys()
{
    // The keys are also the field names in stored marks maps, so changing one here cuts it off
    // from existing records.
    static const QStringList kinds{u"f1Month1"_s, u"f1Month2"_s, u"midYear"_s, u"f2Month1"_s, u"f2Month2"_s, u"finalExam"_s};
    return kinds;
}

QString MarkKinds::label(const QString &key)
{
    // Must cover each entry of keys(): a kind without a label here would come out as empty text,
    // with no error.
    static const QVariantMap labels{
        {u"f1Month1"_s, u"الفصل الأول - الشهر الأول"_s},
        {u"f1Month2"_s, u"الفصل الأول - الشهر الثاني"_s},
        {u"midYear"_s, u"نصف السنة"_s},
        {u"f2Month1"_s, u"الفصل الثاني - الشهر الأول"_s},
        {u"f2Month2"_s, u"الفصل الثاني - الشهر الثاني"_s},
        {u"finalExam"_s, u"الامتحان النهائي"_s},
    };
    return labels.value(key).toString();
}

std::optional<int> MarkEntryRules::wholeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // The bound lies below the largest 32-bit int, 2147483647, so the cast after rounding
        // cannot overflow; NaN and infinities are refused first.
        if (!std::isfinite(number) || std::fabs(number) > 2.0e9)
            return std::nullopt;
        return static_cast<int>(std::round(number)); // halves away from zero
    }
    const QString text = RecordText::of(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // toInt fails on a fraction and on a number too big for int, so "85" gives 85 while "84.5"
    // gives no value.
    const int whole = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return whole;
}

QString MarkEntryRules::levelWord(int finalAverage)
{
    // Tested from the top down, so each test implies the ones above failed: 89 misses 90 and takes
    // the word for 80. Anything below 50, negatives included, falls through to the last word.
    if (finalAverage >= 90)
        return u"ممتاز"_s;
    if (finalAverage >= 80)
        return u"جيد جداً"_s;
    if (finalAverage >= 70)
        return u"جيد"_s;
    if (finalAverage >= 60)
        return u"متوسط"_s;
    if (finalAverage >= 50)
        return u"مقبول"_s;
    return u"راسب"_s;
}

QString MarkEntryRules::recordId(const QString &subjectSectionId, const QString &subjectName, const QString &studentId)
{
    QString student = studentId;
    // The student id loses inner whitespace too, while the subject name is only trimmed and the
    // section id is used as it is: "S1", " Math " and "12 34" give "S1_Math_1234".
    student.remove(QRegularExpression(u"\\s"_s));
    return subjectSectionId + u'_' + subjectName.trimmed() + u'_' + student;
}

void MarkEntryRules::recalculate(QVariantMap &marks)
{
    // All six kinds are read before anything is written, so the results depend on the kinds alone
    // and never on averages stored earlier.
    const auto kind = [&marks](const char16_t *key) { return wholeValue(marks.value(QString::fromUtf16(key))); };
    const std::optional<int> m11 = kind(u"f1Month1"), m12 = kind(u"f1Month2"), mid = kind(u"midYear");
    const std::optional<int> m21 = kind(u"f2Month1"), m22 = kind(u"f2Month2"), fin = kind(u"finalExam");

    // Each stage takes the rounded result of the one before. Months 80 and 85 give 83, months 90
    // and 91 give 91; with a mid-year of 70 the annual is 244 / 3, so 81, and with a final exam of
    // 88 the total is 84.5, so 85.
    const std::optional<int> s1 = MarkCalculator::average({m11, m12});
    const std::optional<int> s2 = MarkCalculator::average({m21, m22});
    const std::optional<int> annual = MarkCalculator::average({s1, mid, s2});
    const std::optional<int> total = MarkCalculator::average({annual, fin});

    if (s1) {
        marks.insert(u"firstSemesterAverage"_s, *s1);
        // s1 has a value only when both months have one, so these dereferences are defined; the
        // same holds for s2 below.
        marks.insert(u"f1Month1Total"_s, *m11);
        marks.insert(u"f1Month2Total"_s, *m12);
    } else {
        marks.remove(u"firstSemesterAverage"_s);
    }
    if (s2) {
        marks.insert(u"secondSemesterAverage"_s, *s2);
        marks.insert(u"f2Month1Total"_s, *m21);
        marks.insert(u"f2Month2Total"_s, *m22);
    } else {
        marks.remove(u"secondSemesterAverage"_s);
    }
    if (annual)
        marks.insert(u"annualPursuit"_s, *annual);
    else
        marks.remove(u"annualPursuit"_s);
    if (total) {
        marks.insert(u"finalAverage"_s, *total);
        // The level is set and removed together with finalAverage, so the word cannot outlive the
        // number it describes.
        marks.insert(u"level"_s, levelWord(*total));
    } else {
        marks.remove(u"finalAverage"_s);
        marks.remove(u"level"_s);
    }
}

double MarkCalculator::roundHalfUp(double value)
{
    // Working from the floor sends halves upwards for negatives too: -2.5 has floor -3 and gives
    // -2, where std::round would give -3.
    const double floor = std::floor(value);
    return value - floor >= 0.5 ? floor + 1 : floor;
}

std::optional<int> MarkCalculator::markValue(const QVariantMap &record, const QString &key)
{
    // A key present in the marks map decides even when its value is null: the result is then none,
    // with no second look at the record. A bare marks map has no inner map of its own and is read
    // directly.
    const QVariant marks = record.value(u"marks"_s);
    return shownValue(marks.metaType().id() == QMetaType::QVariantMap && marks.toMap().contains(key)
                          ? marks.toMap().value(key)
                          : record.value(key));
}

std::optional<int> MarkCalculator::shownValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    double number = 0;
    if (NorvoDocumentValues::isNumber(value)) {
        number = value.toDouble();
    } else {
        const QString text = RecordText::of(value).trimmed();
        bool ok = false;
        number = text.toDouble(&ok);
        if (text.isEmpty() || !ok)
            return std::nullopt;
    }
    // Past this no mark can lie, and no int would hold it.
    if (!std::isfinite(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(std::round(number)); // halves away from zero
}

std::optional<int> MarkCalculator::average(std::initializer_list<std::optional<int>> parts)
{
    // Also keeps the division below from dividing by zero.
    if (parts.size() == 0)
        return std::nullopt;
    double sum = 0;
    for (const std::optional<int> &part : parts) {
        if (!part)
            return std::nullopt;
        sum += *part;
    }
    return static_cast<int>(roundHalfUp(sum / double(parts.size())));
}

std::optional<int> MarkCalculator::firstTermAverage(const QVariantMap &record)
{
    // Computed from the month marks, not read from the stored firstSemesterAverage, so it follows
    // the marks even where the stored result is older.
    return average({firstMonthF1Total(record), secondMonthF1Total(record)});
}

std::optional<int> MarkCalculator::secondTermAverage(const QVariantMap &record)
{
    return average({firstMonthF2Total(record), secondMonthF2Total(record)});
}

std::optional<int> MarkCalculator::annualAverage(const QVariantMap &record)
{
    return average({firstTermAverage(record), midYear(record), secondTermAverage(record)});
}

std::optional<int> MarkCalculator::finalAverage(const QVariantMap &record)
{
    // The annual average and the exam weigh the same, so the exam alone is half of the result.
    return average({annualAverage(record), finalExam(record)});
}

QString MarkCalculator::formatMark(std::optional<int> value)
{
    return value ? QString::number(*value) : u"-"_s;
}
