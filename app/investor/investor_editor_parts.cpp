/*
 * Builds the label row and save button of an editor form and switches the button between ready and
 * saving; the ring returned through the out pointer must be kept, as setSaving needs it together
 * with the button.
 */
#include "investor/investor_editor_parts.h"

#include "dovrane_theme.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

QWidget *InvestorEditorParts::fieldLabel(const QIcon &icon, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(NorvoWidgetKit::iconLabel(icon, 20, row));
    // The stretch gives the text all the spare width, so the icon stays beside it.
    layout->addWidget(NorvoWidgetKit::fieldLabel(text, buddy, row), 1);
    return row;
}

QPushButton *InvestorEditorParts::saveButton(const QString &name, QWidget *parent, DovraneBusyRing **busy)
{
    // The icon comes from the parent's style, so parent must not be null.
    auto *save = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ"_s, parent);
    save->setObjectName(name + u"Save"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    save->setMinimumHeight(44);
    *busy = DovraneBusyRing::atStartOf(save, name + u"Saving"_s);
    return save;
}

void InvestorEditorParts::setSaving(QPushButton *save, DovraneBusyRing *busy, bool saving)
{
    save->setEnabled(!saving);
    // The icon is fetched from the style again afterwards, so no earlier state has to be
    // remembered.
    save->setIcon(saving ? QIcon() : save->style()->standardIcon(QStyle::SP_DialogSaveButton));
    busy->setRunning(saving);
}
