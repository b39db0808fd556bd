/*
 * Carries out the administrator's reset and credentials change as coroutines. The reset reads the
 * caller's own users profile first and refuses on its role, then empties the listed collections
 * one after another, removes the other profiles and merges a rebuilt profile into the caller's
 * document. The credentials change checks its input and the user name's holders before it touches
 * the password, and writes the profile last. Refusals are thrown as NorvoError; an error from a
 * server call ends the operation at that step, except the same_password refusal.
 */
#include "system_admin/system_admin_service.h"

#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/firebase_auth.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

const QString kResetUsers = u"users"_s;
const QString kResetAdminRole = u"superAdmin"_s;
const QString kResetAdminName = u"مدير النظام"_s;

CollectionReference resetCollectionRef(const QString &name)
{
    return NorvoFirestoreCompat::instance().collection(name);
}

void resetReport(const SystemAdminService::Progress &progress, const QString &text)
{
    if (progress)
        progress(text);
}

// A stored text, else the fallback when it is missing or empty.
QString storedOr(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const QString text = RecordText::of(record, key);
    return text.isEmpty() ? fallback : text;
}

} // namespace

// The users collection is not in this list: emptying it would take the administrator's own profile
// too, so resetSystem clears the other profiles in a separate step.
const QStringList &SystemAdminService::resetCollections()
{
    static const QStringList names{
        u"attendance"_s, u"behavior_notes"_s, u"grades"_s,    u"lesson_plans"_s,
        u"marks"_s,      u"notifications"_s,  u"schedules"_s, u"schools"_s,
        u"sections"_s,   u"students"_s,       u"tuition_payments"_s,
    };
    return names;
}

QCoro::Task<> SystemAdminService::resetSystem(Progress progress)
{
    const std::optional<User> user = FirebaseAuth::instance().currentUser();
    if (!user)
        throw NorvoError(u"لا يوجد حساب مدير نظام مسجل حالياً."_s, u"state"_s);
    const QString uid = user->uid();

    const DocumentReference own = resetCollectionRef(kResetUsers).doc(uid);
    const DocumentSnapshot ownSnapshot = co_await own.get();
    // A missing profile becomes an empty map, which carries no role and so is refused below before
    // the first deletion. The map is also the source of the names and user name for the rebuilt
    // profile.
    const QVariantMap stored = ownSnapshot.data().value_or(QVariantMap());
    if (RecordText::of(stored, u"role"_s) != kResetAdminRole)
        throw NorvoError(u"هذه العملية متاحة لمدير النظام فقط."_s, u"state"_s);

    for (const QString &name : resetCollections()) {
        resetReport(progress, u"جاري مسح "_s + name + u" ..."_s);
        // Awaited one at a time, so the progress line matches the collection in work and a failure
        // leaves the later collections untouched.
        co_await _deleteCollection(name);
    }

    resetReport(progress, u"جاري حذف حسابات المستخدمين القديمة ..."_s);
    co_await _deleteOtherUserProfiles(uid);

    resetReport(progress, u"جاري تثبيت حساب مدير النظام ..."_s);
    // A session without an email gives an empty text here, and the stored email is then used
    // instead.
    const QString signedInEmail = user->email().value_or(QString());
    QVariantMap profile{
        {u"uid"_s, uid},
        {u"email"_s, signedInEmail.isEmpty() ? RecordText::of(stored, u"email"_s) : signedInEmail},
        {u"username"_s, RecordText::of(stored, u"username"_s)},
        {u"name"_s, storedOr(stored, u"name"_s, kResetAdminName)},
        {u"fullName"_s, storedOr(stored, u"fullName"_s, kResetAdminName)},
        {u"role"_s, kResetAdminRole},
        {u"isActive"_s, true},
        {u"mustChangePassword"_s, false},
        {u"schoolId"_s, QVariant::fromValue(FieldValue::deleteField())},
        {u"schoolName"_s, QVariant::fromValue(FieldValue::deleteField())},
        {u"schoolIds"_s, QVariantList()},
        {u"schoolNames"_s, QVariantList()},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    // Merging keeps stored fields that are not named above. The delete markers for schoolId and
    // schoolName depend on it too: a Firestore set takes them only when merging.
    const SetOptions merge{true};
    co_await own.set(std::move(profile), merge);

    resetReport(progress, u"اكتملت إعادة تهيئة النظام."_s);
}

QCoro::Task<> SystemAdminService::_deleteCollection(QString name)
{
    QVariantMap arguments{{u"p_collection"_s, name}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_reset_collection"_s, std::move(arguments));
}

QCoro::Task<> SystemAdminService::_deleteOtherUserProfiles(QString keptId)
{
    QVariantMap arguments{{u"p_kept_id"_s, keptId}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_reset_other_profiles"_s, std::move(arguments));
}

QCoro::Task<> SystemAdminService::updateAdminCredentials(QString password, QString username)
{
    const std::optional<User> user = FirebaseAuth::instance().currentUser();
    if (!user)
        throw NorvoError(u"لا يوجد حساب مسجل حالياً."_s, u"state"_s);
    const QString uid = user->uid();
    // Both values are normalised before the checks and the query, so " Admin1 " is looked up and
    // stored as "admin1", and a password of five letters and a space counts as 5 and is refused.
    username = username.trimmed().toLower();
    password = password.trimmed();
    if (username.isEmpty())
        throw NorvoError(u"أدخل اسم مستخدم صحيحاً."_s, u"argument"_s);
    if (password.size() < 6)
        throw NorvoError(u"كلمة المرور يجب ألا تقل عن 6 أحرف."_s, u"argument"_s);

    // Two documents are enough to decide: one may be the caller's own, and then a second has to
    // belong to someone else.
    const Query holdersQuery = resetCollectionRef(kResetUsers).where(u"username"_s, username).limit(2);
    const QuerySnapshot holders = co_await holdersQuery.get();
    for (const QueryDocumentSnapshot &doc : holders.documents())
        if (doc.id() != uid)
            throw NorvoError(u"اسم المستخدم مستخدم من حساب آخر."_s, u"state"_s);

    // Retyping the password in force, to change only the user name, is no refusal.
    auto update = user->updatePassword(password);
    try {
        co_await std::move(update);
    } catch (const NorvoBackendError &e) {
        if (e.code() != u"same_password"_s)
            throw;
    }

    // Reached only once the password step has passed, so a refused password leaves the stored user
    // name as it was.
    QVariantMap fields{
        {u"username"_s, username},
        {u"role"_s, kResetAdminRole},
        {u"isActive"_s, true},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    const SetOptions merge{true};
    co_await resetCollectionRef(kResetUsers).doc(uid).set(std::move(fields), merge);
}
