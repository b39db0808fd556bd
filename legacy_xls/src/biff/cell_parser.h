#pragma once

#include "biff/xls_cell.h"

#include <QList>
#include <QString>

#include <optional>

class BiffRecord;
class SstParser;

// Decodes cell records. Short records yield no cell; it never throws.
class CellParser
{
public:
    explicit CellParser(const SstParser &sst);

    std::optional<XlsCell> parseBlank(const BiffRecord &record) const;
    std::optional<XlsCell> parseNumber(const BiffRecord &record) const;
    std::optional<XlsCell> parseRk(const BiffRecord &record) const;
    std::optional<XlsCell> parseLabel(const BiffRecord &record) const;
    std::optional<XlsCell> parseLabelSst(const BiffRecord &record) const;
    std::optional<XlsCell> parseBoolErr(const BiffRecord &record) const;
    // `text` is the value of a string result (the formula's STRING record); empty when not given.
    std::optional<XlsCell> parseFormula(const BiffRecord &record, std::optional<QString> text = std::nullopt) const;
    QList<XlsCell> parseMulRk(const BiffRecord &record) const;
    QList<XlsCell> parseMulBlank(const BiffRecord &record) const;

    // A FORMULA record whose cached result is a text (it waits for a STRING record).
    static bool hasStringResult(const BiffRecord &record);
    static double decodeRk(quint32 rk);
    static QString errorText(quint8 code);

private:
    const SstParser *m_sst;
};
