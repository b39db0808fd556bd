/*
 * Prepares the store for the transport tests that need students, and leaves nobody signed in.
 * SetUp works in the order of dependence: the contractor's uid goes into the driver's record, so
 * the contractor is created first, and the links are made last, once the students and the driver
 * exist. The resulting accounts are kept in members, so a test can sign in as one of them or
 * compare its uid.
 */
#pragma once
// A school with one driver line: the contractor c-alpha at sch1, its driver d-one (with a sign-in
// account) and the students st1 and st2 linked to that driver through the contractor's own link
// procedure, st3 on no line; st1, st2 and st3 each have their own student account. Trips are
// written straight into the stand-in's trip tables.
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"

class TransportStudentFixture : public TransportAccountsTest
{
protected:
    static inline const QString kSchool = u"sch1"_s;
    static inline const QString kDriverId = u"d-one"_s;

    void SetUp() override
    {
        // The base set-up must run before anything is created. A derived fixture with its own
        // SetUp has to call this one first for the same reason.
        TransportAccountsTest::SetUp();
        contractor = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {kSchool});
        StandIn::seedDocument(u"schools"_s, kSchool,
                              {{u"name"_s, u"مدرسة النور"_s},
                               {u"dovraneTransportComplaintsPhone"_s, u"07701112222"_s},
                               {u"dovraneInquiriesPhone"_s, u"07703334444"_s}});
        seedStudent(u"st1"_s, kSchool, u"علي"_s);
        seedStudent(u"st2"_s, kSchool, u"زينب"_s);
        seedStudent(u"st3"_s, kSchool, u"حسن"_s);
        // Created before the driver's record below, which stores this account's uid. The account
        // and the record share kDriverId, and that ties the two together.
        driver = makeAccount(u"dr_one"_s, {{u"role"_s, u"driver"_s},
                                           {u"fullName"_s, u"سائق الخط"_s},
                                           {u"driverId"_s, kDriverId},
                                           {u"contractorId"_s, u"c-alpha"_s},
                                           {u"schoolId"_s, kSchool},
                                           {u"schoolIds"_s, QJsonArray{kSchool}},
                                           {u"isActive"_s, true}});
        StandIn::seedDocument(u"transport_drivers"_s, kDriverId,
                              {{u"driverId"_s, kDriverId},
                               {u"schoolId"_s, kSchool},
                               {u"contractorId"_s, u"c-alpha"_s},
                               {u"contractorUid"_s, contractor.uid},
                               {u"fullName"_s, u"سائق الخط"_s},
                               {u"phone"_s, u"07705556666"_s},
                               {u"vehicleType"_s, u"كيا"_s},
                               {u"vehicleNumber"_s, u"12 بغداد"_s},
                               {u"uid"_s, driver.uid},
                               {u"isActive"_s, true}});
        studentOne = makeStudentAccount(u"stu_one"_s, u"st1"_s);
        studentTwo = makeStudentAccount(u"stu_two"_s, u"st2"_s);
        studentThree = makeStudentAccount(u"stu_three"_s, u"st3"_s);

        // assignStudent is called as the contractor, the owner of the line, so the links come from
        // the real procedure and not from seeded documents.
        signInAs(contractor);
        wait(TransportService::assignStudent(u"c-alpha"_s, kDriverId, kSchool, u"st1"_s));
        wait(TransportService::assignStudent(u"c-alpha"_s, kDriverId, kSchool, u"st2"_s));
        // Ends the contractor's session, so a test that forgets to sign in does not run with the
        // contractor's rights.
        wait(AuthService::signOut());
    }

    TransportAccount makeStudentAccount(const QString &username, const QString &studentId, QJsonObject extra = {})
    {
        QJsonObject profile{{u"role"_s, u"student"_s},
                            {u"fullName"_s, u"طالب "_s + studentId},
                            {u"studentId"_s, studentId},
                            {u"schoolId"_s, kSchool},
                            {u"isActive"_s, true}};
        // Fields in extra are inserted last and replace the defaults of the same name.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            profile.insert(it.key(), it.value());
        return makeAccount(username, profile);
    }

    // These accounts are filled anew by SetUp for each test and are empty before it has run.
    TransportAccount contractor;
    TransportAccount driver;
    TransportAccount studentOne;
    TransportAccount studentTwo;
    TransportAccount studentThree;
};
