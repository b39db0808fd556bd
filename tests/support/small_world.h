#pragma once

// A small world of two schools with every role: each role a real sign-in account with its users
// profile, signed in over the auth surface, beside the records its screens and rules name (grades,
// sections, students with fees and a guardian, a transport contractor with a driver and a ride).
// Built after the stand-in's reset, so build it in SetUp.
#include "standin.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class SmallWorld
{
public:
    enum class School { A, B };
    enum class Role {
        Admin,      // superAdmin, of no school (one in the world: Account(Admin, B) is the same)
        Manager,    // manager
        Teacher,    // teacher with an assignment in the school's section
        Student,    // student, its profile naming its student record, which names it back
        Committee,  // examCommittee
        Accounts,   // investor (the accounts department)
        Founder,    // investor with the founder mark
        Supervisor, // monitor following the school's accounts department
        Reception,  // monitor of the inquiry kind
        Contractor, // transport contractor, its record naming its account
        Driver,     // driver of the contractor, its record naming its account
    };

    struct Account
    {
        Role role = Role::Admin;
        School school = School::A;
        QString uid;
        QString username;
        QString email;
        QString password;
        mutable QByteArray token; // the access token of its sign-in, made at the first ask
        QJsonObject profile; // the users record as seeded
    };

    // Seeds the world; each account signs in when its token is first asked for (the auth surface
    // counts sign-ins per address).
    static SmallWorld build();

    static QList<Role> roles();
    static QString roleName(Role role); // for messages: "teacher", "reception", ...

    const Account &account(Role role, School school = School::A) const;
    QByteArray token(Role role, School school = School::A) const { return account(role, school).token; }

    static QString schoolId(School school) { return school == School::A ? QStringLiteral("world-a") : QStringLiteral("world-b"); }
    static QString gradeId(School school) { return schoolId(school) + QStringLiteral("-g1"); }
    static QString sectionId(School school) { return schoolId(school) + QStringLiteral("-s1"); }
    // The student with the sign-in account, and a classmate without one.
    static QString studentId(School school) { return schoolId(school) + QStringLiteral("-st1"); }
    static QString classmateId(School school) { return schoolId(school) + QStringLiteral("-st2"); }
    static QString contractorId(School school) { return schoolId(school) + QStringLiteral("-c1"); }
    static QString driverId(School school) { return schoolId(school) + QStringLiteral("-d1"); }
    static School other(School school) { return school == School::A ? School::B : School::A; }

private:
    QList<Account> m_accounts;
};
