/*
 * Reads an .xlsx package into sheets by following its relationships: the package's own lead to the
 * workbook part, and the workbook's lead to the shared strings and the sheets. fromBytes opens the
 * archive and hands it to a WorkbookParser, whose parse collects the sheet entries, loads the
 * shared strings and then fills the rows sheet by sheet. The strings must come first, since shared
 * text cells hold just an index into them. XmlPart wraps the stream reader for one part, and a
 * single count of grid cells runs across the sheets to bound memory.
 */
#include "xlsx_workbook.h"

#include "xlsx_error.h"
#include "xlsx_zip_archive.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// One entry of a .rels part; its id is the key of the hash that holds it.
struct Relationship
{
    QString type;
    QString target; // a part name inside the package, resolved
};

// "xl/workbook.xml" gives "xl"; a part at the package's root gives an empty string, which
// relationshipsPartOf tests for.
QString directoryOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// A relationship target as a part name: relative to the source part's folder unless it starts
// with "/", with "." and ".." segments resolved (never above the package's root).
QString resolveTarget(const QString &sourceDirectory, const QString &target)
{
    // Targets are URIs, so "%20" has to become a space before the name is looked up in the
    // archive.
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    // From "xl", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and
    // "../docProps/app.xml" becomes "docProps/app.xml". With an empty folder the leading slash
    // does no harm, because the split skips empty segments.
    const QString joined = decoded.startsWith(u'/') ? decoded : sourceDirectory + u'/' + decoded;
    QStringList segments;
    for (const QString &segment : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"."_s)
            continue;
        if (segment == u".."_s) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments << segment;
    }
    return segments.join(u'/');
}

// The .rels part that describes a part's links: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". The empty name stands for the package itself and gives
// "_rels/.rels".
QString relationshipsPartOf(const QString &part)
{
    const QString directory = directoryOf(part);
    const QString file = part.mid(directory.isEmpty() ? 0 : directory.size() + 1);
    return (directory.isEmpty() ? QString() : directory + u'/') + u"_rels/"_s + file + u".rels"_s;
}

// Compares just the last segment of the type URI, because the transitional and strict forms of
// OOXML put different prefixes before it. The slash keeps a longer word with the same ending from
// matching.
bool typeIs(const QString &type, QStringView kind)
{
    return type.endsWith(u'/' + kind.toString());
}

// One XML part under the reader's rules: no DTD (OOXML has none, and entity expansion is the
// classic way to blow up a parser), errors reported with the part's name.
class XmlPart
{
public:
    // Leaves the reader on the root start element, so the callers' loops, which begin with
    // readNext, see what comes after the root. A DTD can stand only before the root in well-formed
    // XML, so looking for it up to there is enough.
    XmlPart(const QByteArray &data, QString name) : reader(data), m_name(std::move(name))
    {
        if (data.trimmed().isEmpty())
            throw XlsxError(u"الجزء %1 من المصنف فارغ"_s.arg(m_name));
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.tokenType() == QXmlStreamReader::DTD)
                throw XlsxError(u"الجزء %1 من المصنف يحتوي على تعريف DTD غير مسموح به"_s.arg(m_name));
            if (reader.isStartElement())
                return;
        }
        // The loop also ends on a parse error; finish reports that first, and the "empty" message
        // is left for a part that parsed but had no element.
        finish();
        throw XlsxError(u"الجزء %1 من المصنف فارغ"_s.arg(m_name));
    }

    // The element's own text, or the text of its runs (t, r/t), phonetic hints left out.
    QString richText()
    {
        // Starts on the element that holds the text and ends on its end tag, ready for the
        // caller's next read. Two runs "Total " and "2" come back as "Total 2". On broken XML it
        // returns what it has so far, and the caller's finish raises the error.
        QString text;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"t"_s) {
                text += reader.readElementText();
            } else if (reader.name() == u"r"_s) {
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"t"_s)
                        text += reader.readElementText();
                    else
                        reader.skipCurrentElement();
                }
            } else {
                reader.skipCurrentElement(); // rPh, phoneticPr
            }
        }
        return text;
    }

    // The relationship id of the element (r:id in whichever namespace the package uses).
    QString relationshipId() const
    {
        // Matched by local name plus the presence of a namespace, so neither the prefix chosen by
        // the writer nor the edition's namespace URI matters, and a plain "id" is not mistaken for
        // it.
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            if (attribute.name() == u"id"_s && !attribute.namespaceUri().isEmpty())
                return attribute.value().toString();
        }
        return {};
    }

    // An attribute without a namespace prefix.
    QString attribute(const char *name) const { return reader.attributes().value(QLatin1StringView(name)).toString(); }

    // Call it after a loop over the reader: atEnd is true after an error as well as at the real
    // end, so without this call a truncated part would pass for a complete one.
    void finish()
    {
        if (reader.hasError())
            throw XlsxError(u"بيانات XML غير صالحة في الجزء %1 من المصنف (السطر %2: %3)"_s.arg(
                m_name, QString::number(reader.lineNumber()), reader.errorString()));
    }

    const QString &name() const { return m_name; }

    // Public because the parsing loops drive it directly; they and richText move the same cursor.
    QXmlStreamReader reader;

private:
    QString m_name;
};

// The links of a part by id, with targets resolved against the folder of the source part, not of
// the .rels part. A missing .rels part gives an empty hash rather than an error, and a repeated id
// keeps its last entry.
QHash<QString, Relationship> readRelationships(XlsxZipArchive &archive, const QString &sourcePart)
{
    QHash<QString, Relationship> relationships;
    const QString partName = relationshipsPartOf(sourcePart);
    const std::optional<QByteArray> data = archive.read(partName);
    if (!data)
        return relationships;
    XmlPart part(*data, partName);
    const QString directory = directoryOf(sourcePart);
    while (!part.reader.atEnd()) {
        part.reader.readNext();
        if (!part.reader.isStartElement() || part.reader.name() != u"Relationship"_s)
            continue;
        // An external target is an address outside the package, not a part name. A sheet that
        // points to one is later reported as missing.
        if (part.attribute("TargetMode") == u"External"_s)
            continue;
        relationships.insert(part.attribute("Id"),
                             {part.attribute("Type"), resolveTarget(directory, part.attribute("Target"))});
    }
    part.finish();
    return relationships;
}

// "12" and "12.0" become the qlonglong 12, "1e3" becomes 1000, "0.5" stays a double. Text that is
// not a number, or one that overflows to infinity, throws instead of turning into 0.
QVariant numberValue(const QString &text, const QString &partName)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw XlsxError(u"قيمة رقمية غير صالحة \"%1\" في الجزء %2 من المصنف"_s.arg(text.left(40), partName));
    // Whole numbers stay whole (2^53: the last whole double that is exact).
    if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0)
        return QVariant(qlonglong(number));
    return QVariant(number);
}

// Holds references to the archive and the limits, so both must outlive it. The strings and the
// cell count build up during parse, so one parser serves one workbook.
class WorkbookParser
{
public:
    WorkbookParser(XlsxZipArchive &archive, const XlsxWorkbook::Limits &limits) : m_archive(archive), m_limits(limits) {}

    QList<XlsxSheet> parse()
    {
        const QString workbookPart = findWorkbookPart();
        const std::optional<QByteArray> workbookData = m_archive.read(workbookPart);
        if (!workbookData)
            throw XlsxError(u"جزء مفقود من المصنف: %1"_s.arg(workbookPart));
        const QHash<QString, Relationship> relationships = readRelationships(m_archive, workbookPart);

        struct Entry
        {
            QString name;
            bool hidden = false;
            QString relationshipId;
        };
        // The entries are gathered before a sheet is read, so too many sheets, or none, are
        // refused before the costly work begins.
        QList<Entry> entries;
        XmlPart workbook(*workbookData, workbookPart);
        while (!workbook.reader.atEnd()) {
            workbook.reader.readNext();
            if (!workbook.reader.isStartElement() || workbook.reader.name() != u"sheet"_s)
                continue;
            if (entries.size() >= m_limits.maxSheets)
                throw XlsxError(u"عدد أوراق المصنف يتجاوز الحد المسموح (%1)"_s.arg(m_limits.maxSheets));
            // "veryHidden" is the state that Excel's own menu does not offer to undo; here both
            // states give the same flag.
            const QString state = workbook.attribute("state");
            entries.append({workbook.attribute("name"), state == u"hidden"_s || state == u"veryHidden"_s,
                            workbook.relationshipId()});
        }
        workbook.finish();
        if (entries.isEmpty())
            throw XlsxError(u"المصنف لا يحتوي على أي ورقة"_s);

        // Must come before the sheet loop: cellValue checks a text cell's index against m_strings,
        // and with the list still empty a valid index would throw.
        readSharedStrings(workbookPart, relationships);

        QList<XlsxSheet> sheets;
        QSet<QString> sheetParts;
        for (const Entry &entry : entries) {
            const auto found = relationships.constFind(entry.relationshipId);
            if (found == relationships.constEnd())
                throw XlsxError(u"جزء مفقود من المصنف: الورقة %1"_s.arg(entry.name));
            // Each sheet has a part of its own; a part listed again would be read again, as often
            // as a damaged workbook repeats it.
            if (sheetParts.contains(found->target))
                throw XlsxError(u"المصنف غير صالح: الجزء %1 مذكور لأكثر من ورقة"_s.arg(found->target));
            sheetParts.insert(found->target);
            XlsxSheet sheet;
            sheet.name = entry.name;
            sheet.hidden = entry.hidden;
            // Chart and dialog sheets hold no cells.
            if (typeIs(found->type, u"worksheet")) {
                const std::optional<QByteArray> data = m_archive.read(found->target);
                if (!data)
                    throw XlsxError(u"جزء مفقود من المصنف: %1"_s.arg(found->target));
                sheet.rows = readSheet(*data, found->target);
            }
            // A sheet without cells is added too, with no rows, so the result keeps the workbook's
            // order and count.
            sheets.append(std::move(sheet));
        }
        return sheets;
    }

private:
    // The empty source name asks for the package's own relationships. Without an officeDocument
    // entry among them, the customary location is tried, and parse throws if nothing is there.
    QString findWorkbookPart()
    {
        for (const Relationship &relationship : readRelationships(m_archive, QString())) {
            if (typeIs(relationship.type, u"officeDocument"))
                return relationship.target;
        }
        return u"xl/workbook.xml"_s;
    }

    void readSharedStrings(const QString &workbookPart, const QHash<QString, Relationship> &relationships)
    {
        QString partName;
        for (const Relationship &relationship : relationships) {
            if (typeIs(relationship.type, u"sharedStrings"))
                partName = relationship.target;
        }
        // Without a relationship the usual file name beside the workbook part is tried.
        if (partName.isEmpty())
            partName = directoryOf(workbookPart) + u"/sharedStrings.xml"_s;
        const std::optional<QByteArray> data = m_archive.read(partName);
        if (!data)
            return; // a workbook without texts has none
        XmlPart part(*data, partName);
        while (!part.reader.atEnd()) {
            part.reader.readNext();
            if (!part.reader.isStartElement() || part.reader.name() != u"si"_s)
                continue;
            if (m_strings.size() >= m_limits.maxCells)
                throw XlsxError(u"عدد النصوص في المصنف يتجاوز الحد المسموح"_s);
            // An item without text is appended as an empty string as well, because cells refer to
            // items by position and a skipped one would shift the rest.
            m_strings.append(part.richText());
        }
        part.finish();
    }

    // Charges new rows and cells against maxCells, over all sheets together. Call it before
    // resizing, so that a far-off reference is refused before its memory is taken. A first value
    // in C7 costs 10: 7 rows, then 3 cells in the last of them.
    void growGrid(qint64 cells)
    {
        m_gridCells += cells;
        if (m_gridCells > m_limits.maxCells)
            throw XlsxError(u"عدد الخلايا في المصنف يتجاوز الحد المسموح (%1)"_s.arg(m_limits.maxCells));
    }

    // Reads a c element through to its end tag and returns its value, invalid for a blank. The
    // type must be taken first, because the attributes are gone once the reader moves on to the
    // children.
    QVariant cellValue(XmlPart &part)
    {
        const QString type = part.attribute("t");
        QString value;
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        while (part.reader.readNextStartElement()) {
            if (part.reader.name() == u"v"_s) {
                value = part.reader.readElementText();
                hasValue = true;
            } else if (part.reader.name() == u"is"_s) {
                inlineText = part.richText();
                hasInline = true;
            } else {
                part.reader.skipCurrentElement(); // the formula itself, extensions
            }
        }
        // Inline text normally sits in "is"; a plain "v" is accepted in its place.
        if (type == u"inlineStr"_s)
            return hasInline ? QVariant(inlineText) : hasValue ? QVariant(value) : QVariant();
        if (!hasValue)
            return {};
        if (type == u"s"_s) {
            bool ok = false;
            // The index is 0-based: with 3 strings, 0 to 2 are valid and 3 throws, as does text
            // that is not a number.
            const qsizetype index = value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= m_strings.size())
                throw XlsxError(u"مرجع نص غير موجود في الجزء %1 من المصنف"_s.arg(part.name()));
            return m_strings.at(index);
        }
        if (type == u"b"_s) {
            const QString flag = value.trimmed();
            if (flag == u"1"_s || flag == u"true"_s)
                return true;
            if (flag == u"0"_s || flag == u"false"_s)
                return false;
            throw XlsxError(u"قيمة منطقية غير صالحة في الجزء %1 من المصنف"_s.arg(part.name()));
        }
        // No type means a number. An empty "v" counts as a blank here, whereas numberValue would
        // throw on it.
        if (type.isEmpty() || type == u"n"_s)
            return value.trimmed().isEmpty() ? QVariant() : numberValue(value, part.name());
        return value; // str (a formula's text), e (an error value), d (an ISO date), anything newer
    }

    QList<QVariantList> readSheet(const QByteArray &data, const QString &partName)
    {
        QList<QVariantList> rows;
        XmlPart part(data, partName);
        // Row and cell numbers are optional in the format; an element without one follows its
        // predecessor. After row 5, an unnumbered row is row 6.
        int nextRow = 0;
        while (!part.reader.atEnd()) {
            part.reader.readNext();
            if (!part.reader.isStartElement() || part.reader.name() != u"row"_s)
                continue;
            int rowIndex = nextRow;
            const QString rowNumber = part.attribute("r");
            if (!rowNumber.isEmpty()) {
                bool ok = false;
                const int number = rowNumber.toInt(&ok);
                if (!ok || number < 1 || number > m_limits.maxRows)
                    throw XlsxError(u"رقم صف غير صالح \"%1\" في الجزء %2 من المصنف"_s.arg(rowNumber.left(20), partName));
                rowIndex = number - 1;
            }
            // Catches an unnumbered row that follows the last permitted one; a numbered row has
            // been checked above.
            if (rowIndex >= m_limits.maxRows)
                throw XlsxError(u"عدد الصفوف في الجزء %1 من المصنف يتجاوز الحد المسموح"_s.arg(partName));
            nextRow = rowIndex + 1;
            int nextColumn = 0;
            while (part.reader.readNextStartElement()) {
                if (part.reader.name() != u"c"_s) {
                    part.reader.skipCurrentElement();
                    continue;
                }
                // A cell's own reference overrides both positions, the row included; the values
                // set here stand when it has none.
                int row = rowIndex;
                int column = nextColumn;
                const QString reference = part.attribute("r");
                if (!reference.isEmpty()
                    && !XlsxWorkbook::parseCellReference(reference, row, column, m_limits.maxRows, m_limits.maxColumns))
                    throw XlsxError(u"مرجع خلية غير صالح \"%1\" في الجزء %2 من المصنف"_s.arg(reference.left(20), partName));
                // parseCellReference has already bounded a given column, so this concerns cells
                // placed by counting.
                if (column >= m_limits.maxColumns)
                    throw XlsxError(u"عدد الأعمدة في الجزء %1 من المصنف يتجاوز الحد المسموح"_s.arg(partName));
                nextColumn = column + 1;
                // Must run for blanks too: it moves the reader past the cell, and the row loop
                // then continues with the next sibling.
                QVariant value = cellValue(part);
                if (!value.isValid())
                    continue; // a styled blank does not stretch the grid
                if (row >= rows.size()) {
                    growGrid(row + 1 - rows.size());
                    rows.resize(row + 1);
                }
                // Taken after the resize above, which may move the rows and would leave an earlier
                // reference dangling.
                QVariantList &cells = rows[row];
                if (column >= cells.size()) {
                    growGrid(column + 1 - cells.size());
                    cells.resize(column + 1);
                }
                // If a position comes twice, the later value replaces the earlier one; a later
                // blank does not, since it has already been skipped.
                cells[column] = std::move(value);
            }
        }
        part.finish();
        return rows;
    }

    XlsxZipArchive &m_archive;
    const XlsxWorkbook::Limits &m_limits;
    QStringList m_strings;
    qint64 m_gridCells = 0;
};

} // namespace

// row and column are written on success alone, so a caller's defaults survive a refusal.
bool XlsxWorkbook::parseCellReference(QStringView reference, int &row, int &column, int maxRows, int maxColumns)
{
    qsizetype i = 0;
    qint64 columnNumber = 0;
    // Letters are base-26 digits from A = 1 to Z = 26: "AB" is 1 * 26 + 2 = 28, hence column 27,
    // and "XFD" is 16384. A fourth letter stops the loop and then fails as a non-digit below. The
    // ASCII test keeps other alphabets' letters out of the arithmetic.
    while (i < reference.size() && i < 3 && reference.at(i).isLetter() && reference.at(i).unicode() < 128) {
        columnNumber = columnNumber * 26 + (reference.at(i).toUpper().unicode() - u'A' + 1);
        ++i;
    }
    // No letters at all, or nothing after them.
    if (i == 0 || i == reference.size())
        return false;
    qint64 rowNumber = 0;
    for (qsizetype j = i; j < reference.size(); ++j) {
        const char16_t c = reference.at(j).unicode();
        // At most eight digits are taken, which keeps the number small before the range check.
        // Signs, blanks and the "$" of absolute references fail here.
        if (c < u'0' || c > u'9' || j - i >= 8)
            return false;
        rowNumber = rowNumber * 10 + (c - u'0');
    }
    if (rowNumber < 1 || rowNumber > maxRows || columnNumber > maxColumns)
        return false;
    row = int(rowNumber - 1);
    column = int(columnNumber - 1);
    return true;
}

XlsxWorkbook XlsxWorkbook::fromBytes(const QByteArray &bytes, const Limits &limits)
{
    // libzip takes no bytes at all for an empty archive.
    if (bytes.isEmpty())
        throw XlsxError(u"الملف ليس مصنف Excel بصيغة xlsx، أو أنه ناقص أو تالف"_s);
    XlsxZipArchive archive(bytes, limits.maxPartBytes, limits.maxTotalBytes);
    XlsxWorkbook workbook;
    // The limits bound the input but cannot promise that the memory is there, so a failed
    // allocation during parsing reaches callers as the same exception type as other failures.
    try {
        workbook.m_sheets = WorkbookParser(archive, limits).parse();
    } catch (const std::bad_alloc &) {
        throw XlsxError(u"المصنف أكبر من أن يُقرأ"_s);
    }
    return workbook;
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const XlsxSheet &sheet : m_sheets)
        names << sheet.name;
    return names;
}
