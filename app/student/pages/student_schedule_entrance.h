#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPointF>

class QPropertyAnimation;
class QWidget;

// How a widget of the student's timetable comes into view: its picture moves from `shift` to its
// place, grows from `startScale` to its size and, when `fades`, goes from transparent to opaque.
struct StudentScheduleMotion
{
    int durationMs = 0;
    QPointF shift;
    qreal startScale = 1.0;
    bool fades = true;
    QEasingCurve curve = QEasingCurve::OutCubic;
};

// The entrance of one widget, drawn as a graphics effect so that the widget keeps its place in
// its layout and stays usable throughout. It runs once, from the moment it is made, and then
// takes itself off the widget, which is left as it would be without it.
class StudentScheduleEntrance : public QGraphicsEffect
{
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    // Starts the motion on the widget (replacing an effect it had); the widget owns it.
    static StudentScheduleEntrance *start(QWidget *widget, const StudentScheduleMotion &motion);
    // The entrance running on the widget, if any.
    static StudentScheduleEntrance *of(const QWidget *widget);

    const StudentScheduleMotion &motion() const { return m_motion; }
    QPropertyAnimation *animation() const { return m_animation; }
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

    // What the picture is drawn with at the current progress.
    qreal opacityNow() const;
    qreal scaleNow() const;
    QPointF shiftNow() const;

Q_SIGNALS:
    // The motion has reached its end; the effect is taken off right after.
    void finished();

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    StudentScheduleEntrance(const StudentScheduleMotion &motion, QWidget *widget);

    const StudentScheduleMotion m_motion;
    QPropertyAnimation *m_animation = nullptr;
    qreal m_progress = 0.0;
};
