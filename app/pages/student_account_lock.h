#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

// The outcome of one tuition-lock check of a student.
struct StudentAccountLockInfo
{
    bool locked = false;
    QString phone; // the school's accounts and registration phone, possibly empty
};

// The tuition lock of a signed-in student and the links to the school's accounts office.
class StudentAccountLock
{
public:
    // The student's students document decides the lock; the profile's flag only when that document
    // cannot be read. The phone comes from the student's school. Never throws: failed reads keep
    // what is known so far (an empty phone at worst).
    static QCoro::Task<StudentAccountLockInfo> load(QVariantMap profile);

    // The click-to-chat link for the phone with a greeting; empty when the phone holds no digits.
    static QString whatsAppLink(QString phone);
    // The "tel:" link of the phone (its digits, with a leading "+" kept); empty without digits.
    static QString telLink(QString phone);

private:
    StudentAccountLock() = delete;
};
