#pragma once

#include <QString>

class QDialog;
class QPushButton;

// The end of a small editor dialog over a student's record: "إلغاء" (outlined, rejects) and
// "حفظ" (filled) at the far end of a row added to the dialog's column. Neither takes Enter.
class DovraneStudentEditorButtons
{
public:
    // Objects `<namePrefix>Cancel` and `<namePrefix>Save`; the save button is handed back unconnected.
    static QPushButton *add(QDialog *dialog, const QString &namePrefix);

private:
    DovraneStudentEditorButtons() = delete;
};
