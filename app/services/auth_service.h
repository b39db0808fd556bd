#pragma once

#include "firebase_auth.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

class NorvoFirestoreCompat;

// The session: sign-in by user name, the signed-in user's profile, sign-out, password change and
// the checks and switches of other accounts. Refusals are NorvoError with the Arabic text the user
// sees, or FirebaseAuthException with a code the sign-in screen maps to a text.
class AuthService
{
public:
    // The user's own session; its current user is the signed-in user.
    static FirebaseAuth &auth();
    static NorvoFirestoreCompat &db();
    // The auth state stream: FirebaseAuth::authStateChanged of this object, one element per auth
    // event (the current user, or nothing after sign-out).
    static FirebaseAuth &authState() { return auth(); }

    // The sign-in e-mail of a user name: trimmed and lower-cased, with the synthetic domain added
    // unless it holds "@".
    static QString usernameToEmail(const QString &username);
    // A founder: a trimmed role "founder", or a trimmed appRole (its accountType when appRole is
    // missing or null) "founder", or isFounder true.
    static bool isFounderProfile(const QVariantMap &profile);

    // The e-mail a user name (or e-mail) signs in with: the one its record keeps, as the backend's
    // look-up answers it, else the name's synthetic e-mail (usernameToEmail). Reads no record.
    static QCoro::Task<QString> signInEmail(QString identifier);
    // The signed-in user's own users record (under its user id, else one naming its uid, else one of
    // its sign-in e-mail), with "_docId" set to its document id; nothing without a session or record.
    static QCoro::Task<std::optional<QVariantMap>> ownRecord();

    // Signs in with a user name (or e-mail) and password; an unknown name is refused as a wrong
    // password is. While another account is signed in, the new one is checked in an auth client of
    // its own first, so that a refused account (a disabled one, the administrator's under another
    // name) leaves the previous session in place; without one, such an account is signed out again.
    static QCoro::Task<> signIn(QString identifier, QString password);
    // Copies the found record onto the users document of the signed-in user (and the manager or
    // investor fields onto their schools).
    static QCoro::Task<> syncUserProfile(User user, QString email, QVariantMap record);

    // Ends the session on this device even when the backend cannot be reached (revocation there is
    // best effort), then unbinds push, waiting for it at most 2 seconds. Saved accounts stay.
    static QCoro::Task<> signOut();

    // Sets the signed-in user's password and clears mustChangePassword; nothing without a session.
    static QCoro::Task<> changePassword(QString newPassword);

    // The signed-in user's profile: the users record with its common keys always present; nothing
    // without a session or for a blocked e-mail (whose session is ended). A new map each call.
    static QCoro::Task<std::optional<QVariantMap>> myProfile();
    // myProfile, tried up to five times 300 ms apart until the profile has a role.
    static QCoro::Task<std::optional<QVariantMap>> myProfileForGate();
    // Stamps lastSeenAt/lastSeen/updatedAt on a student's users and students documents (only for an
    // empty role or "student"). Only a failure of the user's own users document is thrown.
    static QCoro::Task<> recordCurrentStudentActivity(QVariantMap profile);

    // Checks another account's user name and password in an auth client of its own (the backend
    // opens the account of a record that keeps that password). The signed-in session, profile and
    // push binding stay as they are. Returns uid, username, password, fullName, role, schoolName.
    static QCoro::Task<QVariantMap> verifyAccountWithoutSwitch(QString username, QString password);
    // Signs in to a saved transport login and keeps its record as the profile until the next
    // sign-in or sign-out; writes nothing.
    static QCoro::Task<> switchToSavedAccount(QString username, QString password);

private:
    AuthService() = delete;

    // The profile kept by a switch to a saved transport login, and the user id it belongs to.
    static void clearCachedProfile();
    static void cacheProfile(QVariantMap profile, QString uid);
    static std::optional<QVariantMap> cachedProfileOf(const QString &uid);

    struct SignedIn
    {
        std::optional<User> user;
        QString email;
        std::optional<QVariantMap> record;
    };
    // Signs the key in as the session, checking its record as signIn says; with needsRecord an
    // account without a record is refused too (user-not-found).
    static QCoro::Task<SignedIn> signInChecked(QString key, QString typed, bool needsRecord);
    // Why a signed-in account's record may not be used with the typed key; nothing when it may.
    static std::optional<QString> refusalOf(const QVariantMap &record, const QString &key);
    // Binds the device's push subscription to the user without waiting; failures are only logged.
    static void bindPush(QString uid);
};
