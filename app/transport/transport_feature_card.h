#pragma once

#include "widgets/dovrane_home_tile.h"

#include <QColor>
#include <QRectF>
#include <QString>

class ExamCommitteeMotion;

// The transport card of the homes: a dark-blue gradient card with a faded brand watermark and a
// soft shadow; in a row the bus artwork (a road, a boy and a girl over it, the bus in yellow when
// active and faded white when not), the title in white heavy type with the subtitle under it, and
// a small arrow on the trailing side. When first shown it fades in while rising 14 pixels into
// place over 650 ms and the bus slides once from 3 pixels before to 3 pixels past its place over
// 1100 ms, all drawn by the card itself (the entrance passes 1 for a moment while it overshoots).
// A tap runs the tap action, active or not.
class TransportFeatureCard : public DovraneHomeTile
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 650;
    static constexpr qreal entranceRise = 14;
    static constexpr int busSlideMs = 1100;
    static constexpr qreal busSlide = 3;
    static constexpr qreal cornerRadius = 24;
    static constexpr int cardHeight = 124;
    static constexpr QSize artworkSize{104, 92};
    static constexpr QRgb activeBus = 0xFFFFD85A;

    TransportFeatureCard(QString title, QString subtitle, bool active, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    ~TransportFeatureCard() override;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isActive() const { return m_active; }
    // The bus's offset from its place along the row, -3 before its slide and 3 after it.
    qreal busOffset() const;
    // The colours of the artwork's bus and of its boy and girl.
    QColor busColour() const;
    QColor childrenColour() const;
    // Where the artwork's panel and its bus (at its place) are drawn inside the card.
    QRectF artworkRect() const;
    QRectF busRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCard(QPainter &painter) const;
    QRectF cardRect() const;

    const QString m_title;
    const QString m_subtitle;
    const bool m_active;
    ExamCommitteeMotion *m_busMotion = nullptr;
};
