#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;

// The faded cap emblem, size x size, placed at the alignment inside the space the parent gives it.
// It never takes pointer input: clicks reach whatever lies under it.
class DovraneWatermark : public QWidget
{
    Q_OBJECT
public:
    explicit DovraneWatermark(qreal opacity, qreal size, Qt::Alignment alignment = Qt::AlignBottom | Qt::AlignLeft,
                              QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    qreal emblemSize() const { return m_size; }
    Qt::Alignment alignment() const { return m_alignment; }
    // The emblem's box inside this widget (before the image is fitted into it).
    QRectF emblemRect() const;

    // The brand emblem ("assets/images/al_dovrane_cap_transparent.png"), loaded once.
    static QPixmap emblem();
    // Draws the emblem fitted whole into box, keeping its proportions.
    static void paintEmblem(QPainter &painter, const QRectF &box, qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const qreal m_opacity;
    const qreal m_size;
    const Qt::Alignment m_alignment;
};
