#pragma once

#include <QGeoCoordinate>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

// Web Mercator in pixels: at zoom z the world is a square of 256 * 2^z pixels, x growing east from
// longitude -180 and y growing south from latitude +85.0511 (the square's edge).
class NorvoWebMercator
{
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMaxLatitude = 85.0511287798066;

    static double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

    static QPointF project(const QGeoCoordinate &point, double zoom)
    {
        const double size = worldSize(zoom);
        const double lat = std::clamp(point.latitude(), -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
        const double x = (point.longitude() + 180.0) / 360.0 * size;
        const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size;
        return {x, y};
    }

    // The point at a world pixel; longitudes beyond the world's edges are brought back into -180..180.
    static QGeoCoordinate unproject(const QPointF &pixel, double zoom)
    {
        const double size = worldSize(zoom);
        const double lon = normalisedLongitude(pixel.x() / size * 360.0 - 180.0);
        const double n = std::numbers::pi * (1.0 - 2.0 * pixel.y() / size);
        const double lat = std::clamp(std::atan(std::sinh(n)) * 180.0 / std::numbers::pi, -kMaxLatitude, kMaxLatitude);
        return QGeoCoordinate(lat, lon);
    }

    static double normalisedLongitude(double lon)
    {
        if (lon >= -180.0 && lon <= 180.0)
            return lon;
        lon = std::fmod(lon + 180.0, 360.0);
        if (lon < 0)
            lon += 360.0;
        return lon - 180.0;
    }

private:
    NorvoWebMercator() = delete;
};
