/*
 * Builds a dialog's body in two stages. The constructor makes a loose form with an empty column,
 * the caller fills that column, and finish() then moves the form into a scroll area and adds the
 * button row to the dialog's own layout. The fields have to be in place before finish(), because
 * the heights and widths it sets are measured at that moment.
 */
#include "widgets/committee_request_dialog_form.h"

#include "dovrane_theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

CommitteeRequestDialogForm::CommitteeRequestDialogForm(QDialog *dialog)
    : m_dialog(dialog), m_form(new QWidget), m_column(new QVBoxLayout(m_form))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
}

CommitteeRequestDialogForm::Actions CommitteeRequestDialogForm::finish(QSize minimum, const QString &cancelName,
                                                                       const QIcon &mainIcon, const QString &mainText,
                                                                       const QString &mainName)
{
    // The cast is unchecked: the dialog must already have a QVBoxLayout as its top layout.
    auto *layout = static_cast<QVBoxLayout *>(m_dialog->layout());
    auto *scroll = new QScrollArea(m_dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_form);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(minimum.width());
    // The 8 extra pixels leave slack around a short form. With a minimum height of 420, a form
    // that asks for 300 gets 308, while one that asks for 600 gets 420 and scrolls.
    scroll->setMinimumHeight(std::min(minimum.height(), m_form->sizeHint().height() + 8));
    layout->addWidget(scroll, 1);

    auto *cancel = new QPushButton(u"إلغاء"_s, m_dialog);
    cancel->setObjectName(cancelName);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *main = new QPushButton(mainIcon, mainText, m_dialog);
    main->setObjectName(mainName);
    DovraneTheme::setVariant(main, u"filled"_s);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(main);
    layout->addLayout(actions);
    // The dialog's own minimum width is fixed; the form's is wider.
    m_dialog->setMinimumWidth(layout->minimumSize().width());
    return {cancel, main};
}
