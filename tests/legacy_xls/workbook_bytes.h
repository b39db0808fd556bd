#pragma once

// Builders of the bytes of hand-made workbooks: BIFF records and compound files laid out by hand,
// for what real writers never produce (other sector sizes, DIFAT chains, broken chains).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace WorkbookBytes {

QByteArray u16(quint16 value);
QByteArray u32(quint32 value);
QByteArray f64(double value);
void putU32(QByteArray &bytes, qint64 offset, quint32 value);
void putU16(QByteArray &bytes, qint64 offset, quint16 value);

// A record: type, length and data.
QByteArray record(quint16 type, const QByteArray &data);
QByteArray bof();
QByteArray eof();
QByteArray boundSheet(quint32 position, const QString &name, quint8 visibility = 0, quint8 sheetType = 0);
QByteArray dimensions(quint32 firstRow, quint32 lastRow, quint16 firstCol, quint16 lastCol);
QByteArray number(quint16 row, quint16 col, double value);
QByteArray rk(quint16 row, quint16 col, quint32 rkValue);
QByteArray label(quint16 row, quint16 col, const QString &text);
QByteArray labelSst(quint16 row, quint16 col, quint32 index);
QByteArray blank(quint16 row, quint16 col);
QByteArray boolErr(quint16 row, quint16 col, quint8 value, quint8 isError);
// The cached result's 8 bytes and zeroed flags, chain and expression.
QByteArray formula(quint16 row, quint16 col, const QByteArray &result);
QByteArray formulaNumber(quint16 row, quint16 col, double value);
QByteArray formulaSpecial(quint16 row, quint16 col, quint8 kind, quint8 value = 0);
QByteArray stringRecord(const QString &text);
// A BIFF8 unicode string: count, option byte (16-bit when the text needs it) and characters.
QByteArray unicodeString(const QString &text, bool forceWide = false);
// One SST record holding the strings, 16-bit where needed.
QByteArray sst(const QStringList &strings);

struct Sheet
{
    QString name;
    QByteArray records; // between the sheet's BOF and EOF
    quint8 visibility = 0;
    quint8 sheetType = 0;
};

// A workbook stream: globals (BOF, a BOUNDSHEET per sheet, `globals`, EOF) and the sheets,
// with every BOUNDSHEET pointing at its sheet's BOF.
QByteArray workbookStream(const QList<Sheet> &sheets, const QByteArray &globals = {});

struct Stream
{
    QString name;
    QByteArray data;
};

struct CompoundFileOptions
{
    int sectorShift = 9;
    // Streams below this size go into the mini stream (unless `noMiniStream`).
    quint32 miniCutoff = 4096;
    bool noMiniStream = false;
    // FAT sector numbers listed in the header; the rest go into DIFAT sectors.
    int headerDifatEntries = 109;
    // FAT sector numbers per DIFAT sector (fewer than it holds makes longer DIFAT chains).
    int difatEntriesPerSector = 0x7FFFFFFF;
};

struct CompoundFile
{
    QByteArray bytes;
    qint64 sectorSize = 0;
    QList<quint32> streamStarts;  // first sector (or mini sector) of each stream, in order
    QList<bool> inMiniStream;
    QList<quint32> fatSectors;
    QList<quint32> difatSectors;
    quint32 directoryStart = 0;
    quint32 miniFatStart = 0;
    quint32 miniStreamStart = 0;

    qint64 sectorOffset(quint32 sector) const { return (qint64(sector) + 1) * sectorSize; }
    // Byte offset of the FAT entry of a sector.
    qint64 fatEntryOffset(quint32 sector) const;
    // Byte offset of directory entry `index` (0 is the root); the directory is one chain in order.
    qint64 directoryEntryOffset(int index) const;
};

CompoundFile compoundFile(const QList<Stream> &streams, const CompoundFileOptions &options = {});

} // namespace WorkbookBytes
