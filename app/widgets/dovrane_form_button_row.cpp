/*
 * Builds the closing line of a form dialog: both buttons are made as the dialog's children,
 * styled, then put in a row that the caller still has to add to a layout.
 */
#include "widgets/dovrane_form_button_row.h"

#include "dovrane_theme.h"

#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

DovraneFormButtonRow DovraneFormButtonRow::create(QWidget *dialog, const QString &confirmText,
                                                  const QString &confirmName, const QString &cancelName)
{
    DovraneFormButtonRow buttons;
    buttons.row = new QHBoxLayout;
    // The stretch comes first, so it takes the spare width and pushes both buttons to the end
    // side.
    buttons.row->addStretch(1);
    buttons.cancel = new QPushButton(u"إلغاء"_s, dialog);
    buttons.cancel->setObjectName(cancelName);
    DovraneTheme::setVariant(buttons.cancel, u"text"_s);
    buttons.confirm = new QPushButton(confirmText, dialog);
    buttons.confirm->setObjectName(confirmName);
    DovraneTheme::setVariant(buttons.confirm, u"filled"_s);
    for (QPushButton *button : {buttons.cancel, buttons.confirm}) {
        // Both flags are needed: a push button in a dialog is auto-default from the start, and the
        // dialog could still pick it for Enter if only the default flag were cleared.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons.row->addWidget(button);
    }
    return buttons;
}
