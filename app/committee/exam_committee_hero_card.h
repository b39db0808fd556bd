#pragma once

#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_pulse_icon.h"

class ExamCommitteeMotion;
class QPainter;

// The committee home's gradient card: a pulsing checklist icon, the label "اللجنة الامتحانية",
// the title and the subtitle (two lines each at most), and the number of schools in a box; a sheen
// crosses it every 3 seconds. It grows into place once when first shown. The card draws its whole
// content itself: its fixed layers and its text are drawn once per size, and a tick repaints only
// the sheen's band or the icon.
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
    // The title's and the subtitle's lines as shown at the current width.
    QStringList titleLines() const { return m_titleText.shownLines(); }
    QStringList subtitleLines() const { return m_subtitleText.shownLines(); }
    QString schoolCountText() const { return QString::number(m_schoolCount); }
    ExamCommitteeMotion *sheenMotion() const { return m_sheen; }
    ExamCommitteeMotion *entranceMotion() const { return m_entrance; }
    ExamCommitteeMotion *pulseMotion() const { return m_pulse; }
    qreal entranceScale() const;
    qreal pulseScale() const { return m_pulseScale; }
    // How many times the fixed layers (shadow, gradient, watermark, circle, text) were drawn afresh.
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
    QRectF visual(const QRectF &box) const;
    void moveSheen(qreal t);
    void setPulse(qreal scale);
    QRectF sheenBounds(qreal t) const;
    QRectF iconBounds() const;
    void buildLayers();
    void paintCount(QPainter &painter, const QRectF &box) const;
    qreal screenWidth() const;

    const QString m_title;
    const QString m_subtitle;
    const int m_schoolCount;
    ExamCommitteePulseFace m_icon;
    ExamCommitteeTextLines m_label;
    ExamCommitteeTextLines m_titleText;
    ExamCommitteeTextLines m_subtitleText;
    QFont m_numberFont;
    QFont m_wordFont;
    ExamCommitteeMotion *m_sheen = nullptr;
    ExamCommitteeMotion *m_entrance = nullptr;
    ExamCommitteeMotion *m_pulse = nullptr;
    qreal m_pulseScale = ExamCommitteePulseFace::minScale;
    int m_pulseStep = -1;
    Placement m_placement;
    QPixmap m_fixed;   // below the sheen
    QPixmap m_content; // above it
    int m_fixedBuilds = 0;
    QRectF m_sheenDrawn;
};
