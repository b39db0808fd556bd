#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// A list of maps kept as JSON text under one key of the device's secure store.
class SecureJsonList
{
public:
    // The maps of the stored list, in order. A missing or blank value, text that is not JSON, and
    // JSON that is not a list give the empty list; elements that are not maps are skipped.
    // A store that cannot be read throws SecureStoreError: callers must not overwrite what they
    // could not read.
    static QCoro::Task<QList<QVariantMap>> read(QString key);

    // Replaces the stored list; throws SecureStoreError when nothing could be saved.
    static QCoro::Task<> write(QString key, QList<QVariantMap> maps);

private:
    SecureJsonList() = delete;
};
