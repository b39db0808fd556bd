#include "transport/driver_navigation.h"

// Placeholder bodies until the navigation hand-off lands.

QString DriverNavigation::coordinateText(double value)
{
    return QString::number(value);
}

QList<DriverNavigation::Link> DriverNavigation::linksFor(double, double)
{
    return {};
}

QCoro::Task<> DriverNavigation::navigateToStudent(QWidget *, QVariantMap)
{
    co_return;
}
