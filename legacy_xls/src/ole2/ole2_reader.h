#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

enum class DirectoryEntryType { empty, storage, stream, rootStorage, unknown };

// One 128-byte entry of the compound file's directory; the tree links are not kept.
class DirectoryEntry
{
public:
    static constexpr qint64 byteSize = 128;

    QString name;
    DirectoryEntryType type = DirectoryEntryType::empty;
    quint32 startSector = 0;
    quint32 size = 0;

    QString toString() const;
    bool operator==(const DirectoryEntry &) const = default;

    // `entry` must hold at least byteSize bytes.
    static DirectoryEntry _parse(QByteArrayView entry);
};

// Reads a compound file (MS-CFB) held in memory and hands out the bytes of its streams.
class Ole2Reader
{
public:
    static constexpr quint32 endOfChain = 0xFFFFFFFEu;
    static constexpr quint32 freeSect = 0xFFFFFFFFu;

    // Parses the header, FAT, mini FAT, directory and mini stream. Throws XlsFormatError or XlsRangeError.
    void openBytes(QByteArray data);

    std::optional<DirectoryEntry> findEntry(const QString &name) const;
    QByteArray readEntry(const DirectoryEntry &entry) const;
    QByteArray readStream(quint32 startSector, std::optional<qint64> expectedSize = std::nullopt) const;
    QByteArray readMiniStream(quint32 startSector, qint64 size) const;

    const QList<DirectoryEntry> &directory() const { return _directory; }
    qint64 sectorSize() const { return _sectorSize; }
    qint64 miniSectorSize() const { return _miniSectorSize; }
    quint32 miniStreamCutoffSize() const { return _miniStreamCutoffSize; }
    const QList<quint32> &fat() const { return _fat; }
    const QList<quint32> &miniFat() const { return _miniFat; }
    const QByteArray &miniStream() const { return _miniStream; }

private:
    void _parseHeader();
    void _buildFat();
    void _buildMiniFat();
    void _parseDirectory();
    void _buildMiniStream();

    // A view of sector n, or of zeros when the sector does not lie wholly inside the file.
    QByteArrayView _sector(quint32 n) const;
    QByteArrayView _miniSector(quint32 n) const;
    // How many links a chain over the FAT may follow: a valid chain visits each sector of the file once.
    qint64 _sectorChainBound() const;

    QByteArray _data;
    qint64 _sectorSize = 0;
    qint64 _miniSectorSize = 0;
    quint32 _firstDirectorySector = endOfChain;
    quint32 _miniStreamCutoffSize = 0;
    quint32 _firstMiniFatSector = endOfChain;
    quint32 _firstDifatSector = endOfChain;
    quint32 _difatSectorCount = 0;
    qint64 _fileSectorCount = 0;
    QList<quint32> _fat;
    QList<quint32> _miniFat;
    QList<DirectoryEntry> _directory;
    QByteArray _miniStream;
    QByteArray _zeroSector;
    QByteArray _zeroMiniSector;
};
