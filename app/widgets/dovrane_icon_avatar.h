#pragma once

#include <QIcon>
#include <QWidget>

// A round avatar: a circle of the brand navy at 10 % holding the icon in navy, 22 px, centred.
class DovraneIconAvatar : public QWidget
{
public:
    explicit DovraneIconAvatar(QIcon icon, int side = 40, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QIcon m_icon;
};
