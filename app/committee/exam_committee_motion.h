#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

// The animation controller of a committee visual: a QVariantAnimation made when its widget is
// shown and released when the widget is hidden or destroyed, so that nothing ticks behind another
// screen. Each tick reports t, from 0 to 1.
class ExamCommitteeMotion : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        Once,        // 0 to 1 a single time; hiding it early jumps to the end
        Repeat,      // 0 to 1, again from 0
        ForthAndBack // 0 to 1 in one duration, back to 0 in the next
    };

    // Follows owner's show and hide events; the curve shapes t (linear by default).
    ExamCommitteeMotion(QWidget *owner, int durationMs, Kind kind, QEasingCurve curve = QEasingCurve::Linear);
    ~ExamCommitteeMotion() override;

    qreal value() const { return m_value; }
    bool isRunning() const;
    int durationMs() const { return m_durationMs; }
    // Once motions that have run to their end.
    bool isFinished() const { return m_finished; }

    // Controllers of committee visuals running now, in the whole program.
    static int runningCount();

Q_SIGNALS:
    void tick(qreal t);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void release(bool notify);

    QWidget *const m_owner;
    const int m_durationMs;
    const Kind m_kind;
    const QEasingCurve m_curve;
    QPointer<QVariantAnimation> m_animation;
    qreal m_value = 0;
    bool m_finished = false;
    bool m_counted = false;
};
