#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

// A driver login remembered on this device for a quick switch between drivers of one car.
struct DriverSavedAccount
{
    QString username;       // trimmed, lower case
    QString password;
    QString driverName;
    QString schoolId;
    QString schoolName;
    QString driverId;
    QString contractorId;

    static DriverSavedAccount fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
};

// The driver logins of this device in the secure store, newest first, one per user name.
class DriverSavedAccountsService
{
public:
    static const QString storageKey;

    // Throws SecureStoreError when the store cannot be read; broken stored text reads as empty.
    static QCoro::Task<QList<DriverSavedAccount>> load();
    // Remembers a login after a successful sign-in of a users record whose role is "driver".
    static QCoro::Task<> saveDriverLogin(QString password, QVariantMap record, QString username);
    static QCoro::Task<> remove(QString username);

private:
    DriverSavedAccountsService() = delete;
};
