/*
 * Rebuilds a school's stored PDF template from its numbered pieces and draws its first page as a
 * PNG. loadBackgroundPng relies on loadPdf, which reads the school's record, answers from the
 * cache when the version is unchanged, and otherwise fetches and joins the pieces. Two
 * process-wide hashes carry state between calls: one holds the joined bytes, the other tells which
 * entry a newer version replaces. A failure caught while loading or drawing is logged and ends in
 * the bundled background.
 */
#include "tuition/school_pdf_template_service.h"

#include "pdf/pdf_reader.h"
#include "services/firestore/blob.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImage>
#include <cmath>

using namespace Qt::StringLiterals;

const QString SchoolPdfTemplateService::piecesCollection = u"pdf_template_chunks"_s;

namespace {

// Joined template bytes by "<school>|<kind>|<version>", and the key last stored per "<school>|<kind>".
QHash<QString, QByteArray> &templatePdfCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

// Lets loadPdf find the superseded entry of a school and kind directly, without searching the
// cache's keys.
QHash<QString, QString> &templateLatestKeys()
{
    static QHash<QString, QString> keys;
    return keys;
}

[[noreturn]] void throwIncompleteTemplate()
{
    throw NorvoError(u"قالب PDF المرتبط بالمدرسة غير مكتمل"_s);
}

// The bytes of a piece as stored: a Blob or a list of numbers, each cut to a byte.
QByteArray templatePieceBytes(const QVariant &value)
{
    QByteArray bytes;
    if (value.typeId() == qMetaTypeId<Blob>()) {
        const Blob blob = value.value<Blob>();
        const QList<qint64> &numbers = blob.bytes();
        bytes.reserve(numbers.size());
        // The cast keeps the low eight bits, so 255 and -1 both give the byte 0xFF.
        for (qint64 n : numbers)
            bytes.append(char(n));
        return bytes;
    }
    if (!NorvoDocumentValues::isList(value))
        throwIncompleteTemplate();
    const QVariantList numbers = value.toList();
    bytes.reserve(numbers.size());
    for (const QVariant &n : numbers) {
        // One bad element refuses the whole template; skipping it would shift every later byte of
        // the PDF.
        if (!NorvoDocumentValues::isNumber(n))
            throwIncompleteTemplate();
        // A fraction is dropped before the cut to a byte: 65.9 becomes 65.
        bytes.append(char(NorvoDocumentValues::isInteger(n) ? n.toLongLong() : qint64(std::trunc(n.toDouble()))));
    }
    return bytes;
}

} // namespace

QStringList SchoolPdfTemplateService::kinds()
{
    return {u"report"_s, u"receipt"_s, u"receiptA5Portrait"_s, u"receiptA5Landscape"_s};
}

QString SchoolPdfTemplateService::entryName(const QString &kind)
{
    if (!kinds().contains(kind))
        throw NorvoError(u"Unsupported PDF template type: "_s + kind);
    return kind + u"Template"_s;
}

QString SchoolPdfTemplateService::pieceId(const QString &schoolId, const QString &kind, const QString &version, int index)
{
    // Padding never shortens the number: index 7 gives "007" and 1000 stays "1000". Stored pieces
    // are found by this exact text, so a changed format would no longer reach them.
    return schoolId + u'_' + kind + u'_' + version + u'_' + QString::number(index).rightJustified(3, u'0');
}

QCoro::Task<std::optional<QByteArray>> SchoolPdfTemplateService::loadPdf(QString schoolId, QString kind)
{
    // Trimmed first, so that " s1 " and "s1" read the same document and share one cache entry.
    schoolId = schoolId.trimmed();
    if (schoolId.isEmpty())
        co_return std::nullopt;
    auto &compat = NorvoFirestoreCompat::instance();
    // Read on every call, even when the PDF is cached, because the record's version is what shows
    // that a template was replaced.
    const DocumentSnapshot school = co_await compat.collection(u"schools"_s).doc(schoolId).get();
    const QVariantMap data = school.data().value_or(QVariantMap());
    const QString entry = entryName(kind);

    // Older records kept the entry under a literal top-level "pdfTemplates.<entry>" key.
    const QVariant templates = data.value(u"pdfTemplates"_s);
    QVariant record;
    // A null nested entry counts as absent and lets the literal key answer. A non-null entry of
    // the wrong type does not: it is taken, and then gives no template.
    if (NorvoDocumentValues::isMap(templates) && !NorvoDocumentValues::isNullValue(templates.toMap().value(entry)))
        record = templates.toMap().value(entry);
    else
        record = data.value(u"pdfTemplates."_s + entry);
    if (!NorvoDocumentValues::isMap(record))
        co_return std::nullopt;
    const QVariantMap info = record.toMap();

    const QVariant version = info.value(u"version"_s);
    const QVariant countValue = info.value(u"chunkCount"_s);
    qint64 count = 0;
    // A null count stays 0 and means no template, while a count that is not a number is damage and
    // throws. Fractions are cut, so 2.9 reads two pieces and 0.5 none.
    if (!NorvoDocumentValues::isNullValue(countValue)) {
        if (!NorvoDocumentValues::isNumber(countValue))
            throwIncompleteTemplate();
        count = NorvoDocumentValues::isInteger(countValue) ? countValue.toLongLong()
                                                           : qint64(std::trunc(countValue.toDouble()));
    }
    if (NorvoDocumentValues::isNullValue(version) || count <= 0)
        co_return std::nullopt;

    const QString versionText = NorvoDocumentValues::textForm(version);
    const QString templateKey = schoolId + u'|' + kind;
    const QString cacheKey = templateKey + u'|' + versionText;
    auto &cache = templatePdfCache();
    auto &latest = templateLatestKeys();
    if (const auto hit = cache.constFind(cacheKey); hit != cache.cend())
        co_return *hit;
    // The old version goes before the new one is fetched, so at most one joined PDF per school and
    // kind is held, and none if the fetch fails.
    if (const QString previous = latest.value(templateKey); !previous.isEmpty() && previous != cacheKey)
        cache.remove(previous);

    QByteArray joined;
    const CollectionReference pieces = compat.collection(piecesCollection);
    // Pieces are awaited one after another because their order is the order of the PDF's bytes. A
    // file of 5242880 bytes cut at 665600 makes eight pieces, 000 to 007, the last of 583680
    // bytes.
    for (qint64 index = 0; index < count; ++index) {
        const DocumentSnapshot piece = co_await pieces.doc(pieceId(school.id(), kind, versionText, int(index))).get();
        if (!piece.exists())
            throwIncompleteTemplate();
        joined.append(templatePieceBytes(piece[u"bytes"_s]));
    }
    // Reached only when every piece has arrived, so a failed load leaves nothing partial behind
    // and the next call tries again.
    cache.insert(cacheKey, joined);
    latest.insert(templateKey, cacheKey);
    co_return joined;
}

QCoro::Task<QByteArray> SchoolPdfTemplateService::loadBackgroundPng(QString schoolId, QString kind)
{
    std::optional<QByteArray> pdf;
    try {
        pdf = co_await loadPdf(schoolId, kind);
    } catch (const std::exception &e) {
        qDebug().noquote() << "SchoolPdfTemplateService:" << e.what();
    }
    if (!pdf)
        co_return defaultBackgroundPng();
    try {
        const NorvoPdfReader reader(*pdf);
        if (reader.pageCount() > 0) {
            // Pages count from 0. At 144 dpi a point becomes two pixels, so an A4 page of 595 x
            // 842 points is about 1190 x 1684 pixels.
            const QImage page = reader.renderPage(0, 144);
            QByteArray png;
            QBuffer buffer(&png);
            // A page that cannot be drawn or encoded raises no exception here; it falls through to
            // the default background.
            if (!page.isNull() && buffer.open(QIODevice::WriteOnly) && page.save(&buffer, "PNG"))
                co_return png;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "SchoolPdfTemplateService:" << e.what();
    }
    co_return defaultBackgroundPng();
}

QByteArray SchoolPdfTemplateService::defaultBackgroundPng()
{
    QFile file(u":/assets/images/official_letter_background.png"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "SchoolPdfTemplateService:" << "the default background is missing";
        // Empty bytes stand for no background at all, which _pageTheme checks before setting one.
        return {};
    }
    return file.readAll();
}
