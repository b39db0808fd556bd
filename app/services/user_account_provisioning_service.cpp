#include "user_account_provisioning_service.h"

#include "firebase_auth_exception.h"
#include "independent_auth.h"
#include "norvo_error.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype minimumPasswordLength = 6;

FirebaseAuthException weakPassword()
{
    return FirebaseAuthException(u"weak-password"_s, u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s);
}

} // namespace

QCoro::Task<QString> UserAccountProvisioningService::createAccount(QString email, QString password)
{
    email = email.trimmed().toLower();
    password = password.trimmed();
    if (password.size() < minimumPasswordLength)
        throw weakPassword();

    IndependentAuth other;
    std::optional<UserCredential> credential;
    try {
        credential = co_await other.signUp(email, password);
    } catch (const FirebaseAuthException &e) {
        if (e.code() != u"email-already-in-use"_s)
            throw;
    }
    // An account that exists already with this password yields its id.
    if (!credential)
        credential = co_await other.signIn(email, password);
    if (!credential->user || credential->user->uid().isEmpty())
        throw NorvoError(u"تعذر إنشاء معرّف الحساب"_s);
    co_return credential->user->uid();
}

QCoro::Task<> UserAccountProvisioningService::changePasswordWithKnownPassword(QString currentPassword, QString email,
                                                                              QString newPassword)
{
    email = email.trimmed().toLower();
    currentPassword = currentPassword.trimmed();
    newPassword = newPassword.trimmed();
    if (email.isEmpty())
        throw NorvoError(u"البريد الداخلي للحساب غير موجود"_s);
    if (currentPassword.size() < minimumPasswordLength)
        throw NorvoError(u"كلمة المرور القديمة غير محفوظة لهذا الحساب، لذلك لا يمكن تغييرها من التطبيق حالياً."_s);
    if (newPassword.size() < minimumPasswordLength)
        throw weakPassword();

    IndependentAuth account;
    const UserCredential credential = co_await account.signIn(email, currentPassword);
    if (!credential.user)
        throw NorvoError(u"تعذر فتح الحساب لتغيير كلمة المرور"_s);
    co_await account.updatePassword(newPassword);
}

QCoro::Task<> UserAccountProvisioningService::setPasswordAsAdmin(QString email, QString newPassword)
{
    Q_UNUSED(email);
    Q_UNUSED(newPassword);
    throw NorvoError(u"تعذر تغيير كلمة المرور"_s);
    co_return;
}
