#include "norvo_elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// The widest the label asks to be: a longer text is cut, whatever room a layout could give it.
constexpr int kElidedMostCharacters = 60;
// The narrowest: a few letters and the ellipsis.
constexpr int kElidedFewestCharacters = 6;

} // namespace

NorvoElidedLabel::NorvoElidedLabel(QString text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (parent ? parent->isRightToLeft() : QGuiApplication::isRightToLeft())
        setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    setFullText(std::move(text));
}

void NorvoElidedLabel::setFullText(QString text)
{
    // One line: breaks a pasted text may hold become spaces.
    m_fullText = text.simplified();
    if (testAttribute(Qt::WA_Resized) || isVisible())
        elide();
    else
        QLabel::setText(m_fullText); // cut once a layout gives it its room
    updateGeometry();
}

QSize NorvoElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int most = metrics.averageCharWidth() * kElidedMostCharacters;
    const QMargins margins = contentsMargins();
    const int width = qMin(metrics.horizontalAdvance(m_fullText), most) + 2 * margin() + margins.left() +
                      margins.right() + 2;
    return {width, metrics.height() + 2 * margin() + margins.top() + margins.bottom()};
}

QSize NorvoElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    const int few = qMin(metrics.horizontalAdvance(m_fullText),
                         metrics.averageCharWidth() * kElidedFewestCharacters + metrics.horizontalAdvance(QChar(0x2026)));
    const QMargins margins = contentsMargins();
    return {few + 2 * margin() + margins.left() + margins.right() + 2,
            metrics.height() + 2 * margin() + margins.top() + margins.bottom()};
}

void NorvoElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void NorvoElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void NorvoElidedLabel::elide()
{
    const int room = contentsRect().width() - 2 * margin() - 2;
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, room));
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
