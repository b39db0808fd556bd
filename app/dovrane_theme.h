#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QPushButton;
class QWidget;

// The app's one look: brand colours, the Arabic font and the style sheet applied at start.
// Widgets pick a variant through the "variant" property rather than styling themselves:
//   QPushButton: "filled" (navy, at least 54 high), "outlined" (at least 52 high), "text", "destructive",
//                "chip" (a small box for a number or a word, filled navy while checked);
//   QLabel: "title" (app bar title, 21 pt extra bold navy), "error" (dark red on light red).
class DovraneTheme
{
public:
    static constexpr QRgb navy = 0xFF0C3152;
    static constexpr QRgb blue = 0xFF155FA0;
    static constexpr QRgb gold = 0xFFC9A452;
    static constexpr QRgb pageBackground = 0xFFF7FBFF;
    static constexpr QRgb backdrop = 0xFFEAF4FB;

    // The family the app draws Arabic text in ("Noto Naskh Arabic", loaded from the build's fonts).
    static QString fontFamily();
    // Loads the fonts and sets the palette, font, style and style sheet of the application. The style
    // is the platform's, without shortcut underlines and without icons on standard dialog buttons.
    static void apply(QApplication &application);
    static QString styleSheet();

    static void setVariant(QPushButton *button, const QString &variant);
    static void setVariant(QWidget *widget, const QString &variant);

private:
    DovraneTheme() = delete;
};
