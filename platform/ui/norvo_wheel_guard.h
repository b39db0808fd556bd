#pragma once

#include <QObject>

class QWidget;

// The mouse wheel scrolls the page, it does not change values: a drop-down, a spin box or a slider
// (scroll bars aside) takes the wheel only while it has the keyboard focus; otherwise the turn goes
// to the scroll area around it, and a value passed over while scrolling stays as it was. Such a
// control gets its focus from a click or the Tab key, never from the wheel (Qt::StrongFocus).
//
// One filter for the whole application, installed once at start-up (tests of screens install it
// in their fixture):
//
//     NorvoWheelGuard::install();
class NorvoWheelGuard : public QObject
{
public:
    static void install();

    // Another widget that uses the wheel (a map's zoom) holds it the same way: it takes a click's
    // focus, and the wheel only while it has it.
    static void requireFocus(QWidget *widget);

    // A drop-down, spin box or slider that is not a scroll bar, or a widget given to requireFocus().
    static bool guards(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
