#pragma once

#include <QWidget>
#include <functional>

class QTimer;

// The brand cap in a translucent 62 by 62 rounded tile at the lead of a role home's header; a tap
// runs the action (the homes open their account switching from it).
class DovraneCapTile : public QWidget
{
public:
    static constexpr int side = 62;

    static constexpr int swapMarkSide = 20;
    static constexpr int longPressMs = 500;

    DovraneCapTile(const QString &objectName, const QString &toolTip, std::function<void()> action,
                   QWidget *parent = nullptr);

    // A small round gold mark with the swap arrows at the lower leading corner.
    void showSwapMark();
    // A press held for longPressMs runs the action as well; its release then runs nothing.
    void runOnLongPress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const std::function<void()> m_action;
    bool m_swapMark = false;
    QTimer *m_hold = nullptr;
    bool m_longPressed = false;
};
