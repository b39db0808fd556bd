/*
 * Drives a value between 0 and 1 while the owner widget is shown, and reports each step through
 * tick. The owner's show and hide events lead to start and release, which create and discard the
 * animation, so a hidden owner costs no timer work. Both also keep the process-wide count of
 * running motions.
 */
#include "committee/exam_committee_motion.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace {

int examCommitteeRunningMotions = 0;

} // namespace

ExamCommitteeMotion::ExamCommitteeMotion(QWidget *owner, int durationMs, Kind kind, QEasingCurve curve)
    : QObject(owner), m_owner(owner), m_durationMs(durationMs), m_kind(kind), m_curve(std::move(curve))
{
    owner->installEventFilter(this);
    // An owner that is already visible sends no further show event, so the motion has to start
    // here.
    if (owner->isVisible())
        start();
}

ExamCommitteeMotion::~ExamCommitteeMotion()
{
    // The owner is going away: stop without telling it.
    release(false);
}

bool ExamCommitteeMotion::isRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

int ExamCommitteeMotion::runningCount()
{
    return examCommitteeRunningMotions;
}

bool ExamCommitteeMotion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner) {
        if (event->type() == QEvent::Show)
            start();
        else if (event->type() == QEvent::Hide)
            release(true);
    }
    return QObject::eventFilter(watched, event);
}

void ExamCommitteeMotion::start()
{
    // A repeated show leaves a running animation alone, and a finished one-time motion never
    // replays.
    if (m_animation || m_finished)
        return;
    auto *animation = new QVariantAnimation(this);
    animation->setObjectName(QStringLiteral("examCommitteeController"));
    if (m_kind == Kind::ForthAndBack) {
        // One way and back again in two durations; the curve shapes each way alike.
        animation->setDuration(2 * m_durationMs);
        animation->setKeyValueAt(0.0, 0.0);
        animation->setKeyValueAt(0.5, 1.0);
        animation->setKeyValueAt(1.0, 0.0);
    } else {
        animation->setDuration(m_durationMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
    }
    animation->setLoopCount(m_kind == Kind::Once ? 1 : -1);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &raw) {
        const qreal linear = raw.toReal();
        // The animation itself runs linearly and the curve is applied here. With a duration of
        // 1500 forth and back, the linear value is 0.5 at both 750 and 2250 ms, so both give the
        // same m_value.
        m_value = m_curve.valueForProgress(linear);
        emit tick(m_value);
    });
    connect(animation, &QAbstractAnimation::finished, this, [this] {
        // Marked first, so that release does not send an extra final tick.
        m_finished = true;
        release(true);
    });
    m_animation = animation;
    m_counted = true;
    ++examCommitteeRunningMotions;
    animation->start();
}

void ExamCommitteeMotion::release(bool notify)
{
    if (m_counted) {
        m_counted = false;
        --examCommitteeRunningMotions;
    }
    if (QVariantAnimation *animation = m_animation) {
        m_animation = nullptr;
        // Disconnected before stop, because Qt also emits finished when an endless animation is
        // stopped; that would set m_finished and keep the motion from starting at the next show.
        animation->disconnect(this);
        animation->stop();
        // Deletion is deferred because release can run inside the animation's own finished signal.
        animation->deleteLater();
    }
    if (m_kind == Kind::Once && !m_finished) {
        // A one-time entrance cut short ends where it would have ended.
        m_finished = true;
        m_value = 1.0;
        if (notify)
            emit tick(m_value);
    }
}
