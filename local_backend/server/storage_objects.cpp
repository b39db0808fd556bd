/*
 * Keeps bucket objects as plain files and describes each in a JSON sidecar under the .meta folder.
 * A name is judged first as text and then by where its path really leads on disk, before its file
 * is opened. The changing calls throw StorageError on a refused name, while the reading calls
 * treat it as an object that is not there. Changes hold one process-wide mutex, shared by all
 * instances, so the look at the disk and the write or removal after it are not interleaved with
 * another change.
 */
#include "storage_objects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Every change of the objects on disk, whichever surface makes it.
QMutex _changing;


constexpr qsizetype kMaxNameBytes = 1024;
// Counted in UTF-8 bytes, not characters: 150 letters "é" make 300 bytes and are refused. A full
// segment of 200 grows to 205 in the sidecar's name, within the 255 bytes that common file systems
// allow.
constexpr qsizetype kMaxSegmentBytes = 200;
const QString kMetaFolder = u".meta"_s;

// The folder that holds everything of a path, as it really is on disk (links resolved).
QString _realFolder(const QString &path)
{
    // A file about to be written does not exist yet and has no canonical path, so its nearest
    // existing ancestor stands in for it. The climb ends at the root, which is its own parent.
    QFileInfo info(path);
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info.canonicalFilePath();
}

bool _inside(const QString &path, const QString &folder)
{
    // The slash keeps siblings apart: "/s/docs2/a" starts with "/s/docs" but not with "/s/docs/".
    return path.startsWith(folder + u'/');
}

bool _within(const QString &path, const QString &folder)
{
    // canonicalFilePath() is empty for a missing folder, and an empty prefix plus the slash would
    // match any path that begins with a slash.
    return !folder.isEmpty() && (path == folder || _inside(path, folder));
}

void _removeEmptyParents(const QString &file, const QString &stop)
{
    QDir dir = QFileInfo(file).absoluteDir();
    // With stop "/s/docs" and file "/s/docs/a/b/f", b goes, then a, and docs stays. The name is
    // taken before cdUp() because rmdir() works from the parent.
    while (_inside(dir.absolutePath(), stop) && dir.isEmpty()) {
        const QString name = dir.dirName();
        if (!dir.cdUp() || !dir.rmdir(name))
            break;
    }
}

} // namespace

QString StorageObjects::bucketProblem(const QString &bucket)
{
    // Two to 63 characters. The pattern admits no dot, so no bucket can take the name of the .meta
    // folder.
    static const QRegularExpression valid(u"^[a-z0-9][a-z0-9_-]{1,62}$"_s);
    if (!valid.match(bucket).hasMatch())
        return u"Invalid bucket name"_s;
    if (bucket == u"public"_s || bucket == u"authenticated"_s || bucket == u"sign"_s || bucket == u"info"_s)
        return u"Invalid bucket name"_s;
    return {};
}

QString StorageObjects::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return u"Invalid key: the object name is empty"_s;
    if (name.toUtf8().size() > kMaxNameBytes)
        return u"Invalid key: the object name is too long"_s;
    if (name.startsWith(u'/'))
        return u"Invalid key: absolute paths are not allowed"_s;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            return u"Invalid key: control characters and backslashes are not allowed"_s;
    // Empty segments come from "a//b" or from a trailing slash as in "a/".
    for (const QString &segment : name.split(u'/')) {
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s)
            return u"Invalid key: empty, \".\" and \"..\" path segments are not allowed"_s;
        if (segment.toUtf8().size() > kMaxSegmentBytes)
            return u"Invalid key: a path segment is too long"_s;
    }
    return {};
}

void StorageObjects::check(const QString &bucket, const QString &name) const
{
    if (const QString why = bucketProblem(bucket); !why.isEmpty())
        throw StorageError{400, u"InvalidBucketName"_s, why};
    if (const QString why = nameProblem(name); !why.isEmpty())
        throw StorageError{400, u"InvalidKey"_s, why};
    // The folders must exist before contained() runs: it refuses a bucket whose folder has no
    // canonical path, which would turn away the first object of a new bucket.
    QDir().mkpath(m_root + u'/' + bucket);
    QDir().mkpath(m_root + u'/' + kMetaFolder + u'/' + bucket);
    if (!contained(bucket, name))
        throw StorageError{400, u"InvalidKey"_s, u"Invalid key: the object lies outside its bucket"_s};
}

bool StorageObjects::contained(const QString &bucket, const QString &name) const
{
    // Whatever the name checks let through, the files must still lie inside the bucket's folders,
    // also when a link on disk points elsewhere.
    const QString bucketFolder = QFileInfo(m_root + u'/' + bucket).canonicalFilePath();
    const QString metaFolder = QFileInfo(m_root + u'/' + kMetaFolder + u'/' + bucket).canonicalFilePath();
    if (!_within(_realFolder(objectFile(bucket, name)), bucketFolder))
        return false;
    // A bucket without a sidecar folder passes, so read() can still serve files that have no
    // metadata.
    return metaFolder.isEmpty() || _within(_realFolder(metaFile(bucket, name)), metaFolder);
}

QString StorageObjects::objectFile(const QString &bucket, const QString &name) const
{
    return QDir::cleanPath(m_root + u'/' + bucket + u'/' + name);
}

QString StorageObjects::metaFile(const QString &bucket, const QString &name) const
{
    // Object "a/b.txt" of bucket "docs" has its sidecar at ".meta/docs/a/b.txt.json" under the
    // root.
    return QDir::cleanPath(m_root + u'/' + kMetaFolder + u'/' + bucket + u'/' + name) + u".json"_s;
}

StorageObjects::Stored StorageObjects::write(const QString &bucket, const QString &name, const QByteArray &bytes,
                                             const QString &contentType, const QString &cacheControl, bool replace,
                                             const QString &owner)
{
    check(bucket, name);
    // Requests run on several threads: "exists?" and the write that follows are one step.
    QMutexLocker lock(&_changing);
    const QString file = objectFile(bucket, name);
    const std::optional<Object> old = read(bucket, name);
    if (old && !replace)
        throw StorageError{409, u"Duplicate"_s, u"The resource already exists"_s};
    // read() yields nothing for a folder, so one is caught here: with "a/b" stored, "a" cannot
    // become an object.
    if (QFileInfo(file).isDir())
        throw StorageError{409, u"Duplicate"_s, u"A folder of that name exists"_s};
    // mkpath() fails when a parent is itself an object, as when "a" is stored and "a/b" arrives.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !QDir().mkpath(QFileInfo(metaFile(bucket, name)).absolutePath()))
        throw StorageError{409, u"InvalidKey"_s, u"An object is in the way of that name's folders"_s};

    Stored stored;
    stored.replaced = old.has_value();
    // A replacement keeps the object's id, and below its creation time; only updatedAt moves on.
    stored.id = old ? old->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject meta{{u"id"_s, stored.id},
                     {u"contentType"_s, contentType},
                     {u"cacheControl"_s, cacheControl},
                     {u"size"_s, qint64(bytes.size())},
                     {u"createdAt"_s, (old ? old->createdAt : now).toString(Qt::ISODateWithMs)},
                     {u"updatedAt"_s, now.toString(Qt::ISODateWithMs)}};
    // The sidecar is built anew, so a replacement without an owner drops the earlier one.
    if (!owner.isEmpty())
        meta.insert(u"owner"_s, owner);
    // Bytes first, then the metadata; each file is replaced whole or not at all.
    QSaveFile out(file);
    // QSaveFile fills a temporary file that takes the real name at commit(); leaving before that
    // keeps the old object.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw StorageError{500, u"InternalError"_s, u"The object could not be written"_s};
    QSaveFile metaOut(metaFile(bucket, name));
    if (!metaOut.open(QIODevice::WriteOnly) || metaOut.write(QJsonDocument(meta).toJson(QJsonDocument::Compact)) < 0
        || !metaOut.commit())
        throw StorageError{500, u"InternalError"_s, u"The object's metadata could not be written"_s};
    return stored;
}

// Takes no lock: write() calls it while holding _changing, and a QMutex locked twice by one thread
// deadlocks.
std::optional<StorageObjects::Object> StorageObjects::read(const QString &bucket, const QString &name) const
{
    if (!bucketProblem(bucket).isEmpty() || !nameProblem(name).isEmpty() || !contained(bucket, name))
        return std::nullopt;
    QFile file(objectFile(bucket, name));
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Object object;
    object.bytes = file.readAll();
    QFile metaIn(metaFile(bucket, name));
    QJsonObject meta;
    if (metaIn.open(QIODevice::ReadOnly))
        meta = QJsonDocument::fromJson(metaIn.readAll()).object();
    // A missing or unparsable sidecar leaves meta empty, so the fallbacks below apply instead of
    // an error.
    object.id = meta.value(u"id"_s).toString();
    object.contentType = meta.value(u"contentType"_s).toString(u"application/octet-stream"_s);
    object.cacheControl = meta.value(u"cacheControl"_s).toString();
    object.owner = meta.value(u"owner"_s).toString();
    object.createdAt = QDateTime::fromString(meta.value(u"createdAt"_s).toString(), Qt::ISODateWithMs);
    object.updatedAt = QDateTime::fromString(meta.value(u"updatedAt"_s).toString(), Qt::ISODateWithMs);
    // The file's own time fills updatedAt first, because createdAt may then borrow it.
    if (!object.updatedAt.isValid())
        object.updatedAt = QFileInfo(file).lastModified().toUTC();
    if (!object.createdAt.isValid())
        object.createdAt = object.updatedAt;
    return object;
}

bool StorageObjects::exists(const QString &bucket, const QString &name) const
{
    if (!bucketProblem(bucket).isEmpty() || !nameProblem(name).isEmpty() || !contained(bucket, name))
        return false;
    return QFileInfo(objectFile(bucket, name)).isFile();
}

bool StorageObjects::remove(const QString &bucket, const QString &name)
{
    check(bucket, name);
    // Held to the end, so that folders write() has just made are not cleared away as empty before
    // its file lands in them.
    QMutexLocker lock(&_changing);
    const QString file = objectFile(bucket, name);
    if (!QFileInfo(file).isFile())
        return false;
    if (!QFile::remove(file))
        throw StorageError{500, u"InternalError"_s, u"The object could not be removed"_s};
    // The sidecar goes after the object and may be absent, so the result is not looked at.
    QFile::remove(metaFile(bucket, name));
    _removeEmptyParents(file, QFileInfo(m_root + u'/' + bucket).canonicalFilePath());
    _removeEmptyParents(metaFile(bucket, name), QFileInfo(m_root + u'/' + kMetaFolder + u'/' + bucket).canonicalFilePath());
    return true;
}
