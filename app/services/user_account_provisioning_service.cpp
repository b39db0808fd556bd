#include "user_account_provisioning_service.h"

#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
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
    if (!credential) {
        std::optional<FirebaseAuthException> refused;
        auto signIn = other.signIn(email, password);
        try {
            credential = co_await std::move(signIn);
        } catch (const FirebaseAuthException &e) {
            if (e.code() != u"invalid-credential"_s && e.code() != u"wrong-password"_s)
                throw;
            refused = e;
        }
        // Another password: an account that no record names (one left behind when an account
        // screen closed half-way) is removed by the server and made afresh with this password;
        // one that a record names keeps its password, and the sign-in's refusal stands.
        if (refused) {
            bool removed = false;
            QVariantMap arguments{{u"p_email"_s, email}};
            auto remove = NorvoBackend::instance().rest().rpc(u"norvo_remove_unprofiled_account_v1"_s,
                                                              std::move(arguments));
            try {
                removed = (co_await std::move(remove)).toBool();
            } catch (const NorvoBackendError &e) {
                if (e.isNetworkError())
                    throw;
            }
            if (!removed)
                throw *refused;
            credential = co_await other.signUp(email, password);
        }
    }
    if (!credential || !credential->user || credential->user->uid().isEmpty())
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
    email = email.trimmed().toLower();
    newPassword = newPassword.trimmed();
    if (email.isEmpty())
        throw NorvoError(u"البريد الداخلي للحساب غير موجود"_s);
    if (newPassword.size() < minimumPasswordLength)
        throw weakPassword();

    // The backend checks the caller and the account again and refuses in Arabic.
    QVariantMap arguments{{u"p_email"_s, email}, {u"p_password"_s, newPassword}};
    auto call = NorvoBackend::instance().rest().rpc(u"norvo_admin_set_password"_s, std::move(arguments));
    try {
        co_await std::move(call);
    } catch (const NorvoBackendError &e) {
        if (e.isNetworkError() || e.message().isEmpty())
            throw;
        throw NorvoError(e.message(), e.code());
    }
}

QCoro::Task<bool> UserAccountProvisioningService::usernameTaken(QString username, QString exceptAccountId)
{
    QVariantMap arguments{{u"p_username"_s, username.trimmed().toLower()}};
    if (!exceptAccountId.trimmed().isEmpty())
        arguments.insert(u"p_account_id"_s, exceptAccountId.trimmed());
    const QVariant taken = co_await NorvoBackend::instance().rest().rpc(u"norvo_username_taken_v1"_s, std::move(arguments));
    co_return taken.toBool();
}
