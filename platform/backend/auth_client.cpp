#include "auth_client.h"

#include "backend_error.h"
#include "http_transport.h"
#include "json_codec.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QUrl>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

// A request on the user's behalf refreshes first when the token has less than this left.
constexpr qint64 kRequestMarginMs = 2000;
// The timer refreshes a fifth of the lifetime before expiry, at most this long before.
constexpr qint64 kTimerMarginMs = 30000;
constexpr int kFirstRetryMs = 2000;
constexpr int kMaxRetryMs = 60000;

// No answer, or the service cannot answer now: worth trying again; anything else ends the session.
bool isTransient(const NorvoBackendError &e)
{
    return e.status() == 0 || e.status() == 429 || e.status() >= 500;
}

NorvoBackendError invalidAnswer(const HttpResponse &r)
{
    return NorvoBackendError(r.status, u"Unexpected answer of the auth service"_s, u"invalid_response"_s, r.body);
}

QVariantMap parseObject(const HttpResponse &r)
{
    try {
        const QVariant v = NorvoJson::parse(r.body);
        if (v.typeId() == QMetaType::QVariantMap)
            return v.toMap();
    } catch (const NorvoBackendError &) {
    }
    throw invalidAnswer(r);
}

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

AuthClient::AuthClient(HttpTransport *transport, Options options, QObject *parent)
    : QObject(parent), m_transport(transport), m_options(std::move(options))
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { QCoro::connect(autoRefreshTick(), this, [] {}); });
}

AuthClient::~AuthClient() = default;

qint64 AuthClient::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void AuthClient::start()
{
    std::optional<AuthSession> stored;
    if (m_options.persistSession && !m_options.storageKey.isEmpty()) {
        const QString text = QSettings().value(m_options.storageKey).toString();
        if (!text.isEmpty()) {
            try {
                const AuthSession s = AuthSession::fromStored(NorvoJson::parse(text.toUtf8()).toMap());
                if (!s.isNull() && !s.refreshToken.isEmpty())
                    stored = s;
            } catch (const NorvoBackendError &e) {
                qDebug().noquote() << "AuthClient:" << "stored session unreadable:" << e.message();
            }
            if (!stored)
                QSettings().remove(m_options.storageKey);
        }
    }
    if (stored && stored->expiresAtMs - nowMs() <= kRequestMarginMs) {
        // Expired while the program was closed: requests wait for this refresh.
        m_session = stored;
        QCoro::connect(restoreExpired(*stored), this, [] {});
        return;
    }
    if (stored) {
        m_session = stored;
        scheduleRefresh();
        emit accessTokenChanged(m_session->accessToken);
    }
    report(Event::InitialSession);
}

QCoro::Task<> AuthClient::restoreExpired(AuthSession stored)
{
    QPointer<AuthClient> self(this);
    try {
        co_await refreshWith(stored.refreshToken, RefreshMode::Restore);
    } catch (const NorvoBackendError &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "AuthClient:" << e.message();
        if (isTransient(e)) {
            // Offline at start: keep the stored session and try again later.
            emit accessTokenChanged(m_session ? m_session->accessToken : QByteArray());
            scheduleRetry();
        } else if (m_session && m_session->refreshToken == stored.refreshToken) {
            setSession(std::nullopt, std::nullopt);
        }
    } catch (...) {
    }
    if (self)
        report(Event::InitialSession);
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password)
{
    QPointer<AuthClient> self(this);
    if (!m_transport)
        throw HttpTransport::networkFailure();
    HttpRequest request;
    request.method = "POST";
    request.path = u"/auth/v1/token"_s;
    request.query = "grant_type=password";
    request.body = NorvoJson::serialize(QVariantMap{
        {u"email"_s, email},
        {u"password"_s, password},
        {u"gotrue_meta_security"_s, QVariantMap()},
    });
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!self)
        throw HttpTransport::networkFailure();
    if (!response.ok())
        throw response.toError();
    const AuthSession session = AuthSession::fromAnswer(parseObject(response), nowMs());
    if (session.isNull())
        throw invalidAnswer(response);
    setSession(session, Event::SignedIn);
    co_return AuthResponse{session, session.user};
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QVariantMap data)
{
    QPointer<AuthClient> self(this);
    if (!m_transport)
        throw HttpTransport::networkFailure();
    QVariantMap body{
        {u"email"_s, email},
        {u"password"_s, password},
        {u"data"_s, data},
        {u"gotrue_meta_security"_s, QVariantMap()},
    };
    if (m_options.pkce) {
        // The verifier would redeem an e-mail confirmation link; this program has no redirect to
        // receive one, so it lives only as long as the client.
        QByteArray random(48, Qt::Uninitialized);
        QRandomGenerator::system()->generate(random.begin(), random.end());
        m_codeVerifier = base64Url(random);
        body.insert(u"code_challenge"_s,
                    QString::fromLatin1(base64Url(QCryptographicHash::hash(m_codeVerifier, QCryptographicHash::Sha256))));
        body.insert(u"code_challenge_method"_s, u"s256"_s);
    }
    HttpRequest request;
    request.method = "POST";
    request.path = u"/auth/v1/signup"_s;
    request.body = NorvoJson::serialize(body);
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!self)
        throw HttpTransport::networkFailure();
    if (!response.ok())
        throw response.toError();
    const QVariantMap answer = parseObject(response);
    if (answer.contains(u"access_token"_s)) {
        const AuthSession session = AuthSession::fromAnswer(answer, nowMs());
        if (session.isNull())
            throw invalidAnswer(response);
        setSession(session, Event::SignedIn);
        co_return AuthResponse{session, session.user};
    }
    // Confirmation required: the answer is the user itself.
    const QVariantMap user = answer.contains(u"id"_s) ? answer : answer.value(u"user"_s).toMap();
    co_return AuthResponse{std::nullopt, user};
}

QCoro::Task<AuthSession> AuthClient::refreshSession(QString refreshToken)
{
    if (refreshToken.isEmpty()) {
        if (!m_session || m_session->refreshToken.isEmpty())
            throw NorvoBackendError(0, u"Auth session missing!"_s, u"session_missing"_s);
        refreshToken = m_session->refreshToken;
    }
    co_return co_await refreshWith(std::move(refreshToken), RefreshMode::Explicit);
}

QCoro::Task<AuthSession> AuthClient::refreshWith(QString refreshToken, RefreshMode mode)
{
    QPointer<AuthClient> self(this);
    if (m_refreshing && refreshToken == m_refreshingToken) {
        // One refresh per token: the service may refuse a refresh token used twice.
        co_await qCoro(this, &AuthClient::refreshSettled);
        if (!self)
            throw HttpTransport::networkFailure();
        if (m_refreshError)
            std::rethrow_exception(m_refreshError);
        if (!m_session)
            throw NorvoBackendError(0, u"Auth session missing!"_s, u"session_missing"_s);
        co_return *m_session;
    }
    if (!m_transport)
        throw HttpTransport::networkFailure();

    m_refreshing = true;
    m_refreshingToken = refreshToken;
    m_refreshError = nullptr;
    try {
        HttpRequest request;
        request.method = "POST";
        request.path = u"/auth/v1/token"_s;
        request.query = "grant_type=refresh_token";
        request.body = NorvoJson::serialize(QVariantMap{{u"refresh_token"_s, refreshToken}});
        const HttpResponse response = co_await m_transport->send(std::move(request));
        if (!self)
            throw HttpTransport::networkFailure();
        if (!response.ok())
            throw response.toError();
        const AuthSession session = AuthSession::fromAnswer(parseObject(response), nowMs());
        if (session.isNull())
            throw invalidAnswer(response);
        // A sign-in or sign-out while the refresh was out wins over its result.
        const bool stillCurrent = m_session && m_session->refreshToken == refreshToken;
        if (mode == RefreshMode::Explicit || stillCurrent) {
            m_retryDelayMs = 0;
            setSession(session, mode == RefreshMode::Restore ? std::nullopt : std::optional(Event::TokenRefreshed));
        }
        m_refreshing = false;
        emit refreshSettled();
        co_return session;
    } catch (...) {
        if (self) {
            m_refreshing = false;
            m_refreshError = std::current_exception();
            emit refreshSettled();
        }
        throw;
    }
}

QCoro::Task<> AuthClient::autoRefreshTick()
{
    if (!m_session || m_session->refreshToken.isEmpty())
        co_return;
    QPointer<AuthClient> self(this);
    const QString token = m_session->refreshToken;
    try {
        co_await refreshWith(token, RefreshMode::Automatic);
    } catch (const NorvoBackendError &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "AuthClient:" << e.message();
        if (isTransient(e))
            scheduleRetry();
        else if (m_session && m_session->refreshToken == token)
            setSession(std::nullopt, Event::SignedOut);
    } catch (...) {
    }
}

QCoro::Task<QByteArray> AuthClient::accessToken()
{
    if (!m_session)
        co_return QByteArray();
    if (m_options.autoRefresh && m_session->expiresAtMs > 0 && !m_session->refreshToken.isEmpty()
        && m_session->expiresAtMs - nowMs() < kRequestMarginMs) {
        QPointer<AuthClient> self(this);
        const QString token = m_session->refreshToken;
        try {
            co_await refreshWith(token, RefreshMode::Automatic);
        } catch (const NorvoBackendError &e) {
            if (!self)
                co_return QByteArray();
            // The request goes out with what we have; the service answers for itself.
            if (!isTransient(e) && m_session && m_session->refreshToken == token)
                setSession(std::nullopt, Event::SignedOut);
        }
        if (!self)
            co_return QByteArray();
    }
    co_return m_session ? m_session->accessToken : QByteArray();
}

QCoro::Task<QVariantMap> AuthClient::updateUser(QVariantMap attributes)
{
    QPointer<AuthClient> self(this);
    const QByteArray token = co_await accessToken();
    if (!self)
        throw HttpTransport::networkFailure();
    if (token.isEmpty() || !m_session)
        throw NorvoBackendError(0, u"Auth session missing!"_s, u"session_missing"_s);
    if (!m_transport)
        throw HttpTransport::networkFailure();
    const QString userId = m_session->userId();
    HttpRequest request;
    request.method = "PUT";
    request.path = u"/auth/v1/user"_s;
    request.body = NorvoJson::serialize(attributes);
    request.bearer = token;
    const HttpResponse response = co_await m_transport->send(std::move(request));
    if (!self)
        throw HttpTransport::networkFailure();
    if (!response.ok())
        throw response.toError();
    const QVariantMap user = parseObject(response);
    if (m_session && m_session->userId() == userId) {
        m_session->user = user;
        persist();
        report(Event::UserUpdated);
    }
    co_return user;
}

QCoro::Task<> AuthClient::signOut(QString scope)
{
    const QByteArray token = m_session ? m_session->accessToken : QByteArray();
    // The session ends here whatever the service answers: a user who asked to leave is not kept.
    setSession(std::nullopt, Event::SignedOut);
    if (token.isEmpty() || !m_transport)
        co_return;
    HttpRequest request;
    request.method = "POST";
    request.path = u"/auth/v1/logout"_s;
    request.query = "scope=" + QUrl::toPercentEncoding(scope);
    request.bearer = token;
    const HttpResponse response = co_await m_transport->send(std::move(request));
    // 401/403/404: the session had already ended at the service.
    if (!response.ok() && response.status != 401 && response.status != 403 && response.status != 404)
        throw response.toError();
}

void AuthClient::setSession(std::optional<AuthSession> session, std::optional<Event> event)
{
    const QByteArray oldToken = m_session ? m_session->accessToken : QByteArray();
    m_session = std::move(session);
    if (!m_session)
        m_retryDelayMs = 0;
    persist();
    scheduleRefresh();
    const QByteArray newToken = m_session ? m_session->accessToken : QByteArray();
    if (newToken != oldToken)
        emit accessTokenChanged(newToken);
    if (event)
        report(*event);
}

void AuthClient::report(Event event)
{
    if (!m_options.emitEvents)
        return;
    // Delivered from the event loop, after the call that caused it has returned.
    QMetaObject::invokeMethod(
        this, [this, event, session = m_session] { emit authStateChanged(event, session); }, Qt::QueuedConnection);
}

void AuthClient::persist()
{
    if (!m_options.persistSession || m_options.storageKey.isEmpty())
        return;
    QSettings settings;
    if (m_session)
        settings.setValue(m_options.storageKey, QString::fromUtf8(NorvoJson::serialize(m_session->toStored())));
    else
        settings.remove(m_options.storageKey);
    settings.sync();
    // The tokens are credentials: the file is the user's alone.
    if (QFile::exists(settings.fileName()))
        QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void AuthClient::scheduleRefresh()
{
    if (!m_options.autoRefresh || !m_session || m_session->expiresAtMs <= 0 || m_session->refreshToken.isEmpty()) {
        m_refreshTimer.stop();
        return;
    }
    const qint64 remaining = m_session->expiresAtMs - nowMs();
    const qint64 delay = qMax<qint64>(0, remaining - qMin(kTimerMarginMs, remaining / 5));
    m_refreshTimer.start(int(qMin<qint64>(delay, std::numeric_limits<int>::max())));
}

void AuthClient::scheduleRetry()
{
    if (!m_options.autoRefresh || !m_session)
        return;
    m_retryDelayMs = m_retryDelayMs == 0 ? kFirstRetryMs : qMin(m_retryDelayMs * 2, kMaxRetryMs);
    m_refreshTimer.start(m_retryDelayMs);
}
