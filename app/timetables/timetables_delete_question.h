#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The question before a timetable record is deleted: "إلغاء" and a trash "حذف", named after `name`
// ("<name>DeleteDialog", "<name>DeleteCancel", "<name>DeleteConfirm").
class TimetablesDeleteQuestion
{
public:
    // True only when "حذف" answered it.
    static QCoro::Task<bool> ask(QWidget *context, QString title, QString text, QString name);
    // Deletes one stored record once the question was answered; the error's text for the screen's
    // bar, empty when it is gone.
    static QCoro::Task<QString> removeRecord(QString collection, QString id);

private:
    TimetablesDeleteQuestion() = delete;
};
