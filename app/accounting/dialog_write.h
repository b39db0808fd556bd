#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;

// The write behind a form dialog of the ledger screens (its id is not needed). The dialog keeps what was typed until the
// write has gone through: a failure shows "<failurePhrase>: <error>" in its error line and lets
// confirm take a tap again.
class DialogWrite
{
public:
    // True once the write has gone through while the dialog is still open; the caller closes it.
    static QCoro::Task<bool> await(QPointer<QDialog> dialog, QCoro::Task<QString> write, QLabel *error, QPushButton *confirm,
                                   QString failurePhrase, QString logName, QString what);

private:
    DialogWrite() = delete;
};
