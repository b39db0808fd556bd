#include "contractor_saved_accounts_service.h"

#include "saved_login_list.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

const QString ContractorSavedAccountsService::storageKey = u"norvo_contractor_saved_accounts_v2"_s;

ContractorSavedAccount ContractorSavedAccount::fromJson(const QVariantMap &json)
{
    ContractorSavedAccount a;
    a.username = RecordText::of(json, u"username"_s);
    a.password = RecordText::of(json, u"password"_s);
    a.contractorName = RecordText::of(json, u"contractorName"_s, RecordText::of(json, u"name"_s, u"المتعهد"_s));
    a.schoolId = RecordText::of(json, u"schoolId"_s);
    a.schoolName = RecordText::of(json, u"schoolName"_s, u"المدرسة"_s);
    a.contractorId = RecordText::of(json, u"contractorId"_s);
    return a;
}

QVariantMap ContractorSavedAccount::toJson() const
{
    return {
        {u"username"_s, username},
        {u"password"_s, password},
        {u"contractorName"_s, contractorName},
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, schoolName},
        {u"contractorId"_s, contractorId},
    };
}

QCoro::Task<QList<ContractorSavedAccount>> ContractorSavedAccountsService::load()
{
    QList<ContractorSavedAccount> accounts;
    for (const QVariantMap &m : co_await SavedLoginList::load(storageKey))
        accounts.append(ContractorSavedAccount::fromJson(m));
    co_return accounts;
}

QCoro::Task<> ContractorSavedAccountsService::saveContractorLogin(QString password, QVariantMap record, QString username)
{
    if (RecordText::of(record, u"role"_s) != u"contractor"_s)
        co_return;
    ContractorSavedAccount entry;
    entry.username = username.trimmed().toLower();
    entry.password = password;
    entry.contractorName = RecordText::first(record, {u"fullName"_s, u"name"_s}, u"المتعهد"_s);
    entry.schoolId = RecordText::of(record, u"schoolId"_s);
    entry.schoolName = RecordText::first(record, {u"schoolName"_s}, u"المدرسة"_s);
    entry.contractorId = RecordText::of(record, u"contractorId"_s);
    co_await SavedLoginList::putFirst(storageKey, entry.toJson());
}

QCoro::Task<> ContractorSavedAccountsService::remove(QString username)
{
    co_await SavedLoginList::remove(storageKey, std::move(username));
}
