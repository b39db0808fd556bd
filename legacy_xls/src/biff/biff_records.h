#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace BiffRecordType {
constexpr quint16 formula = 0x0006;
constexpr quint16 eof = 0x000A;
constexpr quint16 continueRecord = 0x003C;
constexpr quint16 boundSheet = 0x0085;
constexpr quint16 mulRk = 0x00BD;
constexpr quint16 mulBlank = 0x00BE;
constexpr quint16 sst = 0x00FC;
constexpr quint16 labelSst = 0x00FD;
constexpr quint16 dimensions = 0x0200;
constexpr quint16 blank = 0x0201;
constexpr quint16 number = 0x0203;
constexpr quint16 label = 0x0204;
constexpr quint16 boolErr = 0x0205;
constexpr quint16 string = 0x0207;
constexpr quint16 rk = 0x027E;
constexpr quint16 bof = 0x0809;
} // namespace BiffRecordType

// One record of a workbook stream. Its data is a view of the stream (kept alive by sharing),
// or its own bytes when CONTINUE records were joined to it.
class BiffRecord
{
public:
    BiffRecord() = default;
    BiffRecord(quint16 type, QByteArray buffer, qint64 dataStart, qint64 dataLength, qint64 offset);

    quint16 type = 0;
    qint64 offset = 0;                 // of the record's header in the stream
    QList<qint64> continuePositions;   // where each joined CONTINUE's data begins in data()

    QByteArrayView data() const { return QByteArrayView(m_buffer).sliced(m_dataStart, m_dataLength); }
    qint64 length() const { return m_dataLength; }

    // 0 when the data ends before the value's last byte.
    quint16 u16(qint64 at) const;
    quint32 u32(qint64 at) const;
    // The float64 at offset 6; 0 when the data is shorter than 14 bytes.
    double float64() const;

    QString toString() const;

private:
    friend class BiffParser;
    QByteArray m_buffer;
    qint64 m_dataStart = 0;
    qint64 m_dataLength = 0;
};

class BiffParser
{
public:
    BiffParser(QByteArray stream, qint64 start);

    std::optional<BiffRecord> nextRecord();
    std::optional<BiffRecord> nextRecordWithContinue();

    qint64 position() const { return m_position; }
    // At least a record header's worth of bytes lies after the position.
    bool hasHeader() const;

private:
    QByteArray m_stream;
    qint64 m_position = 0;
};

class BoundSheetRecord
{
public:
    quint32 position = 0;
    quint8 visibility = 0;
    quint8 sheetType = 0;
    QString name;

    // Throws XlsRangeError for a record shorter than 8 bytes or an 8-bit name longer than the record.
    static BoundSheetRecord fromRecord(const BiffRecord &record);
    QString toString() const;
};

struct StringReadResult
{
    QString text;
};

class BiffStringReader
{
public:
    // A character count (u16), an option byte (bit 0: 16-bit characters) and the characters,
    // stopping at the end of the data.
    static StringReadResult readString(QByteArrayView bytes, qint64 offset);

private:
    BiffStringReader() = delete;
};
