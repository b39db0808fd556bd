#pragma once

#include <QButtonGroup>
#include <QIcon>
#include <QList>
#include <QString>

class QHBoxLayout;
class QWidget;

// Who a notice screen writes to, as outlined checkable buttons side by side that share the row,
// exactly one checked. The screen lays row() into its column and connects idClicked itself.
class DovraneNoticeTargetSwitch : public QButtonGroup
{
    Q_OBJECT
public:
    struct Target
    {
        int id;
        QString text;
        QIcon icon;
        QString objectName;
    };

    // The buttons are made in host; the group belongs to owner.
    DovraneNoticeTargetSwitch(const QList<Target> &targets, int checkedId, QWidget *host, QObject *owner);

    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row = nullptr;
};
