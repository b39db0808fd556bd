#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class ExamCommitteeMotion;
class QPainter;

// The look of a pulse icon without a widget of its own, for cards that draw their whole content:
// a rounded square of the background colour edged and shadowed in the icon's colour, the icon in
// its centre. Drawn once at the largest scale, then only blitted at the scale of the moment.
class ExamCommitteePulseFace
{
public:
    static constexpr qreal minScale = 0.96;
    static constexpr qreal maxScale = 1.06;

    ExamCommitteePulseFace(QIcon icon, QColor colour, QColor background, qreal size);

    qreal size() const { return m_size; }
    QColor colour() const { return m_colour; }
    QColor background() const { return m_background; }
    // The scale for t of a pulse controller (already shaped by its curve).
    static qreal scaleAt(qreal t) { return minScale + (maxScale - minScale) * t; }
    // The drawn size of the square in half pixels: a repaint is due only when it changes.
    static int stepOf(qreal scale, qreal size) { return qRound(scale * size * 2); }
    // The room a square of this size needs on every side for its shadow and its growth.
    static qreal roomFor(qreal size);
    // Draws the square centred on the point, at the scale.
    void paint(QPainter &painter, QPointF centre, qreal scale, qreal devicePixelRatio);

private:
    const QIcon m_icon;
    const QColor m_colour;
    const QColor m_background;
    const qreal m_size;
    QPixmap m_face;
};

// An icon in a rounded, softly shadowed square that breathes between 0.96 and 1.06 of its size
// on a 1.3-second controller running forth and back. The widget keeps room around the square for
// the shadow and the growth; squareRect() is where the square stands at rest.
class ExamCommitteePulseIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pulseMs = 1300;
    static constexpr qreal minScale = ExamCommitteePulseFace::minScale;
    static constexpr qreal maxScale = ExamCommitteePulseFace::maxScale;

    ExamCommitteePulseIcon(QIcon icon, QColor colour, QColor background, qreal size, QWidget *parent = nullptr);
    ~ExamCommitteePulseIcon() override;

    QColor colour() const { return m_face.colour(); }
    QColor background() const { return m_face.background(); }
    qreal iconSize() const { return m_face.size(); }
    // The square's scale now.
    qreal scale() const { return m_scale; }
    // The room kept on every side of a square of this size.
    static qreal roomFor(qreal size) { return ExamCommitteePulseFace::roomFor(size); }
    // The square at rest, centred in the widget.
    QRectF squareRect() const;
    ExamCommitteeMotion *motion() const { return m_motion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setScale(qreal scale);

    ExamCommitteePulseFace m_face;
    qreal m_scale = minScale;
    int m_drawnStep = -1;
    ExamCommitteeMotion *m_motion = nullptr;
};
