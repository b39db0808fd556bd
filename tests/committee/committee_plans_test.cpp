// A teacher's plans through the real client, signed in as the teacher: the monthly plan that
// answers a committee's request (its record, the request messages it answers, the push to the
// school's committees), the refusals that come before anything is written, the plan found again
// after its assignment gained an id, and the annual plans per assignment and year.
#include "committee_plans_fixture.h"

#include <functional>

namespace {

// The label joins school, subject, grade and section of assignment() as the push text shows them,
// so the two have to be changed together.
const QString kPlansTestLabel = u"مدرسة النور • رياضيات • الرابع • شعبة أ"_s;

// Every test here starts with request r1, addressed to the teacher for school s1, and its pending
// message m1. Nobody is signed in yet; each test does that itself once its records are seeded.
class CommitteePlanSubmission : public CommitteePlansTest
{
protected:
    void SetUp() override
    {
        CommitteePlansTest::SetUp();
        seedRequest(u"r1"_s, {teacher.id});
        seedRequestMessage(u"m1"_s, u"r1"_s, teacher);
    }
};

// --- The first sending of a monthly plan.

TEST_F(CommitteePlanSubmission, AFirstSendingStoresThePlanAnswersItsRequestMessagesAndPushesTheSchoolsCommittees)
{
    // Two messages that must stay pending: m2 is the same kind but for another request, m3 is for
    // r1 but of another type. Matching on only one of the two fields would wrongly answer one of
    // them.
    seedRequest(u"r2"_s, {teacher.id});
    seedRequestMessage(u"m2"_s, u"r2"_s, teacher);
    seedRequestMessage(u"m3"_s, u"r1"_s, teacher, u"questionDeliveryRequest"_s);
    signInAs(teacher);

    // The arguments are assignment, details, first page, request id, profile and last page. Pages
    // 5 to 5 make a plan of one page, the shortest one allowed.
    wait(ExamCommitteeService::submitMonthlyPlan(assignment(), u"  الوحدة الأولى  "_s, 5, u"r1"_s, profile(), 5));

    const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 1);
    // A copy, because take() below removes the fields that are checked one by one before the rest
    // is compared as a whole.
    QVariantMap plan = plans.first();
    const QString planId = plan.take(u"_documentId"_s).toString();
    EXPECT_TRUE(planId.startsWith(u"monthly_plan_"_s) && planId.endsWith(u'_' + teacher.id)) << planId.toStdString();
    // The pages are read with toInt, so the result does not hang on the number type that JSON
    // parsing gives them. targetPage equals the last page.
    for (const char *page : {"fromPage", "toPage", "targetPage"})
        EXPECT_EQ(plan.take(QString::fromLatin1(page)).toInt(), 5) << page;
    const QString createdAt = plan.value(u"createdAt"_s).toString();
    EXPECT_TRUE(createdAt.endsWith(u'Z')) << createdAt.toStdString();
    // The assignment has no subjectId, so the key takes the subject's name in its place:
    // s1|رياضيات|g4|c2. The period is not passed in by the teacher but comes from request r1.
    const QVariantMap expected{
        {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id}, {u"teacherName"_s, u"أحمد علي"_s},
        {u"assignmentKey"_s, u"s1|رياضيات|g4|c2"_s}, {u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة النور"_s},
        {u"subjectId"_s, u""_s}, {u"subjectName"_s, u"رياضيات"_s}, {u"gradeId"_s, u"g4"_s},
        {u"gradeName"_s, u"الرابع"_s}, {u"sectionId"_s, u"c2"_s}, {u"sectionName"_s, u"أ"_s},
        {u"periodStart"_s, u"2026-03-01T00:00:00.000Z"_s}, {u"periodEnd"_s, u"2026-03-31T00:00:00.000Z"_s},
        {u"details"_s, u"الوحدة الأولى"_s}, {u"status"_s, u"submitted"_s}, {u"resolutionType"_s, u""_s},
        {u"resolutionReason"_s, u""_s}, {u"compensationLessons"_s, QVariantList()}, {u"createdAt"_s, createdAt},
        {u"updatedAt"_s, createdAt}};
    EXPECT_EQ(plan, expected);

    // Only the teacher's monthly request messages of that request move on.
    const QVariantMap answered = stored(u"exam_committee_messages"_s, u"m1"_s);
    EXPECT_EQ(answered.value(u"status"_s).toString(), u"inProgress"_s);
    // The message carries the same instant as the plan's createdAt, so one reading of the clock
    // serves the whole sending.
    EXPECT_EQ(answered.value(u"answeredAt"_s).toString(), createdAt);
    EXPECT_EQ(stored(u"exam_committee_messages"_s, u"m2"_s).value(u"status"_s).toString(), u"pending"_s);
    EXPECT_EQ(stored(u"exam_committee_messages"_s, u"m3"_s).value(u"status"_s).toString(), u"pending"_s);

    // The active committees that list the school in schoolIds, in one push.
    const QList<QJsonObject> pushes = pushBodies(1);
    ASSERT_EQ(pushes.size(), 1);
    // Four committee accounts have s1, but two are left out: the inactive one and the one that
    // names it only in schoolId. The ids are sorted because their order is not part of the check.
    EXPECT_EQ(sortedIds(pushes[0].value(u"external_ids"_s).toArray()),
              sortedIds(QJsonArray{committee.id, partner.id}));
    EXPECT_EQ(pushes[0].value(u"title"_s).toString(), u"خطة شهرية مستلمة"_s);
    EXPECT_EQ(pushes[0].value(u"message"_s).toString(), u"أرسل أحمد علي خطة "_s + kPlansTestLabel + u" من صفحة 5 إلى صفحة 5."_s);
    EXPECT_EQ(pushes[0].value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanSubmitted"_s}, {u"requestId"_s, u"r1"_s}, {u"planId"_s, planId},
                           {u"assignmentKey"_s, u"s1|رياضيات|g4|c2"_s}}));
}

// An empty list of schools in the request means no limit, not no school. With r1, which lists s1,
// a foreign school is refused in the table below.
TEST_F(CommitteePlanSubmission, ARequestWithoutSchoolsTakesAnAssignmentOfAnySchool)
{
    seedRequest(u"r3"_s, {teacher.id}, QJsonArray{});
    signInAs(teacher);
    QVariantMap elsewhere = assignment();
    elsewhere.insert(u"schoolId"_s, u"s9"_s);

    wait(ExamCommitteeService::submitMonthlyPlan(elsewhere, u""_s, 1, u"r3"_s, profile(), 12));

    const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].value(u"schoolId"_s).toString(), u"s9"_s);
    EXPECT_EQ(plans[0].value(u"assignmentKey"_s).toString(), u"s9|رياضيات|g4|c2"_s);
}

// --- A plan sent again after the committee approved an unlock.

TEST_F(CommitteePlanSubmission, AResendingFindsThePlanOfAnAssignmentThatGainedAnIdAndSpendsTheUnlock)
{
    // The stored key was made while the subject had no id, so it holds the subject's name. The
    // plan is also resolved already, to show what a new sending does to a resolution.
    StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p1"_s,
                          {{u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id}, {u"teacherName"_s, u"أحمد علي"_s},
                           {u"assignmentKey"_s, u"s1|رياضيات|g4|c2"_s}, {u"schoolId"_s, u"s1"_s},
                           {u"subjectName"_s, u"رياضيات"_s}, {u"gradeId"_s, u"g4"_s}, {u"sectionId"_s, u"c2"_s},
                           {u"fromPage"_s, 1}, {u"toPage"_s, 10}, {u"targetPage"_s, 10}, {u"status"_s, u"submitted"_s},
                           {u"resolutionType"_s, u"skipped"_s}, {u"resolutionReason"_s, u"غياب"_s},
                           {u"resolvedAt"_s, u"2026-03-20T09:00:00.000Z"_s},
                           {u"createdAt"_s, u"2026-03-02T08:00:00.000Z"_s}});
    StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                          {{u"planId"_s, u"p1"_s}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                           {u"committeeUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, u"approved"_s},
                           {u"createdAt"_s, u"2026-03-21T08:00:00.000Z"_s}});
    signInAs(teacher);
    // With the id, the assignment's key becomes s1|m1|g4|c2, which no longer equals the stored
    // one. A search by the new key alone would miss p1 and create a second plan.
    QVariantMap withId = assignment();
    withId.insert(u"subjectId"_s, u"m1"_s);

    wait(ExamCommitteeService::submitMonthlyPlan(withId, u"بعد التعديل"_s, 11, u"r1"_s, profile(), 20));

    const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
    ASSERT_EQ(plans.size(), 1) << "the plan is sent again, not twice";
    const QVariantMap plan = plans.first();
    EXPECT_EQ(plan.value(u"_documentId"_s).toString(), u"p1"_s);
    // The plan keeps its document id but takes the new key.
    EXPECT_EQ(plan.value(u"assignmentKey"_s).toString(), u"s1|m1|g4|c2"_s);
    EXPECT_EQ(plan.value(u"toPage"_s).toInt(), 20);
    // The type and reason of the resolution are emptied, while resolvedAt and createdAt keep their
    // seeded values: the sending overwrites its own fields and leaves the others.
    EXPECT_EQ(plan.value(u"resolutionType"_s).toString(), u""_s);
    EXPECT_EQ(plan.value(u"resolutionReason"_s).toString(), u""_s);
    EXPECT_EQ(plan.value(u"resolvedAt"_s).toString(), u"2026-03-20T09:00:00.000Z"_s);
    EXPECT_EQ(plan.value(u"createdAt"_s).toString(), u"2026-03-02T08:00:00.000Z"_s);
    const QVariantMap unlock = stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s);
    EXPECT_EQ(unlock.value(u"status"_s).toString(), u"used"_s);
    EXPECT_FALSE(unlock.value(u"usedAt"_s).toString().isEmpty());
    const QList<QJsonObject> pushes = pushBodies(1);
    EXPECT_EQ(pushes[0].value(u"title"_s).toString(), u"تحديث خطة شهرية"_s);
    EXPECT_EQ(pushes[0].value(u"data"_s).toObject().value(u"planId"_s).toString(), u"p1"_s);

    // The approval allowed one sending.
    const QByteArray before = committeeRecordsText();
    // The assignment and request are the same and the pages are valid. What has changed is the
    // unlock, now "used", so the plan is locked again until another approval.
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(withId, u""_s, 21, u"r1"_s, profile(), 30)),
              kPlansLocked);
    EXPECT_EQ(committeeRecordsText(), before);
}

// --- Refusals: each before anything is written or pushed.

struct PlanRefusalCase
{
    // The defaults describe a sending with good pages and a good request, so each case names only
    // what it spoils. sentPlanUnlock has no such default: left out, it is "", which seeds a sent
    // plan without an unlock.
    const char *name;
    bool annual = false;
    int fromPage = 1;
    int toPage = 10;
    QString requestId = u"r1"_s;
    // Works on a copy of the assignment inside the test and does nothing by default, so a case can
    // blank, change or remove a field.
    std::function<void(QVariantMap &)> editAssignment = [](QVariantMap &) {};
    QString sentPlanUnlock;   // "-": no plan sent yet; else the status of its one unlock ("" for none)
    bool signedIn = true;
    QString message;
};

void PrintTo(const PlanRefusalCase &c, std::ostream *os) { *os << c.name; }

class CommitteePlanRefusal : public CommitteePlanSubmission, public ::testing::WithParamInterface<PlanRefusalCase> {};

TEST_P(CommitteePlanRefusal, ComesBeforeAnythingIsWritten)
{
    const PlanRefusalCase &c = GetParam();
    // r2 exists but is addressed to the other teacher. The expected message is the same as for a
    // missing request, so the teacher does not learn that it exists.
    seedRequest(u"r2"_s, {otherTeacher.id});
    // The seeded plan matches the teacher, the request and the assignment key of the sending, so
    // the lock is the only thing left to refuse it.
    if (c.sentPlanUnlock != u"-"_s) {
        StandIn::seedDocument(u"teacher_monthly_plans"_s, u"p1"_s,
                              {{u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                               {u"assignmentKey"_s, u"s1|رياضيات|g4|c2"_s}, {u"schoolId"_s, u"s1"_s},
                               {u"status"_s, u"submitted"_s}, {u"toPage"_s, 9}});
        if (!c.sentPlanUnlock.isEmpty())
            StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
                                  {{u"planId"_s, u"p1"_s}, {u"teacherId"_s, teacher.id},
                                   {u"committeeUid"_s, committee.id}, {u"status"_s, c.sentPlanUnlock}});
    }
    // For the signed-out case this step is skipped, and the account check has to come before any
    // other.
    if (c.signedIn)
        signInAs(teacher);
    QVariantMap a = assignment();
    c.editAssignment(a);
    // Taken after all the seeding and before the call, so any difference later is the work of the
    // refused sending.
    const QByteArray before = committeeRecordsText();

    // Monthly and annual cases share the body. The annual call takes a year where the monthly one
    // takes a request id, so requestId has no effect there.
    const QString message =
        c.annual ? norvoErrorOf(ExamCommitteeService::submitAnnualPlan(u"2025-2026"_s, a, u""_s, c.fromPage, profile(),
                                                                       c.toPage))
                 : norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(a, u""_s, c.fromPage, c.requestId, profile(),
                                                                        c.toPage));

    EXPECT_EQ(message, c.message);
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

const QString kPlansTestBadPages = u"اكتب الصفحات بشكل صحيح"_s;
const QString kPlansTestPagesReversed = u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية"_s;
const QString kPlansTestNoSubject = u"تعذر تحديد المادة المرتبطة بالخطة"_s;

// The last four cases show that only an approved unlock opens a sent plan: none, pending, rejected
// and used are all refused with the same message.
INSTANTIATE_TEST_SUITE_P(Monthly, CommitteePlanRefusal, ::testing::Values(
    PlanRefusalCase{.name = "NobodySignedIn", .sentPlanUnlock = u"-"_s, .signedIn = false,
                    .message = u"تعذر تحديد حساب المدرس"_s},
    PlanRefusalCase{.name = "FirstPageZero", .fromPage = 0, .sentPlanUnlock = u"-"_s, .message = kPlansTestBadPages},
    PlanRefusalCase{.name = "LastPageZero", .fromPage = 1, .toPage = 0, .sentPlanUnlock = u"-"_s, .message = kPlansTestBadPages},
    PlanRefusalCase{.name = "LastPageBeforeTheFirst", .fromPage = 5, .toPage = 4, .sentPlanUnlock = u"-"_s,
                    .message = kPlansTestPagesReversed},
    PlanRefusalCase{.name = "NoSuchRequest", .requestId = u"gone"_s, .sentPlanUnlock = u"-"_s,
                    .message = u"طلب الخطة غير موجود"_s},
    // The server shows the teacher only the requests addressed to it.
    PlanRefusalCase{.name = "RequestToAnotherTeacher", .requestId = u"r2"_s, .sentPlanUnlock = u"-"_s,
                    .message = u"طلب الخطة غير موجود"_s},
    PlanRefusalCase{.name = "AssignmentWithoutSchool",
                    .editAssignment = [](QVariantMap &a) { a.insert(u"schoolId"_s, u"  "_s); },
                    .sentPlanUnlock = u"-"_s, .message = kPlansTestNoSubject},
    PlanRefusalCase{.name = "SchoolOutsideTheRequest",
                    .editAssignment = [](QVariantMap &a) { a.insert(u"schoolId"_s, u"s2"_s); },
                    .sentPlanUnlock = u"-"_s, .message = u"هذه المادة خارج نطاق طلب اللجنة"_s},
    PlanRefusalCase{.name = "SentPlanWithoutUnlock", .sentPlanUnlock = u""_s, .message = kPlansLocked},
    PlanRefusalCase{.name = "SentPlanWithAPendingUnlock", .sentPlanUnlock = u"pending"_s, .message = kPlansLocked},
    PlanRefusalCase{.name = "SentPlanWithARejectedUnlock", .sentPlanUnlock = u"rejected"_s, .message = kPlansLocked},
    PlanRefusalCase{.name = "SentPlanWithASpentUnlock", .sentPlanUnlock = u"used"_s, .message = kPlansLocked}),
    [](const auto &info) { return std::string(info.param.name); });

// Annual plans answer no request and have no lock, so only the checks on account, pages and school
// are repeated. Here the school is missing altogether, where the monthly case has it blank.
INSTANTIATE_TEST_SUITE_P(Annual, CommitteePlanRefusal, ::testing::Values(
    PlanRefusalCase{.name = "NobodySignedIn", .annual = true, .sentPlanUnlock = u"-"_s, .signedIn = false,
                    .message = u"تعذر تحديد حساب المدرس"_s},
    PlanRefusalCase{.name = "FirstPageZero", .annual = true, .fromPage = 0, .sentPlanUnlock = u"-"_s,
                    .message = kPlansTestBadPages},
    PlanRefusalCase{.name = "LastPageBeforeTheFirst", .annual = true, .fromPage = 7, .toPage = 6,
                    .sentPlanUnlock = u"-"_s, .message = kPlansTestPagesReversed},
    PlanRefusalCase{.name = "AssignmentWithoutSchool", .annual = true,
                    .editAssignment = [](QVariantMap &a) { a.remove(u"schoolId"_s); },
                    .sentPlanUnlock = u"-"_s, .message = kPlansTestNoSubject}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Annual plans: one per assignment and year, written over freely.

TEST_F(CommitteePlanSubmission, AnAnnualPlanIsOnePerAssignmentAndYearAndIsWrittenOverWithoutALock)
{
    signInAs(teacher);
    auto annual = [this](const QString &year, int to) {
        wait(ExamCommitteeService::submitAnnualPlan(year, assignment(), u" خطة العام "_s, 1, profile(), to));
    };
    // The year is compared exactly, without trimming, so a plan stored under a padded year would
    // not be found.
    auto plansOfYear = [](const QString &year) {
        QList<QVariantMap> out;
        for (const QVariantMap &p : storedPlans(u"teacher_annual_plans"_s))
            if (p.value(u"academicYear"_s).toString() == year)
                out.append(p);
        return out;
    };

    annual(u"2025-2026"_s, 40);
    // Read between the first and second sending, because the second one writes over the plan and
    // must keep this time.
    const QString createdAt = plansOfYear(u"2025-2026"_s).value(0).value(u"createdAt"_s).toString();
    // The padded year counts as the same year, so this updates the plan from 40 to 80 pages.
    // Likewise the blank year of 60 pages is written over by the empty one of 70.
    annual(u" 2025-2026 "_s, 80);
    annual(u"2026-2027"_s, 50);
    annual(u"   "_s, 60);
    annual(u""_s, 70);

    // Five sendings leave three plans: 2025-2026, 2026-2027 and the empty year.
    EXPECT_EQ(storedPlans(u"teacher_annual_plans"_s).size(), 3);
    const QList<QVariantMap> first = plansOfYear(u"2025-2026"_s);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].value(u"_documentId"_s).toString().startsWith(u"annual_plan_"_s));
    EXPECT_EQ(first[0].value(u"toPage"_s).toInt(), 80);
    EXPECT_EQ(first[0].value(u"targetPage"_s).toInt(), 80);
    EXPECT_EQ(first[0].value(u"details"_s).toString(), u"خطة العام"_s);
    EXPECT_EQ(first[0].value(u"status"_s).toString(), u"submitted"_s);
    EXPECT_EQ(first[0].value(u"assignmentKey"_s).toString(), u"s1|رياضيات|g4|c2"_s);
    EXPECT_EQ(first[0].value(u"createdAt"_s).toString(), createdAt);
    EXPECT_NE(first[0].value(u"updatedAt"_s).toString(), createdAt);
    ASSERT_EQ(plansOfYear(u""_s).size(), 1) << "a year of spaces is stored and matched as the empty text";
    EXPECT_EQ(plansOfYear(u""_s)[0].value(u"toPage"_s).toInt(), 70);

    // Each sending pushes once, updates included, so all five must arrive before the titles are
    // compared.
    const QList<QJsonObject> pushes = pushBodies(5);
    QStringList titles;
    for (const QJsonObject &p : pushes) {
        titles << p.value(u"title"_s).toString();
        EXPECT_EQ(p.value(u"data"_s).toObject().value(u"type"_s).toString(), u"annualPlanSubmitted"_s);
    }
    // The pushes may arrive in another order than the sendings, so both lists are sorted. Three
    // titles are for new plans and two for updates, matching the two plans written over.
    titles.sort();
    QStringList expected{u"خطة سنوية جديدة"_s, u"خطة سنوية جديدة"_s, u"خطة سنوية جديدة"_s, u"تحديث خطة سنوية"_s,
                         u"تحديث خطة سنوية"_s};
    expected.sort();
    EXPECT_EQ(titles, expected);
}

} // namespace
