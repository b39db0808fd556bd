// Builds a 40-page A4 table document (1,000 rows of 8 Arabic columns) and prints pages per second
// and the peak resident memory of the process, beside the same cells drawn straight onto a
// QPdfWriter with QPainter (no layout of our own: fixed rows, one line per cell) on as many pages.
// Usage: bench_pdf_table [rounds] [copy.pdf]
#include "pdf/pdf_document.h"
#include "pdf/pdf_reader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

// The kernel's high-water mark of resident memory covers the whole life of the process, so it
// includes the warm-up and both ways of drawing. Where /proc is absent the answer is "unknown".
QString peakMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Cuts the six characters of the label and the padding after it: "VmHWM:   51200 kB"
        // becomes "51200 kB".
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return u"unknown"_s;
}

const QStringList kNames = {u"محمد علي حسين"_s, u"زينب عبد الله كاظم"_s, u"علاء صلاح مهدي"_s, u"فاطمة حسن جاسم"_s,
                            u"مصطفى كريم عباس"_s, u"نور الهدى سلمان"_s, u"عبد الرحمن خالد"_s, u"مريم لؤي فاضل"_s};
const QStringList kGrades = {u"الأول المتوسط"_s, u"الثاني المتوسط"_s, u"الثالث المتوسط"_s, u"الرابع العلمي"_s};

// Depends on i alone, so both documents get identical text. The order of the eight cells must
// match kHeader and kWeights.
QStringList tableRow(int i)
{
    // The fee runs from 750000 to 1050000 and the paid part stops at 500000, so the remainder
    // stays positive. Row 9: 850000 - 500000 = 350000.
    const int fee = 750000 + (i % 7) * 50000;
    const int paid = (i % 5) * 125000;
    return {QString::number(i + 1), kNames.at(i % kNames.size()), kGrades.at(i % kGrades.size()),
            QString::number(fee), QString::number((i % 3) * 25000), QString::number(paid),
            QString::number(fee - paid), i % 4 == 0 ? u"لا توجد ملاحظات"_s : u"مسدد جزئياً"_s};
}

// Relative shares, not points: they add up to 9.25, so the name column takes 2.2 / 9.25 of the
// width. buildDocument() spells out the same numbers, and the two must change together.
const QList<double> kWeights = {0.65, 2.2, 1.4, 1, 1, 1, 1, 1};
const QStringList kHeader = {u"ت"_s, u"اسم الطالب"_s, u"الصف"_s, u"القسط"_s, u"الخصم"_s, u"المسدد"_s, u"المتبقي"_s,
                             u"الملاحظات"_s};

// The anchor: the same header, cells and footer drawn by QPainter alone, right to left, the rows
// spread evenly over the given number of pages.
QByteArray plainDocument(int rows, int pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the buffer is read; the PDF
        // is complete only after that.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one painter unit is one point, so the plain numbers below are
        // points.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(28, 28, 28, 28), QPageLayout::Point);
        QPainter painter(&writer);
        painter.setLayoutDirection(Qt::RightToLeft);
        const QRectF page = painter.viewport();
        double total = 0;
        for (double w : kWeights)
            total += w;
        // Rounded up so that every row finds a place: 1000 rows on 40 pages give 25 each, on 39
        // pages 26 with a shorter last page. pages must be at least 1.
        const int perPage = (rows + pages - 1) / pages;
        // The 60 points are 28 above the table for the title and 32 below, of which the footer
        // takes 20. The extra row is the heading: about 786 points of height and 25 rows give 726
        // / 26, or 27.9 each.
        const double rowHeight = (page.height() - 60) / (perPage + 1);
        QFont body = painter.font();
        body.setPointSizeF(9.2);
        QFont bold = body;
        bold.setBold(true);
        const auto drawRow = [&](const QStringList &cells, double y, const QColor &fill) {
            // A default QColor is invalid and means no fill. Filling comes first, or it would
            // cover the borders and text.
            if (fill.isValid())
                painter.fillRect(QRectF(page.left(), y, page.width(), rowHeight), fill);
            // Cells are placed from the right edge leftwards, so column 0 ends up rightmost.
            double right = page.right();
            for (int c = 0; c < cells.size(); ++c) {
                const double w = page.width() * kWeights.at(c) / total;
                const QRectF cell(right - w, y, w, rowHeight);
                painter.drawRect(cell);
                painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | (c == 1 ? Qt::AlignRight : Qt::AlignHCenter),
                                 cells.at(c));
                right -= w;
            }
        };
        // i runs on across the pages while p counts them, so numbering and striping do not restart
        // on a new page.
        for (int p = 0, i = 0; p < pages; ++p) {
            if (p > 0)
                writer.newPage();
            // Set again on each page, since the rows of the page before leave the body font in
            // place.
            painter.setFont(bold);
            painter.drawText(QRectF(page.left(), page.top(), page.width(), 24), Qt::AlignCenter,
                             u"كشف حسابات المدرسة - مدرسة النور الأهلية"_s);
            drawRow(kHeader, page.top() + 28, QColor(0xEA, 0xD9, 0xB5));
            painter.setFont(body);
            // Stops at a full page or at the last row, whichever comes first. Slot 0 belongs to
            // the heading, hence r + 1.
            for (int r = 0; r < perPage && i < rows; ++r, ++i)
                drawRow(tableRow(i), page.top() + 28 + rowHeight * (r + 1), i % 2 ? QColor(0xF5, 0xF5, 0xF5) : QColor());
            painter.drawText(QRectF(page.left(), page.bottom() - 20, page.width(), 20), Qt::AlignCenter,
                             u"صفحة %1 من %2"_s.arg(p + 1).arg(pages));
        }
    }
    return buffer.data();
}

QList<NorvoPdfCell> pdfCells(const QStringList &texts)
{
    return {texts.begin(), texts.end()};
}

NorvoPdfDocument buildDocument(int rows)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.addHeaderParagraph(u"كشف حسابات المدرسة - مدرسة النور الأهلية"_s, NorvoPdfTextStyle::boldText(16));
    doc.addFooterParagraph(u"صفحة {page} من {pages}"_s, NorvoPdfTextStyle::regular(9));
    NorvoPdfTable table({{0.65}, {2.2, Qt::AlignRight}, {1.4}, {1}, {1}, {1}, {1}, {1}});
    table.setHeader(pdfCells(kHeader));
    table.setHeaderFill(QColor(0xEA, 0xD9, 0xB5));
    table.setAlternateRowFill(QColor(0xF5, 0xF5, 0xF5));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9.2));
    table.setCellPadding(4, 2.6);
    for (int i = 0; i < rows; ++i)
        table.addRow(pdfCells(tableRow(i)));
    doc.addTable(table);
    return doc;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = 1000;
    // Text that is not a number converts to 0 and is raised to one round.
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    // One warm-up build of each loads the fonts and the text engine's caches.
    QByteArray pdf = buildDocument(rows).toPdf();
    // The kit's page count decides how the anchor spreads its rows, so the kit has to be built
    // first.
    const int pages = NorvoPdfReader(pdf).pageCount();
    const int plainPages = NorvoPdfReader(plainDocument(rows, pages)).pageCount();

    // Alternating, so that the machine's load weighs on both alike.
    std::vector<double> ours, plain;
    double seconds = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Building the cells is timed along with the layout, as plainDocument() also makes its row
        // texts inside its own timing.
        pdf = buildDocument(rows).toPdf();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        seconds += ours.back() / 1000;
        timer.restart();
        plainDocument(rows, pages);
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("bench_pdf_table: %d rows x 8 columns, %d A4 pages, %.1f KiB\n", rows, pages, pdf.size() / 1024.0);
    // These figures rest on the mean: 40 pages, 20 rounds and 10 s give 80 pages/s and 500 ms. The
    // pages/s result further down uses the median, so the two can differ.
    std::printf("  %d rounds in %.2f s: %.1f pages/s (%.0f ms per document)\n", rounds, seconds,
                pages * rounds / seconds, seconds * 1000 / rounds);
    std::printf("  peak memory (VmHWM): %s\n", qPrintable(peakMemory()));
    std::printf("  plain QPainter, %d pages: p50 %.0f ms per document\n", plainPages, NorvoBench::percentile(plain, 0.5));
    std::fflush(stdout);
    NorvoBench::timing(u"%1-page table document"_s.arg(pages), ours, u"plain QPainter"_s, plain);
    NorvoBench::result(u"pages/s at p50"_s, pages * 1000.0 / NorvoBench::percentile(ours, 0.5), u"pages/s"_s,
                       u"plain QPainter"_s, plainPages * 1000.0 / NorvoBench::percentile(plain, 0.5));
    // Keeps the number before the space and turns kB into MiB: "51200 kB" gives 50. "unknown"
    // converts to 0.
    NorvoBench::result(u"peak memory (VmHWM, both)"_s, peakMemory().section(u' ', 0, 0).toDouble() / 1024.0, u"MiB"_s);
    // The copy is the document of the last timed round.
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (out.open(QIODevice::WriteOnly))
            out.write(pdf);
    }
    return 0;
}
