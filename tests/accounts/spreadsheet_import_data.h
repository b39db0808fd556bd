#pragma once
// The committed workbooks of the spreadsheet import tests (tests/accounts/data, written by
// make_workbooks.py there).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

// The folder beside this header. A compiler cache with a base folder makes __FILE__ relative to the
// build folder the compiler ran in, which is the folder above NORVO_TEST_OUTPUT_DIR.
inline QString spreadsheetImportDataDir()
{
    const QString here = QString::fromUtf8(__FILE__);
    const QString buildDir = QFileInfo(QString::fromUtf8(NORVO_TEST_OUTPUT_DIR)).absolutePath();
    const QFileInfo file(QDir::isAbsolutePath(here) ? here : QDir(buildDir).filePath(here));
    return QDir::cleanPath(file.absolutePath() + QStringLiteral("/data"));
}

inline QByteArray spreadsheetImportData(const QString &name)
{
    QFile file(spreadsheetImportDataDir() + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing workbook " << file.fileName().toStdString();
    return file.readAll();
}
