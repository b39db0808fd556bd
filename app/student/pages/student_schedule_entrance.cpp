/*
 * Plays a one-time entrance by redrawing a widget's picture shifted, scaled and faded. start()
 * installs the effect and only then runs an animation that writes the progress property; each new
 * value recomputes the bounding rectangle and asks for a repaint, and draw() derives opacity,
 * scale and shift from it. When the animation finishes, the effect removes itself from the widget,
 * which deletes it, so pointers from start() or of() must not be kept past that moment.
 */
#include "student/pages/student_schedule_entrance.h"

#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <algorithm>

StudentScheduleEntrance *StudentScheduleEntrance::start(QWidget *widget, const StudentScheduleMotion &motion)
{
    auto *entrance = new StudentScheduleEntrance(motion, widget);
    widget->setGraphicsEffect(entrance);
    entrance->m_animation->start();
    return entrance;
}

StudentScheduleEntrance *StudentScheduleEntrance::of(const QWidget *widget)
{
    return widget ? qobject_cast<StudentScheduleEntrance *>(widget->graphicsEffect()) : nullptr;
}

StudentScheduleEntrance::StudentScheduleEntrance(const StudentScheduleMotion &motion, QWidget *widget)
    : QGraphicsEffect(widget), m_motion(motion)
{
    setObjectName(widget->objectName() + QStringLiteral("Entrance"));
    m_animation = new QPropertyAnimation(this, "progress", this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // At least 1 ms: an animation of length 0 can end inside its own start(), and the effect would
    // be gone before the caller received it.
    m_animation->setDuration(std::max(1, motion.durationMs));
    m_animation->setEasingCurve(motion.curve);
    QPointer<QWidget> target(widget);
    connect(m_animation, &QPropertyAnimation::finished, this, [this, target] {
        Q_EMIT finished();
        // Off the widget once in place: it draws itself again, with nothing in between.
        if (target && target->graphicsEffect() == this)
            target->setGraphicsEffect(nullptr);
    });
}

void StudentScheduleEntrance::setProgress(qreal progress)
{
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    updateBoundingRect();
    update();
}

qreal StudentScheduleEntrance::opacityNow() const
{
    return m_motion.fades ? std::clamp(m_progress, 0.0, 1.0) : 1.0;
}

qreal StudentScheduleEntrance::scaleNow() const
{
    // An overshooting curve may take the scale a little past 1 on the way.
    return m_motion.startScale + (1.0 - m_motion.startScale) * m_progress;
}

QPointF StudentScheduleEntrance::shiftNow() const
{
    return m_motion.shift * (1.0 - m_progress);
}

QRectF StudentScheduleEntrance::boundingRectFor(const QRectF &rect) const
{
    // A scale below 1 counts as 1, so the rectangle never gets smaller than the widget. At scale
    // 1.1 a width of 200 gains 10 on each side, plus the shift.
    const qreal scale = std::max(1.0, scaleNow());
    const QPointF shift = shiftNow();
    const qreal growX = rect.width() * (scale - 1.0) / 2 + std::abs(shift.x());
    const qreal growY = rect.height() * (scale - 1.0) / 2 + std::abs(shift.y());
    return rect.adjusted(-growX, -growY, growX, growY);
}

void StudentScheduleEntrance::draw(QPainter *painter)
{
    // An overshooting curve passes 1 while still running, so progress alone does not prove the
    // end.
    if (m_progress >= 1.0 && m_animation->state() != QAbstractAnimation::Running) {
        drawSource(painter);
        return;
    }
    const qreal opacity = opacityNow();
    if (opacity <= 0.0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QRectF box(offset, picture.deviceIndependentSize());
    const qreal scale = scaleNow();
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling happens around the picture's centre: move the origin there, scale, then move back.
    painter->translate(box.center() + shiftNow());
    painter->scale(scale, scale);
    painter->translate(-box.center());
    painter->drawPixmap(box.topLeft(), picture);
    painter->restore();
}
