#include "auth_service.h"

#include "app_settings.h"
#include "contractor_saved_accounts_service.h"
#include "driver_saved_accounts_service.h"
#include "norvo_error.h"
#include "norvo_firestore_compat.h"
#include "push/push_binding.h"
#include "utils/record_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct CachedProfile
{
    std::optional<QVariantMap> profile;
    std::optional<QString> uid;
};

CachedProfile &cached()
{
    static CachedProfile cache;
    return cache;
}

QCoro::Task<> runBind(QString uid)
{
    try {
        co_await PushBinding::instance().bindUser(uid);
    } catch (const std::exception &e) {
        qDebug().noquote() << "AuthService:" << u"push binding failed: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<std::optional<QVariantMap>> firstUser(QString field, QString value)
{
    const QuerySnapshot found =
        co_await AuthService::db().collection(u"users"_s).where(field, value).limit(1).get();
    if (found.isEmpty())
        co_return std::nullopt;
    const QueryDocumentSnapshot &doc = found.documents().first();
    QVariantMap record = doc.data();
    record.insert(u"_docId"_s, doc.id());
    co_return record;
}

// A found record as fields to copy: without the lookup key and the id and path a read adds.
QVariantMap fieldsToCopy(QVariantMap record)
{
    for (const QString &key : {u"_docId"_s, u"_documentId"_s, u"_path"_s})
        record.remove(key);
    return record;
}

// The administrator's own record under the user name he gave himself: it keeps the administrator's
// sign-in e-mail, and that e-mail leads to this record, not to another one.
QCoro::Task<bool> isRenamedAdministrator(QVariantMap record, QString key)
{
    const QString adminEmail = AuthService::usernameToEmail(AppSettings::adminUsername());
    if (RecordText::of(record, u"username"_s).trimmed().toLower() != key
        || RecordText::of(record, u"email"_s).trimmed().toLower() != adminEmail)
        co_return false;
    auto lookup = firstUser(u"email"_s, adminEmail);
    const std::optional<QVariantMap> byEmail = co_await std::move(lookup);
    co_return byEmail && byEmail->value(u"_docId"_s) == record.value(u"_docId"_s);
}

} // namespace

FirebaseAuth &AuthService::auth()
{
    return FirebaseAuth::instance();
}

NorvoFirestoreCompat &AuthService::db()
{
    return NorvoFirestoreCompat::instance();
}

void AuthService::clearCachedProfile()
{
    cached() = {};
}

void AuthService::cacheProfile(QVariantMap profile, QString uid)
{
    cached() = {std::move(profile), std::move(uid)};
}

std::optional<QVariantMap> AuthService::cachedProfileOf(const QString &uid)
{
    const CachedProfile &c = cached();
    if (c.profile && c.uid && *c.uid == uid)
        return c.profile;
    return std::nullopt;
}

QString AuthService::usernameToEmail(const QString &username)
{
    const QString name = username.trimmed().toLower();
    if (name.contains(u'@'))
        return name;
    return name + AppSettings::emailDomain();
}

QString AuthService::signInEmailOf(const QVariantMap &record, const QString &key)
{
    const QString email = RecordText::of(record, u"email"_s).trimmed().toLower();
    return email.contains(u'@') ? email : usernameToEmail(key);
}

bool AuthService::mayBeMissingAccount(const FirebaseAuthException &refusal)
{
    const QString &code = refusal.code();
    return code == u"user-not-found"_s || code == u"invalid-credential"_s || code == u"wrong-password"_s;
}

void AuthService::bindPush(QString uid)
{
    runBind(std::move(uid));
}

bool AuthService::isFounderProfile(const QVariantMap &profile)
{
    if (RecordText::of(profile, u"role"_s).trimmed() == u"founder"_s)
        return true;
    const QVariant appRole = profile.value(u"appRole"_s);
    const QString kind = RecordText::of(appRole.isNull() ? profile.value(u"accountType"_s) : appRole).trimmed();
    if (kind == u"founder"_s)
        return true;
    const QVariant flag = profile.value(u"isFounder"_s);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

QCoro::Task<std::optional<QVariantMap>> AuthService::findUserRecord(QString identifier)
{
    const QString key = identifier.trimmed().toLower();
    if (key.isEmpty())
        co_return std::nullopt;
    if (key.contains(u'@')) {
        if (auto byEmail = co_await firstUser(u"email"_s, key))
            co_return byEmail;
    }
    if (auto byName = co_await firstUser(u"username"_s, key))
        co_return byName;
    co_return co_await firstUser(u"email"_s, usernameToEmail(key));
}

QCoro::Task<> AuthService::signIn(QString identifier, QString password)
{
    clearCachedProfile();
    const QString key = identifier.trimmed().toLower();
    const QString typed = password.trimmed();
    if (key.isEmpty() || typed.isEmpty())
        throw NorvoError(u"اكتب اسم المستخدم وكلمة المرور"_s);

    const std::optional<QVariantMap> record = co_await findUserRecord(key);
    QString email = usernameToEmail(key);
    if (record) {
        if (RecordText::of(*record, u"role"_s) == u"superAdmin"_s
            && key != AppSettings::adminUsername().trimmed().toLower()) {
            auto check = isRenamedAdministrator(*record, key);
            if (!co_await std::move(check))
                throw NorvoError(u"استخدم حساب مدير النظام الأصلي"_s);
        }
        email = signInEmailOf(*record, key);
        if (RecordText::isFalse(*record, u"isActive"_s))
            throw NorvoError(u"هذا الحساب معطل"_s);
    }

    // The backend decides with the typed password; a stored password only opens an account that
    // the backend does not have yet, so a password changed since never locks the user out.
    std::optional<UserCredential> credential;
    std::optional<FirebaseAuthException> refusal;
    try {
        credential = co_await auth().signInWithEmailAndPassword(email, typed);
    } catch (const FirebaseAuthException &e) {
        if (!record || !mayBeMissingAccount(e))
            throw;
        refusal = e;
    }
    if (!credential) {
        const QString stored = RecordText::of(*record, u"password"_s);
        if (stored.isEmpty())
            throw *refusal;
        if (stored != typed)
            throw NorvoError(u"كلمة المرور غير صحيحة"_s);
        credential = co_await auth().createUserWithEmailAndPassword(email, typed);
    }

    if (!credential->user)
        co_return;
    const User user = *credential->user;
    bindPush(user.uid());

    if (!record)
        co_return;
    co_await syncUserProfile(user, email, *record);
    if (!user.uid().isEmpty()) {
        try {
            co_await recordCurrentStudentActivity(*record);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Student lastSeen update skipped:" << QString::fromUtf8(e.what());
        }
    }
    const QString role = RecordText::of(*record, u"role"_s);
    if (role == u"driver"_s)
        co_await DriverSavedAccountsService::saveDriverLogin(typed, *record, key);
    else if (role == u"contractor"_s)
        co_await ContractorSavedAccountsService::saveContractorLogin(typed, *record, key);
}

QCoro::Task<> AuthService::syncUserProfile(User user, QString email, QVariantMap record)
{
    const QString uid = user.uid();
    const QString backendEmail = user.email().value_or(QString());
    const QString displayName =
        RecordText::first(record, {u"fullName"_s, u"name"_s}, backendEmail.isEmpty() ? u"مستخدم"_s : backendEmail);
    const QString username = RecordText::of(record, u"username"_s).trimmed();
    QString role = RecordText::of(record, u"role"_s).trimmed();
    if (role.isEmpty())
        role = u"teacher"_s;
    const QString userEmail = backendEmail.isEmpty() ? email : backendEmail;

    QVariantMap data = fieldsToCopy(record);
    data.insert(u"_docId"_s, QVariant::fromValue(FieldValue::deleteField()));
    data.insert(u"uid"_s, uid);
    data.insert(u"email"_s, userEmail);
    data.insert(u"username"_s, username);
    data.insert(u"name"_s, displayName);
    data.insert(u"fullName"_s, displayName);
    data.insert(u"role"_s, role);
    data.insert(u"isActive"_s, !RecordText::isFalse(record, u"isActive"_s));
    data.insert(u"mustChangePassword"_s, RecordText::valueOr(record, u"mustChangePassword"_s, false));
    data.insert(u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    co_await db().collection(u"users"_s).doc(uid).set(data, SetOptions{true});

    if (role == u"manager"_s) {
        const QString schoolId = RecordText::of(record, u"schoolId"_s).trimmed();
        if (!schoolId.isEmpty()) {
            const QVariantMap manager{
                {u"managerId"_s, uid},
                {u"managerUid"_s, uid},
                {u"managerName"_s, displayName},
                {u"managerUsername"_s, username},
                {u"managerEmail"_s, userEmail},
                {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
            };
            co_await db().collection(u"schools"_s).doc(schoolId).set(manager, SetOptions{true});
        }
    }
    // A founder only reads his schools: they stay linked to their accounts departments.
    if (role == u"investor"_s && !isFounderProfile(record)
        && record.value(u"schoolIds"_s).typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : record.value(u"schoolIds"_s).toList()) {
            const QString schoolId = RecordText::of(element).trimmed();
            if (schoolId.isEmpty())
                continue;
            const QVariantMap investor{
                {u"investorId"_s, uid},
                {u"investorName"_s, displayName},
                {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
            };
            co_await db().collection(u"schools"_s).doc(schoolId).set(investor, SetOptions{true});
        }
    }
}

QCoro::Task<> AuthService::signOut()
{
    clearCachedProfile();
    // The session ends on this device first; a backend that cannot be reached only misses the
    // revocation of the tokens, it never keeps the user signed in here.
    try {
        co_await auth().signOut();
    } catch (const std::exception &e) {
        qDebug().noquote() << "AuthService:" << u"sign-out at the backend failed: "_s + QString::fromUtf8(e.what());
    }
    try {
        if (!co_await PushBinding::unbindUserWithin(2000ms))
            qDebug().noquote() << "ONESIGNAL_LOGOUT_ERROR:" << u"no answer within 2 seconds"_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << "ONESIGNAL_LOGOUT_ERROR:" << QString::fromUtf8(e.what());
    }
}

QCoro::Task<> AuthService::changePassword(QString newPassword)
{
    const std::optional<User> user = auth().currentUser();
    if (!user)
        co_return;
    co_await user->updatePassword(newPassword);
    const QVariantMap cleared{
        {u"mustChangePassword"_s, false},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    co_await db().collection(u"users"_s).doc(user->uid()).update(cleared);
}
