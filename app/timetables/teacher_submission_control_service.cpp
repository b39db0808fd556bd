/*
 * Carries lesson and quiz approval requests between teachers, management and students. Filing,
 * deciding, marking as read and switching the school's setting go through backend procedures,
 * while the streams and the setting are read directly from the collections. A procedure's answer
 * is reduced to a plain map, and that map alone supplies the addressees and texts of the
 * notifications that follow. The order is the same throughout: the procedure first, then the
 * notifications, whose exceptions are logged and swallowed so that they cannot undo or hide a
 * completed step.
 */
#include "timetables/teacher_submission_control_service.h"

#include "backend/json_codec.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "utils/record_text.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// One collection holds both the managers' approval requests and the students' notices; the type
// field tells them apart, so queries for requests must filter on it.
const QString kSubmissionNotices = u"notifications"_s;

QString submissionTrimmed(const QVariantMap &answer, const QString &key)
{
    return RecordText::of(answer, key).trimmed();
}

// An exact comparison: whatever is not "quiz" is worded and filed as a preparation.
bool submissionIsQuiz(const QString &entryType)
{
    return entryType == u"quiz"_s;
}

} // namespace

// --- The unread count

TeacherSubmissionCountStream::TeacherSubmissionCountStream(QSharedPointer<QuerySnapshotStream> source)
    : m_source(std::move(source))
{
    // Emits the size of the whole current result, not a difference, so a listener can replace its
    // number each time. With this object as context, the connection ends when it is destroyed.
    connect(m_source.data(), &QuerySnapshotStream::snapshot, this,
            [this](const QuerySnapshot &snapshot) { Q_EMIT count(int(snapshot.size())); });
    connect(m_source.data(), &QuerySnapshotStream::error, this, &TeacherSubmissionCountStream::error);
}

// Releasing the query stream ends the subscription.
TeacherSubmissionCountStream::~TeacherSubmissionCountStream() = default;

// --- The switch

bool TeacherSubmissionControlService::submissionEnabledFromSchool(const QVariantMap &school)
{
    return !RecordText::isFalse(school, kSwitchField);
}

// The id is taken by value because a coroutine outlives the call expression: a reference to a
// temporary could dangle once the read suspends.
QCoro::Task<bool> TeacherSubmissionControlService::isGlobalEnabled(QString schoolId)
{
    const QString id = schoolId.trimmed();
    if (id.isEmpty())
        co_return false;
    const DocumentSnapshot school = co_await NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(id).get();
    if (!school.exists())
        co_return false;
    // The record is dereferenced here, so the exists() check has to come first.
    co_return submissionEnabledFromSchool(*school.data());
}

QSharedPointer<DocumentSnapshotStream> TeacherSubmissionControlService::schoolStream(const QString &schoolId)
{
    // Unlike isGlobalEnabled, the id is used as given; callers pass it already trimmed and not
    // blank.
    return NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(schoolId).snapshots();
}

QSharedPointer<QuerySnapshotStream> TeacherSubmissionControlService::requestsStream(const QString &schoolId)
{
    return NorvoFirestoreCompat::instance()
        .collection(kSubmissionNotices)
        .where(u"schoolId"_s, schoolId)
        .where(u"type"_s, kRequestType)
        .snapshots();
}

QSharedPointer<TeacherSubmissionCountStream> TeacherSubmissionControlService::unreadCountStream(const QString &schoolId)
{
    // The query does the counting: a request that stops matching any of the four filters, for
    // example because its status is no longer pending, drops out of the next snapshot and lowers
    // the count.
    return QSharedPointer<TeacherSubmissionCountStream>::create(NorvoFirestoreCompat::instance()
                                                                    .collection(kSubmissionNotices)
                                                                    .where(u"schoolId"_s, schoolId)
                                                                    .where(u"type"_s, kRequestType)
                                                                    .where(u"status"_s, u"pending"_s)
                                                                    .where(u"isRead"_s, false)
                                                                    .snapshots());
}

QCoro::Task<> TeacherSubmissionControlService::markSchoolRequestsRead(QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId.trimmed()}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_teacher_submission_mark_content_read_v4"_s,
                                                 std::move(arguments));
}

QCoro::Task<> TeacherSubmissionControlService::setGlobalEnabled(bool enabled, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId.trimmed()}, {u"p_enabled"_s, enabled}};
    co_await NorvoBackend::instance().rest().rpc(u"norvo_teacher_submission_set_global_v4"_s, std::move(arguments));
}

// --- Answers

QVariantMap TeacherSubmissionControlService::_map(const QVariant &answer)
{
    // Checks the exact type instead of relying on conversion. For a null or a list the callers
    // then work with an empty map, in which each lookup reads as missing.
    if (answer.typeId() != QMetaType::QVariantMap)
        return {};
    return answer.toMap();
}

QStringList TeacherSubmissionControlService::_stringList(const QVariant &value)
{
    QStringList texts;
    // A QStringList is accepted as well, since toList() converts it. Order and duplicates are
    // kept: [" a ", "", "b"] gives a and b.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return texts;
    for (const QVariant &element : value.toList()) {
        const QString text = RecordText::of(element).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

// --- Filing

QVariantMap TeacherSubmissionControlService::_requestPush(const ContentApprovalRequest &request,
                                                          const QString &requestId, const QStringList &managerUids)
{
    const QString kind = submissionIsQuiz(request.entryType) ? u"كوز"_s : u"تحضير"_s;
    // Built as teacher - subject - grade / section, for instance "T - S - G / A". Empty parts are
    // not skipped, so their separators remain.
    const QString message = request.teacherName.trimmed() + u" - "_s + request.subject.trimmed() + u" - "_s
                            + request.gradeName.trimmed() + u" / "_s + request.sectionName.trimmed();
    // Identifies the request for the receiving app; the visible title and message are set
    // separately below.
    const QVariantMap data{
        {u"type"_s, kRequestType},
        {u"requestId"_s, requestId},
        {u"planId"_s, request.planId.trimmed()},
        {u"schoolId"_s, request.schoolId.trimmed()},
        {u"schoolName"_s, request.schoolName.trimmed()},
        {u"teacherId"_s, request.teacherId.trimmed()},
        {u"teacherName"_s, request.teacherName.trimmed()},
        {u"entryType"_s, request.entryType.trimmed()},
        {u"senderRole"_s, u"teacher"_s},
    };
    return {{u"external_ids"_s, managerUids},
            {u"title"_s, u"طلب موافقة على "_s + kind},
            {u"message"_s, message},
            {u"data"_s, data}};
}

QCoro::Task<> TeacherSubmissionControlService::submitContentApprovalRequest(ContentApprovalRequest request)
{
    // Turns an absent page number into an explicit null, so the procedure receives the same set of
    // named arguments each time.
    const auto optionalNumber = [](const std::optional<int> &number) {
        return number ? QVariant(*number) : QVariant::fromValue(nullptr);
    };
    // Texts are trimmed here, once, before they leave the app. A missing or invalid exam date is
    // sent as null; a valid one is converted to UTC, so 10:00 at UTC+3 is sent as 07:00.
    QVariantMap arguments{
        {u"p_plan_id"_s, request.planId.trimmed()},
        {u"p_school_id"_s, request.schoolId.trimmed()},
        {u"p_school_name"_s, request.schoolName.trimmed()},
        {u"p_teacher_id"_s, request.teacherId.trimmed()},
        {u"p_teacher_name"_s, request.teacherName.trimmed()},
        {u"p_grade_name"_s, request.gradeName.trimmed()},
        {u"p_section_id"_s, request.sectionId.trimmed()},
        {u"p_section_name"_s, request.sectionName.trimmed()},
        {u"p_subject"_s, request.subject.trimmed()},
        {u"p_entry_type"_s, request.entryType.trimmed()},
        {u"p_note"_s, request.note.trimmed()},
        {u"p_reason"_s, request.reason.trimmed()},
        {u"p_from_page"_s, optionalNumber(request.fromPage)},
        {u"p_to_page"_s, optionalNumber(request.toPage)},
        {u"p_exam_date"_s, request.examDate && request.examDate->isValid()
                               ? QVariant(NorvoJson::isoUtc(request.examDate->toUTC()))
                               : QVariant::fromValue(nullptr)},
    };
    // Stays outside the try block on purpose of control flow: an exception from the filing call
    // reaches the caller, whereas one from the push further down does not.
    const QVariant answer = co_await NorvoBackend::instance().rest().rpc(
        u"norvo_teacher_submission_create_content_request_v5"_s, std::move(arguments));
    const QVariantMap filed = _map(answer);
    const QString requestId = RecordText::of(filed, u"requestId"_s);
    const QStringList managerUids = _stringList(filed.value(u"managerUids"_s));
    // With nobody to alert there is no push, and the request still counts as submitted.
    if (managerUids.isEmpty())
        co_return;
    try {
        co_await NorvoPushSender::send(_requestPush(request, requestId, managerUids));
    } catch (const std::exception &e) {
        qDebug().noquote() << "TeacherSubmissionControlService:" << QString::fromUtf8(e.what());
    }
}

// --- Decisions

QCoro::Task<QVariantMap> TeacherSubmissionControlService::_review(QString requestId, QString action, QString schoolId,
                                                                  QString teacherId)
{
    // The action is passed on untrimmed because the two callers supply it as a literal, "approve"
    // or "reject".
    QVariantMap arguments{
        {u"p_request_id"_s, requestId.trimmed()},
        {u"p_action"_s, action},
        {u"p_expected_school_id"_s, schoolId.trimmed()},
        {u"p_expected_teacher_id"_s, teacherId.trimmed()},
    };
    const QVariant answer =
        co_await NorvoBackend::instance().rest().rpc(u"norvo_teacher_submission_review_content_v4"_s, std::move(arguments));
    // The notifications take their addressees from this map. If the answer is not an object it is
    // empty, and both notification steps then return without sending.
    co_return _map(answer);
}

QCoro::Task<QVariantMap> TeacherSubmissionControlService::approveRequest(QString requestId, QString schoolId,
                                                                         QString teacherId)
{
    // An exception from the review leaves here before anybody is told of a decision.
    QVariantMap answer = co_await _review(std::move(requestId), u"approve"_s, std::move(schoolId), std::move(teacherId));
    co_await _notifyTeacherDecision(answer, true);
    // The steps are awaited one after the other, so the caller gets the answer only once the
    // teacher's push and the students' notices have been tried. A failed teacher push does not
    // stop the students' part, as it is caught inside its own method.
    co_await _notifyStudentsAfterApproval(answer);
    co_return answer;
}

QCoro::Task<QVariantMap> TeacherSubmissionControlService::rejectRequest(QString requestId, QString schoolId,
                                                                        QString teacherId)
{
    QVariantMap answer = co_await _review(std::move(requestId), u"reject"_s, std::move(schoolId), std::move(teacherId));
    // The students are left out because nothing was published to them.
    co_await _notifyTeacherDecision(answer, false);
    co_return answer;
}

QVariantMap TeacherSubmissionControlService::_decisionPush(const QVariantMap &answer, bool approved)
{
    const QString typeLabel = RecordText::of(answer, u"typeLabel"_s, u"التحضير"_s);
    const QString subject = submissionTrimmed(answer, u"subject"_s);
    // The separator belongs to the optional part, so a missing subject leaves no stray dash. With
    // the label "كوز" and the subject "رياضيات", a rejection reads "لم تتم الموافقة على كوز -
    // رياضيات."; without the subject it ends right after the label.
    const QString subjectPart = subject.isEmpty() ? QString() : u" - "_s + subject;
    const QString message = approved ? u"تمت الموافقة على "_s + typeLabel + subjectPart + u" ونشره للطلاب."_s
                                     : u"لم تتم الموافقة على "_s + typeLabel + subjectPart + u"."_s;
    const QVariantMap data{
        {u"type"_s, kDecisionType},
        {u"planId"_s, RecordText::of(answer, u"planId"_s)},
        {u"status"_s, approved ? u"approved"_s : u"rejected"_s},
    };
    // The push service takes a list of recipients, so the single teacher is wrapped in one.
    // _notifyTeacherDecision checks beforehand that this id is not blank.
    return {{u"external_ids"_s, QStringList{submissionTrimmed(answer, u"teacherId"_s)}},
            {u"title"_s, approved ? u"تمت الموافقة"_s : u"لم تتم الموافقة"_s},
            {u"message"_s, message},
            {u"data"_s, data}};
}

QCoro::Task<> TeacherSubmissionControlService::_notifyTeacherDecision(QVariantMap answer, bool approved)
{
    // Without a teacher id the push would have no addressee.
    if (submissionTrimmed(answer, u"teacherId"_s).isEmpty())
        co_return;
    try {
        co_await NorvoPushSender::send(_decisionPush(answer, approved));
    } catch (const std::exception &e) {
        qDebug().noquote() << "TeacherSubmissionControlService:" << QString::fromUtf8(e.what());
    }
}

QCoro::Task<> TeacherSubmissionControlService::_notifyStudentsAfterApproval(QVariantMap answer)
{
    const QString schoolId = submissionTrimmed(answer, u"schoolId"_s);
    const QString schoolName = submissionTrimmed(answer, u"schoolName"_s);
    const QString gradeName = submissionTrimmed(answer, u"gradeName"_s);
    const QString sectionId = submissionTrimmed(answer, u"sectionId"_s);
    const QString sectionName = submissionTrimmed(answer, u"sectionName"_s);
    const QString subject = submissionTrimmed(answer, u"subject"_s);
    const QString note = submissionTrimmed(answer, u"note"_s);
    const QString entryType = submissionTrimmed(answer, u"entryType"_s);
    const QString teacherId = submissionTrimmed(answer, u"teacherId"_s);
    const QString teacherName = submissionTrimmed(answer, u"teacherName"_s);
    const QString planId = submissionTrimmed(answer, u"planId"_s);
    // School and grade narrow the query and the section filters its result. A blank section must
    // not get past this point, as it would equal the blank sectionId of students who have none.
    if (schoolId.isEmpty() || gradeName.isEmpty() || sectionId.isEmpty())
        co_return;

    // Covers the read, the commit and the push together. A failure in the read or commit also
    // skips the push, while a failed push leaves the committed notices in place.
    try {
        auto &db = NorvoFirestoreCompat::instance();
        // Only school and grade are matched by the query; the section is compared in the loop,
        // where the stored id can be trimmed first.
        const QuerySnapshot students =
            co_await db.collection(u"students"_s).where(u"schoolId"_s, schoolId).where(u"gradeName"_s, gradeName).get();

        // Type, label and title all follow from this one flag, so they agree with each other; the
        // label is not taken from the answer's typeLabel, which the teacher's push uses.
        const bool quiz = submissionIsQuiz(entryType);
        const QString type = quiz ? u"quizNotice"_s : u"lessonPlan"_s;
        const QString typeLabel = quiz ? u"كوز"_s : u"تحضير"_s;
        const QString title = (quiz ? u"إشعار كوز - "_s : u"تحضير يومي - "_s) + subject;
        // Drawn once before the loop, so that all notices of this approval and the push carry the
        // same id. The clock value separates it from other approvals of the same plan.
        const QString eventId = u"approved_"_s + planId + u'_' + QString::number(NorvoClock::uniqueMicroseconds());

        const CollectionReference notices = db.collection(kSubmissionNotices);
        WriteBatch batch = db.batch();
        // Accounts for the push, kept separate from the notices: a student without userUid still
        // gets a notice, and two student records sharing one account get two notices but a single
        // push entry.
        QStringList recipients;
        for (const QueryDocumentSnapshot &student : students.documents()) {
            const QVariantMap record = student.data();
            if (RecordText::of(record, u"sectionId"_s).trimmed() != sectionId)
                continue;
            const QString userUid = RecordText::of(record, u"userUid"_s).trimmed();
            if (!userUid.isEmpty() && !recipients.contains(userUid))
                recipients << userUid;
            // doc() without an id makes a new document for each student, so nothing existing is
            // overwritten. The creation time is left to the server, which keeps the order
            // independent of this device's clock.
            batch.set(notices.doc(), {
                                         {u"studentId"_s, student.id()},
                                         {u"userUid"_s, userUid},
                                         {u"studentName"_s, RecordText::of(record, u"fullName"_s)},
                                         {u"schoolId"_s, schoolId},
                                         {u"schoolName"_s, schoolName},
                                         {u"gradeName"_s, gradeName},
                                         {u"sectionId"_s, sectionId},
                                         {u"sectionName"_s, sectionName},
                                         {u"subjectName"_s, subject},
                                         {u"title"_s, title},
                                         {u"message"_s, note},
                                         {u"type"_s, type},
                                         {u"eventId"_s, eventId},
                                         {u"entryType"_s, entryType},
                                         {u"typeLabel"_s, typeLabel},
                                         {u"targetType"_s, u"section"_s},
                                         {u"sentByUid"_s, teacherId},
                                         {u"sentByName"_s, teacherName},
                                         {u"senderRole"_s, u"teacher"_s},
                                         {u"isRead"_s, false},
                                         {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
                                     });
        }
        // A section without students leaves the batch empty, and there is nothing to commit.
        if (batch.size() > 0)
            co_await batch.commit();
        // Notices may have been written even so, when none of the students has an account.
        if (recipients.isEmpty())
            co_return;
        // Repeats the notices' type, eventId and entryType so that the receiver can relate the
        // push to the stored notice.
        const QVariantMap data{
            {u"type"_s, type},
            {u"eventId"_s, eventId},
            {u"entryType"_s, entryType},
            {u"typeLabel"_s, typeLabel},
            {u"schoolId"_s, schoolId},
            {u"gradeName"_s, gradeName},
            {u"sectionId"_s, sectionId},
            {u"sectionName"_s, sectionName},
            {u"subjectName"_s, subject},
            {u"senderRole"_s, u"teacher"_s},
        };
        QVariantMap push{{u"external_ids"_s, recipients}, {u"title"_s, title}, {u"message"_s, note}, {u"data"_s, data}};
        // Sent after the commit, so the notices are already stored when the push goes out.
        co_await NorvoPushSender::send(std::move(push));
    } catch (const std::exception &e) {
        qDebug().noquote() << "TeacherSubmissionControlService:" << QString::fromUtf8(e.what());
    }
}
