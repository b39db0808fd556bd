#include "ole2/ole2_reader.h"
#include "workbook_bytes.h"
#include "xls_error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace WorkbookBytes;

namespace {

QByteArray pattern(qint64 size, int seed = 7)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed + i / 251) & 0xFF);
    return bytes;
}

Ole2Reader opened(const QByteArray &bytes)
{
    Ole2Reader reader;
    reader.openBytes(bytes);
    return reader;
}

QByteArray readNamed(const Ole2Reader &reader, const QString &name)
{
    const std::optional<DirectoryEntry> entry = reader.findEntry(name);
    if (!entry)
        return "<missing>";
    return reader.readEntry(*entry);
}

} // namespace

// ---------------------------------------------------------------- sector addressing

struct SectorCase
{
    const char *label;
    int sectorShift;
    qint64 streamSize;
    bool expectMini;
};

void PrintTo(const SectorCase &c, std::ostream *os)
{
    *os << c.label;
}

class CompoundFileSectors : public ::testing::TestWithParam<SectorCase> {};

TEST_P(CompoundFileSectors, GivesBackTheStreamFromItsSectorsOrMiniSectors)
{
    const SectorCase &c = GetParam();
    CompoundFileOptions options;
    options.sectorShift = c.sectorShift;
    const QByteArray data = pattern(c.streamSize);
    const CompoundFile file = compoundFile({{u"Workbook"_s, data}, {u"Other"_s, pattern(100, 3)}}, options);

    const Ole2Reader reader = opened(file.bytes);
    EXPECT_EQ(reader.sectorSize(), qint64(1) << c.sectorShift);
    EXPECT_EQ(readNamed(reader, u"Workbook"_s), data);
    EXPECT_EQ(readNamed(reader, u"Other"_s), pattern(100, 3));
    EXPECT_EQ(file.inMiniStream[0], c.expectMini);
    // Sector 0 begins right after the header's sector, whatever the sector size.
    EXPECT_EQ(reader.readStream(0, reader.sectorSize()), file.bytes.mid(reader.sectorSize(), reader.sectorSize()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompoundFileSectors, ::testing::Values(
    SectorCase{"sectors512", 9, 5000, false},
    SectorCase{"sectors4096", 12, 20000, false},
    SectorCase{"sectors512MiniStream", 9, 300, true},
    SectorCase{"sectors4096MiniStream", 12, 300, true},
    SectorCase{"justBelowCutoff", 9, 4095, true},
    SectorCase{"atCutoff", 9, 4096, false}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- header

enum class ErrorKind { format, range };

struct HeaderCase
{
    const char *label;
    std::function<void(QByteArray &)> damage;
    ErrorKind kind;
    QString message; // empty: the byte access's own text
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.label;
}

class CompoundFileHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CompoundFileHeader, RefusesAHeaderItCannotRead)
{
    const HeaderCase &c = GetParam();
    QByteArray bytes = compoundFile({{u"Workbook"_s, pattern(5000)}}).bytes;
    c.damage(bytes);
    try {
        opened(bytes);
        FAIL() << "opened";
    } catch (const XlsFormatError &e) {
        EXPECT_EQ(c.kind, ErrorKind::format) << e.message().toStdString();
        EXPECT_EQ(e.message(), c.message);
    } catch (const XlsRangeError &e) {
        EXPECT_EQ(c.kind, ErrorKind::range) << e.message().toStdString();
        EXPECT_FALSE(e.message().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, CompoundFileHeader, ::testing::Values(
    HeaderCase{"wrongSignature", [](QByteArray &b) { b[7] = 0; }, ErrorKind::format, u"Not a valid OLE2 compound document"_s},
    HeaderCase{"shorterThanSignature", [](QByteArray &b) { b.truncate(5); }, ErrorKind::format, u"Not a valid OLE2 compound document"_s},
    HeaderCase{"empty", [](QByteArray &b) { b.clear(); }, ErrorKind::format, u"Not a valid OLE2 compound document"_s},
    HeaderCase{"bigEndianMark", [](QByteArray &b) { putU16(b, 28, 0xFEFF); }, ErrorKind::format, u"Unsupported byte order: 65279"_s},
    HeaderCase{"sectorShift10", [](QByteArray &b) { putU16(b, 30, 10); }, ErrorKind::format, u"Unsupported sector size: 1024"_s},
    HeaderCase{"sectorShift8", [](QByteArray &b) { putU16(b, 30, 8); }, ErrorKind::format, u"Unsupported sector size: 256"_s},
    HeaderCase{"sectorShiftHuge", [](QByteArray &b) { putU16(b, 30, 200); }, ErrorKind::format, u"Unsupported sector size: 0"_s},
    HeaderCase{"miniSectorShift7", [](QByteArray &b) { putU16(b, 32, 7); }, ErrorKind::format, u"Unsupported mini sector size: 128"_s},
    HeaderCase{"cutBeforeByteOrder", [](QByteArray &b) { b.truncate(29); }, ErrorKind::range, {}},
    HeaderCase{"cutInsideHeaderFields", [](QByteArray &b) { b.truncate(50); }, ErrorKind::range, {}},
    HeaderCase{"cutInsideHeaderDifat", [](QByteArray &b) { b.truncate(300); }, ErrorKind::range, {}}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- directory

TEST(CompoundFileDirectory, FindsAnEntryByItsNameInAnyLetterCase)
{
    const Ole2Reader reader = opened(compoundFile({{u"WORKBOOK"_s, pattern(10)}, {u"Workbook"_s, pattern(20)}}).bytes);
    const std::optional<DirectoryEntry> found = reader.findEntry(u"Workbook"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, u"WORKBOOK"_s); // the first in file order
    EXPECT_EQ(found->size, 10u);
    EXPECT_FALSE(reader.findEntry(u"Book"_s));
    ASSERT_EQ(reader.directory().size(), 3);
    EXPECT_EQ(reader.directory().first().type, DirectoryEntryType::rootStorage);
}

struct EntryCase
{
    const char *label;
    QString storedName;
    int nameLength;
    quint8 type;
    QString name;
    QString text;
};

void PrintTo(const EntryCase &c, std::ostream *os)
{
    *os << c.label;
}

class CompoundFileEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(CompoundFileEntry, ParsesNameTypeAndSize)
{
    const EntryCase &c = GetParam();
    QByteArray bytes(128, '\0');
    for (int i = 0; i < c.storedName.size(); ++i)
        putU16(bytes, 2 * i, c.storedName[i].unicode());
    putU16(bytes, 64, quint16(c.nameLength));
    bytes[66] = char(c.type);
    putU32(bytes, 116, 3);
    putU32(bytes, 120, 4242);
    const DirectoryEntry entry = DirectoryEntry::_parse(bytes);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.startSector, 3u);
    EXPECT_EQ(entry.size, 4242u);
    EXPECT_EQ(entry.toString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Entries, CompoundFileEntry, ::testing::Values(
    EntryCase{"stream", u"Workbook"_s, 18, 2, u"Workbook"_s, u"DirectoryEntry(name: Workbook, type: DirectoryEntryType.stream, size: 4242)"_s},
    EntryCase{"lengthZero", u"Workbook"_s, 0, 1, u""_s, u"DirectoryEntry(name: , type: DirectoryEntryType.storage, size: 4242)"_s},
    EntryCase{"lengthOne", u"Workbook"_s, 1, 5, u""_s, u"DirectoryEntry(name: , type: DirectoryEntryType.rootStorage, size: 4242)"_s},
    EntryCase{"shorterThanStored", u"Workbook"_s, 10, 2, u"Work"_s, u"DirectoryEntry(name: Work, type: DirectoryEntryType.stream, size: 4242)"_s},
    EntryCase{"zeroUnitsLeftOut", u"\x05Sum\0mary"_s, 20, 2, u"\x05Summary"_s, u"DirectoryEntry(name: \x05Summary, type: DirectoryEntryType.stream, size: 4242)"_s},
    EntryCase{"lengthBeyondField", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"_s, 500, 7, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"_s,
              u"DirectoryEntry(name: ABCDEFGHIJKLMNOPQRSTUVWXYZ012345, type: DirectoryEntryType.unknown, size: 4242)"_s}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- stream sizes

TEST(CompoundFileStreams, AStreamOfSizeZeroGivesNoBytes)
{
    const Ole2Reader reader = opened(compoundFile({{u"Empty"_s, {}}, {u"Small"_s, pattern(70)}}).bytes);
    EXPECT_EQ(readNamed(reader, u"Empty"_s), QByteArray());
    EXPECT_EQ(readNamed(reader, u"Small"_s), pattern(70));
}

TEST(CompoundFileStreams, ASmallStreamIsReadFromRegularSectorsWhenTheRootHasNoMiniStream)
{
    CompoundFileOptions options;
    options.noMiniStream = true;
    const Ole2Reader reader = opened(compoundFile({{u"Workbook"_s, pattern(700)}}, options).bytes);
    EXPECT_TRUE(reader.miniStream().isEmpty());
    EXPECT_EQ(readNamed(reader, u"Workbook"_s), pattern(700));
}

TEST(CompoundFileStreams, AChainLongerThanTheSizeIsCutAndAShorterOneReturnedShort)
{
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}});
    const qint64 sizeField = file.directoryEntryOffset(1) + 120;

    putU32(file.bytes, sizeField, 4500);
    EXPECT_EQ(readNamed(opened(file.bytes), u"Workbook"_s), pattern(4500));

    putU32(file.bytes, sizeField, 9000); // the chain holds 10 sectors of 512 bytes
    const QByteArray longer = readNamed(opened(file.bytes), u"Workbook"_s);
    EXPECT_EQ(longer.size(), 5120);
    EXPECT_EQ(longer.left(5000), pattern(5000));
}

TEST(CompoundFileStreams, ASectorOutsideTheFileReadsAsZeros)
{
    const Ole2Reader reader = opened(compoundFile({{u"Workbook"_s, pattern(5000)}}).bytes);
    EXPECT_EQ(reader.readStream(100000, 100), QByteArray(100, '\0'));
    EXPECT_EQ(reader.readStream(Ole2Reader::endOfChain), QByteArray());
    EXPECT_EQ(reader.readStream(Ole2Reader::freeSect), QByteArray());
    EXPECT_THROW(reader.readMiniStream(0, -1), XlsArgumentError);
}

// ---------------------------------------------------------------- DIFAT

struct DifatCase
{
    const char *label;
    int sectorShift;
    int headerDifatEntries;
    int perDifatSector;
    qint64 streamSize;
    int expectedDifatSectors;
};

void PrintTo(const DifatCase &c, std::ostream *os)
{
    *os << c.label;
}

class CompoundFileDifat : public ::testing::TestWithParam<DifatCase> {};

TEST_P(CompoundFileDifat, FindsFatSectorsListedInDifatSectors)
{
    const DifatCase &c = GetParam();
    CompoundFileOptions options;
    options.sectorShift = c.sectorShift;
    options.headerDifatEntries = c.headerDifatEntries;
    options.difatEntriesPerSector = c.perDifatSector;
    const CompoundFile file = compoundFile({{u"Workbook"_s, pattern(c.streamSize)}}, options);
    ASSERT_EQ(file.difatSectors.size(), c.expectedDifatSectors);
    EXPECT_EQ(readNamed(opened(file.bytes), u"Workbook"_s), pattern(c.streamSize));
}

INSTANTIATE_TEST_SUITE_P(Chains, CompoundFileDifat, ::testing::Values(
    DifatCase{"oneDifatSector", 9, 0, 127, 20000, 1},
    DifatCase{"chainOfDifatSectors", 9, 0, 1, 100000, 2},
    DifatCase{"headerAndDifat", 9, 1, 1, 100000, 1},
    DifatCase{"sectors4096", 12, 0, 1, 20000, 1}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- cycles and forged tables

TEST(CompoundFileChains, AFatChainThatLoopsBackEnds)
{
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}});
    const quint32 first = file.streamStarts[0];
    putU32(file.bytes, file.fatEntryOffset(first + 9), first); // the last sector links to the first
    const Ole2Reader reader = opened(file.bytes);
    EXPECT_EQ(readNamed(reader, u"Workbook"_s).left(5000), pattern(5000));
    const QByteArray unbounded = reader.readStream(first);
    EXPECT_GT(unbounded.size(), 0);
    EXPECT_LE(unbounded.size(), file.bytes.size() + reader.sectorSize());
}

TEST(CompoundFileChains, ADirectoryChainThatLoopsBackEnds)
{
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}});
    putU32(file.bytes, file.fatEntryOffset(file.directoryStart), file.directoryStart);
    const Ole2Reader reader = opened(file.bytes);
    EXPECT_EQ(readNamed(reader, u"Workbook"_s), pattern(5000));
}

TEST(CompoundFileChains, AMiniFatChainThatLoopsBackEnds)
{
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(200)}});
    ASSERT_TRUE(file.inMiniStream[0]);
    const quint32 first = file.streamStarts[0];
    putU32(file.bytes, file.sectorOffset(file.miniFatStart) + 4 * (first + 3), first);
    putU32(file.bytes, file.directoryEntryOffset(1) + 120, 4000); // asks for more than the loop holds
    const QByteArray read = readNamed(opened(file.bytes), u"Workbook"_s);
    EXPECT_EQ(read.left(200), pattern(200));
    EXPECT_LE(read.size(), 4000);
}

TEST(CompoundFileChains, ADifatChainThatLoopsBackEnds)
{
    CompoundFileOptions options;
    options.headerDifatEntries = 0;
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}}, options);
    ASSERT_EQ(file.difatSectors.size(), 1);
    putU32(file.bytes, file.sectorOffset(file.difatSectors[0]) + 508, file.difatSectors[0]);
    putU32(file.bytes, 72, 0xFFFFFFF0u); // and claims billions of DIFAT sectors
    EXPECT_EQ(readNamed(opened(file.bytes), u"Workbook"_s), pattern(5000));
}

TEST(CompoundFileChains, TablesNeverOutgrowTheFile)
{
    // A header listing 109 FAT sectors far outside a small file, a huge DIFAT count, and
    // a stream that claims 4 GiB.
    CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}});
    for (int k = 1; k < 109; ++k)
        putU32(file.bytes, 76 + 4 * k, 0x00100000u + k);
    putU32(file.bytes, 68, 0x00200000u);
    putU32(file.bytes, 72, 0xFFFFFFF0u);
    putU32(file.bytes, file.directoryEntryOffset(1) + 120, 0xFFFFFFF0u);
    putU32(file.bytes, file.fatEntryOffset(file.streamStarts[0] + 9), file.streamStarts[0]);
    const Ole2Reader reader = opened(file.bytes);
    EXPECT_LE(reader.fat().size() * 4, file.bytes.size());
    EXPECT_LE(readNamed(reader, u"Workbook"_s).size(), file.bytes.size() + reader.sectorSize());
}

TEST(CompoundFileChains, AFileCutAfterItsHeaderHasAnEmptyDirectory)
{
    const CompoundFile file = compoundFile({{u"Workbook"_s, pattern(5000)}});
    const Ole2Reader reader = opened(file.bytes.left(512));
    EXPECT_TRUE(reader.directory().isEmpty());
    EXPECT_FALSE(reader.findEntry(u"Workbook"_s));
}
