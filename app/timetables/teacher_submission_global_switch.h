#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// A flip of the school's general sending switch from a screen: the write, then the screen's own
// word for opened or closed, or "تعذر تغيير حالة الإرسال: " and the reason.
class TeacherSubmissionGlobalSwitch
{
public:
    // Nothing is shown once host is gone.
    static QCoro::Task<> set(QWidget *host, bool enabled, QString schoolId, QString openedText, QString closedText);

private:
    TeacherSubmissionGlobalSwitch() = delete;
};
