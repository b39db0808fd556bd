/*
 * Builds and adjusts the small widgets that screens share, and words errors for display. Most
 * builders take a parent, which owns the new widget, and an object name by which it can be found.
 * label() is the base of errorLine() and centredLabel(), boldLabel() that of fieldLabel(), and the
 * bold fonts are sized through bold() and scaled(). The text box helpers set direction and
 * alignment outright instead of leaving them to the text typed.
 */
#include "norvo_widget_kit.h"

#include "norvo_elided_label.h"

#include "backend/http_transport.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>
#include <QIcon>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QWidget>

using namespace Qt::StringLiterals;

// Treats the text as runs between white space or zero-width spaces, and puts a zero-width space
// after each 20 characters of a run longer than 40, so that a wrapping label has places to break.
// A run of 45 letters becomes 20, 20 and 5, while one of 40 stays whole. The result holds extra
// invisible characters, so it differs from the original when compared or copied.
QString NorvoWidgetKit::wrappable(const QString &text)
{
    constexpr int kLongestRun = 40;
    constexpr int kPiece = 20;
    QString out;
    out.reserve(text.size());
    int run = 0;
    bool longRun = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QChar(0x200B)) {
            run = 0;
            out += c;
            continue;
        }
        if (run == 0) {
            // How long this run is decides whether it is broken at all.
            qsizetype end = i;
            while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QChar(0x200B))
                ++end;
            longRun = end - i > kLongestRun;
        }
        // Never between the two halves of a surrogate pair.
        if (longRun && run > 0 && run % kPiece == 0 && !c.isLowSurrogate())
            out += QChar(0x200B);
        out += c;
        // The count goes on past a break that was left out: with a low surrogate at position 20,
        // the next chance comes at 40.
        ++run;
    }
    return out;
}

QLabel *NorvoWidgetKit::label(const QString &text, const QString &objectName, QWidget *parent, Qt::Alignment alignment)
{
    auto *label = new QLabel(wrappable(text), parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A zero alignment leaves the choice to the layout direction, taken from the parent or,
    // without one, from the application. Left to right, the label keeps Qt's default.
    if (alignment)
        label->setAlignment(alignment);
    else if (parent ? parent->isRightToLeft() : QGuiApplication::isRightToLeft())
        // A label aligns a text without Arabic letters (a date, a number) as left-to-right text: at
        // the left edge. On a right-to-left screen it starts at the right like its neighbours.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return label;
}

// Starts empty and hidden; whoever reports an error sets the text and shows the line. Text set
// later does not pass through wrappable().
QLabel *NorvoWidgetKit::errorLine(const QString &objectName, QWidget *parent)
{
    QLabel *line = label(QString(), objectName, parent);
    line->setStyleSheet(QStringLiteral("QLabel { color: #C62828; }"));
    line->hide();
    return line;
}

NorvoWidgetKit::ConfirmRow NorvoWidgetKit::confirmRow(QWidget *dialog, const QString &confirmText,
                                                      const QString &confirmName, const QString &cancelName)
{
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("إلغاء"), dialog);
    cancel->setObjectName(cancelName);
    // Push buttons in a dialog are auto-default, so a focused cancel button would take over the
    // Enter key. With this off, confirm remains the default.
    cancel->setAutoDefault(false);
    auto *confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(confirmName);
    confirm->setDefault(true);
    row->addWidget(confirm);
    row->addWidget(cancel);
    row->addStretch(1);
    // The row is not yet in any layout, so the caller has to add it; the buttons already belong to
    // the dialog.
    return {row, confirm, cancel};
}

QLabel *NorvoWidgetKit::centredLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    return label(text, objectName, parent, Qt::AlignCenter);
}

// Unlike label(), this neither wraps nor adds break points, so a long text widens the label.
QLabel *NorvoWidgetKit::boldLabel(const QString &text, QWidget *parent, qreal scale)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold(label->font(), scale));
    return label;
}

QLabel *NorvoWidgetKit::nameLabel(const QString &text, const QString &objectName, QWidget *parent, qreal scale)
{
    auto *label = new NorvoElidedLabel(QString(), parent);
    label->setObjectName(objectName);
    label->setFont(bold(label->font(), scale));
    label->setFullText(text);
    return label;
}

QLabel *NorvoWidgetKit::fieldLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    QLabel *label = boldLabel(text, parent);
    // With a buddy set, an ampersand in the text marks a shortcut key that moves the focus to that
    // widget.
    label->setBuddy(buddy);
    return label;
}

QFont NorvoWidgetKit::bold(QFont font, qreal scale)
{
    font.setBold(true);
    return scale == 1.0 ? font : scaled(font, scale);
}

// Scales whichever size the font carries. At 1.5, 13 pixels become 20 after rounding, and 9 points
// become 13.5. A pixel size never falls below 1, which Qt would refuse.
QFont NorvoWidgetKit::scaled(QFont font, qreal scale)
{
    // A font sized in pixels has no point size (-1), and one sized in points no pixel size.
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

QFont NorvoWidgetKit::sized(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

bool NorvoWidgetKit::isConnectionFailure(const std::exception &error)
{
    // An exception of any other type makes the cast null and counts as no connection failure, so
    // errorText() then shows its own message.
    const auto *backend = dynamic_cast<const NorvoBackendError *>(&error);
    return backend && backend->isNetworkError();
}

QString NorvoWidgetKit::errorText(const std::exception &error)
{
    if (isConnectionFailure(error))
        return HttpTransport::networkErrorText();
    return QString::fromUtf8(error.what());
}

// Throws the stored exception again to get its type back, then uses the other overload. The
// pointer must hold an exception, as std::rethrow_exception() requires one.
QString NorvoWidgetKit::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return u"حدث خطأ غير متوقع"_s;
    }
}

namespace {

// The box's document lays every paragraph out right to left against the right edge: with the
// default (leading) alignment a plain-text box puts Arabic at the left edge.
void setUpDocument(QAbstractScrollArea *box, QTextDocument *document, int minLines, int maxLines)
{
    box->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    document->setDefaultTextOption(option);

    // Heights as a style sheet of the box's own: a style sheet's min-height (the theme has one for
    // every text box) is applied again at each polish and would undo setMinimumHeight. The sheet's
    // heights are of the content; its padding and border come on top.
    box->ensurePolished(); // the style sheet's font counts
    const int line = box->fontMetrics().lineSpacing();
    // With a line spacing of 20 and a document margin of 4 this is 12, so 3 lines ask for 72
    // pixels and 6 lines for 132.
    const int margin = 2 * int(document->documentMargin()) + 4;
    QString sheet;
    if (minLines > 0)
        sheet += u"min-height: %1px;"_s.arg(minLines * line + margin);
    // Zero means no upper limit. A maximum below the minimum is raised to it, so the two heights
    // cannot contradict each other.
    if (maxLines > 0)
        sheet += u"max-height: %1px;"_s.arg(qMax(minLines, maxLines) * line + margin);
    // The class name as selector keeps the heights off child widgets such as the scroll bars. This
    // replaces any style sheet set on the box itself before.
    if (!sheet.isEmpty())
        box->setStyleSheet(u"%1 { %2 }"_s.arg(QString::fromLatin1(box->metaObject()->className()), sheet));
}

} // namespace

void NorvoWidgetKit::setUpTextBox(QLineEdit *box)
{
    box->setLayoutDirection(Qt::RightToLeft);
    box->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

// Stays left to right on a right-to-left screen too, unlike the boxes set up by setUpTextBox().
QLineEdit *NorvoWidgetKit::signInBox(const QString &objectName, QWidget *parent, bool hidden)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setLayoutDirection(Qt::LeftToRight);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    if (hidden)
        box->setEchoMode(QLineEdit::Password);
    return box;
}

void NorvoWidgetKit::setUpTextBox(QPlainTextEdit *box, int minLines, int maxLines)
{
    setUpDocument(box, box->document(), minLines, maxLines);
}

void NorvoWidgetKit::setUpTextBox(QTextEdit *box, int minLines, int maxLines)
{
    setUpDocument(box, box->document(), minLines, maxLines);
}

void NorvoWidgetKit::setUpFileDialog(QFileDialog &dialog)
{
    dialog.setLayoutDirection(QGuiApplication::layoutDirection());
    // A filter line shows its Arabic name alone: "الصور (*.png)" laid out right to left comes
    // out with its brackets and patterns out of order.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
}

// Runs the picker in its own event loop and returns only when it closes. Cancelling gives an empty
// string, and value(0) gives the same for an empty selection where an index would fail.
QString NorvoWidgetKit::pickFile(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setObjectName(u"filePicker"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    setUpFileDialog(dialog);
    // Opens at 920 by 560 or more, whichever is larger in each direction.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(920, 560)));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString NorvoWidgetKit::leftToRightIsolate(const QString &text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so a phone number or path inside
    // Arabic text keeps its order and does not disturb the words around it.
    return QChar(0x2066) + text + QChar(0x2069);
}

void NorvoWidgetKit::clearLayout(QLayout *layout)
{
    // takeAt() hands the item over, so it is deleted here, while the layout stays and can be
    // filled again. Late deletion of the widgets lets a button's own click handler rebuild the
    // layout it sits in.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // gone from sight now, deleted once the event loop is back
            w->deleteLater();
        }
        delete item;
    }
}

// Puts the button in the bottom corner at the end of the reading direction, 20 pixels from both
// edges. For a 56 by 56 button in a host of 400 by 600 that is x 324, y 524, or x 20 right to
// left. Nothing here follows the host's size, so the call has to be repeated after a resize.
void NorvoWidgetKit::placeFloatingButton(QWidget *button, QSize minimum)
{
    QWidget *host = button ? button->parentWidget() : nullptr;
    if (!host)
        return;
    const QSize size = button->sizeHint().expandedTo(minimum);
    const int x = host->layoutDirection() == Qt::RightToLeft ? 20 : host->width() - size.width() - 20;
    button->setGeometry(x, host->height() - size.height() - 20, size.width(), size.height());
    button->raise();
}

QLabel *NorvoWidgetKit::iconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(side, side));
    // An icon may give a smaller pixmap than asked for; the fixed size keeps the same room for it,
    // so labels in a column line up.
    label->setFixedSize(side, side);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QAction *NorvoWidgetKit::redMenuEntry(QMenu *menu, const QIcon &icon, const QString &text, const QString &objectName)
{
    auto *action = new QWidgetAction(menu);
    auto *button = new QToolButton(menu);
    button->setObjectName(objectName + QStringLiteral("Button"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setText(text);
    button->setStyleSheet(QStringLiteral("QToolButton { color: #C62828; padding: 4px 12px; border: none; text-align: right; }"
                                         "QToolButton:hover { background: #FDECEA; }"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The action owns the button from here on and deletes it with itself.
    action->setDefaultWidget(button);
    // The button draws the entry; the same text and icon on the action serve code that reads the
    // entry from the menu.
    action->setText(text);
    action->setIcon(icon);
    action->setObjectName(objectName);
    // A click on an embedded button neither closes the menu nor triggers the action by itself. The
    // menu closes first, so a slot that opens a dialog does not run beneath an open popup. Callers
    // connect to the returned action's triggered signal.
    QObject::connect(button, &QToolButton::clicked, menu, [menu, action] {
        menu->close();
        action->trigger();
    });
    menu->addAction(action);
    return action;
}
