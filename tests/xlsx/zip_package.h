#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Hand-made .xlsx packages for the reader's cases, zipped with libzip.
namespace ZipPackage {

using Parts = QList<QPair<QString, QByteArray>>;

// A zip archive of the parts, deflated.
QByteArray zip(const Parts &parts);

// The parts of a workbook whose sheets are these worksheet XML bodies (the text inside
// <sheetData>), named "S1", "S2", …; sharedStrings is the inside of <sst>, left out when empty.
Parts workbook(const QList<QByteArray> &sheetData, const QByteArray &sharedStrings = {});

// A worksheet part around its sheetData body.
QByteArray worksheet(const QByteArray &sheetData);

} // namespace ZipPackage
