// The plan follow-up rules: a plan's pages and progress label as tables, the teacher's latest
// preparation for a plan as a signed-in committee (and the teacher) read it from the stand-in, and
// the committee's extension or skipping of a plan.
#include "committee/exam_committee_service.h"
#include "committee_account_fixture.h"
#include "fixed_time_zone.h"

namespace {

using Service = ExamCommitteeService;

// --- Pages

struct PlanPageCase
{
    // Used as the test's name, so it must be unique within the table and made of letters, digits
    // and underscores.
    const char *name;
    QVariantMap plan;
    // Both results are expected in every case, so a case about one page also fixes what the other
    // one falls back to: 1 for the first page and 0 for the last.
    int fromPage;
    int toPage;
};

void PrintTo(const PlanPageCase &c, std::ostream *os) { *os << c.name; }

class CommitteePlanPages : public ::testing::TestWithParam<PlanPageCase> {};

// The two functions are checked on the same plan, which also shows that neither picks up the
// other's fields.
TEST_P(CommitteePlanPages, ReadTheFirstPresentFieldAsAWholeNumber)
{
    EXPECT_EQ(Service::planFromPage(GetParam().plan), GetParam().fromPage);
    EXPECT_EQ(Service::planToPage(GetParam().plan), GetParam().toPage);
}

// The first page is looked up as fromPage, then pageFrom; the last as toPage, then targetPage,
// then pageTo. A null value moves on to the next name, but a value that is present and unreadable
// ends the search with the default: with fromPage "x" and pageFrom 7 the result is 1, not 7. The
// number 12.0 held as a double counts as unreadable too, and 99999999999 exceeds a 32-bit int.
// Signs are accepted and the range is not checked, so "-2" gives -2.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteePlanPages,
    ::testing::Values(
        PlanPageCase{"EmptyPlan", {}, 1, 0},
        PlanPageCase{"Numbers", {{u"fromPage"_s, 3}, {u"toPage"_s, 20}}, 3, 20},
        PlanPageCase{"OlderNamesWhenTheNewOnesAreMissing", {{u"pageFrom"_s, u"4"_s}, {u"pageTo"_s, u"9"_s}}, 4, 9},
        PlanPageCase{"NullCountsAsMissing", {{u"fromPage"_s, QVariant()}, {u"pageFrom"_s, 5}}, 5, 0},
        PlanPageCase{"TargetPageWhenToPageIsMissing", {{u"targetPage"_s, 12}, {u"pageTo"_s, 30}}, 1, 12},
        PlanPageCase{"ToPageBeforeTargetPage", {{u"toPage"_s, 20}, {u"targetPage"_s, 30}}, 1, 20},
        PlanPageCase{"APresentFieldThatDoesNotParseHidesTheOlderOne",
                     {{u"fromPage"_s, u"x"_s}, {u"pageFrom"_s, 7}, {u"toPage"_s, u"x"_s}, {u"targetPage"_s, 5}}, 1, 0},
        PlanPageCase{"SpacesAndSigns", {{u"fromPage"_s, u" +7 "_s}, {u"toPage"_s, u"-2"_s}}, 7, -2},
        PlanPageCase{"AFractionDoesNotParse", {{u"fromPage"_s, 12.0}, {u"toPage"_s, u"12.5"_s}}, 1, 0},
        PlanPageCase{"EmptyTextDoesNotParse", {{u"fromPage"_s, u""_s}, {u"toPage"_s, u" "_s}}, 1, 0},
        PlanPageCase{"TooLargeDoesNotParse", {{u"toPage"_s, u"99999999999"_s}}, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Progress label

struct AnalysisLabelCase
{
    const char *name;
    // The last page reached by the preparation; empty when there is no preparation at all. Zero
    // and negative pages get the same label as empty.
    std::optional<int> reached;
    QString resolution;
    int target;
    int from;
    QString label;
};

void PrintTo(const AnalysisLabelCase &c, std::ostream *os) { *os << c.name; }

class CommitteeAnalysisLabel : public ::testing::TestWithParam<AnalysisLabelCase> {};

// The order of the rules matters: skipped comes before everything, then the missing preparation,
// then the comparison with the target, and last the halfway mark.
TEST_P(CommitteeAnalysisLabel, TakesTheFirstRuleThatApplies)
{
    const AnalysisLabelCase &c = GetParam();
    EXPECT_EQ(Service::analysisLabel(c.reached, c.resolution, c.target, c.from), c.label);
}

// The exact texts a user sees. They are written out here and not taken from the service, so a
// changed wording there fails the table.
const QString kSkippedLabel = u"تم تخطي الخطة"_s;
const QString kNoPreparationLabel = u"لا يوجد تحضير موثق"_s;
const QString kAheadLabel = u"متقدم"_s;
const QString kOnTrackLabel = u"طبيعي"_s;
const QString kBehindLabel = u"متأخر"_s;

// Pages 10 to 29 are 20 pages. Reaching page 19 covers 10 of them, exactly half, which is still on
// track; page 18 covers 9 and is behind. From page 1 to 10, page 5 is half and page 4 is not.
// Reaching the target is on track, and passing it is ahead, so with target 0 any real page is
// ahead. With target 6 before first page 8 there is no span to halve, and page 3 counts as on
// track.
INSTANTIATE_TEST_SUITE_P(
    Values, CommitteeAnalysisLabel,
    ::testing::Values(
        AnalysisLabelCase{"SkippedWhateverThePages", 30, u"skipped"_s, 29, 10, kSkippedLabel},
        AnalysisLabelCase{"SkippedWithoutPreparation", std::nullopt, u"skipped"_s, 29, 10, kSkippedLabel},
        AnalysisLabelCase{"NoPreparation", std::nullopt, u""_s, 29, 10, kNoPreparationLabel},
        AnalysisLabelCase{"PageZero", 0, u""_s, 29, 10, kNoPreparationLabel},
        AnalysisLabelCase{"NegativePage", -4, u"extended"_s, 29, 10, kNoPreparationLabel},
        AnalysisLabelCase{"PastTheTarget", 30, u""_s, 29, 10, kAheadLabel},
        AnalysisLabelCase{"AtTheTargetIsOnTrack", 29, u""_s, 29, 10, kOnTrackLabel},
        AnalysisLabelCase{"HalfwayIsOnTrack", 19, u""_s, 29, 10, kOnTrackLabel},
        AnalysisLabelCase{"JustUnderHalfIsBehind", 18, u""_s, 29, 10, kBehindLabel},
        AnalysisLabelCase{"BeforeTheFirstPageIsBehind", 5, u""_s, 29, 10, kBehindLabel},
        AnalysisLabelCase{"ExtendedIsLabelledByItsPages", 18, u"extended"_s, 29, 10, kBehindLabel},
        AnalysisLabelCase{"SkippedIsCaseSensitive", 18, u"Skipped"_s, 29, 10, kBehindLabel},
        AnalysisLabelCase{"PlanWithoutPagesAndAPreparation", 5, u""_s, 0, 1, kAheadLabel},
        AnalysisLabelCase{"SpanBelowOne", 3, u""_s, 6, 8, kOnTrackLabel},
        AnalysisLabelCase{"FirstPageOneByDefault", 5, u""_s, 10, 1, kOnTrackLabel},
        AnalysisLabelCase{"FirstPageOneByDefaultBehind", 4, u""_s, 10, 1, kBehindLabel}),
    [](const auto &info) { return std::string(info.param.name); });

// The table passes the first page in each case, so the default argument needs its own test. Pages
// 5 and 4 of 10 lie on either side of the halfway mark and would both come out differently from a
// noticeably later start.
TEST(CommitteeAnalysisLabelDefault, StartsAtPageOneWhenNoFirstPageIsGiven)
{
    EXPECT_EQ(Service::analysisLabel(5, u""_s, 10), kOnTrackLabel);
    EXPECT_EQ(Service::analysisLabel(4, u""_s, 10), kBehindLabel);
}

// --- The latest preparation for a plan

// A change that removes the field from the entry.
const QJsonValue kDropped = QJsonValue(u"<dropped>"_s);

// A committee of s1 and a teacher of s1, both real accounts; the teacher's daily entries seeded.
class CommitteeFollowupTest : public CommitteeAccountTest
{
protected:
    // makeAccount returns the id that goes into documents, while signInAs in this fixture takes
    // the username, so tests use both forms for the same person.
    void SetUp() override
    {
        CommitteeAccountTest::SetUp();
        committee = makeAccount(u"followup.committee"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s1"}}});
        teacher = makeAccount(u"followup.teacher"_s, {{"role", "teacher"}, {"schoolId", "s1"}});
    }

    // A preparation of the teacher in s1, mathematics of الخامس أ, created on the day of March 2025.
    QJsonObject preparation(int day, const QJsonObject &changes = {}) const
    {
        // toPage follows the day, so day 9 gives page 19, and an entry can be recognised by its
        // page. The day is padded to two digits to keep createdAt valid: day 9 becomes 2025-03-09.
        // subjectId is present but empty, which is not the same as missing.
        QJsonObject e{{"teacherId", teacher}, {"entryType", "preparation"}, {"schoolId", "s1"},
                      {"subjectId", ""}, {"subjectName", "رياضيات"}, {"subject", "رياضيات"},
                      {"gradeName", "الخامس"}, {"sectionName", "أ"}, {"toPage", 10 + day},
                      {"createdAt", QStringLiteral("2025-03-%1T08:00:00.000Z").arg(day, 2, 10, QChar(u'0'))}};
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Removing a field and emptying it are different cases for the matching rules, so a
            // marker value is needed to ask for removal; a plain value could only overwrite.
            if (it.value() == kDropped)
                e.remove(it.key());
            else
                e.insert(it.key(), it.value());
        }
        return e;
    }

    // By default a plan that matches preparation() by its names alone. It carries no gradeId,
    // sectionId or subjectId; a case adds one when it wants the comparison of ids.
    QVariantMap plan(const QVariantMap &changes = {}) const
    {
        QVariantMap p{{u"teacherId"_s, teacher}, {u"schoolId"_s, u"s1"_s}, {u"subjectName"_s, u"رياضيات"_s},
                      {u"gradeName"_s, u"الخامس"_s}, {u"sectionName"_s, u"أ"_s}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }

    // Gives an empty string when nothing was found, which lets the tables write "none" as an empty
    // expected id.
    static QString idOf(const std::optional<QVariantMap> &entry)
    {
        return entry ? entry->value(u"_documentId"_s).toString() : QString();
    }

    // A member, so it is constructed before SetUp and stays in force for the whole test. The
    // extension test depends on it when a local midnight is turned into UTC.
    FixedTimeZone zone;
    QString committee, teacher;
};

struct PreparationCase
{
    const char *name;
    // Entry id to its changes from preparation(day); "day" picks the creation day.
    QList<std::pair<QString, QJsonObject>> entries;
    // Laid over plan(), so an empty map means the plan that matches a default entry.
    QVariantMap planChanges;
    QString expected;   // empty: none
};

void PrintTo(const PreparationCase &c, std::ostream *os) { *os << c.name; }

class CommitteeLatestPreparation : public CommitteeFollowupTest, public ::testing::WithParamInterface<PreparationCase> {};

TEST_P(CommitteeLatestPreparation, IsTheNewestMatchingPreparationOfTheTeacher)
{
    const PreparationCase &c = GetParam();
    // The changes serve two purposes: "day" chooses the creation day, with 1 as the default, and
    // the rest alter the entry. preparation() copies "day" into the entry along with the others,
    // so it is taken out again before seeding.
    for (const auto &[id, changes] : c.entries) {
        QJsonObject entry = preparation(changes.value(u"day"_s).toInt(1), changes);
        entry.remove(u"day"_s);
        StandIn::seedDocument(u"lesson_plans"_s, id, entry);
    }
    signInAs(u"followup.committee"_s);
    // The search runs as the signed-in committee, for a teacher who is someone else; the plan's
    // teacherId says whose entries are wanted.
    const std::optional<QVariantMap> found = wait(Service::latestPreparationForPlan(plan(c.planChanges)));
    EXPECT_EQ(idOf(found), c.expected);
}


// Ids are compared when both sides have them; for the grade, an entry without an id falls back to
// the name. The subject is stricter: a plan with subjectId m1 does not accept an entry whose id is
// empty, even with equal names. Names must be identical, so الأول and الاول differ. A missing
// subjectName lets subject take its place, an empty one does not. Among the matches the latest
// createdAt wins, with missing or unreadable times counted as oldest, and the quiz of day 20 loses
// to the preparation of day 9 because of its type.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommitteeLatestPreparation,
    ::testing::Values(
        PreparationCase{"AGradeNameEntryMatchesAPlanGradeId", {{u"e1"_s, {}}}, {{u"gradeId"_s, u"g5"_s}}, u"e1"_s},
        PreparationCase{"AnEntryOfAnotherGradeIdDoesNot", {{u"e1"_s, {{"gradeId", "g6"}}}},
                        {{u"gradeId"_s, u"g5"_s}}, u""_s},
        PreparationCase{"GradeNamesAreComparedWithoutFolding", {{u"e1"_s, {{"gradeName", "الأول"}}}},
                        {{u"gradeName"_s, u"الاول"_s}}, u""_s},
        PreparationCase{"ABlankGradeNameOnEitherSidePasses", {{u"e1"_s, {{"gradeName", ""}}}}, {}, u"e1"_s},
        PreparationCase{"AnEntrySectionIdMustEqualThePlans", {{u"e1"_s, {{"sectionId", "c2"}}}},
                        {{u"sectionId"_s, u"c1"_s}}, u""_s},
        PreparationCase{"APlanSubjectIdNeedsTheEntrysSubjectId", {{u"e1"_s, {}}},
                        {{u"subjectId"_s, u"m1"_s}}, u""_s},
        PreparationCase{"EqualSubjectIdsMatchWhateverTheNames",
                        {{u"e1"_s, {{"subjectId", "m1"}, {"subjectName", "علوم"}}}}, {{u"subjectId"_s, u"m1"_s}},
                        u"e1"_s},
        PreparationCase{"TheEntrysSubjectWhenItHasNoSubjectName",
                        {{u"e1"_s, {{"subjectName", kDropped}, {"subject", "رياضيات"}}}}, {}, u"e1"_s},
        PreparationCase{"AnEmptySubjectNameHidesTheSubject",
                        {{u"e1"_s, {{"subjectName", ""}, {"subject", "رياضيات"}}}}, {}, u""_s},
        PreparationCase{"AnotherSchool", {{u"e1"_s, {{"schoolId", "s2"}}}}, {}, u""_s},
        PreparationCase{"TheNewestWinsAndALaterQuizIsIgnored",
                        {{u"e_first"_s, {{"day", 1}}}, {u"e_ninth"_s, {{"day", 9}}},
                         {u"quiz"_s, {{"day", 20}, {"entryType", "quiz"}}}},
                        {}, u"e_ninth"_s},
        PreparationCase{"AMissingOrUnreadableTimeIsTheOldest",
                        {{u"e_undated"_s, {{"createdAt", kDropped}}}, {u"e_bad"_s, {{"createdAt", "soon"}}},
                         {u"e_dated"_s, {{"day", 1}}}},
                        {}, u"e_dated"_s},
        PreparationCase{"AnotherTeachersEntry", {{u"e1"_s, {{"teacherId", "someone.else"}}}}, {}, u""_s},
        PreparationCase{"APlanWithoutTeacher", {{u"e1"_s, {}}}, {{u"teacherId"_s, u"  "_s}}, u""_s}),
    [](const auto &info) { return std::string(info.param.name); });

// _documentId is not among the seeded fields; it is added to the result from the document's own
// id. The page is 10 + 9 = 19.
TEST_F(CommitteeFollowupTest, TheFoundPreparationCarriesItsDataAndDocumentId)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"e1"_s, preparation(9));
    signInAs(u"followup.committee"_s);
    const std::optional<QVariantMap> found = wait(Service::latestPreparationForPlan(plan()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value(u"_documentId"_s), u"e1"_s);
    EXPECT_EQ(found->value(u"toPage"_s).toInt(), 19);
    EXPECT_EQ(found->value(u"entryType"_s), u"preparation"_s);
}

// The same plan is asked for by two accounts, so the different answers come from who is signed in.
// A committee of another school gets an empty result, not an error.
TEST_F(CommitteeFollowupTest, TheTeacherFindsItsOwnAndACommitteeOfAnotherSchoolNone)
{
    StandIn::seedDocument(u"lesson_plans"_s, u"e1"_s, preparation(9));
    signInAs(u"followup.teacher"_s);
    EXPECT_EQ(idOf(wait(Service::latestPreparationForPlan(plan()))), u"e1"_s);

    // Created here because no other test needs it. It differs from the fixture's committee in its
    // school, s2 in place of s1.
    makeAccount(u"followup.elsewhere"_s, {{"role", "examCommittee"}, {"schoolIds", QJsonArray{"s2"}}});
    signInAs(u"followup.elsewhere"_s);
    EXPECT_EQ(idOf(wait(Service::latestPreparationForPlan(plan()))), u""_s);
}

// --- Resolving a plan

class CommitteeResolvePlan : public CommitteeFollowupTest
{
protected:
    void SetUp() override
    {
        // The base must run first: the documents below contain the ids of the accounts it creates.
        CommitteeFollowupTest::SetUp();
        // The request ties the plan to the committee: it names the committee as its owner and
        // lists the teacher, and the plan points to it by requestId.
        StandIn::seedDocument(u"exam_monthly_plan_requests"_s, u"r1"_s,
                              {{"committeeUid", committee}, {"teacherIds", QJsonArray{teacher}},
                               {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}, {"status", "open"}});
        // The plan starts out unresolved, with empty resolution fields, so whatever a test finds
        // in them was written by the call under test. Its pages and status are there to show what
        // a resolution leaves alone.
        StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p1"_s,
                              {{"requestId", "r1"}, {"teacherId", teacher}, {"schoolId", "s1"},
                               {"subjectName", "رياضيات"}, {"fromPage", 1}, {"toPage", 20}, {"status", "submitted"},
                               {"resolutionType", ""}, {"resolutionReason", ""}, {"compensationLessons", QJsonArray{}}});
        signInAs(u"followup.committee"_s);
    }
};

TEST_F(CommitteeResolvePlan, AnUnknownResolutionTypeIsRefusedWithNothingWritten)
{
    // The records are compared as text before and after, so a change to any of the fields it
    // covers is noticed without listing them.
    const QByteArray before = committeeRecordsText();
    // The type must match exactly: a capital letter, another form of the word, an empty text and a
    // leading space are all refused. It is not trimmed, while the reason is.
    for (const QString &type : {u"Extended"_s, u"skip"_s, u""_s, u" skipped"_s})
        EXPECT_EQ(norvoErrorOf(Service::resolveMonthlyPlan(u"p1"_s, type, {}, u"سبب"_s)), u"نوع معالجة الخطة غير صحيح"_s)
            << type.toStdString();
    EXPECT_EQ(committeeRecordsText(), before);
}

TEST_F(CommitteeResolvePlan, AnExtensionStoresItsLessonsAndALaterSkipReplacesIt)
{
    // The date is a local date and time, as a screen would hand it over, not text.
    const QVariantMap lesson{{u"date"_s, QDateTime(QDate(2025, 3, 12), QTime(0, 0))},
                             {u"schoolName"_s, u"النور"_s}, {u"gradeName"_s, u"الخامس"_s},
                             {u"sectionName"_s, u"أ"_s}, {u"timeText"_s, u"08:00"_s}, {u"subjectName"_s, u"رياضيات"_s}};
    wait(Service::resolveMonthlyPlan(u"p1"_s, u"extended"_s, {lesson}, u" تعويض "_s));
    QVariantMap p = stored(u"teacher_monthly_plans"_s, u"p1"_s);
    EXPECT_EQ(p.value(u"resolutionType"_s), u"extended"_s);
    // The reason is stored without its outer spaces.
    EXPECT_EQ(p.value(u"resolutionReason"_s), u"تعويض"_s);
    QVariantMap storedLesson = lesson;
    // Midnight on 12 March in the fixed zone, three hours ahead of UTC, is 21:00 on 11 March in
    // UTC, so the stored date shows the previous day. The lesson's other fields are expected back
    // unchanged.
    storedLesson.insert(u"date"_s, u"2025-03-11T21:00:00.000Z"_s);
    EXPECT_EQ(p.value(u"compensationLessons"_s).toList(), QVariantList{storedLesson});
    const QString resolvedAt = p.value(u"resolvedAt"_s).toString();
    EXPECT_TRUE(resolvedAt.endsWith(u'Z')) << resolvedAt.toStdString();
    // Resolving the plan is also its last change, so both fields carry the same time.
    EXPECT_EQ(p.value(u"updatedAt"_s), resolvedAt);
    // A resolution is recorded beside the status and does not replace it.
    EXPECT_EQ(p.value(u"status"_s), u"submitted"_s);

    // The skip goes to the plan that was just extended. It passes no lessons and a blank reason,
    // and both must overwrite what the extension stored, or the plan would be skipped and still
    // list its lessons.
    wait(Service::resolveMonthlyPlan(u"p1"_s, u"skipped"_s, {}, u"   "_s));
    p = stored(u"teacher_monthly_plans"_s, u"p1"_s);
    EXPECT_EQ(p.value(u"resolutionType"_s), u"skipped"_s);
    EXPECT_EQ(p.value(u"resolutionReason"_s), u""_s);
    EXPECT_EQ(p.value(u"compensationLessons"_s).toList(), QVariantList());
    // The seeded pages survive both calls, so the resolution updates the document's fields and
    // does not rewrite the document.
    EXPECT_EQ(p.value(u"toPage"_s), 20);
    // Checked at the end, so it covers the extension and the skip together.
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

} // namespace
