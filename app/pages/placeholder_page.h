#pragma once

#include <QString>
#include <QWidget>

// A plain page for screens that are not built yet: a title, a short line and a back button that
// pops the page from its navigator.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(QString title, QString text);
};
