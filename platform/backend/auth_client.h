#pragma once

#include "auth_session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <optional>

class HttpTransport;

// The answer of a sign-in or sign-up: the new session when the service opened one, and its user
// (a sign-up that waits for e-mail confirmation answers the user alone).
struct AuthResponse
{
    std::optional<AuthSession> session;
    QVariantMap user;
};

// Password authentication against /auth/v1, holding one session.
//
// The main client persists its session in the preferences store, restores it at start(), refreshes
// it before it expires and reports every change as authStateChanged, always from the event loop
// (never inside the call that caused it). A client built with Options{} but persist, autoRefresh and
// events off is an independent client for another account: it shares nothing with the main session.
class AuthClient : public QObject
{
    Q_OBJECT
public:
    enum class Event { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated };
    Q_ENUM(Event)

    struct Options
    {
        bool persistSession = false;
        bool autoRefresh = false;
        bool emitEvents = false;
        bool pkce = true;
        QString storageKey;          // preferences key of the persisted session
    };

    AuthClient(HttpTransport *transport, Options options, QObject *parent = nullptr);
    ~AuthClient() override;

    // Restores the persisted session (refreshing it when it has expired) and then reports
    // InitialSession. Call once, right after construction.
    void start();

    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // data: the new user's metadata; with PKCE the request carries a code challenge.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QVariantMap data = {});
    // A new session from a refresh token (empty: the current session's), which becomes current.
    QCoro::Task<AuthSession> refreshSession(QString refreshToken = {});
    // Changes the current user ({"password": ...}); fails without a session.
    QCoro::Task<QVariantMap> updateUser(QVariantMap attributes);
    // Ends the session here at once, then at the service ("global", "local" or "others").
    QCoro::Task<> signOut(QString scope = QStringLiteral("global"));

    std::optional<AuthSession> currentSession() const { return m_session; }
    QVariantMap currentUser() const { return m_session ? m_session->user : QVariantMap(); }

    // The access token for a request on the user's behalf; refreshes first when it is about to expire.
    // Empty without a session.
    QCoro::Task<QByteArray> accessToken();

Q_SIGNALS:
    void authStateChanged(AuthClient::Event event, const std::optional<AuthSession> &session);
    // Emitted at once (not queued) whenever the session's access token changes; empty after sign-out.
    void accessTokenChanged(const QByteArray &token);
    // Internal: a refresh in flight has ended (callers waiting for it resume).
    void refreshSettled();

private:
    enum class RefreshMode { Explicit, Automatic, Restore };
    QCoro::Task<AuthSession> refreshWith(QString refreshToken, RefreshMode mode);
    QCoro::Task<> autoRefreshTick();
    QCoro::Task<> restoreExpired(AuthSession stored);
    void setSession(std::optional<AuthSession> session, std::optional<Event> event);
    void report(Event event);
    void persist();
    void scheduleRefresh();
    void scheduleRetry();
    qint64 nowMs() const;

    QPointer<HttpTransport> m_transport;
    Options m_options;
    std::optional<AuthSession> m_session;
    QTimer m_refreshTimer;
    int m_retryDelayMs = 0;
    bool m_refreshing = false;
    QString m_refreshingToken;
    std::exception_ptr m_refreshError;
    QByteArray m_codeVerifier;
};
