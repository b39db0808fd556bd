#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// What the host works out before the application starts: where its window goes on a monitor of a
// given scale, and which of the process's arguments the application is handed.
class HostLaunch
{
public:
    // Longest argument handed on, in UTF-16 units; a longer one is cut to this many.
    static constexpr qsizetype maxArgumentUnits = 32767;

    // The window's rectangle in device pixels for a logical origin and size on a monitor whose
    // DPI is `scale` times 96: every product truncated toward zero, as Windows was always asked.
    static QRect windowRect(QPoint origin, QSize size, qreal scale);

    // The process's arguments after the program name, each cut to maxArgumentUnits; an argument
    // that is not valid UTF-16 (an unpaired surrogate, also one left by the cut) arrives empty.
    static QStringList appArguments(const QStringList &processArguments);
    static QString appArgument(const QString &argument);

private:
    HostLaunch() = delete;
};
