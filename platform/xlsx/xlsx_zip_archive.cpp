/*
 * Gives access by name to the parts of a zip archive held in memory, inflating a part when it is
 * asked for. The constructor opens and checks the archive through libzip, and read looks a part
 * up, inflates it in chunks and holds it to two limits: one per part and one for everything read
 * so far. That running total lives in the object, so reading the same part twice counts twice.
 */
#include "xlsx_zip_archive.h"

#include "xlsx_error.h"

#include <QDebug>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Rounded up, so a limit below one mebibyte does not show as 0: 1 byte gives 1, and exactly 64 MiB
// gives 64.
QString mebibytes(qint64 bytes)
{
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

// Closes a part however its reading ends.
struct PartFile
{
    zip_file_t *file = nullptr;
    ~PartFile()
    {
        if (file)
            zip_fclose(file);
    }
};

} // namespace

XlsxZipArchive::XlsxZipArchive(QByteArray bytes, qint64 maxPartBytes, qint64 maxTotalBytes)
    : m_bytes(std::move(bytes)), m_maxPartBytes(maxPartBytes), m_maxTotalBytes(maxTotalBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer here: libzip reads from m_bytes without copying it, so
    // the member must stay unchanged while the archive is open.
    zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw XlsxError(u"تعذر فتح الملف"_s);
    }
    // CHECKCONS: a truncated or patched archive is refused here, not half-read later.
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive) {
        // Taken before zip_error_fini, which clears the error. A constructor that throws gets no
        // destructor call, so the source, which libzip takes over only on success, is freed here
        // by hand.
        const int code = zip_error_code_zip(&error);
        qDebug().noquote() << "XlsxZipArchive:" << zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        if (code == ZIP_ER_NOZIP)
            throw XlsxError(u"الملف ليس مصنف Excel بصيغة xlsx، أو أنه ناقص أو تالف"_s);
        throw XlsxError(u"ملف المصنف تالف"_s);
    }
    zip_error_fini(&error);
}

XlsxZipArchive::~XlsxZipArchive()
{
    if (m_archive)
        zip_discard(m_archive); // read-only: nothing to write back
}

// A negative result means there is no such entry. Case is ignored because part names in an Office
// package are compared that way.
qint64 XlsxZipArchive::locate(const QString &name) const
{
    return zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
}

bool XlsxZipArchive::contains(const QString &name) const
{
    return locate(name) >= 0;
}

// An absent part gives nullopt and leaves the caller to decide whether it was required; a part
// that is present but damaged or too large throws.
std::optional<QByteArray> XlsxZipArchive::read(const QString &name)
{
    const qint64 index = locate(name);
    if (index < 0)
        return std::nullopt;

    const QString tooLarge = u"حجم الجزء %1 من المصنف يتجاوز الحد المسموح (%2 ميغابايت)"_s.arg(name, mebibytes(m_maxPartBytes));
    const QString tooLargeInTotal = u"حجم المصنف بعد فك الضغط يتجاوز الحد المسموح (%1 ميغابايت)"_s.arg(mebibytes(m_maxTotalBytes));
    // The declared size only lets us refuse early; what is inflated is counted below all the same.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (stat.size > zip_uint64_t(m_maxPartBytes))
            throw XlsxError(tooLarge);
        // m_readBytes does not pass the total limit, so the difference is not negative. With 100
        // of 128 MiB used, a part declaring 60 is refused, as 28 remain.
        if (stat.size > zip_uint64_t(m_maxTotalBytes - m_readBytes))
            throw XlsxError(tooLargeInTotal);
    }

    PartFile part;
    part.file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!part.file) {
        qDebug().noquote() << "XlsxZipArchive:" << name << zip_strerror(m_archive);
        throw XlsxError(u"تعذر قراءة الجزء %1 من المصنف (ملف تالف أو مشفر)"_s.arg(name));
    }
    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(part.file, buffer, sizeof buffer);
        if (n < 0) {
            qDebug().noquote() << "XlsxZipArchive:" << name << zip_file_strerror(part.file);
            throw XlsxError(u"الجزء %1 من المصنف تالف"_s.arg(name));
        }
        if (n == 0)
            break;
        // Checked before appending, so the data does not grow past a limit, whatever size the
        // entry declared.
        if (data.size() + n > m_maxPartBytes)
            throw XlsxError(tooLarge);
        if (m_readBytes + data.size() + n > m_maxTotalBytes)
            throw XlsxError(tooLargeInTotal);
        data.append(buffer, qsizetype(n));
    }
    // Added once the part is complete; a read that throws leaves the total as it was.
    m_readBytes += data.size();
    return data;
}
