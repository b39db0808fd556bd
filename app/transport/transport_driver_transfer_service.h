#pragma once

#include <QCoroTask>
#include <QString>

// Moves every student of one driver to another driver of the same contractor, then removes the
// first driver; the number of students moved (0 for an answer of another shape).
class TransportDriverTransferService
{
public:
    static QCoro::Task<int> transferStudentsThenDeleteDriver(QString contractorId, QString schoolId,
                                                             QString sourceDriverId, QString targetDriverId);

private:
    TransportDriverTransferService() = delete;
};
