#include "host_launch.h"

#include <QStringEncoder>
#include <cmath>

QRect HostLaunch::windowRect(QPoint origin, QSize size, qreal scale)
{
    const auto scaled = [scale](int value) { return int(std::trunc(value * scale)); };
    return QRect(scaled(origin.x()), scaled(origin.y()), scaled(size.width()), scaled(size.height()));
}

QStringList HostLaunch::appArguments(const QStringList &processArguments)
{
    QStringList arguments;
    for (qsizetype i = 1; i < processArguments.size(); ++i)
        arguments << appArgument(processArguments.at(i));
    return arguments;
}

QString HostLaunch::appArgument(const QString &argument)
{
    const QString kept = argument.left(maxArgumentUnits);
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // The converter refuses what Windows' own UTF-8 conversion refuses.
    const QByteArray utf8 = toUtf8.encode(kept);
    return toUtf8.hasError() ? QString() : kept;
}
