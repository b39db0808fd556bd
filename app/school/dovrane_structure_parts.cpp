/*
 * Builds the small widgets the branch structure screens have in common and keeps no state of its
 * own. A screen takes its title bar and its loading body from here, keeps the pointers handed back
 * through the out parameters, and passes them to restartList before each render to switch between
 * progress bar and list. Object names are built from the name the caller gives, and tintedBox also
 * uses that name as its style sheet selector.
 */
#include "school/dovrane_structure_parts.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_scroll_list.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QHBoxLayout *DovraneStructureParts::titleBar(QWidget *page, const QString &title, const QString &name,
                                             QToolButton **refresh)
{
    QHBoxLayout *bar = DovranePageBar::create(page, title, name);
    bar->setContentsMargins(8, 0, 8, 0);
    // The last item is removed by position, so the bar made by DovranePageBar must keep ending in
    // its spacer. Deleting a layout item would not delete a widget held in it.
    if (refresh) {
        // The refresh button stands where the bar's balancing space was.
        delete bar->takeAt(bar->count() - 1);
        *refresh = refreshButton(page, name);
        bar->addWidget(*refresh);
    }
    return bar;
}

QToolButton *DovraneStructureParts::refreshButton(QWidget *page, const QString &name)
{
    auto *button = new QToolButton(page);
    button->setObjectName(name + u"Refresh"_s);
    button->setToolTip(u"تحديث"_s);
    button->setIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    // The shortcut works while focus is in the page or one of its children, so pages in the same
    // window don't compete for the key. It goes through click(), which does nothing while the
    // button is disabled.
    auto *shortcut = new QShortcut(QKeySequence::Refresh, page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    return button;
}

QProgressBar *DovraneStructureParts::progress(QWidget *parent, const QString &name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(220);
    return bar;
}

// The body has no parent yet; the caller has to place it. The list layout is filled in by the
// column call.
QWidget *DovraneStructureParts::loadingList(const QString &name, QProgressBar **loading, QScrollArea **scroll,
                                            QVBoxLayout **list)
{
    auto *body = new QWidget;
    *loading = progress(body, name + u"Loading"_s);
    *scroll = DovraneScrollList::column(name + u"List"_s, QMargins(16, 8, 16, 24), 10, list, body);
    (*scroll)->hide();
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Both widgets have stretch 1 and a hidden one takes no room, so whichever is visible gets the
    // whole body.
    bodyLayout->addWidget(*loading, 1, Qt::AlignCenter);
    bodyLayout->addWidget(*scroll, 1);
    return body;
}

bool DovraneStructureParts::restartList(bool ready, QProgressBar *loading, QScrollArea *scroll, QVBoxLayout *list)
{
    // Old rows go in both cases, so a caller that gets false can return without adding anything.
    NorvoWidgetKit::clearLayout(list);
    loading->setVisible(!ready);
    scroll->setVisible(ready);
    return ready;
}

QWidget *DovraneStructureParts::tintedBox(const QString &name, const QIcon &icon, const QColor &colour,
                                          const QString &text, QLabel **label)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    QColor fill = colour;
    fill.setAlphaF(0.10);
    QColor edge = colour;
    edge.setAlphaF(0.35);
    // The id selector keeps fill and border off the child labels. HexArgb carries the alpha set
    // above; a plain name() would drop it and paint the box solid.
    box->setStyleSheet(u"#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }"_s.arg(
        name, fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    auto *textLabel = coloured(text, colour, name + u"Text"_s, box);
    textLabel->setWordWrap(true);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(icon, 22, box), 0, Qt::AlignTop);
    row->addWidget(textLabel, 1);
    if (label)
        *label = textLabel;
    return box;
}

QLabel *DovraneStructureParts::heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(NorvoWidgetKit::bold(label->font(), 1.1));
    label->setStyleSheet(u"color: #0C3152;"_s);
    return label;
}

QLabel *DovraneStructureParts::coloured(const QString &text, const QColor &colour, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps markup in stored names from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    return label;
}

QLabel *DovraneStructureParts::iconLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    // An icon may yield a smaller pixmap than asked for; the fixed size keeps texts beside it
    // aligned.
    label->setFixedSize(size, size);
    return label;
}
