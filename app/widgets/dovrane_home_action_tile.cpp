/*
 * Lays out and paints what action tiles share: a round badge and two clamped texts. A resize or a
 * new subtitle runs layOutTexts(), which breaks the lines for the current width; the paint helpers
 * then use the heights that this left behind. Nothing here paints by itself: a derived tile calls
 * paintBadge() and paintTexts() from its own drawing. Layout direction decides the badge's side
 * and is handed on to the texts.
 */
#include "widgets/dovrane_home_action_tile.h"

#include "widgets/dovrane_icon_badge.h"

#include <QPainter>

#include <algorithm>

namespace {

QFont homeActionTileFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// The empty braces pass the base's default entrance, 420 ms with a rise of 10.
DovraneHomeActionTile::DovraneHomeActionTile(QIcon icon, QColor accent, QString title, QString subtitle,
                                             QColor titleColour, qreal textMargin, std::function<void()> action,
                                             QWidget *parent)
    : DovraneHomeTile(std::move(action), {}, parent), m_icon(std::move(icon)), m_accent(std::move(accent)),
      m_textMargin(textMargin),
      m_titleText(std::move(title), homeActionTileFont(15, true), std::move(titleColour), 2, 1.3),
      m_subtitleText(std::move(subtitle), homeActionTileFont(12, false), QColor::fromRgb(subtitleGrey), 2, 1.35)
{
    // The title may be cut when drawn, so the tooltip carries it whole.
    setToolTip(m_titleText.text());
}

DovraneHomeActionTile::~DovraneHomeActionTile() = default;

void DovraneHomeActionTile::setSubtitle(QString subtitle)
{
    if (subtitle == m_subtitleText.text())
        return;
    m_subtitleText.setText(std::move(subtitle));
    // The new text needs new line breaks before the repaint. The call is virtual, so a derived
    // tile can drop its kept drawing here too.
    layOutTexts();
    update();
}

void DovraneHomeActionTile::layOutTexts()
{
    // The floor of 10 keeps the width positive on a very narrow tile: with a margin of 16, a width
    // of 200 gives 168, while a width of 20 would give -12 and becomes 10.
    const qreal width = std::max<qreal>(10, this->width() - 2 * m_textMargin);
    m_titleText.layOut(width, layoutDirection());
    m_subtitleText.layOut(width, layoutDirection());
}

void DovraneHomeActionTile::resizeEvent(QResizeEvent *event)
{
    DovraneHomeTile::resizeEvent(event);
    layOutTexts();
}

QRectF DovraneHomeActionTile::paintBadge(QPainter &painter, const QRectF &content, const QColor &fill,
                                         const QColor &glyphColour) const
{
    // It leads at the top: at the right of a right-to-left tile.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // With content from x 16 to 184, the badge starts at 16 left to right and at 184 - 44 = 140
    // right to left.
    const QRectF badge(rightToLeft ? content.right() - badgeSide : content.left(), content.top(), badgeSide,
                       badgeSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge);
    const QSizeF glyph(badgeSide * 0.55, badgeSide * 0.55);
    // An empty source rectangle means the whole pixmap, which is scaled into the 24.2 wide glyph
    // box.
    painter.drawPixmap(QRectF(badge.center() - QPointF(glyph.width() / 2, glyph.height() / 2), glyph),
                       DovraneIconBadge::tintedPixmap(m_icon, glyph, glyphColour, devicePixelRatioF()), QRectF());
    return badge;
}

void DovraneHomeActionTile::paintTexts(QPainter &painter, const QRectF &content, qreal top) const
{
    // Bottom up: the subtitle on the content's floor, the title above it.
    const qreal subtitleHeight = showsSubtitle() ? m_subtitleText.shownHeight() : 0;
    const qreal titleHeight = m_titleText.shownHeight();
    const qreal subtitleTop = content.bottom() - subtitleHeight;
    // With a floor at 148, a subtitle 32 high and a title 40 high, the subtitle starts at 116 and
    // the title at 116 - 4 - 40 = 72. If top is 80, the title starts there and ends at 120, and
    // the subtitle moves down to 124, so in a tight tile the texts run past the floor rather than
    // overlap.
    const qreal titleTop = std::max(top, subtitleTop - (subtitleHeight > 0 ? 4 : 0) - titleHeight);
    m_titleText.paint(painter, QRectF(content.left(), titleTop, content.width(), titleHeight), layoutDirection());
    if (showsSubtitle()) {
        m_subtitleText.paint(painter, QRectF(content.left(), std::max(subtitleTop, titleTop + titleHeight + 4),
                                             content.width(), subtitleHeight),
                             layoutDirection());
    }
}
