#include "biff/biff_records.h"

#include "little_endian.h"

using namespace Qt::StringLiterals;
using namespace LittleEndian;

namespace {

constexpr qint64 _headerSize = 4;

} // namespace

BiffRecord::BiffRecord(quint16 type, QByteArray buffer, qint64 dataStart, qint64 dataLength, qint64 offset)
    : type(type)
    , offset(offset)
    , m_buffer(std::move(buffer))
    , m_dataStart(dataStart)
    , m_dataLength(dataLength)
{
}

quint16 BiffRecord::u16(qint64 at) const
{
    return u16OrZero(data(), at);
}

quint32 BiffRecord::u32(qint64 at) const
{
    return u32OrZero(data(), at);
}

double BiffRecord::float64() const
{
    return m_dataLength < 14 ? 0.0 : f64Unchecked(data(), 6);
}

QString BiffRecord::toString() const
{
    return u"BiffRecord(type: 0x"_s + QString::number(type, 16).rightJustified(4, u'0') + u", length: "_s
        + QString::number(m_dataLength) + u")"_s;
}

BiffParser::BiffParser(QByteArray stream, qint64 start)
    : m_stream(std::move(stream))
    , m_position(start)
{
}

bool BiffParser::hasHeader() const
{
    return fits(m_stream, m_position, _headerSize);
}

std::optional<BiffRecord> BiffParser::nextRecord()
{
    if (!hasHeader())
        return std::nullopt;
    const QByteArrayView stream(m_stream);
    const quint16 type = u16Unchecked(stream, m_position);
    const quint16 length = u16Unchecked(stream, m_position + 2);
    if (!fits(stream, m_position + _headerSize, length))
        return std::nullopt;
    BiffRecord record(type, m_stream, m_position + _headerSize, length, m_position);
    m_position += _headerSize + length;
    return record;
}

std::optional<BiffRecord> BiffParser::nextRecordWithContinue()
{
    std::optional<BiffRecord> first = nextRecord();
    if (!first)
        return first;

    QByteArray joined;
    QList<qint64> positions;
    while (hasHeader() && u16Unchecked(m_stream, m_position) == BiffRecordType::continueRecord) {
        const std::optional<BiffRecord> next = nextRecord();
        if (!next)
            break;
        if (positions.isEmpty())
            joined = first->data().toByteArray();
        positions.append(joined.size());
        joined.append(next->data());
    }
    if (positions.isEmpty())
        return first;

    const qint64 length = joined.size();
    BiffRecord result(first->type, std::move(joined), 0, length, first->offset);
    result.continuePositions = std::move(positions);
    return result;
}

BoundSheetRecord BoundSheetRecord::fromRecord(const BiffRecord &record)
{
    const QByteArrayView data = record.data();
    requireFits(data, 0, 8);
    BoundSheetRecord result;
    result.position = u32Unchecked(data, 0);
    result.visibility = u8Unchecked(data, 4);
    result.sheetType = u8Unchecked(data, 5);
    const int length = u8Unchecked(data, 6);
    const bool wide = (u8Unchecked(data, 7) & 0x01) != 0;
    if (wide) {
        for (int i = 0; i < length; ++i)
            result.name.append(QChar(u16OrZero(data, 8 + 2 * qint64(i))));
    } else {
        requireFits(data, 8, length);
        for (int i = 0; i < length; ++i)
            result.name.append(QChar(u8Unchecked(data, 8 + i)));
    }
    return result;
}

QString BoundSheetRecord::toString() const
{
    return u"BoundSheet(name: "_s + name + u", position: "_s + QString::number(position) + u")"_s;
}

StringReadResult BiffStringReader::readString(QByteArrayView bytes, qint64 offset)
{
    StringReadResult result;
    if (!fits(bytes, offset, 3))
        return result;
    const int count = u16Unchecked(bytes, offset);
    const bool wide = (u8Unchecked(bytes, offset + 2) & 0x01) != 0;
    qint64 at = offset + 3;
    for (int i = 0; i < count; ++i) {
        if (wide) {
            if (!fits(bytes, at, 2))
                break;
            result.text.append(QChar(u16Unchecked(bytes, at)));
            at += 2;
        } else {
            if (!fits(bytes, at, 1))
                break;
            result.text.append(QChar(u8Unchecked(bytes, at)));
            at += 1;
        }
    }
    return result;
}
