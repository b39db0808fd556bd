#pragma once

#include <QMargins>
#include <QString>

class QFrame;
class QHBoxLayout;
class QIcon;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The white rounded card of the administrator's account and school lists, with its row.
class AdminListCard
{
public:
    QFrame *frame = nullptr;
    QHBoxLayout *row = nullptr;

    // A card named objectName inside host, its row spaced 12 with the given margins.
    static AdminListCard create(const QString &objectName, QWidget *host, QMargins margins);

    // The icon at the row's start and, filling the row beside it, the column of texts headed by the
    // bold title (objectName titleName); the column, to take the card's other lines.
    QVBoxLayout *addTexts(QWidget *icon, const QString &title, const QString &titleName,
                          Qt::Alignment iconAlignment = Qt::AlignTop, int spacing = 2) const;

    // An outlined button at the row's end.
    QPushButton *addButton(const QIcon &icon, const QString &text, const QString &objectName) const;

    // The "⋮" button at the row's end (top-aligned); the menu it opens, to be filled.
    QMenu *addMenuButton(const QString &objectName) const;
};
