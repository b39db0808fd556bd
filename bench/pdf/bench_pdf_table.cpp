// Builds a 40-page A4 table document (1,000 rows of 8 Arabic columns) and prints pages per second
// and the peak resident memory of the process. Usage: bench_pdf_table [rounds] [copy.pdf]
#include "pdf/pdf_document.h"
#include "pdf/pdf_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString peakMemory()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return u"unknown"_s;
}

const QStringList kNames = {u"محمد علي حسين"_s, u"زينب عبد الله كاظم"_s, u"علاء صلاح مهدي"_s, u"فاطمة حسن جاسم"_s,
                            u"مصطفى كريم عباس"_s, u"نور الهدى سلمان"_s, u"عبد الرحمن خالد"_s, u"مريم لؤي فاضل"_s};
const QStringList kGrades = {u"الأول المتوسط"_s, u"الثاني المتوسط"_s, u"الثالث المتوسط"_s, u"الرابع العلمي"_s};

NorvoPdfDocument buildDocument(int rows)
{
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.addHeaderParagraph(u"كشف حسابات المدرسة - مدرسة النور الأهلية"_s, NorvoPdfTextStyle::boldText(16));
    doc.addFooterParagraph(u"صفحة {page} من {pages}"_s, NorvoPdfTextStyle::regular(9));
    NorvoPdfTable table({{0.65}, {2.2, Qt::AlignRight}, {1.4}, {1}, {1}, {1}, {1}, {1}});
    table.setHeader({u"ت"_s, u"اسم الطالب"_s, u"الصف"_s, u"القسط"_s, u"الخصم"_s, u"المسدد"_s, u"المتبقي"_s,
                     u"الملاحظات"_s});
    table.setHeaderFill(QColor(0xEA, 0xD9, 0xB5));
    table.setAlternateRowFill(QColor(0xF5, 0xF5, 0xF5));
    table.setBodyStyle(NorvoPdfTextStyle::regular(9.2));
    table.setCellPadding(4, 2.6);
    for (int i = 0; i < rows; ++i) {
        const int fee = 750000 + (i % 7) * 50000;
        const int paid = (i % 5) * 125000;
        table.addRow({QString::number(i + 1), kNames.at(i % kNames.size()), kGrades.at(i % kGrades.size()),
                      QString::number(fee), QString::number((i % 3) * 25000), QString::number(paid),
                      QString::number(fee - paid), i % 4 == 0 ? u"لا توجد ملاحظات"_s : u"مسدد جزئياً"_s});
    }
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
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;

    // One warm-up build loads the fonts and the text engine's caches.
    QByteArray pdf = buildDocument(rows).toPdf();
    const int pages = NorvoPdfReader(pdf).pageCount();

    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round)
        pdf = buildDocument(rows).toPdf();
    const double seconds = timer.nsecsElapsed() / 1e9;

    std::printf("bench_pdf_table: %d rows x 8 columns, %d A4 pages, %.1f KiB\n", rows, pages, pdf.size() / 1024.0);
    std::printf("  %d rounds in %.2f s: %.1f pages/s (%.0f ms per document)\n", rounds, seconds,
                pages * rounds / seconds, seconds * 1000 / rounds);
    std::printf("  peak memory (VmHWM): %s\n", qPrintable(peakMemory()));
    if (argc > 2) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (out.open(QIODevice::WriteOnly))
            out.write(pdf);
    }
    return 0;
}
