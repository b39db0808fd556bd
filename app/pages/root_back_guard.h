#pragma once

#include "ui/norvo_navigator.h"

// Wraps a role's home: the back action never pops it; it asks whether to leave the application.
class RootBackGuard : public NorvoPopScope
{
    Q_OBJECT
public:
    explicit RootBackGuard(QWidget *home, QWidget *parent = nullptr);

private:
    void askToLeave();
    bool m_asking = false;
};
