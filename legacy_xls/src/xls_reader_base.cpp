#include "xls_reader_base.h"

#include "biff/biff_records.h"
#include "biff/cell_parser.h"

#include <algorithm>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

XlsReader::SheetInfo XlsReader::SheetInfo::fromRecord(const BiffRecord &record)
{
    BoundSheetRecord bound = BoundSheetRecord::fromRecord(record);
    SheetInfo info;
    info.name = std::move(bound.name);
    info.position = bound.position;
    return info;
}

XlsReader XlsReader::fromBytes(QByteArray bytes)
{
    XlsReader reader;
    reader._openBytes(std::move(bytes));
    return reader;
}

void XlsReader::open()
{
}

void XlsReader::_openBytes(QByteArray bytes)
{
    if (_opened)
        return;
    _ole2.openBytes(std::move(bytes));
    _parseWorkbook();
    _opened = true;
}

void XlsReader::_parseWorkbook()
{
    std::optional<DirectoryEntry> entry = _ole2.findEntry(u"Workbook"_s);
    if (!entry)
        entry = _ole2.findEntry(u"Book"_s);
    if (!entry)
        throw XlsFormatError(u"No Workbook stream found in the file"_s);
    _workbookStream = _ole2.readEntry(*entry);

    BiffParser parser(_workbookStream, 0);
    while (parser.hasHeader()) {
        const std::optional<BiffRecord> record = parser.nextRecordWithContinue();
        if (!record || record->type == BiffRecordType::eof)
            break;
        if (record->type == BiffRecordType::boundSheet)
            _sheets.append(SheetInfo::fromRecord(*record));
        else if (record->type == BiffRecordType::sst)
            _sst.parse(*record);
    }
    _limitSheetRecords();
}

void XlsReader::_limitSheetRecords()
{
    // Without these limits a file listing many sheets over the same records makes reading
    // every sheet take time in the square of the file's size.
    QList<qsizetype> order(_sheets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
        return _sheets.at(a).position < _sheets.at(b).position;
    });
    for (qsizetype group = 0; group < order.size();) {
        const quint32 position = _sheets.at(order.at(group)).position;
        qsizetype next = group + 1;
        while (next < order.size() && _sheets.at(order.at(next)).position == position)
            ++next;
        const qint64 end = next < order.size() ? qint64(_sheets.at(order.at(next)).position) : _workbookStream.size();
        // The first entry in workbook order at a position owns its records.
        for (qsizetype k = group; k < next; ++k) {
            SheetInfo &info = _sheets[order.at(k)];
            info.end = end;
            info.sharesRecords = k > group;
        }
        group = next;
    }
}

int XlsReader::sheetCount() const
{
    return int(_sheets.size());
}

QStringList XlsReader::sheetNames() const
{
    QStringList names;
    names.reserve(_sheets.size());
    for (const SheetInfo &info : _sheets)
        names.append(info.name);
    return names;
}

XlsSheet XlsReader::sheet(int index) const
{
    return _parseSheet(index);
}

XlsSheet XlsReader::_parseSheet(int index) const
{
    if (index < 0 || index >= sheetCount())
        throw XlsRangeError(u"Sheet index out of range: "_s + QString::number(index));

    const SheetInfo &info = _sheets.at(index);
    XlsSheet sheet = XlsSheet::_internal(info.name);
    if (info.sharesRecords)
        return sheet;

    const CellParser cells(_sst);
    BiffParser parser(_workbookStream, info.position);
    // The formula cell whose text comes in the next STRING record.
    std::optional<XlsCell> waiting;
    const auto addCell = [&sheet](std::optional<XlsCell> cell) {
        if (cell)
            sheet._addCell(std::move(*cell));
    };

    while (parser.hasHeader() && parser.position() < info.end) {
        const std::optional<BiffRecord> record = parser.nextRecord();
        if (!record || record->type == BiffRecordType::eof)
            break;
        switch (record->type) {
        case BiffRecordType::dimensions:
            sheet._setDimensions(record->u32(0), record->u32(4), record->u16(8), record->u16(10));
            break;
        case BiffRecordType::blank: addCell(cells.parseBlank(*record)); break;
        case BiffRecordType::number: addCell(cells.parseNumber(*record)); break;
        case BiffRecordType::label: addCell(cells.parseLabel(*record)); break;
        case BiffRecordType::boolErr: addCell(cells.parseBoolErr(*record)); break;
        case BiffRecordType::rk: addCell(cells.parseRk(*record)); break;
        case BiffRecordType::labelSst: addCell(cells.parseLabelSst(*record)); break;
        case BiffRecordType::mulRk:
            for (XlsCell &cell : cells.parseMulRk(*record))
                sheet._addCell(std::move(cell));
            break;
        case BiffRecordType::mulBlank:
            for (XlsCell &cell : cells.parseMulBlank(*record))
                sheet._addCell(std::move(cell));
            break;
        case BiffRecordType::formula: {
            waiting.reset();
            std::optional<XlsCell> cell = cells.parseFormula(*record);
            if (cell && CellParser::hasStringResult(*record))
                waiting = cell;
            addCell(std::move(cell));
            break;
        }
        case BiffRecordType::string:
            if (waiting) {
                if (record->length() >= 3) {
                    waiting->value = BiffStringReader::readString(record->data(), 0).text;
                    sheet._addCell(std::move(*waiting));
                }
                waiting.reset();
            }
            break;
        default:
            break;
        }
    }
    return sheet;
}
