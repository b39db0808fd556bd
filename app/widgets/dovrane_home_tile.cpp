/*
 * Gives a self-drawn tile its taps, its entrance and a kept drawing. Each tick of the entrance
 * motion asks for a repaint, and a derived tile's drawing can call applyEntrance() to fade and
 * shift the painter. The press state links the mouse handlers to that opacity. drawCached() keeps
 * the drawing without fade or shift, so the frames of the entrance can reuse one pixmap.
 */
#include "widgets/dovrane_home_tile.h"

#include "committee/exam_committee_motion.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

DovraneHomeTile::DovraneHomeTile(std::function<void()> action, Entrance entrance, QWidget *parent)
    : QWidget(parent), m_action(std::move(action)), m_rise(entrance.rise)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_entrance = new ExamCommitteeMotion(this, entrance.ms, ExamCommitteeMotion::Kind::Once, entrance.curve);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this] { update(); });
}

DovraneHomeTile::~DovraneHomeTile() = default;

void DovraneHomeTile::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // Forgetting the press keeps a tap begun under the old action from running the new one on
    // release.
    m_pressed = false;
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

qreal DovraneHomeTile::entranceProgress() const
{
    return m_entrance->value();
}

void DovraneHomeTile::applyEntrance(QPainter &painter, qreal pressedOpacity) const
{
    const qreal t = entranceProgress();
    // Opacity is clamped because an easing curve may overshoot 0 to 1, while the shift below uses
    // the raw value. Halfway through, with a rise of 10 and a press at 0.85, opacity is 0.425 and
    // the tile sits 5 lower.
    painter.setOpacity(std::clamp(t, 0.0, 1.0) * (m_pressed ? pressedOpacity : 1.0));
    painter.translate(0, m_rise * (1 - t));
}

void DovraneHomeTile::drawCached(QPainter &painter, const std::function<void(QPainter &)> &draw)
{
    const qreal ratio = devicePixelRatioF();
    // The kept drawing is good only for the same logical size and screen ratio, for instance not
    // after a move to a screen with another scale. Other changes need dropCached().
    if (m_cache.isNull() || m_cache.deviceIndependentSize() != QSizeF(size())
        || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        // A tile of 200 by 100 at ratio 1.5 gets 300 by 150 real pixels; setting the ratio on the
        // pixmap lets draw() go on using logical coordinates.
        QPixmap pixmap(size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter cache(&pixmap);
        cache.setRenderHint(QPainter::Antialiasing);
        draw(cache);
        cache.end();
        m_cache = pixmap;
    }
    painter.drawPixmap(QPointF(0, 0), m_cache);
}

void DovraneHomeTile::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and any press without an action, go to the base class, which ignores them so
    // that the parent can receive them.
    if (event->button() != Qt::LeftButton || !m_action)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void DovraneHomeTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_action)
        return QWidget::mouseReleaseEvent(event);
    // The press is cleared and the repaint asked for before the action runs, since the tile may be
    // gone afterwards; no member is touched after the call.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint())) {
        // The action may replace this tile's action (or close the home): run a copy.
        const std::function<void()> action = m_action;
        action();
    }
}
