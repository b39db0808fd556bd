/*
 * Takes the page over: after open the caller must not rely on it, as it may be deleted.
 */
#include "widgets/dovrane_navigator_push.h"

#include "ui/norvo_navigator.h"

void DovraneNavigatorPush::open(const QWidget *from, QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(from))
        navigator->push(page);
    else
        delete page;
}
