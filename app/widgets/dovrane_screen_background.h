#pragma once

#include <QWidget>

// A full-screen page ground: the page colour, a large faded emblem centred on it, and the child on
// top. The emblem is painted by the ground itself, so it never takes pointer input.
class DovraneScreenBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb pageColour = 0xFFF7F9FC;
    static constexpr qreal minEmblemSize = 240;
    static constexpr qreal maxEmblemSize = 620;

    // The ground takes over child.
    DovraneScreenBackground(QWidget *child, qreal watermarkOpacity, qreal watermarkSizeFactor,
                            QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The emblem's box for the current width.
    QRectF emblemRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *const m_child;
    const qreal m_opacity;
    const qreal m_factor;
};
