#pragma once

class QWidget;

// Opening a screen from another one.
class DovraneNavigatorPush
{
public:
    // Pushes the page on the navigator that holds `from` (the app's one otherwise); with no
    // navigator at all the page has nowhere to go and is deleted.
    static void open(const QWidget *from, QWidget *page);

private:
    DovraneNavigatorPush() = delete;
};
