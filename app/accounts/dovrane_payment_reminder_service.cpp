/*
 * Reminds one student of owed tuition with a document in notifications and, when a user id can be
 * worked out, a push with the same title, message and event id. send() first asks needsPayment(),
 * then reads at most one users row by studentId and lets _pushTargetOf() choose the id from it.
 * The notice is written before the push is tried, so a push that fails leaves the stored notice in
 * place and the result stays true.
 */
#include "accounts/dovrane_payment_reminder_service.h"

#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString reminderTitle = u"تذكير بتسديد القسط"_s;

QString reminderCleanText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

QString reminderDisplayName(const QVariantMap &student)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s}, u"الطالب"_s).trimmed();
}

// The document id travels with the data because _pushTargetOf() falls back on it when the row has
// no uid.
struct ReminderSignInRow
{
    QString id;
    QVariantMap data;
};

// The student's sign-in row; an unreadable one counts as none.
QCoro::Task<std::optional<ReminderSignInRow>> reminderSignInRow(QString studentId)
{
    try {
        const QuerySnapshot rows = co_await NorvoFirestoreCompat::instance()
                                       .collection(u"users"_s)
                                       .where(u"studentId"_s, studentId)
                                       .limit(1)
                                       .get();
        if (rows.isEmpty())
            co_return std::nullopt;
        const QueryDocumentSnapshot &row = rows.documents().first();
        co_return ReminderSignInRow{row.id(), row.data()};
    } catch (const std::exception &error) {
        // A failed read must not stop the reminder: send() still writes the notice, only without
        // userUid and without a push.
        qDebug().noquote() << "DovranePaymentReminderService: sign-in row unreadable:" << error.what();
        co_return std::nullopt;
    }
}

} // namespace

bool DovranePaymentReminderService::needsPayment(const QVariantMap &student)
{
    const double net = DovraneTuitionUtils::netFee(student);
    // With a net fee of 500, 499 paid gives true and 500 paid gives false.
    return net > 0 && DovraneTuitionUtils::paid(student) < net;
}

QString DovranePaymentReminderService::_pushTargetOf(const QVariantMap &row, const QString &rowId)
{
    const QString uid = reminderCleanText(row, u"uid"_s);
    if (!uid.isEmpty())
        return uid;
    // A row with a blank uid and userUid "b" yields "b" when stored under "student_7", but "k3"
    // when stored under "k3"; userUid is then not looked at.
    if (!rowId.isEmpty() && !rowId.startsWith(u"student_"_s))
        return rowId;
    return reminderCleanText(row, u"userUid"_s);
}

QCoro::Task<bool> DovranePaymentReminderService::send(QDateTime dueDate, QString schoolId, QString schoolName,
                                                      QVariantMap student, QString studentId)
{
    const QString cleanStudentId = studentId.trimmed();
    if (!needsPayment(student) || cleanStudentId.isEmpty())
        co_return false;

    const QString displayName = reminderDisplayName(student);
    const std::optional<ReminderSignInRow> row = co_await reminderSignInRow(studentId);
    const QString target = row ? _pushTargetOf(row->data, row->id) : QString();

    // Only the calendar day of the due date counts, as the user's own day.
    const QDate dueDay = dueDate.toLocalTime().date();
    // The same id goes into the notice and the push data, so the two can be matched.
    const QString eventId = u"dovrane_payment_reminder_"_s + studentId + u'_'
                            + QString::number(NorvoClock::uniqueMicroseconds());
    const QString message = u"عزيزي الطالب "_s + displayName
                            + u"، مطلوب تسديد دفعة جديدة. يرجى التسديد في موعد أقصاه "_s
                            + dueDay.toString(u"yyyy/MM/dd"_s)
                            + u". يمكنك مراجعة مواعيد التسديد من قسم المدفوعات."_s;

    // dueDate is stored as local midnight of dueDay, so the time passed in is dropped: 17:30 local
    // becomes 00:00 of the same day.
    QVariantMap notice{
        {u"studentId"_s, cleanStudentId},
        {u"schoolId"_s, schoolId.trimmed()},
        {u"schoolName"_s, schoolName.trimmed()},
        {u"title"_s, reminderTitle},
        {u"message"_s, message},
        {u"type"_s, kType},
        {u"eventId"_s, eventId},
        {u"dueDate"_s, QVariant::fromValue(Timestamp::fromDate(QDateTime(dueDay, QTime(0, 0), Qt::LocalTime)))},
        {u"targetType"_s, u"student"_s},
        {u"senderRole"_s, u"investor"_s},
        {u"sentByName"_s, u"الحسابات"_s},
        {u"isRead"_s, false},
        {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    // Without a target the key is left out rather than stored empty.
    if (!target.isEmpty())
        notice.insert(u"userUid"_s, target);
    // The document layer resolves the time marker; the plain store would keep it as no time at all.
    co_await NorvoFirestoreCompat::instance().collection(u"notifications"_s).add(notice);

    if (!target.isEmpty()) {
        const QVariantMap data{{u"type"_s, kType},
                               {u"eventId"_s, eventId},
                               {u"studentId"_s, cleanStudentId},
                               {u"schoolId"_s, schoolId.trimmed()}};
        // The notice is already stored here, so whatever the push throws ends in the log. Letting
        // it out would report a written reminder as failed, and a caller that tried again would
        // add a second notice.
        try {
            co_await NorvoPushSender::toUser(target, reminderTitle, message, data);
        } catch (...) {
            qDebug().noquote() << u"DOVRANE_PAYMENT_REMINDER_PUSH_ERROR ["_s + studentId + u"]: "_s
                                      + NorvoWidgetKit::errorText(std::current_exception());
        }
    }
    co_return true;
}
