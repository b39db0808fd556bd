// Unlock requests of sent monthly plans through the real client: the lock cycle as the teacher and
// the committee live it, the same records met by the teacher's own calls of the write procedure
// (every way around the lock refused with nothing changed), reviews by another committee, the
// pushes of a review, the refusals of a request, the order of a plan's requests and the live count
// of the committee's pending ones.
#include "committee/exam_committee_live_value.h"
#include "committee_plans_fixture.h"

#include <functional>

namespace {

class CommitteeUnlockTest : public CommitteePlansTest
{
protected:
    void SetUp() override
    {
        CommitteePlansTest::SetUp();
        seedRequest(u"r1"_s, {teacher.id});
        seedRequestMessage(u"m1"_s, u"r1"_s, teacher);
    }

    // The teacher's first sending of the plan through the service; the stored plan with its id.
    QVariantMap sendPlan()
    {
        signInAs(teacher);
        wait(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 1, u"r1"_s, profile(), 10));
        const QList<QVariantMap> plans = storedPlans(u"teacher_monthly_plans"_s);
        EXPECT_EQ(plans.size(), 1);
        return plans.value(0);
    }

    void review(const PlansAccount &by, bool approve, const QString &id, const QString &note = {})
    {
        signInAs(by);
        wait(ExamCommitteeService::reviewMonthlyPlanEditRequest(approve, id, note));
    }

    // The push with this title, once it has arrived.
    static QJsonObject pushTitled(const QString &title)
    {
        QJsonObject found;
        EXPECT_TRUE(waitFor([&] {
            for (const QJsonValue &p : StandIn::pushes()) {
                const QJsonObject body = p.toObject().value(u"body"_s).toObject();
                if (body.value(u"title"_s).toString() == title)
                    found = body;
            }
            return !found.isEmpty();
        })) << title.toStdString();
        return found;
    }

    static QString status(const QString &unlockId)
    {
        return stored(u"exam_monthly_plan_edit_requests"_s, unlockId).value(u"status"_s).toString();
    }

    // A refused call of the procedure: an error answer, and no committee record changed.
    static void expectRefused(const StandIn::HttpResult &r, const QByteArray &before, const char *what)
    {
        EXPECT_GE(r.status, 400) << what << ": " << r.body.toStdString();
        EXPECT_EQ(committeeRecordsText(), before) << what;
    }
};

// --- The cycle through the service.

TEST_F(CommitteeUnlockTest, ASentPlanIsLockedUntilTheCommitteeApprovesAndTheApprovalAllowsOneSending)
{
    QVariantMap plan = sendPlan();
    const QString planId = plan.value(u"_documentId"_s).toString();
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 2, u"r1"_s, profile(), 12)),
              kPlansLocked);

    const QString unlockId = wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"  تصحيح الصفحات  "_s));
    EXPECT_TRUE(unlockId.startsWith(u"monthly_edit_"_s)) << unlockId.toStdString();
    QVariantMap unlock = stored(u"exam_monthly_plan_edit_requests"_s, unlockId);
    const QString filedAt = unlock.value(u"createdAt"_s).toString();
    const QVariantMap expected{
        {u"planId"_s, planId}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
        {u"teacherName"_s, u"أحمد علي"_s}, {u"committeeUid"_s, committee.id}, {u"committeeName"_s, u"لجنة النور"_s},
        {u"schoolId"_s, u"s1"_s}, {u"schoolName"_s, u"مدرسة النور"_s}, {u"schoolIds"_s, QVariantList{u"s1"_s}},
        {u"assignmentKey"_s, u"s1|رياضيات|g4|c2"_s}, {u"subjectId"_s, u""_s}, {u"subjectName"_s, u"رياضيات"_s},
        {u"gradeId"_s, u"g4"_s}, {u"gradeName"_s, u"الرابع"_s}, {u"sectionId"_s, u"c2"_s},
        {u"sectionName"_s, u"أ"_s}, {u"reason"_s, u"تصحيح الصفحات"_s}, {u"status"_s, u"pending"_s},
        {u"createdAt"_s, filedAt}, {u"updatedAt"_s, filedAt}};
    EXPECT_EQ(unlock, expected);
    const QJsonObject asked = pushTitled(u"طلب تعديل خطة شهرية"_s);
    EXPECT_EQ(asked.value(u"external_ids"_s).toArray(), QJsonArray{committee.id});
    EXPECT_EQ(asked.value(u"message"_s).toString(), u"أحمد علي طلب تعديل خطة رياضيات: تصحيح الصفحات"_s);
    EXPECT_EQ(asked.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanEditRequest"_s}, {u"editRequestId"_s, unlockId},
                           {u"planId"_s, planId}}));

    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"مرة أخرى"_s)),
              u"يوجد طلب تعديل قيد المراجعة لهذه المادة"_s);
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 2, u"r1"_s, profile(), 12)),
              kPlansLocked);

    review(committee, true, unlockId, u""_s);
    unlock = stored(u"exam_monthly_plan_edit_requests"_s, unlockId);
    EXPECT_EQ(unlock.value(u"status"_s).toString(), u"approved"_s);
    EXPECT_EQ(unlock.value(u"reviewedBy"_s).toString(), committee.id);
    EXPECT_EQ(unlock.value(u"reviewNote"_s).toString(), u""_s);
    EXPECT_FALSE(unlock.value(u"reviewedAt"_s).toString().isEmpty());
    const QJsonObject approved = pushTitled(u"تمت الموافقة على تعديل الخطة"_s);
    EXPECT_EQ(approved.value(u"external_ids"_s).toArray(), QJsonArray{teacher.id});
    EXPECT_EQ(approved.value(u"message"_s).toString(), u"يمكنك الآن تعديل خطة رياضيات مرة واحدة."_s);
    EXPECT_EQ(approved.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanEditReview"_s}, {u"editRequestId"_s, unlockId},
                           {u"approved"_s, true}}));

    signInAs(teacher);
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"مرة أخرى"_s)),
              u"تمت الموافقة على التعديل بالفعل. افتح المادة وعدلها."_s);
    wait(ExamCommitteeService::submitMonthlyPlan(assignment(), u"معدلة"_s, 2, u"r1"_s, profile(), 12));
    EXPECT_EQ(stored(u"teacher_monthly_plans"_s, planId).value(u"toPage"_s).toInt(), 12);
    EXPECT_EQ(status(unlockId), u"used"_s);

    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 3, u"r1"_s, profile(), 13)),
              kPlansLocked);
    // Spent: the teacher may ask again.
    const QString next = wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"خطأ جديد"_s));
    EXPECT_EQ(status(next), u"pending"_s);
}

// --- The same records met by the teacher's own calls of the procedure.

TEST_F(CommitteeUnlockTest, TheServerRefusesEveryWayAroundTheLockWithNothingChanged)
{
    QVariantMap plan = sendPlan();
    const QString planId = plan.value(u"_documentId"_s).toString();
    const QString unlockId = wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"تصحيح الصفحات"_s));
    QVariantMap resend = plan;
    resend.remove(u"_documentId"_s);
    resend.remove(u"createdAt"_s);
    resend.insert(u"toPage"_s, 30);
    resend.insert(u"targetPage"_s, 30);
    resend.insert(u"updatedAt"_s, u"2026-03-10T08:00:00.000Z"_s);

    QByteArray before = committeeRecordsText();
    StandIn::HttpResult r = writeAs(teacher, u"teacher_monthly_plans"_s, planId, resend);
    expectRefused(r, before, "resend while the unlock is pending");
    EXPECT_EQ(r.object().value(u"message"_s).toString(), kPlansLocked);
    for (const QString &verdict : {u"approved"_s, u"rejected"_s})
        expectRefused(writeAs(teacher, u"exam_monthly_plan_edit_requests"_s, unlockId,
                              {{u"status"_s, verdict}, {u"reviewedBy"_s, teacher.id}, {u"reviewNote"_s, u""_s},
                               {u"reviewedAt"_s, u"2026-03-10T08:00:00.000Z"_s}}),
                      before, "the teacher reviews its own unlock");
    expectRefused(writeAs(teacher, u"exam_monthly_plan_edit_requests"_s, u"monthly_edit_forged"_s,
                          {{u"planId"_s, planId}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                           {u"committeeUid"_s, committee.id}, {u"status"_s, u"approved"_s},
                           {u"reason"_s, u"تصحيح"_s}}, false),
                  before, "an unlock born approved");

    review(committee, true, unlockId);
    // A plan has one status the teacher writes; a refused resending leaves the approval unspent.
    before = committeeRecordsText();
    QVariantMap marked = resend;
    marked.insert(u"status"_s, u"approved"_s);
    expectRefused(writeAs(teacher, u"teacher_monthly_plans"_s, planId, marked), before, "a plan marked approved");
    EXPECT_EQ(status(unlockId), u"approved"_s);

    signInAs(teacher);
    wait(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 2, u"r1"_s, profile(), 12));
    ASSERT_EQ(status(unlockId), u"used"_s);

    before = committeeRecordsText();
    r = writeAs(teacher, u"teacher_monthly_plans"_s, planId, resend);
    expectRefused(r, before, "a second use of the spent unlock");
    EXPECT_EQ(r.object().value(u"message"_s).toString(), kPlansLocked);
    expectRefused(writeAs(teacher, u"exam_monthly_plan_edit_requests"_s, unlockId, {{u"status"_s, u"approved"_s}}),
                  before, "the spent unlock turned back to approved");
    expectRefused(writeAs(teacher, u"exam_monthly_plan_edit_requests"_s, u"monthly_edit_short"_s,
                          {{u"planId"_s, planId}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, teacher.id},
                           {u"committeeUid"_s, committee.id}, {u"status"_s, u"pending"_s}, {u"reason"_s, u" ab "_s}},
                          false),
                  before, "an unlock with a short reason");
}

// --- Reviews.

TEST_F(CommitteeUnlockTest, AReviewByAnotherCommitteeOfTheSchoolIsRefusedByTheClientAndTheServer)
{
    QVariantMap plan = sendPlan();
    const QString unlockId = wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"تصحيح الصفحات"_s));
    signInAs(partner);
    const QByteArray before = committeeRecordsText();

    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::reviewMonthlyPlanEditRequest(true, unlockId, u""_s)),
              u"لا يمكن تعديل طلب تابع للجنة أخرى"_s);
    EXPECT_EQ(committeeRecordsText(), before);
    // Past the client's check, the server holds the request's committee as the reviewer.
    const StandIn::HttpResult r =
        writeAs(partner, u"exam_monthly_plan_edit_requests"_s, unlockId,
                {{u"status"_s, u"approved"_s}, {u"reviewedBy"_s, partner.id}, {u"reviewNote"_s, u""_s}});
    expectRefused(r, before, "approval by another committee");
    EXPECT_EQ(r.object().value(u"message"_s).toString(), u"لا يمكن تعديل طلب تابع للجنة أخرى"_s);

    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::reviewMonthlyPlanEditRequest(true, u"monthly_edit_gone"_s, u""_s)),
              u"طلب التعديل غير موجود"_s);
    EXPECT_EQ(committeeRecordsText(), before);
}

struct RejectionCase
{
    const char *name;
    QString note;
    QString storedNote;
    QString pushMessage;
};

void PrintTo(const RejectionCase &c, std::ostream *os) { *os << c.name; }

class CommitteeUnlockRejection : public CommitteeUnlockTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(CommitteeUnlockRejection, KeepsThePlanLockedTellsTheTeacherAndLetsItAskAgain)
{
    const RejectionCase &c = GetParam();
    QVariantMap plan = sendPlan();
    const QString unlockId = wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"تصحيح الصفحات"_s));

    review(committee, false, unlockId, c.note);

    const QVariantMap unlock = stored(u"exam_monthly_plan_edit_requests"_s, unlockId);
    EXPECT_EQ(unlock.value(u"status"_s).toString(), u"rejected"_s);
    EXPECT_EQ(unlock.value(u"reviewNote"_s).toString(), c.storedNote);
    const QJsonObject pushed = pushTitled(u"تم رفض تعديل الخطة"_s);
    EXPECT_EQ(pushed.value(u"external_ids"_s).toArray(), QJsonArray{teacher.id});
    EXPECT_EQ(pushed.value(u"message"_s).toString(), c.pushMessage);
    EXPECT_EQ(pushed.value(u"data"_s).toObject().value(u"approved"_s), QJsonValue(false));

    signInAs(teacher);
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 2, u"r1"_s, profile(), 12)),
              kPlansLocked);
    EXPECT_FALSE(wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"سبب آخر"_s)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Notes, CommitteeUnlockRejection, ::testing::Values(
    RejectionCase{"WithoutANote", u"   "_s, u""_s, u"تم رفض طلب تعديل خطة رياضيات"_s},
    RejectionCase{"WithANote", u"  الصفحات صحيحة  "_s, u"الصفحات صحيحة"_s,
                  u"تم رفض طلب تعديل خطة رياضيات: الصفحات صحيحة"_s}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Refusals of a request, before anything is written.

struct UnlockRefusalCase
{
    const char *name;
    QString reason;
    bool planHasId;
    bool signedIn;
    QString message;
};

void PrintTo(const UnlockRefusalCase &c, std::ostream *os) { *os << c.name; }

class CommitteeUnlockRefusal : public CommitteeUnlockTest, public ::testing::WithParamInterface<UnlockRefusalCase> {};

TEST_P(CommitteeUnlockRefusal, WritesAndPushesNothing)
{
    const UnlockRefusalCase &c = GetParam();
    QVariantMap plan = sendPlan();
    if (!c.planHasId)
        plan.remove(u"_documentId"_s);
    ASSERT_EQ(pushBodies(1).size(), 1) << "the sending's own push";
    if (!c.signedIn)
        wait(AuthService::signOut());
    const QByteArray before = committeeRecordsText();

    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::requestMonthlyPlanEdit(plan, c.reason)), c.message);
    EXPECT_EQ(committeeRecordsText(), before);
    EXPECT_EQ(StandIn::pushes().size(), 1);
}

const QString kUnlockTestShortReason = u"اكتب سبب التعديل بشكل واضح"_s;

INSTANTIATE_TEST_SUITE_P(Inputs, CommitteeUnlockRefusal, ::testing::Values(
    UnlockRefusalCase{"TwoLetters", u"اب"_s, true, true, kUnlockTestShortReason},
    UnlockRefusalCase{"TwoLettersInSpaces", u"   اب   "_s, true, true, kUnlockTestShortReason},
    UnlockRefusalCase{"ShortReasonBeforeAMissingPlan", u"اب"_s, false, true, kUnlockTestShortReason},
    UnlockRefusalCase{"PlanWithoutId", u"تصحيح"_s, false, true, u"تعذر تحديد الخطة"_s},
    UnlockRefusalCase{"NobodySignedIn", u"تصحيح"_s, true, false, u"تعذر تحديد حساب المدرس"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommitteeUnlockTest, AReasonOfThreeLettersIsEnough)
{
    QVariantMap plan = sendPlan();
    EXPECT_FALSE(wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u" ابج "_s)).isEmpty());
}

// --- A plan's requests: their order, and whose they are.

TEST_F(CommitteeUnlockTest, APlansRequestsComeNewestFirstAndAnotherTeachersNeitherBlockNorUnlock)
{
    const QString planId = sendPlan().value(u"_documentId"_s).toString();
    auto seedUnlock = [&](const QString &id, const PlansAccount &of, const QString &state, const QString &createdAt) {
        QJsonObject data{{u"planId"_s, planId}, {u"requestId"_s, u"r1"_s}, {u"teacherId"_s, of.id},
                         {u"committeeUid"_s, committee.id}, {u"schoolId"_s, u"s1"_s}, {u"status"_s, state}};
        if (!createdAt.isEmpty())
            data.insert(u"createdAt"_s, createdAt);
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id, data);
    };
    seedUnlock(u"e_undated"_s, teacher, u"rejected"_s, {});
    seedUnlock(u"e_old"_s, teacher, u"rejected"_s, u"2026-03-02T08:00:00.000Z"_s);
    seedUnlock(u"e_new"_s, teacher, u"used"_s, u"2026-03-05T08:00:00.000Z"_s);
    seedUnlock(u"e_other"_s, otherTeacher, u"approved"_s, u"2026-03-06T08:00:00.000Z"_s);
    auto ids = [](const QList<QueryDocumentSnapshot> &docs) {
        QStringList out;
        for (const QueryDocumentSnapshot &d : docs)
            out << d.id();
        return out;
    };

    EXPECT_TRUE(wait(ExamCommitteeService::editRequestsForPlan(u"   "_s)).isEmpty());
    // The teacher is shown its own requests only.
    EXPECT_EQ(ids(wait(ExamCommitteeService::editRequestsForPlan(planId))),
              (QStringList{u"e_new"_s, u"e_old"_s, u"e_undated"_s}));
    EXPECT_EQ(norvoErrorOf(ExamCommitteeService::submitMonthlyPlan(assignment(), u""_s, 2, u"r1"_s, profile(), 12)),
              kPlansLocked);
    QVariantMap plan = stored(u"teacher_monthly_plans"_s, planId);
    plan.insert(u"_documentId"_s, planId);
    EXPECT_FALSE(wait(ExamCommitteeService::requestMonthlyPlanEdit(plan, u"تصحيح الصفحات"_s)).isEmpty())
        << "another teacher's approved request does not block this one";

    signInAs(committee);
    const QStringList all = ids(wait(ExamCommitteeService::editRequestsForPlan(planId)));
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all.mid(1), (QStringList{u"e_other"_s, u"e_new"_s, u"e_old"_s, u"e_undated"_s}))
        << "the request filed now comes first";
}

// --- The committee's live count of pending requests.

TEST_F(CommitteeUnlockTest, ThePendingCountOfABlankCommitteeIsZeroOnce)
{
    QList<int> counts;
    const QSharedPointer<ExamCommitteeLiveValue> live = ExamCommitteeService::committeePendingUnlockCount(u"  "_s);
    QObject::connect(live.data(), &ExamCommitteeLiveValue::value, [&](const QVariant &n) { counts << n.toInt(); });
    ASSERT_TRUE(waitFor([&] { return !counts.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(counts, QList<int>{0});
}

TEST_F(CommitteeUnlockTest, ThePendingCountFollowsTheCommitteesRequestsLive)
{
    auto seedUnlock = [](const QString &id, const QString &committeeUid, const QString &state) {
        StandIn::seedDocument(u"exam_monthly_plan_edit_requests"_s, id,
                              {{u"planId"_s, u"p_"_s + id}, {u"teacherId"_s, u"t"_s}, {u"committeeUid"_s, committeeUid},
                               {u"schoolId"_s, u"s1"_s}, {u"status"_s, state}});
    };
    seedUnlock(u"e1"_s, committee.id, u"pending"_s);
    seedUnlock(u"e2"_s, committee.id, u"pending"_s);
    seedUnlock(u"e3"_s, committee.id, u"approved"_s);
    seedUnlock(u"e4"_s, partner.id, u"pending"_s);
    signInAs(committee);

    QList<int> counts;
    const QSharedPointer<ExamCommitteeLiveValue> live = ExamCommitteeService::committeePendingUnlockCount(committee.id);
    QObject::connect(live.data(), &ExamCommitteeLiveValue::value, [&](const QVariant &n) { counts << n.toInt(); });
    ASSERT_TRUE(waitFor([&] { return !counts.isEmpty(); }));
    EXPECT_EQ(counts.last(), 2);

    wait(ExamCommitteeService::reviewMonthlyPlanEditRequest(false, u"e1"_s, u""_s));
    EXPECT_TRUE(waitFor([&] { return counts.last() == 1; })) << "counts: " << counts.size();
}

} // namespace
