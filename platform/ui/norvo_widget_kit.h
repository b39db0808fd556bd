#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <exception>

class QAction;
class QFileDialog;
class QMenu;

class QHBoxLayout;
class QIcon;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QWidget;

// Small pieces that many screens build the same way: labels, fonts, the text of an error, text
// boxes set up for Arabic, the file picker.
class NorvoWidgetKit
{
public:
    // A word-wrapped label that shows text as plain text (record values never turn into markup). On a
    // right-to-left parent (or screen) it starts at the right edge, also for a date or a number.
    static QLabel *label(const QString &text, const QString &objectName, QWidget *parent, Qt::Alignment alignment = {});
    // The text with a break chance (a zero-width space, which keeps Arabic letters joined) every 20
    // letters of a run longer than 40 without a blank: a pasted name or a long path still wraps.
    static QString wrappable(const QString &text);
    // The same, centred.
    static QLabel *centredLabel(const QString &text, const QString &objectName, QWidget *parent);
    // A plain-text label in the bold of its font, enlarged by scale.
    static QLabel *boldLabel(const QString &text, QWidget *parent, qreal scale = 1.0);
    // A name or a title a user typed, of any length, on one bold line of a card or a row: cut with
    // "…" where its room ends, the whole text in its tooltip (see NorvoElidedLabel).
    static QLabel *nameLabel(const QString &text, const QString &objectName, QWidget *parent, qreal scale = 1.0);
    // The bold label above a form's field; the buddy takes the focus for the label's shortcut.
    static QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent);
    // A form dialog's red error line, hidden until a check refuses the input.
    static QLabel *errorLine(const QString &objectName, QWidget *parent);
    // A form dialog's buttons at the start side: the confirming one (the default, so Enter confirms)
    // and "إلغاء", which Enter never presses.
    struct ConfirmRow
    {
        QHBoxLayout *row;
        QPushButton *confirm;
        QPushButton *cancel;
    };
    static ConfirmRow confirmRow(QWidget *dialog, const QString &confirmText, const QString &confirmName,
                                 const QString &cancelName);

    // The font in bold, enlarged by scale.
    static QFont bold(QFont font, qreal scale = 1.0);
    // The font enlarged by scale, whether it is sized in pixels or in points.
    static QFont scaled(QFont font, qreal scale);
    // The font at a size in pixels and a weight.
    static QFont sized(QFont font, int pixelSize, QFont::Weight weight);

    // The message of an error, for a screen's bar after its fixed phrase or for the debug output. A
    // request the server never answered reads as the one connection message, whoever failed.
    static QString errorText(const std::exception &error);
    static QString errorText(std::exception_ptr error);
    // Whether the error is a request that never reached the server (no answer at all): a check that
    // fails so knows nothing, and must not read as a refusal.
    static bool isConnectionFailure(const std::exception &error);

    // Text boxes for Arabic: right to left, text starting at the right edge whatever the parent's
    // direction. A multi-line box is minLines lines tall at least and maxLines at most (0: as tall as
    // its layout lets it grow).
    static void setUpTextBox(QLineEdit *box);
    // A box for a user name or a password (hidden): left to right, no capitals or predictions.
    static QLineEdit *signInBox(const QString &objectName, QWidget *parent, bool hidden = false);
    static void setUpTextBox(QPlainTextEdit *box, int minLines = 3, int maxLines = 0);
    static void setUpTextBox(QTextEdit *box, int minLines = 3, int maxLines = 0);

    // An existing file picked in the system's file dialog, or in Qt's own (right to left, in Arabic,
    // wide enough for every column) where the system has none; empty when the user cancels. The
    // filter is Qt's "name (*.ext ...)"; the dialog shows the name alone.
    static QString pickFile(QWidget *parent, const QString &title, const QString &filter);
    // Every file dialog of the app: right to left, its filters shown by their names.
    static void setUpFileDialog(QFileDialog &dialog);

    // Text that keeps its own left-to-right order inside Arabic text (a path, a file name): wrapped
    // in the left-to-right isolate and its closing mark.
    static QString leftToRightIsolate(const QString &text);

    // Empties a layout; its widgets leave the screen at once and are deleted when the event loop is back.
    static void clearLayout(QLayout *layout);
    // Places a floating button 20 px from the bottom end corner of its parent (the left corner in a
    // right-to-left layout), at least minimum large, above its siblings. Call it on every resize.
    static void placeFloatingButton(QWidget *button, QSize minimum = {});
    // A fixed side x side label showing the icon, on a transparent ground.
    static QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent);
    // A destructive menu entry drawn in red. A menu paints every action's text in one palette, so
    // the entry is a tool button of its own (objectName + "Button") that closes the menu and
    // triggers the returned action (objectName).
    static QAction *redMenuEntry(QMenu *menu, const QIcon &icon, const QString &text, const QString &objectName);

private:
    NorvoWidgetKit() = delete;
};
