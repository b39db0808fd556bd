#include "dovrane_theme.h"

#include "pdf/pdf_fonts.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The platform's style with two hints of its own. The line Qt draws under a shortcut letter ("ا&حفظ",
// "&نعم") breaks the joined Arabic letters of the word apart, so no letter is underlined. Standard
// dialog buttons carry no icons: next to one their Arabic text no longer fits the button.
class DovraneStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_UnderlineShortcut || hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QString DovraneTheme::fontFamily()
{
    try {
        return NorvoPdfFonts::family();
    } catch (const std::exception &) {
        return u"Noto Naskh Arabic"_s;
    }
}

QString DovraneTheme::styleSheet()
{
    // Sizes in px: the toolkit's points of the original design are logical pixels here.
    // The buttons' explicit text-align keeps an icon beside its text in right-to-left screens: without
    // it Qt 6.4 aligns the text to the far edge, away from the icon. A drop-down's list draws its
    // highlighted entry in the selection colours; without them the entry is white on white.
    return uR"(
QWidget { font-family: "Noto Naskh Arabic"; }
QLabel[variant="title"] { color: #0C3152; font-size: 21px; font-weight: 800; }
QLabel[variant="error"] { color: #8E1B1B; background: #FDECEC; border: 1px solid #F5C2C2;
                          border-radius: 12px; padding: 10px; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: white; border: 1px solid #C9D6E3; border-radius: 14px; padding: 8px 12px; min-height: 28px;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 1.7px solid #C9A452; }
QComboBox { selection-background-color: #155FA0; selection-color: white; }
QPushButton[variant="filled"] {
    background: #0C3152; color: white; border: none; border-radius: 18px; min-height: 54px;
    padding: 0 22px; font-size: 16px; font-weight: 800; text-align: center;
}
QPushButton[variant="filled"]:hover { background: #14426B; }
QPushButton[variant="filled"]:disabled { background: #8A9BB0; color: #EEF2F6; }
QPushButton[variant="outlined"] {
    background: transparent; color: #0C3152; border: 1px solid #9FB3C8; border-radius: 18px;
    min-height: 52px; padding: 0 20px; font-size: 15px; font-weight: 700; text-align: center;
}
QPushButton[variant="outlined"]:hover { background: #EEF4FA; }
QPushButton[variant="outlined"]:disabled { color: #9AA8B6; border-color: #D3DCE5; }
QPushButton[variant="text"] {
    background: transparent; color: #155FA0; border: none; padding: 6px 10px; font-weight: 700;
}
QPushButton[variant="text"]:hover { text-decoration: underline; }
QPushButton[variant="destructive"] {
    background: #B3261E; color: white; border: none; border-radius: 18px; min-height: 48px;
    padding: 0 20px; font-weight: 800; text-align: center;
}
QPushButton[variant="chip"] {
    background: transparent; color: #0C3152; border: 1px solid #9FB3C8; border-radius: 14px;
    min-width: 24px; min-height: 38px; padding: 0 10px; font-size: 15px; font-weight: 700; text-align: center;
}
QPushButton[variant="chip"]:hover { background: #EEF4FA; }
QPushButton[variant="chip"]:checked { background: #0C3152; color: white; border-color: #0C3152; }
QScrollArea { background: transparent; border: none; }
)"_s;
}

void DovraneTheme::apply(QApplication &application)
{
    try {
        NorvoPdfFonts::ensureLoaded(); // the same Noto Naskh Arabic faces the documents use
    } catch (const std::exception &e) {
        qDebug().noquote() << "DovraneTheme:" << QString::fromUtf8(e.what());
    }
    QFont font(fontFamily());
    font.setPixelSize(15);
    application.setFont(font);

    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, QColor(pageBackground));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(blue));
    palette.setColor(QPalette::WindowText, QColor(navy));
    palette.setColor(QPalette::ButtonText, QColor(navy));
    palette.setColor(QPalette::Text, QColor(0xFF1B2733));
    application.setPalette(palette);
    static QPointer<QStyle> style; // the application deletes it when another style replaces it
    if (!style) {
        style = new DovraneStyle;
        application.setStyle(style);
    }
    application.setStyleSheet(styleSheet());
}

void DovraneTheme::setVariant(QPushButton *button, const QString &variant)
{
    setVariant(static_cast<QWidget *>(button), variant);
    button->setCursor(Qt::PointingHandCursor);
}

void DovraneTheme::setVariant(QWidget *widget, const QString &variant)
{
    widget->setProperty("variant", variant);
    // A property change does not restyle by itself.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
