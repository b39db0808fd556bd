// A mark sheet of 750 students (13 narrow columns on A4 landscape, small type, a heading row of
// coloured cells printed once, most marks repeating, every name its own) written by the kit, beside
// the same cells drawn straight onto a QPdfWriter with QPainter::drawText in the same font and
// rows of the kit's height on as many pages. Nothing else on the pages: what is timed is laying
// out and drawing a table. p50 and p99 of the rounds.
// Usage: bench_pdf_mark_sheet [rounds] [copy.pdf]
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_reader.h"
#include "pdf/pdf_table_layout.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

constexpr int kRows = 750;
constexpr double kMargin = 22;
constexpr double kHeadingSize = 6.8;
constexpr double kBodySize = 6.5;
const QList<double> kWidths = {28, 115, 48, 48, 55, 50, 48, 48, 55, 50, 54, 54, 0}; // 0: what is left
const QStringList kHeadings = {u"التسلسل"_s,          u"اسم الطالب"_s,         u"الشهر الأول"_s,
                               u"الشهر الثاني"_s,     u"معدل الفصل الأول"_s,  u"نصف السنة"_s,
                               u"الشهر الأول"_s,      u"الشهر الثاني"_s,      u"معدل الفصل الثاني"_s,
                               u"السعي السنوي"_s,     u"الامتحان النهائي"_s,  u"النتيجة النهائية"_s,
                               u"الملاحظات"_s};
const QList<QColor> kFills = {QColor(0xE0E0E0), QColor(0xE0E0E0), QColor(0xC5CAE9), QColor(0xC5CAE9),
                              QColor(0xC5CAE9), QColor(0xD1C4E9), QColor(0xC8E6C9), QColor(0xC8E6C9),
                              QColor(0xC8E6C9), QColor(0xFFE0B2), QColor(0xFFCDD2), QColor(0xFFECB3),
                              QColor(0xE0E0E0)};
const QStringList kFirst = {u"محمد"_s, u"زينب"_s, u"علاء"_s, u"فاطمة"_s, u"مصطفى"_s, u"نور الهدى"_s, u"عبد الرحمن"_s,
                            u"مريم"_s, u"حسين"_s, u"آلاء"_s, u"يوسف"_s, u"سجى"_s, u"كرار"_s, u"رقية"_s, u"علي"_s};
const QStringList kFamily = {u"علي حسين"_s, u"عبد الله كاظم"_s, u"صلاح مهدي"_s, u"حسن جاسم"_s, u"كريم عباس"_s,
                             u"سلمان داود"_s, u"خالد الأمين"_s, u"لؤي فاضل"_s, u"جبار ناصر"_s, u"سلام هادي"_s,
                             u"طالب مجيد"_s};

// One student's row: number, a name of its own, ten marks (some not entered yet), a note now and then.
QStringList sheetRow(int i)
{
    QStringList cells{QString::number(i + 1),
                      kFirst.at(i % kFirst.size()) + u' ' + kFamily.at((i / kFirst.size()) % kFamily.size()) + u' '
                          + kFirst.at((i * 7 + 3) % kFirst.size())};
    for (int column = 0; column < 10; ++column) {
        const int mark = 50 + (i * 13 + column * 7) % 51;
        cells << (column >= 8 && i % 3 == 0 ? QString() : QString::number(mark));
    }
    cells << (i % 9 == 0 ? u"منقول"_s : QString());
    return cells;
}

double pageWidth()
{
    return QPageSize(QPageSize::A4).sizePoints().height() - 2 * kMargin; // landscape
}

QList<double> columnWidths()
{
    QList<double> widths = kWidths;
    double used = 0;
    for (double w : kWidths)
        used += w;
    widths.last() = qMax(1.0, pageWidth() - used);
    return widths;
}

NorvoPdfTable sheetTable()
{
    QList<NorvoPdfColumn> columns;
    for (double w : columnWidths())
        columns.append(NorvoPdfColumn{w});
    NorvoPdfTable table(columns);
    table.setRepeatHeader(false);
    table.setBorder(0.4, Qt::black);
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(kHeadingSize));
    table.setBodyStyle(NorvoPdfTextStyle::regular(kBodySize));
    QList<NorvoPdfCell> heading;
    for (int c = 0; c < kHeadings.size(); ++c)
        heading.append(NorvoPdfCell(kHeadings.at(c)).withFill(kFills.at(c)));
    table.setHeader(heading);
    for (int i = 0; i < kRows; ++i)
        table.addRow(NorvoPdfTable::cells(sheetRow(i)));
    return table;
}

NorvoPdfDocument kitDocument()
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Landscape);
    doc.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    doc.addTable(sheetTable());
    return doc;
}

// The anchor: the same cells, right to left, each a rectangle and a drawText of its text in the
// kit's font and padding, rows of the given heights, as many rows on each page as fit.
QByteArray plainDocument(double headingHeight, double rowHeight)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        painter.setLayoutDirection(Qt::RightToLeft);
        const QList<double> widths = columnWidths();
        const QFont heading = NorvoPdfFonts::font(kHeadingSize, true);
        const QFont body = NorvoPdfFonts::font(kBodySize, false);
        const double bottom = QPageSize(QPageSize::A4).sizePoints().width() - kMargin;
        painter.setPen(QPen(Qt::black, 0.4));
        const auto drawRow = [&](const QStringList &cells, double y, double height, const QList<QColor> &fills) {
            double right = kMargin + pageWidth();
            for (int c = 0; c < cells.size(); ++c) {
                const QRectF cell(right - widths.at(c), y, widths.at(c), height);
                if (!fills.isEmpty())
                    painter.fillRect(cell, fills.at(c));
                painter.drawRect(cell);
                painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignCenter, cells.at(c));
                right -= widths.at(c);
            }
        };
        painter.setFont(heading);
        drawRow(kHeadings, kMargin, headingHeight, kFills);
        painter.setFont(body);
        double y = kMargin + headingHeight;
        for (int i = 0; i < kRows; ++i) {
            if (y + rowHeight > bottom) {
                writer.newPage();
                y = kMargin;
            }
            drawRow(sheetRow(i), y, rowHeight, {});
            y += rowHeight;
        }
    }
    return buffer.data();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    NorvoPdfFonts::ensureLoaded();

    // The kit's row heights, for the anchor: its rows fall on as many pages.
    double headingHeight = 0;
    double rowHeight = 0;
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        const NorvoPdfTableLayout layout(std::make_shared<const NorvoPdfTable>(sheetTable()), pageWidth(),
                                         Qt::RightToLeft, &writer);
        headingHeight = layout.headerHeight();
        rowHeight = layout.rowHeight(0);
    }

    // One warm-up build of each loads the fonts and the text engine's caches.
    QByteArray pdf = kitDocument().toPdf();
    const int pages = NorvoPdfReader(pdf).pageCount();
    const int plainPages = NorvoPdfReader(plainDocument(headingHeight, rowHeight)).pageCount();

    // Alternating, so that the machine's load weighs on both alike.
    std::vector<double> ours, plain;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        pdf = kitDocument().toPdf();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        plainDocument(headingHeight, rowHeight);
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("bench_pdf_mark_sheet: %d rows x %d columns, %d A4 landscape pages (plain: %d), %.1f KiB\n", kRows,
                int(kHeadings.size()), pages, plainPages, pdf.size() / 1024.0);
    std::printf("  %d rounds: p50 %.1f ms per document, plain QPainter p50 %.1f ms\n", rounds,
                NorvoBench::percentile(ours, 0.5), NorvoBench::percentile(plain, 0.5));
    std::fflush(stdout);
    NorvoBench::timing(u"%1-row mark sheet"_s.arg(kRows), ours, u"plain QPainter"_s, plain);
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (out.open(QIODevice::WriteOnly))
            out.write(pdf);
    }
    return 0;
}
