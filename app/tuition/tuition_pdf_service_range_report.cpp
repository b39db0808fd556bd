// The accountant's financial report for a range of days: the day book's totals, then the period's
// payments, refunds and deliveries, each row dated.
#include "tuition/tuition_pdf_service.h"

#include "pdf/pdf_document.h"
#include "services/norvo_document_values.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

// The same format as in the day book, so an amount reads alike in both reports.
QString rangeReportMoney(const QVariant &value)
{
    return TuitionPdfService::_money(value) + u" د.ع"_s;
}

// The date text of the first field the record holds (an unreadable one prints "-": the second is
// only for records without the first).
QString rangeReportRowDate(const QVariantMap &record, const QString &field, const QString &fallback)
{
    // A field that is present but null counts as absent. With a null paymentDate and a createdAt
    // of 5 March the row shows 5 March; a paymentDate that holds a value is used even if it cannot
    // be read as a date.
    const bool has = record.contains(field) && !NorvoDocumentValues::isNullValue(record.value(field));
    return TuitionPdfService::_dateText(record.value(has ? field : fallback));
}

} // namespace

// Follows the steps of buildDailyAccountantReport and shares its helpers for totals, head,
// headings and tables, so a change to one of those helpers alters both reports. It too returns the
// bytes and takes the report by value across the suspension.
QCoro::Task<QByteArray> TuitionPdfService::buildAccountantRangeReport(AccountantRangeReport report)
{
    const _PdfAssets assets = co_await _loadAssets(report.schoolId, u"report"_s);
    // The lists are added up as they come: firstDay and lastDay are only printed, so the caller
    // must pass records that already lie within the range.
    const _AccountantTotals totals = _accountantTotals(report.payments, report.refunds, report.deliveries);

    NorvoPdfDocument doc = _pageTheme(assets);
    doc.setTitle(u"التقرير المالي للمحاسب"_s);
    _addAccountantHead(doc, u"التقرير المالي للمحاسب"_s,
                       u"المحاسب: "_s + report.accountantName + u"    •    المدة: "_s
                           + report.firstDay.toString(u"yyyy/MM/dd"_s) + u" إلى "_s
                           + report.lastDay.toString(u"yyyy/MM/dd"_s),
                       totals);

    _addAccountantHeading(doc, u"حركات التسديد ضمن المدة"_s);
    // Rows keep the order of the list, as nothing is sorted here; the caller decides whether the
    // dates run up or down.
    QList<QStringList> paymentRows;
    for (const QVariantMap &p : std::as_const(report.payments))
        paymentRows.append({rangeReportRowDate(p, u"paymentDate"_s, u"createdAt"_s),
                            RecordText::of(p, u"studentName"_s, u"طالب"_s), _accountantMethodText(p),
                            rangeReportMoney(p.value(u"amount"_s))});
    _addAccountantTable(doc, {u"التاريخ"_s, u"الاسم"_s, u"النوع"_s, u"المبلغ"_s}, paymentRows);

    // As in the day book, an empty list leaves out its heading as well as its table.
    if (!report.refunds.isEmpty()) {
        _addAccountantHeading(doc, u"المبالغ المسترجعة للطلاب"_s);
        QList<QStringList> rows;
        // A refund is dated by when it was given back, and by its creation only when that field is
        // absent or null.
        for (const QVariantMap &r : std::as_const(report.refunds))
            rows.append({rangeReportRowDate(r, u"refundedAt"_s, u"createdAt"_s),
                         RecordText::of(r, u"studentName"_s, u"طالب"_s), rangeReportMoney(r.value(u"amount"_s))});
        _addAccountantTable(doc, {u"التاريخ"_s, u"الاسم"_s, u"المبلغ"_s}, rows);
    }
    if (!report.deliveries.isEmpty()) {
        _addAccountantHeading(doc, u"عمليات التسليم للمؤسسة"_s);
        QList<QStringList> rows;
        // The delivery's date is taken as text straight from the record, without the date
        // formatting the other two tables use, and "-" stands in when there is none.
        for (const QVariantMap &d : std::as_const(report.deliveries))
            rows.append({RecordText::of(d, u"date"_s, u"-"_s), rangeReportMoney(d.value(u"deliveredAmount"_s))});
        _addAccountantTable(doc, {u"التاريخ"_s, u"المبلغ المسلم"_s}, rows);
    }
    co_return doc.toPdf();
}
