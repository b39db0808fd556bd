#include "norvo_backend.h"

#include "auth_client.h"
#include "backend_error.h"
#include "functions_client.h"
#include "http_transport.h"
#include "realtime_client.h"
#include "rest_client.h"
#include "storage_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QPointer<NorvoBackend> &sharedClient()
{
    static QPointer<NorvoBackend> client;
    return client;
}

QCoro::Task<QByteArray> tokenOf(QPointer<AuthClient> auth)
{
    if (!auth)
        co_return QByteArray();
    co_return co_await auth->accessToken();
}

} // namespace

NorvoBackend::NorvoBackend(QUrl url, QByteArray anonKey, Options options, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)), m_options(options)
{
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || m_url.host().isEmpty())
        throw NorvoBackendError(0, u"عنوان الخادم غير صالح."_s, u"invalid_configuration"_s);
    if (m_anonKey.trimmed().isEmpty())
        throw NorvoBackendError(0, u"مفتاح الخادم غير مضبوط."_s, u"invalid_configuration"_s);
    // Paths are appended to the address: no trailing slash, no query.
    QString path = m_url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    m_url.setPath(path);
    m_url.setQuery(QString());
    m_url.setFragment(QString());

    m_network = new QNetworkAccessManager(this);
    m_authTransport = new HttpTransport(m_url, m_anonKey, m_network, this);
    m_dataTransport = new HttpTransport(m_url, m_anonKey, m_network, this);

    AuthClient::Options authOptions;
    authOptions.persistSession = m_options.persistSession;
    authOptions.autoRefresh = m_options.autoRefreshToken;
    authOptions.emitEvents = true;
    authOptions.pkce = m_options.pkce;
    authOptions.storageKey = storageKeyFor(m_url);
    m_auth = new AuthClient(m_authTransport, authOptions, this);
    m_dataTransport->setTokenSource([auth = QPointer<AuthClient>(m_auth)] { return tokenOf(auth); });

    m_rest = new RestClient(m_dataTransport, this);
    m_functions = new FunctionsClient(m_dataTransport, this);
    m_storage = new StorageClient(m_dataTransport, this);
    m_realtime = new RealtimeClient(m_url, m_anonKey, this);
    connect(m_auth, &AuthClient::accessTokenChanged, m_realtime, &RealtimeClient::setAccessToken);

    m_auth->start();
}

NorvoBackend::~NorvoBackend() = default;

QUrl NorvoBackend::defaultUrl()
{
    const QString env = qEnvironmentVariable("NORVO_BACKEND_URL").trimmed();
    return QUrl(env.isEmpty() ? QStringLiteral(NORVO_BACKEND_URL_DEFAULT) : env);
}

QByteArray NorvoBackend::defaultAnonKey()
{
    const QByteArray env = qgetenv("NORVO_BACKEND_ANON_KEY").trimmed();
    return env.isEmpty() ? QByteArrayLiteral(NORVO_BACKEND_ANON_KEY_DEFAULT) : env;
}

NorvoBackend &NorvoBackend::initialize(QUrl url, QByteArray anonKey, Options options)
{
    shutdown();
    auto *client = new NorvoBackend(std::move(url), std::move(anonKey), options, QCoreApplication::instance());
    sharedClient() = client;
    return *client;
}

NorvoBackend &NorvoBackend::instance()
{
    if (!sharedClient())
        throw NorvoBackendError(0, u"لم تتم تهيئة الاتصال بالخادم."_s, u"not_initialized"_s);
    return *sharedClient();
}

bool NorvoBackend::isInitialized()
{
    return !sharedClient().isNull();
}

void NorvoBackend::shutdown()
{
    delete sharedClient().data();
    sharedClient() = nullptr;
}

QString NorvoBackend::storageKeyFor(const QUrl &url)
{
    return u"sb-"_s + url.host().section(u'.', 0, 0) + u"-auth-token"_s;
}

std::unique_ptr<AuthClient> NorvoBackend::createIndependentAuthClient() const
{
    AuthClient::Options options;
    options.pkce = m_options.pkce;
    return std::make_unique<AuthClient>(m_authTransport, options);
}
