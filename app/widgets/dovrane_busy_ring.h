#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small turning arc that stands in for a button's icon or text while its work runs. Hidden until
// it runs; it lets clicks through to what it covers.
class DovraneBusyRing : public QWidget
{
    Q_OBJECT
public:
    DovraneBusyRing(QColor colour, int size, qreal penWidth, QWidget *parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QColor m_colour;
    const qreal m_penWidth;
    QVariantAnimation *m_turn;
    double m_angle = 0;
};
