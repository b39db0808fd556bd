// The accountant's day book, and the parts it shares with the report for a range of days: the six
// totals, the method text, the two rows of total boxes and the tables.
#include "tuition/tuition_pdf_service.h"

#include "pdf/pdf_document.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor dayReportBoxBorder(0xE0, 0xE0, 0xE0);
const QColor dayReportGridColour(0xBD, 0xBD, 0xBD);

// Every amount in the day book, in the boxes and in the tables, goes through here, so they all
// share the number format of _money and carry the same currency suffix.
QString dayReportMoney(const QVariant &value)
{
    return TuitionPdfService::_money(value) + u" د.ع"_s;
}

// The line break at the end of the label span splits the cell in two: the small label above, the
// amount in bold below it.
NorvoPdfCell dayReportBox(const QString &label, double value)
{
    return NorvoPdfCell(NorvoPdfSpans{{label + u"\n"_s, NorvoPdfTextStyle::regular(9)},
                                      {dayReportMoney(value), NorvoPdfTextStyle::boldText(12)}})
        .withAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

NorvoPdfTable dayReportBoxRow(const QList<NorvoPdfCell> &boxes)
{
    // Three columns of equal default share, so callers pass exactly three boxes for each row.
    NorvoPdfTable row({NorvoPdfColumn{}, NorvoPdfColumn{}, NorvoPdfColumn{}});
    // The direction is set on the table itself, so the first box stands at the left whatever
    // direction the document has.
    row.setDirection(Qt::LeftToRight);
    row.setBorder(0.6, dayReportBoxBorder);
    row.setCellSpacing(6);
    row.setCornerRadius(4);
    row.setCellPadding(4, 6);
    row.addRow(boxes);
    return row;
}

} // namespace

// Both accountant reports take their six figures from here, so they agree on the same records. For
// example, a cash payment of 100 and one split 20 cash and 30 card give cash 120, card 30 and
// taken in 150; with refunds of 10 and deliveries of 100, 40 is left to deliver.
TuitionPdfService::_AccountantTotals TuitionPdfService::_accountantTotals(const QList<QVariantMap> &payments,
                                                                          const QList<QVariantMap> &refunds,
                                                                          const QList<QVariantMap> &deliveries)
{
    _AccountantTotals totals;
    for (const QVariantMap &payment : payments) {
        // This only matters for a part that the record does not hold. Any method other than
        // "card", a missing one included, then puts the amount under cash: "card" with 80 adds 0
        // and 80, "cash" with 80 adds 80 and 0.
        const bool card = RecordText::of(payment, u"paymentMethod"_s, u"cash"_s) == u"card"_s;
        const double amount = _amount(payment.value(u"amount"_s));
        // The split written with the payment wins, whatever it holds; older records go by the method.
        totals.cash += payment.contains(u"cashAmount"_s) ? _amount(payment.value(u"cashAmount"_s)) : (card ? 0 : amount);
        totals.card += payment.contains(u"cardAmount"_s) ? _amount(payment.value(u"cardAmount"_s)) : (card ? amount : 0);
    }
    // Built from the two parts and not from the amounts, so the third box is always the sum of the
    // two before it.
    totals.takenIn = totals.cash + totals.card;
    for (const QVariantMap &refund : refunds)
        totals.refunds += _amount(refund.value(u"amount"_s));
    for (const QVariantMap &delivery : deliveries)
        totals.delivered += _amount(delivery.value(u"deliveredAmount"_s));
    // Held at zero: 100 taken in, 30 refunded and 90 delivered would give -20, and the box shows
    // 0.
    totals.leftToDeliver = qMax(0.0, totals.takenIn - totals.refunds - totals.delivered);
    return totals;
}

// Names the kind of payment without its split. An unknown method reads as cash, as it does in
// _accountantTotals.
QString TuitionPdfService::_accountantMethodText(const QVariantMap &payment)
{
    const QString method = RecordText::of(payment, u"paymentMethod"_s, u"cash"_s);
    if (method == u"mixed"_s)
        return u"نقداً + بطاقة"_s;
    if (method == u"card"_s)
        return u"بطاقة"_s;
    return u"نقداً"_s;
}

// Prints the title, the subtitle and two rows of three boxes: what came in, then what went out and
// what is left. The totals must be worked out beforehand, since nothing is added up here.
void TuitionPdfService::_addAccountantHead(NorvoPdfDocument &doc, const QString &title, const QString &subtitle,
                                           const _AccountantTotals &totals)
{
    doc.addParagraph(_title(title), Qt::AlignHCenter);
    doc.addSpacing(4);
    doc.addParagraph(subtitle, NorvoPdfTextStyle::regular(10.5), Qt::AlignHCenter);
    doc.addSpacing(10);
    doc.addTable(dayReportBoxRow({dayReportBox(u"المسدد نقداً"_s, totals.cash),
                                  dayReportBox(u"المسدد بالبطاقة"_s, totals.card),
                                  dayReportBox(u"إجمالي التسديد"_s, totals.takenIn)}));
    doc.addTable(dayReportBoxRow({dayReportBox(u"المبالغ المسترجعة للطلاب"_s, totals.refunds),
                                  dayReportBox(u"مجموع المسلم للمؤسسة"_s, totals.delivered),
                                  dayReportBox(u"الباقي للتسليم"_s, totals.leftToDeliver)}));
}

void TuitionPdfService::_addAccountantHeading(NorvoPdfDocument &doc, const QString &heading)
{
    // More space above the heading than below it keeps it visibly attached to the table that
    // follows.
    doc.addSpacing(12);
    doc.addParagraph(heading, NorvoPdfTextStyle::boldText(12));
    doc.addSpacing(4);
}

// Lays out ready-made texts, so callers format money and dates first and give each row its values
// in the order of the header.
void TuitionPdfService::_addAccountantTable(NorvoPdfDocument &doc, const QStringList &header,
                                            const QList<QStringList> &rows)
{
    // Each column's share follows the longest text it holds.
    QList<NorvoPdfColumn> columns;
    for (qsizetype c = 0; c < header.size(); ++c) {
        // The count starts from the header's own length, so a column with no rows, or with short
        // values, still has room for its heading. A row shorter than the header counts as 0 for
        // the columns it lacks.
        qsizetype widest = header.at(c).size();
        for (const QStringList &row : rows)
            widest = std::max(widest, c < row.size() ? row.at(c).size() : 0);
        // The share is a number of characters, not a measured width, and is at least 4 so that a
        // column of one-digit numbers is not squeezed. Longest texts of 12 and 2 characters give
        // shares of 12 and 4, three quarters and one quarter of the width.
        columns << NorvoPdfColumn{double(std::max<qsizetype>(widest, 4)), Qt::AlignHCenter};
    }
    NorvoPdfTable table(columns);
    table.setDirection(Qt::LeftToRight);
    table.setBorder(0.5, dayReportGridColour);
    table.setRepeatHeader(false);
    // A default QColor is invalid, which stands for no fill, so the header differs from the body
    // only by its bold text.
    table.setHeaderFill(QColor());
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(9));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9));
    table.setCellPadding(4, 3);
    table.setHeader(NorvoPdfTable::cells(header));
    for (const QStringList &row : rows)
        table.addRow(NorvoPdfTable::cells(row));
    doc.addTable(table);
}

// Returns the PDF bytes and leaves showing or saving them to the caller. The report is taken by
// value because the coroutine suspends while the assets load, and a reference could outlive the
// caller's object.
QCoro::Task<QByteArray> TuitionPdfService::buildDailyAccountantReport(DailyAccountantReport report)
{
    const _PdfAssets assets = co_await _loadAssets(report.schoolId, u"report"_s);
    const _AccountantTotals totals = _accountantTotals(report.payments, report.refunds, report.deliveries);

    NorvoPdfDocument doc = _pageTheme(assets);
    doc.setTitle(u"السجل اليومي للمحاسب"_s);
    _addAccountantHead(doc, u"السجل اليومي للمحاسب"_s,
                       u"المحاسب: "_s + report.accountantName + u"    •    التاريخ: "_s
                           + report.day.toString(u"yyyy/MM/dd"_s),
                       totals);

    // The payments section is printed even with no payments, as a table with only its header; the
    // two sections after it are left out when their lists are empty.
    _addAccountantHeading(doc, u"حركات التسديد"_s);
    QList<QStringList> paymentRows;
    for (const QVariantMap &p : std::as_const(report.payments))
        paymentRows.append({RecordText::of(p, u"studentName"_s, u"طالب"_s), _accountantMethodText(p),
                            dayReportMoney(p.value(u"amount"_s))});
    _addAccountantTable(doc, {u"الاسم"_s, u"النوع"_s, u"المبلغ"_s}, paymentRows);

    if (!report.refunds.isEmpty()) {
        _addAccountantHeading(doc, u"المبالغ المسترجعة للطلاب"_s);
        QList<QStringList> rows;
        for (const QVariantMap &r : std::as_const(report.refunds))
            rows.append({RecordText::of(r, u"studentName"_s, u"طالب"_s), dayReportMoney(r.value(u"amount"_s))});
        _addAccountantTable(doc, {u"الاسم"_s, u"المبلغ"_s}, rows);
    }
    if (!report.deliveries.isEmpty()) {
        _addAccountantHeading(doc, u"عمليات التسليم للمؤسسة"_s);
        QList<QStringList> rows;
        // Deliveries are listed by a running number from 1, in the order of the list, in place of
        // a name.
        for (int i = 0; i < report.deliveries.size(); ++i)
            rows.append({QString::number(i + 1), dayReportMoney(report.deliveries.at(i).value(u"deliveredAmount"_s))});
        _addAccountantTable(doc, {u"التسلسل"_s, u"المبلغ المسلم"_s}, rows);
    }
    co_return doc.toPdf();
}
