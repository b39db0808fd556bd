/*
 * Keeps the saved accounts as one JSON list in the secure store and switches the session between
 * them. Each change goes through readList, alters the list in memory and writes all of it back
 * through writeList; saving ends in upsert, which replaces or appends. Since readList throws when
 * the store cannot be read, a change stops before it could write over the stored list. switchTo
 * leaves the list alone and judges success by the session that exists after the sign-in.
 */
#include "account_manager.h"

#include "auth_service.h"
#include "keychain/secure_store.h"
#include "norvo_error.h"
#include "secure_json_list.h"
#include "utils/record_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;

const QString AccountManager::storageKey = u"quillane_saved_accounts_v1"_s;

namespace {

// The stored list; a store that cannot be read throws, so the caller writes nothing.
QCoro::Task<QList<SavedAccount>> readList()
{
    QList<SavedAccount> accounts;
    for (const QVariantMap &m : co_await SecureJsonList::read(AccountManager::storageKey)) {
        SavedAccount a = SavedAccount::fromJson(m);
        // Entries skipped here also leave the store at the next change, because the filtered list
        // is what gets written back.
        if (!a.username.isEmpty() && !a.password.isEmpty())
            accounts.append(std::move(a));
    }
    co_return accounts;
}

QCoro::Task<> writeList(QList<SavedAccount> accounts)
{
    QList<QVariantMap> maps;
    for (const SavedAccount &a : std::as_const(accounts))
        maps.append(a.toJson());
    co_await SecureJsonList::write(AccountManager::storageKey, std::move(maps));
}

QCoro::Task<> upsert(SavedAccount entry)
{
    QList<SavedAccount> accounts = co_await readList();
    const auto same = std::find_if(accounts.begin(), accounts.end(),
                                   [&](const SavedAccount &a) { return a.denotesSameAccount(entry); });
    // Replacing in place keeps the account's position in the list; a new one goes to the end.
    if (same != accounts.end())
        *same = entry;
    else
        accounts.append(entry);
    co_await writeList(std::move(accounts));
}

// Whether the signed-in account is the one an entry without uid names.
QCoro::Task<bool> isSignedInAs(User current, SavedAccount entry)
{
    const QString key = entry.username.trimmed().toLower();
    if (key.isEmpty())
        co_return false;
    const QString email = current.email().value_or(QString()).trimmed().toLower();
    // The e-mail is compared first because that needs no awaited call; the profile is read just
    // when it gives no match.
    if (!email.isEmpty() && email == AuthService::usernameToEmail(key))
        co_return true;
    try {
        const std::optional<QVariantMap> profile = co_await AuthService::myProfile();
        co_return profile && RecordText::of(*profile, u"username"_s).trimmed().toLower() == key;
    } catch (const std::exception &e) {
        qDebug().noquote() << "AccountManager:" << QString::fromUtf8(e.what());
        // An unreadable profile counts as no match, so switchTo reports an error instead of
        // accepting a session it could not confirm.
        co_return false;
    }
}

} // namespace

QCoro::Task<QList<SavedAccount>> AccountManager::getAccounts()
{
    try {
        co_return co_await readList();
    } catch (const SecureStoreError &e) {
        qDebug().noquote() << "AccountManager:" << e.detail();
        co_return QList<SavedAccount>();
    }
}

QCoro::Task<> AccountManager::saveCurrentAccount(QString password, QString username)
{
    const std::optional<QVariantMap> profile = co_await AuthService::myProfile();
    const std::optional<User> user = AuthService::auth().currentUser();
    if (!profile || !user)
        co_return;
    SavedAccount entry;
    entry.uid = user->uid();
    entry.username = username.trimmed();
    entry.password = password;
    entry.fullName = RecordText::first(*profile, {u"fullName"_s, u"name"_s}, u"مستخدم"_s);
    entry.role = RecordText::of(*profile, u"role"_s);
    entry.schoolName = RecordText::of(*profile, u"schoolName"_s);
    // Falls back to the first entry of "schoolNames" when the profile has no single school name.
    if (entry.schoolName.isEmpty()) {
        const QVariantList schoolNames = RecordText::list(*profile, u"schoolNames"_s);
        if (!schoolNames.isEmpty())
            entry.schoolName = RecordText::of(schoolNames.first());
    }
    co_await upsert(std::move(entry));
}

QCoro::Task<> AccountManager::saveCurrentAccountFromStoredRecord()
{
    const std::optional<QVariantMap> profile = co_await AuthService::myProfile();
    if (!profile || !AuthService::auth().currentUser())
        co_return;
    const QString username = RecordText::of(*profile, u"username"_s).trimmed();
    if (username.isEmpty())
        co_return;
    const std::optional<QVariantMap> record = co_await AuthService::ownRecord();
    const QString password = record ? RecordText::of(*record, u"password"_s) : QString();
    // saveCurrentAccount reads the profile again itself, so just the credentials are passed on.
    if (!password.isEmpty())
        co_await saveCurrentAccount(password, username);
}

QCoro::Task<> AccountManager::saveVerifiedAccount(SavedAccount account)
{
    account.username = account.username.trimmed();
    co_await upsert(std::move(account));
}

QCoro::Task<> AccountManager::removeAccount(SavedAccount account)
{
    QList<SavedAccount> accounts = co_await readList();
    accounts.removeIf([&](const SavedAccount &a) { return a.denotesSameAccount(account); });
    co_await writeList(std::move(accounts));
}

QCoro::Task<> AccountManager::removeCurrentAccount()
{
    const std::optional<User> user = AuthService::auth().currentUser();
    if (!user)
        co_return;
    // Taken before the list is read, so the entries removed belong to the account signed in at the
    // call, matched by uid alone.
    const QString uid = user->uid();
    QList<SavedAccount> accounts = co_await readList();
    accounts.removeIf([&](const SavedAccount &a) { return a.uid == uid; });
    co_await writeList(std::move(accounts));
}

QCoro::Task<> AccountManager::switchTo(SavedAccount account)
{
    // Kept instead of thrown at once, because signIn can fail after the session was already
    // created; the session decides below whether the error still matters.
    std::exception_ptr failure;
    try {
        co_await AuthService::signIn(account.username, account.password);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<User> current = AuthService::auth().currentUser();
    if (!current) {
        // The sign-in's own error goes first; the general one covers a sign-in that returned
        // without a session.
        if (failure)
            std::rethrow_exception(failure);
        throw NorvoError(u"تعذر تسجيل الدخول إلى الحساب"_s);
    }
    if (!account.uid.isEmpty()) {
        if (account.uid == current->uid())
            co_return; // reached; a failure after the session existed does not undo the switch
        if (failure)
            std::rethrow_exception(failure);
        throw NorvoError(u"تعذر التبديل إلى الحساب المطلوب"_s);
    }
    // Without a uid any session would pass for the entry: the one signed in before a refused
    // sign-in among them.
    if (!co_await isSignedInAs(*current, account))
        throw NorvoError(u"تعذر التبديل إلى الحساب المطلوب"_s);
}

QCoro::Task<> AccountManager::removeCurrentAccountAndSignOut()
{
    // Two separate try blocks, so that a failure to remove the saved entry does not keep the
    // session from ending. The removal comes first because it needs the current user, which
    // sign-out takes away.
    try {
        co_await removeCurrentAccount();
    } catch (const std::exception &e) {
        qDebug().noquote() << "AccountManager: saved account not removed:" << QString::fromUtf8(e.what());
    }
    try {
        co_await AuthService::signOut();
    } catch (const std::exception &e) {
        qDebug().noquote() << "AccountManager: sign-out failed:" << QString::fromUtf8(e.what());
    }
}
