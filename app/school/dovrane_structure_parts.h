#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces shared by the branch structure screens: the title bar, tinted boxes and headings.
class DovraneStructureParts
{
public:
    static constexpr QRgb green = 0xFF2E7D32;
    static constexpr QRgb orange = 0xFFEF6C00;
    static constexpr QRgb amber = 0xFFB26A00;
    static constexpr QRgb grey = 0xFF78909C;

    // Back button, centred title and, when given, a refresh button (`<name>Refresh`, also F5) in
    // place of pulling the list down.
    static QHBoxLayout *titleBar(QWidget *page, const QString &title, const QString &name,
                                 QToolButton **refresh = nullptr);
    static QToolButton *refreshButton(QWidget *page, const QString &name);
    // A centred endless progress bar.
    static QProgressBar *progress(QWidget *parent, const QString &name);
    // The body of a screen that loads one list: the progress bar (`<name>Loading`) centred until
    // the list is shown, and the hidden scrolling list (host `<name>List`).
    static QWidget *loadingList(const QString &name, QProgressBar **loading, QScrollArea **scroll, QVBoxLayout **list);
    // Empties that list for a new render; shows it when `ready`, else the progress bar again.
    // Says whether the list shows.
    static bool restartList(bool ready, QProgressBar *loading, QScrollArea *scroll, QVBoxLayout *list);
    // A rounded box tinted with the colour: an icon and a wrapped text (the label is `<name>Text`).
    static QWidget *tintedBox(const QString &name, const QIcon &icon, const QColor &colour, const QString &text,
                              QLabel **label = nullptr);
    static QLabel *heading(const QString &text, QWidget *parent = nullptr);
    static QLabel *coloured(const QString &text, const QColor &colour, const QString &name, QWidget *parent = nullptr);
    static QLabel *iconLabel(const QIcon &icon, int size, QWidget *parent = nullptr);

private:
    DovraneStructureParts() = delete;
};
