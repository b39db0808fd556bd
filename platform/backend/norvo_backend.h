#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <memory>

class AuthClient;
class FunctionsClient;
class HttpTransport;
class QNetworkAccessManager;
class RealtimeClient;
class RestClient;
class StorageClient;

// The client of the hosted backend: auth session, REST tables and procedures, edge functions,
// storage and realtime, all at one address with one public key.
//
// The program initialises the shared client once at start-up; initialize() restores the persisted
// session (key "sb-" + first label of the host name + "-auth-token" in the preferences store) and
// reports it as the auth client's InitialSession from the event loop.
// How the client keeps its session (outside the class so that it can be a default argument).
struct NorvoBackendOptions
{
    bool persistSession = true;
    bool autoRefreshToken = true;
    bool pkce = true;
};

class NorvoBackend : public QObject
{
    Q_OBJECT
public:
    using Options = NorvoBackendOptions;

    // Throws NorvoBackendError (code "invalid_configuration") for an address that is not http(s)
    // with a host, or an empty key.
    NorvoBackend(QUrl url, QByteArray anonKey, Options options, QObject *parent = nullptr);
    NorvoBackend(QUrl url, QByteArray anonKey, QObject *parent = nullptr)
        : NorvoBackend(std::move(url), std::move(anonKey), Options(), parent) {}
    ~NorvoBackend() override;

    // The build's settings, overridden by NORVO_BACKEND_URL and NORVO_BACKEND_ANON_KEY when set.
    static QUrl defaultUrl();
    static QByteArray defaultAnonKey();

    // Creates the shared client, replacing an earlier one (its tasks in flight end with an error).
    static NorvoBackend &initialize(QUrl url = defaultUrl(), QByteArray anonKey = defaultAnonKey(),
                                    Options options = Options());
    // The shared client; throws NorvoBackendError (code "not_initialized") before initialize().
    static NorvoBackend &instance();
    static bool isInitialized();
    // Destroys the shared client.
    static void shutdown();

    static QString storageKeyFor(const QUrl &url);

    AuthClient &auth() const { return *m_auth; }
    RestClient &rest() const { return *m_rest; }
    FunctionsClient &functions() const { return *m_functions; }
    StorageClient &storage() const { return *m_storage; }
    RealtimeClient &realtime() const { return *m_realtime; }

    // An auth client of its own for another account: it neither persists nor refreshes its session,
    // raises no events and leaves this client's session and token alone.
    std::unique_ptr<AuthClient> createIndependentAuthClient() const;

    const QUrl &url() const { return m_url; }
    const QByteArray &anonKey() const { return m_anonKey; }

private:
    QUrl m_url;
    QByteArray m_anonKey;
    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    HttpTransport *m_authTransport = nullptr;
    HttpTransport *m_dataTransport = nullptr;
    AuthClient *m_auth = nullptr;
    RestClient *m_rest = nullptr;
    FunctionsClient *m_functions = nullptr;
    StorageClient *m_storage = nullptr;
    RealtimeClient *m_realtime = nullptr;
};
