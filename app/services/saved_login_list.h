#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// Logins kept newest first under one secure-store key, at most one per user name (compared in
// lower case). Read failures of the store are thrown, so nothing is overwritten unread.
class SavedLoginList
{
public:
    // The stored maps whose username and password are not empty.
    static QCoro::Task<QList<QVariantMap>> load(QString key);
    // Drops the entries of the entry's user name, puts the entry first and writes the list.
    static QCoro::Task<> putFirst(QString key, QVariantMap entry);
    // Drops the entries of the user name (trimmed, lower case) and writes the list.
    static QCoro::Task<> remove(QString key, QString username);

private:
    SavedLoginList() = delete;
};
