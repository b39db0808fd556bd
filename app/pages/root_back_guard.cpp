/*
 * Turns a back action on a home screen into a question about leaving the application. A refused
 * pop opens the dialog, and only a yes closes the application. A flag spans the time from the
 * question to the answer, so repeated back actions do not stack dialogs.
 */
#include "pages/root_back_guard.h"

#include "ui/norvo_dialogs.h"
#include "ui/norvo_ui.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

using namespace Qt::StringLiterals;

RootBackGuard::RootBackGuard(QWidget *home, QWidget *parent)
    : NorvoPopScope(home, false, parent)
{
    setObjectName(u"rootBackGuard"_s);
    connect(this, &NorvoPopScope::popAttempted, this, [this](bool didPop) {
        if (!didPop)
            askToLeave();
    });
}

void RootBackGuard::askToLeave()
{
    if (m_asking)
        return; // one dialog at a time
    m_asking = true;
    QCoro::connect(NorvoDialogs::confirm(this, u"الخروج من الدوفران"_s, u"هل أنت متأكد من الخروج من التطبيق؟"_s,
                                         u"نعم، خروج"_s, u"البقاء"_s,
                                         QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton),
                                         u"exitDialog"_s),
                   this, [this](bool leave) {
                       // Cleared for both answers, or staying once would silence later back
                       // actions.
                       m_asking = false;
                       if (leave)
                           NorvoUi::closeApplication();
                   });
}
