#include "ole2/ole2_reader.h"

#include "little_endian.h"
#include "xls_error.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace LittleEndian;

namespace {

constexpr char _signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
constexpr qint64 _headerDifatOffset = 76;
constexpr int _headerDifatCount = 109;
constexpr quint16 _littleEndianMark = 0xFFFE;

bool _endsChain(quint32 sector)
{
    return sector == Ole2Reader::endOfChain || sector == Ole2Reader::freeSect;
}

qint64 _sizeOfShift(quint16 shift)
{
    return shift > 62 ? 0 : (qint64(1) << shift);
}

QString _typeName(DirectoryEntryType type)
{
    switch (type) {
    case DirectoryEntryType::empty: return u"empty"_s;
    case DirectoryEntryType::storage: return u"storage"_s;
    case DirectoryEntryType::stream: return u"stream"_s;
    case DirectoryEntryType::rootStorage: return u"rootStorage"_s;
    case DirectoryEntryType::unknown: break;
    }
    return u"unknown"_s;
}

void _appendEntries(QList<quint32> &table, QByteArrayView sector)
{
    for (qint64 at = 0; at + 4 <= sector.size(); at += 4)
        table.append(u32Unchecked(sector, at));
}

} // namespace

QString DirectoryEntry::toString() const
{
    return u"DirectoryEntry(name: "_s + name + u", type: DirectoryEntryType."_s + _typeName(type)
        + u", size: "_s + QString::number(size) + u")"_s;
}

DirectoryEntry DirectoryEntry::_parse(QByteArrayView entry)
{
    DirectoryEntry result;
    // The length counts bytes with the closing zero; a length beyond the 64-byte field reads the
    // whole field as the name.
    const qint64 nameBytes = u16Checked(entry, 64);
    const qint64 units = nameBytes > 64 ? 32 : nameBytes < 2 ? 0 : (nameBytes - 2) / 2;
    for (qint64 i = 0; i < units; ++i) {
        const quint16 unit = u16Unchecked(entry, i * 2);
        if (unit != 0)
            result.name.append(QChar(unit));
    }
    switch (u8Checked(entry, 66)) {
    case 0: result.type = DirectoryEntryType::empty; break;
    case 1: result.type = DirectoryEntryType::storage; break;
    case 2: result.type = DirectoryEntryType::stream; break;
    case 5: result.type = DirectoryEntryType::rootStorage; break;
    default: result.type = DirectoryEntryType::unknown; break;
    }
    result.startSector = u32Checked(entry, 116);
    result.size = u32Checked(entry, 120);
    return result;
}

void Ole2Reader::openBytes(QByteArray data)
{
    *this = Ole2Reader();
    _data = std::move(data);
    _parseHeader();
    _buildFat();
    _buildMiniFat();
    _parseDirectory();
    _buildMiniStream();
}

void Ole2Reader::_parseHeader()
{
    if (_data.size() < qint64(sizeof _signature) || std::memcmp(_data.constData(), _signature, sizeof _signature) != 0)
        throw XlsFormatError(u"Not a valid OLE2 compound document"_s);

    const QByteArrayView header(_data);
    u16Checked(header, 24); // minor version
    u16Checked(header, 26); // major version
    const quint16 byteOrder = u16Checked(header, 28);
    if (byteOrder != _littleEndianMark)
        throw XlsFormatError(u"Unsupported byte order: "_s + QString::number(byteOrder));
    _sectorSize = _sizeOfShift(u16Checked(header, 30));
    _miniSectorSize = _sizeOfShift(u16Checked(header, 32));
    // Only the two sizes the format defines: anything else would make every offset below suspect.
    if (_sectorSize != 512 && _sectorSize != 4096)
        throw XlsFormatError(u"Unsupported sector size: "_s + QString::number(_sectorSize));
    if (_miniSectorSize != 64)
        throw XlsFormatError(u"Unsupported mini sector size: "_s + QString::number(_miniSectorSize));
    _firstDirectorySector = u32Checked(header, 48);
    _miniStreamCutoffSize = u32Checked(header, 56);
    _firstMiniFatSector = u32Checked(header, 60);
    _firstDifatSector = u32Checked(header, 68);
    _difatSectorCount = u32Checked(header, 72);

    const qint64 afterHeader = _data.size() - _sectorSize;
    _fileSectorCount = afterHeader > 0 ? (afterHeader + _sectorSize - 1) / _sectorSize : 0;
    _zeroSector = QByteArray(_sectorSize, '\0');
    _zeroMiniSector = QByteArray(_miniSectorSize, '\0');
}

QByteArrayView Ole2Reader::_sector(quint32 n) const
{
    const qint64 start = (qint64(n) + 1) * _sectorSize;
    if (!fits(_data, start, _sectorSize))
        return _zeroSector;
    return QByteArrayView(_data).sliced(start, _sectorSize);
}

QByteArrayView Ole2Reader::_miniSector(quint32 n) const
{
    const qint64 start = qint64(n) * _miniSectorSize;
    if (!fits(_miniStream, start, _miniSectorSize))
        return _zeroMiniSector;
    return QByteArrayView(_miniStream).sliced(start, _miniSectorSize);
}

qint64 Ole2Reader::_sectorChainBound() const
{
    return std::min<qint64>(_fat.size(), _fileSectorCount);
}

void Ole2Reader::_buildFat()
{
    const QByteArrayView header(_data);
    QList<quint32> fatSectors;
    // A file cannot hold more FAT sectors than sectors; more listed ones would only inflate the table.
    const auto addFatSector = [&](quint32 sector) {
        if (!_endsChain(sector) && fatSectors.size() < _fileSectorCount)
            fatSectors.append(sector);
    };
    for (int i = 0; i < _headerDifatCount; ++i)
        addFatSector(u32Checked(header, _headerDifatOffset + 4 * i));

    if (_difatSectorCount > 0) {
        const qint64 bound = std::min<qint64>(_difatSectorCount, _fileSectorCount);
        const qint64 perSector = _sectorSize / 4;
        quint32 current = _firstDifatSector;
        for (qint64 followed = 0; followed < bound && !_endsChain(current); ++followed) {
            const QByteArrayView sector = _sector(current);
            for (qint64 i = 0; i < perSector - 1; ++i)
                addFatSector(u32Unchecked(sector, 4 * i));
            current = u32Unchecked(sector, 4 * (perSector - 1));
        }
    }

    _fat.reserve(fatSectors.size() * (_sectorSize / 4));
    for (quint32 sector : std::as_const(fatSectors))
        _appendEntries(_fat, _sector(sector));
}

void Ole2Reader::_buildMiniFat()
{
    if (_firstMiniFatSector == endOfChain)
        return;
    _appendEntries(_miniFat, readStream(_firstMiniFatSector));
}

void Ole2Reader::_parseDirectory()
{
    if (_firstDirectorySector == endOfChain)
        return;
    const QByteArray bytes = readStream(_firstDirectorySector);
    const QByteArrayView view(bytes);
    for (qint64 at = 0; at + DirectoryEntry::byteSize <= view.size(); at += DirectoryEntry::byteSize) {
        DirectoryEntry entry = DirectoryEntry::_parse(view.sliced(at, DirectoryEntry::byteSize));
        if (entry.type != DirectoryEntryType::empty)
            _directory.append(std::move(entry));
    }
}

void Ole2Reader::_buildMiniStream()
{
    if (_directory.isEmpty())
        return;
    const auto root = std::find_if(_directory.cbegin(), _directory.cend(), [](const DirectoryEntry &entry) {
        return entry.type == DirectoryEntryType::rootStorage;
    });
    const DirectoryEntry &entry = root != _directory.cend() ? *root : _directory.first();
    if (entry.startSector != endOfChain && entry.size > 0)
        _miniStream = readStream(entry.startSector, entry.size);
}

std::optional<DirectoryEntry> Ole2Reader::findEntry(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const DirectoryEntry &entry : _directory) {
        if (entry.name.toLower() == wanted)
            return entry;
    }
    return std::nullopt;
}

QByteArray Ole2Reader::readEntry(const DirectoryEntry &entry) const
{
    if (entry.size < _miniStreamCutoffSize && entry.type != DirectoryEntryType::rootStorage && !_miniStream.isEmpty())
        return readMiniStream(entry.startSector, entry.size);
    return readStream(entry.startSector, entry.size);
}

QByteArray Ole2Reader::readStream(quint32 startSector, std::optional<qint64> expectedSize) const
{
    if (expectedSize && *expectedSize < 0)
        throw XlsArgumentError(u"Invalid stream size: "_s + QString::number(*expectedSize));
    QByteArray result;
    if (_endsChain(startSector))
        return result;

    // Chains are bounded by the table and by the file, so a loop ends and a tiny file
    // cannot claim gigabytes of zero sectors.
    const qint64 bound = _sectorChainBound();
    quint32 current = startSector;
    for (qint64 links = 0;; ++links) {
        if (expectedSize && result.size() >= *expectedSize)
            break;
        result.append(_sector(current));
        if (qint64(current) >= _fat.size() || links >= bound)
            break;
        current = _fat.at(current);
        if (_endsChain(current))
            break;
    }
    if (expectedSize && result.size() > *expectedSize)
        result.truncate(*expectedSize);
    return result;
}

QByteArray Ole2Reader::readMiniStream(quint32 startSector, qint64 size) const
{
    if (size < 0)
        throw XlsArgumentError(u"Invalid stream size: "_s + QString::number(size));
    QByteArray result;
    if (_endsChain(startSector))
        return result;

    const qint64 miniSectorsInStream = (_miniStream.size() + _miniSectorSize - 1) / _miniSectorSize;
    const qint64 bound = std::min<qint64>(_miniFat.size(), miniSectorsInStream);
    quint32 current = startSector;
    for (qint64 links = 0; result.size() < size; ++links) {
        result.append(_miniSector(current));
        if (qint64(current) >= _miniFat.size() || links >= bound)
            break;
        current = _miniFat.at(current);
        if (_endsChain(current))
            break;
    }
    if (result.size() > size)
        result.truncate(size);
    return result;
}
