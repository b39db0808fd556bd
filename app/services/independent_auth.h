#pragma once

#include "user_credential.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class AuthClient;

// A sign-in of another account in an auth client of its own: the signed-in user's session is never
// replaced or touched, whether there is one or not, and no auth event is raised. Lives as long as
// the object.
class IndependentAuth
{
public:
    IndependentAuth();
    ~IndependentAuth();

    // Refusals of the auth service become FirebaseAuthException (code from the message); other
    // failures, such as no network, pass on unchanged.
    QCoro::Task<UserCredential> signIn(QString email, QString password);
    QCoro::Task<UserCredential> signUp(QString email, QString password);
    // Sets the password of the account signed in here; the backend's own error when refused.
    QCoro::Task<> updatePassword(QString newPassword);
    // The users record of the account signed in here, as AuthService::ownRecord gives the session's.
    QCoro::Task<std::optional<QVariantMap>> ownRecord();

private:
    std::unique_ptr<AuthClient> m_client;
};
