// The backend's side of the committee's decision, called by the real client as real accounts: the
// decision procedure's checks and what it stores, the committee write path's rows for the settings
// record and the notice, and who reads the settings record.
#include "exam_results/exam_decision_service.h"
#include "exam_results_fixture.h"
#include "services/norvo_document_store.h"

#include <QRegularExpression>

namespace {

using Service = ExamDecisionService;

// Calls the exam decision service and the committee write path against the backend under signed-in
// accounts, then checks the stored documents. The base fixture supplies accounts and seeding
// helpers, and SetUp adds students and marks that the tests share by id. Refusal tests take a text
// snapshot of the records first and compare it after each call, so an error that still left a
// write behind fails. Tests that expect success wait for the call and read the record back.
// Sign-in comes before the call under test, since the outcome depends on the account.
class ExamDecisionSqlTest : public ExamResultsTest
{
protected:
    void SetUp() override
    {
        // The base runs first because the seeding below builds on its setup. The students differ
        // in one respect each: st has a linked account, st2 has none, gone is marked deleted and
        // away belongs to school s2. The marks of gone and away carry the same failing 45 as m45,
        // so a refusal there can't come from the mark itself.
        ExamResultsTest::SetUp();
        seedStudent(u"st"_s, u"سارة"_s, {{"userUid", "user-st"}});
        seedStudent(u"st2"_s, u"علي"_s);
        seedStudent(u"gone"_s, u"محذوف"_s, {{"isDeleted", true}});
        seedStudent(u"away"_s, u"بعيد"_s, {}, u"s2"_s);
        seedMarks(u"m45"_s, u"st"_s, u"علوم"_s, {{"midYear", 30}, {"finalAverage", 45}, {"level", "راسب"}});
        seedMarks(u"m70"_s, u"st"_s, u"تاريخ"_s, {{"finalAverage", 70}});
        seedMarks(u"gone-m"_s, u"gone"_s, u"علوم"_s, {{"finalAverage", 45}});
        seedMarks(u"away-m"_s, u"away"_s, u"علوم"_s, {{"finalAverage", 45}});
    }

    // Reads the nested marks map of a stored record. An unknown id, or a record with its values at
    // the top level, gives an empty map, and toInt() on a field missing from it gives 0.
    static QVariantMap valuesOf(const QString &markId)
    {
        return storedCollection(u"marks"_s).value(markId).toMap().value(u"marks"_s).toMap();
    }

    // Turns the whole marks collection into one comparable text. Ordering by path keeps two
    // snapshots comparable whatever order the rows come in, and including updated_at exposes a
    // rewrite that stored the same data under a new time.
    static QString marksText()
    {
        return QString::fromUtf8(BackendProbe::sql("SELECT string_agg(path || ' ' || data::text || ' ' || updated_at::text, E'\\n' "
                                 "ORDER BY path) FROM public.norvo_documents WHERE collection_path = 'marks'"));
    }
};

// The call that would pass is m45, s1, st, 45, 50, 5 as results.committee. The cases depart from
// it so that the named check has something to refuse, while the remaining arguments mostly stay
// valid.
TEST_F(ExamDecisionSqlTest, RefusesWithAMessageAndChangesNothing)
{
    const struct
    {
        const char *name;
        QString account;
        bool enable;
        QString record, school, student;
        // Empty means the value is not given, which is how a removal is sent. The case without an
        // original shows that applying a decision needs one.
        std::optional<int> original, decided;
        // The points must equal decided minus original: 50 - 45 = 5, so 10 is refused. In the
        // forged original, 50 - 40 = 10 adds up and only the stored 45 contradicts it. Likewise 50
        // - 70 = -20 adds up, which leaves the passing mark as the reason to refuse.
        int points;
    } cases[] = {
        {"a teacher", u"results.teacher"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 45, 50, 5},
        {"an inactive committee", u"results.inactive"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 45, 50, 5},
        {"a committee of another school", u"results.other"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 45, 50, 5},
        {"a school out of scope", u"results.committee"_s, true, u"away-m"_s, u"s2"_s, u"away"_s, 45, 50, 5},
        {"a student of another school", u"results.committee"_s, true, u"away-m"_s, u"s1"_s, u"away"_s, 45, 50, 5},
        {"a deleted student", u"results.committee"_s, true, u"gone-m"_s, u"s1"_s, u"gone"_s, 45, 50, 5},
        {"another student's record", u"results.committee"_s, true, u"m45"_s, u"s1"_s, u"st2"_s, 45, 50, 5},
        {"a missing record", u"results.committee"_s, true, u"nothing"_s, u"s1"_s, u"st"_s, 45, 50, 5},
        {"forged points", u"results.committee"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 45, 50, 10},
        {"a forged original", u"results.committee"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 40, 50, 10},
        {"no original", u"results.committee"_s, true, u"m45"_s, u"s1"_s, u"st"_s, std::nullopt, 50, 5},
        {"a decided final other than 50", u"results.committee"_s, true, u"m45"_s, u"s1"_s, u"st"_s, 45, 60, 5},
        {"a passing subject", u"results.committee"_s, true, u"m70"_s, u"s1"_s, u"st"_s, 70, 50, -20},
        {"a removal carrying points", u"results.committee"_s, false, u"m45"_s, u"s1"_s, u"st"_s, std::nullopt,
         std::nullopt, 5},
    };
    // Taken once for the whole loop, so a case that writes fails its own comparison and those of
    // the cases after it.
    const QString before = marksText();
    for (const auto &c : cases) {
        signInAs(c.account);
        const QString message = backendErrorOf(Service::writeDecisionMark(c.enable, c.record, c.school, c.student,
                                                                          u"2025-2026"_s, c.original, c.decided,
                                                                          c.points));
        EXPECT_FALSE(message.isEmpty()) << c.name;
        // One letter of the Arabic script is enough to match. It tells a message meant for the
        // user from a raw database or network error in English.
        EXPECT_TRUE(message.contains(QRegularExpression(u"\\p{Arabic}"_s))) << c.name << ": " << message.toStdString();
        EXPECT_EQ(marksText(), before) << c.name;
    }
}

// One student's decisions are one set, held together to the settings of the school and year: the
// points granted and the number of failing subjects. A set that breaks either writes nothing.
TEST_F(ExamDecisionSqlTest, AStudentsDecisionsAreHeldTogetherToTheBudget)
{
    // With m45 from SetUp the student now has three failing subjects, 42, 45 and 47; m70 passes. A
    // maximum of 2 therefore refuses whatever is decided, and 3 is the lowest that lets a set
    // through.
    seedMarks(u"m42"_s, u"st"_s, u"رياضيات"_s, {{"finalAverage", 42}});
    seedMarks(u"m47"_s, u"st"_s, u"فيزياء"_s, {{"finalAverage", 47}});
    using Decision = Service::Decision;
    // The three cost 5, 8 and 3 points. 45 with 42 makes 13, and all three make 16; the budgets
    // below are chosen around these sums.
    const Decision apply45{true, u"m45"_s, 45, 50, 5};
    const Decision apply42{true, u"m42"_s, 42, 50, 8};
    const Decision apply47{true, u"m47"_s, 47, 50, 3};
    // The document id is built from school and year, so seeding the same year again addresses the
    // same settings record.
    const auto seedSettings = [](const QString &year, int points, int maxSubjects) {
        StandIn::seedDocument(u"exam_committee_messages"_s, Service::settingsId(u"s1"_s, year),
                              {{"type", "examDecisionSettings"}, {"schoolId", "s1"}, {"academicYear", year},
                               {"decisionPoints", points}, {"decisionMaxSubjects", maxSubjects}});
    };
    const struct
    {
        const char *name;
        int points, maxSubjects; // the stored settings
        QString year;            // a year without settings gives 10 points and 2 subjects
        // The set sent in one call. The failing subjects are counted from the student's stored
        // marks and not from this list: a lone apply47 costs 3 of 20 points and is still refused,
        // because three subjects fail and the maximum is 2.
        QList<Decision> decisions;
    } refused[] = {
        {"points over the budget together", 10, 3, u"2025-2026"_s, {apply45, apply42}},
        {"each within the budget, over it together", 12, 3, u"2025-2026"_s, {apply45, apply42, apply47}},
        {"more failing subjects than the maximum", 20, 2, u"2025-2026"_s, {apply47}},
        {"no settings: 10 points", 20, 3, u"2030-2031"_s, {apply45, apply42}},
        {"no settings: 2 subjects", 20, 3, u"2030-2031"_s, {apply45}},
        {"a stored 0 counts as unset", 0, 0, u"2025-2026"_s, {apply45, apply47}},
    };
    signInAs(u"results.committee"_s);
    const QString before = marksText();
    for (const auto &c : refused) {
        // Settings are stored for 2025-2026 even when the case asks about 2030-2031, which shows
        // that another year's budget is not borrowed. For the stored zeros, 5 + 3 = 8 points fit
        // the default 10, but three failing subjects exceed the default 2.
        seedSettings(u"2025-2026"_s, c.points, c.maxSubjects);
        const QString message = backendErrorOf(Service::writeStudentDecisions(u"s1"_s, u"st"_s, c.year, c.decisions));
        EXPECT_TRUE(message.contains(QRegularExpression(u"\\p{Arabic}"_s))) << c.name << ": " << message.toStdString();
        EXPECT_EQ(marksText(), before) << c.name;
    }

    // Within the budget the set is written; removals in the same set as a new distribution free it.
    seedSettings(u"2025-2026"_s, 13, 3);
    // The limits are inclusive: 5 + 8 = 13 uses the budget of 13 exactly, and three failing
    // subjects meet the maximum of 3.
    wait(Service::writeStudentDecisions(u"s1"_s, u"st"_s, u"2025-2026"_s, {apply45, apply42}));
    EXPECT_EQ(valuesOf(u"m45"_s).value(u"decisionPointsApplied"_s).toInt(), 5);
    EXPECT_EQ(valuesOf(u"m42"_s).value(u"decisionPointsApplied"_s).toInt(), 8);
    // The new set costs 3 + 5 = 8. If the 8 points held by m42 still counted, the total would be
    // 16 and over 13. m45 is both removed and applied here, and it ends up applied.
    wait(Service::writeStudentDecisions(u"s1"_s, u"st"_s, u"2025-2026"_s,
                                        {Decision{false, u"m45"_s}, Decision{false, u"m42"_s}, apply47, apply45}));
    EXPECT_EQ(valuesOf(u"m45"_s).value(u"finalAverage"_s).toInt(), 50);
    EXPECT_EQ(valuesOf(u"m47"_s).value(u"finalAverage"_s).toInt(), 50);
    EXPECT_EQ(valuesOf(u"m42"_s).value(u"finalAverage"_s).toInt(), 42);
    // Compared as a QVariant so that a missing field fails too; toBool() would give false for both
    // a stored false and no field.
    EXPECT_EQ(valuesOf(u"m42"_s).value(u"decisionApplied"_s), QVariant(false));
}

TEST_F(ExamDecisionSqlTest, ApplyKeepsTheOriginalAndTheKindsAndRemovalGivesThemBack)
{
    signInAs(u"results.committee"_s);
    // Holds the record as seeded, before a decision touches it, for the full comparison after the
    // removal.
    const QVariantMap before = storedCollection(u"marks"_s).value(u"m45"_s).toMap();
    wait(Service::writeDecisionMark(true, u"m45"_s, u"s1"_s, u"st"_s, u"2025/2026"_s, 45, 50, 5));
    QVariantMap values = valuesOf(u"m45"_s);
    // A value the decision has no part in must survive the write, while the final and the level
    // word change together.
    EXPECT_EQ(values.value(u"midYear"_s).toInt(), 30);
    EXPECT_EQ(values.value(u"finalAverage"_s).toInt(), 50);
    EXPECT_EQ(values.value(u"level"_s), u"مقبول"_s);
    // The year is stored in the form it was sent, slash included; it is not rewritten with a
    // hyphen.
    EXPECT_EQ(values.value(u"decisionAcademicYear"_s), u"2025/2026"_s);
    // The trailing Z marks the time as UTC in ISO 8601, so it can be read without knowing the
    // server's time zone.
    EXPECT_TRUE(values.value(u"decisionAppliedAt"_s).toString().endsWith(u'Z'));

    // Applied again, the original comes from the decision, not from the raised final.
    wait(Service::writeDecisionMark(true, u"m45"_s, u"s1"_s, u"st"_s, u"2025-2026"_s, 45, 50, 5));
    EXPECT_EQ(valuesOf(u"m45"_s).value(u"decisionOriginalFinalAverage"_s).toInt(), 45);
    // 50 - 50 = 0 is correct arithmetic, but 50 is the raised final. Accepting it would lose the
    // real 45 that a later removal has to bring back.
    EXPECT_FALSE(backendErrorOf(Service::writeDecisionMark(true, u"m45"_s, u"s1"_s, u"st"_s, u"2025-2026"_s, 50, 50, 0))
                     .isEmpty());

    wait(Service::writeDecisionMark(false, u"m45"_s, u"s1"_s, u"st"_s, u"2025-2026"_s));
    values = valuesOf(u"m45"_s);
    QVariantMap expected = before.value(u"marks"_s).toMap();
    // The flag stays behind as false and is the one difference from the seeded values. Comparing
    // whole maps also catches a leftover decision field, or a number that came back as text.
    expected.insert(u"decisionApplied"_s, false);
    EXPECT_EQ(values, expected);
    // Removing where nothing is decided leaves the record as it is.
    const QString restored = marksText();
    // m70 has no decision, so the removal succeeds without a write. The snapshot contains
    // updated_at, which means that even a touched time would fail here.
    wait(Service::writeDecisionMark(false, u"m70"_s, u"s1"_s, u"st"_s, u"2025-2026"_s));
    EXPECT_EQ(marksText().toStdString(), restored.toStdString());
}

TEST_F(ExamDecisionSqlTest, ARecordWithoutAMarksMapIsDecidedAtItsTopLevel)
{
    // The values sit beside studentId, with no marks map. The stored 38.6 is a fraction on
    // purpose: the decision works with the rounded 39, and the removal must still return the exact
    // number.
    StandIn::seedDocument(u"marks"_s, u"flat"_s,
                          {{"studentId", "st"}, {"subjectName", "فيزياء"}, {"finalAverage", 38.6}, {"level", "راسب"}});
    // A budget that covers the 11 points this subject needs.
    StandIn::seedDocument(u"exam_committee_messages"_s, Service::settingsId(u"s1"_s, u"2025-2026"_s),
                          {{"type", "examDecisionSettings"}, {"schoolId", "s1"}, {"decisionPoints", 12}});
    signInAs(u"results.committee"_s);
    // 50 - 39 = 11 points, over the default 10 but within the seeded 12. The settings give no
    // subject maximum, so the default 2 holds, and the two failing subjects, this one and m45,
    // just fit.
    wait(Service::writeDecisionMark(true, u"flat"_s, u"s1"_s, u"st"_s, u"2025-2026"_s, 39, 50, 11));
    QVariantMap record = storedCollection(u"marks"_s).value(u"flat"_s).toMap();
    // The decision is written where the values already are. A marks map created here would hide
    // the top-level values from readers that prefer the map.
    EXPECT_FALSE(record.contains(u"marks"_s));
    EXPECT_EQ(record.value(u"decisionApplied"_s), true);
    EXPECT_EQ(record.value(u"decisionOriginalFinalAverage"_s).toInt(), 39);
    EXPECT_EQ(record.value(u"finalAverage"_s).toInt(), 50);
    wait(Service::writeDecisionMark(false, u"flat"_s, u"s1"_s, u"st"_s, u"2025-2026"_s));
    record = storedCollection(u"marks"_s).value(u"flat"_s).toMap();
    // 38.6 and not 39: the removal restores the stored value, not the rounded original that was
    // sent with the decision.
    EXPECT_DOUBLE_EQ(record.value(u"finalAverage"_s).toDouble(), 38.6);
    EXPECT_EQ(record.value(u"level"_s), u"راسب"_s);
    EXPECT_EQ(record.value(u"studentId"_s), u"st"_s);
}

TEST_F(ExamDecisionSqlTest, TheWritePathTakesOnlyTheCommitteesOwnSettingsAndNotices)
{
    signInAs(u"results.committee"_s);
    const QString settingsId = Service::settingsId(u"s1"_s, u"2025/2026"_s);
    // Builds a valid settings record and lets the change replace single fields, so a refused case
    // shows just what it breaks. Sender and recipient are both the committee's own uid.
    const auto settings = [&](QVariantMap change) {
        QVariantMap data{{u"type"_s, u"examDecisionSettings"_s}, {u"schoolId"_s, u"s1"_s},
                         {u"schoolIds"_s, QStringList{u"s1"_s}}, {u"academicYear"_s, u"2025/2026"_s},
                         {u"senderUid"_s, committee}, {u"recipientUid"_s, committee}, {u"decisionPoints"_s, 10}};
        for (auto it = change.cbegin(); it != change.cend(); ++it)
            data.insert(it.key(), it.value());
        return data;
    };
    // Builds a valid notice to st. Its userUid is the account seeded for that student, and eventId
    // repeats the document id; both are checked by the cases below.
    const auto notice = [&](const QString &id, QVariantMap change) {
        QVariantMap data{{u"type"_s, u"examDecision"_s}, {u"targetType"_s, u"oneStudent"_s},
                         {u"senderUid"_s, committee}, {u"studentId"_s, u"st"_s}, {u"schoolId"_s, u"s1"_s},
                         {u"userUid"_s, u"user-st"_s}, {u"eventId"_s, id}};
        for (auto it = change.cbegin(); it != change.cend(); ++it)
            data.insert(it.key(), it.value());
        return data;
    };
    const struct
    {
        const char *name;
        QString collection, id;
        QVariantMap data;
    } refused[] = {
        {"settings under another id", u"exam_committee_messages"_s, u"decision_settings_s1_2024"_s, settings({})},
        {"settings of a school out of scope", u"exam_committee_messages"_s,
         Service::settingsId(u"s2"_s, u"2025/2026"_s),
         settings({{u"schoolId"_s, u"s2"_s}, {u"schoolIds"_s, QStringList{u"s2"_s}}})},
        {"settings in another's name", u"exam_committee_messages"_s, settingsId, settings({{u"senderUid"_s, teacher}})},
        {"settings of another type", u"exam_committee_messages"_s, settingsId, settings({{u"type"_s, u"x"_s}})},
        {"a notice to another account", u"notifications"_s, u"n1"_s, notice(u"n1"_s, {{u"userUid"_s, teacher}})},
        {"a notice to another school's student", u"notifications"_s, u"n1"_s,
         notice(u"n1"_s, {{u"studentId"_s, u"away"_s}})},
        {"a notice to a deleted student", u"notifications"_s, u"n1"_s,
         notice(u"n1"_s, {{u"studentId"_s, u"gone"_s}, {u"userUid"_s, QString()}})},
        {"a notice under another id", u"notifications"_s, u"n2"_s, notice(u"n1"_s, {})},
        {"a notice of another type", u"notifications"_s, u"n1"_s, notice(u"n1"_s, {{u"type"_s, u"quizMark"_s}})},
        {"a notice of another school", u"notifications"_s, u"n1"_s, notice(u"n1"_s, {{u"schoolId"_s, u"s2"_s}})},
    };
    const QByteArray before = committeeRecordsText();
    for (const auto &c : refused) {
        // The error alone is not enough; the snapshot below it must also be unchanged after each
        // refused call.
        EXPECT_FALSE(backendErrorOf(ExamCommitteeService::writeCommitteeDocument(c.collection, c.id, c.data, false))
                         .isEmpty())
            << c.name;
        EXPECT_EQ(committeeRecordsText(), before) << c.name;
    }

    wait(ExamCommitteeService::writeCommitteeDocument(u"exam_committee_messages"_s, settingsId, settings({})));
    // An update may carry just the changed field: type, school and sender are absent from this
    // data and the write is still accepted.
    wait(ExamCommitteeService::writeCommitteeDocument(u"exam_committee_messages"_s, settingsId,
                                                      {{u"decisionPoints"_s, 12}}));
    wait(ExamCommitteeService::writeCommitteeDocument(u"notifications"_s, u"n1"_s, notice(u"n1"_s, {}), false));
    // An empty account is accepted even though st has one, while a wrong account was refused
    // above.
    wait(ExamCommitteeService::writeCommitteeDocument(u"notifications"_s, u"n3"_s,
                                                      notice(u"n3"_s, {{u"userUid"_s, QString()}}), false));
    EXPECT_EQ(storedCollection(u"exam_committee_messages"_s).value(settingsId).toMap().value(u"decisionPoints"_s).toInt(),
              12);
    // n1 and n3. The refused attempts under n1 and n2 have added nothing.
    EXPECT_EQ(storedCollection(u"notifications"_s).size(), 2);

    // Another committee, even of the same school, cannot take the record over.
    const QString otherOfS1 = makeAccount(u"results.second"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
    signInAs(u"results.second"_s);
    EXPECT_FALSE(backendErrorOf(ExamCommitteeService::writeCommitteeDocument(
                                    u"exam_committee_messages"_s, settingsId,
                                    settings({{u"senderUid"_s, committee}, {u"recipientUid"_s, committee}})))
                     .isEmpty());
    // The call before this one is refused because it names the first committee while another
    // account is signed in. With the signed-in account's own uid as sender and recipient, the
    // write to the same id goes through.
    wait(ExamCommitteeService::writeCommitteeDocument(
        u"exam_committee_messages"_s, settingsId, settings({{u"senderUid"_s, otherOfS1}, {u"recipientUid"_s, otherOfS1}})));
}

TEST_F(ExamDecisionSqlTest, TheSettingsRecordIsReadBySchoolAndTheChatsOfTheSchoolAreNot)
{
    signInAs(u"results.committee"_s);
    // Written through the service, so the record that the accounts read below has the fields the
    // client really stores.
    wait(Service::writeSettings(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, {{u"decisionEnabled"_s, true}}));
    // A chat of the school between others, which a school-wide read would show.
    StandIn::seedDocument(u"exam_committee_messages"_s, u"chat1"_s,
                          {{"type", "committeeChat"}, {"schoolId", "s1"}, {"schoolIds", QJsonArray{"s1"}},
                           {"senderUid", "x"}, {"recipientUid", "y"}, {"message", "سري"}});
    const QString id = Service::settingsId(u"s1"_s, u"2025-2026"_s);
    const struct
    {
        // The monitor and the manager read the settings of s1, while the other school's committee
        // and the teacher get an empty list rather than an error.
        QString account;
        bool readsSettings;
    } cases[] = {{u"results.monitor"_s, true}, {u"results.manager"_s, true}, {u"results.other"_s, false},
                 {u"results.teacher"_s, false}};
    for (const auto &c : cases) {
        signInAs(c.account);
        QStringList seen;
        for (const QVariantMap &doc : wait(NorvoDocumentStore::all(u"exam_committee_messages"_s)))
            seen.append(doc.value(u"_documentId"_s).toString());
        // The exact list is compared, so the seeded chat would show up as a second id if belonging
        // to the school were enough to read it.
        EXPECT_EQ(seen, c.readsSettings ? QStringList{id} : QStringList{}) << c.account.toStdString();
    }
}

} // namespace
