#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class ExamCommitteeMotion;

// The transport card of the homes: a dark-blue gradient card, bright when active and faded
// otherwise, the title in white heavy type with the subtitle under it and a back arrow on the
// trailing side. It enters once when first shown over 650 ms, fading in while it rises 14 pixels
// into place (drawn by the card itself); a tap runs the tap action.
class TransportFeatureCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 650;
    static constexpr qreal entranceRise = 14;
    static constexpr qreal cornerRadius = 24;
    static constexpr int cardHeight = 112;
    static constexpr qreal fadedOpacity = 0.55;

    TransportFeatureCard(QString title, QString subtitle, bool active, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    ~TransportFeatureCard() override;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isActive() const { return m_active; }
    // 0 before the entrance, 1 once it has ended.
    qreal entranceProgress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildCard();

    const QString m_title;
    const QString m_subtitle;
    const bool m_active;
    const std::function<void()> m_onTap;
    ExamCommitteeMotion *m_entrance = nullptr;
    QPixmap m_card;
    bool m_pressed = false;
};
