#pragma once

#include <QList>
#include <QMetaType>

// A list of bytes as integers: what a read hands out for a list of numbers stored under "bytes".
class Blob
{
public:
    Blob() = default;
    explicit Blob(QList<qint64> bytes) : m_bytes(std::move(bytes)) {}

    const QList<qint64> &bytes() const { return m_bytes; }
    friend bool operator==(const Blob &, const Blob &) = default;

private:
    QList<qint64> m_bytes;
};

Q_DECLARE_METATYPE(Blob)
