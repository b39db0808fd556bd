#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The committee's answer to a teacher's plan edit (unlock) request, sent through the service; a
// refusal is told in a bar on the screen that asked, as the prefix and the error's text.
class CommitteeEditRequestDecision
{
public:
    // Whether the answer was recorded; false as well once the screen has gone (nothing is told then).
    static QCoro::Task<bool> record(QWidget *screen, bool approve, QString editRequestId, QString note,
                                    QString failurePrefix);

private:
    CommitteeEditRequestDecision() = delete;
};
