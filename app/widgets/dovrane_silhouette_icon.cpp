/*
 * Lends the caller's function a prepared painter and wraps the finished pixmap as an icon.
 */
#include "widgets/dovrane_silhouette_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon DovraneSilhouetteIcon::draw(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the icon takes the pixmap.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        draw(p);
    }
    return QIcon(pixmap);
}
