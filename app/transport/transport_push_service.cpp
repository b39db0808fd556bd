/*
 * Finds the account linked to a student, decides whether it wants transport pushes and hands the
 * message to the push sender. The path for one student logs its reasons for stopping and its
 * failures instead of raising them, and the path for several students repeats it in turn. Changing
 * the switch, by contrast, lets a failure reach the caller. TransportPushOnce puts a set of
 * remembered keys in front of the same sending path, so a repeated event is answered with a task
 * that does nothing.
 */
#include "transport/transport_push_service.h"

#include "backend/json_codec.h"
#include "services/auth_service.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query.h"
#include "services/norvo_clock.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The first users document naming the student, as stored (its id under _documentId); raises when
// the read fails.
QCoro::Task<std::optional<QVariantMap>> transportPushAccountOf(QString studentId)
{
    const QuerySnapshot found =
        co_await AuthService::db().collection(u"users"_s).where(u"studentId"_s, studentId).limit(1).get();
    if (found.isEmpty())
        co_return std::nullopt;
    const QueryDocumentSnapshot &document = found.documents().first();
    QVariantMap user = document.data();
    // Inserting replaces any stored field of the same name, so the id is that of the document
    // really read.
    user.insert(u"_documentId"_s, document.id());
    co_return user;
}

QString transportPushReplyText(const QVariant &reply)
{
    if (!reply.isValid() || reply.isNull())
        return u"null"_s;
    // A plain string is logged as it is, without the quotes that JSON would add.
    if (reply.typeId() == QMetaType::QString)
        return reply.toString();
    return QString::fromUtf8(NorvoJson::serialize(reply));
}

} // namespace

QString TransportPushService::_clean(const QVariant &value)
{
    return RecordText::of(value).trimmed();
}

QString TransportPushService::_externalIdOf(const QVariantMap &user)
{
    const QString uid = _clean(user.value(u"uid"_s));
    if (!uid.isEmpty())
        return uid;
    const QString documentId = _clean(user.value(u"_documentId"_s));
    // A document id with either prefix is not accepted as the external id. Without a uid, a
    // document named student_17 is passed over in favour of userUid, while one named abc is itself
    // the answer. The result is empty when none of the three gives a value.
    if (!documentId.isEmpty() && !documentId.startsWith(u"student_"_s) && !documentId.startsWith(u"transport_"_s))
        return documentId;
    return _clean(user.value(u"userUid"_s));
}

QString TransportPushService::eventId(const QString &event, const QString &studentId)
{
    // For the event boarded and the student 17 this gives transport_boarded_17_ followed by the
    // clock's number.
    return u"transport_"_s + event + u'_' + studentId + u'_' + QString::number(NorvoClock::uniqueMicroseconds());
}

QCoro::Task<std::optional<QVariantMap>> TransportPushService::_studentUser(QString studentId)
{
    if (studentId.trimmed().isEmpty())
        co_return std::nullopt;
    // A failed lookup is logged and comes out as nullopt, so callers cannot tell it from a student
    // without an account.
    try {
        co_return co_await transportPushAccountOf(studentId);
    } catch (...) {
        qDebug().noquote() << u"TRANSPORT_PUSH_USER_LOOKUP_ERROR ["_s + studentId + u"]: "_s
                                  + NorvoWidgetKit::errorText(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<QString> TransportPushService::_externalIdForStudent(QString studentId)
{
    const std::optional<QVariantMap> user = co_await _studentUser(studentId);
    co_return user ? _externalIdOf(*user) : QString();
}

QCoro::Task<bool> TransportPushService::notificationsEnabled(QString studentId)
{
    // The answer is on unless a stored false is found: a blank id, a missing account and a failed
    // read all leave it true.
    if (studentId.trimmed().isEmpty())
        co_return true;
    const std::optional<QVariantMap> user = co_await _studentUser(studentId);
    if (user && RecordText::isFalse(*user, u"transportNotificationsEnabled"_s))
        co_return false;
    // A false kept on the student's record switches the pushes off as well.
    try {
        const DocumentSnapshot student = co_await AuthService::db().collection(u"students"_s).doc(studentId).get();
        const std::optional<QVariantMap> data = student.data();
        if (data && RecordText::isFalse(*data, u"transportNotificationsEnabled"_s))
            co_return false;
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<> TransportPushService::setNotificationsEnabled(bool enabled, QString studentId)
{
    if (studentId.trimmed().isEmpty())
        co_return;
    // Calls the raising lookup directly, so a failed read reaches the caller as itself and is not
    // reported as a missing account.
    const std::optional<QVariantMap> user = co_await transportPushAccountOf(studentId);
    if (!user)
        throw NorvoError(u"لم يتم العثور على حساب الطالب المرتبط"_s);
    QVariantMap change{{u"transportNotificationsEnabled"_s, enabled},
                       {u"transportNotificationsUpdatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    // The set merges, so the account's other fields stay as they are.
    co_await AuthService::db()
        .collection(u"users"_s)
        .doc(RecordText::documentId(*user))
        .set(std::move(change), SetOptions{true});
}

QCoro::Task<> TransportPushService::sendToStudent(QString event, QString message, QString schoolId, QString studentId)
{
    if (studentId.trimmed().isEmpty()) {
        qDebug().noquote() << u"TRANSPORT_PUSH_SKIP: empty studentId"_s;
        co_return;
    }
    try {
        const std::optional<QVariantMap> user = co_await _studentUser(studentId);
        // A lookup that failed also lands here, so the log then shows the lookup error followed by
        // this skip.
        if (!user) {
            qDebug().noquote() << u"TRANSPORT_PUSH_SKIP ["_s + studentId + u"]: linked student user account missing"_s;
            co_return;
        }
        // Only the account's own switch counts here; the students record is not read.
        if (RecordText::isFalse(*user, u"transportNotificationsEnabled"_s)) {
            qDebug().noquote() << u"TRANSPORT_PUSH_SKIP ["_s + studentId + u"]: transport notifications OFF"_s;
            co_return;
        }
        const QString externalId = _externalIdOf(*user);
        if (externalId.isEmpty()) {
            qDebug().noquote() << u"TRANSPORT_PUSH_SKIP ["_s + studentId + u"]: user account found but auth uid missing"_s;
            co_return;
        }
        // The event id is made anew in each call, so sending the same event twice gives two ids;
        // holding back repeats is left to TransportPushOnce.
        QVariantMap data{{u"type"_s, kDataType},
                         {u"transportEvent"_s, event},
                         {u"studentId"_s, studentId},
                         {u"schoolId"_s, schoolId},
                         {u"eventId"_s, eventId(event, studentId)}};
        qDebug().noquote() << u"TRANSPORT_PUSH_SEND student="_s + studentId + u" externalId="_s + externalId
                                  + u" event="_s + event;
        // The status and the reply go to the log only; the caller gets no sign of whether the push
        // was accepted.
        const NorvoPushReply reply = co_await NorvoPushSender::toUser(externalId, kTitle, message, std::move(data));
        qDebug().noquote() << u"TRANSPORT_PUSH_RESULT ["_s + studentId + u"] status="_s + QString::number(reply.status)
                                  + u" data="_s + transportPushReplyText(reply.reply);
    } catch (...) {
        qDebug().noquote() << u"TRANSPORT_PUSH_ERROR ["_s + studentId + u"]: "_s
                                  + NorvoWidgetKit::errorText(std::current_exception());
    }
}

QCoro::Task<> TransportPushService::sendToStudents(QString event, QString message, QString schoolId,
                                                   QList<QVariantMap> students, StudentTest test)
{
    // The list is held by value, so the references into it stay valid across the waits. Each send
    // ends before the next begins, and since sendToStudent catches its own failures, one student's
    // error does not stop the rest.
    for (const QVariantMap &student : students) {
        // An empty test lets every student through.
        if (test && !test(student))
            continue;
        const QString studentId = _clean(student.value(u"studentId"_s));
        if (studentId.isEmpty())
            continue;
        co_await sendToStudent(event, message, schoolId, studentId);
    }
}

QString TransportPushOnce::keyOf(int sessionNo, const QString &schoolId, const QString &driverId,
                                 const QString &studentId, const QString &event)
{
    // Session 3, school S, driver D, student 17 and event boarded give 3|S|D|17|boarded. A change
    // in one part makes another key, so the same event can be sent again in session 4.
    return QStringList{QString::number(sessionNo), schoolId, driverId, studentId, event}.join(u'|');
}

namespace {

// The texts are taken by value because the task may run after the caller's own strings are gone;
// the key serves only the log.
QCoro::Task<> transportPushOnceSend(QString key, QString schoolId, QString studentId, QString event, QString message)
{
    try {
        co_await TransportPushService::sendToStudent(std::move(event), std::move(message), std::move(schoolId),
                                                     std::move(studentId));
    } catch (...) {
        qDebug().noquote() << u"TRANSPORT_PUSH_ONCE_ERROR ["_s + key + u"]: "_s
                                  + NorvoWidgetKit::errorText(std::current_exception());
    }
}

// Gives the caller something to await in the repeated case too, ending without any work.
QCoro::Task<> transportPushOnceSkipped()
{
    co_return;
}

} // namespace

QCoro::Task<> TransportPushOnce::sendStudentPushOnce(int sessionNo, QString schoolId, QString driverId,
                                                     QString studentId, QString event, QString message)
{
    // Not a coroutine itself: the key is kept before anything is sent, whenever the task starts.
    QString key = keyOf(sessionNo, schoolId, driverId, studentId, event);
    if (m_sent.contains(key))
        return transportPushOnceSkipped();
    // Inserted before the key is moved away below. Nothing here takes it out again when the send
    // is skipped or fails, so that event is not retried under the same key.
    m_sent.insert(key);
    return transportPushOnceSend(std::move(key), std::move(schoolId), std::move(studentId), std::move(event),
                                 std::move(message));
}
