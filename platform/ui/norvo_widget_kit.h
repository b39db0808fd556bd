#pragma once

#include <QFont>
#include <QString>
#include <exception>

class QLabel;
class QLayout;
class QWidget;

// Small pieces that many screens build the same way: labels, fonts, the text of an error.
class NorvoWidgetKit
{
public:
    // A word-wrapped label that shows text as plain text (record values never turn into markup).
    static QLabel *label(const QString &text, const QString &objectName, QWidget *parent, Qt::Alignment alignment = {});
    // The same, centred.
    static QLabel *centredLabel(const QString &text, const QString &objectName, QWidget *parent);
    // A plain-text label in the bold of its font, enlarged by scale.
    static QLabel *boldLabel(const QString &text, QWidget *parent, qreal scale = 1.0);
    // The bold label above a form's field; the buddy takes the focus for the label's shortcut.
    static QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent);

    // The font in bold, enlarged by scale.
    static QFont bold(QFont font, qreal scale = 1.0);
    // The font enlarged by scale, whether it is sized in pixels or in points.
    static QFont scaled(QFont font, qreal scale);
    // The font at a size in pixels and a weight.
    static QFont sized(QFont font, int pixelSize, QFont::Weight weight);

    // The message of an error, for a screen's bar after its fixed phrase or for the debug output.
    static QString errorText(const std::exception &error);
    static QString errorText(std::exception_ptr error);

    // Empties a layout; its widgets leave the screen at once and are deleted when the event loop is back.
    static void clearLayout(QLayout *layout);

private:
    NorvoWidgetKit() = delete;
};
