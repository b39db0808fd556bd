// Question delivery requests: the committee asks teachers for the exam questions of every subject
// they teach in a school, then records subject by subject what has been handed in.
#include "committee/exam_committee_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kQuestionRequestsCollection = u"exam_question_requests"_s;
const QString kQuestionMessagesCollection = u"exam_committee_messages"_s;
const QString kQuestionRequestType = u"questionDeliveryRequest"_s;
const QString kQuestionTitle = u"تسليم الأسئلة"_s;
const QString kQuestionOpening = u"يرجى تسليم الأسئلة إلى اللجنة الامتحانية."_s;

// Gives the id that both the items and the messages are filed under. A blank uid falls back to the
// document id that teachersForSchoolIds stores under _documentId, so the result is empty only when
// both are blank, and callers skip such teachers.
QString questionTeacherId(const QVariantMap &teacher)
{
    const QString uid = RecordText::of(teacher, u"uid"_s).trimmed();
    return uid.isEmpty() ? RecordText::of(teacher, u"_documentId"_s).trimmed() : uid;
}

QString questionTeacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s).trimmed();
}

QString questionItemSubject(const QVariantMap &assignment)
{
    return RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}, u"مادة"_s).trimmed();
}

// The school an item is listed under in the teacher's text: its stored name (empty included),
// else its school id, else a plain word.
QString questionItemGroup(const QVariantMap &item)
{
    // The key order is the preference order: the id is looked at only when schoolName is absent or
    // null, not when it is an empty text.
    for (const QString &key : {u"schoolName"_s, u"schoolId"_s})
        if (item.contains(key) && !NorvoDocumentValues::isNullValue(item.value(key)))
            return RecordText::of(item, key);
    return u"المدرسة"_s;
}

} // namespace

// Builds one item for each teacher, school and subject. Grades and sections are not part of the
// key, so a teacher t1 with subject m in two sections of school s1 yields "t1|s1|m" twice and gets
// a single item.
QList<QVariantMap> ExamCommitteeService::questionItemsForTeachers(const QList<QVariantMap> &teachers,
                                                                  const QStringList &schoolIds)
{
    QList<QVariantMap> items;
    QSet<QString> seen;
    for (const QVariantMap &teacher : teachers) {
        const QString teacherUid = questionTeacherId(teacher);
        // Without an id the delivery key would begin with an empty part, and items of different
        // teachers could collide.
        if (teacherUid.isEmpty())
            continue;
        const QString teacherName = questionTeacherName(teacher);
        for (const QVariantMap &assignment : assignmentsForTeacher(teacher, schoolIds)) {
            // The set spans all teachers, so a teacher listed twice does not produce the same
            // items again. The first assignment with a key supplies the texts that are stored.
            const QString key = questionSubjectKey(teacherUid, assignment);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // The texts are copied into the item, so a stored request stays readable without going
            // back to the teacher's assignments. questionItemsFromRequest later requires
            // teacherUid and deliveryKey.
            items.append({
                {u"deliveryKey"_s, key},
                {u"teacherUid"_s, teacherUid},
                {u"teacherName"_s, teacherName},
                {u"schoolId"_s, RecordText::of(assignment, u"schoolId"_s)},
                {u"schoolName"_s, RecordText::of(assignment, u"schoolName"_s)},
                {u"subjectId"_s, RecordText::of(assignment, u"subjectId"_s)},
                {u"subjectName"_s, questionItemSubject(assignment)},
            });
        }
    }
    // One text orders by teacher, then school, then subject. This order carries over to the stored
    // request and to the lines of each message.
    const auto sortText = [](const QVariantMap &item) {
        return RecordText::of(item, u"teacherName"_s) + u'|' + RecordText::of(item, u"schoolName"_s) + u'|'
               + RecordText::of(item, u"subjectName"_s);
    };
    std::stable_sort(items.begin(), items.end(),
                     [&sortText](const QVariantMap &a, const QVariantMap &b) { return sortText(a) < sortText(b); });
    return items;
}

// Reads the items back from a stored request and tolerates malformed data: a value that is not a
// list gives an empty result, and unusable elements are dropped one by one.
QList<QVariantMap> ExamCommitteeService::questionItemsFromRequest(const QVariantMap &request)
{
    const QVariant stored = request.value(u"questionItems"_s);
    if (!NorvoDocumentValues::isList(stored))
        return {};
    QList<QVariantMap> items;
    for (const QVariant &element : stored.toList()) {
        if (!NorvoDocumentValues::isMap(element))
            continue;
        QVariantMap item = element.toMap();
        // Without a teacher or a key, an item can be neither attributed nor marked as delivered.
        // The trimming is only for this test; the item keeps its stored texts.
        if (RecordText::of(item, u"teacherUid"_s).trimmed().isEmpty()
            || RecordText::of(item, u"deliveryKey"_s).trimmed().isEmpty())
            continue;
        items.append(std::move(item));
    }
    return items;
}

// Builds the message body: the opening, the optional school and year lines, one line per school,
// then the optional note. Items A/Math, B/Physics, A/Math, A/Chemistry give a line for A with Math
// and Chemistry, followed by a line for B with Physics.
QString ExamCommitteeService::_questionRequestText(const QString &schoolName, const QString &academicYear,
                                                   const QList<QVariantMap> &items, const QString &note)
{
    // Schools in the order of their first item, each with its distinct subjects in item order.
    QStringList groups;
    // A hash has no dependable order, so it only holds the subjects, while the separate list of
    // groups keeps the order of the lines.
    QHash<QString, QStringList> subjects;
    for (const QVariantMap &item : items) {
        const QString group = questionItemGroup(item);
        // This test must come before the subscript below, which creates the entry. The other way
        // round, no group would ever be added.
        if (!subjects.contains(group))
            groups.append(group);
        QStringList &names = subjects[group];
        const QString subject = RecordText::of(item, u"subjectName"_s);
        if (!names.contains(subject))
            names.append(subject);
    }
    QStringList lines;
    for (const QString &group : std::as_const(groups))
        lines.append(group + u": "_s + subjects.value(group).join(u"، "_s));

    QString text = kQuestionOpening;
    if (!schoolName.isEmpty())
        text += u"\nالمدرسة: "_s + schoolName;
    if (!academicYear.isEmpty())
        text += u"\nالسنة الدراسية: "_s + academicYear;
    text += u'\n' + lines.join(u'\n');
    if (!note.isEmpty())
        text += u'\n' + note;
    return text;
}

// Stores one request for the whole selection, then a message for each teacher, then starts the
// push, and returns the request id. The parameters are taken by value because the coroutine still
// uses them after it has been suspended.
QCoro::Task<QString> ExamCommitteeService::sendQuestionDeliveryRequest(QString academicYear,
                                                                       QVariantMap committeeProfile, QString note,
                                                                       QString schoolId, QString schoolName,
                                                                       QList<QVariantMap> teachers)
{
    if (teachers.isEmpty())
        throw NorvoError(u"اختر مدرساً واحداً على الأقل"_s, u"invalid-argument"_s);

    // Read once, so the request and all its messages carry the same creation time.
    const QString now = NorvoClock::isoNow();
    const QString committeeUid = currentUid();
    const QString committeeName =
        RecordText::first(committeeProfile, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
    schoolId = schoolId.trimmed();
    schoolName = schoolName.trimmed();
    academicYear = academicYear.trimmed();
    note = note.trimmed();
    // A given school narrows the request to that school alone; otherwise the schools of the
    // committee's profile set the scope. The names below follow the same choice, but
    // independently.
    const QStringList schoolIds =
        schoolId.isEmpty() ? schoolIdsFromProfile(committeeProfile) : QStringList{schoolId};
    const QStringList schoolNames =
        schoolName.isEmpty() ? stringList(committeeProfile.value(u"schoolNames"_s)) : QStringList{schoolName};
    QStringList teacherIds;
    QStringList teacherNames;
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        const QString id = questionTeacherId(teacher);
        // Ids are kept distinct and not blank, while a name is added for every teacher map. The
        // two lists can therefore differ in length and must not be paired by index.
        if (!id.isEmpty() && !teacherIds.contains(id))
            teacherIds.append(id);
        teacherNames.append(RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s));
    }

    // Must run before the first write, so that a selection without any subject in scope is refused
    // with nothing stored.
    const QList<QVariantMap> items = questionItemsForTeachers(teachers, schoolIds);
    if (items.isEmpty())
        throw NorvoError(u"المدرسون المحددون لا يملكون مواد ضمن نطاق اللجنة"_s, u"invalid-argument"_s);

    // The id is made here rather than taken from the write, because the messages and the push
    // refer to it too.
    const QString requestId = _newDocumentId(u"question_request"_s);
    QVariantList storedItems;
    for (const QVariantMap &item : items)
        storedItems.append(item);
    // A new request starts as open with no delivered keys; markQuestionSubjectDelivered later
    // rewrites that list.
    QVariantMap request{
        {u"committeeUid"_s, committeeUid},
        {u"committeeName"_s, committeeName},
        {u"teacherIds"_s, teacherIds},
        {u"teacherNames"_s, teacherNames},
        {u"questionItems"_s, storedItems},
        {u"deliveredQuestionKeys"_s, QStringList()},
        {u"schoolIds"_s, schoolIds},
        {u"schoolNames"_s, schoolNames},
        {u"academicYear"_s, academicYear},
        {u"note"_s, note},
        {u"status"_s, u"open"_s},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    // The single school fields exist only when the caller named a school, so their absence tells a
    // request made for the profile's whole scope from one made for a single school.
    if (!schoolId.isEmpty())
        request.insert(u"schoolId"_s, schoolId);
    if (!schoolName.isEmpty())
        request.insert(u"schoolName"_s, schoolName);
    // The request goes first, since each message points to it by requestId. An exception here ends
    // the method before any message is written.
    co_await _rpcWrite(kQuestionRequestsCollection, requestId, request, false);

    // One message per teacher map with an id, each written before the next.
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        const QString teacherUid = questionTeacherId(teacher);
        if (teacherUid.isEmpty())
            continue;
        // Each teacher receives only their own items. The list is kept twice: typed for the text
        // builder and as a QVariantList for storage.
        QList<QVariantMap> own;
        QVariantList ownStored;
        for (const QVariantMap &item : items) {
            // An exact comparison is enough, because both sides come from questionTeacherId and
            // are already trimmed.
            if (RecordText::of(item, u"teacherUid"_s) != teacherUid)
                continue;
            own.append(item);
            ownStored.append(item);
        }
        QVariantMap message{
            {u"recipientUid"_s, teacherUid},
            {u"recipientName"_s, RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s)},
            {u"committeeUid"_s, committeeUid},
            {u"committeeName"_s, committeeName},
            {u"schoolIds"_s, schoolIds},
            {u"schoolNames"_s, schoolNames},
            {u"questionItems"_s, ownStored},
            {u"type"_s, kQuestionRequestType},
            {u"requestId"_s, requestId},
            {u"title"_s, kQuestionTitle},
            {u"academicYear"_s, academicYear},
            {u"message"_s, _questionRequestText(schoolName, academicYear, own, note)},
            {u"isRead"_s, false},
            {u"status"_s, u"pending"_s},
            {u"createdAt"_s, now},
            {u"updatedAt"_s, now},
        };
        if (!schoolId.isEmpty())
            message.insert(u"schoolId"_s, schoolId);
        if (!schoolName.isEmpty())
            message.insert(u"schoolName"_s, schoolName);
        // An exception here leaves the request and the earlier messages in place, and the push
        // below is not started.
        co_await _rpcWrite(kQuestionMessagesCollection, _newDocumentId(u"committee_message"_s), message, false);
    }

    // Not awaited: the push never fails and the committee need not wait for it.
    const QVariantMap pushData{
        {u"type"_s, kQuestionRequestType}, {u"requestId"_s, requestId}, {u"academicYear"_s, academicYear}};
    _push(pushData, teacherIds, note.isEmpty() ? kQuestionOpening : kQuestionOpening + u' ' + note, kQuestionTitle);
    co_return requestId;
}

// Sets or clears the delivered mark of one subject by reading the request, changing its lists in
// memory and writing them back.
QCoro::Task<> ExamCommitteeService::markQuestionSubjectDelivered(bool delivered, QString deliveryKey,
                                                                 QString requestId)
{
    const QString missing = u"طلب تسليم الأسئلة غير موجود"_s;
    // A blank id is reported just like an unknown request, without asking the server.
    if (requestId.trimmed().isEmpty())
        throw NorvoError(missing, u"not-found"_s);
    const DocumentSnapshot snapshot =
        co_await NorvoFirestoreCompat::instance().collection(kQuestionRequestsCollection).doc(requestId).get();
    if (!snapshot.exists())
        throw NorvoError(missing, u"not-found"_s);
    const QVariantMap request = snapshot.data().value_or(QVariantMap());
    const QString owner = RecordText::of(request, u"committeeUid"_s).trimmed();
    // Checked before anything is changed, so a request that names another committee as its owner
    // is left as it was.
    if (!owner.isEmpty() && owner != currentUid())
        throw NorvoError(u"لا يمكن تعديل طلب تابع للجنة أخرى"_s, u"permission-denied"_s);

    QStringList keys = stringList(request.value(u"deliveredQuestionKeys"_s));
    QStringList teachersDone = stringList(request.value(u"deliveredTeacherIds"_s));
    QString teacherUid;
    // Finds the teacher behind the key. If no item carries it, teacherUid stays empty and the list
    // of finished teachers is not touched.
    for (const QVariantMap &item : questionItemsFromRequest(request)) {
        if (RecordText::of(item, u"deliveryKey"_s) == deliveryKey) {
            teacherUid = RecordText::of(item, u"teacherUid"_s).trimmed();
            break;
        }
    }
    if (delivered) {
        // Marking the same key twice leaves a single entry, so repeating the call changes nothing
        // but updatedAt.
        if (!keys.contains(deliveryKey))
            keys.append(deliveryKey);
    } else {
        // Taking a mark back also removes the teacher from deliveredTeacherIds, since one of their
        // subjects is outstanding again. With keys k1 and k2, clearing k1 leaves k2 and drops the
        // teacher of k1.
        keys.removeAll(deliveryKey);
        if (!teacherUid.isEmpty())
            teachersDone.removeAll(teacherUid);
    }
    // Only the changed fields are sent, unlike the complete map written when the request was
    // created.
    QVariantMap marks{
        {u"deliveredQuestionKeys"_s, keys},
        {u"deliveredTeacherIds"_s, teachersDone},
        {u"updatedAt"_s, NorvoClock::isoNow()},
    };
    co_await _rpcWrite(kQuestionRequestsCollection, requestId, std::move(marks), true);
}

// Leaves the deletion to a server procedure, which is told the kind of request along with the id.
// A blank id is refused before the call.
QCoro::Task<> ExamCommitteeService::deleteQuestionDeliveryRequest(QString requestId)
{
    requestId = requestId.trimmed();
    if (requestId.isEmpty())
        throw NorvoError(u"تعذر تحديد طلب الأسئلة"_s, u"invalid-argument"_s);
    QVariantMap arguments{{u"p_request_type"_s, u"questions"_s}, {u"p_request_id"_s, requestId}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_committee_delete_request"_s, std::move(arguments));
}
