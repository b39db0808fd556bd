#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// The bytes of a committed workbook under tests/xlsx/fixtures.
inline QByteArray xlsxFixture(const char *name)
{
    QFile file(QStringLiteral(XLSX_FIXTURES_DIR) + u'/' + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}
