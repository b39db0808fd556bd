/*
 * Makes one button for each target, in list order, and enters it both in the exclusive group under
 * the target's id and in the row with an equal share of the width.
 */
#include "widgets/dovrane_notice_target_switch.h"

#include "dovrane_theme.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

DovraneNoticeTargetSwitch::DovraneNoticeTargetSwitch(const QList<Target> &targets, int checkedId, QWidget *host,
                                                     QObject *owner)
    : QButtonGroup(owner), m_row(new QHBoxLayout)
{
    m_row->setSpacing(0);
    setExclusive(true);
    for (const Target &target : targets) {
        auto *button = new QPushButton(target.icon, target.text, host);
        button->setObjectName(target.objectName);
        button->setCheckable(true);
        // checkedId must be the id of one of the targets, otherwise no button starts checked.
        button->setChecked(target.id == checkedId);
        DovraneTheme::setVariant(button, u"outlined"_s);
        addButton(button, target.id);
        m_row->addWidget(button, 1);
    }
}
