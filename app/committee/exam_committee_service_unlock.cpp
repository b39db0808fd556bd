// Unlock requests of sent monthly plans: the teacher asks with a reason, the committee of the plan's
// request approves or rejects, and an approval allows one more sending of the plan.
#include "committee/exam_committee_service.h"

#include "committee/exam_committee_live_value.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QDate>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kUnlockEditRequests = u"exam_monthly_plan_edit_requests"_s;
// Only read here, to find which committee reviews a plan. The unlock requests themselves live in
// the collection above.
const QString kUnlockMonthlyRequests = u"exam_monthly_plan_requests"_s;

// Requests without a readable createdAt sort as the first instant of 1970, local time.
QDateTime unlockCreatedAt(const QVariantMap &request)
{
    // editRequestsForPlan sorts newest first, so this early fallback puts undated requests at the
    // end of its list.
    static const QDateTime undated(QDate(1970, 1, 1), QTime(0, 0));
    return ExamCommitteeService::dateOf(request.value(u"createdAt"_s)).value_or(undated);
}

} // namespace

// Checks the input and looks for an open request before it writes anything, then stores a pending
// record and returns its id. Both parameters are taken by value because the coroutine still reads
// them after its suspensions, when a caller's originals could be gone.
QCoro::Task<QString> ExamCommitteeService::requestMonthlyPlanEdit(QVariantMap plan, QString reason)
{
    const QString uid = currentUid();
    // Trimmed before the length test, so blanks around a two-letter reason do not carry it past
    // the minimum of three.
    reason = reason.trimmed();
    if (uid.isEmpty())
        throw NorvoError(u"تعذر تحديد حساب المدرس"_s, u"failed-precondition"_s);
    if (reason.size() < 3)
        throw NorvoError(u"اكتب سبب التعديل بشكل واضح"_s, u"invalid-argument"_s);
    // editRequestsForPlan matches planId exactly and trims only for its own empty test, so the id
    // is trimmed once here and the same text is both searched for and stored.
    const QString planId = RecordText::first(plan, {u"_documentId"_s, u"id"_s}).trimmed();
    if (planId.isEmpty())
        throw NorvoError(u"تعذر تحديد الخطة"_s, u"invalid-argument"_s);

    // Only this teacher's own requests stand in the way. A pending or approved one ends the call
    // with already-exists; a rejected one falls through, so the teacher may ask again after a
    // refusal.
    for (const QueryDocumentSnapshot &doc : co_await editRequestsForPlan(planId)) {
        const QVariantMap request = doc.data();
        if (RecordText::of(request, u"teacherId"_s) != uid)
            continue;
        const QString status = RecordText::of(request, u"status"_s);
        if (status == u"pending"_s)
            throw NorvoError(u"يوجد طلب تعديل قيد المراجعة لهذه المادة"_s, u"already-exists"_s);
        if (status == u"approved"_s)
            throw NorvoError(u"تمت الموافقة على التعديل بالفعل. افتح المادة وعدلها."_s, u"already-exists"_s);
    }

    // The committee of the plan's request reviews; a request gone leaves the unlock without one.
    const QString requestId = ExamCommitteeService::_text(plan, u"requestId"_s);
    // Stays empty when the plan names no request or the document is gone. The committee uid is
    // then blank, the committee name takes its general wording, and the push further down is
    // skipped.
    QVariantMap monthlyRequest;
    if (!requestId.isEmpty())
        monthlyRequest = (co_await NorvoFirestoreCompat::instance().collection(kUnlockMonthlyRequests).doc(requestId).get())
                             .data()
                             .value_or(QVariantMap());
    const QString committeeUid = ExamCommitteeService::_text(monthlyRequest, u"committeeUid"_s);

    // Taken once, so createdAt and updatedAt of a new record are equal.
    const QString now = NorvoClock::isoNow();
    const QString id = _newDocumentId(u"monthly_edit"_s);
    const QString teacherName = RecordText::first(plan, {u"teacherName"_s}, u"مدرس"_s);
    const QString schoolId = RecordText::of(plan, u"schoolId"_s);
    // The plan's names and ids are copied in, which lets the review name the subject and reach the
    // teacher without reading the plan. A blank school gives an empty schoolIds list, not a list
    // holding one blank entry.
    const QVariantMap record{
        {u"planId"_s, planId},
        {u"requestId"_s, requestId},
        {u"teacherId"_s, uid},
        {u"teacherName"_s, teacherName},
        {u"committeeUid"_s, committeeUid},
        {u"committeeName"_s, RecordText::first(monthlyRequest, {u"committeeName"_s}, u"اللجنة الامتحانية"_s)},
        {u"schoolId"_s, schoolId},
        {u"schoolName"_s, RecordText::of(plan, u"schoolName"_s)},
        {u"schoolIds"_s, schoolId.trimmed().isEmpty() ? QStringList() : QStringList{schoolId.trimmed()}},
        {u"assignmentKey"_s, planAssignmentKey(plan)},
        {u"subjectId"_s, RecordText::of(plan, u"subjectId"_s)},
        {u"subjectName"_s, RecordText::of(plan, u"subjectName"_s)},
        {u"gradeId"_s, RecordText::of(plan, u"gradeId"_s)},
        {u"gradeName"_s, RecordText::of(plan, u"gradeName"_s)},
        {u"sectionId"_s, RecordText::of(plan, u"sectionId"_s)},
        {u"sectionName"_s, RecordText::of(plan, u"sectionName"_s)},
        {u"reason"_s, reason},
        {u"status"_s, u"pending"_s},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    // Awaited ahead of the push: if the write throws, the committee is not told of a request that
    // was never stored.
    co_await _rpcWrite(kUnlockEditRequests, id, record, false);

    if (!committeeUid.isEmpty()) {
        const QVariantMap pushData{{u"type"_s, u"monthlyPlanEditRequest"_s}, {u"editRequestId"_s, id},
                                   {u"planId"_s, planId}};
        _push(pushData, QStringList{committeeUid},
              teacherName + u" طلب تعديل خطة "_s + RecordText::first(plan, {u"subjectName"_s}, u"مادة"_s) + u": "_s
                  + reason,
              u"طلب تعديل خطة شهرية"_s);
    }
    co_return id;
}

// Loads the stored request, checks its committee, writes the verdict and then tells the teacher.
// The approve flag decides both the stored status and which message goes out.
QCoro::Task<> ExamCommitteeService::reviewMonthlyPlanEditRequest(bool approve, QString editRequestId, QString note)
{
    // Left empty for a blank id, so a blank id and a missing document both end as not-found, and
    // doc() is not asked for a blank id.
    std::optional<QVariantMap> request;
    if (!editRequestId.trimmed().isEmpty())
        request =
            (co_await NorvoFirestoreCompat::instance().collection(kUnlockEditRequests).doc(editRequestId).get()).data();
    if (!request)
        throw NorvoError(u"طلب التعديل غير موجود"_s, u"not-found"_s);
    const QString uid = currentUid();
    // This is the committee recorded when the teacher asked. A later change to the monthly request
    // does not move the review to another committee.
    const QString committeeUid = ExamCommitteeService::_text(*request, u"committeeUid"_s);
    if (!committeeUid.isEmpty() && committeeUid != uid)
        throw NorvoError(u"لا يمكن تعديل طلب تابع للجنة أخرى"_s, u"permission-denied"_s);

    note = note.trimmed();
    const QString now = NorvoClock::isoNow();
    const QVariantMap verdict{{u"status"_s, approve ? u"approved"_s : u"rejected"_s},
                              {u"reviewNote"_s, note},
                              {u"reviewedBy"_s, uid},
                              {u"reviewedAt"_s, now},
                              {u"updatedAt"_s, now}};
    co_await _rpcWrite(kUnlockEditRequests, editRequestId, verdict, true);

    const QString teacherId = RecordText::of(*request, u"teacherId"_s);
    // The verdict is already stored by now, so a record without a teacher loses only the message.
    if (teacherId.isEmpty())
        co_return;
    const QString subject = RecordText::first(*request, {u"subjectName"_s}, u"المادة"_s);
    const QVariantMap data{{u"type"_s, u"monthlyPlanEditReview"_s}, {u"editRequestId"_s, editRequestId},
                           {u"approved"_s, approve}};
    // The note is added to the rejection text only; with an approval it is kept in reviewNote and
    // not sent.
    if (approve)
        _push(data, QStringList{teacherId}, u"يمكنك الآن تعديل خطة "_s + subject + u" مرة واحدة."_s,
              u"تمت الموافقة على تعديل الخطة"_s);
    else
        _push(data, QStringList{teacherId},
              u"تم رفض طلب تعديل خطة "_s + subject + (note.isEmpty() ? QString() : u": "_s + note),
              u"تم رفض تعديل الخطة"_s);
}

// Gives the plan's requests from all teachers and in every status, newest first, so callers filter
// for themselves. A blank id gives an empty list without a query.
QCoro::Task<QList<QueryDocumentSnapshot>> ExamCommitteeService::editRequestsForPlan(QString planId)
{
    if (planId.trimmed().isEmpty())
        co_return {};
    const QuerySnapshot found =
        co_await NorvoFirestoreCompat::instance().collection(kUnlockEditRequests).where(u"planId"_s, planId).get();
    // Each date is read once and kept beside its document, so the sort does not parse it again for
    // every comparison.
    QList<std::pair<QDateTime, QueryDocumentSnapshot>> dated;
    for (const QueryDocumentSnapshot &doc : found.documents())
        dated.append({unlockCreatedAt(doc.data()), doc});
    // Requests dated 3 May, undated and 5 May come out as 5 May, 3 May, undated. The stable sort
    // keeps the query's order among equal dates, such as several undated requests.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QueryDocumentSnapshot> out;
    out.reserve(dated.size());
    for (const auto &entry : std::as_const(dated))
        out.append(entry.second);
    co_return out;
}

// The list is newest first, so the first match is the teacher's latest approved request. Another
// teacher's approval for the same plan does not count, and no match gives nullopt.
QCoro::Task<std::optional<QueryDocumentSnapshot>> ExamCommitteeService::_approvedEditRequestForPlan(QString planId,
                                                                                                   QString teacherUid)
{
    for (const QueryDocumentSnapshot &doc : co_await editRequestsForPlan(planId)) {
        const QVariantMap request = doc.data();
        if (RecordText::of(request, u"teacherId"_s) == teacherUid && RecordText::of(request, u"status"_s) == u"approved"_s)
            co_return doc;
    }
    co_return std::nullopt;
}

QSharedPointer<ExamCommitteeLiveValue> ExamCommitteeService::committeePendingUnlockCount(const QString &committeeUid)
{
    // A blank uid gets a constant zero and opens no live query.
    if (committeeUid.trimmed().isEmpty())
        return ExamCommitteeLiveValue::once(0);
    // The query selects by committee alone and the status is counted locally, so a reviewed
    // request drops out of the number with the next snapshot. The cast makes the QVariant hold an
    // int, the type of the constant zero above.
    return ExamCommitteeLiveValue::over(
        NorvoFirestoreCompat::instance().collection(kUnlockEditRequests).where(u"committeeUid"_s, committeeUid).snapshots(),
        [](QuerySnapshot snapshot) -> QCoro::Task<QVariant> {
            co_return int(std::count_if(snapshot.documents().cbegin(), snapshot.documents().cend(), [](const auto &doc) {
                return RecordText::of(doc.data(), u"status"_s) == u"pending"_s;
            }));
        });
}
