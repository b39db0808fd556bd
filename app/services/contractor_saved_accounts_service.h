#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// A transport contractor login remembered on this device.
struct ContractorSavedAccount
{
    QString username;       // trimmed, lower case
    QString password;
    QString contractorName;
    QString schoolId;
    QString schoolName;
    QString contractorId;

    static ContractorSavedAccount fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
};

// The contractor logins of this device in the secure store, newest first, one per user name.
class ContractorSavedAccountsService
{
public:
    static const QString storageKey;

    // Throws SecureStoreError when the store cannot be read; broken stored text reads as empty.
    static QCoro::Task<QList<ContractorSavedAccount>> load();
    // Remembers a login after a successful sign-in of a users record whose role is "contractor".
    static QCoro::Task<> saveContractorLogin(QString password, QVariantMap record, QString username);
    static QCoro::Task<> remove(QString username);

private:
    ContractorSavedAccountsService() = delete;
};
