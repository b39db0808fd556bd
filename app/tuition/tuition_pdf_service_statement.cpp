// The school accounts statement: a school's students grade by grade with their fees, discounts,
// payments and what remains, for the whole account or for the payments of a period.
#include "tuition/tuition_pdf_service.h"

#include "pdf/pdf_document.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor statementHeaderFill(0xEA, 0xD9, 0xB5);
const QColor statementTotalFill(0xEE, 0xEE, 0xEE);
const QColor statementBoxFill(0xF5, 0xF5, 0xF5);
const QColor statementBoxBorder(0x9E, 0x9E, 0x9E);
const QColor statementBannerFill(0xF2, 0xE9, 0xD7);
const QColor statementGridColour(0x61, 0x61, 0x61);

// The document id is kept beside the data because payments are matched to students by it.
struct StatementStudent
{
    QString id;
    QVariantMap data;
};

// totalPaid covers the student's whole account, selectedPaid only the payments of the period. The
// fee is the one after the discount.
struct StatementSums
{
    double fee = 0;
    double discount = 0;
    double totalPaid = 0;
    double selectedPaid = 0;
    double remaining = 0;
};

QString statementMoneyWithCurrency(double amount)
{
    return TuitionPdfService::_money(amount) + u" د.ع"_s;
}

// A table cell: centred, 9.2 points unless given; a header cell is bold at 9.7 whatever the size.
NorvoPdfCell statementCell(const QString &text, const QColor &fill = {}, double size = 9.2, bool header = false)
{
    NorvoPdfCell cell(text, header ? NorvoPdfTextStyle::boldText(9.7) : NorvoPdfTextStyle::regular(size));
    cell.withAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The default colour is invalid and means no fill, so plain student rows keep the page's
    // background.
    if (fill.isValid())
        cell.withFill(fill);
    return cell;
}

// The line break after the label puts the value on a second line of the same cell.
NorvoPdfCell statementSummaryBox(const QString &label, const QString &value)
{
    return NorvoPdfCell(NorvoPdfSpans{{label + u"\n"_s, NorvoPdfTextStyle::regular(8.3)},
                                      {value, NorvoPdfTextStyle::boldText(9.5)}})
        .withAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

// Three boxes of equal width, left to right.
NorvoPdfTable statementBoxRow(const QList<NorvoPdfCell> &boxes)
{
    NorvoPdfTable row({NorvoPdfColumn{}, NorvoPdfColumn{}, NorvoPdfColumn{}});
    row.setDirection(Qt::LeftToRight);
    row.setBorder(0.5, statementBoxBorder);
    row.setCellSpacing(6);
    row.setCornerRadius(4);
    row.setCellPadding(4, 5);
    row.addRow(boxes, statementBoxFill);
    return row;
}

} // namespace

// Works in stages: it copies the students, adds up the payments of the period if one is given,
// keeps the students to list, groups them by grade, then prints the boxes, one table for each
// grade and the closing total. Both errors are thrown before the document is begun, so an empty
// statement never reaches the preview.
QCoro::Task<> TuitionPdfService::printSchoolAccountsReport(SchoolAccountsReport report)
{
    if (report.students.isEmpty())
        throw NorvoError(u"لا يوجد طلبة لطباعة الكشف"_s);

    QList<StatementStudent> students;
    students.reserve(report.students.size());
    for (const QueryDocumentSnapshot &doc : std::as_const(report.students))
        students.append({doc.id(), doc.data()});

    // The first student decides the letterhead, so the caller must pass students of one school.
    const QString schoolId = RecordText::of(students.first().data, u"schoolId"_s).trimmed();
    const _PdfAssets assets = co_await _loadAssets(schoolId, u"report"_s);

    // One bound is enough for a period: with only a start it runs on without end, with only an end
    // it reaches back to the first payment.
    const bool periodMode = report.periodStart.has_value() || report.periodEnd.has_value();
    QHash<QString, double> periodSums;
    QHash<QString, int> periodCounts;
    if (periodMode) {
        // A set keeps the check for each payment quick, since the loop below goes through every
        // payment in the collection.
        QSet<QString> ids;
        ids.reserve(students.size());
        for (const StatementStudent &s : std::as_const(students))
            ids.insert(s.id);
        // The whole collection, matched by student id alone.
        const QuerySnapshot payments = co_await NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s).get();
        // byRecordingTime decides which date places a payment in the period; the other one is used
        // only if the first is missing. A payment made on 28 February but recorded on 2 March
        // belongs to March by recording time and to February otherwise.
        const QString first = report.byRecordingTime ? u"createdAt"_s : u"paymentDate"_s;
        const QString second = report.byRecordingTime ? u"paymentDate"_s : u"createdAt"_s;
        for (const QueryDocumentSnapshot &doc : payments.documents()) {
            const QVariantMap payment = doc.data();
            const QString studentId = RecordText::of(payment, u"studentId"_s);
            if (!ids.contains(studentId))
                continue;
            QDateTime when = _date(payment.value(first));
            if (_isMissingDate(when))
                when = _date(payment.value(second));
            // A payment with neither date cannot be placed in any period, so it is not counted.
            if (_isMissingDate(when))
                continue;
            // Both bounds belong to the period. They are compared as exact times, so to include a
            // whole last day the end must be its last moment: with an end of 31 March 00:00, a
            // payment at 10:00 that day is left out.
            if ((report.periodStart && when < *report.periodStart) || (report.periodEnd && when > *report.periodEnd))
                continue;
            // The hash starts a new student at 0, so the first payment needs no separate case.
            periodSums[studentId] += _amount(payment.value(u"amount"_s));
            periodCounts[studentId] += 1;
        }
    }

    // The single source for the selected amount, used in the rows as well as in the sums, so the
    // two cannot drift apart. Without a period it is the paid amount of the student's own record.
    // A student with no payments in the period gets 0, and value() adds no entry for them.
    const auto selectedPaidFor = [&](const StatementStudent &s) {
        return periodMode ? periodSums.value(s.id, 0.0) : DovraneTuitionUtils::paid(s.data);
    };

    QList<StatementStudent> listed;
    for (const StatementStudent &s : std::as_const(students)) {
        // In a period only students whose payments add up to more than zero are listed; without
        // one, everybody is. The boxes, the counts and the grade tables all work from this shorter
        // list.
        if (!periodMode || periodSums.value(s.id, 0.0) > 0)
            listed.append(s);
    }
    if (listed.isEmpty())
        throw NorvoError(u"لا توجد دفعات ضمن الفترة المحددة"_s);

    // A hash has no order of its own, so the grade names are also kept in a list, which decides
    // the order of the tables.
    QHash<QString, QList<StatementStudent>> groups;
    QStringList gradeNames;
    for (const StatementStudent &s : std::as_const(listed)) {
        // gradeName is used if the record holds it and it is not null, and grade only otherwise.
        // If the chosen field is blank, the student goes into a group for unspecified grades and
        // so is still printed.
        const QString key = s.data.contains(u"gradeName"_s) && !s.data.value(u"gradeName"_s).isNull()
            ? u"gradeName"_s
            : u"grade"_s;
        QString grade = RecordText::of(s.data, key).trimmed();
        if (grade.isEmpty())
            grade = u"صف غير محدد"_s;
        // The test must come before the student is added, because groups[grade] creates the entry
        // and the name would then never reach the list.
        if (!groups.contains(grade))
            gradeNames.append(grade);
        groups[grade].append(s);
    }
    // Puts the grades in school order; names that compare as equal stay in the order in which they
    // first appeared.
    std::stable_sort(gradeNames.begin(), gradeNames.end(),
                     [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });

    // Used for the whole list and again for each grade, so the grade totals and the school total
    // follow the same rules. The selected amount is added beside the other figures because the
    // shared totals know nothing of the period.
    const auto sumsOf = [&](const QList<StatementStudent> &group) {
        DovraneTuitionUtils::Totals totals;
        StatementSums sums;
        for (const StatementStudent &s : group) {
            totals.add(DovraneTuitionUtils::figures(s.data));
            sums.selectedPaid += selectedPaidFor(s);
        }
        sums.fee = totals.netFee;
        sums.discount = totals.discount;
        sums.totalPaid = totals.paid;
        sums.remaining = totals.remaining;
        return sums;
    };
    const StatementSums totals = sumsOf(listed);
    // Counts payments, not students: two listed students with three payments and one payment give
    // 4.
    int periodPaymentCount = 0;
    for (const StatementStudent &s : std::as_const(listed))
        periodPaymentCount += periodCounts.value(s.id, 0);
    // The label changes with the mode and appears in the box, in the table header and in the
    // closing line.
    const QString paidLabel = periodMode ? u"المسدد خلال الفترة"_s : u"المسدد"_s;

    NorvoPdfDocument doc = _pageTheme(assets);
    doc.setTitle(u"كشف حسابات "_s + report.schoolName);
    doc.addHeaderParagraph(_title(u"كشف حسابات المدرسة - "_s + report.schoolName), Qt::AlignHCenter);
    doc.addHeaderParagraph(u"المرحلة: "_s + report.gradeLabel + u"    •    الفترة: "_s + report.periodLabel,
                           NorvoPdfTextStyle::regular(9.5), Qt::AlignHCenter);
    // The clock's time is turned into local time, so the printed hour matches the place where the
    // statement is made.
    doc.addHeaderParagraph(u"تاريخ الطباعة: "_s + NorvoClock::now().toLocalTime().toString(u"yyyy/MM/dd - HH:mm"_s),
                           NorvoPdfTextStyle::regular(8.7), Qt::AlignHCenter);

    doc.addTable(statementBoxRow({statementSummaryBox(u"عدد الطلبة"_s, QString::number(listed.size())),
                                  statementSummaryBox(u"الأقساط بعد الخصم"_s, statementMoneyWithCurrency(totals.fee)),
                                  statementSummaryBox(u"الخصومات"_s, statementMoneyWithCurrency(totals.discount))}));
    doc.addTable(statementBoxRow({statementSummaryBox(u"المسدد الكلي"_s, statementMoneyWithCurrency(totals.totalPaid)),
                                  statementSummaryBox(paidLabel, statementMoneyWithCurrency(totals.selectedPaid)),
                                  statementSummaryBox(u"المتبقي"_s, statementMoneyWithCurrency(totals.remaining))}));
    // Without a period no payments were read, so there is no count to show.
    if (periodMode) {
        doc.addSpacing(4);
        doc.addParagraph(u"عدد الدفعات ضمن الفترة: "_s + QString::number(periodPaymentCount),
                         NorvoPdfTextStyle::boldText(9), Qt::AlignHCenter);
    }

    for (const QString &grade : std::as_const(gradeNames)) {
        // Each name in the list has its group in the hash, so this lookup adds nothing and the
        // reference stays valid through the loop.
        const QList<StatementStudent> &group = groups[grade];
        doc.addSpacing(10);
        NorvoPdfTable banner({NorvoPdfColumn{1, Qt::AlignRight}});
        banner.setBorder(0);
        banner.setCornerRadius(3);
        banner.setCellPadding(6, 3);
        banner.addRow({NorvoPdfCell(grade + u"  -  "_s + QString::number(group.size()) + u" طالب"_s,
                                    NorvoPdfTextStyle::boldText(11))},
                      statementBannerFill);
        doc.addTable(banner);
        doc.addSpacing(4);

        // The numbers are shares of the width, 7.25 in all, so the name column with 2.15 gets
        // about 30 percent. The table runs left to right, which puts the names, as the last
        // column, at the right. The header, the student rows and the total row must all keep this
        // same order of cells.
        NorvoPdfTable table({{1.05}, {1.1}, {1.05}, {0.85}, {1.05}, {2.15}});
        table.setDirection(Qt::LeftToRight);
        table.setBorder(0.45, statementGridColour);
        table.setRepeatHeader(false);
        table.setCellPadding(3, 3);
        table.setHeader({statementCell(u"المتبقي"_s, statementHeaderFill, 9.7, true),
                         statementCell(paidLabel, statementHeaderFill, 9.7, true),
                         statementCell(u"المسدد الكلي"_s, statementHeaderFill, 9.7, true),
                         statementCell(u"الخصم"_s, statementHeaderFill, 9.7, true),
                         statementCell(u"القسط بعد الخصم"_s, statementHeaderFill, 9.7, true),
                         statementCell(u"اسم الطالب"_s, statementHeaderFill, 9.7, true)});
        for (const StatementStudent &s : group) {
            // fullName is used when it is present and not null, then name, then a text for a
            // student without a name.
            const QString name = s.data.contains(u"fullName"_s) && !s.data.value(u"fullName"_s).isNull()
                ? RecordText::of(s.data, u"fullName"_s)
                : RecordText::of(s.data, u"name"_s, u"طالب بدون اسم"_s);
            table.addRow({statementCell(_money(DovraneTuitionUtils::remaining(s.data))),
                          statementCell(_money(selectedPaidFor(s))),
                          statementCell(_money(DovraneTuitionUtils::paid(s.data))),
                          statementCell(_money(DovraneTuitionUtils::discountAmount(s.data))),
                          statementCell(_money(DovraneTuitionUtils::netFee(s.data))), statementCell(name)});
        }
        const StatementSums sums = sumsOf(group);
        // The total row borrows the bold header style through the last argument and differs from
        // the header by its grey fill.
        table.addRow({statementCell(_money(sums.remaining), statementTotalFill, 9.7, true),
                      statementCell(_money(sums.selectedPaid), statementTotalFill, 9.7, true),
                      statementCell(_money(sums.totalPaid), statementTotalFill, 9.7, true),
                      statementCell(_money(sums.discount), statementTotalFill, 9.7, true),
                      statementCell(_money(sums.fee), statementTotalFill, 9.7, true),
                      statementCell(u"مجموع "_s + grade, statementTotalFill, 9.7, true)});
        doc.addTable(table);
    }

    // With a single grade its total row already gives the school's figures, so the closing box
    // would only repeat them.
    if (gradeNames.size() >= 2) {
        doc.addSpacing(12);
        const QString line = u"الأقساط بعد الخصم: "_s + _money(totals.fee) + u" د.ع   •   الخصومات: "_s
                             + _money(totals.discount) + u" د.ع   •   المسدد الكلي: "_s + _money(totals.totalPaid)
                             + u" د.ع   •   "_s + paidLabel + u": "_s + _money(totals.selectedPaid)
                             + u" د.ع   •   المتبقي: "_s + _money(totals.remaining) + u" د.ع"_s;
        NorvoPdfTable box({NorvoPdfColumn{1, Qt::AlignHCenter}});
        box.setBorder(0.5, statementBoxBorder);
        box.setCornerRadius(4);
        box.setCellPadding(8, 6);
        box.addRow({NorvoPdfCell(NorvoPdfSpans{{u"المجموع الكلي للمدرسة\n"_s, NorvoPdfTextStyle::boldText(12)},
                                               {line, NorvoPdfTextStyle::boldText(9.5)}})},
                   statementHeaderFill);
        doc.addTable(box);
    }

    // Rendered once, before the preview opens, so each request from the preview gets the same
    // document.
    const QByteArray bytes = doc.toPdf();
    // The finished bytes, whatever format the preview offers (a named builder: a temporary one
    // does not outlive the call's start under our compiler).
    const NorvoPdfOutput::Builder builder = [bytes](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> { co_return bytes; };
    // The same text as the document's title, given to the preview as the file name.
    const QString fileName = u"كشف حسابات "_s + report.schoolName;
    co_await NorvoPdfOutput::layoutPdf(fileName, builder);
}
