#pragma once

#include <QCoroTask>
#include <QString>

// A school manager hides a student: the record keeps everything (its tuition among it) and the
// grade and section it stood in, and every sign-in account of the student stops working. The
// student and its accounts are written in one batch, so a failure leaves all of them as they were.
class StudentSoftDeleteService
{
public:
    // Fails with "سجل الطالب غير موجود" when the student's record is gone.
    static QCoro::Task<> softDelete(QString studentId);

private:
    StudentSoftDeleteService() = delete;
};
