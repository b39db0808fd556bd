// The payment receipt: A4 on the school's "receipt" letterhead with the student's payments and due
// dates, or A5 on the application's fixed receipt images.
#include "tuition/tuition_pdf_service.h"

#include "pdf/pdf_document.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/record_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor receiptGreen(0x15, 0x80, 0x3D);
const QColor receiptPurple(0x7C, 0x3A, 0xED);
const QColor receiptRed(0xDC, 0x26, 0x26);
const QColor receiptLabelGrey(0x61, 0x61, 0x61);
const QColor receiptBorderGrey(0xD0, 0xD0, 0xD0);
const QColor receiptStripFill(0xFF, 0xF7, 0xF7);
constexpr double receiptA5Opacity = 0.94;

// One label and value pair of the receipt's details. The colour applies to the value only and is
// black unless the entry names another.
struct ReceiptCell
{
    QString label;
    QString value;
    QColor color = Qt::black;
};

// Keeps the document id beside the data, because the id picks the payment asked for and can stand
// in for its receipt number.
struct ReceiptPayment
{
    QString id;
    QVariantMap data;
    // Parsed once on loading and then used both for sorting and for the date column.
    QDateTime when; // paymentDate, else createdAt
};

// A key that is present but null counts as missing, so the date fallbacks move on to the next
// field.
bool receiptHasField(const QVariantMap &record, const QString &key)
{
    return record.contains(key) && !NorvoDocumentValues::isNullValue(record.value(key));
}

// paymentDate, or createdAt when the payment has none.
QVariant receiptPaymentTime(const QVariantMap &payment)
{
    return receiptHasField(payment, u"paymentDate"_s) ? payment.value(u"paymentDate"_s) : payment.value(u"createdAt"_s);
}

QString receiptMoney(const QVariant &value)
{
    return TuitionPdfService::_money(value) + u" د.ع"_s;
}

// Unlike the accountant's tables, a mixed payment shows both of its parts here, cash first and
// then card. A missing or unknown method reads as cash.
QString receiptMethodText(const QVariantMap &payment)
{
    const QString method = RecordText::of(payment, u"paymentMethod"_s, u"cash"_s);
    if (method == u"mixed"_s)
        return u"نقداً "_s + TuitionPdfService::_money(payment.value(u"cashAmount"_s)) + u" + بطاقة "_s
               + TuitionPdfService::_money(payment.value(u"cardAmount"_s));
    if (method == u"card"_s)
        return u"بطاقة"_s;
    return u"نقداً"_s;
}

QString receiptNumberOf(const ReceiptPayment &payment)
{
    // Trimmed first, so a number made of spaces counts as none. The last ten characters of the id
    // then take its place: an id of 20 characters gives its characters 11 to 20, and one of ten or
    // fewer is used whole. The result is in capitals either way.
    QString number = RecordText::of(payment.data, u"receiptNumber"_s).trimmed();
    if (number.isEmpty())
        number = payment.id.size() > 10 ? payment.id.right(10) : payment.id;
    return number.toUpper();
}

// The page of the receipt: its format, margins and background.
NorvoPdfDocument receiptPageTheme(const TuitionPdfService::_PdfAssets &assets, bool a5, bool landscape)
{
    const NorvoPdfPageFormat format = a5 ? (landscape ? NorvoPdfPageFormat::A5Landscape : NorvoPdfPageFormat::A5Portrait)
                                         : (landscape ? NorvoPdfPageFormat::A4Landscape : NorvoPdfPageFormat::A4Portrait);
    NorvoPdfDocument doc(format);
    // QMarginsF takes left, top, right, bottom. The large top values keep the text below the head
    // of the background sheet, so they have to change together with the images. A4 uses the same
    // margins in both orientations.
    if (!a5)
        doc.setMargins(QMarginsF(46, 145, 46, 62));
    else if (landscape)
        doc.setMargins(QMarginsF(26, 82, 26, 24));
    else
        doc.setMargins(QMarginsF(28, 112, 28, 32));
    doc.setDirection(Qt::RightToLeft);
    // With no background image the receipt is still made, on a plain page.
    if (!assets.background.isEmpty())
        doc.setBackground(assets.background, assets.backgroundOpacity);
    return doc;
}

// The fixed A5 image of the orientation, with the fonts.
QCoro::Task<TuitionPdfService::_PdfAssets> receiptFixedA5Assets(bool landscape)
{
    // The A5 receipt does not go through _loadAssets, so the fonts have to be loaded here before
    // any text is laid out.
    TuitionPdfService::_loadFonts();
    TuitionPdfService::_PdfAssets assets;
    assets.background = co_await TuitionPdfService::_assetBytes(
        landscape ? u"assets/templates/AL_DOVRANE_A5_LANDSCAPE_TEMPLATE.png"_s
                  : u"assets/templates/AL_DOVRANE_A5_PORTRAIT_TEMPLATE.png"_s);
    assets.backgroundOpacity = receiptA5Opacity;
    co_return assets;
}

// One value cell: the value in its colour on the start side, the label after it.
NorvoPdfCell receiptValueCell(const ReceiptCell &cell, double valueSize, double labelSize)
{
    return NorvoPdfCell(NorvoPdfSpans{{cell.value, NorvoPdfTextStyle::boldText(valueSize, cell.color)},
                                      {u"   "_s, NorvoPdfTextStyle::regular(labelSize)},
                                      {cell.label, NorvoPdfTextStyle::regular(labelSize, receiptLabelGrey)}})
        .withAlignment(Qt::AlignRight | Qt::AlignVCenter);
}


// An A4 cell: value bold at 10.5 points, label at 9.5.
NorvoPdfCell receiptCompactCell(const ReceiptCell &cell)
{
    return receiptValueCell(cell, 10.5, 9.5);
}

// An A5 cell, a little larger on the portrait sheet.
NorvoPdfCell receiptA5ValueCell(const ReceiptCell &cell, bool landscape)
{
    return receiptValueCell(cell, landscape ? 9.4 : 9.8, landscape ? 8.7 : 9.1);
}

// The ten A5 cells: in pairs on the landscape sheet, one under the other on the portrait one.
NorvoPdfTable receiptA5Details(const QList<ReceiptCell> &cells, bool landscape)
{
    NorvoPdfTable table = landscape ? NorvoPdfTable({NorvoPdfColumn{1, Qt::AlignRight}, NorvoPdfColumn{1, Qt::AlignRight}})
                                    : NorvoPdfTable({NorvoPdfColumn{1, Qt::AlignRight}});
    table.setBorder(0.5, receiptBorderGrey);
    table.setCellSpacing(landscape ? 5 : 4);
    table.setCornerRadius(5);
    table.setCellPadding(6, 3);
    const int perRow = landscape ? 2 : 1;
    // The condition asks for a full row, so no index runs past the end; a cell left without a
    // partner would not be printed. Ten cells give five rows in landscape and ten in portrait,
    // while nine in landscape would give four rows and lose the ninth.
    for (int i = 0; i + perRow - 1 < cells.size(); i += perRow) {
        QList<NorvoPdfCell> row;
        for (int j = 0; j < perRow; ++j)
            row << receiptA5ValueCell(cells.at(i + j), landscape);
        table.addRow(row);
    }
    return table;
}

// The A4 summary: the ten cells in pairs (1 and 2, 3 and 4, ...), the first of a pair at the right.
NorvoPdfTable receiptA4Summary(const QList<ReceiptCell> &cells)
{
    NorvoPdfTable table({NorvoPdfColumn{1, Qt::AlignRight}, NorvoPdfColumn{1, Qt::AlignRight}});
    table.setBorder(0.5, receiptBorderGrey);
    table.setCellSpacing(4);
    table.setCornerRadius(3);
    table.setCellPadding(6, 4);
    // Only full pairs are printed, so the list must hold an even number of cells.
    for (int i = 0; i + 1 < cells.size(); i += 2)
        table.addRow({receiptCompactCell(cells.at(i)), receiptCompactCell(cells.at(i + 1))});
    return table;
}

// Draws the payments and the due dates of the A4 receipt in columns of equal width. Each row needs
// its texts in the order of the header.
NorvoPdfTable receiptGrid(const QStringList &header, const QList<QStringList> &rows)
{
    QList<NorvoPdfColumn> columns;
    for (qsizetype i = 0; i < header.size(); ++i)
        columns << NorvoPdfColumn{1, Qt::AlignHCenter};
    NorvoPdfTable table(columns);
    table.setBorder(0.5, receiptBorderGrey);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(9));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9));
    table.setHeaderFill(QColor(0xF3, 0xF3, 0xF3));
    table.setCellPadding(4, 2);
    table.setHeader(NorvoPdfTable::cells(header));
    for (const QStringList &row : rows)
        table.addRow(NorvoPdfTable::cells(row));
    return table;
}

// A box of one centred line.
NorvoPdfTable receiptStrip(const NorvoPdfSpans &line, const QColor &fill, double borderWidth)
{
    NorvoPdfTable box({NorvoPdfColumn{1, Qt::AlignHCenter}});
    box.setBorder(borderWidth, receiptBorderGrey);
    box.setCornerRadius(4);
    box.setCellPadding(6, 4);
    // The fill belongs to the row, so the caller picks the colour, while a border width of 0
    // leaves the strip without a frame.
    box.addRow({NorvoPdfCell(line)}, fill);
    return box;
}

} // namespace

// Loads the payments, picks one, gathers the ten detail cells, then reads the school's settings
// for orientation and due dates, builds the page and opens the print preview. A missing school or
// an empty payment list ends it with an error before anything is laid out. The arguments are taken
// by value because the coroutine suspends several times and references could outlive the caller's
// objects.
QCoro::Task<> TuitionPdfService::printStudentReceipt(bool a5, QVariantMap student, QString studentId, QString paymentId)
{
    // The school id is needed three times below: to filter the payments, to find the settings and,
    // on A4, to load the letterhead. Without it nothing can be printed.
    const QString schoolId = RecordText::of(student, u"schoolId"_s).trimmed();
    if (schoolId.isEmpty())
        throw NorvoError(u"الطالب غير مربوط بمدرسة لطباعة الوصل"_s);

    // Both conditions must hold, so payments recorded for the same student under another school
    // are left out of the list and of the count.
    const QuerySnapshot found = co_await NorvoFirestoreCompat::instance()
                                    .collection(u"tuition_payments"_s)
                                    .where(u"studentId"_s, studentId)
                                    .where(u"schoolId"_s, schoolId)
                                    .get();
    QList<ReceiptPayment> payments;
    for (const QueryDocumentSnapshot &doc : found.documents()) {
        const QVariantMap data = doc.data();
        payments.append({doc.id(), data, _date(receiptPaymentTime(data))});
    }
    if (payments.isEmpty())
        throw NorvoError(u"لا توجد دفعة مسجلة لطباعة وصل تسديد"_s);
    // Newest first, which makes the first entry the default choice and lets the table number its
    // rows downwards. The sort is stable, so payments with equal times keep the order of the
    // query.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const ReceiptPayment &a, const ReceiptPayment &b) { return a.when > b.when; });

    // Points into the payments list, so the list must not be changed or sorted again after this. A
    // blank paymentId, or one that matches no payment, leaves the newest payment chosen.
    const ReceiptPayment *chosen = &payments.first();
    if (!paymentId.trimmed().isEmpty()) {
        for (const ReceiptPayment &p : payments) {
            if (p.id == paymentId) {
                chosen = &p;
                break;
            }
        }
    }
    const QVariantMap &payment = chosen->data;

    const QString fullName = RecordText::of(student, u"fullName"_s, u"طالب بدون اسم"_s);
    const double grossFee = _amount(student.value(u"tuitionFee"_s));
    const double paid = _amount(student.value(u"tuitionPaid"_s));
    const double discount = DovraneTuitionUtils::discountAmount(student);
    const double netFee = DovraneTuitionUtils::netFee(student);
    const double remaining = DovraneTuitionUtils::remaining(student);
    // What would be owed without the discount, held at zero if more than the full fee was paid. A
    // fee of 1,000,000 with 300,000 paid gives 700,000.
    const double remainingBeforeDiscount = qMax(0.0, grossFee - paid);
    const QString discountNote = RecordText::of(student, u"tuitionDiscountNote"_s).trimmed();
    const int paymentCount = int(payments.size());
    // Decides two things together: whether the tenth cell shows the discount or the payment count,
    // and whether the strip with the amounts before and after the discount is printed. A student
    // with a discount and two payments gets neither the discount cell nor the strip.
    const bool discountRow = discount > 0 && paymentCount == 1;

    // One step longer than receiptPaymentTime: when the payment has neither paymentDate nor
    // createdAt, the student's lastPaymentAt is printed. The sorting does not use that last step.
    QVariant paymentTime = payment.value(u"paymentDate"_s);
    if (!receiptHasField(payment, u"paymentDate"_s))
        paymentTime = receiptHasField(payment, u"createdAt"_s) ? payment.value(u"createdAt"_s)
                                                               : student.value(u"lastPaymentAt"_s);

    // Nine cells here and one from the branch below make ten, which the paired layouts need to
    // fill five rows. A cell added or removed must keep the number even, or the last one drops out
    // of the A4 and the landscape A5 receipt.
    QList<ReceiptCell> cells{
        {u"اسم الطالب"_s, fullName},
        {u"المدرسة"_s, RecordText::of(student, u"schoolName"_s)},
        {u"تاريخ التسديد"_s, _dateText(paymentTime)},
        {u"مبلغ هذه الدفعة"_s, receiptMoney(payment.value(u"amount"_s))},
        {u"نوع التسديد"_s, receiptMethodText(payment)},
        {u"المحاسب"_s, RecordText::of(payment, u"accountantName"_s, u"المحاسب"_s)},
        {discount > 0 ? u"قيمة القسط بعد الخصم"_s : u"قيمة القسط"_s, receiptMoney(netFee), receiptGreen},
        {u"مجموع المدفوع"_s, receiptMoney(paid), receiptGreen},
        {u"المبلغ المتبقي"_s, receiptMoney(remaining), receiptGreen},
    };
    // Exactly one cell is added on either path, so the total stays at ten.
    if (discountRow) {
        QString value = receiptMoney(discount);
        if (!discountNote.isEmpty())
            value += u" - "_s + discountNote;
        cells.append({u"الخصم الثابت للطالب"_s, value, receiptPurple});
    } else {
        cells.append({u"رقم الدفعة"_s, QString::number(paymentCount)});
    }

    // The school's payment settings: its own record, else the first that names the school.
    std::optional<QVariantMap> settings =
        (co_await NorvoFirestoreCompat::instance().collection(u"dovrane_payment_schedules"_s).doc(schoolId).get()).data();
    const QVariant storedDates = settings ? settings->value(u"dates"_s) : QVariant();
    // A record without a usable list of dates counts as not found, even if it holds orientations.
    // The search by schoolId then replaces the whole record, but only if it finds one; otherwise
    // the first record, if there was one, stays in use.
    if (!NorvoDocumentValues::isList(storedDates) || storedDates.toList().isEmpty()) {
        const QuerySnapshot named = co_await NorvoFirestoreCompat::instance()
                                        .collection(u"dovrane_payment_schedules"_s)
                                        .where(u"schoolId"_s, schoolId)
                                        .get();
        if (!named.isEmpty())
            settings = named.documents().first().data();
    }
    // With no settings at all an empty map takes over, which leads to the default orientation and
    // no due dates.
    const QVariantMap schedule = settings.value_or(QVariantMap());
    // Each paper size has its own setting and its own default: landscape for A5, portrait for A4.
    // Any stored text other than "landscape" gives portrait.
    const QString orientation = a5 ? RecordText::of(schedule, u"receiptA5Orientation"_s, u"landscape"_s)
                                   : RecordText::of(schedule, u"receiptA4Orientation"_s, u"portrait"_s);
    const bool landscape = orientation == u"landscape"_s;

    _PdfAssets assets;
    // Only A4 uses the school's own letterhead; the A5 image depends on the orientation alone, so
    // the orientation has to be known by now.
    if (a5)
        assets = co_await receiptFixedA5Assets(landscape);
    else
        assets = co_await _loadAssets(schoolId, u"receipt"_s);

    QList<QDateTime> dueDates;
    for (const QVariant &entry : RecordText::list(schedule, u"dates"_s)) {
        const QDateTime date = _date(entry);
        // Drops entries that gave no real date: an invalid QDateTime has the year 0, and dates up
        // to the end of 1970 are treated as unset.
        if (date.date().year() > 1970)
            dueDates.append(date);
    }
    // Ascending order makes the numbers in the due date table follow the calendar, whatever order
    // the settings hold.
    std::sort(dueDates.begin(), dueDates.end());

    NorvoPdfDocument doc = receiptPageTheme(assets, a5, landscape);
    // The amount before the discount in red and struck through, for the A4 strip. The style is
    // built in a lambda because strikeOut has to be set after boldText has made the style.
    const NorvoPdfSpans strikeAmount{{receiptMoney(remainingBeforeDiscount), [] {
                                          NorvoPdfTextStyle s = NorvoPdfTextStyle::boldText(10, receiptRed);
                                          s.strikeOut = true;
                                          return s;
                                      }()}};
    if (!a5) {
        doc.addParagraph(_title(u"وصل تسديد قسط دراسي"_s), Qt::AlignHCenter);
        doc.addSpacing(4);
        doc.addTable(receiptA4Summary(cells));
        if (discountRow) {
            doc.addSpacing(6);
            NorvoPdfSpans line{{u"المتبقي قبل الخصم: "_s, NorvoPdfTextStyle::regular(9.5)}};
            line += strikeAmount;
            line += NorvoPdfSpan{u"      "_s, NorvoPdfTextStyle::regular(9.5)};
            line += NorvoPdfSpan{u"بعد الخصم: "_s + receiptMoney(remaining), NorvoPdfTextStyle::boldText(10, receiptGreen)};
            doc.addTable(receiptStrip(line, receiptStripFill, 0));
        }
        doc.addSpacing(10);
        doc.addParagraph(u"الدفعات المسددة"_s, NorvoPdfTextStyle::boldText(11.5));
        doc.addSpacing(3);
        QList<QStringList> paymentRows;
        for (int i = 0; i < payments.size(); ++i) {
            const ReceiptPayment &p = payments.at(i);
            // The list runs from newest to oldest, so the number counts down and the oldest
            // payment is 1: three payments are printed as 3, 2, 1. A payment without a date keeps
            // its row and its number and shows "-".
            paymentRows.append({_isMissingDate(p.when) ? u"-"_s : p.when.toString(u"yyyy/MM/dd"_s),
                                receiptMoney(p.data.value(u"amount"_s)), QString::number(paymentCount - i)});
        }
        // A long list goes on over the page break, its header again on top.
        doc.addTable(receiptGrid({u"التاريخ"_s, u"المبلغ"_s, u"الدفعة"_s}, paymentRows));
        // Without due dates the heading is left out along with the table.
        if (!dueDates.isEmpty()) {
            doc.addSpacing(10);
            doc.addParagraph(u"مواعيد التسديد"_s, NorvoPdfTextStyle::boldText(11.5));
            doc.addSpacing(3);
            QList<QStringList> dueRows;
            for (int i = 0; i < dueDates.size(); ++i)
                dueRows.append({dueDates.at(i).toString(u"yyyy/MM/dd"_s), QString::number(i + 1)});
            doc.addTable(receiptGrid({u"التاريخ"_s, u"الدفعة"_s}, dueRows));
        }
        // The stretch comes before the signatures so that the free space of the page falls above
        // them and not below.
        doc.addStretch();
        doc.addSpacing(12);
        // In this right-to-left document the first column is at the right: the receiver signs
        // there, and the school's stamp and signature go at the left.
        NorvoPdfTable signatures({NorvoPdfColumn{1, Qt::AlignRight}, NorvoPdfColumn{1, Qt::AlignLeft}});
        signatures.setBorder(0);
        signatures.setBodyStyle(NorvoPdfTextStyle::regular(12));
        signatures.addRow({u"توقيع المستلم"_s, u"ختم وتوقيع الإدارة"_s});
        doc.addTable(signatures);
    } else {
        NorvoPdfTable header({NorvoPdfColumn{1, Qt::AlignHCenter}});
        header.setBorder(0.5, receiptBorderGrey);
        header.setCornerRadius(6);
        header.setCellPadding(6, 4);
        // The number comes from the chosen payment, not necessarily the newest. The white fill
        // covers the background image behind the box.
        header.addRow({NorvoPdfCell(NorvoPdfSpans{
                          {u"وصل تسديد قسط دراسي\n"_s, NorvoPdfTextStyle::boldText(landscape ? 14.5 : 15.5)},
                          {u"رقم الوصل: "_s + receiptNumberOf(*chosen), NorvoPdfTextStyle::regular(8.8)}})},
                      Qt::white);
        doc.addTable(header);
        doc.addSpacing(6);
        doc.addTable(receiptA5Details(cells, landscape));
        if (discountRow) {
            doc.addSpacing(5);
            const double size = landscape ? 8.2 : 8.7;
            NorvoPdfSpans line{{u"المتبقي قبل الخصم: "_s, NorvoPdfTextStyle::regular(size, receiptLabelGrey)},
                               {receiptMoney(remainingBeforeDiscount), NorvoPdfTextStyle::boldText(size, receiptRed)},
                               {u"   •   بعد الخصم: "_s, NorvoPdfTextStyle::regular(size, receiptLabelGrey)},
                               {receiptMoney(remaining), NorvoPdfTextStyle::boldText(size, receiptGreen)}};
            doc.addTable(receiptStrip(line, Qt::white, 0.5));
        }
        doc.addStretch();
    }
    // The name serves as both the document's title and the name given to the preview, so the two
    // stay the same.
    const QString fileName = a5 ? u"وصل تسديد A5 - "_s + fullName : u"وصل تسديد "_s + u"A4"_s + u" - "_s + fullName;
    doc.setTitle(fileName);
    const QByteArray bytes = doc.toPdf();
    // The one-page bytes, whatever format the preview offers.
    const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> { co_return bytes; };
    // The builder is a named local, so it lives in this coroutine's frame until the preview is
    // done. A coroutine lambda reads its captures from the lambda object, and the bytes would be
    // gone if that object died first.
    co_await NorvoPdfOutput::layoutPdf(fileName, builder);
}
