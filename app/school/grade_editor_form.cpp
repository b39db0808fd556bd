/*
 * Supplies the parts of the grade and subject forms as static functions without state. A page
 * first creates its cards, fields and button, which have no parent yet, and then passes them to
 * assemble(), which lays them out and takes them in. For a save it calls beginSave(), shows the
 * busy button with showSaving(), does its own writing and ends with finishSave().
 */
#include "school/grade_editor_form.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

using namespace Qt::StringLiterals;

void GradeEditorForm::assemble(QWidget *page, const QString &title, const QString &name, const QList<QWidget *> &items)
{
    page->setObjectName(name);
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(page, title, name);

    auto *form = new QWidget(page);
    // With the 1:100:1 stretches below, the form takes nearly all of a narrow window; past 560
    // pixels the extra width goes to the two sides.
    form->setMaximumWidth(560);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (QWidget *item : items) {
        // Gives the parentless item an owner, so it is deleted together with the page.
        item->setParent(form);
        column->addWidget(item);
    }
    column->addStretch(1);

    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(form, 100);
    centre->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addLayout(bar);
    layout->addSpacing(8);
    layout->addLayout(centre, 1);
}

QWidget *GradeEditorForm::infoCard(const QString &title, const QString &subtitle, QLabel **subtitleLabel)
{
    auto *card = new QWidget;
    card->setObjectName(u"gradeFormCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule names the card's object name, so the labels inside do not get the background and
    // the rounded corners as well.
    card->setStyleSheet(u"#gradeFormCard { background: #EEF4FB; border-radius: 18px; }"_s);
    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(u"gradeFormCardTitle"_s);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto *subtitleText = new QLabel(subtitle, card);
    subtitleText->setObjectName(u"gradeFormCardSubtitle"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(titleLabel);
    column->addWidget(subtitleText);
    if (subtitleLabel)
        *subtitleLabel = subtitleText;
    return card;
}

// edit is written without a check and must not be null. The returned box owns the line edit, so
// the caller's pointer is valid only as long as the box.
QWidget *GradeEditorForm::field(const QString &label, const QString &hint, const QString &objectName, QLineEdit **edit)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(label, box));
    auto *line = new QLineEdit(box);
    line->setObjectName(objectName);
    line->setPlaceholderText(hint);
    NorvoWidgetKit::setUpTextBox(line);
    column->addWidget(line);
    *edit = line;
    return box;
}

QPushButton *GradeEditorForm::saveButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setIcon(button->style()->standardIcon(QStyle::SP_DialogSaveButton));
    DovraneTheme::setVariant(button, u"filled"_s);
    return button;
}

// Sets enabled state, text and icon together; idleText has to be the text the button was created
// with for it to look unchanged after a failed save.
void GradeEditorForm::showSaving(QPushButton *button, bool saving, const QString &idleText)
{
    button->setEnabled(!saving);
    button->setText(saving ? u"جاري الحفظ..."_s : idleText);
    button->setIcon(saving ? QIcon() : button->style()->standardIcon(QStyle::SP_DialogSaveButton));
}

// Tests the text as it is, so callers trim it first; a text of spaces alone would pass.
bool GradeEditorForm::beginSave(QWidget *page, const QString &text, const QString &emptyMessage)
{
    if (text.isEmpty()) {
        NorvoSnackBar::show(page, emptyMessage);
        return false;
    }
    if (QWidget *focused = page->focusWidget())
        focused->clearFocus();
    return true;
}

// The result tells the caller whether to make the form usable again: false means the page stays
// open with what was typed.
bool GradeEditorForm::finishSave(QWidget *page, const QString &failure, const QString &doneText)
{
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(page, failure);
        return false;
    }
    // Shown before the page is popped, while the page is still in place to show it on.
    NorvoSnackBar::show(page, doneText);
    if (NorvoNavigator *navigator = NorvoNavigator::of(page))
        navigator->popPage(page, true);
    return true;
}

QString GradeEditorForm::errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
