#pragma once

#include "widgets/dovrane_home_action_tile.h"

// One action of the manager's home: the icon in a circle tinted with the accent, the title and the
// subtitle (each cut with an ellipsis after two lines) on a white card; a tap anywhere on it runs
// the action. It enters once when first shown, fading in while it rises into place; the card is
// drawn whole once per size and then moved by the entrance.
class ManagerQuickCard : public DovraneHomeActionTile
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 420;
    static constexpr qreal entranceRise = 10;
    static constexpr qreal cornerRadius = 22;
    static constexpr qreal inset = 14;
    static constexpr qreal iconCircle = badgeSide;

    ManagerQuickCard(QIcon icon, QColor accent, QString title, QString subtitle, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    ~ManagerQuickCard() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void layOutTexts() override;

private:
    void paintCard(QPainter &painter) const;
};
