#include "biff/cell_parser.h"

#include "biff/biff_records.h"
#include "biff/sst_parser.h"
#include "little_endian.h"

#include <cstring>

using namespace Qt::StringLiterals;
using namespace LittleEndian;

namespace {

XlsCell _cellAt(const BiffRecord &record, QVariant value)
{
    return XlsCell{record.u16(0), record.u16(2), std::move(value)};
}

bool _isSpecialResult(const BiffRecord &record)
{
    return record.u16(12) == 0xFFFF;
}

} // namespace

CellParser::CellParser(const SstParser &sst)
    : m_sst(&sst)
{
}

double CellParser::decodeRk(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    if (rk & 0x01)
        value /= 100.0;
    return value;
}

QString CellParser::errorText(quint8 code)
{
    switch (code) {
    case 0x00: return u"#NULL!"_s;
    case 0x07: return u"#DIV/0!"_s;
    case 0x0F: return u"#VALUE!"_s;
    case 0x17: return u"#REF!"_s;
    case 0x1D: return u"#NAME?"_s;
    case 0x24: return u"#NUM!"_s;
    case 0x2A: return u"#N/A"_s;
    default: break;
    }
    return u"#ERROR"_s;
}

std::optional<XlsCell> CellParser::parseBlank(const BiffRecord &record) const
{
    if (record.length() < 6)
        return std::nullopt;
    return _cellAt(record, QVariant());
}

std::optional<XlsCell> CellParser::parseNumber(const BiffRecord &record) const
{
    if (record.length() < 14)
        return std::nullopt;
    return _cellAt(record, record.float64());
}

std::optional<XlsCell> CellParser::parseRk(const BiffRecord &record) const
{
    if (record.length() < 10)
        return std::nullopt;
    return _cellAt(record, decodeRk(record.u32(6)));
}

std::optional<XlsCell> CellParser::parseLabel(const BiffRecord &record) const
{
    if (record.length() < 8)
        return std::nullopt;
    return _cellAt(record, BiffStringReader::readString(record.data(), 6).text);
}

std::optional<XlsCell> CellParser::parseLabelSst(const BiffRecord &record) const
{
    if (record.length() < 10)
        return std::nullopt;
    return _cellAt(record, m_sst->stringAt(record.u32(6)));
}

std::optional<XlsCell> CellParser::parseBoolErr(const BiffRecord &record) const
{
    if (record.length() < 8)
        return std::nullopt;
    const QByteArrayView data = record.data();
    const quint8 value = u8Unchecked(data, 6);
    if (u8Unchecked(data, 7) == 1)
        return _cellAt(record, errorText(value));
    return _cellAt(record, value != 0);
}

bool CellParser::hasStringResult(const BiffRecord &record)
{
    return record.length() >= 20 && _isSpecialResult(record) && u8Unchecked(record.data(), 6) == 0;
}

std::optional<XlsCell> CellParser::parseFormula(const BiffRecord &record, std::optional<QString> text) const
{
    if (record.length() < 20)
        return std::nullopt;
    if (!_isSpecialResult(record))
        return _cellAt(record, record.float64());
    const QByteArrayView data = record.data();
    switch (u8Unchecked(data, 6)) {
    case 0: return _cellAt(record, text.value_or(u""_s));
    case 1: return _cellAt(record, u8Unchecked(data, 8) != 0);
    case 2: return _cellAt(record, errorText(u8Unchecked(data, 8)));
    default: break;
    }
    return _cellAt(record, QVariant());
}

QList<XlsCell> CellParser::parseMulRk(const BiffRecord &record) const
{
    QList<XlsCell> cells;
    if (record.length() < 6)
        return cells;
    const int row = record.u16(0);
    const int firstCol = record.u16(2);
    const qint64 entries = (record.length() - 6) / 6;
    cells.reserve(entries);
    for (qint64 i = 0; i < entries; ++i)
        cells.append(XlsCell{row, int(firstCol + i), decodeRk(record.u32(4 + 6 * i + 2))});
    return cells;
}

QList<XlsCell> CellParser::parseMulBlank(const BiffRecord &record) const
{
    QList<XlsCell> cells;
    if (record.length() < 6)
        return cells;
    const int row = record.u16(0);
    const int firstCol = record.u16(2);
    const qint64 lastColField = record.length() - 2;
    const int lastCol = record.u16(lastColField);
    // Each column needs its format entry, which must end at or before the last-column field.
    for (qint64 col = firstCol, entryEnd = 6; col <= lastCol && entryEnd <= lastColField; ++col, entryEnd += 2)
        cells.append(XlsCell{row, int(col), QVariant()});
    return cells;
}
