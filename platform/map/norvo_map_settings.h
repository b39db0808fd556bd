#pragma once

#include <QByteArray>
#include <QString>

// The tile service of every map: its address template ("{s}" a sub-domain a-d, "{z}/{x}/{y}" the
// tile) and the User-Agent sent with each tile request. Settings of the build, overridden by the
// environment variables NORVO_MAP_TILE_URL and NORVO_MAP_USER_AGENT when they are set.
class NorvoMapSettings
{
public:
    static QString tileUrlTemplate();
    static QByteArray userAgent();

private:
    NorvoMapSettings() = delete;
};
