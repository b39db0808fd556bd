#include "small_world.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Role = SmallWorld::Role;
using School = SmallWorld::School;

// The letter goes into usernames, display names and phone numbers, which keeps the two schools'
// data apart and shows in a failure which school a value came from.
QString letter(School school)
{
    return school == School::A ? u"a"_s : u"b"_s;
}

QString schoolName(School school)
{
    return school == School::A ? u"مدرسة النور"_s : u"مدرسة الفجر"_s;
}

// What a school's accounts share: the school and its names.
QJsonObject ofSchool(School school)
{
    // The school is given both as a single value and as a one-item list. The two forms must agree,
    // since a reader may use either.
    return {{u"schoolId"_s, SmallWorld::schoolId(school)},
            {u"schoolIds"_s, QJsonArray{SmallWorld::schoolId(school)}},
            {u"schoolName"_s, schoolName(school)},
            {u"schoolNames"_s, QJsonArray{schoolName(school)}}};
}

// On a key in both objects the second one wins: {x: 1, y: 2} merged with {y: 3} gives {x: 1, y:
// 3}. The base is taken by value, so the caller's object stays as it was.
QJsonObject merged(QJsonObject base, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The student records of a school: the one with the account and a classmate, both with the money
// and home fields only the accounts department, the manager and the student itself show.
QJsonObject studentRecord(School school, const QString &id, const QString &name)
{
    // The amounts add up: a fee of 1500000 less 500000 paid leaves 1000000, so change them
    // together. The guardian's phone ends in the school letter and the last character of the id,
    // and the address contains the name, so a value can be traced to its student.
    return merged(ofSchool(school),
                  {{u"fullName"_s, name},
                   {u"name"_s, name},
                   {u"gradeId"_s, SmallWorld::gradeId(school)},
                   {u"gradeName"_s, u"الأول"_s},
                   {u"sectionId"_s, SmallWorld::sectionId(school)},
                   {u"sectionName"_s, u"أ"_s},
                   {u"isActive"_s, true},
                   {u"registrationStatus"_s, u"active"_s},
                   {u"tuitionFee"_s, 1500000},
                   {u"paid"_s, 500000},
                   {u"remaining"_s, 1000000},
                   {u"guardianPhone"_s, u"0770000"_s + letter(school) + id.right(1)},
                   {u"address"_s, u"حي "_s + name},
                   {u"studentId"_s, id}});
}

} // namespace

QList<SmallWorld::Role> SmallWorld::roles()
{
    // Kept by hand: a new role needs an entry here, a name in roleName() and an account in
    // build(), or account() fails for it.
    return {Role::Admin,      Role::Manager,    Role::Teacher,   Role::Student,
            Role::Committee,  Role::Accounts,   Role::Founder,   Role::Supervisor,
            Role::Reception,  Role::Contractor, Role::Driver};
}

// These names serve display names and failure messages and are not the role values stored in
// profiles: accounts and founder are stored as "investor", supervisor and reception as "monitor".
// There is no default case, so a compiler can warn when a role is left out.
QString SmallWorld::roleName(Role role)
{
    switch (role) {
    case Role::Admin: return u"admin"_s;
    case Role::Manager: return u"manager"_s;
    case Role::Teacher: return u"teacher"_s;
    case Role::Student: return u"student"_s;
    case Role::Committee: return u"committee"_s;
    case Role::Accounts: return u"accounts"_s;
    case Role::Founder: return u"founder"_s;
    case Role::Supervisor: return u"supervisor"_s;
    case Role::Reception: return u"reception"_s;
    case Role::Contractor: return u"contractor"_s;
    case Role::Driver: return u"driver"_s;
    }
    return {};
}

const SmallWorld::Account &SmallWorld::account(Role role, School school) const
{
    // There is one administrator, stored under school A, so the school asked for is ignored for
    // that role.
    if (role == Role::Admin)
        school = School::A;
    for (const Account &a : m_accounts) {
        if (a.role != role || a.school != school)
            continue;
        // Signed in at the first ask: the auth surface counts sign-ins per address.
        if (a.token.isEmpty()) {
            // The token is kept in the stored account, so later calls reuse it. If the sign-in
            // fails, the test is marked as failed, the account is still returned with an empty
            // token, and the next call tries again.
            a.token = StandIn::signIn(a.email, a.password).value(u"access_token"_s).toString().toUtf8();
            EXPECT_FALSE(a.token.isEmpty()) << "sign-in of " << a.username.toStdString();
        }
        return a;
    }
    // The result is a reference, so the fallback must outlive the call; a static empty account
    // does.
    static const Account none;
    ADD_FAILURE() << "no account of " << roleName(role).toStdString();
    return none;
}

SmallWorld SmallWorld::build()
{
    SmallWorld world;
    // Creates the backend account first, because the profile must carry the uid it returns. The
    // given fields are merged over the defaults and can replace them. The result is a copy, since
    // a reference into the list could be left dangling when a later append moves its elements. The
    // profile is only kept in memory here, not yet stored.
    const auto add = [&world](Role role, School school, const QString &username, const QJsonObject &fields) -> Account {
        Account a;
        a.role = role;
        a.school = school;
        a.username = username;
        a.email = username + u"@dovrane.school"_s;
        a.password = u"pass-"_s + username;
        a.uid = StandIn::createUser(a.email, a.password).value(u"id"_s).toString();
        a.profile = merged({{u"uid"_s, a.uid},
                            {u"username"_s, username},
                            {u"email"_s, a.email},
                            {u"fullName"_s, roleName(role) + u' ' + letter(school)},
                            {u"name"_s, roleName(role) + u' ' + letter(school)},
                            {u"isActive"_s, true},
                            {u"mustChangePassword"_s, false}},
                           fields);
        world.m_accounts.append(a);
        return a;
    };

    // The administrator signs in under the build's administrator name.
    add(Role::Admin, School::A, u"norvo_admin"_s, {{u"role"_s, u"superAdmin"_s}});

    // Both schools go through the same steps and differ only in ids, names and letter, so whatever
    // one school's account can see has a counterpart in the other that it can be tested against.
    for (const School school : {School::A, School::B}) {
        const QString s = letter(school);
        const QString sid = schoolId(school);
        StandIn::seedDocument(u"schools"_s, sid, {{u"name"_s, schoolName(school)}, {u"schoolName"_s, schoolName(school)}});
        StandIn::seedDocument(u"grades"_s, gradeId(school), {{u"schoolId"_s, sid}, {u"name"_s, u"الأول"_s}, {u"order"_s, 1}});
        // Each school has one grade and one section, and the teacher's assignment and both
        // students below point at that same pair.
        StandIn::seedDocument(u"sections"_s, sectionId(school),
                              {{u"schoolId"_s, sid}, {u"gradeId"_s, gradeId(school)}, {u"gradeName"_s, u"الأول"_s},
                               {u"name"_s, u"أ"_s}});

        // The accounts department comes first because the supervisor and reception profiles below
        // store its uid as monitorInvestorId.
        const Account accounts = add(Role::Accounts, school, u"w"_s + s + u"_accounts"_s, merged(ofSchool(school), {{u"role"_s, u"investor"_s}}));
        const QString investorUid = accounts.uid;
        add(Role::Manager, school, u"w"_s + s + u"_manager"_s, merged(ofSchool(school), {{u"role"_s, u"manager"_s}}));
        // The single assignment ties the teacher to the section the students are in. Its subject
        // id is the school id followed by "-math"; no subject document is seeded for it.
        add(Role::Teacher, school, u"w"_s + s + u"_teacher"_s,
            merged(ofSchool(school),
                   {{u"role"_s, u"teacher"_s},
                    {u"assignments"_s, QJsonArray{QJsonObject{{u"schoolId"_s, sid},
                                                              {u"schoolName"_s, schoolName(school)},
                                                              {u"gradeId"_s, gradeId(school)},
                                                              {u"gradeName"_s, u"الأول"_s},
                                                              {u"sectionId"_s, sectionId(school)},
                                                              {u"sectionName"_s, u"أ"_s},
                                                              {u"subjectId"_s, sid + u"-math"_s},
                                                              {u"subjectName"_s, u"الرياضيات"_s}}}}}));
        add(Role::Committee, school, u"w"_s + s + u"_committee"_s, merged(ofSchool(school), {{u"role"_s, u"examCommittee"_s}}));
        // Founder and accounts share the stored role "investor"; the founder differs by isFounder,
        // appRole, accountType and readOnly.
        add(Role::Founder, school, u"w"_s + s + u"_founder"_s,
            merged(ofSchool(school), {{u"role"_s, u"investor"_s}, {u"isFounder"_s, true}, {u"appRole"_s, u"founder"_s},
                                      {u"accountType"_s, u"founder"_s}, {u"readOnly"_s, true}}));
        add(Role::Supervisor, school, u"w"_s + s + u"_supervisor"_s,
            merged(ofSchool(school), {{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"monitor"_s},
                                      {u"monitorInvestorId"_s, investorUid}}));
        // Reception and supervisor share the stored role "monitor" and the same investor uid. The
        // account type, "inquiry" against "monitor", tells them apart.
        add(Role::Reception, school, u"w"_s + s + u"_reception"_s,
            merged(ofSchool(school), {{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"inquiry"_s}, {u"appRole"_s, u"inquiry"_s},
                                      {u"monitorInvestorId"_s, investorUid}}));

        // The student: its profile names its record (as the manager's provisioning writes it), and
        // the record names the account.
        const Account student = add(Role::Student, school, u"w"_s + s + u"_student"_s,
                                     merged(ofSchool(school), {{u"role"_s, u"student"_s}, {u"studentId"_s, studentId(school)},
                                                               {u"gradeId"_s, gradeId(school)}, {u"gradeName"_s, u"الأول"_s},
                                                               {u"sectionId"_s, sectionId(school)}, {u"sectionName"_s, u"أ"_s}}));
        QJsonObject own = studentRecord(school, studentId(school), u"طالب "_s + s);
        // Only this record gets a userUid and a username. The classmate below is built by the same
        // function without them, so it is a student with no account.
        own.insert(u"userUid"_s, student.uid);
        own.insert(u"username"_s, student.username);
        StandIn::seedDocument(u"students"_s, studentId(school), own);
        StandIn::seedDocument(u"students"_s, classmateId(school), studentRecord(school, classmateId(school), u"زميل "_s + s));

        // Transport: the contractor and its driver, whose records name their accounts, and the
        // student's ride with that driver.
        const Account contractor = add(Role::Contractor, school, u"w"_s + s + u"_contractor"_s,
                                        merged(ofSchool(school), {{u"role"_s, u"contractor"_s}, {u"contractorId"_s, contractorId(school)}}));
        // The contractor's name, username and e-mail are copied from the account just made, so the
        // record and the profile cannot drift apart.
        StandIn::seedDocument(u"transport_contractors"_s, contractorId(school),
                              merged(ofSchool(school), {{u"uid"_s, contractor.uid}, {u"fullName"_s, contractor.profile.value(u"fullName"_s)},
                                                        {u"username"_s, contractor.username}, {u"email"_s, contractor.email},
                                                        {u"phone"_s, u"0780000000"_s + s}, {u"isActive"_s, true}}));
        // The driver comes after the contractor because its transport record, and the student's
        // ride, also carry the contractor's uid.
        const Account driver = add(Role::Driver, school, u"w"_s + s + u"_driver"_s,
                                    merged(ofSchool(school), {{u"role"_s, u"driver"_s}, {u"driverId"_s, driverId(school)},
                                                              {u"contractorId"_s, contractorId(school)}}));
        StandIn::seedDocument(u"transport_drivers"_s, driverId(school),
                              {{u"driverId"_s, driverId(school)}, {u"schoolId"_s, sid}, {u"schoolName"_s, schoolName(school)},
                               {u"contractorId"_s, contractorId(school)}, {u"contractorUid"_s, contractor.uid},
                               {u"uid"_s, driver.uid}, {u"username"_s, driver.username}, {u"email"_s, driver.email},
                               {u"fullName"_s, driver.profile.value(u"fullName"_s)}, {u"phone"_s, u"0790000000"_s + s},
                               {u"vehicleType"_s, u"باص"_s}, {u"vehicleNumber"_s, u"12"_s + s}, {u"isActive"_s, true}});
        // The ride is stored under the student's id, so a student has at most one. It repeats both
        // the record ids and the account uids of contractor and driver, which must match the two
        // records above.
        StandIn::seedDocument(u"transport_assignments"_s, studentId(school),
                              {{u"studentId"_s, studentId(school)}, {u"schoolId"_s, sid}, {u"studentName"_s, own.value(u"fullName"_s)},
                               {u"transportEnabled"_s, true}, {u"contractorId"_s, contractorId(school)},
                               {u"contractorUid"_s, contractor.uid}, {u"driverId"_s, driverId(school)},
                               {u"driverUid"_s, driver.uid}, {u"driverName"_s, driver.profile.value(u"fullName"_s)}});
    }

    // Profiles are written in one pass from the stored list, each under its account's uid. Until
    // this loop the accounts exist for sign-in but have no users document. Changing a copy
    // returned by add() would not reach the backend; the fields must be passed in.
    for (const Account &a : world.m_accounts)
        StandIn::seedDocument(u"users"_s, a.uid, a.profile);
    return world;
}
