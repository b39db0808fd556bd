/*
 * Waits for a dialog's write and folds its outcome into one answer: true when the dialog may be
 * closed, false when it shows the error or is already gone.
 */
#include "accounting/dialog_write.h"

#include "ui/norvo_widget_kit.h"

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

QCoro::Task<bool> DialogWrite::await(QPointer<QDialog> dialog, QCoro::Task<QString> write, QLabel *error,
                                     QPushButton *confirm, QString failurePhrase, QString logName, QString what)
{
    QString failure;
    try {
        co_await std::move(write);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The dialog may have been closed during the wait; error and confirm are plain pointers, so
    // they are touched only past this check.
    if (!dialog)
        co_return false;
    if (failure.isEmpty())
        co_return true;
    qDebug().noquote() << logName << what + u" failed: "_s + failure;
    error->setText(failurePhrase + u": "_s + failure);
    error->show();
    confirm->setEnabled(true);
    co_return false;
}
