#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// A refusal of the storage surface: HTTP status, error word and message.
struct StorageError
{
    int status = 400;
    QString error;
    QString message;
};

// Objects of the storage buckets, each bucket a folder under one root, each object a file with
// its metadata (content type, cache control, id, times) in a sidecar under "<root>/.meta". Names
// are checked before any path is built, so nothing reaches outside its bucket's folder.
class StorageObjects
{
public:
    struct Object
    {
        QString id;
        QByteArray bytes;
        QString contentType;
        QString cacheControl;
        QDateTime createdAt;
        QDateTime updatedAt;
        QString owner; // the uid of the account that stored it; empty when none was recorded
    };
    struct Stored
    {
        QString id;
        bool replaced = false;
    };

    explicit StorageObjects(QString root) : m_root(std::move(root)) {}

    // The reason a bucket name or an object name is refused, or empty when it is fine.
    static QString bucketProblem(const QString &bucket);
    static QString nameProblem(const QString &name);

    // Throws StorageError: a refused name, an existing object without replace, a disk failure.
    Stored write(const QString &bucket, const QString &name, const QByteArray &bytes, const QString &contentType,
                 const QString &cacheControl, bool replace, const QString &owner = {});
    std::optional<Object> read(const QString &bucket, const QString &name) const;
    bool exists(const QString &bucket, const QString &name) const;
    // True when the object was there and is gone now.
    bool remove(const QString &bucket, const QString &name);

private:
    QString objectFile(const QString &bucket, const QString &name) const;
    QString metaFile(const QString &bucket, const QString &name) const;
    void check(const QString &bucket, const QString &name) const;
    bool contained(const QString &bucket, const QString &name) const;

    QString m_root;
};
