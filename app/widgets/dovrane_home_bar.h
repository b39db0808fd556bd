#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

// The app bar of a role's home: its title (`<name>Title`, bold, centred) between the buttons that
// switch the device's accounts (`<name>SwitchAccount`) and sign out (`<name>SignOut`), or only the
// sign-out button for a home that switches accounts elsewhere. Each home connects its buttons itself.
class DovraneHomeBar
{
public:
    struct Bar
    {
        QHBoxLayout *row;
        QLabel *title;
        QToolButton *switchAccount; // nullptr in a bar without it
        QToolButton *signOut;
    };
    static Bar create(QWidget *home, const QString &title, const QString &name, const QString &switchToolTip,
                      const QString &signOutToolTip);
    static Bar createWithoutSwitch(QWidget *home, const QString &title, const QString &name,
                                   const QString &signOutToolTip);

    // A tap signs out at once: the button goes inactive, the saved account goes first and the gate
    // replaces the home once the session has ended.
    static void signOutOnTap(QWidget *home, QToolButton *signOut);

    // The home's column: the bar on top and the body on the page ground below it.
    static void layOut(QWidget *home, QHBoxLayout *bar, QWidget *body, qreal watermarkOpacity,
                       qreal watermarkSizeFactor);

private:
    static Bar build(QWidget *home, const QString &title, const QString &name, const QString *switchToolTip,
                     const QString &signOutToolTip);

    DovraneHomeBar() = delete;
};
