// Checking another account without leaving the session, and switching to a saved transport login.
#include "auth_service.h"

#include "independent_auth.h"
#include "norvo_error.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

QCoro::Task<QVariantMap> AuthService::verifyAccountWithoutSwitch(QString username, QString password)
{
    const QString key = username.trimmed().toLower();
    const QString typed = password.trimmed();
    if (key.isEmpty() || typed.isEmpty())
        throw NorvoError(u"اكتب اسم المستخدم وكلمة المرور"_s);

    const QString email = co_await signInEmail(key);
    // In an auth client of its own: the signed-in session is never replaced, even for a moment.
    IndependentAuth other;
    const UserCredential credential = co_await other.signIn(email, typed);
    if (!credential.user)
        throw FirebaseAuthException(u"invalid-credential"_s, u"Unable to verify account"_s);
    // Its record is read as that account, once its password has proved it.
    const std::optional<QVariantMap> record = co_await other.ownRecord();
    if (!record)
        throw FirebaseAuthException(u"user-not-found"_s, u"User not found"_s);
    if (RecordText::isFalse(*record, u"isActive"_s))
        throw NorvoError(u"هذا الحساب معطل"_s);

    QString schoolName = RecordText::of(*record, u"schoolName"_s);
    if (schoolName.isEmpty()) {
        const QVariantList schoolNames = RecordText::list(*record, u"schoolNames"_s);
        if (!schoolNames.isEmpty())
            schoolName = RecordText::of(schoolNames.first());
    }
    co_return QVariantMap{
        {u"uid"_s, credential.user->uid()},
        {u"username"_s, key},
        {u"password"_s, typed},
        {u"fullName"_s, RecordText::first(*record, {u"fullName"_s, u"name"_s}, key)},
        {u"role"_s, RecordText::of(*record, u"role"_s)},
        {u"schoolName"_s, schoolName},
    };
}

QCoro::Task<> AuthService::switchToSavedAccount(QString username, QString password)
{
    const QString key = username.trimmed().toLower();
    const QString typed = password.trimmed();
    if (key.isEmpty() || typed.isEmpty())
        throw NorvoError(u"بيانات الحساب المحفوظ غير مكتملة"_s);

    const SignedIn in = co_await signInChecked(key, typed, true);
    if (!in.user || !in.record)
        throw FirebaseAuthException(u"invalid-credential"_s, u"Unable to switch account"_s);
    const User &user = *in.user;
    const QVariantMap &record = *in.record;

    QVariantMap profile = record;
    const QString backendEmail = user.email().value_or(QString());
    profile.insert(u"uid"_s, user.uid());
    profile.insert(u"email"_s, backendEmail.isEmpty() ? in.email : backendEmail);
    profile.insert(u"username"_s, key);
    profile.insert(u"fullName"_s, RecordText::first(record, {u"fullName"_s, u"name"_s}, key));
    profile.insert(u"name"_s, RecordText::first(record, {u"name"_s, u"fullName"_s}, key));
    profile.insert(u"role"_s, RecordText::of(record, u"role"_s).trimmed());
    profile.insert(u"mustChangePassword"_s, RecordText::valueOr(record, u"mustChangePassword"_s, false));
    for (const QString &k : {u"schoolIds"_s, u"schoolNames"_s})
        profile.insert(k, RecordText::list(record, k));
    for (const QString &k : {u"studentId"_s, u"schoolId"_s, u"schoolName"_s, u"gradeName"_s, u"sectionId"_s,
                             u"sectionName"_s})
        profile.insert(k, RecordText::valueOr(record, k, QString()));
    cacheProfile(std::move(profile), user.uid());

    bindPush(user.uid());
}
