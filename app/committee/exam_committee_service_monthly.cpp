// The committee's monthly plan requests: the request to the teachers of a school, the message each
// addressed teacher receives, a new period carried to the plans and messages, and the deletion.
#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"

#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

// The teacher's side in submitMonthlyPlan names the same collections through its own constants, so
// a rename has to be made in both places.
const QString kMonthlyRequestsCollection = u"exam_monthly_plan_requests"_s;
const QString kMonthlyMessagesCollection = u"exam_committee_messages"_s;
const QString kMonthlyPlansCollection = u"teacher_monthly_plans"_s;
// Stored as the type of each teacher's message and used by updateMonthlyPlanRequest to pick those
// messages out again. submitMonthlyPlan compares with the same text as a literal, so the two must
// change together.
const QString kMonthlyRequestType = u"monthlyPlanRequest"_s;
const QString kMonthlyRequestTitle = u"طلب خطة شهرية"_s;

// The first of the keys that is present and not null, as text; the fallback when none is.
QString monthlyFirstPresent(const QVariantMap &record, std::initializer_list<QString> keys, const QString &fallback)
{
    // The search stops at the first valid value and does not look at whether its text is blank, so
    // callers that need a usable id test the result themselves.
    for (const QString &key : keys) {
        const QVariant value = RecordText::valueOr(record, key, QVariant());
        if (value.isValid())
            return RecordText::of(value);
    }
    return fallback;
}

// The uid field wins over _documentId. An empty result means the teacher cannot be addressed, and
// sendMonthlyPlanRequest then writes no message for that entry.
QString monthlyTeacherId(const QVariantMap &teacher)
{
    return monthlyFirstPresent(teacher, {u"uid"_s, u"_documentId"_s}, {}).trimmed();
}

QString monthlyTeacherName(const QVariantMap &teacher)
{
    return monthlyFirstPresent(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

// Equal start and end pass, so a period may begin and end at the same moment. Both callers run
// this before their first write, so a reversed period changes nothing.
void monthlyEnsureOrdered(const QDateTime &start, const QDateTime &end)
{
    if (end < start)
        throw NorvoError(u"تاريخ النهاية يجب أن يكون بعد البداية"_s, u"invalid-argument"_s);
}

} // namespace

// Sending and updating both build the text here, which keeps an edited message in the same form as
// a new one. The period is the first line; the school and the note each add a line only when they
// are not blank.
QString ExamCommitteeService::_monthlyRequestText(const QDateTime &start, const QDateTime &end,
                                                  const QString &schoolName, const QString &note)
{
    QString text = u"يرجى إرسال الخطة الشهرية للفترة "_s + CommitteeMonthlyPlansPageStateDate::shortDate(start)
                   + u" - "_s + CommitteeMonthlyPlansPageStateDate::shortDate(end);
    if (!schoolName.trimmed().isEmpty())
        text += u"\nالمدرسة: "_s + schoolName.trimmed();
    if (!note.trimmed().isEmpty())
        text += u'\n' + note.trimmed();
    return text;
}

// Writes one request, then the teachers' messages that point to it, then starts the push. The
// result is the id of the new request. An empty teacher list or a reversed period throws before
// anything is written.
QCoro::Task<QString> ExamCommitteeService::sendMonthlyPlanRequest(QVariantMap committeeProfile, QDateTime end,
                                                                  QString note, QString schoolId, QString schoolName,
                                                                  QDateTime start, QList<QVariantMap> teachers)
{
    if (teachers.isEmpty())
        throw NorvoError(u"اختر مدرساً واحداً على الأقل"_s, u"invalid-argument"_s);
    monthlyEnsureOrdered(start, end);

    // One time is taken for the whole sending, so the request and its messages carry the same
    // createdAt and updatedAt.
    const QString now = NorvoClock::isoNow();
    const QString committeeUid = currentUid();
    const QString committeeName =
        monthlyFirstPresent(committeeProfile, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
    const QString school = schoolId.trimmed();
    const QString schoolTitle = schoolName.trimmed();

    QStringList teacherIds;
    QStringList teacherNames;
    // Ids are collected without blanks or repeats, but a name is added for each entry. Three
    // entries, two with the same id and one with none, give one id and three names, so the lists
    // must not be paired by index.
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        const QString id = monthlyTeacherId(teacher);
        if (!id.isEmpty() && !teacherIds.contains(id))
            teacherIds.append(id);
        teacherNames.append(monthlyTeacherName(teacher));
    }
    // A chosen school narrows the request to itself; otherwise it covers the schools of the
    // committee's profile. submitMonthlyPlan later checks the teacher's assignment against this
    // list.
    const QStringList schoolIds = school.isEmpty() ? schoolIdsFromProfile(committeeProfile) : QStringList{school};
    const QStringList schoolNames =
        schoolTitle.isEmpty() ? stringList(committeeProfile.value(u"schoolNames"_s)) : QStringList{schoolTitle};
    const QString startText = NorvoJson::isoUtc(start);
    const QString endText = NorvoJson::isoUtc(end);
    const QString trimmedNote = note.trimmed();

    QVariantMap request{
        {u"committeeUid"_s, committeeUid},
        {u"committeeName"_s, committeeName},
        {u"teacherIds"_s, teacherIds},
        {u"teacherNames"_s, teacherNames},
        {u"schoolIds"_s, schoolIds},
        {u"schoolNames"_s, schoolNames},
        {u"startDate"_s, startText},
        {u"endDate"_s, endText},
        {u"note"_s, trimmedNote},
        {u"status"_s, u"open"_s},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    // The single-school fields are stored only when a school was given. updateMonthlyPlanRequest
    // reads schoolName back from the request to rebuild the message text.
    if (!school.isEmpty())
        request.insert(u"schoolId"_s, school);
    if (!schoolTitle.isEmpty())
        request.insert(u"schoolName"_s, schoolTitle);
    // The id is made here, before the write, because the messages and the push data must carry it
    // as well.
    const QString requestId = _newDocumentId(u"monthly_request"_s);
    // The request goes first so that the messages refer to a record already written. The last
    // argument is false for a new record; submitMonthlyPlan passes true there when it writes to an
    // existing plan.
    co_await _rpcWrite(kMonthlyRequestsCollection, requestId, request, false);

    // The text holds nothing specific to a teacher, so it is built once and shared by the messages
    // and the push.
    const QString text = _monthlyRequestText(start, end, schoolTitle, trimmedNote);
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        const QString recipient = monthlyTeacherId(teacher);
        if (recipient.isEmpty())
            continue;
        // recipientUid, requestId and type are what submitMonthlyPlan uses to find this message
        // again. It then moves the status from pending to inProgress.
        QVariantMap message{
            {u"recipientUid"_s, recipient},
            {u"recipientName"_s, monthlyTeacherName(teacher)},
            {u"committeeUid"_s, committeeUid},
            {u"committeeName"_s, committeeName},
            {u"schoolIds"_s, schoolIds},
            {u"schoolNames"_s, schoolNames},
            {u"type"_s, kMonthlyRequestType},
            {u"requestId"_s, requestId},
            {u"title"_s, kMonthlyRequestTitle},
            {u"message"_s, text},
            {u"periodStart"_s, startText},
            {u"periodEnd"_s, endText},
            {u"isRead"_s, false},
            {u"status"_s, u"pending"_s},
            {u"createdAt"_s, now},
            {u"updatedAt"_s, now},
        };
        if (!school.isEmpty())
            message.insert(u"schoolId"_s, school);
        if (!schoolTitle.isEmpty())
            message.insert(u"schoolName"_s, schoolTitle);
        co_await _rpcWrite(kMonthlyMessagesCollection, _newDocumentId(u"committee_message"_s), message, false);
    }

    // Not awaited: the push can neither fail nor hold the committee up.
    const QVariantMap pushData{{u"type"_s, kMonthlyRequestType}, {u"requestId"_s, requestId}};
    // The recipients are teacherIds, where an id appears once even if the teacher was listed
    // twice.
    _push(pushData, teacherIds, text, kMonthlyRequestTitle);
    co_return requestId;
}

// Carries a new period and note through three collections in turn: the request, the plans already
// sent for it, and the teachers' messages. The addressed teachers and schools cannot be changed
// here.
QCoro::Task<> ExamCommitteeService::updateMonthlyPlanRequest(QDateTime end, QString note, QString requestId,
                                                             QDateTime start)
{
    monthlyEnsureOrdered(start, end);
    requestId = requestId.trimmed();
    if (requestId.isEmpty())
        throw NorvoError(u"طلب الخطة الشهرية غير موجود"_s, u"not-found"_s);
    NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    const DocumentSnapshot stored = co_await db.collection(kMonthlyRequestsCollection).doc(requestId).get();
    if (!stored.exists())
        throw NorvoError(u"طلب الخطة الشهرية غير موجود"_s, u"not-found"_s);
    const QVariantMap request = stored.data().value_or(QVariantMap());
    // Only the committee whose uid was stored at sending may edit the request. This has to come
    // before the first write below.
    if (RecordText::of(request, u"committeeUid"_s) != currentUid())
        throw NorvoError(u"لا يمكن تعديل طلب تابع للجنة أخرى"_s, u"permission-denied"_s);

    const QString now = NorvoClock::isoNow();
    const QString startText = NorvoJson::isoUtc(start);
    const QString endText = NorvoJson::isoUtc(end);
    const QString trimmedNote = note.trimmed();
    const QVariantMap requestChange{
        {u"startDate"_s, startText}, {u"endDate"_s, endText}, {u"note"_s, trimmedNote}, {u"updatedAt"_s, now}};
    co_await _rpcWrite(kMonthlyRequestsCollection, requestId, requestChange);

    // Resolved plans take the new period too.
    const QuerySnapshot plans =
        co_await db.collection(kMonthlyPlansCollection).where(u"requestId"_s, requestId).get();
    // Plans hold their own copy of the period, taken from the request by submitMonthlyPlan, so
    // changing the request alone would leave them on the old one. The teacher's pages and details
    // are not part of the change.
    const QVariantMap planChange{{u"periodStart"_s, startText}, {u"periodEnd"_s, endText}, {u"updatedAt"_s, now}};
    for (const QueryDocumentSnapshot &plan : plans.documents())
        co_await _rpcWrite(kMonthlyPlansCollection, plan.id(), planChange);

    const QuerySnapshot messages =
        co_await db.collection(kMonthlyMessagesCollection).where(u"requestId"_s, requestId).get();
    // The school name is not a parameter, so it comes from the stored request. The note is the new
    // one, and a blank note drops its line from the text.
    const QString text =
        _monthlyRequestText(start, end, RecordText::of(request, u"schoolName"_s).trimmed(), trimmedNote);
    // isRead and status are left out, so the edit does not send a new read state or undo an answer
    // already marked.
    const QVariantMap messageChange{
        {u"message"_s, text}, {u"periodStart"_s, startText}, {u"periodEnd"_s, endText}, {u"updatedAt"_s, now}};
    for (const QueryDocumentSnapshot &message : messages.documents()) {
        // The query selects by request id alone; messages of another type that carry the same id
        // must not have their text replaced.
        if (RecordText::of(message.data(), u"type"_s) != kMonthlyRequestType)
            continue;
        co_await _rpcWrite(kMonthlyMessagesCollection, message.id(), messageChange);
    }
}

// Unlike the other writes here, the deletion is handed to a server procedure, which receives the
// kind of request and its id. A blank id is refused before the call.
QCoro::Task<> ExamCommitteeService::deleteMonthlyPlanRequest(QString requestId)
{
    const QString id = requestId.trimmed();
    if (id.isEmpty())
        throw NorvoError(u"تعذر تحديد طلب الخطة الشهرية"_s, u"invalid-argument"_s);
    QVariantMap arguments{{u"p_request_type"_s, u"monthly"_s}, {u"p_request_id"_s, id}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_committee_delete_request"_s, std::move(arguments));
}
