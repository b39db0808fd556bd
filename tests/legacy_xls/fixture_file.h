#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes of a committed workbook under tests/legacy_xls/fixtures; empty when it is missing.
inline QByteArray legacyFixture(const QString &name)
{
    QFile file(QStringLiteral(LEGACY_XLS_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
