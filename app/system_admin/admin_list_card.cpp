/*
 * Builds one list card as a white rounded frame holding a horizontal row, and hands out plain
 * pointers to both. create() has to come first; the add functions then append to the row it made,
 * so the order of calls is the order on screen. The texts take the row's stretch, which pushes
 * buttons added after them to the far end.
 */
#include "system_admin/admin_list_card.h"

#include "dovrane_theme.h"
#include "ui/norvo_widget_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

AdminListCard AdminListCard::create(const QString &objectName, QWidget *host, QMargins margins)
{
    AdminListCard card;
    card.frame = new QFrame(host);
    card.frame->setObjectName(objectName);
    // The leading dot limits the style to plain QFrame objects. Without it the labels inside,
    // which derive from QFrame, would get the border too.
    card.frame->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 18px; }"_s);
    card.row = new QHBoxLayout(card.frame);
    card.row->setContentsMargins(margins);
    card.row->setSpacing(12);
    return card;
}

QVBoxLayout *AdminListCard::addTexts(QWidget *icon, const QString &title, const QString &titleName,
                                     Qt::Alignment iconAlignment, int spacing) const
{
    row->addWidget(icon, 0, iconAlignment);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    QLabel *heading = NorvoWidgetKit::boldLabel(title, frame, 1.05);
    heading->setObjectName(titleName);
    texts->addWidget(heading);
    row->addLayout(texts, 1);
    return texts;
}

QPushButton *AdminListCard::addButton(const QIcon &icon, const QString &text, const QString &objectName) const
{
    auto *button = new QPushButton(icon, text, frame);
    button->setObjectName(objectName);
    DovraneTheme::setVariant(button, u"outlined"_s);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QMenu *AdminListCard::addMenuButton(const QString &objectName) const
{
    auto *button = new QToolButton(frame);
    button->setObjectName(objectName);
    button->setText(u"⋮"_s);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent.
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    row->addWidget(button, 0, Qt::AlignTop);
    return menu;
}
