#include "norvo_map_settings.h"

QString NorvoMapSettings::tileUrlTemplate()
{
    const QString env = qEnvironmentVariable("NORVO_MAP_TILE_URL").trimmed();
    return env.isEmpty() ? QStringLiteral(NORVO_MAP_TILE_URL_DEFAULT) : env;
}

QByteArray NorvoMapSettings::userAgent()
{
    const QByteArray env = qgetenv("NORVO_MAP_USER_AGENT").trimmed();
    return env.isEmpty() ? QByteArrayLiteral(NORVO_MAP_USER_AGENT_DEFAULT) : env;
}
