#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

// A plain page for screens that are not built yet: a title, a short line and a back button that
// pops the page from its navigator.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(QString title, QString text);

    // The stand-in of a screen still to come: named as that screen, holding the arguments it would
    // be opened with as properties, so that its opener can be tested before the screen exists.
    static PlaceholderPage *forScreen(const QString &objectName, const QString &title, const QVariantMap &arguments = {},
                                      const QString &text = notReadyText());
    static QString notReadyText();
};
