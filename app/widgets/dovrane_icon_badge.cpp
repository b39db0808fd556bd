/*
 * Paints an icon in one colour on a pale rounded ground of the same colour. The sizes all derive
 * from m_size, and tintedPixmap() does the recolouring, also for other widgets that want a
 * one-colour glyph.
 */
#include "widgets/dovrane_icon_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

DovraneIconBadge::DovraneIconBadge(QIcon icon, QColor colour, qreal size, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_colour(std::move(colour)), m_size(size)
{
    // Widgets have whole-pixel sizes, so a badge of 36.5 gets a widget of 37 and is not cut off.
    const int side = int(std::ceil(m_size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize DovraneIconBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

QRectF DovraneIconBadge::iconRect() const
{
    // A badge of 40 gives an icon side of 21.6 and an inset of 9.2.
    const qreal side = m_size * 0.54;
    const qreal inset = (m_size - side) / 2;
    return QRectF(inset, inset, side, side);
}

QPixmap DovraneIconBadge::tintedPixmap(const QIcon &icon, QSizeF size, const QColor &colour, qreal devicePixelRatio)
{
    // A null icon or empty size gives a null pixmap, which callers must expect.
    if (icon.isNull() || size.isEmpty())
        return {};
    // Work is done in real pixels: 21.6 at ratio 2 rounds to 43.
    const QSize pixels = (size * devicePixelRatio).toSize();
    QPixmap source = icon.pixmap(pixels);
    if (source.isNull())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The icon may return another size than asked, so it is stretched to fill the image.
    painter.drawPixmap(QRect(QPoint(0, 0), pixels), source);
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so soft edges
    // stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void DovraneIconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = m_colour;
    // A tenth of the colour's own alpha, so a half-transparent colour gives a ground of 0.05.
    ground.setAlphaF(m_colour.alphaF() * 0.10);
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, m_size, m_size), cornerRadius(), cornerRadius());
    painter.fillPath(box, ground);
    const QRectF target = iconRect();
    const QPixmap glyph = tintedPixmap(m_icon, target.size(), m_colour, devicePixelRatioF());
    if (!glyph.isNull())
        painter.drawPixmap(target.topLeft(), glyph);
}
