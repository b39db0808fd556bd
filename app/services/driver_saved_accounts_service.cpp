#include "driver_saved_accounts_service.h"

#include "saved_login_list.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

const QString DriverSavedAccountsService::storageKey = u"norvo_driver_saved_accounts_v2"_s;

DriverSavedAccount DriverSavedAccount::fromJson(const QVariantMap &json)
{
    DriverSavedAccount a;
    a.username = RecordText::of(json, u"username"_s);
    a.password = RecordText::of(json, u"password"_s);
    a.driverName = RecordText::of(json, u"driverName"_s, u"السائق"_s);
    a.schoolId = RecordText::of(json, u"schoolId"_s);
    a.schoolName = RecordText::of(json, u"schoolName"_s, u"المدرسة"_s);
    a.driverId = RecordText::of(json, u"driverId"_s);
    a.contractorId = RecordText::of(json, u"contractorId"_s);
    return a;
}

QVariantMap DriverSavedAccount::toJson() const
{
    return {
        {u"username"_s, username},
        {u"password"_s, password},
        {u"driverName"_s, driverName},
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, schoolName},
        {u"driverId"_s, driverId},
        {u"contractorId"_s, contractorId},
    };
}

QCoro::Task<QList<DriverSavedAccount>> DriverSavedAccountsService::load()
{
    QList<DriverSavedAccount> accounts;
    for (const QVariantMap &m : co_await SavedLoginList::load(storageKey))
        accounts.append(DriverSavedAccount::fromJson(m));
    co_return accounts;
}

QCoro::Task<> DriverSavedAccountsService::saveDriverLogin(QString password, QVariantMap record, QString username)
{
    if (RecordText::of(record, u"role"_s) != u"driver"_s)
        co_return;
    DriverSavedAccount entry;
    entry.username = username.trimmed().toLower();
    entry.password = password;
    entry.driverName = RecordText::first(record, {u"fullName"_s, u"name"_s}, u"السائق"_s);
    entry.schoolId = RecordText::of(record, u"schoolId"_s);
    entry.schoolName = RecordText::first(record, {u"schoolName"_s}, u"المدرسة"_s);
    entry.driverId = RecordText::of(record, u"driverId"_s);
    entry.contractorId = RecordText::of(record, u"contractorId"_s);
    co_await SavedLoginList::putFirst(storageKey, entry.toJson());
}

QCoro::Task<> DriverSavedAccountsService::remove(QString username)
{
    co_await SavedLoginList::remove(storageKey, std::move(username));
}
