#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <QCoroTask>

#include "pages/student_account_lock.h"

class QStackedLayout;
class User;

// What the person at the device sees: the sign-in screen without a session, the change-password
// screen while the profile asks for it, the home of the user's role, the lock screen of a locked
// student, or the no-access screen. It follows the auth state and reloads the profile whenever a
// different user signs in.
class AuthGate : public QWidget
{
    Q_OBJECT
public:
    // How many times an empty role or a failed load is loaded again before the gate gives up and
    // offers a sign-out: every load already tries five times.
    static constexpr int maxProfileRetries = 2;
    static constexpr int emptyRoleRetryDelayMs = 450;
    static constexpr int reloadPauseMs = 350;

    explicit AuthGate(QWidget *parent = nullptr);
    ~AuthGate() override;

    static bool isFounderProfile(const QVariantMap &profile);
    static QString resolvedRole(const QVariantMap &profile);
    // The profile as the homes get it: a founder's with the four founder fields set.
    static QVariantMap withFounderFields(QVariantMap profile);
    // The title of a role the gate has a home for; empty for any other role.
    static QString roleTitle(const QString &role);

    // What is shown now, for tests: "login", "loading", "changePassword", "home:<role>", "locked",
    // "noAccess", "loadFailed".
    QString screenKey() const { return m_screenKey; }
    QWidget *screen() const { return m_screen; }
    int retryCount() const { return m_retryCount; }

Q_SIGNALS:
    void screenChanged(const QString &key);

private:
    void onAuthState(const std::optional<User> &user);
    void reload(bool resetRetries);
    void retryProfile();
    QCoro::Task<> loadProfile(int generation, int retryCount);
    QCoro::Task<> loadLock(int generation, QVariantMap profile);
    void route();
    void routeStudent(const QVariantMap &profile);
    void show(const QString &key, QWidget *screen);
    QWidget *homeFor(const QString &role, const QVariantMap &profile);
    QWidget *noAccessScreen(const QString &role);
    QWidget *loadFailedScreen();
    QWidget *loadingScreen();
    void signOut();

    QStackedLayout *m_layout = nullptr;
    QPointer<QWidget> m_screen;
    QString m_screenKey;

    bool m_signedIn = false;
    QString m_lastUid;
    int m_retryCount = 0;
    int m_generation = 0;        // only the latest load is followed
    bool m_profileDone = false;
    bool m_profileFailed = false;
    std::optional<QVariantMap> m_profile;

    QString m_lockStudentId;     // the student the kept lock check was made for
    bool m_lockRequested = false;
    std::optional<StudentAccountLockInfo> m_lockInfo;
    int m_lockGeneration = 0;
};
