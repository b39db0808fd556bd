#include "transport/driver_home_map.h"

#include "map/norvo_tile_map.h"

#include <QVBoxLayout>

// Placeholder body until the driver's map lands: the bare tile map.

DriverHomeMap::DriverHomeMap(QWidget *parent) : QWidget(parent), m_map(new NorvoTileMap(this))
{
    setObjectName(QStringLiteral("driverHomeMap"));
    setFixedHeight(kBoxHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);
}

DriverHomeMap::~DriverHomeMap() = default;

void DriverHomeMap::setStudents(const QList<QVariantMap> &, const QHash<QString, QByteArray> &, const QSet<QString> &)
{
}

void DriverHomeMap::setPosition(const std::optional<NorvoPosition> &) {}

NorvoTileMap *DriverHomeMap::map() const
{
    return m_map;
}
