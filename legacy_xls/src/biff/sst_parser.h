#pragma once

#include <QStringList>

class BiffRecord;

// The shared string table of a workbook, appended to by each SST record parsed.
class SstParser
{
public:
    // `record` carries its CONTINUE data joined, with the positions where each part begins.
    void parse(const BiffRecord &record);

    const QStringList &strings() const { return _strings; }
    qsizetype size() const { return _strings.size(); }
    // An empty text for an index outside the table.
    QString stringAt(qint64 index) const;

private:
    QStringList _strings;
};
