#include "session_fixture.h"
#include "services/account_manager.h"
#include "services/contractor_saved_accounts_service.h"
#include "services/driver_saved_accounts_service.h"

namespace {

// The secure store alone, in memory.
class SavedAccountsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto store = std::make_unique<MemorySecureStore>();
        secure = store.get();
        SecureStore::setInstance(std::move(store));
    }
    void TearDown() override { SecureStore::setInstance(nullptr); }

    template <typename T>
    static T wait(QCoro::Task<T> &&task)
    {
        return TaskWait::wait(std::move(task));
    }

    QString &value(const QString &key) { return secure->values()[key]; }
    QVariantList storedList(const QString &key) { return NorvoJson::parse(secure->values().value(key).toUtf8()).toList(); }

    static SavedAccount entry(const QString &uid, const QString &username, const QString &password = u"pass-1"_s)
    {
        return SavedAccount{uid, username, password, u"اسم "_s + username, u"manager"_s, u"مدرسة النور"_s};
    }

    static QStringList usernames(const QList<SavedAccount> &accounts)
    {
        QStringList out;
        for (const SavedAccount &a : accounts)
            out << a.username;
        return out;
    }

    MemorySecureStore *secure = nullptr;
};

struct StoredCase
{
    const char *what;
    QString stored;
    QStringList listed;
};

void PrintTo(const StoredCase &c, std::ostream *out)
{
    *out << c.what;
}

class SavedAccountsReading : public SavedAccountsStore, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SavedAccountsReading, ListsOnlyCompleteEntriesOfAStoredList)
{
    value(AccountManager::storageKey) = GetParam().stored;
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), GetParam().listed) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Values, SavedAccountsReading, ::testing::Values(
    StoredCase{"blank", u"  "_s, {}},
    StoredCase{"not JSON", u"[{\"username\":"_s, {}},
    StoredCase{"an object", u"{\"username\":\"a\",\"password\":\"p\"}"_s, {}},
    StoredCase{"elements that are not maps or lack a password",
               u"[1, \"x\", {\"username\":\"a\",\"password\":\"p\"}, {\"username\":\"b\"}, {\"username\":\"\",\"password\":\"p\"}, {\"username\":\"c\",\"password\":5}]"_s,
               {u"a"_s, u"c"_s}}));

TEST_F(SavedAccountsStore, ReadsEveryFieldAsTextAndWritesTheSixKeys)
{
    value(AccountManager::storageKey) = u"[{\"uid\":7,\"username\":\"Ali\",\"password\":\"p-1\",\"fullName\":\"علي\",\"role\":\"teacher\",\"extra\":true}]"_s;
    const QList<SavedAccount> accounts = wait(AccountManager::getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].uid, u"7"_s);
    EXPECT_EQ(accounts[0].schoolName, QString());
    EXPECT_EQ(accounts[0].toJson().keys(),
              (QStringList{u"fullName"_s, u"password"_s, u"role"_s, u"schoolName"_s, u"uid"_s, u"username"_s}));
}

TEST_F(SavedAccountsStore, SavingTheSameAccountReplacesItInItsPlace)
{
    wait(AccountManager::saveVerifiedAccount(entry(u"u1"_s, u"ali"_s)));
    wait(AccountManager::saveVerifiedAccount(entry(u"u2"_s, u"sara"_s)));
    wait(AccountManager::saveVerifiedAccount(entry(u"u3"_s, u"  ALI "_s, u"new-pass"_s))); // same user name, other case
    wait(AccountManager::saveVerifiedAccount(entry(u"u2"_s, u"sara.m"_s)));               // same uid
    const QList<SavedAccount> accounts = wait(AccountManager::getAccounts());
    EXPECT_EQ(usernames(accounts), (QStringList{u"ALI"_s, u"sara.m"_s}));
    EXPECT_EQ(accounts[0].password, u"new-pass"_s);
}

TEST_F(SavedAccountsStore, TwoEntriesOfOneAccountSaveIntoTheFirstAndAreRemovedTogether)
{
    value(AccountManager::storageKey) =
        u"[{\"uid\":\"u1\",\"username\":\"ali\",\"password\":\"a\"},{\"uid\":\"u9\",\"username\":\"sara\",\"password\":\"s\"},"
        "{\"uid\":\"u1\",\"username\":\"ali2\",\"password\":\"b\"}]"_s;
    wait(AccountManager::saveVerifiedAccount(entry(u"u1"_s, u"ali"_s, u"c"_s)));
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), (QStringList{u"ali"_s, u"sara"_s, u"ali2"_s}));
    wait(AccountManager::removeAccount(entry(u"u1"_s, u"ali"_s)));
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), (QStringList{u"sara"_s}));
}

TEST_F(SavedAccountsStore, EntriesWithoutUidAreNotTheSameAccountForThatAlone)
{
    value(AccountManager::storageKey) =
        u"[{\"username\":\"ali\",\"password\":\"a\"},{\"username\":\"sara\",\"password\":\"s\"}]"_s;
    wait(AccountManager::removeAccount(entry(QString(), u"ali"_s)));
    EXPECT_EQ(usernames(wait(AccountManager::getAccounts())), (QStringList{u"sara"_s}));
}

TEST_F(SavedAccountsStore, AnIncompleteEntryIsDroppedAtTheNextWrite)
{
    value(AccountManager::storageKey) = u"[{\"username\":\"old\"},{\"username\":\"ali\",\"password\":\"a\"}]"_s;
    wait(AccountManager::saveVerifiedAccount(entry(u"u2"_s, u"sara"_s)));
    EXPECT_EQ(storedList(AccountManager::storageKey).size(), 2);
}

TEST_F(SavedAccountsStore, AStoreThatCannotBeReadIsNeverOverwritten)
{
    const QString before = u"[{\"uid\":\"u1\",\"username\":\"ali\",\"password\":\"a\"}]"_s;
    value(AccountManager::storageKey) = before;
    secure->setReadable(false); // writes would go through
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
    EXPECT_THROW(wait(AccountManager::saveVerifiedAccount(entry(u"u2"_s, u"sara"_s))), SecureStoreError);
    EXPECT_THROW(wait(AccountManager::removeAccount(entry(u"u1"_s, u"ali"_s))), SecureStoreError);
    secure->setReadable(true);
    EXPECT_EQ(value(AccountManager::storageKey), before);
}

TEST_F(SavedAccountsStore, AFailedWriteIsReportedAndSavesNothing)
{
    secure->setWritable(false);
    EXPECT_THROW(wait(AccountManager::saveVerifiedAccount(entry(u"u2"_s, u"sara"_s))), SecureStoreError);
    secure->setWritable(true);
    EXPECT_TRUE(wait(AccountManager::getAccounts()).isEmpty());
    EXPECT_FALSE(secure->values().contains(AccountManager::storageKey));
}

TEST_F(SavedAccountsStore, TransportLoginsKeepNewestFirstOnePerUserName)
{
    const QVariantMap driver{{u"role"_s, u"driver"_s}, {u"fullName"_s, u"أبو أحمد"_s}, {u"schoolId"_s, u"s1"_s},
                             {u"schoolName"_s, u"النور"_s}, {u"driverId"_s, u"d1"_s}, {u"contractorId"_s, u"c1"_s}};
    wait(DriverSavedAccountsService::saveDriverLogin(u"old"_s, driver, u"Driver.One"_s));
    wait(DriverSavedAccountsService::saveDriverLogin(u"p2"_s, driver, u"driver.two"_s));
    wait(DriverSavedAccountsService::saveDriverLogin(u"new"_s, driver, u" DRIVER.one "_s));
    QList<DriverSavedAccount> drivers = wait(DriverSavedAccountsService::load());
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0].username, u"driver.one"_s);
    EXPECT_EQ(drivers[0].password, u"new"_s);
    EXPECT_EQ(drivers[0].driverId, u"d1"_s);
    EXPECT_EQ(drivers[1].username, u"driver.two"_s);

    const QString before = value(DriverSavedAccountsService::storageKey);
    wait(DriverSavedAccountsService::remove(u"nobody"_s));
    EXPECT_EQ(storedList(DriverSavedAccountsService::storageKey), NorvoJson::parse(before.toUtf8()).toList());
    wait(DriverSavedAccountsService::remove(u" Driver.ONE"_s));
    drivers = wait(DriverSavedAccountsService::load());
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers[0].username, u"driver.two"_s);
}

TEST_F(SavedAccountsStore, TransportLoginDefaultsAndRoles)
{
    wait(DriverSavedAccountsService::saveDriverLogin(u"p"_s, {{u"role"_s, u" driver"_s}}, u"spaced"_s));
    wait(DriverSavedAccountsService::saveDriverLogin(u"p"_s, {{u"role"_s, u"contractor"_s}}, u"other"_s));
    EXPECT_FALSE(secure->values().contains(DriverSavedAccountsService::storageKey));

    wait(DriverSavedAccountsService::saveDriverLogin(u"p"_s, {{u"role"_s, u"driver"_s}}, u"bare"_s));
    const QList<DriverSavedAccount> drivers = wait(DriverSavedAccountsService::load());
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers[0].driverName, u"السائق"_s);
    EXPECT_EQ(drivers[0].schoolName, u"المدرسة"_s);

    value(ContractorSavedAccountsService::storageKey) =
        u"[{\"username\":\"c1\",\"password\":\"p\",\"name\":\"شركة الأمل\"},{\"username\":\"c2\",\"password\":\"p\"}]"_s;
    const QList<ContractorSavedAccount> contractors = wait(ContractorSavedAccountsService::load());
    ASSERT_EQ(contractors.size(), 2);
    EXPECT_EQ(contractors[0].contractorName, u"شركة الأمل"_s);
    EXPECT_EQ(contractors[1].contractorName, u"المتعهد"_s);
    EXPECT_EQ(contractors[1].schoolName, u"المدرسة"_s);
}

TEST_F(SavedAccountsStore, TransportLoginsReportAStoreThatCannotBeReachedAndWriteNothing)
{
    value(ContractorSavedAccountsService::storageKey) = u"[{\"username\":\"c1\",\"password\":\"p\"}]"_s;
    secure->setReadable(false);
    EXPECT_THROW(wait(ContractorSavedAccountsService::load()), SecureStoreError);
    EXPECT_THROW(wait(ContractorSavedAccountsService::saveContractorLogin(u"p"_s, {{u"role"_s, u"contractor"_s}}, u"c2"_s)),
                 SecureStoreError);
    EXPECT_THROW(wait(ContractorSavedAccountsService::remove(u"c1"_s)), SecureStoreError);
    secure->setReadable(true);
    EXPECT_EQ(value(ContractorSavedAccountsService::storageKey), u"[{\"username\":\"c1\",\"password\":\"p\"}]"_s);
}

} // namespace
