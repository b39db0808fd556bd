/*
 * Paints a home card by hand in two layers. paintCard draws the parts that stand still and is run
 * through drawCached, while paintEvent lays the moving bus and the press highlight over the
 * result, so a step of the bus motion needs just a repaint. The geometry builds up from cardRect
 * through artworkRect to busRect, and the text gets the space left between artwork and arrow.
 * Layout direction decides which end holds the artwork and which the arrow.
 */
#include "transport/transport_feature_card.h"

#include "committee/exam_committee_motion.h"
#include "transport/transport_local_photo_avatar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_silhouette_icon.h"
#include "widgets/dovrane_watermark.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>


using namespace Qt::StringLiterals;

namespace {

// Shadow room around the card: a little at the sides, more below.
constexpr QMarginsF kFeatureCardShadow(4, 2, 4, 8);
constexpr qreal kFeatureCardPad = 14;
constexpr qreal kFeatureCardChild = 35;
constexpr qreal kFeatureCardBus = 52;

// A child seen from the front, one colour on a transparent square: a boy with short hair, or a
// girl with two plaits and a dress.
QIcon featureCardChildIcon(bool girl)
{
    return DovraneSilhouetteIcon::draw([girl](QPainter &painter) {
        painter.drawEllipse(QRectF(21, 4, 22, 22));
        QPainterPath body;
        if (girl) {
            painter.drawEllipse(QRectF(14, 10, 9, 12));
            painter.drawEllipse(QRectF(41, 10, 9, 12));
            body.moveTo(32, 28);
            body.lineTo(50, 52);
            body.lineTo(14, 52);
            body.closeSubpath();
            painter.drawPath(body);
            // The legs start at y 50, above the hem at 52, so the shapes overlap and no gap shows
            // between them.
            painter.drawRoundedRect(QRectF(22, 50, 6, 12), 3, 3);
            painter.drawRoundedRect(QRectF(36, 50, 6, 12), 3, 3);
        } else {
            // Angles are in sixteenths of a degree, so this is the upper half of the ellipse, from
            // y 2 to 11. It is slightly wider than the head circle and reads as hair.
            painter.drawPie(QRectF(20, 2, 24, 18), 0, 180 * 16);
            body.addRoundedRect(QRectF(18, 28, 28, 22), 9, 9);
            painter.drawPath(body);
            painter.drawRoundedRect(QRectF(21, 46, 9, 16), 4, 4);
            painter.drawRoundedRect(QRectF(34, 46, 9, 16), 4, 4);
        }
    });
}

// The icon in one colour, drawn into the box.
void featureCardGlyph(QPainter &painter, const QRectF &box, const QIcon &icon, const QColor &colour, qreal ratio)
{
    // The source rectangle below counts the pixmap's own pixels, so the whole glyph fills the box
    // at whatever device ratio it was made for.
    const QPixmap glyph = DovraneIconBadge::tintedPixmap(icon, box.size(), colour, ratio);
    painter.drawPixmap(box, glyph, QRectF(glyph.rect()));
}

} // namespace

TransportFeatureCard::TransportFeatureCard(QString title, QString subtitle, bool active, std::function<void()> onTap,
                                           QWidget *parent)
    : DovraneHomeTile(std::move(onTap), {entranceMs, entranceRise, QEasingCurve::OutBack}, parent),
      m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_active(active)
{
    setObjectName(u"transportFeatureCard"_s);
    // The fixed vertical policy holds the card at the height from sizeHint, while its width may
    // follow the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The painted title is shortened when space is tight; the tooltip still gives it in full.
    setToolTip(m_title);
    // The card owns the motion as its child. A tick merely asks for a repaint, and busOffset reads
    // the motion's current value while painting.
    m_busMotion = new ExamCommitteeMotion(this, busSlideMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::InOutQuad);
    connect(m_busMotion, &ExamCommitteeMotion::tick, this, [this] { update(); });
}

TransportFeatureCard::~TransportFeatureCard() = default;

qreal TransportFeatureCard::busOffset() const
{
    // Maps the motion's 0 to 1 onto the slide: 0 gives -3, 0.5 gives 0 and 1 gives 3. The offset
    // is added to x in both layout directions, so the bus moves rightwards in either.
    return -busSlide + 2 * busSlide * m_busMotion->value();
}

QColor TransportFeatureCard::busColour() const
{
    return m_active ? QColor::fromRgba(activeBus) : QColor(255, 255, 255, qRound(0.55 * 255));
}

QColor TransportFeatureCard::childrenColour() const
{
    return QColor(255, 255, 255, qRound((m_active ? 0.95 : 0.60) * 255));
}

QSize TransportFeatureCard::sizeHint() const
{
    return QSize(600, cardHeight);
}

QSize TransportFeatureCard::minimumSizeHint() const
{
    return QSize(260, cardHeight);
}

QRectF TransportFeatureCard::cardRect() const
{
    // A widget of 600 by 124 gives a card from x 4 to 596 and y 2 to 116, thus 114 high. Drawing
    // and the other rectangles start from this one, so the margins must leave room for the shadow.
    return QRectF(rect()).marginsRemoved(kFeatureCardShadow);
}

QRectF TransportFeatureCard::artworkRect() const
{
    const QRectF card = cardRect();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The row's start: the right of a right-to-left card.
    const qreal left = rightToLeft ? card.right() - kFeatureCardPad - artworkSize.width() : card.left() + kFeatureCardPad;
    // On a left-to-right card in a 600-pixel widget the panel starts at x 18 and spans y 13 to
    // 105; right to left it starts at x 478.
    return QRectF(QPointF(left, card.center().y() - artworkSize.height() / 2.0), QSizeF(artworkSize));
}

// With the panel's bottom at 105, the road strip covers y 93 to 98 and the bus box ends at 97. The
// 4 in the sum is that overlap, so changing the road in paintCard means changing this as well.
QRectF TransportFeatureCard::busRect() const
{
    const QRectF panel = artworkRect();
    // Its wheels on the road line.
    return QRectF(panel.center().x() - kFeatureCardBus / 2, panel.bottom() - 12 - kFeatureCardBus + 4, kFeatureCardBus,
                  kFeatureCardBus);
}

void TransportFeatureCard::paintCard(QPainter &painter) const
{
    const qreal ratio = devicePixelRatioF();
    const QRectF card = cardRect();

    // The soft shadow: layers growing and fading below the card.
    painter.setPen(Qt::NoPen);
    // Each layer is faint, and they add up towards the card's edge, which makes the fade. The
    // largest reaches 4 past the sides and 5 below the card, within the margins kept by
    // kFeatureCardShadow.
    for (int i = 4; i >= 1; --i) {
        painter.setBrush(QColor(11, 46, 79, 10));
        painter.drawRoundedRect(card.translated(0, 3).adjusted(-i, -i / 2.0, i, i), cornerRadius + i, cornerRadius + i);
    }

    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QLinearGradient fill(card.topRight(), card.bottomLeft());
    fill.setColorAt(0, QColor(0x0B, 0x2E, 0x4F));
    fill.setColorAt(1, QColor(0x15, 0x5F, 0xA0));
    painter.fillPath(path, fill);

    // The faded watermark in the lower left, inside the card's corners.
    painter.save();
    // The emblem's square is 180 high on a card of 114, so it rises 66 above the card's top, and
    // the clip cuts that part off. The surrounding save and restore keep the clip away from what
    // follows.
    painter.setClipPath(path);
    DovraneWatermark::paintEmblem(painter, QRectF(card.left(), card.bottom() - 180, 180, 180), 0.07);
    painter.restore();

    // The artwork's panel, its road, the boy (upper right) and the girl (upper left).
    const QRectF panel = artworkRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 31));
    painter.drawRoundedRect(panel, 22, 22);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRoundedRect(QRectF(panel.center().x() - 39, panel.bottom() - 12, 78, 5), 2.5, 2.5);
    const QColor children = childrenColour();
    featureCardGlyph(painter, QRectF(panel.right() - 6 - kFeatureCardChild, panel.top() + 4, kFeatureCardChild, kFeatureCardChild),
                     featureCardChildIcon(false), children, ratio);
    featureCardGlyph(painter, QRectF(panel.left() + 6, panel.top() + 4, kFeatureCardChild, kFeatureCardChild),
                     featureCardChildIcon(true), children, ratio);

    // The arrow at the row's end: the left of a right-to-left card, pointing away from the text.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const qreal arrow = 22;
    const QRectF arrowBox(rightToLeft ? card.left() + kFeatureCardPad + 4 : card.right() - kFeatureCardPad - 4 - arrow,
                          card.center().y() - arrow / 2, arrow, arrow);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = arrowBox.center();
    // Mirrors the arrow: its tip lies 6 to the right of the centre for 1 and 6 to the left for -1,
    // with both barbs running 5 back from the tip.
    const qreal d = rightToLeft ? -1 : 1;
    painter.drawLine(c - QPointF(d * 6, 0), c + QPointF(d * 6, 0));
    painter.drawLine(c + QPointF(d * 6, 0), c + QPointF(d * 1, -5));
    painter.drawLine(c + QPointF(d * 6, 0), c + QPointF(d * 1, 5));

    // Title and subtitle between the artwork and the arrow.
    const qreal gapToArt = 14, gapToArrow = 10;
    const qreal textLeft = rightToLeft ? arrowBox.right() + gapToArrow : panel.right() + gapToArt;
    const qreal textRight = rightToLeft ? panel.left() - gapToArt : arrowBox.left() - gapToArrow;
    // At the minimum width of 260, a left-to-right card leaves x 136 to 206, or 70 pixels, for the
    // text. On a still narrower card the ends could cross, and qMax then keeps the width at 0
    // instead of negative.
    const QRectF text(textLeft, card.top() + 10, qMax<qreal>(0, textRight - textLeft), card.height() - 20);
    QFont titleFont = font();
    titleFont.setPixelSize(19);
    titleFont.setWeight(QFont::Black);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(13);
    const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    const qreal subtitleLine = subtitleMetrics.height() * 1.35;
    const qreal gap = 4;
    // Centres title, gap and subtitle as one block. With font heights of 24 and 16 the block is 24
    // + 4 + 21.6 = 49.6 high and starts 24.8 above the middle.
    const qreal top = text.center().y() - (titleMetrics.height() + gap + subtitleLine) / 2;
    const Qt::Alignment align = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(text.left(), top, text.width(), titleMetrics.height()), align,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, text.width()));
    painter.setFont(subtitleFont);
    painter.setPen(QColor(255, 255, 255, qRound(0.88 * 255)));
    painter.drawText(QRectF(text.left(), top + titleMetrics.height() + gap, text.width(), subtitleLine), align,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, text.width()));
}

void TransportFeatureCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A press lightens the card instead of fading it.
    applyEntrance(painter, 1.0);
    // The entrance was applied to the painter first, so the cached card, the bus and the highlight
    // fade and rise together.
    drawCached(painter, [this](QPainter &card) { paintCard(card); });
    // The bus moves on its own: drawn over the cached card at its slide's offset.
    const QRectF bus = busRect().translated(busOffset(), 0);
    featureCardGlyph(painter, bus, TransportLocalPhotoAvatar::busIcon(), busColour(), devicePixelRatioF());
    // Drawn last so that it lightens the bus too, and along the card's own rounded outline so that
    // the shadow around it stays as it is.
    if (isPressed()) {
        QPainterPath path;
        path.addRoundedRect(cardRect(), cornerRadius, cornerRadius);
        painter.fillPath(path, QColor(255, 255, 255, 26));
    }
}
