#pragma once

#include <QIcon>
#include <QStyle>

// The application style's standard icons, each made once for the style and the layout direction
// and kept while the application lives: the style builds an icon anew from its files on every call,
// which a screen of many rows paid for row by row.
class NorvoStyleIcons
{
public:
    static QIcon icon(QStyle::StandardPixmap which);

private:
    NorvoStyleIcons() = delete;
};
