#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkDiskCache;

// The one store of downloaded map tiles for the whole run: a network manager over a disk cache of
// at most 150 MiB in the application's cache folder. The first map that asks for it creates it;
// it stays until the application ends, for every later map.
class NorvoTileCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaximumBytes = 157286400;

    static NorvoTileCache *shared();
    // The folder of the disk cache: "map_tiles" in the application's cache location.
    static QString directory();

    QNetworkAccessManager *network() const { return m_network; }
    QNetworkDiskCache *disk() const { return m_disk; }

private:
    explicit NorvoTileCache(QObject *parent);

    QNetworkAccessManager *m_network = nullptr;
    QNetworkDiskCache *m_disk = nullptr;
};
