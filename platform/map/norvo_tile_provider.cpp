#include "norvo_tile_provider.h"

#include "norvo_map_settings.h"
#include "norvo_tile_cache.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <limits>
#include <memory>

namespace {

// Drawn as is onto the raster backing store: no conversion at paint time.
QImage tileProviderPrepared(QImage image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

int tileProviderCostKiB(const QImage &image)
{
    return int(qMax<qint64>(1, image.sizeInBytes() / 1024));
}

} // namespace

NorvoTileProvider::NorvoTileProvider(QObject *parent)
    : NorvoTileProvider(NorvoMapSettings::tileUrlTemplate(), NorvoMapSettings::userAgent(), parent)
{
}

NorvoTileProvider::NorvoTileProvider(QString urlTemplate, QByteArray userAgent, QObject *parent)
    : QObject(parent), m_cache(NorvoTileCache::shared()), m_template(std::move(urlTemplate)),
      m_userAgent(std::move(userAgent))
{
    m_decoded.setMaxCost(int(m_budgetBytes / 1024));
    m_clock.start();
}

NorvoTileProvider::~NorvoTileProvider()
{
    // The replies belong to the shared manager: end ours here so none outlives its map.
    const auto loading = m_loading;
    m_loading.clear();
    for (QNetworkReply *reply : loading) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

QUrl NorvoTileProvider::urlOf(const NorvoTileKey &key) const
{
    const qint64 columns = qint64(1) << qBound(0, key.z, 30);
    const qint64 x = ((key.x % columns) + columns) % columns;
    static constexpr char subdomains[] = "abcd";
    QString address = m_template;
    address.replace(QStringLiteral("{s}"), QString(QChar::fromLatin1(subdomains[(x + key.y) % 4])));
    address.replace(QStringLiteral("{z}"), QString::number(key.z));
    address.replace(QStringLiteral("{x}"), QString::number(x));
    address.replace(QStringLiteral("{y}"), QString::number(key.y));
    address.replace(QStringLiteral("{r}"), QString());
    return QUrl(address);
}

void NorvoTileProvider::setDecodedBudget(qint64 bytes)
{
    m_budgetBytes = qMax<qint64>(0, bytes);
    m_decoded.setMaxCost(int(qMin<qint64>(m_budgetBytes / 1024, std::numeric_limits<int>::max())));
}

QImage NorvoTileProvider::tile(const NorvoTileKey &key, int side)
{
    side = side > 0 ? side : 256;
    if (const QImage *held = m_decoded.object({key, side}))
        return *held;
    QImage image;
    if (side == 256) {
        image = fromDisk(key);
    } else {
        image = tile(key, 256);
        if (!image.isNull())
            image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!image.isNull())
        keep({key, side}, image);
    return image;
}

bool NorvoTileProvider::isAvailable(const NorvoTileKey &key) const
{
    if (m_decoded.contains({key, 256}))
        return true;
    const QNetworkCacheMetaData meta = m_cache->disk()->metaData(urlOf(key));
    if (!meta.isValid())
        return false;
    const QVariant status = meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return false;
    const QDateTime expires = meta.expirationDate();
    return !expires.isValid() || expires > QDateTime::currentDateTimeUtc();
}

QImage NorvoTileProvider::fromDisk(const NorvoTileKey &key) const
{
    if (!isAvailable(key))
        return {};
    std::unique_ptr<QIODevice> data(m_cache->disk()->data(urlOf(key)));
    if (!data)
        return {};
    QImage image;
    if (!image.loadFromData(data->readAll()))
        return {};
    return tileProviderPrepared(std::move(image));
}

void NorvoTileProvider::keep(const NorvoDrawnTileKey &key, const QImage &image)
{
    const int cost = tileProviderCostKiB(image);
    if (cost <= m_decoded.maxCost())
        m_decoded.insert(key, new QImage(image), cost);
}

void NorvoTileProvider::request(const NorvoTileKey &key)
{
    if (m_loading.contains(key))
        return;
    const auto failed = m_failedAt.constFind(key);
    if (failed != m_failedAt.constEnd() && m_clock.elapsed() - *failed < kRetryAfterMs)
        return;
    QNetworkRequest request(urlOf(key));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    QNetworkReply *reply = m_cache->network()->get(request);
    m_loading.insert(key, reply);
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finish(key, reply); });
}

void NorvoTileProvider::keepOnly(const QSet<NorvoTileKey> &wanted)
{
    QList<QNetworkReply *> dropped;
    for (auto it = m_loading.cbegin(); it != m_loading.cend(); ++it) {
        if (!wanted.contains(it.key()))
            dropped << it.value();
    }
    for (QNetworkReply *reply : dropped)
        reply->abort(); // finish() forgets it
}

void NorvoTileProvider::finish(const NorvoTileKey &key, QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_loading.value(key) != reply)
        return;
    m_loading.remove(key);
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200)
        image.loadFromData(reply->readAll());
    if (image.isNull()) {
        qDebug().noquote() << "NorvoTileProvider:" << reply->url().toString() << status << reply->errorString();
        m_failedAt.insert(key, m_clock.elapsed());
        emit tileFailed(key);
        return;
    }
    m_failedAt.remove(key);
    keep({key, 256}, tileProviderPrepared(std::move(image)));
    emit tileLoaded(key);
}
