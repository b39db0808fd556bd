#pragma once

#include <QIcon>

#include <functional>

class QPainter;

// Icons the app draws itself, since it carries no icon font: shapes filled black on a clear 64x64
// square, which the theme tints like any standard icon.
class DovraneSilhouetteIcon
{
public:
    // draw paints with no pen and a black brush, antialiased.
    static QIcon draw(const std::function<void(QPainter &)> &draw);

private:
    DovraneSilhouetteIcon() = delete;
};
