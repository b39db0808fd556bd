#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

// A form dialog's buttons at the end side: "إلغاء" (a text button) and the filled confirming one.
// Neither is a default button, so Enter stays with the form's fields.
struct DovraneFormButtonRow
{
    QHBoxLayout *row = nullptr;
    QPushButton *confirm = nullptr;
    QPushButton *cancel = nullptr;

    static DovraneFormButtonRow create(QWidget *dialog, const QString &confirmText, const QString &confirmName,
                                       const QString &cancelName);
};
