/*
 * Adds a labelled, right-to-left dropdown to a form's column and returns it empty for the caller
 * to fill.
 */
#include "widgets/dovrane_labelled_choice.h"

#include "ui/norvo_widget_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

QComboBox *DovraneLabelledChoice::add(const QString &title, const QString &objectName, QWidget *parent,
                                      QVBoxLayout *column)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    // Shown only while no entry is selected.
    box->setPlaceholderText(title);
    box->setAccessibleName(title);
    box->setLayoutDirection(Qt::RightToLeft);
    // The box is made first because the label needs it, yet the label goes above it.
    column->addWidget(NorvoWidgetKit::fieldLabel(title, box, parent));
    column->addWidget(box);
    return box;
}
