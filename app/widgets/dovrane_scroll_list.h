#pragma once

#include <QMargins>
#include <QString>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// Scrolling lists on the screen's own ground: the scroll area, its viewport and the list's host are
// transparent, so the branded background shows through.
class DovraneScrollList
{
public:
    // A frameless, resizing scroll area around the content; it scrolls a field that takes the focus
    // into view.
    static QScrollArea *around(QWidget *content, QWidget *parent = nullptr);
    // A scroll area around a new transparent host (object name `hostName`) whose column layout is
    // handed back in `column`.
    static QScrollArea *column(const QString &hostName, QMargins margins, int spacing, QVBoxLayout **column,
                               QWidget *parent = nullptr);

private:
    DovraneScrollList() = delete;
};
