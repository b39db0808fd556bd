#pragma once

#include "firebase_auth_exception.h"
#include "user.h"
#include "user_credential.h"

#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <optional>

class AuthClient;

// Password sign-in over the backend client, in two constant instances:
// - instance(): the user's own session;
// - sessionKeepingInstance(): signs in or creates other accounts without disturbing the current
//   session. Its calls run in an auth client of their own, so the current session is never replaced,
//   its events are not raised and requests sent meanwhile keep the signed-in user's token. Without a
//   current session it acts like instance(): the new session becomes current.
//
// authStateChanges is the signal authStateChanged: one element per auth event of the backend client
// (the event's user, or nothing when the event carries no session), delivered from the event loop.
// Both instances relay the same events; connect after the backend client has been initialised.
class FirebaseAuth : public QObject
{
    Q_OBJECT
public:
    static FirebaseAuth &instance();
    static FirebaseAuth &sessionKeepingInstance();

    bool keepsSession() const { return m_keepsSession; }

    // The user of the backend client's current session; nothing without one.
    std::optional<User> currentUser() const;

    // Auth service refusals become FirebaseAuthException (code from the message); other failures,
    // such as no network, pass on unchanged (NorvoBackendError).
    QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password) const;
    QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password) const;
    // Ends the backend session; does nothing on the session-keeping instance.
    QCoro::Task<> signOut() const;

    // The code of an auth service message: the lower-cased message is tested in a fixed order.
    static QString codeForMessage(const QString &message);

Q_SIGNALS:
    void authStateChanged(const std::optional<User> &user);

private:
    explicit FirebaseAuth(bool keepsSession);
    FirebaseAuth &bound();
    static QCoro::Task<UserCredential> signInOrUp(bool keepsSession, bool signUp, QString email, QString password);

    const bool m_keepsSession;
    QPointer<AuthClient> m_boundTo;
};
