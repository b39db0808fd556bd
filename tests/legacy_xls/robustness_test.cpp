// Damaged workbooks: a bounded, deterministic set of truncated and mutated variants of the
// fixtures. Each must either open and read or fail with the reader's own errors.

#include "ole2/ole2_reader.h"
#include "fixture_file.h"
#include "workbook_bytes.h"
#include "xls_reader_base.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace WorkbookBytes;

namespace {

// splitmix64: the same variants on every run.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    qint64 below(qint64 bound) { return bound <= 0 ? 0 : qint64(next() % quint64(bound)); }

private:
    quint64 m_state;
};

constexpr quint32 interesting32[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x1000, 0x7FFF, 0xFFFF, 0x10000,
                                     0x7FFFFFFF, 0x80000000u, 0xFFFFFFFAu, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};

QByteArray mutate(QByteArray bytes, Random &random, qint64 focusStart, qint64 focusSize)
{
    if (bytes.isEmpty())
        return bytes;
    const int edits = 1 + int(random.below(4));
    for (int e = 0; e < edits; ++e) {
        // Half of the edits land in the focus (header and tables, or the records), the rest anywhere.
        const bool focused = focusSize > 0 && random.below(2) == 0;
        const qint64 at = focused ? focusStart + random.below(focusSize) : random.below(bytes.size());
        if (at >= bytes.size())
            continue;
        switch (random.below(4)) {
        case 0:
            bytes[at] = char(random.next());
            break;
        case 1:
            bytes[at] = char(bytes[at] ^ (1 << random.below(8)));
            break;
        case 2:
            if (at + 4 <= bytes.size())
                putU32(bytes, at - at % 2, interesting32[random.below(std::size(interesting32))]);
            break;
        default:
            if (at + 2 <= bytes.size())
                putU16(bytes, at, quint16(interesting32[random.below(std::size(interesting32))]));
            break;
        }
    }
    return bytes;
}

struct Outcome
{
    int opened = 0;
    int refused = 0;
};

// Opens and reads every sheet; any exception other than the reader's own fails the test.
void readFully(const QByteArray &bytes, Outcome &outcome, const std::string &what)
{
    try {
        const XlsReader reader = XlsReader::fromBytes(bytes);
        const QStringList names = reader.sheetNames();
        ASSERT_EQ(names.size(), reader.sheetCount()) << what;
        for (int i = 0; i < reader.sheetCount(); ++i) {
            const XlsSheet sheet = reader.sheet(i);
            ASSERT_LE(sheet.lastRow, XlsSheet::maxRows) << what;
            ASSERT_LE(sheet.lastCol, XlsSheet::maxCols) << what;
            for (const auto &row : sheet.cells) {
                for (const XlsCell &cell : row)
                    (void)cell.valueText();
            }
        }
        ++outcome.opened;
    } catch (const XlsFormatError &) {
        ++outcome.refused;
    } catch (const XlsRangeError &) {
        ++outcome.refused;
    } catch (const std::exception &e) {
        FAIL() << what << ": unexpected " << e.what();
    }
}

QByteArray workbookStreamOf(const QByteArray &file)
{
    Ole2Reader reader;
    reader.openBytes(file);
    return reader.readEntry(*reader.findEntry(u"Workbook"_s));
}

struct Input
{
    QString label;
    QByteArray bytes;
};

QList<Input> inputs()
{
    QList<Input> list;
    for (const QString &name : {u"libreoffice_cells.xls"_s, u"libreoffice_one_cell.xls"_s, u"xlwt_cells.xls"_s,
                                u"libreoffice_many_strings.xls"_s})
        list.append({name, legacyFixture(name)});
    CompoundFileOptions big;
    big.sectorShift = 12;
    big.headerDifatEntries = 0;
    big.difatEntriesPerSector = 1;
    list.append({u"sectors4096WithDifat"_s, compoundFile({{u"Workbook"_s, workbookStreamOf(legacyFixture(u"libreoffice_cells.xls"_s))}}, big).bytes});
    return list;
}

} // namespace

TEST(DamagedWorkbooks, TruncatedFilesOpenOrFailWithTheReadersErrors)
{
    for (const Input &input : inputs()) {
        ASSERT_FALSE(input.bytes.isEmpty()) << input.label.toStdString();
        Outcome outcome;
        const qint64 size = input.bytes.size();
        QList<qint64> cuts = {0, 7, 8, 29, 30, 75, 76, 511, 512, 513, 4095, 4096, 4097};
        for (int k = 1; k < 120; ++k)
            cuts.append(size * k / 120);
        for (qint64 cut : cuts) {
            if (cut <= size)
                readFully(input.bytes.left(cut), outcome, input.label.toStdString() + " cut at " + std::to_string(cut));
        }
        EXPECT_GT(outcome.refused, 0) << input.label.toStdString();
    }
}

TEST(DamagedWorkbooks, MutatedFilesOpenOrFailWithTheReadersErrors)
{
    Random random(20240901);
    for (const Input &input : inputs()) {
        Outcome outcome;
        // Focus on the header, where the tables are addressed from.
        for (int variant = 0; variant < 500; ++variant) {
            const QByteArray bytes = mutate(input.bytes, random, 0, 512);
            readFully(bytes, outcome, input.label.toStdString() + " variant " + std::to_string(variant));
        }
        EXPECT_GT(outcome.opened, 0) << input.label.toStdString();
    }
}

TEST(DamagedWorkbooks, MutatedRecordsOpenOrFailWithTheReadersErrors)
{
    // Damage inside the workbook stream itself, in an intact container.
    Random random(7701234567ull);
    for (const QString &name : {u"libreoffice_cells.xls"_s, u"xlwt_cells.xls"_s, u"libreoffice_many_strings.xls"_s}) {
        const QByteArray stream = workbookStreamOf(legacyFixture(name));
        Outcome outcome;
        for (int variant = 0; variant < 400; ++variant) {
            QByteArray damaged = mutate(stream, random, 0, std::min<qint64>(stream.size(), 2048));
            if (variant % 5 == 0)
                damaged.truncate(random.below(damaged.size() + 1));
            readFully(compoundFile({{u"Workbook"_s, damaged}}).bytes, outcome,
                      name.toStdString() + " record variant " + std::to_string(variant));
        }
        EXPECT_GT(outcome.opened, 0) << name.toStdString();
    }
}
