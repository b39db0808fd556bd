#pragma once

#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QWidget>

class ExamCommitteeClampedText;
class ExamCommitteeMotion;
class ExamCommitteePulseIcon;
class ExamCommitteeScaleEffect;

// The committee home's gradient card: a pulsing checklist icon, the label "اللجنة الامتحانية",
// the title and the subtitle (two lines each at most), and the number of schools in a box; a sheen
// crosses it every 3 seconds. It grows into place once when first shown. The card's fixed layers
// are drawn once per size; a tick repaints only the sheen's band.
class ExamCommitteeHeroCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sheenMs = 3000;
    static constexpr int entranceMs = 650;
    static constexpr qreal entranceFrom = 0.93;
    static constexpr qreal cornerRadius = 28;
    static constexpr qreal sheenWidth = 70;
    static constexpr qreal sheenAngle = -0.25; // radians
    // Room around the card for its shadow, inside this widget.
    static constexpr QMargins shadowRoom{16, 4, 16, 36};

    ExamCommitteeHeroCard(QString title, QString subtitle, int schoolCount, QWidget *parent = nullptr);
    ~ExamCommitteeHeroCard() override;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    int schoolCount() const { return m_schoolCount; }
    // The card inside this widget.
    QRectF cardRect() const;
    // The sheen's band before its turn, in this widget's coordinates, for t of its controller.
    QRectF sheenBand(qreal t) const;
    ExamCommitteeClampedText *titleText() const { return m_titleText; }
    ExamCommitteeClampedText *subtitleText() const { return m_subtitleText; }
    ExamCommitteePulseIcon *pulseIcon() const { return m_icon; }
    ExamCommitteeMotion *sheenMotion() const { return m_sheen; }
    ExamCommitteeMotion *entranceMotion() const { return m_entrance; }
    qreal entranceScale() const;
    // How many times the fixed layers (shadow, gradient, watermark, circle) were drawn afresh.
    int fixedLayerBuilds() const { return m_fixedBuilds; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placement
    {
        QRectF icon, column, box;
        qreal cardHeight = 0;
    };
    Placement placementFor(int width) const;
    void place();
    void moveSheen(qreal t);
    QRectF sheenBounds(qreal t) const;
    void buildFixedLayers();
    qreal screenWidth() const;

    const QString m_title;
    const QString m_subtitle;
    const int m_schoolCount;
    ExamCommitteePulseIcon *m_icon = nullptr;
    ExamCommitteeClampedText *m_label = nullptr;
    ExamCommitteeClampedText *m_titleText = nullptr;
    ExamCommitteeClampedText *m_subtitleText = nullptr;
    QWidget *m_countBox = nullptr;
    ExamCommitteeMotion *m_sheen = nullptr;
    ExamCommitteeMotion *m_entrance = nullptr;
    ExamCommitteeScaleEffect *m_grow = nullptr;
    QPixmap m_fixed;
    int m_fixedBuilds = 0;
    QRectF m_sheenDrawn;
};
