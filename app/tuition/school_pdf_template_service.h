#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// A school's letterhead PDFs, stored as pieces in "pdf_template_chunks" and named by the school's
// "pdfTemplates" record, read back whole or as the first page rendered for a page background.
// Joined PDFs are kept for the life of the process, one version per school and kind.
class SchoolPdfTemplateService
{
public:
    // A stored template is split into pieces of this many bytes; uploads hold at most maxBytes.
    static constexpr qsizetype pieceBytes = 665600;
    static constexpr qsizetype maxBytes = 5242880;
    // The collection of the pieces.
    static const QString piecesCollection;

    // "report", "receipt", "receiptA5Portrait", "receiptA5Landscape", in the order they are managed.
    static QStringList kinds();
    // The kind's entry name in "pdfTemplates" ("receipt" -> "receiptTemplate"); throws NorvoError for
    // any other kind.
    static QString entryName(const QString &kind);
    // The id of a piece: "<school>_<kind>_<version>_<index, three digits at least>".
    static QString pieceId(const QString &schoolId, const QString &kind, const QString &version, int index);

    // The template's bytes; nothing when the school has no usable template of the kind. Throws
    // NorvoError for an unknown kind, and when the record names pieces that are missing or damaged.
    static QCoro::Task<std::optional<QByteArray>> loadPdf(QString schoolId, QString kind);
    // PNG of page 1 of the template at 144 dpi, or the default letter background whenever there is
    // no template or it cannot be read or drawn. Never throws.
    static QCoro::Task<QByteArray> loadBackgroundPng(QString schoolId, QString kind);
    // The application's default letter background (PNG).
    static QByteArray defaultBackgroundPng();

private:
    SchoolPdfTemplateService() = delete;
};
