// The committee's messages: chat threads between a committee and a teacher about one school, the
// presence that tells whether the other side is looking, and the read marks.
#include "committee/exam_committee_service.h"

#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

using namespace Qt::StringLiterals;

namespace {

const QString kChatMessagesCollection = u"exam_committee_messages"_s;
const QString kChatPresenceCollection = u"exam_committee_chat_presence"_s;
const QString kChatMessageType = u"committeeChat"_s;
const QString kChatCommitteeRole = u"examCommittee"_s;

// One "_" per character, not per UTF-16 unit, as the server computes the same id.
QString chatThreadIdPart(const QString &text)
{
    // The allowed characters are all ASCII, so the narrowing cast below loses nothing. "a.b"
    // becomes "a_b", and an emoji, two units in a QString, becomes a single "_".
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')
                             || c == U'_' || c == U'-';
        out.append(allowed ? QChar(char16_t(c)) : QChar(u'_'));
    }
    return out;
}

// Only a real boolean true counts. A missing value, the text "true" or the number 1 is taken as
// unread, which costs one more write but never skips a message.
bool chatIsReadTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Holds just the changed fields, so it must be written with merge on; written whole, it would
// replace the message. One clock reading serves both times.
QVariantMap chatReadMark()
{
    const QString now = NorvoClock::isoNow();
    return {{u"isRead"_s, true}, {u"readAt"_s, now}, {u"updatedAt"_s, now}};
}

} // namespace

// The id is put together as teacher, committee, school, while the parameters come as committee,
// school, teacher. All are strings, so a swapped call compiles and yields another thread. Teacher
// "t.1", committee "c1" and school "s 2" give "committee_chat_t_1_c1_s_2".
QString ExamCommitteeService::committeeChatThreadId(const QString &committeeUid, const QString &schoolId,
                                                    const QString &teacherUid)
{
    return u"committee_chat_"_s + chatThreadIdPart(teacherUid) + u'_' + chatThreadIdPart(committeeUid) + u'_'
           + chatThreadIdPart(schoolId);
}

QCoro::Task<> ExamCommitteeService::sendCommitteeChatMessage(CommitteeChatMessageInput message)
{
    const QString text = message.text.trimmed();
    // Checked before the sign-in, so a blank text returns quietly even when nobody is signed in.
    if (text.isEmpty())
        co_return;
    const QString senderUid = currentUid();
    if (senderUid.isEmpty())
        throw NorvoError(u"تعذر تحديد الحساب الحالي"_s, u"failed-precondition"_s);

    // The sender's side decides the recipient: a teacher writes to the committee, a committee to
    // the teacher. The role is stored in its normalised form, and the sender's id comes from the
    // signed-in user, not from the input.
    const bool fromTeacher = message.senderRole != kChatCommitteeRole;
    const QString senderRole = fromTeacher ? u"teacher"_s : kChatCommitteeRole;
    const QString recipientUid = fromTeacher ? message.committeeUid : message.teacherUid;
    const QString threadId = committeeChatThreadId(message.committeeUid, message.schoolId, message.teacherUid);
    const QString now = NorvoClock::isoNow();
    // Also sent as the push's eventId, which ties the notification to the stored message.
    const QString documentId = _newDocumentId(u"committee_chat"_s);

    const QVariantMap document{
        {u"type"_s, kChatMessageType},
        {u"threadId"_s, threadId},
        {u"teacherUid"_s, message.teacherUid},
        {u"teacherName"_s, message.teacherName},
        {u"committeeUid"_s, message.committeeUid},
        {u"committeeName"_s, message.committeeName},
        {u"senderUid"_s, senderUid},
        {u"senderRole"_s, senderRole},
        {u"senderName"_s, message.senderName},
        {u"recipientUid"_s, recipientUid},
        {u"schoolId"_s, message.schoolId},
        {u"schoolIds"_s, QStringList{message.schoolId}},
        {u"schoolName"_s, message.schoolName},
        {u"schoolNames"_s, QStringList{message.schoolName}},
        {u"title"_s, u"مراسلة اللجنة"_s},
        {u"message"_s, text},
        {u"isRead"_s, false},
        {u"createdAt"_s, now},
        {u"updatedAt"_s, now},
    };
    // Awaited before anything else happens: an exception leaves the method here, ahead of the
    // presence check and the push.
    co_await _rpcWrite(kChatMessagesCollection, documentId, document, false);

    if (co_await _recipientViewingThread(recipientUid, threadId))
        co_return;
    // Not awaited: the sender need not wait for the push, which never fails.
    const QVariantMap pushData{
        {u"type"_s, kChatMessageType},          {u"eventId"_s, documentId},
        {u"threadId"_s, threadId},              {u"schoolId"_s, message.schoolId},
        {u"teacherUid"_s, message.teacherUid}, {u"committeeUid"_s, message.committeeUid},
    };
    // _push takes its arguments by value, so its coroutine owns them after this one has ended;
    // references to the locals here would dangle.
    _push(pushData, {recipientUid}, text, fromTeacher ? u"رسالة من المدرس"_s : u"رسالة من اللجنة الامتحانية"_s);
}

QCoro::Task<bool> ExamCommitteeService::_recipientViewingThread(QString recipientUid, QString threadId)
{
    if (recipientUid.trimmed().isEmpty() || threadId.trimmed().isEmpty())
        co_return false;
    QVariantMap arguments{{u"p_recipient_uid"_s, recipientUid}, {u"p_thread_id"_s, threadId}};
    try {
        const QVariant open =
            co_await NorvoBackend::instance().rest().rpc(u"norvo_exam_committee_chat_is_open"_s, std::move(arguments));
        // Any answer but a boolean true, such as null or text, counts as not open.
        co_return open.typeId() == QMetaType::Bool && open.toBool();
    } catch (...) {
        // Unknown counts as not looking: the push goes out.
        co_return false;
    }
}

// The document id is the user's id, so each user has one presence record. Opening thread B after
// thread A overwrites A, and messages in A are no longer seen as being looked at.
QCoro::Task<> ExamCommitteeService::setCommitteeChatPresence(bool active, QString schoolId, QString threadId)
{
    const QString uid = currentUid();
    if (uid.isEmpty())
        co_return;
    const QVariantMap presence{
        {u"userUid"_s, uid},
        {u"schoolId"_s, schoolId},
        {u"schoolIds"_s, schoolId.trimmed().isEmpty() ? QStringList() : QStringList{schoolId}},
        {u"activeThreadId"_s, active ? threadId : QString()},
        {u"isActive"_s, active},
        {u"updatedAt"_s, NorvoClock::isoNow()},
    };
    try {
        co_await _rpcWrite(kChatPresenceCollection, uid, presence, true);
    } catch (...) {
        // Presence is a hint for the pushes; the next refresh writes it again.
    }
}

// The query selects by thread alone and the recipient is checked in the loop, which leaves out the
// user's own messages. Of five messages, two sent by the user and one already read, two are
// written.
QCoro::Task<> ExamCommitteeService::markCommitteeChatThreadRead(QString threadId)
{
    const QString uid = currentUid();
    if (uid.isEmpty() || threadId.trimmed().isEmpty())
        co_return;
    const QuerySnapshot thread =
        co_await NorvoFirestoreCompat::instance().collection(kChatMessagesCollection).where(u"threadId"_s, threadId).get();
    for (const QueryDocumentSnapshot &doc : thread.documents()) {
        const QVariantMap data = doc.data();
        if (RecordText::of(data, u"recipientUid"_s) != uid || chatIsReadTrue(data.value(u"isRead"_s)))
            continue;
        // A failed write ends the loop with an exception. Marks already made stay, and a repeated
        // call skips them and goes on with the rest.
        co_await _rpcWrite(kChatMessagesCollection, doc.id(), chatReadMark(), true);
    }
}

// Reads everything addressed to the teacher and narrows it down in the loop: first type and read
// mark, then committee, then school. A message has to pass all of them to be marked.
QCoro::Task<> ExamCommitteeService::markTeacherCommitteeSystemMessagesRead(QString committeeUid, QString schoolId,
                                                                           QString teacherUid)
{
    if (teacherUid.trimmed().isEmpty())
        co_return;
    const QuerySnapshot addressed = co_await NorvoFirestoreCompat::instance()
                                        .collection(kChatMessagesCollection)
                                        .where(u"recipientUid"_s, teacherUid)
                                        .get();
    for (const QueryDocumentSnapshot &doc : addressed.documents()) {
        const QVariantMap data = doc.data();
        if (RecordText::of(data, u"type"_s) == kChatMessageType || chatIsReadTrue(data.value(u"isRead"_s)))
            continue;
        const QString from = RecordText::of(data, u"committeeUid"_s).trimmed();
        // A message that names no committee passes for whichever committee is given.
        if (!from.isEmpty() && from != committeeUid)
            continue;
        // A message without school fields belongs to every school.
        const QString school = RecordText::of(data, u"schoolId"_s).trimmed();
        // A single schoolId decides alone, and the list is consulted only without one. With
        // schoolId s1 and schoolIds s1, s2, the message is marked for s1 but not for s2.
        if (!school.isEmpty()) {
            if (school != schoolId)
                continue;
        } else {
            const QStringList schools = stringList(data.value(u"schoolIds"_s));
            if (!schools.isEmpty() && !schools.contains(schoolId))
                continue;
        }
        co_await _rpcWrite(kChatMessagesCollection, doc.id(), chatReadMark(), true);
    }
}

QSharedPointer<QuerySnapshotStream> ExamCommitteeService::committeeChatMessages(const QString &threadId)
{
    // Matches the text exactly, so the id has to be the one committeeChatThreadId builds, as that
    // is what sending stores.
    return NorvoFirestoreCompat::instance().collection(kChatMessagesCollection).where(u"threadId"_s, threadId).snapshots();
}

QSharedPointer<QuerySnapshotStream> ExamCommitteeService::teacherMessages(const QString &userUid)
{
    // Chat messages to the user arrive here too, and the type field tells them from the system
    // messages.
    return NorvoFirestoreCompat::instance().collection(kChatMessagesCollection).where(u"recipientUid"_s, userUid).snapshots();
}
