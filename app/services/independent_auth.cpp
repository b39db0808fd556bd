#include "independent_auth.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "firebase_auth.h"

using namespace Qt::StringLiterals;

namespace {

// A refusal of the auth service, as opposed to no answer or a gateway that could not reach it.
bool isIndependentAuthRefusal(const NorvoBackendError &e)
{
    return e.status() >= 400 && e.status() != 502 && e.status() != 503 && e.status() != 504;
}

UserCredential credentialOf(const AuthResponse &answer)
{
    UserCredential credential;
    if (!answer.user.isEmpty())
        credential.user = User(answer.user);
    return credential;
}

} // namespace

IndependentAuth::IndependentAuth() : m_client(NorvoBackend::instance().createIndependentAuthClient()) {}

IndependentAuth::~IndependentAuth() = default;

QCoro::Task<UserCredential> IndependentAuth::signIn(QString email, QString password)
{
    try {
        co_return credentialOf(co_await m_client->signInWithPassword(email, password));
    } catch (const NorvoBackendError &e) {
        if (isIndependentAuthRefusal(e))
            throw FirebaseAuthException(FirebaseAuth::codeForMessage(e.message()), e.message());
        throw;
    }
}

QCoro::Task<UserCredential> IndependentAuth::signUp(QString email, QString password)
{
    try {
        co_return credentialOf(co_await m_client->signUp(email, password));
    } catch (const NorvoBackendError &e) {
        if (isIndependentAuthRefusal(e))
            throw FirebaseAuthException(FirebaseAuth::codeForMessage(e.message()), e.message());
        throw;
    }
}

QCoro::Task<> IndependentAuth::updatePassword(QString newPassword)
{
    const QVariantMap attributes{{u"password"_s, newPassword}};
    co_await m_client->updateUser(attributes);
}

QCoro::Task<std::optional<QVariantMap>> IndependentAuth::ownRecord()
{
    const QByteArray token = co_await m_client->accessToken();
    if (token.isEmpty())
        co_return std::nullopt;
    const QVariant found = co_await NorvoBackend::instance().rest().rpc(u"norvo_sign_in_record_v1"_s, {}, token);
    if (found.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return found.toMap();
}
