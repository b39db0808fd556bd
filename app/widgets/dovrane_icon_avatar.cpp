/*
 * Paints a fixed-size circle with a tinted icon at its centre, drawing the glyph afresh at each
 * paint for the current screen ratio.
 */
#include "widgets/dovrane_icon_avatar.h"

#include "dovrane_theme.h"
#include "widgets/dovrane_icon_badge.h"

#include <QPainter>

DovraneIconAvatar::DovraneIconAvatar(QIcon icon, int side, QWidget *parent) : QWidget(parent), m_icon(std::move(icon))
{
    setFixedSize(side, side);
}

void DovraneIconAvatar::paintEvent(QPaintEvent *)
{
    constexpr qreal glyphSide = 22;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 26 of 255 is about 10 %.
    painter.setBrush(QColor(0x0C, 0x31, 0x52, 26));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap glyph = DovraneIconBadge::tintedPixmap(m_icon, QSizeF(glyphSide, glyphSide),
                                                         QColor(DovraneTheme::navy), devicePixelRatioF());
    // An icon with no pixmap leaves the bare circle. At the default side of 40 the glyph starts at
    // (40 - 22) / 2 = 9.
    if (!glyph.isNull())
        painter.drawPixmap(QPointF((width() - glyphSide) / 2, (height() - glyphSide) / 2), glyph);
}
