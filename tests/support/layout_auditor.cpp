/*
 * Walks the visible widgets of a window and records, as plain text, the ones whose words are
 * missing, overflow their room or are clipped by a parent. inspect() hands each widget to visit(),
 * which picks one checker by widget class. The button and label checkers work out the text as
 * drawn and the rectangle the style leaves for it, then pass both to place(), which measures and
 * compares; rich text is measured in label() itself. Findings gather in m_findings through note()
 * and add up over repeated inspect() calls until report() joins them. Comparisons allow one pixel
 * of rounding.
 */
#include "layout_auditor.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The text a control draws: mnemonic ampersands drawn as nothing, "&&" as one.
QString layoutDrawnText(QString text)
{
    // A private-use character holds the place of "&&" while single ampersands are removed, else
    // both halves of the pair would go too. "Save && &Exit" becomes "Save & Exit".
    text.replace(u"&&"_s, QString(QChar(0xE000)));
    text.remove(u'&');
    text.replace(QChar(0xE000), u'&');
    return text;
}

QString layoutDescribe(const QWidget *widget)
{
    QStringList chain;
    int depth = 0;
    for (const QWidget *w = widget; w && depth < 4; w = w->parentWidget(), ++depth) {
        // A skipped ancestor still uses up one of the four levels, so the chain can be shorter
        // than four names.
        if (depth > 0 && w->objectName().isEmpty())
            continue;
        chain << QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName();
    }
    return chain.join(u" < "_s);
}

// A tooltip on the widget or one of its near ancestors (a tile's, a card's).
QString layoutTooltipAround(const QWidget *widget)
{
    int depth = 0;
    // Looks at the widget and at most four ancestors, and stops before the window, so a tooltip
    // set on the whole window does not count.
    for (const QWidget *w = widget; w && !w->isWindow() && depth < 5; w = w->parentWidget(), ++depth) {
        if (!w->toolTip().trimmed().isEmpty())
            return w->toolTip();
    }
    return {};
}

// True when a tooltip around the widget carries the whole of what it cannot show.
bool layoutTooltipHolds(const QWidget *widget, const QString &text)
{
    // The match is loose on purpose of elision: the tooltip must be at least as long as the text
    // without its ellipsis, and contain its first half. "Mathem…tics" is compared as "Mathemtics",
    // 10 characters, so a tooltip "Mathematics" passes: it has 11 and contains "Mathe".
    QString wanted = text;
    wanted.remove(QChar(0x2026)).replace(u'\n', u' ');
    const QString tip = layoutTooltipAround(widget).simplified();
    return !tip.isEmpty() && tip.size() >= wanted.simplified().size() &&
           tip.contains(wanted.simplified().left(qMax(1, int(wanted.simplified().size()) / 2)));
}

// The part of a widget's rect (in its own coordinates) that its ancestors leave visible. A scroll
// area's content counts at its own size: what is scrolled away may be scrolled back.
QRect layoutUnclippedPart(const QWidget *widget)
{
    // The offset grows to the widget's position inside the parent at hand, so shifting that
    // parent's rect back by it gives widget coordinates. A widget 100 wide at x 10 in a parent 80
    // wide sees the parent as -10..69 and keeps 0..69, which is 70 pixels.
    QRect part = widget->rect();
    QPoint offset(0, 0);
    const QWidget *child = widget;
    for (const QWidget *parent = widget->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        offset += child->pos();
        // The parent here is a scroll area's viewport. Stopping before the intersection leaves out
        // the viewport and everything above it.
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()); area && area->viewport() == parent)
            break;
        part &= parent->rect().translated(-offset);
    }
    return part;
}

// Where a text is drawn in a room: its line boxes aligned as the widget aligns them, the height that
// of its ink (Arabic faces have far taller lines than letters, and a box only cuts letters).
struct LayoutTextPlace
{
    QSize box;    // width and height of the line boxes
    QRect ink;    // the line boxes' width, the letters' height, in the widget's coordinates
};

// Lays the text out with no height limit, then aligns the resulting box in the room, so an
// overflow shows up as a box or ink outside the room instead of being cut off here.
LayoutTextPlace layoutPlaceText(const QFontMetrics &metrics, const QString &text, const QRect &room,
                                Qt::Alignment alignment, Qt::LayoutDirection direction, bool wrap)
{
    const int flags = int(Qt::TextShowMnemonic) | (wrap ? int(Qt::TextWordWrap) : 0);
    // The room can shrink to nothing or below once an icon's width is taken off, so the wrapping
    // width is kept at 1 or more. Unwrapped text gets a width it will not reach in practice.
    const QRect laid = metrics.boundingRect(QRect(0, 0, wrap ? qMax(1, room.width()) : 100000, 100000), flags, text);
    // The laid height lacks the leading after the last line, so it is added back before dividing.
    // A height of 48 with no leading and a spacing of 17 gives 2.82, rounded to 3 lines, and a
    // pitch of 16.
    const int lines = qMax(1, qRound(double(laid.height() + metrics.leading()) / metrics.lineSpacing()));
    // Lines are laid at the face's fractional pitch, below the whole-pixel line spacing: three lines
    // of 16.1 pixels take 48, not 51.
    const double pitch = double(laid.height() + metrics.leading()) / lines;
    const QSize box(laid.width(), laid.height());
    const QRect placed = QStyle::alignedRect(direction, alignment, box, room);
    // The tight rect is taken over the text as one line, so its highest and lowest letters stand
    // in for those of the first and last line.
    QString flat = text;
    flat.replace(u'\n', u' ');
    const QRect tight = metrics.tightBoundingRect(flat); // relative to the baseline
    // With the box at 4, an ascent of 12 and ink from -9 to 2, the letters run from 7 to 18. Three
    // lines at a pitch of 16 move the bottom down by 32, to 50.
    const int top = placed.top() + metrics.ascent() + tight.top();
    const int bottom = placed.top() + qRound((lines - 1) * pitch) + metrics.ascent() + tight.bottom();
    return {box, QRect(QPoint(placed.left(), top), QPoint(placed.right(), bottom))};
}

} // namespace

void LayoutAuditor::inspect(const QWidget *root)
{
    if (root->isVisible())
        visit(root);
    // findChildren() returns descendants at any depth but not the root, hence the separate visit
    // above. Child dialogs and popups are windows of their own and are left out.
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isVisible() && w->window() == root->window())
            visit(w);
    }
}

bool LayoutAuditor::takesTaps(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w))
        return false;
    // Without its own cursor a widget reports its parent's, so the attribute test keeps the
    // children of a tappable card from counting as tap targets themselves.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

QString LayoutAuditor::describe(const QWidget *w)
{
    return layoutDescribe(w);
}

QString LayoutAuditor::report() const
{
    QStringList lines;
    for (const LayoutFinding &finding : m_findings)
        lines << finding.screen + u": "_s + finding.widget + u": "_s + finding.problem;
    return lines.join(u'\n');
}

void LayoutAuditor::note(const QWidget *w, const QString &problem)
{
    m_findings.append({m_screen, layoutDescribe(w), problem});
}

// The extra width stands for an icon beside the text: it is taken off the room before aligning and
// added back to the needed width. In a room of 100 with an extra of 20, a text of 81 passes at 101
// and one of 82 is too wide.
void LayoutAuditor::place(const QWidget *w, const QString &text, const QRect &room, Qt::Alignment alignment,
                            bool wrap, QSize extra)
{
    LayoutTextPlace at = layoutPlaceText(w->fontMetrics(), text, room.adjusted(0, 0, -extra.width(), 0),
                                         alignment, w->layoutDirection(), wrap);
    const int width = at.box.width() + extra.width();
    const bool wide = width > room.width() + 1;
    const bool tall = at.ink.top() < room.top() - 1 || at.ink.bottom() > room.bottom() + 1;
    if (wide || tall) {
        // A tooltip excuses text that overflows its own room. Either way the check ends here, so
        // one text is not reported twice.
        if (!layoutTooltipHolds(w, text))
            note(w, u"text does not fit: \"%1\" needs %2 wide, letters %3..%4 high; has %5x%6 at %7,%8"_s.arg(text)
                        .arg(width).arg(at.ink.top()).arg(at.ink.bottom()).arg(room.width()).arg(room.height())
                        .arg(room.x()).arg(room.y()));
        return;
    }
    const QRect shown = layoutUnclippedPart(w);
    // The ink is widened to include the icon and limited to the room, so the pixel of overflow
    // allowed above is not then blamed on a parent. A tooltip does not excuse this kind of cut.
    const QRect ink = at.ink.adjusted(0, 0, extra.width(), 0) & room;
    if (!shown.adjusted(-1, -1, 1, 1).contains(ink))
        note(w, u"text cut by its parent: \"%1\" drawn at %2,%3 %4x%5, %6x%7 at %8,%9 shown"_s.arg(text)
                    .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height()).arg(shown.width())
                    .arg(shown.height()).arg(shown.x()).arg(shown.y()));
}

void LayoutAuditor::visit(const QWidget *w)
{
    if (w->size().isEmpty())
        return;
    if (w->inherits("QLineEditIconButton"))
        return; // a text box's own icon, part of the box
    // No return here: a scroll area may also be a tap target, so it goes on to the later tests.
    if (auto *area = qobject_cast<const QScrollArea *>(w))
        scrollArea(area);
    // The order matters: push and tool buttons are also QAbstractButtons and must be taken first.
    // A label that shows the hand cursor is checked as a label, not as a tap target.
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return pushButton(button);
    if (auto *button = qobject_cast<const QToolButton *>(w))
        return toolButton(button);
    if (auto *box = qobject_cast<const QAbstractButton *>(w))
        return checkable(box);
    if (auto *label = qobject_cast<const QLabel *>(w))
        return this->label(label);
    if (takesTaps(w))
        return tappable(w);
}

bool LayoutAuditor::holdsWords(const QWidget *w)
{
    for (const QLabel *label : w->findChildren<QLabel *>()) {
        // Visibility is asked relative to the widget, so only hiding at or below its children
        // matters, not the state of its parents.
        if (label->isVisibleTo(w) && !label->text().trimmed().isEmpty())
            return true;
    }
    for (const QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(w) && !button->text().trimmed().isEmpty())
            return true;
    }
    return false;
}

void LayoutAuditor::needsWords(const QWidget *w, const QString &text)
{
    // Only the widget's own tooltip counts here, while the overflow check also accepts one from a
    // near ancestor.
    if (text.trimmed().isEmpty() && w->toolTip().trimmed().isEmpty() && !holdsWords(w))
        note(w, u"neither text nor tooltip"_s);
}

void LayoutAuditor::pushButton(const QPushButton *button)
{
    const QString text = layoutDrawnText(button->text());
    needsWords(button, text);
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    // initFrom() fills in only what widgets have in common, such as state, rect and direction. The
    // button's own fields are copied by hand, because a style may reserve space for a default
    // frame or a menu mark.
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (button->autoDefault() || button->isDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize icon = button->icon().isNull() ? QSize() : QSize(button->iconSize().width() + 4, 0);
    place(button, text, room, Qt::AlignCenter, false, icon);
}

void LayoutAuditor::toolButton(const QToolButton *button)
{
    // A button without an icon draws its text even in the icon-only style. With an icon in that
    // style its text is not drawn, so it is treated as empty and a tooltip is needed.
    const bool iconOnly = !button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonIconOnly;
    const QString text = iconOnly ? QString() : layoutDrawnText(button->text());
    needsWords(button, text);
    if (text.isEmpty())
        return;
    const int frame = button->autoRaise() ? 0 : button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    QRect room = button->rect().adjusted(frame, frame, -frame, -frame);
    QSize icon;
    if (!button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
        icon = QSize(button->iconSize().width() + 4, 0);
    // The icon stands above the text, so it takes height rather than width: a 24 pixel icon moves
    // the top of the room down by 27.
    if (!button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        room.setTop(room.top() + button->iconSize().height() + 3);
    place(button, text, room, Qt::AlignCenter, false, icon);
}

void LayoutAuditor::checkable(const QAbstractButton *box)
{
    const QString text = layoutDrawnText(box->text());
    needsWords(box, text);
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const bool radio = qobject_cast<const QRadioButton *>(box) != nullptr;
    // The contents rect already leaves out the mark, so no extra width is passed on. The left
    // alignment is mirrored for right-to-left widgets when the text is placed.
    const QRect room = box->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                                    &option, box);
    place(box, text, room, Qt::AlignLeft | Qt::AlignVCenter, false);
}

void LayoutAuditor::label(const QLabel *label)
{
    QString text = label->text();
    if (text.trimmed().isEmpty() || !label->pixmap().isNull())
        return;
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    // Markup is reduced to its plain words, so tooltips are compared with, and findings quote,
    // what the reader sees.
    if (rich) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    // An ellipsis in the text itself means it was shortened before it reached the label, so it may
    // fit and still be incomplete.
    if (text.contains(QChar(0x2026)) && !layoutTooltipHolds(label, text)) {
        note(label, u"elided without the whole text in a tooltip: \"%1\""_s.arg(text));
        return;
    }
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    if (label->indent() > 0) {
        // The indent applies at the edge the text is aligned to, after mirroring: a left-aligned
        // label in a right-to-left layout loses it on the right. Centred text loses nothing.
        const Qt::Alignment horizontal = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (horizontal & Qt::AlignLeft)
            room.setLeft(room.left() + label->indent());
        else if (horizontal & Qt::AlignRight)
            room.setRight(room.right() - label->indent());
    }
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0); // as a label lays its rich text out
        document.setHtml(label->text());
        // Without wrapping the document keeps its natural width, which then shows whether the
        // longest line fits.
        if (label->wordWrap())
            document.setTextWidth(room.width());
        const QSize needed = document.size().toSize();
        if ((needed.width() > room.width() + 1 || needed.height() > room.height() + 1) &&
            !layoutTooltipHolds(label, text))
            note(label, u"text does not fit: \"%1\" needs %2x%3, has %4x%5"_s.arg(text).arg(needed.width())
                            .arg(needed.height()).arg(room.width()).arg(room.height()));
        return;
    }
    place(label, text, room, label->alignment(), label->wordWrap());
}

void LayoutAuditor::scrollArea(const QScrollArea *area)
{
    // A list that scrolls up and down has the window's width: content pushed wider by one of its rows
    // hides the other rows' ends, and every focus change scrolls it sideways.
    const QWidget *content = area->widget();
    // An area whose vertical bar is switched off is taken for a sideways strip, whose content may
    // be wider than what it shows.
    if (!content || !content->isVisible() || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return;
    const int shown = area->viewport()->width();
    if (content->width() > shown + 1)
        note(area, u"content wider than the list: %1 wide, %2 shown"_s.arg(content->width()).arg(shown));
}

void LayoutAuditor::tappable(const QWidget *w)
{
    // Labels and buttons inside are visited by inspect() on their own, so their words are not
    // measured again here.
    if (holdsWords(w))
        return;
    // With no labels inside, the empty text leaves the tooltip as the only way to pass.
    needsWords(w, QString());
    const QRect shown = layoutUnclippedPart(w);
    if (!shown.adjusted(-1, -1, 1, 1).contains(w->rect()))
        note(w, u"cut by its parent: %1x%2 at %3,%4 shown"_s.arg(shown.width()).arg(shown.height())
                    .arg(shown.x()).arg(shown.y()));
}
