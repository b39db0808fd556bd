// A teacher's plans for the committee: the monthly plan that answers a committee's request, locked
// once sent, and the annual plan of an assignment and year; both tell the school's committees.
#include "committee/exam_committee_service.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

// These names match the ones the committee's side uses for requests, messages and monthly plans;
// both sides must read and write the same collections.
const QString kSubmitMonthlyPlans = u"teacher_monthly_plans"_s;
const QString kSubmitAnnualPlans = u"teacher_annual_plans"_s;
const QString kSubmitPlanRequests = u"exam_monthly_plan_requests"_s;
const QString kSubmitPlanUnlocks = u"exam_monthly_plan_edit_requests"_s;
const QString kSubmitPlanMessages = u"exam_committee_messages"_s;

QString submitPlanTeacherName(const QVariantMap &profile)
{
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"مدرس"_s).trimmed();
}

// The fields a plan copies from its assignment and its teacher.
QVariantMap submitPlanAssignmentFields(const QVariantMap &assignment, const QString &teacherUid, const QString &teacherName)
{
    // Both kinds of plan start from these fields. The teacher id and assignmentKey let a later
    // sending find the plan again, and the school, subject, grade and section are what the
    // follow-up compares with a preparation, so dropping one loosens that match.
    return {
        {u"teacherId"_s, teacherUid},
        {u"teacherName"_s, teacherName},
        {u"assignmentKey"_s, ExamCommitteeService::assignmentKey(assignment)},
        {u"schoolId"_s, ExamCommitteeService::_text(assignment, u"schoolId"_s)},
        {u"schoolName"_s, ExamCommitteeService::_text(assignment, u"schoolName"_s)},
        {u"subjectId"_s, ExamCommitteeService::_text(assignment, u"subjectId"_s)},
        {u"subjectName"_s, ExamCommitteeService::_subjectName(assignment)},
        {u"gradeId"_s, ExamCommitteeService::_text(assignment, u"gradeId"_s)},
        {u"gradeName"_s, ExamCommitteeService::_text(assignment, u"gradeName"_s)},
        {u"sectionId"_s, ExamCommitteeService::_text(assignment, u"sectionId"_s)},
        {u"sectionName"_s, ExamCommitteeService::_text(assignment, u"sectionName"_s)},
    };
}

QString submitPlanPushText(const QString &teacherName, const QVariantMap &assignment, int fromPage, int toPage)
{
    return u"أرسل "_s + teacherName + u" خطة "_s + ExamCommitteeService::assignmentLabel(assignment) + u" من صفحة "_s
           + QString::number(fromPage) + u" إلى صفحة "_s + QString::number(toPage) + u"."_s;
}

// The checks every sending makes first: a signed-in teacher, sane pages, an assignment with a
// school and a key. The teacher's id.
QString submitPlanCheckedSender(int fromPage, int toPage)
{
    // The account is checked first, and all these checks run before any database access.
    const QString uid = ExamCommitteeService::currentUid();
    if (uid.isEmpty())
        throw NorvoError(u"تعذر تحديد حساب المدرس"_s, u"failed-precondition"_s);
    if (fromPage < 1 || toPage < 1)
        throw NorvoError(u"اكتب الصفحات بشكل صحيح"_s, u"invalid-argument"_s);
    // Equal pages are allowed: 12 to 12 is a plan of one page, while 12 to 11 is refused.
    if (toPage < fromPage)
        throw NorvoError(u"صفحة النهاية لا يمكن أن تكون قبل صفحة البداية"_s, u"invalid-argument"_s);
    return uid;
}

void submitPlanCheckAssignment(const QVariantMap &assignment)
{
    // The school is needed for the scope check and for choosing the committees to notify; the key
    // is needed to recognise a plan sent earlier.
    if (ExamCommitteeService::_text(assignment, u"schoolId"_s).isEmpty() || ExamCommitteeService::assignmentKey(assignment).isEmpty())
        throw NorvoError(u"تعذر تحديد المادة المرتبطة بالخطة"_s, u"invalid-argument"_s);
}

} // namespace

// Checks the request and the assignment, looks for an earlier plan, and lets a second sending
// through only with an approved edit request. The plan is written before the unlock and the
// messages are marked, so a failed plan write leaves those marks untouched.
QCoro::Task<> ExamCommitteeService::submitMonthlyPlan(QVariantMap assignment, QString details, int fromPage,
                                                      QString requestId, QVariantMap teacherProfile, int toPage)
{
    const QString uid = submitPlanCheckedSender(fromPage, toPage);
    auto &db = NorvoFirestoreCompat::instance();

    std::optional<QVariantMap> request;
    // A blank id skips the read and leaves request empty, which ends in the same not-found error
    // as a document without data.
    if (!requestId.trimmed().isEmpty())
        request = (co_await db.collection(kSubmitPlanRequests).doc(requestId).get()).data();
    if (!request)
        throw NorvoError(u"طلب الخطة غير موجود"_s, u"not-found"_s);
    // This is the id list stored when the committee sent the request, so a teacher who was not
    // addressed cannot answer it.
    if (!stringList(request->value(u"teacherIds"_s)).contains(uid))
        throw NorvoError(u"هذا الطلب غير موجه إلى حسابك"_s, u"permission-denied"_s);
    submitPlanCheckAssignment(assignment);
    const QString schoolId = ExamCommitteeService::_text(assignment, u"schoolId"_s);
    const QString key = assignmentKey(assignment);
    const QStringList requestSchools = stringList(request->value(u"schoolIds"_s));
    // An empty school list means no restriction. With schools s1 and s2 stored, an assignment of
    // s3 is refused.
    if (!requestSchools.isEmpty() && !requestSchools.contains(schoolId))
        throw NorvoError(u"هذه المادة خارج نطاق طلب اللجنة"_s, u"invalid-argument"_s);

    // The plan of the assignment, also when its key was built before an id was added to it.
    const QuerySnapshot sent = co_await db.collection(kSubmitMonthlyPlans)
                                   .where(u"requestId"_s, requestId)
                                   .where(u"teacherId"_s, uid)
                                   .get();
    // Whether a plan was found decides the rest: the need for an unlock, the id written to, the
    // presence of createdAt, the write's last argument and the title of the notice.
    std::optional<QueryDocumentSnapshot> existing;
    for (const QueryDocumentSnapshot &doc : sent.documents()) {
        const QVariantMap plan = doc.data();
        // Either test is enough, and the search ends at the first plan that passes one. Testing
        // the key alone could miss an earlier plan, and the sending would then create a second one
        // without meeting the lock.
        if (planAssignmentKey(plan) == key || assignmentMatchesPlan(assignment, plan)) {
            existing = doc;
            break;
        }
    }
    std::optional<QueryDocumentSnapshot> unlock;
    if (existing) {
        // The approval is looked up for this plan and this teacher. A first sending skips the
        // step, since nothing is locked yet.
        unlock = co_await _approvedEditRequestForPlan(existing->id(), uid);
        if (!unlock)
            throw NorvoError(u"الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة."_s,
                             u"failed-precondition"_s);
    }

    const QString now = NorvoClock::isoNow();
    // Reusing the found id makes a second sending update the same plan instead of adding another
    // for the same assignment.
    const QString planId = existing ? existing->id() : _newDocumentId(u"monthly_plan"_s);
    const QString teacherName = submitPlanTeacherName(teacherProfile);
    QVariantMap plan = submitPlanAssignmentFields(assignment, uid, teacherName);
    plan.insert(u"requestId"_s, requestId);
    // The period is copied under other names, startDate to periodStart and endDate to periodEnd.
    // updateMonthlyPlanRequest refreshes these copies when the committee changes the period.
    plan.insert(u"periodStart"_s, request->value(u"startDate"_s));
    plan.insert(u"periodEnd"_s, request->value(u"endDate"_s));
    plan.insert(u"fromPage"_s, fromPage);
    plan.insert(u"toPage"_s, toPage);
    // The same page is stored under two keys. planToPage reads toPage first and targetPage after
    // it, so the two should stay equal.
    plan.insert(u"targetPage"_s, toPage);
    plan.insert(u"details"_s, details.trimmed());
    plan.insert(u"status"_s, u"submitted"_s);
    // Every sending comes back to the committee unresolved; resolvedAt stays as the committee left it.
    plan.insert(u"resolutionType"_s, QString());
    plan.insert(u"resolutionReason"_s, QString());
    plan.insert(u"compensationLessons"_s, QVariantList());
    // createdAt is sent with the first sending alone; a later one leaves it out and moves
    // updatedAt.
    if (!existing)
        plan.insert(u"createdAt"_s, now);
    plan.insert(u"updatedAt"_s, now);
    co_await _rpcWrite(kSubmitMonthlyPlans, planId, plan, existing.has_value());

    // The server spent the unlock with the plan write already; this is the client's own mark.
    if (unlock) {
        // The mark carries the same time as the plan's updatedAt, which ties the used approval to
        // this sending.
        const QVariantMap used{{u"status"_s, u"used"_s}, {u"usedAt"_s, now}, {u"updatedAt"_s, now}};
        co_await _rpcWrite(kSubmitPlanUnlocks, unlock->id(), used, true);
    }

    const QVariantMap answered{{u"status"_s, u"inProgress"_s}, {u"answeredAt"_s, now}, {u"updatedAt"_s, now}};
    const QuerySnapshot messages =
        co_await db.collection(kSubmitPlanMessages).where(u"recipientUid"_s, uid).get();
    for (const QueryDocumentSnapshot &doc : messages.documents()) {
        const QVariantMap message = doc.data();
        // The query returns all messages of this teacher, so the request and the type are checked
        // here. The loop does not stop at the first match: each message that asks for this plan is
        // marked answered.
        if (ExamCommitteeService::_text(message, u"requestId"_s) != requestId
            || RecordText::of(message, u"type"_s) != u"monthlyPlanRequest"_s)
            continue;
        co_await _rpcWrite(kSubmitPlanMessages, doc.id(), answered, true);
    }

    // Not awaited: the sending has succeeded whatever becomes of the notice.
    const QVariantMap pushData{{u"type"_s, u"monthlyPlanSubmitted"_s}, {u"requestId"_s, requestId},
                               {u"planId"_s, planId}, {u"assignmentKey"_s, key}};
    _notifyCommitteesForSchool(
        pushData, submitPlanPushText(teacherName, assignment, fromPage, toPage), schoolId,
        existing ? u"تحديث خطة شهرية"_s : u"خطة شهرية مستلمة"_s);
}

// Makes the same page and assignment checks as the monthly sending, but answers no request and
// needs no approval. A plan is identified by teacher, year and assignment key, and sending it
// again overwrites the pages and details.
QCoro::Task<> ExamCommitteeService::submitAnnualPlan(QString academicYear, QVariantMap assignment, QString details,
                                                     int fromPage, QVariantMap teacherProfile, int toPage)
{
    const QString uid = submitPlanCheckedSender(fromPage, toPage);
    submitPlanCheckAssignment(assignment);
    const QString schoolId = ExamCommitteeService::_text(assignment, u"schoolId"_s);
    const QString key = assignmentKey(assignment);
    // The trimmed year is both compared and stored, so spaces typed around it do not lead to a
    // second plan.
    const QString year = academicYear.trimmed();

    // Only the key counts here: an annual plan carries no lock to step around.
    const QuerySnapshot sent =
        co_await NorvoFirestoreCompat::instance().collection(kSubmitAnnualPlans).where(u"teacherId"_s, uid).get();
    std::optional<QString> existingId;
    for (const QueryDocumentSnapshot &doc : sent.documents()) {
        const QVariantMap plan = doc.data();
        // Both must agree: the same assignment in another year gets a plan of its own.
        if (ExamCommitteeService::_text(plan, u"academicYear"_s) == year && planAssignmentKey(plan) == key) {
            existingId = doc.id();
            break;
        }
    }

    const QString now = NorvoClock::isoNow();
    // value_or evaluates its argument in either case, so a new id is generated even when the
    // existing one is kept; it is then simply dropped.
    const QString planId = existingId.value_or(_newDocumentId(u"annual_plan"_s));
    const QString teacherName = submitPlanTeacherName(teacherProfile);
    QVariantMap plan = submitPlanAssignmentFields(assignment, uid, teacherName);
    plan.insert(u"academicYear"_s, year);
    plan.insert(u"fromPage"_s, fromPage);
    plan.insert(u"toPage"_s, toPage);
    plan.insert(u"targetPage"_s, toPage);
    plan.insert(u"details"_s, details.trimmed());
    plan.insert(u"status"_s, u"submitted"_s);
    if (!existingId)
        plan.insert(u"createdAt"_s, now);
    plan.insert(u"updatedAt"_s, now);
    // The last argument is true when an earlier plan was found, as in the monthly sending.
    co_await _rpcWrite(kSubmitAnnualPlans, planId, plan, existingId.has_value());

    const QVariantMap pushData{{u"type"_s, u"annualPlanSubmitted"_s}, {u"planId"_s, planId}, {u"assignmentKey"_s, key}};
    // Not awaited, like the monthly notice, so the teacher's sending finishes without waiting for
    // the committees to be looked up.
    _notifyCommitteesForSchool(pushData, submitPlanPushText(teacherName, assignment, fromPage, toPage), schoolId,
                               existingId ? u"تحديث خطة سنوية"_s : u"خطة سنوية جديدة"_s);
}

// Finds the committees responsible for the school and pushes the message to them. The parameters
// are taken by value because the callers do not await the task: it can outlive their local
// variables.
QCoro::Task<> ExamCommitteeService::_notifyCommitteesForSchool(QVariantMap data, QString message, QString schoolId,
                                                               QString title)
{
    if (schoolId.isEmpty())
        co_return;
    QStringList recipients;
    // Only the lookup is guarded here. If reading the committees fails, the method ends without a
    // push and without an error.
    try {
        const QuerySnapshot committees = co_await NorvoFirestoreCompat::instance()
                                             .collection(u"users"_s)
                                             .where(u"role"_s, u"examCommittee"_s)
                                             .get();
        for (const QueryDocumentSnapshot &doc : committees.documents()) {
            const QVariantMap committee = doc.data();
            // The role is filtered by the query, and the active state and the school in code. A
            // committee must list this school in schoolIds to be told.
            if (RecordText::isFalse(committee, u"isActive"_s)
                || !stringList(committee.value(u"schoolIds"_s)).contains(schoolId))
                continue;
            // The document id stands in when uid is missing or holds a null; testing for the key
            // alone would let a stored null through as a recipient.
            const bool hasUid =
                committee.contains(u"uid"_s) && !NorvoDocumentValues::isNullValue(committee.value(u"uid"_s));
            recipients.append(hasUid ? RecordText::of(committee, u"uid"_s) : doc.id());
        }
    } catch (...) {
        // The teacher's sending has succeeded; the committees see the plan on their screens.
        co_return;
    }
    // Nothing is read from these values afterwards, so they are moved into the push. The list is
    // passed on even when no committee matched.
    co_await _push(std::move(data), std::move(recipients), std::move(message), std::move(title));
}
