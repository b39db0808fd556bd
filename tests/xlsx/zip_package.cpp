/*
 * Builds small .xlsx packages in memory, with no temporary file. workbook() turns sheet bodies
 * into a list of named parts, wrapping each body through worksheet(), and zip() packs such a list
 * into archive bytes. The two share no state, so a caller can add, drop or alter parts between the
 * calls.
 */
#include "zip_package.h"

#include <stdexcept>
#include <zip.h>

namespace ZipPackage {

QByteArray zip(const Parts &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close drops the archive's reference to the source; this extra one keeps the written
    // bytes alive and is released by zip_source_free at the end.
    zip_source_keep(buffer); // read back after the archive closes
    // ZIP_TRUNCATE starts a new archive instead of parsing the empty buffer as an existing one.
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open_from_source");
    for (const auto &part : parts) {
        // Parts outlive zip_close, which is when libzip reads them.
        zip_source_t *data = zip_source_buffer(archive, part.second.constData(), zip_uint64_t(part.second.size()), 0);
        // On success the archive owns data. Without ZIP_FL_OVERWRITE a repeated part name fails
        // here and throws.
        if (zip_file_add(archive, part.first.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(archive) < 0)
        throw std::runtime_error("zip_close");
    QByteArray bytes;
    zip_source_open(buffer);
    char chunk[64 * 1024];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

QByteArray worksheet(const QByteArray &sheetData)
{
    // The body goes in verbatim, so it must already be escaped XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
           + sheetData + "</sheetData></worksheet>";
}

Parts workbook(const QList<QByteArray> &sheetData, const QByteArray &sharedStrings)
{
    QByteArray sheets;
    QByteArray relationships;
    Parts parts;
    for (qsizetype i = 0; i < sheetData.size(); ++i) {
        // The one-based number ties the entries together: i = 0 gives sheet S1, r:id rId1 and
        // target worksheets/sheet1.xml, which resolves against xl/ to the part appended below.
        const QByteArray n = QByteArray::number(i + 1);
        sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        relationships += "<Relationship Id=\"rId" + n
                         + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
                           " Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), worksheet(sheetData.at(i))});
    }
    if (!sharedStrings.isEmpty()) {
        // The non-numeric rIdS cannot collide with a sheet's rId1, rId2 and so on.
        relationships += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedStrings
                          + "</sst>"});
    }
    // Prepended after the loop because its text needs every relationship collected. The three
    // prepends leave _rels/.rels first, then xl/workbook.xml, then this part, then the sheets.
    parts.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"),
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       + relationships + "</Relationships>"});
    parts.prepend({QStringLiteral("xl/workbook.xml"),
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
                   " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                       + sheets + "</sheets></workbook>"});
    parts.prepend({QStringLiteral("_rels/.rels"),
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    return parts;
}

} // namespace ZipPackage
