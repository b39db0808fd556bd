#include "auth_service.h"

#include "app_settings.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "contractor_saved_accounts_service.h"
#include "driver_saved_accounts_service.h"
#include "independent_auth.h"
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

// A found record as fields to copy: without the lookup key and the id and path a read adds.
QVariantMap fieldsToCopy(QVariantMap record)
{
    for (const QString &key : {u"_docId"_s, u"_documentId"_s, u"_path"_s})
        record.remove(key);
    return record;
}

// The administrator's own record under the user name he gave himself: it keeps the administrator's
// sign-in e-mail. The record is the signed-in account's own, so that e-mail leads to it.
bool isRenamedAdministrator(const QVariantMap &record, const QString &key)
{
    const QString adminEmail = AuthService::usernameToEmail(AppSettings::adminUsername());
    return RecordText::of(record, u"username"_s).trimmed().toLower() == key
           && RecordText::of(record, u"email"_s).trimmed().toLower() == adminEmail;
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

QCoro::Task<QString> AuthService::signInEmail(QString identifier)
{
    const QString key = identifier.trimmed().toLower();
    if (key.isEmpty())
        co_return QString();
    QVariantMap arguments;
    arguments.insert(u"p_username"_s, key);
    const QVariant found = co_await NorvoBackend::instance().rest().rpc(u"norvo_sign_in_email_v1"_s, std::move(arguments));
    const QString email = RecordText::of(found).trimmed().toLower();
    co_return email.contains(u'@') ? email : usernameToEmail(key);
}

QCoro::Task<std::optional<QVariantMap>> AuthService::ownRecord()
{
    if (!auth().currentUser())
        co_return std::nullopt;
    const QVariant found = co_await NorvoBackend::instance().rest().rpc(u"norvo_sign_in_record_v1"_s);
    if (found.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return found.toMap();
}

std::optional<QString> AuthService::refusalOf(const QVariantMap &record, const QString &key)
{
    if (RecordText::of(record, u"role"_s) == u"superAdmin"_s && key != AppSettings::adminUsername().trimmed().toLower()
        && !isRenamedAdministrator(record, key))
        return u"استخدم حساب مدير النظام الأصلي"_s;
    if (RecordText::isFalse(record, u"isActive"_s))
        return u"هذا الحساب معطل"_s;
    return std::nullopt;
}

QCoro::Task<AuthService::SignedIn> AuthService::signInChecked(QString key, QString typed, bool needsRecord)
{
    SignedIn in;
    in.email = co_await signInEmail(key);
    if (auth().currentUser()) {
        IndependentAuth other;
        co_await other.signIn(in.email, typed);
        const std::optional<QVariantMap> theirs = co_await other.ownRecord();
        if (!theirs && needsRecord)
            throw FirebaseAuthException(u"user-not-found"_s, u"User not found"_s);
        if (theirs) {
            if (const std::optional<QString> refusal = refusalOf(*theirs, key))
                throw NorvoError(*refusal);
        }
    }
    const UserCredential credential = co_await auth().signInWithEmailAndPassword(in.email, typed);
    in.user = credential.user;
    if (!in.user)
        co_return in;
    in.record = co_await ownRecord();
    if (!in.record && needsRecord) {
        co_await auth().signOut();
        throw FirebaseAuthException(u"user-not-found"_s, u"User not found"_s);
    }
    if (in.record) {
        if (const std::optional<QString> refusal = refusalOf(*in.record, key)) {
            co_await auth().signOut();
            throw NorvoError(*refusal);
        }
    }
    co_return in;
}

QCoro::Task<> AuthService::signIn(QString identifier, QString password)
{
    clearCachedProfile();
    const QString key = identifier.trimmed().toLower();
    const QString typed = password.trimmed();
    if (key.isEmpty() || typed.isEmpty())
        throw NorvoError(u"اكتب اسم المستخدم وكلمة المرور"_s);

    const SignedIn in = co_await signInChecked(key, typed, false);
    if (!in.user)
        co_return;
    const User user = *in.user;
    bindPush(user.uid());

    if (!in.record)
        co_return;
    const QVariantMap &record = *in.record;
    co_await syncUserProfile(user, in.email, record);
    if (!user.uid().isEmpty()) {
        try {
            co_await recordCurrentStudentActivity(record);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Student lastSeen update skipped:" << QString::fromUtf8(e.what());
        }
    }
    const QString role = RecordText::of(record, u"role"_s);
    if (role == u"driver"_s)
        co_await DriverSavedAccountsService::saveDriverLogin(typed, record, key);
    else if (role == u"contractor"_s)
        co_await ContractorSavedAccountsService::saveContractorLogin(typed, record, key);
}

QCoro::Task<> AuthService::syncUserProfile(User user, QString email, QVariantMap record)
{
    const QString uid = user.uid();
    const QString backendEmail = user.email().value_or(QString());
    const QString displayName =
        RecordText::first(record, {u"fullName"_s, u"name"_s}, backendEmail.isEmpty() ? u"مستخدم"_s : backendEmail);
    const QString username = RecordText::of(record, u"username"_s).trimmed();
    // A record without a role stays without one: only its provisioner gives an account a role,
    // and the server refuses one the account writes itself.
    const QString role = RecordText::of(record, u"role"_s).trimmed();
    const QString userEmail = backendEmail.isEmpty() ? email : backendEmail;

    QVariantMap data = fieldsToCopy(record);
    data.insert(u"_docId"_s, QVariant::fromValue(FieldValue::deleteField()));
    data.insert(u"uid"_s, uid);
    data.insert(u"email"_s, userEmail);
    data.insert(u"username"_s, username);
    data.insert(u"name"_s, displayName);
    data.insert(u"fullName"_s, displayName);
    if (!role.isEmpty())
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
