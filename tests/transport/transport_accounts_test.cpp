// Driver accounts, links and removals as the contractor, the school's manager and the driver meet
// them at the stand-in: what is stored, what each list shows, and the callers that are refused.
#include "services/norvo_document_store.h"
#include "transport/transport_driver_management_service.h"
#include "transport/transport_driver_transfer_service.h"
#include "transport/transport_service.h"
#include "transport_accounts_fixture.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Whether any key of a map, at any depth, holds a password (the flag asking for a new one aside).
bool transportMentionsPassword(const QVariant &value)
{
    // Walks only maps and lists. Any other value, including an invalid QVariant, falls through to
    // false, so a password held as a plain text value is not noticed, only one stored under a
    // telling key.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // The flag is exempt by its exact name, yet its value is still walked. A key such as
        // p_password or passwordHash counts at once, whatever its value, even an empty one.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if ((it.key().contains(u"password"_s, Qt::CaseInsensitive) && it.key() != u"mustChangePassword"_s)
                || transportMentionsPassword(it.value()))
                return true;
    } else if (value.typeId() == QMetaType::QVariantList) {
        // List items have no key of their own, so a list can match only through a map somewhere
        // inside it.
        for (const QVariant &item : value.toList())
            if (transportMentionsPassword(item))
                return true;
    }
    return false;
}

// Whether the backend refused the write the task makes.
bool transportWriteRefused(QCoro::Task<> &&task)
{
    // Any std::exception counts as a refusal, whatever its message. The tests therefore also read
    // the stored document afterwards, to see that the write left no trace.
    try {
        TaskWait::wait(std::move(task), 60000);
    } catch (const std::exception &) {
        return true;
    }
    return false;
}

// Keeps the order of the rows, so one comparison with an expected list checks membership, sorting
// and duplicates together. A row without the field gives an empty text instead of being skipped,
// which makes the comparison fail visibly.
QStringList transportIdsOf(const QList<QVariantMap> &rows, const QString &field)
{
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids << row.value(field).toString();
    return ids;
}

} // namespace

class TransportAccountsFlowTest : public TransportAccountsTest
{
protected:
    // Prepares the records only and signs nobody in. Each test has to call signInAs(contractor)
    // before it uses the service.
    void SetUp() override
    {
        // The base fixture goes first, because the seeding below relies on what it prepares.
        TransportAccountsTest::SetUp();
        contractor = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
        // The school's name is needed as well as its id: a new driver's profile is expected to
        // carry it as schoolName.
        StandIn::seedDocument(u"schools"_s, u"sch1"_s, {{u"name"_s, u"مدرسة النور"_s}});
        seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
        // The only student given a grade and a section here, so the school list can be checked for
        // passing both through.
        seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s, u"الثاني"_s, u"ب"_s);
        seedStudent(u"st3"_s, u"sch1"_s, u"حسن"_s);
        // A student of sch2, which is not among the contractor's schools. It must stay out of
        // every list asked for sch1.
        seedStudent(u"other-school"_s, u"sch2"_s, u"بعيد"_s);
    }

    // Pads the name, the phone and both vehicle texts with spaces, so each test that creates a
    // driver this way also goes through the trimming. The answer carries driverId, uid, username
    // and password; the password has to be taken from here, since later reads do not return it.
    QVariantMap createDriver(const QString &name)
    {
        return wait(TransportService::createDriver(u"c-alpha"_s, u"  "_s + name + u"  "_s, u" 0770 "_s, u"sch1"_s,
                                                   u" 12 بغداد "_s, u" كيا "_s));
    }

    TransportAccount contractor;
};

TEST_F(TransportAccountsFlowTest, ACreatedDriverSignsInWithThePasswordShownOnce)
{
    signInAs(contractor);
    // The expected name further down has no spaces around it, although createDriver sends it
    // padded on both sides.
    const QVariantMap created = createDriver(u"سائق أول"_s);
    const QString username = created.value(u"username"_s).toString();
    const QString password = created.value(u"password"_s).toString();
    const QString uid = created.value(u"uid"_s).toString();
    const QString driverId = created.value(u"driverId"_s).toString();
    // Both patterns are anchored: "dr" and six small letters, eight characters in all, then a
    // password of exactly six digits. A longer or differently cased value fails.
    EXPECT_TRUE(QRegularExpression(u"^dr[a-z]{6}$"_s).match(username).hasMatch()) << username.toStdString();
    EXPECT_TRUE(QRegularExpression(u"^[0-9]{6}$"_s).match(password).hasMatch()) << password.toStdString();
    // Stops the test here, because the record lookup and the driver's own reading below mean
    // nothing without an id.
    ASSERT_FALSE(driverId.isEmpty());
    EXPECT_TRUE(passwordWorks(email(username), password));

    // The driver's record and profile, with the trimmed texts and without any password.
    const QVariantMap driver = stored(u"transport_drivers"_s, driverId);
    EXPECT_EQ(driver.value(u"fullName"_s).toString(), u"سائق أول"_s);
    EXPECT_EQ(driver.value(u"phone"_s).toString(), u"0770"_s);
    EXPECT_EQ(driver.value(u"vehicleNumber"_s).toString(), u"12 بغداد"_s);
    EXPECT_EQ(driver.value(u"vehicleType"_s).toString(), u"كيا"_s);
    EXPECT_EQ(driver.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(driver.value(u"contractorId"_s).toString(), u"c-alpha"_s);
    const QVariantMap profile = stored(u"users"_s, uid);
    // The role together with driverId, contractorId and schoolId ties the sign-in account to the
    // driver's record. The profile is stored under the account's uid, not under the driver's id.
    EXPECT_EQ(profile.value(u"role"_s).toString(), u"driver"_s);
    EXPECT_EQ(profile.value(u"username"_s).toString(), username);
    EXPECT_EQ(profile.value(u"email"_s).toString(), email(username));
    EXPECT_EQ(profile.value(u"uid"_s).toString(), uid);
    EXPECT_EQ(profile.value(u"driverId"_s).toString(), driverId);
    EXPECT_EQ(profile.value(u"contractorId"_s).toString(), u"c-alpha"_s);
    EXPECT_EQ(profile.value(u"schoolId"_s).toString(), u"sch1"_s);
    EXPECT_EQ(profile.value(u"schoolName"_s).toString(), u"مدرسة النور"_s);
    // Compared as a QVariant and not through toBool(), so a missing field or the text "true" fails
    // too.
    EXPECT_EQ(profile.value(u"isActive"_s), QVariant(true));
    EXPECT_FALSE(transportMentionsPassword(driver));
    EXPECT_FALSE(transportMentionsPassword(profile));
    // The closing quote limits the search to a text value that ends in the password. Without it, a
    // password such as 123456 could be found by chance inside a longer number such as 91234567.
    EXPECT_FALSE(allStoredText().contains(password.toUtf8() + '"'));

    // The list shows the user name, never a password.
    const QList<QVariantMap> drivers = wait(TransportService::contractorDrivers(u"c-alpha"_s, u"sch1"_s));
    // Has to stop the test on an empty list, since first() below needs at least one row.
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers.first().value(u"driverId"_s).toString(), driverId);
    EXPECT_EQ(drivers.first().value(u"username"_s).toString(), username);
    EXPECT_EQ(drivers.first().value(u"fullName"_s).toString(), u"سائق أول"_s);
    // The row is wrapped in a list and then in a QVariant because the helper takes a single value
    // and descends from there.
    EXPECT_FALSE(transportMentionsPassword(QVariant(QVariantList{drivers.first()})));

    // The driver's own session: it reads its students.
    wait(AuthService::signOut());
    wait(AuthService::auth().signInWithEmailAndPassword(email(username), password));
    // Proves that the session has changed. If the contractor were still signed in, the reading
    // below could succeed for the wrong reason.
    ASSERT_EQ(currentUid(), uid);
    // A driver without links gets an empty list, not a refusal.
    EXPECT_TRUE(wait(TransportService::assignedStudentsForDriver(driverId)).isEmpty());
}

TEST_F(TransportAccountsFlowTest, ARefusedCreationKeepsTheAccountAndStoresNothing)
{
    // The second contractor exists and serves the same school, so the refusal can only come from
    // who is calling and not from an unknown id or a wrong school.
    makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    signInAs(contractor);
    // Taken after the accounts are made and the contractor has signed in, so that the creation
    // attempt is the only thing between the two snapshots.
    const QByteArray before = allStoredText();
    // The other contractor's id: the sign-in account is made first, the procedure refuses.
    const QString message = backendErrorOf(
        TransportService::createDriver(u"c-beta"_s, u"سائق"_s, {}, u"sch1"_s, {}, {}));
    EXPECT_EQ(message, u"لا يمكنك العمل باسم متعهد آخر"_s);
    // Compares everything the snapshot covers, not just the drivers. The sign-in accounts lie
    // outside it, which is why the new account is counted separately below; the contractors' names
    // start with "tr_" and do not match that pattern.
    EXPECT_EQ(allStoredText(), before);
    EXPECT_TRUE(storedIds(u"transport_drivers"_s).isEmpty());
    // The sign-in account made before the call stays, without a profile.
    EXPECT_EQ(sqlText(u"SELECT count(*) FROM norvo_auth.users WHERE email ~ '^dr[a-z]{6}@'"_s), u"1"_s);
}

TEST_F(TransportAccountsFlowTest, AnExistingProfilesAccountNeverBecomesADriver)
{
    // This account already has a profile with another role. Turning it into a driver would
    // overwrite that role, which is checked again after the refusals.
    const TransportAccount manager = makeManager(u"mgr_one"_s, u"sch1"_s);
    // An account without a profile yet, under another user name than its e-mail says.
    const QString stray = account(email(u"drstrays"_s), u"123456"_s);
    signInAs(contractor);
    const QByteArray before = allStoredText();
    // Calls the procedure directly, because TransportService::createDriver makes its own account
    // and leaves no way to hand in a chosen uid. The lambda is a plain function that returns the
    // task, and the strings are copied into the arguments before it returns.
    const auto createFor = [](const QString &uid, const QString &username) {
        QVariantMap arguments{{u"p_school_id"_s, u"sch1"_s},     {u"p_contractor_id"_s, u"c-alpha"_s},
                              {u"p_full_name"_s, u"سائق"_s},      {u"p_phone"_s, QString()},
                              {u"p_vehicle_number"_s, QString()}, {u"p_vehicle_type"_s, QString()},
                              {u"p_photo_url"_s, QString()},      {u"p_uid"_s, uid},
                              {u"p_username"_s, username}};
        return NorvoBackend::instance().rest().rpc(u"norvo_transport_create_driver"_s, std::move(arguments));
    };
    EXPECT_EQ(backendErrorOf(createFor(manager.uid, manager.username)),
              u"هذا الحساب مستخدم من قبل ولا يمكن جعله حساب سائق"_s);
    // The caller's own account is refused just like the manager's: an existing profile is what
    // counts, not whose it is.
    EXPECT_EQ(backendErrorOf(createFor(contractor.uid, contractor.username)),
              u"هذا الحساب مستخدم من قبل ولا يمكن جعله حساب سائق"_s);
    // The stray account has no profile, so it gets past the first rule and meets the second: its
    // e-mail is built from "drstrays" while the call names "drother".
    EXPECT_EQ(backendErrorOf(createFor(stray, u"drother"_s)), u"حساب الدخول لا يطابق اسم المستخدم"_s);
    // One snapshot covers all three refused calls, so none of them may have left even a partial
    // record.
    EXPECT_EQ(allStoredText(), before);
    EXPECT_EQ(stored(u"users"_s, manager.uid).value(u"role"_s).toString(), u"manager"_s);

    // A password sent along by an older client is not kept anywhere.
    QVariantMap withPassword{{u"p_school_id"_s, u"sch1"_s},     {u"p_contractor_id"_s, u"c-alpha"_s},
                             {u"p_full_name"_s, u"سائق"_s},      {u"p_phone"_s, QString()},
                             {u"p_vehicle_number"_s, QString()}, {u"p_vehicle_type"_s, QString()},
                             {u"p_photo_url"_s, QString()},      {u"p_uid"_s, stray},
                             {u"p_username"_s, u"drstrays"_s},   {u"p_password"_s, u"123456"_s}};
    // The same stray account is accepted once the user name matches its e-mail, which shows that
    // the mismatch alone caused the refusal above. The extra p_password must not make the call
    // fail either.
    const QVariant answer = rpc(u"norvo_transport_create_driver"_s, withPassword);
    const QString driverId = TransportService::_driverIdOf(answer);
    ASSERT_FALSE(driverId.isEmpty());
    EXPECT_FALSE(transportMentionsPassword(stored(u"transport_drivers"_s, driverId)));
    EXPECT_FALSE(transportMentionsPassword(stored(u"users"_s, stray)));
    // Searched without a closing quote this time, so the digits may not appear in the stored text
    // in any form, neither as a number nor inside a longer text.
    EXPECT_FALSE(allStoredText().contains("123456"));
}

TEST_F(TransportAccountsFlowTest, LinkingKeepsTheFeeAndUnlinkingOnlyEndsTheLink)
{
    signInAs(contractor);
    // Two drivers of the same contractor and school, so that a student can later change drivers
    // without anything else changing.
    const QString first = createDriver(u"سائق أول"_s).value(u"driverId"_s).toString();
    const QString second = createDriver(u"سائق ثان"_s).value(u"driverId"_s).toString();
    // A fee the accounts department set on an earlier link.
    StandIn::seedDocument(u"transport_assignments"_s, u"st1"_s,
                          {{u"studentId"_s, u"st1"_s}, {u"schoolId"_s, u"sch1"_s}, {u"transportEnabled"_s, false},
                           {u"dovraneTransportFee"_s, 250000}});

    // st1 already has a disabled link document and st2 has none, so the two calls cover both
    // updating an old link and making a new one.
    wait(TransportService::assignStudent(u"c-alpha"_s, first, u"sch1"_s, u"st1"_s));
    wait(TransportService::assignStudent(u"c-alpha"_s, first, u"sch1"_s, u"st2"_s));
    QVariantMap link = stored(u"transport_assignments"_s, u"st1"_s);
    EXPECT_EQ(link.value(u"transportEnabled"_s), QVariant(true));
    EXPECT_EQ(link.value(u"driverId"_s).toString(), first);
    EXPECT_EQ(link.value(u"driverName"_s).toString(), u"سائق أول"_s);
    EXPECT_EQ(link.value(u"studentName"_s).toString(), u"علي"_s);
    // Linking has to merge into the document. Replacing it would lose the fee, which is not among
    // the arguments of the call.
    EXPECT_EQ(link.value(u"dovraneTransportFee"_s).toInt(), 250000);

    // The same call changes the driver.
    wait(TransportService::assignStudent(u"c-alpha"_s, second, u"sch1"_s, u"st1"_s));
    // The driver's name is stored in the link next to the id, so a change of driver has to rewrite
    // both.
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"driverName"_s).toString(), u"سائق ثان"_s);

    // The positions used below: 0 is st3 without a link, 1 is st2 still with the first driver, 2
    // is st1 now with the second.
    const QList<QVariantMap> rows = wait(TransportService::contractorSchoolStudents(u"c-alpha"_s, u"sch1"_s));
    // By name: حسن, زينب, علي; the other school's student is not there.
    EXPECT_EQ(transportIdsOf(rows, u"studentId"_s), (QStringList{u"st3"_s, u"st2"_s, u"st1"_s}));
    // A student without a link document still gets an explicit false. A missing key would give an
    // invalid QVariant, which does not equal QVariant(false).
    EXPECT_EQ(rows.at(0).value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(rows.at(0).value(u"assignmentContractorId"_s).toString(), QString());
    EXPECT_EQ(rows.at(1).value(u"gradeName"_s).toString(), u"الثاني"_s);
    EXPECT_EQ(rows.at(1).value(u"sectionName"_s).toString(), u"ب"_s);
    EXPECT_EQ(rows.at(1).value(u"gradeId"_s).toString(), u"g-الثاني"_s);
    EXPECT_EQ(rows.at(2).value(u"transportEnabled"_s), QVariant(true));
    EXPECT_EQ(rows.at(2).value(u"assignmentContractorId"_s).toString(), u"c-alpha"_s);
    EXPECT_EQ(rows.at(2).value(u"driverId"_s).toString(), second);
    EXPECT_EQ(rows.at(2).value(u"driverName"_s).toString(), u"سائق ثان"_s);

    // Ends the link by switching transportEnabled off and keeps the document, because the fee
    // lives in it: 250000 is still there after linking, changing the driver and unlinking.
    wait(TransportService::removeStudentForContractor(u"c-alpha"_s, u"sch1"_s, u"st1"_s));
    link = stored(u"transport_assignments"_s, u"st1"_s);
    EXPECT_EQ(link.value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(link.value(u"dovraneTransportFee"_s).toInt(), 250000);
    // Despite its name, the call must leave the student's own record alone.
    EXPECT_EQ(stored(u"students"_s, u"st1"_s).value(u"fullName"_s).toString(), u"علي"_s);
    // Removing a student without a link has nothing to end.
    wait(TransportService::removeStudentForContractor(u"c-alpha"_s, u"sch1"_s, u"st3"_s));
    // The call also must not create a disabled link as a side effect, so st3 still has no document
    // at all.
    EXPECT_TRUE(stored(u"transport_assignments"_s, u"st3"_s).isEmpty());
}

TEST_F(TransportAccountsFlowTest, DriversStudentsCarryTheirHomePoints)
{
    signInAs(contractor);
    const QVariantMap created = createDriver(u"سائق"_s);
    const QString driverId = created.value(u"driverId"_s).toString();
    wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st1"_s));
    wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st2"_s));
    // Only st1 gets a home point, straight through SQL, so that the list below holds one student
    // with a point and one without.
    runSql(u"INSERT INTO norvo_local.transport_student_homes (student_id, latitude, longitude) "
           "VALUES ('st1', 30.5085, 47.7804)"_s);

    const QList<QVariantMap> seen = wait(TransportService::contractorDriverStudents(u"c-alpha"_s, driverId, u"sch1"_s));
    // By name: زينب before علي.
    ASSERT_EQ(transportIdsOf(seen, u"studentId"_s), (QStringList{u"st2"_s, u"st1"_s}));
    // A student without a point lacks the key altogether. A value of 0 would read as a real place
    // on the map.
    EXPECT_FALSE(seen.at(0).contains(u"homeLatitude"_s));
    EXPECT_DOUBLE_EQ(seen.at(1).value(u"homeLatitude"_s).toDouble(), 30.5085);
    EXPECT_DOUBLE_EQ(seen.at(1).value(u"homeLongitude"_s).toDouble(), 47.7804);
    EXPECT_EQ(seen.at(1).value(u"studentName"_s).toString(), u"علي"_s);
    // Still the contractor's session: the call meant for the driver also answers the contractor
    // the driver belongs to, with the same students in the same order.
    EXPECT_EQ(transportIdsOf(wait(TransportService::assignedStudentsForDriver(driverId)), u"studentId"_s),
              (QStringList{u"st2"_s, u"st1"_s}));
}

TEST_F(TransportAccountsFlowTest, DeletingADriverEndsOrMovesItsStudentsLinks)
{
    signInAs(contractor);
    // The whole answer is kept for this driver, because its uid is needed after the deletion to
    // look up the profile.
    const QVariantMap gone = createDriver(u"سائق يحذف"_s);
    const QString goneId = gone.value(u"driverId"_s).toString();
    const QString keptId = createDriver(u"سائق باق"_s).value(u"driverId"_s).toString();
    const QString movedId = createDriver(u"سائق ينقل"_s).value(u"driverId"_s).toString();
    // Two students go to the driver that is simply deleted and one to the driver whose students
    // are moved, so the two counts, 2 and 1, cannot be confused.
    for (const QString &student : {u"st1"_s, u"st2"_s})
        wait(TransportService::assignStudent(u"c-alpha"_s, goneId, u"sch1"_s, student));
    wait(TransportService::assignStudent(u"c-alpha"_s, movedId, u"sch1"_s, u"st3"_s));

    // Deleting without a target ends the links but keeps their documents, switched off. The count
    // returned is the number of students who lost their driver.
    const QVariantMap deleted = wait(TransportDriverManagementService::deleteDriver(u"c-alpha"_s, goneId, u"sch1"_s));
    EXPECT_EQ(deleted.value(u"affectedStudents"_s).toInt(), 2);
    EXPECT_TRUE(stored(u"transport_drivers"_s, goneId).isEmpty());
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"transportEnabled"_s), QVariant(false));
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st2"_s).value(u"transportEnabled"_s), QVariant(false));
    // The removed driver's profile is closed: its account no longer opens a driver's home.
    EXPECT_EQ(stored(u"users"_s, gone.value(u"uid"_s).toString()).value(u"isActive"_s), QVariant(false));

    // The last argument is the driver who takes over. The link of st3 must stay enabled for
    // someone, so its id and name both change before the old driver's record is gone.
    const QVariantMap moved = wait(
        TransportDriverManagementService::transferStudentsAndDeleteDriver(u"c-alpha"_s, movedId, u"sch1"_s, keptId));
    EXPECT_EQ(moved.value(u"affectedStudents"_s).toInt(), 1);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st3"_s).value(u"driverId"_s).toString(), keptId);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st3"_s).value(u"driverName"_s).toString(), u"سائق باق"_s);
    // Only the driver who took over remains: both deleted records are gone, and the transfer did
    // not remove its target.
    EXPECT_EQ(storedIds(u"transport_drivers"_s), QStringList{keptId});

    // The transfer service's count, back to a new driver.
    const QString lastId = createDriver(u"سائق أخير"_s).value(u"driverId"_s).toString();
    // The link of st1 was ended by the first deletion and is opened again here. With st3 from the
    // transfer, the kept driver now has two students, which is the count expected below.
    wait(TransportService::assignStudent(u"c-alpha"_s, keptId, u"sch1"_s, u"st1"_s));
    // The order of the arguments differs from the management service: the school comes before both
    // drivers, then the one to delete, then the one who takes over. All are plain strings, so the
    // compiler does not notice a swap.
    EXPECT_EQ(wait(TransportDriverTransferService::transferStudentsThenDeleteDriver(u"c-alpha"_s, u"sch1"_s, keptId,
                                                                                    lastId)),
              2);
    EXPECT_EQ(stored(u"transport_assignments"_s, u"st1"_s).value(u"driverId"_s).toString(), lastId);
    EXPECT_EQ(storedIds(u"transport_drivers"_s), QStringList{lastId});
    EXPECT_EQ(transportIdsOf(wait(TransportService::contractorDriverStudents(u"c-alpha"_s, lastId, u"sch1"_s)),
                             u"studentId"_s),
              (QStringList{u"st3"_s, u"st1"_s}));
}

// Calls of another contractor, of a contractor at a school not its own, of a driver and of a
// manager on one contractor's drivers and students: each is refused and nothing changes.
struct TransportRefusalCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits
    // without spaces.
    const char *name;
    // "alpha" is accepted too, for the contractor who owns the drivers. A text the test does not
    // know, such as "nobody", signs nobody in.
    const char *caller; // "beta" (another contractor of the school), "gamma" (another school's), "driver", "manager"
    // Gets the driver who has st1 and a second driver without students. The references stay valid
    // while the coroutine runs because the test keeps both ids in local variables, and any result
    // of the call is dropped.
    std::function<QCoro::Task<>(const QString &driverId, const QString &otherDriverId)> call;
    const char *message; // null: any refusal
};

// Adds only the parameter interface, since TestWithParam would bring in a second ::testing::Test
// beside the one of the fixture.
class TransportRefusalTest : public TransportAccountsTest, public ::testing::WithParamInterface<TransportRefusalCase>
{
};

TEST_P(TransportRefusalTest, IsRefusedAndChangesNothing)
{
    // The records are the same for every case: alpha and beta share sch1, gamma works only at
    // sch2, and the manager belongs to sch1. A case therefore differs only in its caller and its
    // call.
    const TransportAccount alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    const TransportAccount gamma = makeContractor(u"tr_gamma"_s, u"c-gamma"_s, {u"sch2"_s});
    const TransportAccount manager = makeManager(u"mgr_one"_s, u"sch1"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
    seedStudent(u"st9"_s, u"sch2"_s, u"بعيد"_s);
    signInAs(alpha);
    const QVariantMap driver = wait(TransportService::createDriver(u"c-alpha"_s, u"سائق"_s, {}, u"sch1"_s, {}, {}));
    const QString driverId = driver.value(u"driverId"_s).toString();
    const QString otherId =
        wait(TransportService::createDriver(u"c-alpha"_s, u"سائق آخر"_s, {}, u"sch1"_s, {}, {})).value(u"driverId"_s).toString();
    // Makes st1 a student held by alpha, while st2 stays free and st9 belongs to the other school.
    // The cases rely on these three states.
    wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st1"_s));
    // Needed for the "nobody" case, which would otherwise run in alpha's session and succeed.
    wait(AuthService::signOut());

    const QString who = QString::fromUtf8(GetParam().caller);
    if (who == u"beta"_s)
        signInAs(beta);
    else if (who == u"gamma"_s)
        signInAs(gamma);
    else if (who == u"manager"_s)
        signInAs(manager);
    else if (who == u"alpha"_s)
        signInAs(alpha);
    // Taken after the sign-in, so only the refused call itself can make a difference.
    const QByteArray before = allStoredText();
    const QString message = backendErrorOf(GetParam().call(driverId, otherId));
    // Without a sign-in the procedures are not even callable: any refusal will do.
    if (GetParam().message)
        EXPECT_EQ(message, QString::fromUtf8(GetParam().message));
    else
        EXPECT_FALSE(message.isEmpty());
    // A refusal that comes after a partial write would pass the message check but fail here.
    EXPECT_EQ(allStoredText(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, TransportRefusalTest,
    ::testing::Values(
        TransportRefusalCase{"OtherContractorListsDrivers", "beta",
                             [](const QString &, const QString &) -> QCoro::Task<> {
                                 co_await TransportService::contractorDrivers(u"c-alpha"_s, u"sch1"_s);
                             },
                             "لا يمكنك العمل باسم متعهد آخر"},
        TransportRefusalCase{"OtherContractorLinksToForeignDriver", "beta",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 // Beta gives its own contractor id, so the check on the caller
                                 // passes and the driver's owner decides. The student is the free
                                 // st2, which rules out a refusal because of an existing link.
                                 co_await TransportService::assignStudent(u"c-beta"_s, d, u"sch1"_s, u"st2"_s);
                             },
                             "السائق ليس من سائقي المتعهد في هذه المدرسة"},
        TransportRefusalCase{"OtherContractorUnlinksHeldStudent", "beta",
                             [](const QString &, const QString &) -> QCoro::Task<> {
                                 // Again beta's own id and school, but st1 is linked through
                                 // alpha. Serving the same school does not allow ending another
                                 // contractor's link.
                                 co_await TransportService::removeStudentForContractor(u"c-beta"_s, u"sch1"_s, u"st1"_s);
                             },
                             "الطالب مرتبط بمتعهد آخر"},
        TransportRefusalCase{"OtherContractorDeletesDriver", "beta",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 co_await TransportDriverManagementService::deleteDriver(u"c-beta"_s, d, u"sch1"_s);
                             },
                             "السائق ليس من سائقي المتعهد في هذه المدرسة"},
        TransportRefusalCase{"OtherContractorReadsDriverStudents", "beta",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 // The call names no contractor, only a driver, so the backend has
                                 // to compare the driver's contractor with the caller.
                                 co_await TransportService::assignedStudentsForDriver(d);
                             },
                             "لا يمكنك العمل باسم متعهد آخر"},
        TransportRefusalCase{"ContractorAtAnotherSchool", "gamma",
                             [](const QString &, const QString &) -> QCoro::Task<> {
                                 // Gamma is honest about its id; only the school is outside its
                                 // list, which holds sch2 alone.
                                 co_await TransportService::contractorSchoolStudents(u"c-gamma"_s, u"sch1"_s);
                             },
                             "هذه المدرسة ليست ضمن مدارس المتعهد"},
        TransportRefusalCase{"OwnContractorLinksAnotherSchoolsStudent", "alpha",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 // Caller, driver and school all fit together here, and only the
                                 // student is from sch2.
                                 co_await TransportService::assignStudent(u"c-alpha"_s, d, u"sch1"_s, u"st9"_s);
                             },
                             "الطالب ليس من طلاب هذه المدرسة"},
        TransportRefusalCase{"OwnContractorMovesToTheSameDriver", "alpha",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 // Source and target are the same. Carried out, this would leave
                                 // the students linked to a driver that has just been deleted.
                                 co_await TransportDriverTransferService::transferStudentsThenDeleteDriver(
                                     u"c-alpha"_s, u"sch1"_s, d, d);
                             },
                             "اختر سائقاً آخر لنقل الطلاب إليه"},
        TransportRefusalCase{"OwnContractorUnknownDriverAction", "alpha",
                             [](const QString &d, const QString &o) -> QCoro::Task<> {
                                 // Goes to the procedure directly, since the service methods offer
                                 // no such action. The contractor, the school and both drivers are
                                 // valid, so only the action can be refused.
                                 QVariantMap arguments{{u"p_action"_s, u"purge"_s}, {u"p_school_id"_s, u"sch1"_s},
                                                       {u"p_contractor_id"_s, u"c-alpha"_s}, {u"p_driver_id"_s, d},
                                                       {u"p_target_driver_id"_s, o}};
                                 co_await NorvoBackend::instance().rest().rpc(u"norvo_transport_manage_driver"_s,
                                                                             std::move(arguments));
                             },
                             "إجراء غير معروف على السائق"},
        TransportRefusalCase{"ManagerActsAsContractor", "manager",
                             [](const QString &d, const QString &o) -> QCoro::Task<> {
                                 // The manager belongs to the same school and passes valid ids, so
                                 // it is the role that is refused.
                                 co_await TransportDriverManagementService::transferStudentsAndDeleteDriver(
                                     u"c-alpha"_s, d, u"sch1"_s, o);
                             },
                             "هذه العملية متاحة لمتعهد النقل فقط"},
        TransportRefusalCase{"ManagerReadsDriverStudents", "manager",
                             [](const QString &d, const QString &) -> QCoro::Task<> {
                                 co_await TransportService::assignedStudentsForDriver(d);
                             },
                             "طلاب السائق متاحون للسائق ومتعهده فقط"},
        TransportRefusalCase{"NobodySignedIn", "nobody",
                             [](const QString &, const QString &) -> QCoro::Task<> {
                                 // The same call succeeds for alpha, so the missing session is the
                                 // only difference.
                                 co_await TransportService::contractorDrivers(u"c-alpha"_s, u"sch1"_s);
                             },
                             nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportAccountsTest, AContractorCannotBorrowAnotherContractorsIdThroughItsProfile)
{
    makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    // Beta is a genuine contractor of sch1, so the attempt rests on the borrowed id alone.
    signInAs(beta);
    // Its own profile refuses a changed contractorId, and the contractor record names alpha anyway.
    EXPECT_THROW(wait(NorvoDocumentStore::set(u"users"_s, beta.uid, {{u"contractorId"_s, u"c-alpha"_s}})), std::exception);
    EXPECT_EQ(stored(u"users"_s, beta.uid).value(u"contractorId"_s).toString(), u"c-beta"_s);
    // Run after the attempt on the profile, to show that it gained beta nothing: alpha's drivers
    // stay closed.
    EXPECT_EQ(backendErrorOf(TransportService::contractorDrivers(u"c-alpha"_s, u"sch1"_s)),
              u"لا يمكنك العمل باسم متعهد آخر"_s);
}

TEST_F(TransportAccountsTest, TheDriverReadsItsOwnStudentsOnly)
{
    const TransportAccount alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    signInAs(alpha);
    // Both drivers share the contractor and the school, so a refusal between them can come only
    // from the driver's own identity.
    const QVariantMap mine = wait(TransportService::createDriver(u"c-alpha"_s, u"سائقي"_s, {}, u"sch1"_s, {}, {}));
    const QVariantMap other = wait(TransportService::createDriver(u"c-alpha"_s, u"آخر"_s, {}, u"sch1"_s, {}, {}));
    wait(TransportService::assignStudent(u"c-alpha"_s, mine.value(u"driverId"_s).toString(), u"sch1"_s, u"st1"_s));
    wait(AuthService::signOut());

    wait(AuthService::auth().signInWithEmailAndPassword(email(mine.value(u"username"_s).toString()),
                                                        mine.value(u"password"_s).toString()));
    ASSERT_EQ(currentUid(), mine.value(u"uid"_s).toString());
    EXPECT_EQ(transportIdsOf(wait(TransportService::assignedStudentsForDriver(mine.value(u"driverId"_s).toString())),
                             u"studentId"_s),
              QStringList{u"st1"_s});
    // The other driver has no students, yet the answer is a refusal and not an empty list, so the
    // two can be told apart.
    EXPECT_EQ(backendErrorOf(TransportService::assignedStudentsForDriver(other.value(u"driverId"_s).toString())),
              u"لا يمكنك عرض طلاب سائق آخر"_s);
    // Its direct reads: its own record and its students' links, no other driver's.
    EXPECT_EQ(transportIdsOf(wait(NorvoDocumentStore::where(u"transport_drivers"_s, {{u"schoolId"_s, u"sch1"_s}})),
                             u"_documentId"_s),
              QStringList{mine.value(u"driverId"_s).toString()});
    // The query names only the school; the backend narrows it to the session.
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"transport_assignments"_s, {{u"schoolId"_s, u"sch1"_s}})).size(), 1);
}

TEST_F(TransportAccountsTest, DirectReadsFollowTheRolesAndNoClientWritesLinks)
{
    const TransportAccount alpha = makeContractor(u"tr_alpha"_s, u"c-alpha"_s, {u"sch1"_s});
    const TransportAccount beta = makeContractor(u"tr_beta"_s, u"c-beta"_s, {u"sch1"_s});
    const TransportAccount manager = makeManager(u"mgr_one"_s, u"sch1"_s);
    const TransportAccount elsewhere = makeManager(u"mgr_two"_s, u"sch2"_s);
    seedStudent(u"st1"_s, u"sch1"_s, u"علي"_s);
    seedStudent(u"st2"_s, u"sch1"_s, u"زينب"_s);
    signInAs(alpha);
    const QString driverId =
        wait(TransportService::createDriver(u"c-alpha"_s, u"سائق"_s, {}, u"sch1"_s, {}, {})).value(u"driverId"_s).toString();
    wait(TransportService::assignStudent(u"c-alpha"_s, driverId, u"sch1"_s, u"st1"_s));
    // Used for every session below, so differing row counts come from the caller's rights and not
    // from the query.
    const QVariantMap bySchool{{u"schoolId"_s, u"sch1"_s}};
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"transport_drivers"_s, bySchool)).size(), 1);
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"transport_assignments"_s, bySchool)).size(), 1);
    const QVariantMap forged{{u"schoolId"_s, u"sch1"_s}, {u"transportEnabled"_s, true}, {u"driverId"_s, driverId}};
    // Alpha could link st2 through the service, but not by writing the document itself, even with
    // its own driver in it.
    EXPECT_TRUE(transportWriteRefused(NorvoDocumentStore::set(u"transport_assignments"_s, u"st2"_s, forged)));
    EXPECT_TRUE(stored(u"transport_assignments"_s, u"st2"_s).isEmpty());

    signInAs(beta);
    // A direct read without rights gives an empty list and not an error, unlike the procedures,
    // which answer with a message.
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"transport_drivers"_s, bySchool)).isEmpty());
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"transport_assignments"_s, bySchool)).isEmpty());

    signInAs(manager);
    EXPECT_EQ(wait(NorvoDocumentStore::where(u"transport_drivers"_s, bySchool)).size(), 1);
    const QList<QVariantMap> rows = wait(TransportService::managerSchoolStudentsWithTransport(u"sch1"_s));
    // The manager's list holds st2 as well, who has no link, so it starts from the school's
    // students and not from the links.
    ASSERT_EQ(transportIdsOf(rows, u"studentId"_s), (QStringList{u"st2"_s, u"st1"_s}));
    EXPECT_EQ(rows.at(1).value(u"driverName"_s).toString(), u"سائق"_s);
    EXPECT_EQ(rows.at(1).value(u"driverId"_s).toString(), driverId);
    EXPECT_EQ(rows.at(0).value(u"transportEnabled"_s), QVariant(false));
    const QVariantMap renamed{{u"fullName"_s, u"مدير يغير"_s}};
    // The manager may read the driver's record, as shown above, but not change it.
    EXPECT_TRUE(transportWriteRefused(NorvoDocumentStore::set(u"transport_drivers"_s, driverId, renamed)));
    EXPECT_EQ(stored(u"transport_drivers"_s, driverId).value(u"fullName"_s).toString(), u"سائق"_s);

    signInAs(elsewhere);
    // Being a manager is not enough: the school has to be the manager's own, and this one belongs
    // to sch2.
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"transport_drivers"_s, bySchool)).isEmpty());
    EXPECT_TRUE(wait(NorvoDocumentStore::where(u"transport_assignments"_s, bySchool)).isEmpty());
}
