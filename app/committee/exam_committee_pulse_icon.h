#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class ExamCommitteeMotion;

// An icon in a rounded, softly shadowed square that breathes between 0.96 and 1.06 of its size
// on a 1.3-second controller running forth and back. The widget keeps room around the square for
// the shadow and the growth; squareRect() is where the square stands at rest.
class ExamCommitteePulseIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pulseMs = 1300;
    static constexpr qreal minScale = 0.96;
    static constexpr qreal maxScale = 1.06;

    ExamCommitteePulseIcon(QIcon icon, QColor colour, QColor background, qreal size, QWidget *parent = nullptr);
    ~ExamCommitteePulseIcon() override;

    QColor colour() const { return m_colour; }
    QColor background() const { return m_background; }
    qreal iconSize() const { return m_size; }
    // The square's scale now.
    qreal scale() const { return m_scale; }
    // The room kept on every side of a square of this size.
    static qreal roomFor(qreal size);
    // The square at rest, centred in the widget.
    QRectF squareRect() const;
    ExamCommitteeMotion *motion() const { return m_motion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setScale(qreal scale);
    QPixmap face(qreal ratio);

    const QIcon m_icon;
    const QColor m_colour;
    const QColor m_background;
    const qreal m_size;
    qreal m_scale = minScale;
    int m_drawnStep = -1;
    QPixmap m_face;
    ExamCommitteeMotion *m_motion = nullptr;
};
