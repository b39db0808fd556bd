#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QWidget>
#include <functional>

class ExamCommitteeMotion;
class QPainter;

// A tap target of a role's home that draws itself: it enters once when first shown, fading in
// while it rises into place, and runs its action when a left press is released inside it. Without
// an action it takes no taps and shows the arrow cursor.
class DovraneHomeTile : public QWidget
{
    Q_OBJECT
public:
    struct Entrance
    {
        int ms = 420;
        qreal rise = 10;
        QEasingCurve::Type curve = QEasingCurve::OutCubic;
    };

    DovraneHomeTile(std::function<void()> action, Entrance entrance, QWidget *parent = nullptr);
    ~DovraneHomeTile() override;

    bool hasAction() const { return bool(m_action); }
    void setAction(std::function<void()> action);
    // 0 before the entrance, 1 once it has ended.
    qreal entranceProgress() const;
    ExamCommitteeMotion *entranceMotion() const { return m_entrance; }

protected:
    bool isPressed() const { return m_pressed; }
    // The entrance's fade and rise on the painter; a pressed tile is drawn at pressedOpacity.
    void applyEntrance(QPainter &painter, qreal pressedOpacity = 0.85) const;
    // For a tile whose drawing is costly: draws it once per size and screen ratio (antialiased, on a
    // transparent ground) and puts the kept drawing on the painter.
    void drawCached(QPainter &painter, const std::function<void(QPainter &)> &draw);
    // Its texts or colours changed: the next drawCached() draws afresh.
    void dropCached() { m_cache = QPixmap(); }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
    const qreal m_rise;
    ExamCommitteeMotion *m_entrance = nullptr;
    bool m_pressed = false;
    QPixmap m_cache;
};
