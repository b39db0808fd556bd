// The tile map offscreen against the loopback tile service: what it asks for, what it draws, how
// the camera answers input and limits, and how markers follow their points.
#include "map/norvo_tile_cache.h"
#include "map/norvo_tile_map.h"
#include "test_tile_server.h"
#include "wait_for.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Also the centre a new map starts from, as the camera cases below expect. At zoom 12 it lies in
// tile 2591/1683, about 162 px from the tile's left edge and 54 px from its top, counted in 256 px
// tiles.
const QGeoCoordinate kBasra(30.5085, 47.7804);
const QGeoCoordinate kBaghdad(33.3152, 44.3661);

// sendEvent delivers the event before it returns and does not take ownership, so the event can
// live on the stack and a caller can check the map right after the call. The button argument is
// the one that changed, while buttons is what is still held afterwards.
void sendMouse(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press, moves in even steps and a release, as a hand drags.
void drag(QWidget *target, QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton, int steps = 8)
{
    // The press names its button in both arguments, the moves name none as changed but keep it
    // held, and the release leaves nothing held. The last move, at i == steps, already lands on
    // the end point, so the release adds no distance.
    sendMouse(target, QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= steps; ++i)
        sendMouse(target, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::NoButton, button);
    sendMouse(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void click(QWidget *target, QPointF at)
{
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void turnWheel(QWidget *target, QPointF at, int angle)
{
    // The empty point is the pixel delta, so the map has to work from the angle delta. That is in
    // eighths of a degree, and 120 is one notch of a common mouse wheel.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Where a marker's anchor sits, from its geometry.
QPointF anchorOf(const QWidget *marker, Qt::Alignment anchor)
{
    // QRectF puts right() at left + width where QRect gives one less: a 20 px wide marker at x 190
    // ends at 210 here, not 209. An anchor without a left or right flag, or without a top or
    // bottom flag, falls through to the centre of that axis.
    const QRectF box(marker->geometry()); // right() and bottom() are the far edges
    const double x = (anchor & Qt::AlignLeft) ? box.left() : (anchor & Qt::AlignRight) ? box.right() : box.center().x();
    const double y = (anchor & Qt::AlignTop) ? box.top() : (anchor & Qt::AlignBottom) ? box.bottom() : box.center().y();
    return {x, y};
}

} // namespace

// A fresh tile service per case, the maps pointed at it, and an empty disk cache in a folder of
// this process.
class TileMapTest : public ::testing::Test
{
protected:
    // Runs before the first SetUp creates the shared cache, which therefore settles in this
    // folder. Without it SetUp's clear() would empty the user's own tile cache. The folder is
    // static because that cache outlives the maps and serves the later suites too.
    static void SetUpTestSuite()
    {
        static QTemporaryDir cacheHome;
        qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    }

    void SetUp() override
    {
        server = std::make_unique<TestTileServer>();
        ASSERT_TRUE(server->isListening());
        // Set before a case opens its map, so that its requests go to this case's server.
        qputenv("NORVO_MAP_TILE_URL", server->urlTemplate().toUtf8());
        qunsetenv("NORVO_MAP_USER_AGENT");
        // A tile left on disk by an earlier case could otherwise be drawn without a request, and
        // the cases that count or inspect requests would see too few.
        NorvoTileCache::shared()->disk()->clear();
    }

    void TearDown() override
    {
        qunsetenv("NORVO_MAP_TILE_URL");
        qunsetenv("NORVO_MAP_USER_AGENT");
    }

    // Opens a shown map with the widest zoom range the cases need. The limits come before moveTo,
    // which clamps the zoom to them, so that a case at 21.3 really gets 21.3. The default centre
    // bounds stay in force.
    static std::unique_ptr<NorvoTileMap> openMap(QSize size, const QGeoCoordinate &centre, double zoom)
    {
        auto map = std::make_unique<NorvoTileMap>();
        map->setZoomLimits(0, 22);
        map->resize(size);
        map->moveTo(centre, zoom);
        map->show();
        return map;
    }

    // A view is complete as soon as its tiles have arrived, while the last of them may still be
    // fading in. A pixel compared with a tile's colour needs both conditions.
    static bool waitForFullView(const NorvoTileMap &map)
    {
        return waitFor([&] { return map.isViewComplete() && !map.isFading(); });
    }

    // Grabs the map together with its children, so a marker, the credit or the offline message
    // lying over the point is what gets sampled.
    static QColor pixelAt(NorvoTileMap &map, QPoint at)
    {
        return map.grab().toImage().pixelColor(at);
    }

    // A fixture member, so it outlives the maps that a test body holds as locals. Its request log
    // starts empty for each case.
    std::unique_ptr<TestTileServer> server;
};

// --- What the map asks the tile service for ---------------------------------------------------

struct AgentCase
{
    // Becomes part of the test's name, so it has to be unique within the suite and made of
    // letters, digits and underscores.
    const char *name;
    QByteArray environment; // empty: the build's setting
    QByteArray expected;
};

class TileMapAgentTest : public TileMapTest, public ::testing::WithParamInterface<AgentCase> {};

TEST_P(TileMapAgentTest, EveryTileRequestCarriesTheAgentAndComesFromTheTilesOwnSubdomain)
{
    // Has to come before the map is opened, since the first requests follow from that. SetUp has
    // unset the variable, so the empty case falls back to the agent compiled in.
    if (!GetParam().environment.isEmpty())
        qputenv("NORVO_MAP_USER_AGENT", GetParam().environment);
    auto map = openMap({300, 300}, kBasra, 12);
    ASSERT_TRUE(waitForFullView(*map));

    ASSERT_FALSE(server->requests().isEmpty());
    bool sawCentreTile = false;
    for (const TestTileServer::Request &request : server->requests()) {
        EXPECT_EQ(request.header("user-agent"), GetParam().expected) << request.path.toStdString();
        const auto tile = TestTileServer::tileOf(request.path);
        ASSERT_TRUE(tile) << request.path.toStdString();
        EXPECT_EQ(tile->z, 12);
        // A 300 px view reaches 150 px from its centre, less than one 256 px tile, so no tile
        // further than one step from the centre tile is needed.
        EXPECT_LE(std::abs(tile->x - 2591), 1);
        EXPECT_LE(std::abs(tile->y - 1683), 1);
        // The path starts with a slash, so section 0 is empty and section 1 is the subdomain. The
        // centre tile gives (2591 + 1683) % 4 = 2, which is "c".
        const QString subdomain = request.path.section(u'/', 1, 1);
        EXPECT_EQ(subdomain, QString(QChar(u"abcd"[(tile->x + tile->y) % 4]))) << request.path.toStdString();
        sawCentreTile = sawCentreTile || (tile->x == 2591 && tile->y == 1683);
    }
    EXPECT_TRUE(sawCentreTile);
}

INSTANTIATE_TEST_SUITE_P(Agents, TileMapAgentTest,
                         ::testing::Values(AgentCase{"BuildSetting", {}, QByteArrayLiteral(NORVO_MAP_USER_AGENT_SETTING)},
                                           AgentCase{"Environment", "DovraneTest/2.0 (maps)", "DovraneTest/2.0 (maps)"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- What it draws ------------------------------------------------------------------------------

struct CentreTileCase
{
    const char *name;
    QGeoCoordinate point;
    double zoom;
    TestTileServer::Tile tile; // the tile holding the point at the view's centre
};

class TileMapCentreTest : public TileMapTest, public ::testing::WithParamInterface<CentreTileCase> {};

TEST_P(TileMapCentreTest, TheViewsCentreShowsTheTileHoldingTheCentrePoint)
{
    const CentreTileCase &c = GetParam();
    auto map = openMap({320, 240}, c.point, c.zoom);
    ASSERT_TRUE(waitForFullView(*map));
    // The point asked for is drawn at half the view's size, here (160, 120), so the colour of that
    // one pixel tells which tile covers it.
    EXPECT_EQ(pixelAt(*map, {160, 120}), TestTileServer::colourOf(c.tile.z, c.tile.x, c.tile.y));
    for (const TestTileServer::Tile &asked : server->requestedTiles())
        EXPECT_EQ(asked.z, c.tile.z) << "only the level of the zoom is fetched";
}

// The level is the zoom rounded to the nearest whole number, with a half going up: 12.4 takes 12,
// while 12.5 and 12.6 take 13. One level down each tile splits in four, so 2591/1683 becomes
// 5183/3366, its upper right quarter. Above level 20 nothing finer is fetched, and at 21.3 the
// level 20 tiles are drawn about 2.5 times as large.
INSTANTIATE_TEST_SUITE_P(
    Places, TileMapCentreTest,
    ::testing::Values(CentreTileCase{"WholeZoom", kBasra, 12, {12, 2591, 1683}},
                      CentreTileCase{"OtherCity", kBaghdad, 10, {10, 638, 411}},
                      CentreTileCase{"FractionBelowHalfTakesTheLevelBelow", kBasra, 12.4, {12, 2591, 1683}},
                      CentreTileCase{"FractionAboveHalfTakesTheLevelAbove", kBasra, 12.6, {13, 5183, 3366}},
                      CentreTileCase{"HalfTakesTheLevelAbove", kBasra, 12.5, {13, 5183, 3366}},
                      CentreTileCase{"PastTheNativeLevelsScalesLevelTwenty", kBasra, 21.3, {20, 663458, 430901}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TileMapTest, ANewTileFadesInAndEndsFullyDrawn)
{
    // 100 px about this point stay inside its one tile (12/2591/1683).
    auto map = openMap({100, 100}, kBasra, 12);
    // With a single tile in view, the view completes at the moment that tile arrives, which lets
    // the handler below catch the very start of its fade.
    ASSERT_EQ(map->viewTiles().size(), 1);
    const QColor tileColour = TestTileServer::colourOf(12, 2591, 1683);
    bool fadingWhenComplete = false;
    QColor firstDrawn;
    // The pixel is taken inside the signal handler, before the fade can run on. Sampling after the
    // wait could find the tile already drawn in full.
    QObject::connect(map.get(), &NorvoTileMap::viewCompleted, map.get(), [&] {
        fadingWhenComplete = map->isFading();
        firstDrawn = pixelAt(*map, {50, 50});
    });
    ASSERT_TRUE(waitFor([&] { return map->isViewComplete(); }));
    // Also guards the next check: had the signal not come, firstDrawn would still be an invalid
    // colour and would differ from the tile's colour anyway.
    EXPECT_TRUE(fadingWhenComplete);
    EXPECT_NE(firstDrawn, tileColour) << "the tile that just arrived is not drawn in full at once";

    ASSERT_TRUE(waitFor([&] { return !map->isFading(); }));
    EXPECT_EQ(pixelAt(*map, {50, 50}), tileColour);
}

TEST_F(TileMapTest, MissingTilesLeaveTheLightGroundAndTheCreditStandsBottomRight)
{
    server->setFailing(true);
    auto map = openMap({400, 300}, kBasra, 12);
    // The count of running downloads is also zero before the first one starts, so the wait first
    // asks for a request to have reached the server.
    ASSERT_TRUE(waitFor([&] { return !server->requests().isEmpty() && map->tileProvider()->loadingCount() == 0; }));
    EXPECT_FALSE(map->isViewComplete());
    // Taken well away from the message in the middle and the credit in the corner, so that the
    // bare ground is what shows.
    EXPECT_EQ(pixelAt(*map, {60, 60}), QColor(0xE0, 0xE0, 0xE0));
    // A view with no tile at all says why, in its middle.
    auto *offline = map->findChild<QLabel *>(u"mapOffline"_s);
    ASSERT_TRUE(offline);
    EXPECT_TRUE(offline->isVisibleTo(map.get()));
    EXPECT_EQ(offline->text(), u"تعذر تحميل الخريطة، تحقق من الاتصال بالإنترنت"_s);
    EXPECT_TRUE(offline->geometry().contains(QPoint(200, 150)));

    auto *credit = map->findChild<QLabel *>(u"mapCredit"_s);
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->text(), u"© OpenStreetMap © CARTO"_s);
    EXPECT_TRUE(credit->isVisibleTo(map.get()));
    // QRect's right() and bottom() name the last pixel inside, so one is added to reach the edge.
    // The credit ends 8 px from the map's right side and 7 px from its bottom.
    EXPECT_EQ(credit->geometry().right() + 1, 400 - 8);
    EXPECT_EQ(credit->geometry().bottom() + 1, 300 - 7);
    // The application's style sheet gives it its face: it still fits its text, in the same corner.
    map->setStyleSheet(u"QWidget { font-family: \"Noto Naskh Arabic\"; font-size: 20px; }"_s);
    // The font is read after the style sheet is set, so the text is measured in the new face, at 8
    // points. A label that kept its old width could cut the text off.
    QFont face = credit->font();
    face.setPointSizeF(8);
    EXPECT_GE(credit->width(), QFontMetrics(face).horizontalAdvance(credit->text()));
    EXPECT_EQ(credit->geometry().right() + 1, 400 - 8);
    EXPECT_EQ(credit->geometry().bottom() + 1, 300 - 7);

    // The white box at 82 % over the grey ground.
    const QColor box = pixelAt(*map, {credit->geometry().center().x(), credit->geometry().bottom() - 1});
    // White over the ground gives 0.82 * 255 + 0.18 * 224, about 249.4. The sample comes from the
    // second lowest row of the box to stay clear of the letters, and the margin of 3 takes up
    // rounding.
    EXPECT_NEAR(box.red(), 0.82 * 255 + 0.18 * 0xE0, 3);
}

struct SizeCase
{
    const char *name;
    QSize size;
    bool draws;
};

class TileMapSizeTest : public TileMapTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TileMapSizeTest, BelowTwentyFourPixelsEitherWayNothingIsDrawnOrFetched)
{
    // Set before the map opens. No tile can then cover the ground, and a size that draws still
    // proves itself by its requests.
    server->setFailing(true); // the ground, not a tile, shows where it draws
    auto map = openMap(GetParam().size, kBasra, 12);
    auto *marker = new QWidget;
    marker->setFixedSize(10, 10);
    map->addMarker(marker, kBasra);
    if (GetParam().draws) {
        ASSERT_TRUE(waitFor([&] { return !server->requests().isEmpty() && map->tileProvider()->loadingCount() == 0; }));
    } else {
        // The load is queued rather than started at once, so without this turn of the event loop
        // the checks for no downloads would pass before the map had a chance to ask.
        QCoreApplication::processEvents(); // its queued load
        EXPECT_EQ(map->tileProvider()->loadingCount(), 0);
    }

    QImage image(GetParam().size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty size makes a null image, which cannot be painted on. The loops below then run over
    // no pixels and anyPixel stays false, as that case expects. The flags leave out the window
    // background, which would otherwise fill the transparent image even where the map paints
    // nothing.
    if (!image.isNull())
        map->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // what the map itself paints
    bool anyPixel = false;
    for (int y = 0; y < image.height() && !anyPixel; ++y) {
        for (int x = 0; x < image.width() && !anyPixel; ++x)
            anyPixel = qAlpha(image.pixel(x, y)) != 0;
    }
    EXPECT_EQ(anyPixel, GetParam().draws);
    EXPECT_EQ(marker->isVisibleTo(map.get()), GetParam().draws);
    EXPECT_EQ(map->findChild<QLabel *>(u"mapCredit"_s)->isVisibleTo(map.get()), GetParam().draws);
    // Holds in both directions: a drawn map must have asked for tiles and an undrawn one must not.
    EXPECT_EQ(server->requests().isEmpty(), !GetParam().draws);

    // Grown large enough, it draws with its marker again.
    map->resize(200, 200);
    // Checked without waiting, so the marker has to come back within the resize itself.
    EXPECT_TRUE(marker->isVisibleTo(map.get()));
}

// The limit is inclusive and holds for each side alone: 24 by 24 draws, while 23 on one side stops
// it even with 200 on the other.
INSTANTIATE_TEST_SUITE_P(Sizes, TileMapSizeTest,
                         ::testing::Values(SizeCase{"TooNarrow", {23, 200}, false}, SizeCase{"TooLow", {200, 23}, false},
                                           SizeCase{"Empty", {0, 0}, false}, SizeCase{"Smallest", {24, 24}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The shared disk cache ----------------------------------------------------------------------

TEST_F(TileMapTest, AMapOpenedAgainTakesItsTilesFromTheDiskCacheWithoutAsking)
{
    int asked = 0;
    {
        // The inner scope destroys the first map before the second opens, so the second cannot
        // lean on anything the first one held.
        auto first = openMap({512, 384}, kBaghdad, 11);
        ASSERT_TRUE(waitForFullView(*first));
        asked = int(server->requests().size());
        ASSERT_GT(asked, 4);
    }
    auto again = openMap({512, 384}, kBaghdad, 11);
    ASSERT_TRUE(waitForFullView(*again));
    // Both maps talk to the same server, whose log keeps growing, so an equal count means the
    // second map sent nothing.
    EXPECT_EQ(server->requests().size(), asked);
    EXPECT_EQ(pixelAt(*again, {256, 192}), TestTileServer::colourOf(11, 1276, 822));
}

TEST_F(TileMapTest, AllMapsShareTheOneTileCacheMadeByTheFirst)
{
    // A QPointer turns null when its object is destroyed, which lets the check after the block
    // tell whether the cache went away with the maps.
    QPointer<NorvoTileCache> cache;
    {
        auto first = openMap({100, 100}, kBasra, 12);
        auto second = openMap({100, 100}, kBaghdad, 12);
        cache = first->tileProvider()->cache();
        EXPECT_EQ(second->tileProvider()->cache(), cache.data());
        EXPECT_NE(first->tileProvider(), second->tileProvider()) << "each map has a provider of its own";
    }
    ASSERT_TRUE(cache) << "the cache outlives the maps";
    auto later = openMap({100, 100}, kBasra, 12);
    EXPECT_EQ(later->tileProvider()->cache(), cache.data());
    // 150 * 1024 * 1024 bytes, that is 150 MiB.
    EXPECT_EQ(cache->disk()->maximumCacheSize(), 157286400);
    EXPECT_EQ(QDir(cache->disk()->cacheDirectory()).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).absoluteFilePath(u"map_tiles"_s));
    // Shows that the cache was created after the suite redirected the cache folder.
    EXPECT_TRUE(cache->disk()->cacheDirectory().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
}

TEST_F(TileMapTest, DownloadsOfTilesThatLeftTheViewAreDropped)
{
    // While holding, the server logs requests but leaves them unanswered, which keeps the
    // downloads of the first view running until the map moves away.
    server->setHolding(true);
    auto map = openMap({512, 512}, kBasra, 12);
    ASSERT_TRUE(waitFor([&] { return !server->requests().isEmpty(); }));

    // The new view lies at another level, so a request's z alone tells which view it belongs to.
    map->moveTo(kBaghdad, 10);
    // Every download the service had of the old view ends unanswered, and the new view's begin.
    ASSERT_TRUE(waitFor([&] {
        bool newViewAsked = false;
        for (const TestTileServer::Request &request : server->requests()) {
            if (TestTileServer::tileOf(request.path)->z == 12 && !request.dropped)
                return false;
            newViewAsked = newViewAsked || TestTileServer::tileOf(request.path)->z == 10;
        }
        return newViewAsked;
    }));
    // Released only after the wait has seen the old downloads dropped. Earlier, the server could
    // still answer one of them and the check on answered would fail.
    server->release();
    ASSERT_TRUE(waitForFullView(*map));

    for (const TestTileServer::Request &request : server->requests()) {
        const auto tile = TestTileServer::tileOf(request.path);
        ASSERT_TRUE(tile);
        if (tile->z == 12)
            EXPECT_FALSE(request.answered) << request.path.toStdString();
    }
    EXPECT_EQ(map->tileProvider()->loadingCount(), 0);
    EXPECT_EQ(pixelAt(*map, {256, 256}), TestTileServer::colourOf(10, 638, 411));
}

// --- The camera ---------------------------------------------------------------------------------

struct CameraCase
{
    const char *name;
    double minZoom, maxZoom;
    // True keeps the map's default box, false takes the bounds away.
    bool bounded;
    QGeoCoordinate asked;
    double askedZoom;
    QGeoCoordinate expected;
    double expectedZoom;
};

class TileMapCameraTest : public TileMapTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(TileMapCameraTest, TheCameraKeepsItsZoomLimitsAndItsCentreInTheBounds)
{
    const CameraCase &c = GetParam();
    // The map is not shown here: the camera's rules are read straight from its state, without
    // waiting for tiles.
    NorvoTileMap map;
    map.resize(200, 200);
    map.setZoomLimits(c.minZoom, c.maxZoom);
    // An empty rectangle is not a valid area, and setting it lifts the limit on the centre.
    if (!c.bounded)
        map.setCenterBounds(QGeoRectangle());
    map.moveTo(c.asked, c.askedZoom);
    EXPECT_DOUBLE_EQ(map.center().latitude(), c.expected.latitude());
    EXPECT_DOUBLE_EQ(map.center().longitude(), c.expected.longitude());
    EXPECT_DOUBLE_EQ(map.zoom(), c.expectedZoom);
}

// Latitude and longitude are clamped separately: {20, 30} lands on the corner {29, 38.5}, while
// {33, 60} moves in longitude alone to 49.2. The two unusable inputs expect the starting camera at
// zoom 12.5, so a move is refused as a whole: a zoom that is not a number also keeps the valid
// point beside it from being applied.
INSTANTIATE_TEST_SUITE_P(
    Rules, TileMapCameraTest,
    ::testing::Values(
        CameraCase{"InsideTheBox", 6, 19, true, {33.0, 44.0}, 10, {33.0, 44.0}, 10},
        CameraCase{"ZoomBelowTheLimit", 6, 19, true, {33.0, 44.0}, 3, {33.0, 44.0}, 6},
        CameraCase{"ZoomAboveTheLimit", 6, 19, true, {33.0, 44.0}, 25, {33.0, 44.0}, 19},
        CameraCase{"NorthOfTheBox", 6, 18, true, {40.0, 44.0}, 15, {37.5, 44.0}, 15},
        CameraCase{"SouthWestOfTheBox", 6, 18, true, {20.0, 30.0}, 15, {29.0, 38.5}, 15},
        CameraCase{"EastOfTheBox", 6, 18, true, {33.0, 60.0}, 14.5, {33.0, 49.2}, 14.5},
        CameraCase{"OnTheEdges", 6, 18, true, {29.0, 49.2}, 12.5, {29.0, 49.2}, 12.5},
        CameraCase{"NoBounds", 0, 20, false, {51.5, -0.12}, 9, {51.5, -0.12}, 9},
        CameraCase{"InvalidPointLeavesTheCamera", 6, 19, true, QGeoCoordinate(), 14, {30.5085, 47.7804}, 12.5},
        CameraCase{"ZoomNotANumberLeavesTheCamera", 6, 19, true, {33.0, 44.0}, std::nan(""), {30.5085, 47.7804}, 12.5}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TileMapTest, ANewMapLooksAtTheDefaultPointWithinTheDefaultBox)
{
    NorvoTileMap map;
    EXPECT_DOUBLE_EQ(map.center().latitude(), 30.5085);
    EXPECT_DOUBLE_EQ(map.center().longitude(), 47.7804);
    // The rectangle takes its north-west corner first, then its south-east one.
    EXPECT_EQ(map.centerBounds(), QGeoRectangle(QGeoCoordinate(37.5, 38.5), QGeoCoordinate(29.0, 49.2)));
    EXPECT_DOUBLE_EQ(map.rotation(), 0);
    EXPECT_FALSE(map.rotationAllowed());
}

TEST_F(TileMapTest, DraggingMovesTheMapWithTheHandAndNoFurtherThanTheBounds)
{
    auto map = openMap({400, 300}, kBasra, 12);
    int taps = 0;
    QObject::connect(map.get(), &NorvoTileMap::tapped, map.get(), [&] { ++taps; });
    auto *marker = new QWidget;
    marker->setFixedSize(20, 20);
    map->addMarker(marker, QGeoCoordinate(30.52, 47.79));
    const QPoint markerBefore = marker->pos();
    // Read before the drag. Pulling the map 40 px right and 30 px down brings to the middle
    // whatever lay that far left of it and above it.
    const QGeoCoordinate underTheEnd = map->pointAt({200 - 40, 150 - 30});

    drag(map.get(), {200, 150}, {240, 180});
    // An exact match, because a shift by whole pixels moves a marker by the same whole pixels
    // however its own position was rounded.
    EXPECT_EQ(marker->pos() - markerBefore, QPoint(40, 30));
    EXPECT_NEAR(map->center().latitude(), underTheEnd.latitude(), 1e-9);
    EXPECT_NEAR(map->center().longitude(), underTheEnd.longitude(), 1e-9);

    // Far to the south-east the centre stops at the box's corner.
    map->setZoom(6);
    // At zoom 6 the world is 64 * 256 = 16384 px wide, so pulling the map 4300 px to the left asks
    // for some 94 degrees further east, far past the bound at 49.2.
    drag(map.get(), {300, 250}, {-4000, -3000});
    EXPECT_DOUBLE_EQ(map->center().latitude(), 29.0);
    EXPECT_DOUBLE_EQ(map->center().longitude(), 49.2);
    EXPECT_EQ(taps, 0) << "a drag is no tap";
}

TEST_F(TileMapTest, AClickIsATapAtThePointUnderItAlsoOutsideTheBox)
{
    // The centre sits on the box's south-west corner, so that the lower left part of the view
    // shows ground outside the bounds.
    auto map = openMap({300, 300}, QGeoCoordinate(29.0, 38.5), 6);
    QList<QGeoCoordinate> taps;
    QObject::connect(map.get(), &NorvoTileMap::tapped, map.get(), [&](const QGeoCoordinate &p) { taps << p; });
    auto *marker = new QWidget;
    marker->setFixedSize(24, 24);
    const QGeoCoordinate home(29.4, 39.1);
    map->addMarker(marker, home);

    // The event is sent to the map itself, not to the marker, so it tests how the map turns a
    // position into a point.
    click(map.get(), anchorOf(marker, Qt::AlignCenter));
    click(map.get(), {2, 298}); // south-west of the box's corner
    ASSERT_EQ(taps.size(), 2);
    // At zoom 6 a pixel spans about 2445 m at the equator and less further north. The allowance
    // covers the marker's rounding to whole pixels.
    EXPECT_LT(taps[0].distanceTo(home), 2 * 2445.0) << "within two pixels at zoom 6";
    EXPECT_LT(taps[1].latitude(), 29.0);
    EXPECT_LT(taps[1].longitude(), 38.5);
    EXPECT_DOUBLE_EQ(map->center().latitude(), 29.0) << "a tap leaves the camera";
}

TEST_F(TileMapTest, TheWheelZoomsAboutTheCursorWithinTheLimits)
{
    auto map = openMap({400, 300}, kBasra, 12);
    // Narrows the wide limits from openMap so that the last turn runs into the upper one.
    map->setZoomLimits(6, 13);
    const QPointF cursor(80, 220);
    auto *marker = new QWidget;
    marker->setFixedSize(20, 20);
    // The marker is pinned to the point under the cursor, so its distance from the cursor
    // afterwards shows how far that point slipped.
    map->addMarker(marker, map->pointAt(cursor));

    turnWheel(map.get(), cursor, 120);
    EXPECT_DOUBLE_EQ(map->zoom(), 12.5);
    EXPECT_LE(QLineF(anchorOf(marker, Qt::AlignCenter), cursor).length(), 1.0) << "the point under the cursor stays";

    turnWheel(map.get(), cursor, -240);
    EXPECT_DOUBLE_EQ(map->zoom(), 11.5);
    EXPECT_LE(QLineF(anchorOf(marker, Qt::AlignCenter), cursor).length(), 1.0);

    turnWheel(map.get(), cursor, 120 * 10);
    // A notch is worth half a level, so ten ask for 11.5 + 5 = 16.5, which stops at the limit of
    // 13.
    EXPECT_DOUBLE_EQ(map->zoom(), 13);
}

struct RotationCase
{
    const char *name;
    bool allowed;
    double asked;
    double expected;
};

class TileMapRotationTest : public TileMapTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(TileMapRotationTest, TheMapTurnsOnlyWhereAllowed)
{
    const RotationCase &c = GetParam();
    auto map = openMap({300, 300}, kBasra, 12);
    map->setRotationAllowed(c.allowed);
    map->setRotation(c.asked);
    // Angles come back within one full turn: -30 reads as 330, and 725 as 725 - 720 = 5.
    EXPECT_NEAR(map->rotation(), c.expected, 1e-9);

    // A right-button drag through a quarter turn about the centre.
    map->setRotation(0);
    // The drag runs from straight right of the centre to straight below it, which is a quarter
    // turn clockwise on a screen where y grows downwards. The path is a straight line, not an arc,
    // so what counts is the change of direction seen from the centre, not the distance moved.
    drag(map.get(), {250, 150}, {150, 250}, Qt::RightButton, 16);
    EXPECT_NEAR(map->rotation(), c.allowed ? 90.0 : 0.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Flags, TileMapRotationTest,
                         ::testing::Values(RotationCase{"Forbidden", false, 30, 0}, RotationCase{"Allowed", true, 30, 30},
                                           RotationCase{"AllowedNegative", true, -30, 330},
                                           RotationCase{"AllowedFullTurns", true, 725, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Markers ------------------------------------------------------------------------------------

struct AnchorCase
{
    const char *name;
    Qt::Alignment anchor;
};

class TileMapMarkerTest : public TileMapTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(TileMapMarkerTest, AMarkersAnchorStaysOnItsPointThroughPanZoomTurnAndResize)
{
    const Qt::Alignment anchor = GetParam().anchor;
    auto map = openMap({400, 300}, kBasra, 12);
    map->setRotationAllowed(true);
    const QPointF middle(200, 150);
    auto *marker = new QWidget;
    marker->setFixedSize(116, 72);
    map->addMarker(marker, kBasra, anchor);
    EXPECT_EQ(marker->parentWidget(), map.get());
    // A widget stands on whole pixels, so an anchor can miss its exact place by a fraction. That
    // is why these checks allow a pixel.
    EXPECT_LE(QLineF(anchorOf(marker, anchor), middle).length(), 1.0) << "at the centre point: the view's middle";

    // Away from the centre, then a pan: the anchor moves with the hand.
    map->setMarkerPoint(marker, QGeoCoordinate(30.49, 47.75));
    const QPointF start = anchorOf(marker, anchor);
    drag(map.get(), {200, 150}, {225, 135});
    const QPointF panned = anchorOf(marker, anchor);
    EXPECT_LE(QLineF(panned, start + QPointF(25, -15)).length(), 1.0);

    // One level in about the middle: twice as far from it.
    map->setZoom(13);
    const QPointF zoomed = anchorOf(marker, anchor);
    // One level doubles the scale, and with it the rounding already contained in panned, hence the
    // wider margin.
    EXPECT_LE(QLineF(zoomed - middle, (panned - middle) * 2).length(), 1.5);

    // A quarter turn clockwise about the middle.
    map->setRotation(90);
    const QPointF before = zoomed - middle, turned = anchorOf(marker, anchor) - middle;
    // With y growing downwards, a clockwise quarter turn takes (x, y) to (-y, x): a point 10 px
    // right of the middle ends 10 px below it.
    EXPECT_LE(QLineF(turned, QPointF(-before.y(), before.x())).length(), 1.5);

    // The marker grows: its anchor stays.
    const QPointF grownBefore = anchorOf(marker, anchor);
    // No call tells the map about the new size, so it has to notice the change itself. From 116 by
    // 72 to 56 by 56, a bottom centre anchor stays put only if the marker moves 30 px right and 16
    // px down.
    marker->setFixedSize(56, 56);
    EXPECT_LE(QLineF(anchorOf(marker, anchor), grownBefore).length(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Anchors, TileMapMarkerTest,
                         ::testing::Values(AnchorCase{"Centre", Qt::AlignCenter},
                                           AnchorCase{"BottomCentre", Qt::AlignBottom | Qt::AlignHCenter},
                                           AnchorCase{"TopCentre", Qt::AlignTop | Qt::AlignHCenter}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TileMapTest, MarkersStackInOrderUnderTheCreditAndLeaveWhenDeleted)
{
    auto map = openMap({300, 300}, kBasra, 12);
    auto *student = new QWidget;
    auto *car = new QWidget;
    map->addMarker(student, kBasra);
    map->addMarker(car, kBasra);
    // Qt keeps child widgets in stacking order, so a higher index is drawn on top.
    const QObjectList &children = map->children();
    const auto *credit = map->findChild<QLabel *>(u"mapCredit"_s);
    EXPECT_LT(children.indexOf(student), children.indexOf(car)) << "the later marker is drawn above";
    EXPECT_LT(children.indexOf(car), children.indexOf(credit)) << "the credit above all markers";

    delete student; // its screen let it go
    // The marker was deleted without telling the map, which must still drop it from its list.
    EXPECT_EQ(map->markers(), QList<QWidget *>{car});
    map->removeMarker(car);
    EXPECT_TRUE(map->markers().isEmpty());
    // Taking this pointer after removeMarker works because the map deletes a removed marker later,
    // not during the call.
    QPointer<QWidget> gone(car);
    // No event loop is running in the test, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // A pan repositions the markers, so a pointer kept to either deleted widget would be used
    // here.
    drag(map.get(), {150, 150}, {170, 170}); // nothing left to place
}
