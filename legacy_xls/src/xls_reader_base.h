#pragma once

#include "biff/sst_parser.h"
#include "ole2/ole2_reader.h"
#include "xls_error.h"
#include "xls_sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class BiffRecord;

// Reads a legacy .xls workbook (a compound file holding a BIFF8 workbook stream) from its bytes.
// Synchronous, read-only, and holding nothing outside the reader object.
class XlsReader
{
public:
    // An open reader. Throws XlsFormatError or XlsRangeError for bytes it cannot read.
    static XlsReader fromBytes(QByteArray bytes);

    // A reader is open from its creation; kept for callers that open explicitly.
    void open();

    int sheetCount() const;
    QStringList sheetNames() const;
    // A newly parsed sheet on every call. Throws XlsRangeError for an index outside the list.
    XlsSheet sheet(int index) const;

private:
    struct SheetInfo
    {
        QString name;
        quint32 position = 0;
        // Where the next sheet's records begin; no sheet's records run into another's.
        qint64 end = 0;
        // Points at the records of an earlier entry; real writers never share them.
        bool sharesRecords = false;

        static SheetInfo fromRecord(const BiffRecord &record);
    };

    XlsReader() = default;
    void _openBytes(QByteArray bytes);
    void _parseWorkbook();
    void _limitSheetRecords();
    XlsSheet _parseSheet(int index) const;

    Ole2Reader _ole2;
    QByteArray _workbookStream;
    SstParser _sst;
    QList<SheetInfo> _sheets;
    bool _opened = false;
};
