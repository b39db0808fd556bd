#include "norvo_tile_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QStandardPaths>

NorvoTileCache *NorvoTileCache::shared()
{
    static QPointer<NorvoTileCache> cache;
    if (!cache)
        cache = new NorvoTileCache(QCoreApplication::instance());
    return cache;
}

QString NorvoTileCache::directory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("map_tiles"));
}

NorvoTileCache::NorvoTileCache(QObject *parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    m_disk = new QNetworkDiskCache(m_network);
    m_disk->setCacheDirectory(directory());
    m_disk->setMaximumCacheSize(kMaximumBytes);
    m_network->setCache(m_disk); // the manager owns it from here
}
