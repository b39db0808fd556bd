/*
 * Appends a cancel and save row to a dialog that is already laid out; cancel is wired here, while
 * saving is left to the caller.
 */
#include "widgets/dovrane_student_editor_buttons.h"

#include "dovrane_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QPushButton *DovraneStudentEditorButtons::add(QDialog *dialog, const QString &namePrefix)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(namePrefix + u"Cancel"_s);
    DovraneTheme::setVariant(cancel, u"outlined"_s);
    auto *save = new QPushButton(u"حفظ"_s, dialog);
    save->setObjectName(namePrefix + u"Save"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    for (QPushButton *button : {cancel, save}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field
        // would then press one.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    // The dialog must already have a QVBoxLayout as its layout: the cast is not checked.
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return save;
}
