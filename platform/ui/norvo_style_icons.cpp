#include "ui/norvo_style_icons.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace {

// Owned by the application, so that the icons go before it does.
class StyleIconCache : public QObject
{
public:
    using QObject::QObject;
    QHash<quint64, QIcon> icons;
};

} // namespace

QIcon NorvoStyleIcons::icon(QStyle::StandardPixmap which)
{
    static QPointer<StyleIconCache> cache;
    QStyle *style = QApplication::style();
    if (!cache)
        cache = new StyleIconCache(qApp);
    // Icons of a style that was replaced go with it.
    static QPointer<QStyle> cachedFor;
    if (cachedFor != style) {
        cache->icons.clear();
        cachedFor = style;
    }
    const quint64 key = (quint64(which) << 1) | (QGuiApplication::layoutDirection() == Qt::RightToLeft ? 1 : 0);
    auto found = cache->icons.constFind(key);
    if (found == cache->icons.constEnd())
        found = cache->icons.insert(key, style->standardIcon(which));
    return *found;
}
