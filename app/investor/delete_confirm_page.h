#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

// A full-screen question before a payroll record is deleted: the title in the bar, a warning and
// the message, then "تأكيد الحذف" (closes with true) above "إلغاء" (closes with false). The back
// action closes it with no value.
class _DeleteConfirmPage : public QWidget
{
    Q_OBJECT
public:
    _DeleteConfirmPage(QString title, QString message, QWidget *parent = nullptr);

    // Pushes the page over the context's navigator; true only when "تأكيد الحذف" closed it.
    static QCoro::Task<bool> ask(QWidget *context, QString title, QString message);
};
