#include "workbook_bytes.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace WorkbookBytes {

namespace {

constexpr quint32 _endOfChain = 0xFFFFFFFEu;
constexpr quint32 _freeSect = 0xFFFFFFFFu;
constexpr quint32 _fatSect = 0xFFFFFFFDu;
constexpr quint32 _difSect = 0xFFFFFFFCu;

qint64 _ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

bool _needsWide(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

QByteArray _rowCol(quint16 row, quint16 col)
{
    return u16(row) + u16(col) + u16(15);
}

} // namespace

QByteArray u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    putU16(bytes, 0, value);
    return bytes;
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    putU32(bytes, 0, value);
    return bytes;
}

QByteArray f64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(quint32(bits)) + u32(quint32(bits >> 32));
}

void putU16(QByteArray &bytes, qint64 offset, quint16 value)
{
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char(value >> 8);
}

void putU32(QByteArray &bytes, qint64 offset, quint32 value)
{
    putU16(bytes, offset, quint16(value & 0xFFFF));
    putU16(bytes, offset + 2, quint16(value >> 16));
}

QByteArray record(quint16 type, const QByteArray &data)
{
    return u16(type) + u16(quint16(data.size())) + data;
}

QByteArray bof()
{
    return record(0x0809, u16(0x0600) + u16(0x0010) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(0x06));
}

QByteArray eof()
{
    return record(0x000A, {});
}

QByteArray boundSheet(quint32 position, const QString &name, quint8 visibility, quint8 sheetType)
{
    const bool wide = _needsWide(name);
    QByteArray data = u32(position);
    data.append(char(visibility));
    data.append(char(sheetType));
    data.append(char(name.size()));
    data.append(char(wide ? 1 : 0));
    for (QChar c : name)
        data.append(wide ? u16(c.unicode()) : QByteArray(1, char(c.unicode())));
    return record(0x0085, data);
}

QByteArray dimensions(quint32 firstRow, quint32 lastRow, quint16 firstCol, quint16 lastCol)
{
    return record(0x0200, u32(firstRow) + u32(lastRow) + u16(firstCol) + u16(lastCol) + u16(0));
}

QByteArray number(quint16 row, quint16 col, double value)
{
    return record(0x0203, _rowCol(row, col) + f64(value));
}

QByteArray rk(quint16 row, quint16 col, quint32 rkValue)
{
    return record(0x027E, _rowCol(row, col) + u32(rkValue));
}

QByteArray unicodeString(const QString &text, bool forceWide)
{
    const bool wide = forceWide || _needsWide(text);
    QByteArray bytes = u16(quint16(text.size()));
    bytes.append(char(wide ? 1 : 0));
    for (QChar c : text)
        bytes.append(wide ? u16(c.unicode()) : QByteArray(1, char(c.unicode())));
    return bytes;
}

QByteArray label(quint16 row, quint16 col, const QString &text)
{
    return record(0x0204, _rowCol(row, col) + unicodeString(text));
}

QByteArray labelSst(quint16 row, quint16 col, quint32 index)
{
    return record(0x00FD, _rowCol(row, col) + u32(index));
}

QByteArray blank(quint16 row, quint16 col)
{
    return record(0x0201, _rowCol(row, col));
}

QByteArray boolErr(quint16 row, quint16 col, quint8 value, quint8 isError)
{
    QByteArray data = _rowCol(row, col);
    data.append(char(value));
    data.append(char(isError));
    return record(0x0205, data);
}

QByteArray formula(quint16 row, quint16 col, const QByteArray &result)
{
    // flags, chain and a one-token expression after the cached result
    return record(0x0006, _rowCol(row, col) + result + u16(0) + u32(0) + u16(1) + QByteArray(1, '\x1E'));
}

QByteArray formulaNumber(quint16 row, quint16 col, double value)
{
    return formula(row, col, f64(value));
}

QByteArray formulaSpecial(quint16 row, quint16 col, quint8 kind, quint8 value)
{
    QByteArray result(8, '\0');
    result[0] = char(kind);
    result[2] = char(value);
    result[6] = char(0xFF);
    result[7] = char(0xFF);
    return formula(row, col, result);
}

QByteArray stringRecord(const QString &text)
{
    return record(0x0207, unicodeString(text));
}

QByteArray sst(const QStringList &strings)
{
    QByteArray data = u32(quint32(strings.size())) + u32(quint32(strings.size()));
    for (const QString &text : strings)
        data.append(unicodeString(text));
    return record(0x00FC, data);
}

QByteArray workbookStream(const QList<Sheet> &sheets, const QByteArray &globals)
{
    qint64 globalsSize = bof().size() + globals.size() + eof().size();
    for (const Sheet &sheet : sheets)
        globalsSize += boundSheet(0, sheet.name).size();

    QByteArray stream = bof();
    qint64 position = globalsSize;
    QByteArray bodies;
    for (const Sheet &sheet : sheets) {
        stream.append(boundSheet(quint32(position), sheet.name, sheet.visibility, sheet.sheetType));
        const QByteArray body = bof() + sheet.records + eof();
        bodies.append(body);
        position += body.size();
    }
    stream.append(globals);
    stream.append(eof());
    stream.append(bodies);
    return stream;
}

qint64 CompoundFile::fatEntryOffset(quint32 sector) const
{
    const qint64 perSector = sectorSize / 4;
    return sectorOffset(fatSectors.at(sector / perSector)) + (sector % perSector) * 4;
}

qint64 CompoundFile::directoryEntryOffset(int index) const
{
    const qint64 byteInDirectory = qint64(index) * 128;
    return sectorOffset(directoryStart + quint32(byteInDirectory / sectorSize)) + byteInDirectory % sectorSize;
}

CompoundFile compoundFile(const QList<Stream> &streams, const CompoundFileOptions &options)
{
    CompoundFile file;
    const qint64 S = qint64(1) << options.sectorShift;
    const qint64 perSector = S / 4;
    file.sectorSize = S;

    // Mini stream: the small streams, each padded to 64-byte mini sectors.
    QByteArray miniStream;
    QList<quint32> miniFat;
    QList<quint32> starts(streams.size(), _endOfChain);
    QList<bool> inMini(streams.size(), false);
    for (int i = 0; i < streams.size(); ++i) {
        const QByteArray &data = streams[i].data;
        if (data.isEmpty() || options.noMiniStream || quint32(data.size()) >= options.miniCutoff)
            continue;
        inMini[i] = true;
        const qint64 count = _ceilDiv(data.size(), 64);
        starts[i] = quint32(miniFat.size());
        for (qint64 k = 0; k < count; ++k)
            miniFat.append(k + 1 < count ? quint32(miniFat.size() + 1) : _endOfChain);
        miniStream.append(data);
        miniStream.append(QByteArray(count * 64 - data.size(), '\0'));
    }

    // Regular sectors: big streams, the mini stream, the mini FAT, the directory.
    QList<quint32> fat;
    QByteArray body;
    const auto allocate = [&](const QByteArray &data) -> quint32 {
        if (data.isEmpty())
            return _endOfChain;
        const qint64 count = _ceilDiv(data.size(), S);
        const quint32 start = quint32(fat.size());
        for (qint64 k = 0; k < count; ++k)
            fat.append(k + 1 < count ? quint32(fat.size() + 1) : _endOfChain);
        body.append(data);
        body.append(QByteArray(count * S - data.size(), '\0'));
        return start;
    };
    for (int i = 0; i < streams.size(); ++i) {
        if (!inMini[i])
            starts[i] = allocate(streams[i].data);
    }
    file.miniStreamStart = allocate(miniStream);
    QByteArray miniFatBytes;
    for (quint32 entry : std::as_const(miniFat))
        miniFatBytes.append(u32(entry));
    if (!miniFatBytes.isEmpty())
        miniFatBytes.append(QByteArray(_ceilDiv(miniFatBytes.size(), S) * S - miniFatBytes.size(), '\xFF'));
    file.miniFatStart = allocate(miniFatBytes);

    QByteArray directory;
    const auto entry = [&](const QString &name, quint8 type, quint32 right, quint32 child, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        for (int k = 0; k < name.size(); ++k)
            putU16(e, 2 * k, name[k].unicode());
        putU16(e, 64, quint16((name.size() + 1) * 2));
        e[66] = char(type);
        e[67] = 1;
        putU32(e, 68, _freeSect);
        putU32(e, 72, right);
        putU32(e, 76, child);
        putU32(e, 116, start);
        putU32(e, 120, size);
        directory.append(e);
    };
    entry(u"Root Entry"_s, 5, _freeSect, streams.isEmpty() ? _freeSect : 1u,
          miniStream.isEmpty() ? _endOfChain : file.miniStreamStart, quint32(miniStream.size()));
    for (int i = 0; i < streams.size(); ++i) {
        const quint32 right = i + 1 < streams.size() ? quint32(i + 2) : _freeSect;
        entry(streams[i].name, 2, right, _freeSect, starts[i], quint32(streams[i].data.size()));
    }
    while (directory.size() % S != 0) {
        QByteArray unused(128, '\0');
        putU32(unused, 68, _freeSect);
        putU32(unused, 72, _freeSect);
        putU32(unused, 76, _freeSect);
        directory.append(unused);
    }
    file.directoryStart = allocate(directory);

    // FAT and DIFAT sectors, grown until the FAT covers every sector including its own.
    const qint64 base = fat.size();
    const qint64 perDifat = std::min<qint64>(perSector - 1, options.difatEntriesPerSector);
    qint64 fatCount = 1;
    qint64 difatCount = 0;
    for (;;) {
        difatCount = _ceilDiv(std::max<qint64>(0, fatCount - options.headerDifatEntries), perDifat);
        if (fatCount * perSector >= base + fatCount + difatCount)
            break;
        ++fatCount;
    }
    for (qint64 k = 0; k < fatCount; ++k) {
        file.fatSectors.append(quint32(fat.size()));
        fat.append(_fatSect);
    }
    for (qint64 k = 0; k < difatCount; ++k) {
        file.difatSectors.append(quint32(fat.size()));
        fat.append(_difSect);
    }
    while (fat.size() < fatCount * perSector)
        fat.append(_freeSect);
    for (quint32 value : std::as_const(fat))
        body.append(u32(value));

    int listed = std::min<int>(int(fatCount), options.headerDifatEntries);
    for (qint64 k = 0; k < difatCount; ++k) {
        QByteArray sector(S, '\xFF');
        for (qint64 slot = 0; slot < perDifat && listed < fatCount; ++slot, ++listed)
            putU32(sector, slot * 4, file.fatSectors[listed]);
        putU32(sector, S - 4, k + 1 < difatCount ? file.difatSectors[k + 1] : _endOfChain);
        body.append(sector);
    }

    QByteArray header(S, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::memcpy(header.data(), signature, 8);
    putU16(header, 24, 0x3E);
    putU16(header, 26, options.sectorShift == 12 ? 4 : 3);
    putU16(header, 28, 0xFFFE);
    putU16(header, 30, quint16(options.sectorShift));
    putU16(header, 32, 6);
    putU32(header, 40, options.sectorShift == 12 ? quint32(_ceilDiv(directory.size(), S)) : 0);
    putU32(header, 44, quint32(fatCount));
    putU32(header, 48, file.directoryStart);
    putU32(header, 56, options.miniCutoff);
    putU32(header, 60, miniFat.isEmpty() ? _endOfChain : file.miniFatStart);
    putU32(header, 64, quint32(_ceilDiv(miniFatBytes.size(), S)));
    putU32(header, 68, difatCount > 0 ? file.difatSectors[0] : _endOfChain);
    putU32(header, 72, quint32(difatCount));
    for (int k = 0; k < 109; ++k)
        putU32(header, 76 + 4 * k, k < std::min<qint64>(fatCount, options.headerDifatEntries) ? file.fatSectors[k] : _freeSect);

    file.bytes = header + body;
    file.streamStarts = starts;
    file.inMiniStream = inMini;
    return file;
}

} // namespace WorkbookBytes
