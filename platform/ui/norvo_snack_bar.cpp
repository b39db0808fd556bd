/*
 * Shows one short message over the bottom of a window and takes it away after a time. A window
 * holds at most one bar, found again by its object name among the direct children, so a later
 * message reuses the widget instead of stacking another. show() finds the window, sets tone and
 * text, places the bar and starts a timer; showError() goes through show() and then turns the bar
 * red. The bar also filters its window's events, so that it is placed again on a resize.
 */
#include "norvo_snack_bar.h"

#include "norvo_navigator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxWidth = 600;
constexpr int sideMargin = 24;
constexpr int bottomMargin = 24;

QWidget *snackBarWindowOf(QWidget *context)
{
    // Without a context the message goes to the window of the application's navigator; with
    // neither, the result is null and show() only logs the text.
    if (!context) {
        if (auto *navigator = NorvoAppNavigator::key().data())
            context = navigator;
    }
    return context ? context->window() : nullptr;
}

// In a dialog the bar sits above its bottom row of buttons, which stay in reach: the top of the
// highest button in the dialog's lower part, or none.
std::optional<int> snackBarButtonsTop(const QWidget *window)
{
    if (!qobject_cast<const QDialog *>(window))
        return std::nullopt;
    std::optional<int> top;
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // findChildren() also descends into child windows, whose buttons say nothing about this
        // dialog's bottom row. isVisibleTo() leaves out buttons hidden inside the dialog, yet
        // counts the others before the dialog itself is on screen.
        if (!button->isVisibleTo(window) || button->window() != window)
            continue;
        const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
        // In a dialog 400 high the limit is 300: a button at y 270 and 30 high has its bottom at
        // 299 and is passed over.
        if (at.bottom() < window->height() * 3 / 4)
            continue;
        top = top ? qMin(*top, at.top()) : at.top();
    }
    return top;
}

NorvoSnackBar *barOf(QWidget *window)
{
    return window ? window->findChild<NorvoSnackBar *>(u"norvoSnackBar"_s, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

NorvoSnackBar::NorvoSnackBar(QWidget *window) : QWidget(window)
{
    setObjectName(u"norvoSnackBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    setLayoutDirection(Qt::RightToLeft);
    setTone(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label = new QLabel(this);
    m_label->setObjectName(u"norvoSnackBarText"_s);
    m_label->setTextFormat(Qt::PlainText); // messages carry outside text (server errors, names)
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(m_label);

    window->installEventFilter(this);
    hide();
}

NorvoSnackBar *NorvoSnackBar::showError(QWidget *context, const QString &text, int durationMs)
{
    NorvoSnackBar *bar = show(context, text, durationMs);
    // The red must come after show(), which sets the normal tone for every message.
    if (bar)
        bar->setTone(true);
    return bar;
}

void NorvoSnackBar::setTone(bool error)
{
    const QString tone = error ? u"error"_s : u"normal"_s;
    // Spares a new style sheet when the tone stays. On the first call the property is still unset,
    // so the sheet is applied.
    if (property("tone").toString() == tone)
        return;
    setProperty("tone", tone);
    setStyleSheet(u"NorvoSnackBar { background-color: %1; border-radius: 8px; }"
                  "QLabel { color: white; background: transparent; }"_s.arg(error ? u"#C62828"_s : u"#323232"_s));
}

NorvoSnackBar *NorvoSnackBar::show(QWidget *context, const QString &text, int durationMs)
{
    QWidget *window = snackBarWindowOf(context);
    if (!window) {
        qDebug().noquote() << "NorvoSnackBar:" << "no window for the message" << text;
        return nullptr;
    }
    NorvoSnackBar *bar = barOf(window);
    if (!bar)
        bar = new NorvoSnackBar(window);

    bar->setTone(false);
    bar->m_label->setText(text);
    // Each message takes a new number, and its timer hides the bar only if that number is still
    // current. With 4 s messages at 0 s and 3 s, the first timer finds 2 instead of its 1 and the
    // bar stays until 7 s.
    const int generation = ++bar->m_generation;
    bar->place();
    bar->QWidget::show();
    bar->raise();

    QPointer<NorvoSnackBar> guard(bar);
    QTimer::singleShot(qMax(0, durationMs), bar, [guard, generation] {
        if (guard && guard->m_generation == generation)
            guard->hide();
    });
    return bar;
}

NorvoSnackBar *NorvoSnackBar::current(QWidget *context)
{
    NorvoSnackBar *bar = barOf(snackBarWindowOf(context));
    // isHidden() asks about the bar alone, so a bar in a window that is itself not on screen still
    // counts as shown.
    return bar && !bar->isHidden() ? bar : nullptr;
}

QString NorvoSnackBar::currentText(QWidget *context)
{
    NorvoSnackBar *bar = current(context);
    return bar ? bar->text() : QString();
}

QString NorvoSnackBar::text() const
{
    return m_label->text();
}

bool NorvoSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QWidget::eventFilter(watched, event);
}

void NorvoSnackBar::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int width = qMax(0, qMin(maxWidth, window->width() - 2 * sideMargin));
    int height = heightForWidth(width);
    if (height < 0)
        height = sizeHint().height();
    int bottom = window->height() - bottomMargin;
    // In a dialog 400 high the bottom starts at 376; with the highest button at 350 it moves up to
    // 342. The bound by the bar's own height keeps its top edge from going above the window.
    if (const std::optional<int> buttons = snackBarButtonsTop(window))
        bottom = qMax(height, qMin(bottom, *buttons - 8));
    setGeometry((window->width() - width) / 2, bottom - height, width, height);
}
