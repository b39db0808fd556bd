/*
 * Carries a section name from a text box through a save that a derived form performs. The derived
 * form has to call addNameField before beginSave, which reads the box, then do its own writing and
 * hand the outcome to finishSave. m_saving is set between those last two calls, and updateState
 * lets the derived form show it.
 */
#include "school/section_name_form.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SectionNameForm::SectionNameForm(QWidget *parent) : QWidget(parent) {}

SectionNameForm::~SectionNameForm() = default;

void SectionNameForm::addNameField(QWidget *form, QVBoxLayout *column, const QString &objectName,
                                   const QString &saveName, const QString &text)
{
    auto *label = new QLabel(u"اسم الشعبة"_s, form);
    m_name = new QLineEdit(text, form);
    m_name->setObjectName(objectName);
    NorvoWidgetKit::setUpTextBox(m_name);
    m_name->setPlaceholderText(u"مثال: أ أو ب أو ج"_s);
    m_name->addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::LeadingPosition);
    label->setBuddy(m_name);
    // The button gets no text here; that is left to the derived form.
    m_save = new QPushButton(form);
    m_save->setObjectName(saveName);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    column->addWidget(label);
    column->addWidget(m_name);
    column->addWidget(m_save);
}

QString SectionNameForm::beginSave()
{
    const QString name = m_name->text().trimmed();
    // Text of spaces only trims to empty and is refused too. m_saving stays untouched, so the
    // caller must stop on an empty result and not call finishSave.
    if (name.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب اسم الشعبة أولاً"_s);
        emit saveFinished(false);
        return name;
    }
    m_name->clearFocus();
    m_saving = true;
    updateState();
    return name;
}

void SectionNameForm::finishSave(const QString &failure, const QString &doneText)
{
    m_saving = false;
    if (!failure.isEmpty()) {
        updateState();
        NorvoSnackBar::show(this, failure);
        emit saveFinished(false);
        return;
    }
    NorvoSnackBar::show(this, doneText);
    // Emitted before popPage, while the form is still on its navigator.
    emit saveFinished(true);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this);
}
