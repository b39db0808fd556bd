#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_pulse_icon.h"

class ExamCommitteeLiveValue;
class ExamCommitteeMotion;

// One task of the committee's home: a pulsing icon with an optional red count, the title and a
// two-line subtitle on a card tinted by the title's accent. Without a tap action the tile is
// faded and takes no taps. It grows into place when first shown, its glow breathes on a 1.5-second
// controller, and it shrinks a little while held down. It draws its whole content itself: the
// card and its text once per size, the glow, the icon and the count as they move.
class _CommitteeAction : public QWidget
{
    Q_OBJECT
public:
    static constexpr int glowMs = 1500;
    static constexpr int entranceMs = 520;
    static constexpr qreal entranceFrom = 0.9;
    static constexpr qreal pressedScale = 0.97;
    static constexpr qreal cornerRadius = 22;
    static constexpr qreal inset = 13;
    static constexpr qreal iconSize = 44;
    // Room around the card for its glow, inside this widget.
    static constexpr int glowRoom = 10;

    _CommitteeAction(QIcon icon, QString title, QString subtitle, std::function<void()> onTap, int badgeCount,
                     QWidget *parent = nullptr);
    ~_CommitteeAction() override;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(QString subtitle);
    int badgeCount() const { return m_badgeCount; }
    void setBadgeCount(int count);
    // The badge's text: the count, or "99+" from 100 on; empty without a badge.
    QString badgeText() const;
    bool hasTapAction() const { return bool(m_onTap); }
    bool isPressed() const { return m_pressed; }
    qreal glowOpacity() const { return m_glow; }
    // The whole tile's scale now (its entrance and its press).
    qreal scale() const;
    // Whether its entrance has run to its end.
    bool hasEntered() const;
    QColor _accent() const { return accentFor(m_title); }
    // The first rule that the title matches gives the colour.
    static QColor accentFor(const QString &title);
    // The card inside this widget.
    QRectF cardRect() const;
    QColor titleColour() const { return m_titleText.colour(); }
    QColor subtitleColour() const { return m_subtitleText.colour(); }
    QStringList subtitleLines() const { return m_subtitleText.shownLines(); }
    ExamCommitteeMotion *glowMotion() const { return m_glowMotion; }
    ExamCommitteeMotion *pulseMotion() const { return m_pulseMotion; }
    // How many times the card and its text were drawn afresh.
    int cardBuilds() const { return m_cardBuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setGlow(qreal opacity);
    void setPulse(qreal scale);
    void setPressed(bool pressed);
    QRectF squareRect() const;
    void buildCard();

    const QString m_title;
    QString m_subtitle;
    const std::function<void()> m_onTap;
    int m_badgeCount = 0;
    bool m_pressed = false;
    qreal m_glow = 0.06;
    int m_glowStep = -1;
    qreal m_pulse = ExamCommitteePulseFace::minScale;
    int m_pulseStep = -1;
    ExamCommitteePulseFace m_face;
    ExamCommitteeTextLines m_titleText;
    ExamCommitteeTextLines m_subtitleText;
    QImage m_glowImage;
    QPixmap m_card;
    int m_cardBuilds = 0;
    ExamCommitteeMotion *m_glowMotion = nullptr;
    ExamCommitteeMotion *m_pulseMotion = nullptr;
    ExamCommitteeMotion *m_entranceMotion = nullptr;
};

class DovraneTileGrid;

// The home of an exam committee account: who the committee is and which investors and schools it
// serves, a live warning of monthly plans waiting to be unlocked, and one tile for every committee
// task (all disabled while the committee has no school). The header switches accounts or signs out.
// It keeps no data of its own and writes nothing.
class ExamCommitteeHomePage : public QWidget
{
    Q_OBJECT
public:
    // The window's width from which the tiles stand in 4 columns (else 2).
    static constexpr int fourColumnsFrom = 900;
    static constexpr qreal tileAspect = 1.22; // width over height
    static constexpr int tileSpacing = 10;
    static constexpr int margin = 16;

    explicit ExamCommitteeHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~ExamCommitteeHomePage() override;

    static int columnsFor(int windowWidth);
    // fullName, else name, else "اللجنة الامتحانية".
    static QString committeeNameOf(const QVariantMap &profile);
    // "المستثمرون: " and the investor names joined by "، ".
    static QString investorsLineOf(const QVariantMap &profile);
    // The grade-change tile's subtitle for the number of changes the committee has not seen.
    static QString gradeChangesSubtitle(int unseen);

    const QVariantMap &profile() const { return m_profile; }
    QString committeeName() const { return committeeNameOf(m_profile); }
    QStringList schoolIds() const { return m_schoolIds; }
    // The committee's user id for the live counts: the signed-in user's.
    QString committeeUid() const { return m_committeeUid; }
    // The tiles in their order.
    QList<_CommitteeAction *> actions() const { return m_actions; }
    int gridColumns() const;
    // The pending unlock requests the banner shows now (0: no banner).
    int pendingUnlockCount() const { return m_pendingUnlocks; }

    void _showAccountSwitcher();
    void _signOut();

Q_SIGNALS:
    // The banner's count has been applied (after every live value).
    void pendingUnlockCountChanged(int count);

private:
    QWidget *buildBody();
    void addTiles();
    void setPendingUnlocks(int count);
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QStringList m_schoolIds;
    const QString m_committeeUid;
    class ExamCommitteeHomeBody *m_body = nullptr;
    QWidget *m_banner = nullptr;     // the banner's reveal, while there is a banner
    QWidget *m_bannerCard = nullptr; // the card inside it
    DovraneTileGrid *m_grid = nullptr;
    QList<_CommitteeAction *> m_actions;
    QSharedPointer<ExamCommitteeLiveValue> m_unlocks;
    int m_pendingUnlocks = 0;
};
