// The tile map at 1280 x 720 with 40 student markers and the car, against the loopback tile
// service of the tests (tiles of a real basemap's size and decoding cost):
// - the frame while panning (camera move, its load pass and a full repaint), tiles kept decoded in
//   memory beside the same map decoding every tile from the disk cache at every frame;
// - the time from opening a map to its full view (every tile drawn; the 100 ms fade not counted),
//   from the disk cache beside from the tile service.
// Needs no stand-in. Options: --frames N (per lap, 240), --rounds N (20).
#include "support/bench_kit.h"
#include "map/norvo_tile_cache.h"
#include "map/norvo_tile_map.h"
#include "map/norvo_web_mercator.h"
#include "test_tile_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

const QSize kViewSize(1280, 720);
const QGeoCoordinate kBasra(30.5085, 47.7804);

// Stands in for the car marker of the transport screens (the bench links the platform layer only,
// not the application): a 56 x 56 widget drawing a turned car body each frame.
class BenchCarMarker : public QWidget
{
public:
    BenchCarMarker() { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(28, 28);
        painter.rotate(30);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(0xF5, 0xB7, 0x01));
        painter.drawRoundedRect(QRectF(-13, -25, 26, 50), 8, 8);
        painter.setBrush(QColor(0x26, 0x32, 0x38));
        painter.drawRoundedRect(QRectF(-10, -14, 20, 10), 3, 3);
    }
};

// 40 name labels of student size around the centre, and the car above them.
void addBenchMarkers(NorvoTileMap &map)
{
    for (int i = 0; i < 40; ++i) {
        auto *label = new QLabel(u"طالب رقم %1"_s.arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"background: rgba(255,255,255,242); border-radius: 10px; font-weight: 800;"_s);
        label->setFixedSize(116, 72);
        const double angle = i * 2 * std::numbers::pi / 40;
        const QPointF at = QPointF(640, 360) + QPointF(std::cos(angle) * (120 + 12 * (i % 20)), std::sin(angle) * (80 + 6 * (i % 20)));
        map.addMarker(label, map.pointAt(at), Qt::AlignBottom | Qt::AlignHCenter);
    }
    map.addMarker(new BenchCarMarker, kBasra, Qt::AlignCenter);
}

std::unique_ptr<NorvoTileMap> openBenchMap(double zoom)
{
    auto map = std::make_unique<NorvoTileMap>();
    map->setZoomLimits(6, 19);
    map->resize(kViewSize);
    map->moveTo(kBasra, zoom);
    map->show();
    return map;
}

// The camera's centre on frame `frame` of a lap: a circle of 300 px about the start.
QPointF lapOffset(int frame, int frames)
{
    const double angle = frame * 2 * std::numbers::pi / frames;
    return {std::cos(angle) * 300 - 300, std::sin(angle) * 300};
}

// One lap of panning; the milliseconds of each frame when `timed`, else waits at every step for the
// view to be whole (fills the disk cache).
std::vector<double> panLap(NorvoTileMap &map, double zoom, int frames, bool timed)
{
    map.moveTo(kBasra, zoom);
    const QPointF start = NorvoWebMercator::project(kBasra, zoom);
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int frame = 0; frame < frames; ++frame) {
        clock.start();
        map.moveTo(NorvoWebMercator::unproject(start + lapOffset(frame, frames), zoom));
        QCoreApplication::processEvents(); // the load pass the move queued
        map.repaint();
        if (timed)
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        else
            NorvoBench::waitUntil([&] { return map.isViewComplete(); }, 20000);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir cacheHome; // the run's disk cache, removed at the end
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int frames = NorvoBench::intArg(args, u"--frames"_s, 240);
    const int rounds = NorvoBench::intArg(args, u"--rounds"_s, 20);

    TestTileServer server(TestTileServer::Look::Detailed);
    if (!server.isListening()) {
        NorvoBench::out() << "the loopback tile service did not start" << Qt::endl;
        return 1;
    }
    qputenv("NORVO_MAP_TILE_URL", server.urlTemplate().toUtf8());
    QNetworkDiskCache *disk = NorvoTileCache::shared()->disk();

    // Time to a full view: from the service (disk cache emptied before each round), then from the
    // disk cache. The first round of each is a warm-up (the service draws its tiles once).
    std::vector<double> fromService, fromCache;
    for (int round = 0; round <= rounds; ++round) {
        disk->clear();
        QElapsedTimer clock;
        clock.start();
        auto map = openBenchMap(15);
        if (!NorvoBench::waitUntil([&] { return map->isViewComplete(); }, 60000)) {
            NorvoBench::out() << "the view never completed from the service" << Qt::endl;
            return 1;
        }
        map->repaint();
        if (round > 0)
            fromService.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto map = openBenchMap(15);
        if (!NorvoBench::waitUntil([&] { return map->isViewComplete(); }, 60000)) {
            NorvoBench::out() << "the view never completed from the cache" << Qt::endl;
            return 1;
        }
        map->repaint();
        if (round > 0)
            fromCache.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    NorvoBench::timing(u"full view 1280x720 from the disk cache"_s, fromCache, u"from the loopback tile service"_s, fromService);

    // Frames while panning, at a whole zoom (tiles drawn as they are) and at a fractional one
    // (tiles scaled), each with tiles kept decoded beside decoded from the disk at every frame.
    for (const double zoom : {15.0, 12.5}) {
        auto map = openBenchMap(zoom);
        addBenchMarkers(*map);
        NorvoBench::waitUntil([&] { return map->isViewComplete(); }, 60000);
        panLap(*map, zoom, frames, false); // every tile of the lap on the disk
        panLap(*map, zoom, frames, false); // and decoded in memory
        const std::vector<double> kept = panLap(*map, zoom, frames, true);
        map->tileProvider()->setDecodedBudget(0);
        panLap(*map, zoom, frames / 4, true); // the new mode settles
        const std::vector<double> decodedEachFrame = panLap(*map, zoom, frames, true);
        const QString name = u"pan frame 1280x720, 41 markers, zoom %1, tiles kept decoded"_s.arg(zoom);
        NorvoBench::timing(name, kept, u"decoded from the disk cache each frame"_s, decodedEachFrame);
        // The markers' share: the same lap on the bare map.
        map->tileProvider()->setDecodedBudget(NorvoTileProvider::kDefaultDecodedBytes);
        map->clearMarkers();
        panLap(*map, zoom, frames / 4, false);
        const std::vector<double> bare = panLap(*map, zoom, frames, true);
        NorvoBench::timing(u"pan frame 1280x720, no markers, zoom %1, tiles kept decoded"_s.arg(zoom), bare,
                           u"with 41 markers"_s, kept);
    }
    qint64 pngBytes = 0;
    int pngs = 0;
    for (const TestTileServer::Tile &tile : server.requestedTiles()) {
        pngBytes += server.pngOf(tile).size();
        ++pngs;
    }
    NorvoBench::out() << "tiles served: " << pngs << ", mean PNG size " << (pngs ? pngBytes / pngs : 0) << " bytes" << Qt::endl;
    disk->clear();
    return 0;
}
