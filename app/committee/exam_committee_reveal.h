#pragma once

#include <QWidget>

#include <QPixmap>

class QTimer;

// Brings its child into view once: hidden (transparent, shifted down by 0.12 of its height) until
// a timer of the delay fires after it is first shown, then it fades in over 450 ms and slides up
// over 520 ms. It never hides again. A reveal destroyed while it waits does nothing.
// The child keeps its place while hidden; the fade draws a picture of it, so that no effect is
// stacked inside the navigator's own, and the child itself shows (and starts its own motion) once
// it is in full view.
class ExamCommitteeReveal : public QWidget
{
    Q_OBJECT
public:
    static constexpr int fadeMs = 450;
    static constexpr int slideMs = 520;
    static constexpr qreal hiddenShift = 0.12;

    // The reveal takes over child.
    ExamCommitteeReveal(QWidget *child, int delayMs, QWidget *parent = nullptr);
    ~ExamCommitteeReveal() override;

    QWidget *child() const { return m_child; }
    int delayMs() const { return m_delayMs; }
    // True once the delay has passed (the fade may still be running).
    bool isRevealed() const { return m_revealed; }
    qreal childOpacity() const { return m_opacity; }
    // The child's shift down, as a fraction of its height.
    qreal shift() const { return m_shift; }

Q_SIGNALS:
    // The delay has passed and the child starts coming into view.
    void revealed();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reveal();
    void apply(qreal elapsedMs);

    QWidget *const m_child;
    const int m_delayMs;
    class ExamCommitteeRevealLayout *m_layout = nullptr;
    QPixmap m_picture;
    QTimer *m_timer = nullptr;
    bool m_revealed = false;
    qreal m_opacity = 0;
    qreal m_shift = hiddenShift;
};
