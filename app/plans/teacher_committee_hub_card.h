#pragma once

#include "committee/exam_committee_motion.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QMargins>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

class DovraneWatermarkCard;
class ExamCommitteeLiveValue;
class ExamCommitteeTextLines;
class QLabel;
class QTimer;

// The exam committee's card on the teacher's home. It follows, live, whether the committee services
// are open to the teacher and, while they are, the teacher's unread committee messages on a badge.
// Open, a tap runs the open action; stopped, it shows the stopped-services dialog.
// The card draws its whole content itself, so that it grows and slides in, and breathes while
// stopped, as one piece; its labels only carry the texts and their places.
class TeacherCommitteeHubCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 850;
    static constexpr int sheenMs = 3600;
    static constexpr int pulseMs = 2600;
    static constexpr int sheenPeriodMs = 20000;
    static constexpr int stateChangeMs = 520;
    static constexpr int titleFadeMs = 320;
    static constexpr int cardHeight = 112;
    static constexpr qreal cornerRadius = 24;
    static constexpr qreal entranceShift = 0.35; // of the card's height, below its place
    static constexpr qreal minPulse = 0.985;
    static constexpr qreal maxPulse = 1.015;
    static constexpr QRgb openDark = 0xFF123A5A;
    static constexpr QRgb openLight = 0xFF5D91A6;
    static constexpr QRgb stoppedDark = 0xFF281313;
    static constexpr qreal stoppedBorderWidth = 1.2;
    static constexpr QRgb stoppedLight = 0xFF9B4542;
    static constexpr QRgb stoppedBorder = 0xFFFFB4AB;
    // Room around the card for its shadow and its breathing, inside this widget.
    static constexpr QMargins shadowRoom{8, 4, 8, 18};

    TeacherCommitteeHubCard(QString teacherId, std::function<void()> onOpen, QWidget *parent = nullptr);
    ~TeacherCommitteeHubCard() override;

    // The badge's text for a count: none at 0 (or below), the number below 100, "99+" from 100.
    static QString badgeText(int count);
    // The gradient's line across a card box for the sheen's value v (0 to 1): from the top at
    // 3.2v - 1.6 to the bottom at 3.2v - 0.6 when open, 2.8v - 1.4 to 2.8v - 0.4 when stopped
    // (-1 one edge, 1 the other).
    static QLineF sheenLine(const QRectF &card, bool open, qreal v);
    // The card's scale in the stopped state for a value of the breathing.
    static qreal stoppedScale(qreal pulse) { return std::clamp(pulse, 0.99, 1.01); }

    const QString &teacherId() const { return m_teacherId; }
    bool isCommitteeEnabled() const { return m_enabled; }
    int unreadCount() const { return m_unread; }
    // Whether the unread count is followed now (only while the services are open).
    bool isWatchingUnread() const { return bool(m_unreadLive); }

    // The card at rest, in this widget.
    QRectF cardRect() const;
    // Now: the entrance's scale, the shift down as a fraction of the height, the sheen's value, the
    // breathing's value and how far the look has turned to the stopped state (0 open, 1 stopped).
    qreal entranceScale() const;
    qreal entranceSlide() const;
    qreal sheenValue() const { return m_sheenValue; }
    qreal pulseValue() const { return m_pulseValue; }
    qreal stoppedShare() const { return m_stoppedShare; }
    // The controllers (null when none runs or waits).
    ExamCommitteeMotion *entranceMotion() const { return m_entrance; }
    ExamCommitteeMotion *sheenMotion() const { return m_sheen; }
    ExamCommitteeMotion *pulseMotion() const { return m_pulse; }
    QTimer *sheenTimer() const { return m_sheenTimer; }
    // Reruns the sheen from its start unless it is running, as the timer does while shown.
    void runSheen();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A live value arrived and the card shows it.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Placement
    {
        QRectF icon, title, subtitle, arrow, badge;
    };
    void setCommitteeEnabled(bool enabled);
    void setUnreadCount(int count);
    void refresh();
    void placeContent();
    void tapped();
    void turnState(bool enabled);
    void paintCard(QPainter &painter, const QRectF &card);

    const QString m_teacherId;
    const std::function<void()> m_onOpen;
    bool m_enabled = false;
    bool m_shownEnabled = false; // the state the look follows
    int m_unread = 0;
    QSharedPointer<ExamCommitteeLiveValue> m_enabledLive;
    QSharedPointer<ExamCommitteeLiveValue> m_unreadLive; // held only while enabled

    DovraneWatermarkCard *m_button = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_badge = nullptr;
    QWidget *m_icon = nullptr;
    Placement m_place;

    QPointer<ExamCommitteeMotion> m_entrance;
    QPointer<ExamCommitteeMotion> m_sheen;
    QPointer<ExamCommitteeMotion> m_pulse;
    QPointer<ExamCommitteeMotion> m_turn;
    QPointer<ExamCommitteeMotion> m_titleFade;
    QTimer *m_sheenTimer = nullptr;
    qreal m_sheenValue = 0;
    qreal m_pulseValue = 0.5;
    qreal m_stoppedShare = 1;
    qreal m_turnFrom = 1;
    qreal m_titleFadeValue = 1;
    QString m_oldTitle;
    std::unique_ptr<ExamCommitteeTextLines> m_subtitleLines;
    QImage m_shadow;
    QPointF m_shadowOrigin;
    QSizeF m_shadowFor;
};
