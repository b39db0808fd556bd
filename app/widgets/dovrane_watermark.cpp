/*
 * Paints a faded emblem inside a widget that takes neither mouse nor keyboard focus. Each paint
 * event derives a square box from the alignment and size, then passes it to a static routine that
 * fits the image inside and blends it. That routine uses no instance state, so it works with any
 * painter and box.
 */
#include "widgets/dovrane_watermark.h"

#include <QPainter>
#include <QStyle>

using namespace Qt::StringLiterals;

DovraneWatermark::DovraneWatermark(qreal opacity, qreal size, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_opacity(opacity), m_size(size), m_alignment(alignment)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

QPixmap DovraneWatermark::emblem()
{
    static const QPixmap pixmap(u":/assets/images/al_dovrane_cap_transparent.png"_s);
    return pixmap;
}

void DovraneWatermark::paintEmblem(QPainter &painter, const QRectF &box, qreal opacity)
{
    const QPixmap image = emblem();
    if (image.isNull() || box.isEmpty() || opacity <= 0)
        return;
    // A 200 x 100 image in a 50 x 50 box becomes 50 x 25, centred on the box.
    QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.save();
    // Multiplied, so a fade already set on the painter still counts: 0.5 there and 0.04 here give
    // 0.02.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, image, QRectF(image.rect()));
    painter.restore();
}

QRectF DovraneWatermark::emblemRect() const
{
    // Alignment is visual here: "left" stays left in a right-to-left frame.
    const QRect box = QStyle::alignedRect(Qt::LeftToRight, m_alignment,
                                          QSize(qRound(m_size), qRound(m_size)), rect());
    return QRectF(box.topLeft(), QSizeF(m_size, m_size));
}

void DovraneWatermark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintEmblem(painter, emblemRect(), m_opacity);
}
