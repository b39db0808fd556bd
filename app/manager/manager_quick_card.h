#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "committee/exam_committee_clamped_text.h"

class ExamCommitteeMotion;

// One action of the manager's home: the icon in a circle tinted with the accent, the title and the
// subtitle (each cut with an ellipsis after two lines) on a white card; a tap anywhere on it runs
// the action. It enters once when first shown, fading in while it rises into place; the card is
// drawn whole by the widget, so the entrance is the painter's opacity and offset.
class ManagerQuickCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 420;
    static constexpr qreal entranceRise = 10;
    static constexpr qreal cornerRadius = 22;
    static constexpr qreal inset = 14;
    static constexpr qreal iconCircle = 44;

    ManagerQuickCard(QIcon icon, QColor accent, QString title, QString subtitle, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    ~ManagerQuickCard() override;

    QString title() const { return m_titleText.text(); }
    QString subtitle() const { return m_subtitleText.text(); }
    QColor accent() const { return m_accent; }
    // The title's and the subtitle's lines as drawn at the current width.
    QStringList titleLines() const { return m_titleText.shownLines(); }
    QStringList subtitleLines() const { return m_subtitleText.shownLines(); }
    // 0 before the entrance, 1 once it has ended.
    qreal entranceProgress() const;
    ExamCommitteeMotion *entranceMotion() const { return m_entrance; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildCard();

    const QIcon m_icon;
    const QColor m_accent;
    const std::function<void()> m_onTap;
    ExamCommitteeTextLines m_titleText;
    ExamCommitteeTextLines m_subtitleText;
    ExamCommitteeMotion *m_entrance = nullptr;
    QPixmap m_card;
    bool m_pressed = false;
};
