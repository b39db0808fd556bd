#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct zip;

// A zip archive held in memory (libzip), read part by part with a cap on what it inflates: per
// part and for all parts read together. Its input is untrusted, so every failure is an XlsxError.
class XlsxZipArchive
{
public:
    // Throws XlsxError when the bytes are not a readable zip archive.
    XlsxZipArchive(QByteArray bytes, qint64 maxPartBytes, qint64 maxTotalBytes);
    ~XlsxZipArchive();
    XlsxZipArchive(const XlsxZipArchive &) = delete;
    XlsxZipArchive &operator=(const XlsxZipArchive &) = delete;

    bool contains(const QString &name) const;
    // The inflated part (names compare without case, as the package format asks); nothing when the
    // archive has no such part. Throws XlsxError for a damaged part or one over the caps.
    std::optional<QByteArray> read(const QString &name);

private:
    qint64 locate(const QString &name) const;

    QByteArray m_bytes; // libzip reads from this buffer until the archive is closed
    zip *m_archive = nullptr;
    qint64 m_maxPartBytes;
    qint64 m_maxTotalBytes;
    qint64 m_readBytes = 0;
};
