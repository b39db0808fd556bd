/*
 * Prepares the common frame of the tuition documents and turns loosely typed stored values into
 * display text. _loadAssets brings the fonts and the letterhead image, and _pageTheme makes an
 * empty A4 document from them. _money formats what _amount reads, and _dateText formats what _date
 * reads; unreadable dates travel as a marker date rather than as an error. Nothing is kept here
 * between calls: the assets pass through the caller.
 */
#include "tuition/tuition_pdf_service.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_fonts.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "tuition/dovrane_tuition_utils.h"
#include "tuition/school_pdf_template_service.h"

#include <QFile>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Built in local time because _isMissingDate tests the year of the date as it stands. The UTC
// epoch shown west of Greenwich would fall on 31 December 1969 and miss that test.
QDateTime tuitionFrameMissingDate()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// The seconds of a stored {seconds, nanoseconds} map as a local date-time; nothing without a
// number under seconds (or _seconds).
std::optional<QDateTime> tuitionFrameSecondsMapDate(const QVariantMap &map)
{
    QVariant seconds = map.value(u"seconds"_s);
    if (!NorvoDocumentValues::isNumber(seconds))
        seconds = map.value(u"_seconds"_s);
    if (!NorvoDocumentValues::isNumber(seconds))
        return std::nullopt;
    QVariant nanos = map.value(u"nanoseconds"_s);
    if (!NorvoDocumentValues::isNumber(nanos))
        nanos = map.value(u"_nanoseconds"_s);
    const double wholeSeconds = std::trunc(seconds.toDouble());
    const double wholeNanos = NorvoDocumentValues::isNumber(nanos) ? std::trunc(nanos.toDouble()) : 0.0;
    // The casts below need finite values, and the limit keeps the product in range: 1e11 seconds
    // are 1e17 microseconds, while qint64 reaches about 9.2e18.
    if (!std::isfinite(wholeSeconds) || !std::isfinite(wholeNanos) || std::abs(wholeSeconds) > 1e11)
        return std::nullopt;
    // Seconds 1700000000 with nanoseconds 123456789 give 1700000000123456 microseconds, then
    // 1700000000123 milliseconds.
    const qint64 micros = qint64(wholeSeconds) * 1000000 + qint64(wholeNanos) / 1000;
    // QDateTime keeps milliseconds; division toward zero as for the nanoseconds.
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
}

} // namespace

QCoro::Task<QByteArray> TuitionPdfService::_assetBytes(QString path)
{
    QFile file(u":/"_s + path);
    if (!file.open(QIODevice::ReadOnly))
        throw NorvoError(u"تعذر قراءة ملف من ملفات التطبيق: "_s + path);
    co_return file.readAll();
}

void TuitionPdfService::_loadFonts()
{
    try {
        NorvoPdfFonts::ensureLoaded();
    } catch (const NorvoPdfError &e) {
        // Rethrown with the same message, so that callers meet a font failure as the NorvoError
        // they already handle.
        throw NorvoError(e.message());
    }
}

QCoro::Task<TuitionPdfService::_PdfAssets> TuitionPdfService::_loadAssets(QString schoolId, QString kind)
{
    // The fonts first: a document that cannot be set is refused before anything is read.
    _loadFonts();
    _PdfAssets assets;
    const QString school = schoolId.trimmed();
    // A missing or unreadable template does not stop the document, since this call falls back to
    // the default letter background.
    assets.background = co_await SchoolPdfTemplateService::loadBackgroundPng(school, kind);
    co_return assets;
}

NorvoPdfDocument TuitionPdfService::_pageTheme(const _PdfAssets &assets)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    // QMarginsF takes left, top, right, bottom: the text starts 145 below the top edge and stops
    // 62 above the bottom one.
    doc.setMargins(QMarginsF(46, 145, 46, 62));
    doc.setDirection(Qt::RightToLeft);
    if (!assets.background.isEmpty())
        doc.setBackground(assets.background, assets.backgroundOpacity);
    return doc;
}

NorvoPdfSpans TuitionPdfService::_title(const QString &text)
{
    return {{text, NorvoPdfTextStyle::boldText(24)}};
}

double TuitionPdfService::_amount(const QVariant &value)
{
    return DovraneTuitionUtils::amount(value);
}

QString TuitionPdfService::_money(const QVariant &value)
{
    const double rounded = std::round(_amount(value)); // halves away from zero
    // Tested after rounding, so 0.4 gives "0", and -0.4, which rounds to negative zero, does not
    // print as "-0". Infinity and NaN also give "0".
    if (rounded == 0 || !std::isfinite(rounded))
        return u"0"_s;
    // The sign is left out until the end; counted as a character it would turn -123456 into
    // "-,123,456".
    const QString digits = QString::number(std::abs(rounded), 'f', 0);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: 1234567 gets one at i = 1 and i = 4, giving "1,234,567". Without i > 0, 123 would
        // become ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits.at(i);
    }
    return rounded < 0 ? u"-"_s + grouped : grouped;
}

QDateTime TuitionPdfService::_date(const QVariant &value)
{
    if (NorvoDocumentValues::isNullValue(value))
        return tuitionFrameMissingDate();
    const QMetaType type = value.metaType();
    // A read time is an instant; like every reader, the documents date it in local time (a payment
    // made just after midnight belongs to that day, not to the one before in UTC).
    if (type == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().toLocalTime();
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        // An invalid QDateTime has year 0, which _isMissingDate would not recognise, so it is
        // replaced by the marker.
        return date.isValid() ? date : tuitionFrameMissingDate();
    }
    if (type == QMetaType::fromType<QString>()) {
        if (const auto parsed = Timestamp::parse(value.toString().trimmed()))
            return parsed->toDate().toLocalTime();
        return tuitionFrameMissingDate();
    }
    if (NorvoDocumentValues::isMap(value)) {
        // A map without usable seconds falls through to the marker below.
        if (const auto date = tuitionFrameSecondsMapDate(value.toMap()))
            return *date;
    }
    return tuitionFrameMissingDate();
}

QString TuitionPdfService::_dateText(const QVariant &value)
{
    const QDateTime date = _date(value);
    if (_isMissingDate(date))
        return u"-"_s;
    // Seconds 1700000000 are 22:13:20 UTC on 14 November 2023, so a machine at UTC+3 prints
    // "2023/11/15".
    return date.toString(u"yyyy/MM/dd"_s);
}
