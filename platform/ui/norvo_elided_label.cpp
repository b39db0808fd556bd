/*
 * Shows one line of plain text, cut with an ellipsis to the width at hand. textRoom() gives the
 * area for both cutting and painting, so what isElided() reports is what paintEvent() draws. The
 * full string stays in text(), and the tooltip is worked out from it after setFullText(), a
 * resize, or a font or style change.
 */
#include "norvo_elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The widest the label asks to be: a longer text is cut, whatever room a layout could give it.
constexpr int kElidedMostCharacters = 60;
// The narrowest: a few letters and the ellipsis.
constexpr int kElidedFewestCharacters = 6;

} // namespace

NorvoElidedLabel::NorvoElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // AlignAbsolute holds the text at the right edge: without it, visualAlignment() would mirror
    // AlignRight to the left in a right-to-left layout.
    if (parent ? parent->isRightToLeft() : QGuiApplication::isRightToLeft())
        setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    setFullText(text);
}

void NorvoElidedLabel::setFullText(const QString &text)
{
    // The text goes in before updateTip(), which compares it with its cut form.
    setText(text.simplified());
    updateTip();
}

QRect NorvoElidedLabel::textRoom() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

bool NorvoElidedLabel::isElided() const
{
    return shownText() != text();
}

QString NorvoElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, textRoom().width()));
}

QSize NorvoElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // The extra pixel keeps a short text whole at its hinted width. With an average character of 7
    // px, a long text stops at 420.
    const int width = qMin(metrics.horizontalAdvance(text()) + 1, metrics.averageCharWidth() * kElidedMostCharacters);
    return {width + 2 * margin() + margins.left() + margins.right(),
            metrics.height() + 2 * margin() + margins.top() + margins.bottom()};
}

QSize NorvoElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A text shorter than the limit asks for its own width only. With 7 px characters and a 10 px
    // ellipsis, the limit is 52.
    const int few = qMin(metrics.horizontalAdvance(text()) + 1,
                         metrics.averageCharWidth() * kElidedFewestCharacters + metrics.horizontalAdvance(QChar(0x2026)));
    return {few + 2 * margin() + margins.left() + margins.right(),
            metrics.height() + 2 * margin() + margins.top() + margins.bottom()};
}

void NorvoElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textRoom(), int(align), palette(), isEnabled(), shownText(), foregroundRole());
}

void NorvoElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateTip();
}

void NorvoElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateTip();
}

void NorvoElidedLabel::updateTip()
{
    // The tooltip is the label's own: whole text when cut, nothing when all of it shows.
    const QString tip = isElided() ? text() : QString();
    // setToolTip() sends an event on every call, so an unchanged tip is not set again.
    if (toolTip() != tip)
        setToolTip(tip);
}
