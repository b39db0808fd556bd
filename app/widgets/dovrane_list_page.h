#pragma once

#include <QString>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame of the chooser screens that lead through schools, grades and sections: the bar with
// its title over the branded ground, and a body that shows a progress indicator until its list (or
// a centred text) is ready.
class DovraneListPage
{
public:
    // Lays the page out: right to left, the bar (object names from `name`) over `body`.
    static void frame(QWidget *page, const QString &title, const QString &name, QWidget *body);
    // An indeterminate progress bar of the kit's width.
    static QProgressBar *progress(const QString &objectName, QWidget *parent);
    // The body: `name`Loading (shown), `name`Message (hidden) and the scrolling `name`List (hidden).
    static QWidget *liveBody(const QString &name, QProgressBar **progress, QLabel **message, QScrollArea **scroll,
                             QVBoxLayout **list);
    // The body shows the text in place of the progress and the list.
    static void showMessage(QProgressBar *progress, QScrollArea *scroll, QLabel *message, const QString &text);
    // The body shows its list.
    static void showList(QProgressBar *progress, QLabel *message, QScrollArea *scroll);

private:
    DovraneListPage() = delete;
};
