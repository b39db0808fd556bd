#include "system_admin/admin_list_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

AdminListCard AdminListCard::create(const QString &objectName, QWidget *host, QMargins margins)
{
    AdminListCard card;
    card.frame = new QFrame(host);
    card.frame->setObjectName(objectName);
    card.frame->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 18px; }"_s);
    card.row = new QHBoxLayout(card.frame);
    card.row->setContentsMargins(margins);
    card.row->setSpacing(12);
    return card;
}

QMenu *AdminListCard::addMenuButton(const QString &objectName) const
{
    auto *button = new QToolButton(frame);
    button->setObjectName(objectName);
    button->setText(u"⋮"_s);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    row->addWidget(button, 0, Qt::AlignTop);
    return menu;
}
