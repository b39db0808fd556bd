#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The body of a committee request dialog: a column of fields that scrolls, so that it fits a
// laptop's screen, over "إلغاء" and the main action at the end of the row.
class CommitteeRequestDialogForm
{
public:
    struct Actions
    {
        QPushButton *cancel;
        QPushButton *main;
    };

    // For a dialog made by NorvoDialogs::create: fill column() and then call finish().
    explicit CommitteeRequestDialogForm(QDialog *dialog);

    QWidget *form() const { return m_form; }
    QVBoxLayout *column() const { return m_column; }

    // Puts the form in its scroll area, at least minimum.width() wide and first as tall as the form
    // up to minimum.height(), then the actions; the dialog is made as wide as that.
    Actions finish(QSize minimum, const QString &cancelName, const QIcon &mainIcon, const QString &mainText,
                   const QString &mainName);

private:
    QDialog *const m_dialog;
    QWidget *const m_form;
    QVBoxLayout *const m_column;
};
