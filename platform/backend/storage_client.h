#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoroTask>

class HttpTransport;

// Object storage of /storage/v1.
class StorageClient : public QObject
{
    Q_OBJECT
public:
    explicit StorageClient(HttpTransport *transport, QObject *parent = nullptr);

    // Stores bytes at bucket/path ("a/b/c.exe"); with upsert an existing object is replaced, else
    // the service refuses it. The object's key ("<bucket>/<path>").
    QCoro::Task<QString> upload(QString bucket, QString path, QByteArray bytes, QString contentType,
                                bool upsert = false);
    // The public address of an object of a public bucket (each path segment percent-encoded).
    QString publicUrl(const QString &bucket, const QString &path) const;

private:
    QPointer<HttpTransport> m_transport;
    QUrl m_baseUrl;
};
