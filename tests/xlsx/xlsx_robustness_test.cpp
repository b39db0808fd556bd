// Untrusted bytes: whatever is wrong with them ends in one XlsxError with an Arabic message, never
// in a crash, a hang or a workbook read halfway.
#include "xlsx/xlsx_error.h"
#include "xlsx_fixture.h"
#include "xlsx/xlsx_workbook.h"
#include "zip_package.h"

#include <QFile>
#include <gtest/gtest.h>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

bool hasArabic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

// The message of the XlsxError the reading throws; empty (and a failure) when it throws nothing or
// something else.
QString errorOf(const QByteArray &bytes, const XlsxWorkbook::Limits &limits = {})
{
    try {
        XlsxWorkbook::fromBytes(bytes, limits);
    } catch (const XlsxError &e) {
        // Checked here so that each message in these tests is held to it, whatever text its case
        // looks for.
        EXPECT_TRUE(hasArabic(e.message())) << e.what();
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another error: " << e.what();
        return {};
    }
    // The failure has to be recorded here: a caller that expects no particular text would take the
    // empty result for a pass.
    ADD_FAILURE() << "read without an error";
    return {};
}

// The parts come by value, so the base a test shares among its cases stays whole. The first part
// of that name gets the new data in its old place; a name not found is added at the end.
ZipPackage::Parts withPart(ZipPackage::Parts parts, const QString &name, const QByteArray &data)
{
    for (auto &part : parts) {
        if (part.first == name) {
            part.second = data;
            return parts;
        }
    }
    parts.append({name, data});
    return parts;
}

// A name that matches nothing returns the parts unchanged; an intact workbook then reads without
// an error and errorOf records the failure.
ZipPackage::Parts without(ZipPackage::Parts parts, const QString &name)
{
    parts.removeIf([&](const auto &part) { return part.first == name; });
    return parts;
}

const QByteArray oneCell = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";

TEST(XlsxRobustness, DamagedOrForeignBytesThrowTheReadersError)
{
    const QByteArray good = xlsxFixture("openpyxl_cells.xlsx");
    QByteArray badDirectory = good;
    // The central directory's entry count.
    const qsizetype end = badDirectory.lastIndexOf("PK\x05\x06");
    // Offset 10 of the end record is the low byte of the total entry count, which now claims at
    // least 127 entries; the count for this disk, at offset 8, stays as it was.
    badDirectory[end + 10] = char(0x7F);

    struct Case { const char *what; QByteArray bytes; QString expected; };
    const Case cases[] = {
        {"no bytes", QByteArray(), u"ليس مصنف Excel"_s},
        {"plain text", "اسم الطالب\nمحمد علي\n", u"ليس مصنف Excel"_s},
        {"an OLE2 (.xls) header", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'), u"ليس مصنف Excel"_s},
        {"cut in half", good.left(good.size() / 2), {}},
        {"cut before the central directory's end", good.left(good.size() - 10), {}},
        {"a central directory that does not add up", badDirectory, u"ليس مصنف Excel"_s},
    };
    for (const Case &c : cases) {
        const QString message = errorOf(c.bytes);
        // The two cut files name no expected text, which contains() accepts for any message: for
        // them only the error's type and its Arabic are checked.
        EXPECT_TRUE(message.contains(c.expected)) << c.what << ": " << message.toStdString();
    }
}

TEST(XlsxRobustness, MissingPartsAndBrokenXmlThrowNamingTheProblem)
{
    // An intact workbook with one sheet, S1, and one shared string; the cases after the first each
    // break one thing in a copy.
    const ZipPackage::Parts base = ZipPackage::workbook({oneCell}, R"(<si><t>x</t></si>)");
    // Each entity after the first holds eight of the one before, so d expands to 8 x 8 x 8 = 512
    // times "ha", 1024 characters. That is far below the 64 MiB cap on a part, so the refusal has
    // to come from the DTD itself.
    const QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "ha"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">)"
                              R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
                              R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&d;</t></si></sst>)";
    struct Case { const char *what; ZipPackage::Parts parts; QString expected; };
    // The table holds one string, so index 5 leads nowhere. 1048576 is the last row. XFD is the
    // last column, the 16384th, so the cell after it, having no reference, would be the 16385th.
    // 1e999 is beyond a double, whose largest value is about 1.8e308. The sheet without a
    // relationship is reported by its name, as it has no path.
    const Case cases[] = {
        {"a zip of something else", {{u"readme.txt"_s, "hello"}}, u"جزء مفقود من المصنف: xl/workbook.xml"_s},
        {"no sheet part", without(base, u"xl/worksheets/sheet1.xml"_s), u"جزء مفقود من المصنف: xl/worksheets/sheet1.xml"_s},
        {"no relationship for the sheet", without(base, u"xl/_rels/workbook.xml.rels"_s), u"جزء مفقود من المصنف: الورقة S1"_s},
        {"no sheets at all", withPart(base, u"xl/workbook.xml"_s, "<workbook><sheets/></workbook>"), u"لا يحتوي على أي ورقة"_s},
        {"a sheet cut short", withPart(base, u"xl/worksheets/sheet1.xml"_s, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1"),
         u"بيانات XML غير صالحة في الجزء xl/worksheets/sheet1.xml"_s},
        {"mismatched tags", withPart(base, u"xl/workbook.xml"_s, "<workbook><sheets></workbook>"), u"بيانات XML غير صالحة"_s},
        {"an empty part", withPart(base, u"xl/sharedStrings.xml"_s, ""), u"الجزء xl/sharedStrings.xml من المصنف فارغ"_s},
        {"entity expansion (a DTD)", withPart(base, u"xl/sharedStrings.xml"_s, laughs), u"DTD"_s},
        {"a shared string that is not there",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row><c t="s"><v>5</v></c></row>)")),
         u"مرجع نص غير موجود"_s},
        {"a bad cell reference",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row><c r="1A"><v>5</v></c></row>)")),
         u"مرجع خلية غير صالح \"1A\""_s},
        {"a row past the grid",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row r="1048577"><c><v>5</v></c></row>)")),
         u"رقم صف غير صالح"_s},
        {"a column past the grid",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row r="1"><c r="XFD1"><v>5</v></c><c><v>6</v></c></row>)")),
         u"عدد الأعمدة"_s},
        {"a number that is none",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row><c><v>12abc</v></c></row>)")),
         u"قيمة رقمية غير صالحة"_s},
        {"an infinite number",
         withPart(base, u"xl/worksheets/sheet1.xml"_s, ZipPackage::worksheet(R"(<row><c><v>1e999</v></c></row>)")),
         u"قيمة رقمية غير صالحة"_s},
    };
    for (const Case &c : cases) {
        const QString message = errorOf(ZipPackage::zip(c.parts));
        EXPECT_TRUE(message.contains(c.expected)) << c.what << ": " << message.toStdString();
    }
}

TEST(XlsxRobustness, APartInflatingPastTheDefaultCapIsRefusedWhateverItsHeaderDeclares)
{
    // 65 MiB of blanks in a sheet, deflated to 70 KiB; the second file's headers claim 1000 bytes.
    for (const char *name : {"oversized_part.xlsx", "oversized_part_declared_small.xlsx"}) {
        // The second file declares far less than 64 MiB, so a check of declared sizes alone would
        // let it through; the same message for both needs a count of the bytes really inflated. No
        // limits are given, so the defaults apply.
        const QString message = errorOf(xlsxFixture(name));
        EXPECT_TRUE(message.contains(u"حجم الجزء xl/worksheets/sheet1.xml من المصنف يتجاوز الحد المسموح (64 ميغابايت)"_s))
            << name << ": " << message.toStdString();
    }
}

TEST(XlsxRobustness, ASheetPartListedForMoreThanOneSheetIsRefused)
{
    // A damaged workbook whose one 1.4 MB sheet is listed 51 times: read once per listing it took seconds.
    EXPECT_TRUE(errorOf(xlsxFixture("one_sheet_listed_51_times.xlsx"))
                    .contains(u"الجزء xl/worksheets/sheet1.xml مذكور لأكثر من ورقة"_s));

    // Two relationships, one relative and one absolute, that lead to the same part.
    ZipPackage::Parts parts = ZipPackage::workbook({oneCell, oneCell});
    // A relative target starts from xl/, an absolute one from the package root, so both now lead
    // to xl/worksheets/sheet1.xml. Comparing the targets as written would miss it; they have to be
    // resolved first.
    for (auto &part : parts) {
        if (part.first == u"xl/_rels/workbook.xml.rels"_s)
            part.second.replace("Target=\"worksheets/sheet2.xml\"", "Target=\"/xl/worksheets/sheet1.xml\"");
    }
    EXPECT_TRUE(errorOf(ZipPackage::zip(parts)).contains(u"مذكور لأكثر من ورقة"_s));
}

TEST(XlsxRobustness, ScrambledDeflatedDataIsReportedAsADamagedPart)
{
    QByteArray rows;
    // The changing numbers keep the deflated sheet from shrinking too far: it must reach beyond
    // the 640 bytes touched below.
    for (int i = 1; i <= 3000; ++i)
        rows += "<row r=\"" + QByteArray::number(i) + "\"><c t=\"inlineStr\"><is><t>" + QByteArray::number(i * 7919)
                + "</t></is></c></row>";
    QByteArray bytes = ZipPackage::zip(ZipPackage::workbook({rows}));
    // Past the sheet's local header (30 bytes and its name): the middle of its deflated data.
    const qsizetype header = bytes.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(header, 0);
    // The name takes 24 bytes, so the damage starts 576 bytes after it. XOR with a value other
    // than zero changes each of the 40 bytes, while headers and directory stay intact: the archive
    // opens and only this part fails.
    for (qsizetype i = header + 600; i < header + 640; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    const QString message = errorOf(bytes);
    EXPECT_TRUE(message.contains(u"الجزء xl/worksheets/sheet1.xml من المصنف تالف"_s)) << message.toStdString();
}

TEST(XlsxRobustness, LimitsOnPartsTotalsCellsAndSheetsAreEnforced)
{
    // 939 bytes before the sheet's own XML is put around them: one is over the 512-byte cap, and
    // three (2817) are over the 2500-byte total with each part still under the default cap.
    const QByteArray padded = QByteArray(900, ' ') + oneCell;
    struct Case
    {
        const char *what;
        ZipPackage::Parts parts;
        std::function<void(XlsxWorkbook::Limits &)> limit;
        QString expected;
    };
    // The grid a cell stretches is counted, not the cells written: XFD1 alone takes 16384 columns,
    // over 10000. F1 takes six cells and one for its row, so two sheets make 14, over 10, though
    // either alone would pass. The string table is held to maxCells as well, and its empty third
    // item counts too.
    const Case cases[] = {
        {"one part over its cap", ZipPackage::workbook({padded}),
         [](XlsxWorkbook::Limits &l) { l.maxPartBytes = 512; }, u"حجم الجزء xl/worksheets/sheet1.xml"_s},
        {"parts under their cap, over the total", ZipPackage::workbook({padded, padded, padded}),
         [](XlsxWorkbook::Limits &l) { l.maxTotalBytes = 2500; }, u"حجم المصنف بعد فك الضغط"_s},
        {"one far cell stretching the grid", ZipPackage::workbook({R"(<row r="1000000"><c r="A1000000"><v>1</v></c></row>)"}),
         [](XlsxWorkbook::Limits &l) { l.maxCells = 10'000; }, u"عدد الخلايا في المصنف"_s},
        {"a wide row", ZipPackage::workbook({R"(<row r="1"><c r="XFD1"><v>1</v></c></row>)"}),
         [](XlsxWorkbook::Limits &l) { l.maxCells = 10'000; }, u"عدد الخلايا في المصنف"_s},
        {"cells of all sheets together", ZipPackage::workbook({R"(<row><c r="F1"><v>1</v></c></row>)",
                                                               R"(<row><c r="F1"><v>1</v></c></row>)"}),
         [](XlsxWorkbook::Limits &l) { l.maxCells = 10; }, u"عدد الخلايا في المصنف"_s},
        {"too many shared strings", ZipPackage::workbook({oneCell}, "<si><t>a</t></si><si><t>b</t></si><si/>"),
         [](XlsxWorkbook::Limits &l) { l.maxCells = 2; }, u"عدد النصوص"_s},
        {"too many sheets", ZipPackage::workbook({oneCell, oneCell, oneCell}),
         [](XlsxWorkbook::Limits &l) { l.maxSheets = 2; }, u"عدد أوراق المصنف"_s},
    };
    for (const Case &c : cases) {
        XlsxWorkbook::Limits limits;
        c.limit(limits);
        const QString message = errorOf(ZipPackage::zip(c.parts), limits);
        EXPECT_TRUE(message.contains(c.expected)) << c.what << ": " << message.toStdString();
    }
    // Right at the limits it reads.
    XlsxWorkbook::Limits exact;
    exact.maxCells = 7; // six cells and their row
    // F1 is row 0, column 5. A total equal to the limit still reads; only a larger one is refused.
    EXPECT_EQ(XlsxWorkbook::fromBytes(ZipPackage::zip(ZipPackage::workbook({R"(<row><c r="F1"><v>1</v></c></row>)"})), exact)
                  .sheets().first().cell(0, 5),
              QVariant(qlonglong(1)));
}

} // namespace
