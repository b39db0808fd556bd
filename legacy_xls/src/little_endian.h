#pragma once

#include "xls_error.h"

#include <QByteArrayView>
#include <QString>

#include <cstring>

// Little-endian reads over untrusted bytes. Every offset is 64-bit and checked before the read.
namespace LittleEndian {

inline bool fits(QByteArrayView bytes, qint64 offset, qint64 width)
{
    return offset >= 0 && width >= 0 && offset <= bytes.size() && width <= bytes.size() - offset;
}

inline quint8 u8Unchecked(QByteArrayView bytes, qint64 offset)
{
    return static_cast<quint8>(bytes[offset]);
}

inline quint16 u16Unchecked(QByteArrayView bytes, qint64 offset)
{
    return static_cast<quint16>(u8Unchecked(bytes, offset) | (u8Unchecked(bytes, offset + 1) << 8));
}

inline quint32 u32Unchecked(QByteArrayView bytes, qint64 offset)
{
    return static_cast<quint32>(u16Unchecked(bytes, offset)) | (static_cast<quint32>(u16Unchecked(bytes, offset + 2)) << 16);
}

inline quint64 u64Unchecked(QByteArrayView bytes, qint64 offset)
{
    return static_cast<quint64>(u32Unchecked(bytes, offset)) | (static_cast<quint64>(u32Unchecked(bytes, offset + 4)) << 32);
}

inline double f64Unchecked(QByteArrayView bytes, qint64 offset)
{
    const quint64 bits = u64Unchecked(bytes, offset);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads that yield 0 past the end of the data (the record decoders never fail on short data).
inline quint8 u8OrZero(QByteArrayView bytes, qint64 offset)
{
    return fits(bytes, offset, 1) ? u8Unchecked(bytes, offset) : 0;
}

inline quint16 u16OrZero(QByteArrayView bytes, qint64 offset)
{
    return fits(bytes, offset, 2) ? u16Unchecked(bytes, offset) : 0;
}

inline quint32 u32OrZero(QByteArrayView bytes, qint64 offset)
{
    return fits(bytes, offset, 4) ? u32Unchecked(bytes, offset) : 0;
}

// Reads of fixed fields that must be there: a range error otherwise.
inline void requireFits(QByteArrayView bytes, qint64 offset, qint64 width)
{
    if (!fits(bytes, offset, width))
        throw XlsRangeError(QStringLiteral("Range error: cannot read %1 bytes at offset %2 of data with %3 bytes")
                                .arg(width)
                                .arg(offset)
                                .arg(bytes.size()));
}

inline quint8 u8Checked(QByteArrayView bytes, qint64 offset)
{
    requireFits(bytes, offset, 1);
    return u8Unchecked(bytes, offset);
}

inline quint16 u16Checked(QByteArrayView bytes, qint64 offset)
{
    requireFits(bytes, offset, 2);
    return u16Unchecked(bytes, offset);
}

inline quint32 u32Checked(QByteArrayView bytes, qint64 offset)
{
    requireFits(bytes, offset, 4);
    return u32Unchecked(bytes, offset);
}

} // namespace LittleEndian
