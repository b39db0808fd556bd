// Transport pushes as the driver sends them and the student's switch for them, at the stand-in: who
// gets a push and under which id, what it carries, what is only logged, the once-per-trip rule, and
// who may read and set the switch.
#include "services/auth_service.h"
#include "services/norvo_document_store.h"
#include "transport/transport_push_service.h"
#include "captured_log.h"
#include "transport_student_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList transportPushRecipients()
{
    QStringList ids;
    for (const QJsonValue &push : StandIn::pushes())
        ids << push.toObject().value(u"body"_s).toObject().value(u"external_id"_s).toString();
    return ids;
}

} // namespace

// Adds two seeding helpers to the school fixture. By the time a test body runs, the fixture's
// SetUp has linked st1 and st2 to the driver and signed everyone out, so each test signs in the
// account it needs.
class TransportPushTest : public TransportStudentFixture
{
protected:
    // The student account of st1 again, with extra fields.
    void reseedStudentOne(const QJsonObject &extra)
    {
        // The whole base profile is spelled out again, so a case states only the fields it
        // changes.
        QJsonObject profile{{u"uid"_s, studentOne.uid},
                            {u"username"_s, studentOne.username},
                            {u"email"_s, email(studentOne.username)},
                            {u"role"_s, u"student"_s},
                            {u"fullName"_s, u"طالب st1"_s},
                            {u"studentId"_s, u"st1"_s},
                            {u"schoolId"_s, kSchool},
                            {u"isActive"_s, true}};
        // The extra fields go in last, and insert replaces an existing key, so a case can override
        // a base field as well as add one.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            profile.insert(it.key(), it.value());
        seedUser(studentOne.uid, profile);
    }

    // st5: linked to the driver, with an account only where a case seeds one.
    void linkStudentFive()
    {
        // st5 is unknown to the fixture, so its student record is seeded together with the link.
        seedStudent(u"st5"_s, kSchool, u"مريم"_s);
        // The link document is written straight into the store, whereas st1 and st2 are linked
        // through TransportService::assignStudent. It therefore has to name the driver itself, by
        // driver id and by account uid.
        StandIn::seedDocument(u"transport_assignments"_s, u"st5"_s,
                              {{u"studentId"_s, u"st5"_s},
                               {u"schoolId"_s, kSchool},
                               {u"transportEnabled"_s, true},
                               {u"contractorId"_s, u"c-alpha"_s},
                               {u"driverId"_s, kDriverId},
                               {u"driverUid"_s, driver.uid}});
    }
};

// The push id of a student's account, as the student's driver reads it.
struct PushIdCase
{
    // Becomes the last part of the test's name through the generator lambda, so it must be unique
    // within the suite and contain only characters gtest accepts there.
    const char *name;
    const char *documentId; // "" no account
    // The test sets studentId, role and schoolId after copying these, so a value given here for
    // one of those three is overwritten.
    QJsonObject fields;
    // An empty string means that no usable id is found.
    const char *expected;
};

// gtest picks this overload up by argument-dependent lookup and prints the case's name in failure
// messages instead of a dump of its bytes.
void PrintTo(const PushIdCase &c, std::ostream *os) { *os << c.name; }

class TransportPushIdTest : public TransportPushTest, public ::testing::WithParamInterface<PushIdCase>
{
};

// Seeds at most one account for st5, signs in as its driver and compares the id found with the
// expected one.
TEST_P(TransportPushIdTest, TakesTheFirstUsableIdOfTheAccount)
{
    linkStudentFive();
    // Tests the first character: for "" that is the terminating zero, so the block is skipped and
    // st5 keeps its link but has no account.
    if (*GetParam().documentId) {
        QJsonObject account = GetParam().fields;
        account.insert(u"studentId"_s, u"st5"_s);
        account.insert(u"role"_s, u"student"_s);
        account.insert(u"schoolId"_s, kSchool);
        seedUser(QString::fromUtf8(GetParam().documentId), account);
    }
    signInAs(driver);
    // An empty expectation matches a null QString too, because Qt compares the two as equal.
    EXPECT_EQ(wait(TransportPushService::_externalIdForStudent(u"st5"_s)), QString::fromUtf8(GetParam().expected));
}

// The order checked is uid, then document id, then userUid. " uid-5 " is trimmed to "uid-5", while
// "  " is blank after trimming and gives way to the document id acc-5. A document id starting with
// student_ or transport_ is passed over, so student_st5 yields the trimmed userUid "user-5", or
// nothing when that field is missing too.
INSTANTIATE_TEST_SUITE_P(
    Accounts, TransportPushIdTest,
    ::testing::Values(
        PushIdCase{"UidFirst", "acc-5", {{u"uid"_s, u" uid-5 "_s}, {u"userUid"_s, u"user-5"_s}}, "uid-5"},
        PushIdCase{"DocumentIdWithoutUid", "acc-5", {{u"userUid"_s, u"user-5"_s}}, "acc-5"},
        PushIdCase{"BlankUidCountsAsNone", "acc-5", {{u"uid"_s, u"  "_s}, {u"userUid"_s, u"user-5"_s}}, "acc-5"},
        PushIdCase{"StudentPrefixedIdFallsToUserUid", "student_st5", {{u"userUid"_s, u" user-5 "_s}}, "user-5"},
        PushIdCase{"TransportPrefixedIdFallsToUserUid", "transport_st5", {{u"userUid"_s, u"user-5"_s}}, "user-5"},
        PushIdCase{"PrefixedIdAlone", "student_st5", {}, ""},
        PushIdCase{"NoAccount", "", {}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportPushTest, APushCarriesTheEventToTheStudentsAccountAndWritesNoNotice)
{
    signInAs(driver);
    // Created before the send, since the log lines checked at the end are written while it runs.
    CapturedLog log;
    wait(TransportPushService::sendToStudent(TransportPushService::kDriverAtHome, TransportPushService::kDriverAtHomeText,
                                             kSchool, u"st1"_s));
    const QJsonArray pushes = StandIn::pushes();
    // An assertion rather than an expectation, so the test stops here instead of reporting every
    // field of a push that was never recorded.
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = pushes.at(0).toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_id"_s).toString(), studentOne.uid);
    EXPECT_EQ(body.value(u"title"_s).toString(), u"AL DOVRANE"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"مرحبا.. السائق في باب منزلك"_s);
    const QJsonObject data = body.value(u"data"_s).toObject();
    EXPECT_EQ(data.value(u"type"_s).toString(), u"transport"_s);
    EXPECT_EQ(data.value(u"transportEvent"_s).toString(), u"driver_at_home"_s);
    EXPECT_EQ(data.value(u"studentId"_s).toString(), u"st1"_s);
    EXPECT_EQ(data.value(u"schoolId"_s).toString(), kSchool);
    const QString eventId = data.value(u"eventId"_s).toString();
    // The event id is built from the event name, the student id and a number that differs from run
    // to run, so only its shape of exactly sixteen digits is checked.
    EXPECT_TRUE(QRegularExpression(u"^transport_driver_at_home_st1_\\d{16}$"_s).match(eventId).hasMatch())
        << eventId.toStdString();
    // The push must leave no document in the notifications collection.
    EXPECT_TRUE(storedIds(u"notifications"_s).isEmpty());
    EXPECT_TRUE(log.contains(u"TRANSPORT_PUSH_SEND student=st1 externalId="_s + studentOne.uid + u" event=driver_at_home"_s));
    // Matches only up to "data=", so the text of the answer may change without breaking the test.
    EXPECT_TRUE(log.contains(u"TRANSPORT_PUSH_RESULT [st1] status=200 data="_s));
}

// Students who get nothing, and the only switch that decides here.
struct PushSkipCase
{
    const char *name;
    // Passed to sendToStudent unchanged, which lets a case use an unknown or a blank id.
    const char *studentId;
    QJsonObject accountExtra;   // merged into st1's account
    bool studentRecordOff;      // students/st1 holds transportNotificationsEnabled false
    bool pushed;
    // A part of the expected log line; an empty string means the log is not checked.
    const char *log;
};

void PrintTo(const PushSkipCase &c, std::ostream *os) { *os << c.name; }

class TransportPushSkipTest : public TransportPushTest, public ::testing::WithParamInterface<PushSkipCase>
{
};

// One set-up serves all the cases: st1 has its account reseeded and st5 is linked with an account,
// and the case's studentId then picks which of them, if either, the send is for.
TEST_P(TransportPushSkipTest, SendsOrOnlyLogsWhy)
{
    reseedStudentOne(GetParam().accountExtra);
    // The flag goes on the students record and not on the account, to show which of the two
    // documents the send obeys.
    if (GetParam().studentRecordOff)
        StandIn::seedDocument(u"students"_s, u"st1"_s,
                              {{u"schoolId"_s, kSchool}, {u"fullName"_s, u"علي"_s},
                               {u"transportNotificationsEnabled"_s, false}});
    linkStudentFive();
    // This account has neither uid nor userUid, and its document id starts with student_, so the
    // account is found but gives no push id.
    seedUser(u"student_st5"_s, {{u"studentId"_s, u"st5"_s}, {u"role"_s, u"student"_s}, {u"schoolId"_s, kSchool}});
    signInAs(driver);
    CapturedLog log;
    wait(TransportPushService::sendToStudent(TransportPushService::kOutboundAbsent,
                                             TransportPushService::kOutboundAbsentText, kSchool,
                                             QString::fromUtf8(GetParam().studentId)));
    // Counts all pushes, so one sent to a different student by mistake would fail the case as
    // well.
    EXPECT_EQ(StandIn::pushes().size(), GetParam().pushed ? 1 : 0);
    if (*GetParam().log)
        EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().log))) << log.lines().join(u'\n').toStdString();
}

// A send obeys the flag on the account alone: OnlyTheStudentRecordOff is still pushed, although
// notificationsEnabled reports false for that same state. The flag must also be a real boolean, so
// the text "false" does not stop the push.
INSTANTIATE_TEST_SUITE_P(
    Students, TransportPushSkipTest,
    ::testing::Values(
        PushSkipCase{"SwitchedOff", "st1", {{u"transportNotificationsEnabled"_s, false}}, false, false,
                     "TRANSPORT_PUSH_SKIP [st1]: transport notifications OFF"},
        PushSkipCase{"NoAccount", "st-none", {}, false, false,
                     "TRANSPORT_PUSH_SKIP [st-none]: linked student user account missing"},
        PushSkipCase{"BlankId", "  ", {}, false, false, "TRANSPORT_PUSH_SKIP: empty studentId"},
        PushSkipCase{"AccountWithoutPushId", "st5", {}, false, false,
                     "TRANSPORT_PUSH_SKIP [st5]: user account found but auth uid missing"},
        PushSkipCase{"OnlyTheStudentRecordOff", "st1", {}, true, true, "TRANSPORT_PUSH_RESULT [st1] status=200"},
        PushSkipCase{"SwitchAsTextIsStillOn", "st1", {{u"transportNotificationsEnabled"_s, u"false"_s}}, false, true,
                     ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportPushTest, AFailedPushIsOnlyLoggedAndTheNextStudentStillGetsHis)
{
    signInAs(driver);
    // Only the next one request to the push function fails. The riders are handled in list order,
    // so st1 meets the failure and st2 is answered normally.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);
    CapturedLog log;
    const QList<QVariantMap> riders{{{u"studentId"_s, u"st1"_s}}, {{u"studentId"_s, u"st2"_s}}};
    // A null student test means no filter: both riders are tried.
    wait(TransportPushService::sendToStudents(TransportPushService::kArrivedSchool,
                                              TransportPushService::kArrivedSchoolText, kSchool, riders, nullptr));
    EXPECT_TRUE(log.contains(u"TRANSPORT_PUSH_ERROR [st1]: "_s)) << log.lines().join(u'\n').toStdString();
    // The failed push is not among the recorded ones, and st1 is not tried again, so only the
    // account of st2 remains.
    EXPECT_EQ(transportPushRecipients(), QStringList{studentTwo.uid});
}

TEST_F(TransportPushTest, AGroupGoesInOrderToTheAcceptedStudentsWithAnId)
{
    signInAs(driver);
    // Each entry covers one rule: st2 is accepted, the second has no studentId and is passed over,
    // " st1 " is accepted once trimmed, and st3 fails the boarded test.
    const QList<QVariantMap> students{
        {{u"studentId"_s, u"st2"_s}, {u"boarded"_s, true}},
        {{u"studentName"_s, u"بلا معرف"_s}, {u"boarded"_s, true}},
        {{u"studentId"_s, u" st1 "_s}, {u"boarded"_s, true}},
        {{u"studentId"_s, u"st3"_s}, {u"boarded"_s, false}}};
    // A map without the boarded key gives an invalid QVariant, which toBool reads as false, so
    // such a student would be left out.
    const TransportPushService::StudentTest boarded = [](const QVariantMap &s) {
        return s.value(u"boarded"_s).toBool();
    };
    wait(TransportPushService::sendToStudents(TransportPushService::kBoardedReturn,
                                              TransportPushService::kBoardedReturnText, kSchool, students, boarded));
    // The recipients follow the list and not the student ids: st2 comes before st1.
    EXPECT_EQ(transportPushRecipients(), (QStringList{studentTwo.uid, studentOne.uid}));
    const QJsonArray pushes = StandIn::pushes();
    ASSERT_EQ(pushes.size(), 2);
    // The payload carries the trimmed id "st1", although the list held it with spaces around it.
    EXPECT_EQ(pushes.at(1).toObject().value(u"body"_s).toObject().value(u"data"_s).toObject().value(u"studentId"_s),
              u"st1"_s);
}

TEST_F(TransportPushTest, TheOnceOnlyEventsGoOncePerTripAndScreen)
{
    signInAs(driver);
    // This object remembers what has been sent, so the once-only rule lasts as long as the object
    // does.
    TransportPushOnce once;
    // The sender is a parameter so that the same call can go through a second object. The message
    // text stays the same for every event, so a new push after a change of event shows that the
    // event itself is part of the key.
    const auto absent = [&](TransportPushOnce &sender, int sessionNo, const QString &event) {
        wait(sender.sendStudentPushOnce(sessionNo, kSchool, kDriverId, u"st1"_s, event,
                                        TransportPushService::kOutboundAbsentText));
    };
    absent(once, 1, TransportPushService::kOutboundAbsent);
    absent(once, 1, TransportPushService::kOutboundAbsent);
    // The second call is the same in session, student and event, so it adds nothing to the one
    // push already made.
    EXPECT_EQ(StandIn::pushes().size(), 1);
    absent(once, 2, TransportPushService::kOutboundAbsent); // the next trip of the day
    EXPECT_EQ(StandIn::pushes().size(), 2);
    absent(once, 2, TransportPushService::kDriverAtHome); // another event of the same trip
    EXPECT_EQ(StandIn::pushes().size(), 3);
    TransportPushOnce reopened; // the driver's screen closed and opened again
    absent(reopened, 1, TransportPushService::kOutboundAbsent);
    EXPECT_EQ(StandIn::pushes().size(), 4);
}

TEST_F(TransportPushTest, AKeyIsKeptBeforeItsSendSoQuickTapsAndFailuresAreNotRepeated)
{
    signInAs(driver);
    TransportPushOnce once;
    // Two taps before the first send is answered.
    QCoro::Task<> first = once.sendStudentPushOnce(1, kSchool, kDriverId, u"st2"_s, TransportPushService::kDeliveredHome,
                                                   TransportPushService::kDeliveredHomeText);
    // A QCoro task starts running when it is called, so the first send is already under way and
    // unanswered here. The second can only be stopped if the first stored its key before its first
    // suspension.
    QCoro::Task<> second = once.sendStudentPushOnce(1, kSchool, kDriverId, u"st2"_s, TransportPushService::kDeliveredHome,
                                                    TransportPushService::kDeliveredHomeText);
    // Both tasks are awaited before the pushes are counted, so a late second push could not slip
    // past the check. They are moved because a QCoro task cannot be copied.
    wait(std::move(first));
    wait(std::move(second));
    EXPECT_EQ(transportPushRecipients(), QStringList{studentTwo.uid});

    // One failure is queued and two calls follow. The first call uses it up, so if a failed send
    // gave its key back, the second would succeed and st1 would appear in the list.
    StandIn::failNext(u"/functions/v1/send-notification-dovrane"_s, 1, 500);
    const auto atHome = [&] {
        wait(once.sendStudentPushOnce(1, kSchool, kDriverId, u"st1"_s, TransportPushService::kDriverAtHome,
                                      TransportPushService::kDriverAtHomeText));
    };
    atHome();
    atHome();
    // Still only the push to st2: the key of st1 stayed in place after the failure, so the second
    // tap sent nothing.
    EXPECT_EQ(transportPushRecipients(), QStringList{studentTwo.uid});
}

// The student's switch as its transport screen reads it: false on the account or on the students
// record switches the pushes off; only the value false itself counts.
struct SwitchReadCase
{
    const char *name;
    QJsonValue account; // undefined: not set
    // Undefined leaves the key out of the students record altogether.
    QJsonValue studentRecord;
    bool enabled;
};

void PrintTo(const SwitchReadCase &c, std::ostream *os) { *os << c.name; }

class TransportPushSwitchReadTest : public TransportPushTest, public ::testing::WithParamInterface<SwitchReadCase>
{
};

// Stores the case's two values, one on each document, and reads the switch signed in as st1, not
// as the driver.
TEST_P(TransportPushSwitchReadTest, ReadsTheAccountThenTheStudentRecord)
{
    // Without a value the fixture's account stays as it was seeded, so "not set" means a missing
    // key and not a null one.
    if (!GetParam().account.isUndefined())
        reseedStudentOne({{u"transportNotificationsEnabled"_s, GetParam().account}});
    QJsonObject student{{u"schoolId"_s, kSchool}, {u"fullName"_s, u"علي"_s}};
    if (!GetParam().studentRecord.isUndefined())
        student.insert(u"transportNotificationsEnabled"_s, GetParam().studentRecord);
    StandIn::seedDocument(u"students"_s, u"st1"_s, student);
    signInAs(studentOne);
    EXPECT_EQ(wait(TransportPushService::notificationsEnabled(u"st1"_s)), GetParam().enabled);
}

// On is the default, and a boolean false on either document is enough to turn it off: account true
// with record false reads as off. The text "false" is not a boolean and leaves the switch on.
INSTANTIATE_TEST_SUITE_P(
    Switches, TransportPushSwitchReadTest,
    ::testing::Values(SwitchReadCase{"NeitherSet", QJsonValue::Undefined, QJsonValue::Undefined, true},
                      SwitchReadCase{"AccountOn", true, QJsonValue::Undefined, true},
                      SwitchReadCase{"AccountOff", false, QJsonValue::Undefined, false},
                      SwitchReadCase{"OnlyTheStudentRecordOff", QJsonValue::Undefined, false, false},
                      SwitchReadCase{"StudentRecordOffWinsOverAccountOn", true, false, false},
                      SwitchReadCase{"TextFalseIsNotOff", u"false"_s, QJsonValue::Undefined, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransportPushTest, SettingTheSwitchWritesTheAccountOnlySoTheStudentRecordStillWins)
{
    signInAs(studentOne);
    wait(TransportPushService::setNotificationsEnabled(false, u"st1"_s));
    QVariantMap account = stored(u"users"_s, studentOne.uid);
    EXPECT_EQ(account.value(u"transportNotificationsEnabled"_s), QVariant(false));
    // The time must start as an ISO date and time with three digits of fraction, as in
    // 2030-01-02T03:04:05.678. The pattern has no end anchor, so whatever follows is accepted.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"_s)
                    .match(account.value(u"transportNotificationsUpdatedAt"_s).toString())
                    .hasMatch());
    // The role is still there, so the write merges its fields into the account instead of
    // replacing the document.
    EXPECT_EQ(account.value(u"role"_s).toString(), u"student"_s);
    EXPECT_FALSE(stored(u"students"_s, u"st1"_s).contains(u"transportNotificationsEnabled"_s));
    EXPECT_FALSE(wait(TransportPushService::notificationsEnabled(u"st1"_s)));

    wait(TransportPushService::setNotificationsEnabled(true, u"st1"_s));
    EXPECT_TRUE(wait(TransportPushService::notificationsEnabled(u"st1"_s)));
    // Turns the switch off on the students record while the account holds true.
    StandIn::seedDocument(u"students"_s, u"st1"_s,
                          {{u"schoolId"_s, kSchool}, {u"transportNotificationsEnabled"_s, false}});
    // This call succeeds, yet the switch still reads as off, because it writes to the account and
    // the record's false takes precedence.
    wait(TransportPushService::setNotificationsEnabled(true, u"st1"_s));
    EXPECT_FALSE(wait(TransportPushService::notificationsEnabled(u"st1"_s)));
}

TEST_F(TransportPushTest, TheSwitchOfAStudentWithoutAccountOrOfAnotherStudentIsNotSet)
{
    signInAs(studentTwo);
    // A student id with no account ends in an error for the caller and is not silently ignored,
    // unlike a blank id.
    EXPECT_EQ(norvoErrorOf(TransportPushService::setNotificationsEnabled(false, u"st-none"_s)),
              u"لم يتم العثور على حساب الطالب المرتبط"_s);
    // A snapshot of the whole store, so that a write to any document, not just the account of st1,
    // would show up in the comparison below.
    const QByteArray before = allStoredText();
    // Another student's account is not even found: no student lists the accounts of others.
    EXPECT_EQ(norvoErrorOf(TransportPushService::setNotificationsEnabled(false, u"st1"_s)),
              u"لم يتم العثور على حساب الطالب المرتبط"_s);
    EXPECT_EQ(allStoredText(), before);
}

TEST_F(TransportPushTest, AProfileUnderAnOlderIdTakesTheSwitch)
{
    // Creates the sign-in account on its own; the profile is then stored under student_st4 instead
    // of under this uid.
    const QString uid = account(email(u"stu_old"_s), kPassword);
    seedUser(u"student_st4"_s, {{u"uid"_s, uid},
                                {u"username"_s, u"stu_old"_s},
                                {u"email"_s, email(u"stu_old"_s)},
                                {u"role"_s, u"student"_s},
                                {u"studentId"_s, u"st4"_s},
                                {u"schoolId"_s, kSchool},
                                {u"isActive"_s, true}});
    signInAs({uid, u"stu_old"_s});
    wait(TransportPushService::setNotificationsEnabled(false, u"st4"_s));
    // The switch lands on the existing document, which shows that the account is looked up by its
    // fields and not by assuming that its id is the uid.
    EXPECT_EQ(stored(u"users"_s, u"student_st4"_s).value(u"transportNotificationsEnabled"_s), QVariant(false));
    EXPECT_FALSE(wait(TransportPushService::notificationsEnabled(u"st4"_s)));
}

TEST_F(TransportPushTest, BlankStudentIdsReadAndWriteNothing)
{
    signInAs(studentOne);
    const QByteArray before = allStoredText();
    // A read would meet this failure; it is still waiting afterwards.
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500);
    // A blank id gives the default, which is on.
    EXPECT_TRUE(wait(TransportPushService::notificationsEnabled(u"  "_s)));
    // Returns without an error, whereas an unknown but non-blank id raises one.
    wait(TransportPushService::setNotificationsEnabled(false, u" "_s));
    EXPECT_FALSE(wait(TransportPushService::_studentUser(u""_s)).has_value());
    EXPECT_EQ(wait(TransportPushService::_externalIdForStudent(u"\t"_s)), QString());
    wait(TransportPushService::sendToStudent(TransportPushService::kDeliveredHome,
                                             TransportPushService::kDeliveredHomeText, kSchool, u" "_s));
    // The single queued failure is used up by the first request to this path. Getting the 500 here
    // proves that none of the calls above read the documents; had one done so, this request would
    // have been answered normally.
    EXPECT_EQ(StandIn::get(u"/rest/v1/norvo_documents?select=path&limit=1"_s).status, 500);
    EXPECT_EQ(allStoredText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(TransportPushTest, TheDriverSeesTheSwitchOfItsOwnStudentsOnly)
{
    // Gives st1 both fields the driver's side needs, the switch and a push id, so their presence
    // in the result can be checked.
    reseedStudentOne({{u"transportNotificationsEnabled"_s, false}, {u"userUid"_s, u"u-st1"_s}});
    // st3 gets a full account with the same fields, so when the driver finds nothing the reason is
    // the missing link and not a missing account.
    seedUser(studentThree.uid, {{u"uid"_s, studentThree.uid}, {u"role"_s, u"student"_s}, {u"studentId"_s, u"st3"_s},
                                {u"schoolId"_s, kSchool}, {u"transportNotificationsEnabled"_s, false},
                                {u"userUid"_s, u"u-st3"_s}, {u"gradeName"_s, u"الأول"_s}, {u"phone"_s, u"0770"_s}});
    signInAs(driver);
    // Turns a missing account into an empty map, so isEmpty stands for "not found" in the checks
    // below.
    const auto accountOf = [](const QString &studentId) {
        return wait(TransportPushService::_studentUser(studentId)).value_or(QVariantMap());
    };
    const QVariantMap own = accountOf(u"st1"_s);
    EXPECT_EQ(own.value(u"transportNotificationsEnabled"_s), QVariant(false));
    EXPECT_EQ(own.value(u"userUid"_s).toString(), u"u-st1"_s);
    EXPECT_FALSE(own.contains(u"phone"_s));
    // The account of a student who does not ride with it is not found at all.
    EXPECT_TRUE(accountOf(u"st3"_s).isEmpty());

    // Once the student's link ends, its account is another student's to the driver.
    signInAs(contractor);
    // The link is ended by the contractor, so the sign-in changes for this call and goes back to
    // the driver before the next lookup.
    wait(TransportService::removeStudentForContractor(u"c-alpha"_s, kSchool, u"st1"_s));
    signInAs(driver);
    EXPECT_TRUE(accountOf(u"st1"_s).isEmpty());
}
