/*
 * Draws a card with a label, title, subtitle, count box and pulsing icon, crossed by a moving band
 * of light. A resize computes the placement, lays out the texts and drops two cached pixmaps,
 * which the next paint rebuilds. Painting stacks the background pixmap, the band, the text pixmap
 * and the icon in that order, so the band passes behind the text. Three animations drive repaints:
 * while the entrance runs the whole widget is updated, and afterwards the band and the icon update
 * just their own areas.
 */
#include "committee/exam_committee_hero_card.h"

#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kHeroInset = 20;
constexpr qreal kHeroIconSize = 64;
constexpr qreal kHeroIconGap = 14;
constexpr qreal kHeroBoxGap = 8;
constexpr qreal kHeroColumnGap = 4;
constexpr qreal kHeroBoxPadX = 12;
constexpr qreal kHeroBoxPadY = 8;
constexpr qreal kHeroBoxRadius = 16;
const QColor kHeroGold(0xFF, 0xE5, 0xA1);

QColor heroWhite(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

QFont heroFont(int pixelSize, QFont::Weight weight)
{
    return NorvoWidgetKit::sized(QFont(), pixelSize, weight);
}

// Arabic for "school", drawn under the count. placementFor() measures it too, so the count box
// fits the wider of the two texts.
const QString kHeroWord = u"مدرسة"_s;

} // namespace

// The text helpers are built from m_title and m_subtitle because the parameters have already been
// moved from. Members are initialised in declaration order, so those two must stay declared ahead
// of the helpers that read them.
ExamCommitteeHeroCard::ExamCommitteeHeroCard(QString title, QString subtitle, int schoolCount, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_schoolCount(schoolCount),
      m_icon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::FactCheck, Qt::white), QColor(0xFF, 0xE7, 0xA5),
             heroWhite(0.13), kHeroIconSize),
      m_label(u"اللجنة الامتحانية"_s, heroFont(13, QFont::Bold), kHeroGold, 1, 0),
      m_titleText(m_title, heroFont(21, QFont::Black), Qt::white, 2, 1.25),
      m_subtitleText(m_subtitle, heroFont(12, QFont::Normal), heroWhite(0.8), 2, 1.4),
      m_numberFont(heroFont(21, QFont::Black)), m_wordFont(heroFont(10, QFont::DemiBold))
{
    setObjectName(u"examCommitteeHeroCard"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    // The height is not free to stretch: it follows from the width through heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_entrance = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutBack);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this] { update(); });
    m_sheen = new ExamCommitteeMotion(this, sheenMs, ExamCommitteeMotion::Kind::Repeat);
    connect(m_sheen, &ExamCommitteeMotion::tick, this, [this](qreal t) { moveSheen(t); });
    m_pulse = new ExamCommitteeMotion(this, ExamCommitteePulseIcon::pulseMs, ExamCommitteeMotion::Kind::ForthAndBack,
                                      QEasingCurve::InOutSine);
    connect(m_pulse, &ExamCommitteeMotion::tick, this, [this](qreal t) { setPulse(ExamCommitteePulseFace::scaleAt(t)); });
}

ExamCommitteeHeroCard::~ExamCommitteeHeroCard() = default;

// Maps the animation's value to a scale: 0 gives entranceFrom and 1 gives full size, while a value
// above 1, as an OutBack curve produces, enlarges the card slightly beyond it. Once finished it
// returns exactly 1.0, so paintEvent() skips the scaling.
qreal ExamCommitteeHeroCard::entranceScale() const
{
    if (m_entrance->isFinished())
        return 1.0;
    return entranceFrom + (1 - entranceFrom) * m_entrance->value();
}

// The width of the top-level window, not of the monitor. sheenBand() derives its travel distance
// from it.
qreal ExamCommitteeHeroCard::screenWidth() const
{
    const QWidget *top = window();
    return top ? top->width() : width();
}

// The widget is larger than the visible card by shadowRoom, the margin the shadow is painted into.
// heightForWidth() adds the same margin back.
QRectF ExamCommitteeHeroCard::cardRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom));
}

// Computes all positions from a width alone and stores nothing, so heightForWidth() can try widths
// while resizeEvent() keeps the result for the real one. Fixed parts are subtracted first and the
// text column gets what is left: a card 360 wide has 320 inside its insets, and with a count box
// of 56 the column gets 320 - 64 - 14 - 8 - 56 = 178.
ExamCommitteeHeroCard::Placement ExamCommitteeHeroCard::placementFor(int width) const
{
    Placement placement;
    const Qt::LayoutDirection direction = layoutDirection();
    const qreal cardWidth = width - shadowRoom.left() - shadowRoom.right();
    const qreal contentWidth = std::max<qreal>(0, cardWidth - 2 * kHeroInset);
    const QFontMetricsF number(m_numberFont), word(m_wordFont);
    const QSizeF box(std::ceil(std::max(number.horizontalAdvance(schoolCountText()), word.horizontalAdvance(kHeroWord))
                               + 2 * kHeroBoxPadX),
                     std::ceil(number.height() + word.height() + 2 * kHeroBoxPadY));
    // On a very narrow card this stops at 0; each text then still reports the height of one line.
    const qreal columnWidth =
        std::max<qreal>(0, contentWidth - kHeroIconSize - kHeroIconGap - kHeroBoxGap - box.width());
    const qreal labelHeight = m_label.heightFor(columnWidth, direction);
    const qreal titleHeight = m_titleText.heightFor(columnWidth, direction);
    // An empty subtitle takes neither a line nor the gap before it; heightFor() alone would still
    // report one line.
    const qreal subtitleHeight = m_subtitle.isEmpty() ? 0 : m_subtitleText.heightFor(columnWidth, direction);
    const qreal columnHeight = labelHeight + kHeroColumnGap + titleHeight
                               + (subtitleHeight > 0 ? kHeroColumnGap + subtitleHeight : 0);
    // The tallest of the three parts sets the row, and the others are centred in it. A column 70
    // high beats the 64 of the icon and gives a card height of 110 if the count box is lower.
    const qreal rowHeight = std::max({kHeroIconSize, columnHeight, box.height()});
    placement.cardHeight = rowHeight + 2 * kHeroInset;
    // Left to right here; visual() mirrors it for a right-to-left card.
    const qreal top = shadowRoom.top() + kHeroInset;
    qreal x = shadowRoom.left() + kHeroInset;
    placement.box = QRectF(QPointF(x, top + (rowHeight - box.height()) / 2), box);
    x += box.width() + kHeroBoxGap;
    placement.column = QRectF(x, top + (rowHeight - columnHeight) / 2, columnWidth, columnHeight);
    x += columnWidth + kHeroIconGap;
    placement.icon = QRectF(x, top + (rowHeight - kHeroIconSize) / 2, kHeroIconSize, kHeroIconSize);
    return placement;
}

QRectF ExamCommitteeHeroCard::visual(const QRectF &box) const
{
    // The icon leads: at the right of a right-to-left card, the count box at the far end.
    if (layoutDirection() != Qt::RightToLeft)
        return box;
    return QRectF(width() - box.right(), box.top(), box.width(), box.height());
}

int ExamCommitteeHeroCard::heightForWidth(int width) const
{
    return int(std::ceil(placementFor(width).cardHeight)) + shadowRoom.top() + shadowRoom.bottom();
}

QSize ExamCommitteeHeroCard::sizeHint() const
{
    return QSize(640, heightForWidth(640));
}

// The height here can exceed the one in sizeHint(), because a narrower column may wrap the title
// and subtitle onto second lines.
QSize ExamCommitteeHeroCard::minimumSizeHint() const
{
    return QSize(280, heightForWidth(280));
}

void ExamCommitteeHeroCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The placement comes first because the texts are laid out to its column width. Clearing
    // m_fixed is what makes paintEvent() call buildLayers() again.
    m_placement = placementFor(width());
    const qreal columnWidth = m_placement.column.width();
    m_label.layOut(columnWidth, layoutDirection());
    m_titleText.layOut(columnWidth, layoutDirection());
    m_subtitleText.layOut(columnWidth, layoutDirection());
    m_fixed = QPixmap();
    m_content = QPixmap();
}

// The band moves from right to left as t goes from 0 to 1. With a window 1000 wide it travels
// 1260: its right edge starts 160 to the right of the card's right edge, is 470 to the left of it
// at t = 0.5 and ends 1100 to the left.
QRectF ExamCommitteeHeroCard::sheenBand(qreal t) const
{
    const QRectF card = cardRect();
    // Its right edge travels from 160 beyond the card's right edge to past its left one.
    const qreal right = card.right() - ((screenWidth() + 260) * t - 160);
    return QRectF(right - sheenWidth, card.top() - 20, sheenWidth, card.height() + 40);
}

// Applies the same turn about the band's centre as paintEvent(), so the repainted area covers what
// is drawn. The extra pixel on each side takes in antialiased edges.
QRectF ExamCommitteeHeroCard::sheenBounds(qreal t) const
{
    const QRectF band = sheenBand(t);
    QTransform turn;
    turn.translate(band.center().x(), band.center().y());
    turn.rotateRadians(sheenAngle);
    turn.translate(-band.center().x(), -band.center().y());
    return turn.mapRect(band).intersected(cardRect()).adjusted(-1, -1, 1, 1);
}

// Includes the room the icon needs around its 64-pixel square while it pulses.
QRectF ExamCommitteeHeroCard::iconBounds() const
{
    const qreal room = ExamCommitteePulseFace::roomFor(kHeroIconSize);
    return visual(m_placement.icon).adjusted(-room, -room, room, room);
}

void ExamCommitteeHeroCard::moveSheen(qreal t)
{
    // During the entrance the card is drawn scaled, so bounds computed at full size would not
    // match where the band appears.
    if (!m_entrance->isFinished()) {
        update();
        return;
    }
    // Only the band's old and new places are repainted; the rest of the card stays as drawn.
    const QRectF now = sheenBounds(t);
    if (!m_sheenDrawn.isEmpty())
        update(m_sheenDrawn.toAlignedRect());
    if (!now.isEmpty())
        update(now.toAlignedRect());
    // Kept for the next tick, which has to repaint this place to remove the band from it.
    m_sheenDrawn = now;
}

// The scale is stored on every tick, so a repaint from another cause uses the latest one, but a
// repaint is requested only when the step from stepOf() changes.
void ExamCommitteeHeroCard::setPulse(qreal scale)
{
    m_pulseScale = scale;
    const int step = ExamCommitteePulseFace::stepOf(scale, kHeroIconSize);
    if (step == m_pulseStep)
        return;
    m_pulseStep = step;
    if (m_entrance->isFinished())
        update(iconBounds().toAlignedRect());
    else
        update();
}

void ExamCommitteeHeroCard::paintCount(QPainter &painter, const QRectF &box) const
{
    painter.setPen(QPen(heroWhite(0.15), 1));
    painter.setBrush(heroWhite(0.12));
    // The half-pixel inset keeps the one-pixel outline inside the box and on whole pixels.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kHeroBoxRadius, kHeroBoxRadius);
    const QFontMetricsF number(m_numberFont), word(m_wordFont);
    // Centres the number and the word as one block. With heights of 25 and 12 the box is 53 high,
    // so the block starts 8 below its top.
    const qreal top = box.top() + (box.height() - number.height() - word.height()) / 2;
    painter.setFont(m_numberFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.left(), top, box.width(), number.height()), Qt::AlignCenter, schoolCountText());
    painter.setFont(m_wordFont);
    painter.setPen(kHeroGold);
    painter.drawText(QRectF(box.left(), top + number.height(), box.width(), word.height()), Qt::AlignCenter, kHeroWord);
}

// Renders the two cached layers at the screen's pixel ratio. It relies on the placement and text
// lines from resizeEvent(), and both pixmaps are replaced together so that they match in size.
void ExamCommitteeHeroCard::buildLayers()
{
    ++m_fixedBuilds;
    const qreal ratio = devicePixelRatioF();
    const QRectF card = cardRect();

    QPixmap fixed(size() * ratio);
    fixed.setDevicePixelRatio(ratio);
    fixed.fill(Qt::transparent);
    QPainter painter(&fixed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor shadowColour(0x0B, 0x2E, 0x4F);
    shadowColour.setAlphaF(0.2f);
    const ExamCommitteePaint::Shadow shadow =
        ExamCommitteePaint::shadowOf(card.translated(0, 14), cornerRadius, shadowColour, 28, 0, ratio);
    painter.drawImage(shadow.origin, shadow.image);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QLinearGradient gradient(card.topRight(), card.bottomLeft());
    gradient.setColorAt(0, QColor(0x08, 0x2C, 0x4D));
    gradient.setColorAt(0.5, QColor(0x15, 0x5F, 0xA0));
    gradient.setColorAt(1, QColor(0x28, 0x7E, 0x9B));
    painter.fillPath(path, gradient);
    // Set after the shadow is drawn, which lies partly outside the card and would be cut off. The
    // emblem and the circle below reach past the card's edges and need the clip.
    painter.setClipPath(path);
    // The cap, 12 beyond the left edge and 18 below the bottom edge.
    DovraneWatermark::paintEmblem(painter, QRectF(card.left() - 12, card.bottom() + 18 - 190, 190, 190), 0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(heroWhite(0.06));
    painter.drawEllipse(QRectF(card.left() - 40, card.top() - 60, 150, 150));
    // The painter has to finish here before it can begin on the second pixmap. begin() resets its
    // state, so the clip no longer applies and antialiasing is switched on again.
    painter.end();
    m_fixed = fixed;

    QPixmap content(size() * ratio);
    content.setDevicePixelRatio(ratio);
    content.fill(Qt::transparent);
    painter.begin(&content);
    painter.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection direction = layoutDirection();
    const QRectF column = visual(m_placement.column);
    // These steps must match the sum for the column height in placementFor(), or the texts would
    // no longer be centred in the row.
    qreal y = column.top();
    m_label.paint(painter, QRectF(column.left(), y, column.width(), m_label.shownHeight()), direction);
    y += m_label.shownHeight() + kHeroColumnGap;
    m_titleText.paint(painter, QRectF(column.left(), y, column.width(), m_titleText.shownHeight()), direction);
    y += m_titleText.shownHeight() + kHeroColumnGap;
    if (!m_subtitle.isEmpty())
        m_subtitleText.paint(painter, QRectF(column.left(), y, column.width(), m_subtitleText.shownHeight()), direction);
    paintCount(painter, visual(m_placement.box));
    painter.end();
    m_content = content;
}

void ExamCommitteeHeroCard::paintEvent(QPaintEvent *event)
{
    // The size comparison also catches a changed pixel ratio, for example after the window moves
    // to another screen, when no resize may have cleared the pixmaps.
    if (m_fixed.isNull() || m_fixed.size() != size() * devicePixelRatioF())
        buildLayers();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal grow = entranceScale();
    // The entrance scales the finished pixmaps about the card's centre instead of rebuilding them
    // for each frame.
    if (!qFuzzyCompare(grow, 1.0)) {
        const QPointF centre = cardRect().center();
        painter.translate(centre);
        painter.scale(grow, grow);
        painter.translate(-centre);
    }
    painter.drawPixmap(QPointF(0, 0), m_fixed);

    // The sheen, inside the card's corners.
    const QRectF band = sheenBand(m_sheen->value());
    QPainterPath card;
    card.addRoundedRect(cardRect(), cornerRadius, cornerRadius);
    painter.save();
    // Intersecting keeps the clip to the event's region, which a plain setClipPath() would
    // replace.
    painter.setClipPath(card, Qt::IntersectClip);
    painter.translate(band.center());
    painter.rotate(qRadiansToDegrees(sheenAngle));
    // The painter's origin is now the band's centre, so the rectangle is centred on zero and the
    // gradient turns with it, brightest along the middle.
    const QRectF local(-band.width() / 2, -band.height() / 2, band.width(), band.height());
    QLinearGradient sheen(local.topLeft(), local.topRight());
    sheen.setColorAt(0, heroWhite(0));
    sheen.setColorAt(0.5, heroWhite(0.15));
    sheen.setColorAt(1, heroWhite(0));
    painter.fillRect(local, sheen);
    painter.restore();

    painter.drawPixmap(QPointF(0, 0), m_content);
    // Drawn directly rather than cached, because its scale changes with the pulse.
    m_icon.paint(painter, visual(m_placement.icon).center(), m_pulseScale, devicePixelRatioF());
}
