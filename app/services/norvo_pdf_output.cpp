/*
 * Takes the bytes of a finished PDF to the screen or to a printer. layoutPdf awaits the builder
 * and gives its bytes to previewBytes, which pushes a preview page when there is a navigator and
 * otherwise goes on to print. print calls the installed handler if one is set, else it opens the
 * system dialog and paints the chosen pages as images. That handler is the only state the calls
 * share.
 */
#include "services/norvo_pdf_output.h"

#include "pages/norvo_pdf_preview_page.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_reader.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui_result.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Pages go to the printer as images; beyond this the bitmaps only grow, not the print.
constexpr double maxPrintDpi = 300;

// A function-local static, so the handler exists from its first use; while it is empty, print()
// opens the system dialog.
NorvoPdfOutput::PrintHandler &printHandler()
{
    static NorvoPdfOutput::PrintHandler handler;
    return handler;
}

// Paints every chosen page, scaled to fit the printable area and centred on it.
void printPages(const NorvoPdfReader &reader, QPrinter &printer)
{
    // Pages count from 1 here, and a fromPage of 0 prints the whole document. Both ends are
    // clamped: of 10 pages, a choice of 8 to 20 prints 8 to 10.
    int first = 1;
    int last = reader.pageCount();
    if (printer.fromPage() > 0) {
        first = qBound(1, printer.fromPage(), last);
        last = qBound(first, printer.toPage() > 0 ? printer.toPage() : last, last);
    }
    const double dpi = qMin(double(printer.resolution()), maxPrintDpi);

    QPainter painter;
    if (!painter.begin(&printer))
        throw NorvoPdfError(u"تعذر إرسال الملف إلى الطابعة"_s);
    const QRect area = painter.viewport();
    for (int page = first; page <= last; ++page) {
        // begin() has already opened the first sheet, so a new one is asked for only between
        // pages.
        if (page > first)
            printer.newPage();
        const QImage image = reader.renderPage(page - 1, dpi);
        // A 200 x 300 image in a 1000 x 1200 area becomes 800 x 1200, with 100 left free on each
        // side.
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - fitted.width()) / 2,
                           area.y() + (area.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    painter.end();
}

QCoro::Task<bool> printWithDialog(QByteArray bytes, QString documentName)
{
    const NorvoPdfReader reader(bytes); // unreadable bytes fail before any dialog opens
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);

    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), NorvoDialogs::parentWindow());
    dialog->setMinMax(1, reader.pageCount());
    NorvoUiResult<int> finished;
    QObject::connect(dialog, &QDialog::finished, dialog, finished.completer());
    // If the dialog is destroyed unfinished, say together with its parent window, the wait ends as
    // a cancel instead of hanging.
    QObject::connect(dialog, &QObject::destroyed, [done = finished.completer()] { done(QDialog::Rejected); });
    dialog->open();
    const int result = co_await finished;
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;
    printPages(reader, *printer);
    co_return true;
}

} // namespace

QString NorvoPdfOutput::normalizedFileName(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        name = u"Norvo_Report"_s;
    if (!name.toLower().endsWith(u".pdf"_s))
        name += u".pdf"_s;
    return name;
}

QString NorvoPdfOutput::displayTitle(QString name)
{
    // "Marks_1.PDF" becomes "Marks 1".
    if (name.toLower().endsWith(u".pdf"_s))
        name.chop(4);
    name.replace(u'_', u' ');
    return name;
}

QCoro::Task<bool> NorvoPdfOutput::layoutPdf(QString fileName, Builder builder, QString title)
{
    QByteArray bytes = co_await builder(standardPageFormat);
    const QString name = normalizedFileName(fileName);
    if (title.isEmpty())
        title = displayTitle(name);
    co_return co_await previewBytes(std::move(bytes), name, title);
}

QCoro::Task<bool> NorvoPdfOutput::previewBytes(QByteArray bytes, QString fileName, QString title)
{
    // layoutPdf passes a name that is already normalised; a second pass leaves it unchanged.
    const QString name = normalizedFileName(fileName);
    if (QPointer<NorvoNavigator> navigator = norvoNavigatorKey()) {
        // Completes when the page is popped, or when the navigator goes away with it.
        co_await navigator->pushForResult(new NorvoPdfPreviewPage(std::move(bytes), name, title));
        co_return true;
    }
    co_return co_await print(std::move(bytes), name);
}

QCoro::Task<bool> NorvoPdfOutput::print(QByteArray bytes, QString documentName)
{
    // Works on a copy, so a setPrintHandler() call during the job cannot destroy the handler that
    // is running.
    if (const PrintHandler handler = printHandler())
        co_return co_await handler(std::move(bytes), std::move(documentName));
    co_return co_await printWithDialog(std::move(bytes), std::move(documentName));
}

void NorvoPdfOutput::setPrintHandler(PrintHandler handler)
{
    printHandler() = std::move(handler);
}
