#pragma once

#include <QByteArray>
#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class NorvoTileCache;
class QNetworkReply;

// One raster tile: zoom level z, column x (any integer; the world repeats east and west), row y.
struct NorvoTileKey
{
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const NorvoTileKey &, const NorvoTileKey &) = default;
};

inline size_t qHash(const NorvoTileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.z, key.x, key.y);
}

// A decoded tile as drawn: its key and its side in pixels (256 as it came).
struct NorvoDrawnTileKey
{
    NorvoTileKey tile;
    int side = 256;
    friend bool operator==(const NorvoDrawnTileKey &, const NorvoDrawnTileKey &) = default;
};

inline size_t qHash(const NorvoDrawnTileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.tile, key.side);
}

// A map's source of tiles: fetches them through the shared tile cache and keeps the decoded ones
// in memory within a budget, at the sides they are drawn at, so that a frame only copies them
// (no decoding, no scaling while the zoom stays). Created and released with its map; the disk
// cache outlives it.
class NorvoTileProvider : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultDecodedBytes = qint64(48) << 20;
    // A tile that failed is asked for again only this long after.
    static constexpr int kRetryAfterMs = 5000;

    // The address template and agent of the settings (NorvoMapSettings).
    explicit NorvoTileProvider(QObject *parent = nullptr);
    NorvoTileProvider(QString urlTemplate, QByteArray userAgent, QObject *parent = nullptr);
    ~NorvoTileProvider() override;

    NorvoTileCache *cache() const { return m_cache; }
    const QString &urlTemplate() const { return m_template; }
    const QByteArray &userAgent() const { return m_userAgent; }
    // The tile's address: "{s}" is one of a-d by (x + y) mod 4, so a tile always comes from the same
    // sub-domain; x is taken into the world.
    QUrl urlOf(const NorvoTileKey &key) const;

    // Bytes of decoded tiles kept in memory; 0 keeps none, so every draw decodes (and scales) from
    // the disk.
    void setDecodedBudget(qint64 bytes);
    qint64 decodedBudget() const { return m_budgetBytes; }

    // The decoded tile from memory, else from the disk cache (then kept in memory), as a square of
    // `side` pixels; null when neither holds it.
    QImage tile(const NorvoTileKey &key, int side = 256);
    // The tile can be drawn now (held in memory, or fresh in the disk cache).
    bool isAvailable(const NorvoTileKey &key) const;
    bool isLoading(const NorvoTileKey &key) const { return m_loading.contains(key); }
    int loadingCount() const { return int(m_loading.size()); }

    // Starts the download of a tile unless it is loading, or failed less than kRetryAfterMs ago.
    void request(const NorvoTileKey &key);
    // Aborts every download of a tile outside `wanted`.
    void keepOnly(const QSet<NorvoTileKey> &wanted);

signals:
    void tileLoaded(const NorvoTileKey &key);
    void tileFailed(const NorvoTileKey &key);

private:
    void finish(const NorvoTileKey &key, QNetworkReply *reply);
    QImage fromDisk(const NorvoTileKey &key) const;
    void keep(const NorvoDrawnTileKey &key, const QImage &image);

    NorvoTileCache *m_cache = nullptr;
    QString m_template;
    QByteArray m_userAgent;
    qint64 m_budgetBytes = kDefaultDecodedBytes;
    QCache<NorvoDrawnTileKey, QImage> m_decoded; // cost in KiB
    QHash<NorvoTileKey, QNetworkReply *> m_loading;
    QHash<NorvoTileKey, qint64> m_failedAt;
    QElapsedTimer m_clock;
};
