#pragma once

#include "pdf/pdf_page_format.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

// The one road from the bytes of a finished PDF to the user: the preview screen (with printing and
// saving), or the system print dialog while the app has no navigator yet. Documents are laid out by
// their owners; nothing here knows what a page holds.
class NorvoPdfOutput
{
public:
    using Builder = std::function<QCoro::Task<QByteArray>(NorvoPdfPageFormat)>;
    // Hands the bytes to a printer under the document name; true when a job was sent.
    using PrintHandler = std::function<QCoro::Task<bool>(QByteArray, QString)>;

    // The only format handed to builders: A4 portrait with 2 cm margins (NorvoPdfDocument's default).
    static constexpr NorvoPdfPageFormat standardPageFormat = NorvoPdfPageFormat::A4Portrait;
    static constexpr double standardPageWidth = 595.2756;   // points
    static constexpr double standardPageHeight = 841.8898;  // points
    static constexpr double standardMargin = 56.6929;       // points, every side

    // Builds the document once with the standard format and previews it under the normalised name;
    // the title defaults to displayTitle() of that name. Completes when the preview is closed.
    // Errors of the builder or of printing reach the caller unchanged.
    static QCoro::Task<bool> layoutPdf(QString fileName, Builder builder, QString title = {});
    // Pushes the preview on the app's navigator and completes with true once it is popped; without
    // a navigator, opens the print dialog and completes with its result.
    static QCoro::Task<bool> previewBytes(QByteArray bytes, QString fileName, QString title);

    // The system print dialog for the bytes, the name being the print job's document name; true when
    // the job was sent to a printer. Throws NorvoPdfError for bytes that are not a readable PDF.
    static QCoro::Task<bool> print(QByteArray bytes, QString documentName);
    // Replaces the print dialog (tests); an empty handler puts the dialog back.
    static void setPrintHandler(PrintHandler handler);

    // Trimmed; empty becomes "Norvo_Report"; ".pdf" appended unless it ends so in any case.
    static QString normalizedFileName(QString name);
    // One ".pdf" (any case) removed from the end, then "_" becomes a blank.
    static QString displayTitle(QString name);

private:
    NorvoPdfOutput() = delete;
};
