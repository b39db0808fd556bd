/*
 * Builds a home's top bar and sets it above the home's body. Both public makers go through
 * build(), which leaves out the switch button when it gets no tooltip for it. The caller then
 * passes the returned row to layOut(), and may pass the sign-out button to signOutOnTap(). The
 * buttons and the title are made as children of the home, while the row has no owner until
 * layOut() adds it.
 */
#include "widgets/dovrane_home_bar.h"

#include "services/account_manager.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_screen_background.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QToolButton *homeBarButton(const QString &objectName, const QIcon &icon, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

DovraneHomeBar::Bar DovraneHomeBar::create(QWidget *home, const QString &title, const QString &name,
                                           const QString &switchToolTip, const QString &signOutToolTip)
{
    // The address is only read during the call, so pointing at the caller's string is enough.
    return build(home, title, name, &switchToolTip, signOutToolTip);
}

DovraneHomeBar::Bar DovraneHomeBar::createWithoutSwitch(QWidget *home, const QString &title, const QString &name,
                                                        const QString &signOutToolTip)
{
    return build(home, title, name, nullptr, signOutToolTip);
}

// A null switchToolTip means a bar without the switch button; an empty string still makes the
// button, just with an empty tooltip.
DovraneHomeBar::Bar DovraneHomeBar::build(QWidget *home, const QString &title, const QString &name,
                                          const QString *switchToolTip, const QString &signOutToolTip)
{
    // The braces set each pointer to null, which the later test of switchAccount relies on.
    Bar bar{};
    if (switchToolTip) {
        bar.switchAccount = homeBarButton(name + u"SwitchAccount"_s,
                                          home->style()->standardIcon(QStyle::SP_BrowserReload), *switchToolTip, home);
    }
    bar.signOut = homeBarButton(name + u"SignOut"_s, home->style()->standardIcon(QStyle::SP_DialogCloseButton),
                                signOutToolTip, home);
    bar.title = NorvoWidgetKit::boldLabel(title, home, 1.15);
    bar.title->setObjectName(name + u"Title"_s);
    bar.title->setAlignment(Qt::AlignCenter);
    bar.row = new QHBoxLayout;
    bar.row->setContentsMargins(16, 0, 16, 0);
    // As wide as the buttons at the end, so that the title stays centred.
    bar.row->addSpacing((switchToolTip ? 2 : 1) * bar.signOut->sizeHint().width());
    // The title's stretch takes all the width the gap and the buttons leave. If a button is 24
    // wide, the gap before the title is 48 with two buttons and 24 with one.
    bar.row->addWidget(bar.title, 1);
    if (bar.switchAccount)
        bar.row->addWidget(bar.switchAccount);
    bar.row->addWidget(bar.signOut);
    return bar;
}

void DovraneHomeBar::signOutOnTap(QWidget *home, QToolButton *signOut)
{
    // With the home as context, the connection ends when the home is destroyed, so the lambda
    // cannot run with a dangling pointer to it.
    QObject::connect(signOut, &QToolButton::clicked, home, [home, signOut] {
        // Disabled before the task starts, so a second tap cannot start another sign-out. Nothing
        // here enables it again.
        signOut->setEnabled(false);
        QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), home, [] {});
    });
}

void DovraneHomeBar::layOut(QWidget *home, QHBoxLayout *bar, QWidget *body, qreal watermarkOpacity,
                            qreal watermarkSizeFactor)
{
    // The home must not have a layout yet, as Qt does not replace an existing one.
    auto *layout = new QVBoxLayout(home);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar);
    // The stretch of 1 gives the spare height to the body's ground, and the bar keeps its own
    // height.
    layout->addWidget(new DovraneScreenBackground(body, watermarkOpacity, watermarkSizeFactor), 1);
}
