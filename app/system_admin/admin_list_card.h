#pragma once

#include <QMargins>
#include <QString>

class QFrame;
class QHBoxLayout;
class QMenu;
class QWidget;

// The white rounded card of the administrator's account and school lists, with its row.
class AdminListCard
{
public:
    QFrame *frame = nullptr;
    QHBoxLayout *row = nullptr;

    // A card named objectName inside host, its row spaced 12 with the given margins.
    static AdminListCard create(const QString &objectName, QWidget *host, QMargins margins);

    // The "⋮" button at the row's end (top-aligned); the menu it opens, to be filled.
    QMenu *addMenuButton(const QString &objectName) const;
};
