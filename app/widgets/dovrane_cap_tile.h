#pragma once

#include <QWidget>
#include <functional>

// The brand cap in a translucent 62 by 62 rounded tile at the lead of a role home's header; a tap
// runs the action (the homes open their account switching from it).
class DovraneCapTile : public QWidget
{
public:
    static constexpr int side = 62;

    DovraneCapTile(const QString &objectName, const QString &toolTip, std::function<void()> action,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const std::function<void()> m_action;
};
