/*
 * Draws a three-quarter arc whose start angle comes from an endless animation. Each animation step
 * stores the angle and asks for a repaint, and paintEvent() reads it. setRunning() switches
 * visibility and animation together, so a stopped ring takes no repaints.
 */
#include "widgets/dovrane_busy_ring.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

DovraneBusyRing::DovraneBusyRing(QColor colour, int size, qreal penWidth, QWidget *parent)
    : QWidget(parent), m_colour(std::move(colour)), m_penWidth(penWidth), m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 0 and 360 degrees look the same, so the endless loop restarts without a visible jump.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_angle = angle.toDouble();
        update();
    });
    hide();
}

// The row becomes the button's own layout, so the button must not have one yet. The stretch keeps
// the ring at the leading edge.
DovraneBusyRing *DovraneBusyRing::atStartOf(QPushButton *button, const QString &objectName)
{
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, 14, 0);
    auto *ring = new DovraneBusyRing(Qt::white, 18, 2.2, button);
    ring->setObjectName(objectName);
    row->addWidget(ring, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return ring;
}

void DovraneBusyRing::setRunning(bool running)
{
    setVisible(running);
    if (running)
        m_turn->start();
    else
        m_turn->stop();
}

bool DovraneBusyRing::isRunning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void DovraneBusyRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colour, m_penWidth, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, and a negative start turns clockwise: at 90
    // degrees the arc starts at -1440 and spans 4320. The inset of 3 keeps the pen's width inside
    // the widget.
    painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), int(-m_angle * 16), 270 * 16);
}
