/*
 * Lays out refunds as PDF bytes, either one refund as a portrait receipt or many as a landscape
 * register with a total. Both forms load the fonts, set up a right-to-left document, add content
 * from top to bottom and end in toPdf(). Dates and amounts go through the page's static functions,
 * so paper and screen show them alike. Nothing is kept between calls, and choosing and sorting the
 * refunds is left to the caller.
 */
#include "accounting/refund_registry_pdf.h"

#include "accounting/refund_registry_page.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table.h"
#include "utils/record_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kRefundPdfRule(0xDD, 0xDD, 0xDD);
const QColor kRefundPdfHeaderFill(0xEE, 0xEE, 0xEE);

QString refundPdfMoney(const QVariantMap &refund)
{
    return RefundRegistryPage::refundMoney(refund.value(u"amount"_s)) + RefundRegistryPage::kUnit;
}

// One labelled line of the receipt: the value taking the free width at the start side, 12 points,
// then the label and ":" in bold; 8 points above and below and a light rule along its foot.
void refundPdfLine(NorvoPdfDocument &doc, double labelWidth, const QString &label, const QString &value)
{
    NorvoPdfTable row({NorvoPdfColumn{1, Qt::AlignRight}, NorvoPdfColumn::fixed(labelWidth + 12, Qt::AlignLeft)});
    // The table draws no lines of its own, since the only rule wanted is the one along the foot,
    // added below as a drawing.
    row.setBorder(0);
    row.setCellPadding(0, 8);
    row.setBodyStyle(NorvoPdfTextStyle::regular(14));
    row.addRow({NorvoPdfCell(value), NorvoPdfCell(label + u':', NorvoPdfTextStyle::boldText(14))});
    doc.addTable(row);
    // The callback captures nothing from this function and paints with a file-wide constant, so it
    // stays valid if it runs after the return.
    doc.addDrawing(1, [](QPainter &painter, const QRectF &box) {
        painter.fillRect(box, kRefundPdfRule);
    });
}

} // namespace

QByteArray RefundRegistryPdf::single(const QVariantMap &refund)
{
    // Must come before the metrics below are taken. With the font not yet loaded, Qt would measure
    // a substitute and the label column would get the wrong width.
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(32, 32, 32, 32));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"إيصال استرجاع مبلغ للطالب"_s);

    doc.addParagraph(u"إيصال استرجاع مبلغ للطالب"_s, NorvoPdfTextStyle::boldText(22), Qt::AlignHCenter);
    doc.addSpacing(22);

    const QList<std::pair<QString, QString>> lines{
        {u"اسم الطالب"_s, RecordText::of(refund, u"studentName"_s, u"طالب"_s)},
        {u"المدرسة"_s, RecordText::of(refund, u"schoolName"_s)},
        {u"المبلغ المسترجع"_s, refundPdfMoney(refund)},
        {u"رقم الوصل الأصلي"_s, RecordText::of(refund, u"receiptNumber"_s)},
        {u"تاريخ الاسترجاع"_s, RefundRegistryPage::dateTimeText(RefundRegistryPage::refundDate(refund))},
        {u"تم الاسترجاع بواسطة"_s, RecordText::of(refund, u"refundedByName"_s)},
    };
    // The labels' column is as wide as the widest of them.
    const QFontMetricsF metrics(NorvoPdfFonts::font(14, true));
    double labelWidth = 0;
    // A first pass is needed because all lines share one column width. It measures with the colon
    // and in bold 14, exactly as refundPdfLine() prints; the two must change together. Labels of
    // 60 and 95 points give 95, and the column becomes 107.
    for (const auto &line : lines)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(line.first + u':'));
    for (const auto &[label, value] : lines)
        refundPdfLine(doc, labelWidth, label, value);
    return doc.toPdf();
}

QByteArray RefundRegistryPdf::table(const QList<QVariantMap> &refunds, const QDateTime &start, const QDateTime &end)
{
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(24, 24, 24, 24));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"سجل المبالغ المسترجعة للطلاب"_s);

    // Added up from the rows passed in and not taken from the page, so the heading agrees with the
    // rows printed. Amounts of 50000 and 25000 give 75,000.
    double total = 0;
    for (const QVariantMap &refund : refunds)
        total += RefundRegistryPage::refundAmount(refund.value(u"amount"_s));

    doc.addParagraph(u"سجل المبالغ المسترجعة للطلاب"_s, NorvoPdfTextStyle::boldText(20), Qt::AlignHCenter);
    doc.addSpacing(5);
    doc.addParagraph(u"من "_s + start.toString(u"yyyy/MM/dd"_s) + u" إلى "_s + end.toString(u"yyyy/MM/dd"_s),
                     NorvoPdfTextStyle::regular(12), Qt::AlignHCenter);
    doc.addSpacing(5);
    doc.addParagraph(u"عدد العمليات: "_s + QString::number(refunds.size()) + u"    •    مجموع المبالغ المسترجعة: "_s
                         + RefundRegistryPage::refundMoney(total) + RefundRegistryPage::kUnit,
                     NorvoPdfTextStyle::boldText(12), Qt::AlignHCenter);
    doc.addSpacing(14);

    // Unlike fixed(), these numbers are shares of the width. They add up to 9.4, so the date
    // column gets 1.5 / 9.4, about 16 percent. The benefit and the actions of the screen table
    // have no column here.
    NorvoPdfTable table({NorvoPdfColumn{1.5, Qt::AlignRight}, NorvoPdfColumn{2, Qt::AlignRight},
                         NorvoPdfColumn{2, Qt::AlignRight}, NorvoPdfColumn{1.1, Qt::AlignRight},
                         NorvoPdfColumn{1.2, Qt::AlignRight}, NorvoPdfColumn{1.6, Qt::AlignRight}});
    table.setBorder(1, Qt::black);
    table.setCellPadding(5, 5);
    table.setHeaderFill(kRefundPdfHeaderFill);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(10));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9));
    QList<NorvoPdfCell> header;
    // The titles stand in the order of the cells added below, and both must match the six columns.
    for (const QString &title : {u"التاريخ"_s, u"الطالب"_s, u"المدرسة"_s, u"رقم الوصل"_s, u"المبلغ"_s,
                                 u"المسترجع بواسطة"_s})
        header << NorvoPdfCell(title).withAlignment(Qt::AlignHCenter);
    table.setHeader(header);
    // Rows keep the order of the list, which is newest first when it comes from the page.
    for (const QVariantMap &refund : refunds) {
        table.addRow({RefundRegistryPage::dateTimeText(RefundRegistryPage::refundDate(refund)),
                      RecordText::of(refund, u"studentName"_s), RecordText::of(refund, u"schoolName"_s),
                      RecordText::of(refund, u"receiptNumber"_s), refundPdfMoney(refund),
                      RecordText::of(refund, u"refundedByName"_s)});
    }
    doc.addTable(table);
    return doc.toPdf();
}
