/*
 * Keeps a turn of the wheel from reaching a value control that lacks the focus. The filter sits on
 * the application object and so sees events before their receivers do. It acts at two moments,
 * both decided by guards(): at polish it takes wheel focus away from the control, and at a wheel
 * event it sends a copy to the nearest scroll area and consumes the original.
 */
#include "norvo_wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

void NorvoWheelGuard::install()
{
    static NorvoWheelGuard *installed = nullptr;
    // Needs the application object. A call before it exists does nothing and leaves a later call
    // free to install the filter.
    if (installed || !qApp)
        return;
    installed = new NorvoWheelGuard(qApp);
    qApp->installEventFilter(installed);
}

namespace {

constexpr char wheelNeedsFocus[] = "norvoWheelNeedsFocus";

} // namespace

void NorvoWheelGuard::requireFocus(QWidget *widget)
{
    widget->setProperty(wheelNeedsFocus, true);
    widget->setFocusPolicy(Qt::ClickFocus);
}

bool NorvoWheelGuard::guards(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->property(wheelNeedsFocus).toBool())
        return true;
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

bool NorvoWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        auto *widget = static_cast<QWidget *>(watched);
        // The whole mask is compared, because WheelFocus contains the bits for Tab and click: a
        // control with only one of those keeps its policy. Polish comes after construction, so the
        // constructor's policy is already in place.
        if (watched->isWidgetType() && guards(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *control = static_cast<QWidget *>(watched);
    if (!guards(control) || control->hasFocus())
        return false;

    auto *wheel = static_cast<QWheelEvent *>(event);
    QAbstractScrollArea *area = nullptr;
    for (QWidget *up = control->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(up);
    // Without an enabled scroll area around it the turn is dropped, and the control's value still
    // stays.
    if (area && area->isEnabled()) {
        QWidget *viewport = area->viewport();
        // The copy needs its position in the viewport's coordinates. It passes through this filter
        // too and goes on, since a plain viewport is not guarded.
        QWheelEvent turned(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &turned);
    }
    // Taken here, so Qt hands it to no other widget on the way up.
    wheel->accept();
    return true;
}
