#include "utils/tuition_accounts_text.h"

#include "services/firestore/timestamp.h"
#include "services/norvo_document_values.h"
#include "tuition/tuition_pdf_service.h"
#include "utils/arabic_text_fold.h"

#include <cmath>

using namespace Qt::StringLiterals;

QString TuitionAccountsText::_normalize(const QString &text)
{
    using F = ArabicTextFold;
    static constexpr F::Rule rule{F::Drop::Harakat | F::Drop::Tatweel, F::allFolds(), F::Blanks::AsciiRuns, true};
    return F::apply(text, rule);
}

QString TuitionAccountsText::_money(const QVariant &value)
{
    return TuitionPdfService::_money(value);
}

QString TuitionAccountsText::_date(const QVariant &value)
{
    if (NorvoDocumentValues::isNullValue(value))
        return u"لا توجد دفعة"_s;
    return _parsePaymentDateValue(value).toString(u"yyyy/MM/dd"_s);
}

QDateTime TuitionAccountsText::_parsePaymentDateValue(const QVariant &value)
{
    const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    if (NorvoDocumentValues::isNullValue(value))
        return epoch;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? date : epoch;
    }
    if (type == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().toLocalTime();
    if (NorvoDocumentValues::isNumber(value)) {
        const double whole = std::trunc(value.toDouble());
        // Beyond year 5000 a number is no date of ours; it reads as missing rather than overflowing.
        if (std::isfinite(whole) && whole > 1e12 && whole < 1e14)
            return QDateTime::fromMSecsSinceEpoch(qint64(whole), Qt::LocalTime);
        if (std::isfinite(whole) && whole > 1e9 && whole <= 1e12)
            return QDateTime::fromMSecsSinceEpoch(qint64(whole) * 1000, Qt::LocalTime);
    } else if (NorvoDocumentValues::isMap(value)) {
        const QVariantMap map = value.toMap();
        QVariant seconds = map.value(u"seconds"_s);
        if (!map.contains(u"seconds"_s))
            seconds = map.value(u"_seconds"_s);
        if (NorvoDocumentValues::isNumber(seconds)) {
            QVariant nanos = map.contains(u"nanoseconds"_s) ? map.value(u"nanoseconds"_s) : map.value(u"_nanoseconds"_s);
            const double wholeSeconds = std::trunc(seconds.toDouble());
            const double wholeNanos = NorvoDocumentValues::isNumber(nanos) ? std::trunc(nanos.toDouble()) : 0.0;
            if (std::isfinite(wholeSeconds) && std::isfinite(wholeNanos) && std::abs(wholeSeconds) < 1e11)
                return QDateTime::fromMSecsSinceEpoch(qint64(wholeSeconds) * 1000 + qint64(wholeNanos) / 1000000,
                                                      Qt::LocalTime);
        }
    }
    if (const auto parsed = Timestamp::parse(NorvoDocumentValues::textForm(value).trimmed()))
        return parsed->toDate().toLocalTime();
    return epoch;
}
