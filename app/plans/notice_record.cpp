/*
 * Picks the students a notice is for, writes their notification records in batches, then pushes to
 * their accounts. A grade query is filtered and cut down to one student per account, and the
 * resulting list is meant for sendToStudents. That function writes a record per list entry without
 * removing repeats itself, so the list has to be distinct beforehand. The class keeps no state:
 * lists and settings travel by value through the coroutines, so they stay alive while a read,
 * commit or push is awaited.
 */
#include "plans/notice_record.h"

#include "services/firestore/collection_reference.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query.h"
#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/write_batch.h"
#include "services/norvo_clock.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_push_sender.h"
#include "utils/record_text.h"

#include <QSet>

using namespace Qt::StringLiterals;

QString NoticeRecord::recipientKey(const QString &studentId, const QVariantMap &student)
{
    // The prefixes keep the two kinds of id apart: account "a1" gives "uid:a1" and a student
    // document "a1" without an account gives "student:a1", so neither hides the other. A userUid
    // of blanks counts as no account.
    const QString uid = RecordText::of(student, u"userUid"_s).trimmed();
    return uid.isEmpty() ? u"student:"_s + studentId : u"uid:"_s + uid;
}

QList<QueryDocumentSnapshot> NoticeRecord::distinctRecipients(const QList<QueryDocumentSnapshot> &students)
{
    QList<QueryDocumentSnapshot> recipients;
    QSet<QString> keys;
    for (const QueryDocumentSnapshot &student : students) {
        const QString key = recipientKey(student.id(), student.data());
        if (keys.contains(key))
            continue;
        keys.insert(key);
        recipients.append(student);
    }
    return recipients;
}

QCoro::Task<QList<QueryDocumentSnapshot>> NoticeRecord::gradeRecipients(
    QString schoolId, QString gradeName, std::function<bool(const QVariantMap &student)> accepts)
{
    const QuerySnapshot read = co_await NorvoFirestoreCompat::instance()
                                   .collection(u"students"_s)
                                   .where(u"schoolId"_s, schoolId)
                                   .where(u"gradeName"_s, gradeName)
                                   .get();
    QList<QueryDocumentSnapshot> accepted;
    for (const QueryDocumentSnapshot &student : read.documents()) {
        // The filter is called unchecked, so it must hold a function.
        if (accepts(student.data()))
            accepted.append(student);
    }
    // Filtering comes before the reduction. If two records share an account and just the second is
    // in the wanted section, reducing first would keep the wrong record and the filter would then
    // lose the account.
    co_return distinctRecipients(accepted);
}

QCoro::Task<QList<QueryDocumentSnapshot>> NoticeRecord::sectionRecipients(QString schoolId, QString gradeName,
                                                                          QString sectionId)
{
    // An empty id would match the students whose own sectionId is missing or blank, so it has to
    // stop here.
    if (sectionId.isEmpty())
        co_return {};
    // Named, not a temporary of the co_await expression.
    auto accepts = inSection(sectionId);
    auto reading = gradeRecipients(schoolId, gradeName, std::move(accepts));
    co_return co_await std::move(reading);
}

std::function<bool(const QVariantMap &student)> NoticeRecord::inSection(QString sectionId)
{
    return [sectionId = std::move(sectionId)](const QVariantMap &student) {
        // The trimming is on the student's side alone, so the given id must come without
        // surrounding blanks.
        return RecordText::of(student, u"sectionId"_s).trimmed() == sectionId;
    };
}

QStringList NoticeRecord::userUids(const QList<QueryDocumentSnapshot> &students)
{
    QStringList uids;
    QSet<QString> seen;
    for (const QueryDocumentSnapshot &student : students) {
        const QString uid = RecordText::of(student.data(), u"userUid"_s).trimmed();
        if (uid.isEmpty() || seen.contains(uid))
            continue;
        seen.insert(uid);
        uids.append(uid);
    }
    return uids;
}

NoticeRecord::SectionOfKey NoticeRecord::sectionOfKey(const QString &destinationKey)
{
    const QStringList parts = destinationKey.split(u':');
    // "section:12:A:B" gives id "12" and name "A:B"; "section:12" gives id "12" and an empty name.
    // The first part is not looked at.
    return {parts.size() >= 2 ? parts.at(1) : QString(), parts.size() >= 3 ? parts.mid(2).join(u':') : QString()};
}

QString NoticeRecord::eventId(const QString &prefix, const QString &suffix)
{
    QString id = prefix + u'_' + QString::number(NorvoClock::uniqueMicroseconds());
    if (!suffix.isEmpty())
        id += u'_' + suffix;
    return id;
}

QCoro::Task<int> NoticeRecord::sendToStudents(QList<QueryDocumentSnapshot> students, Send send)
{
    const CollectionReference notifications = NorvoFirestoreCompat::instance().collection(kCollection);
    // Five students with a batch size of 2 are written as 2, 2 and 1. The lower bound of 1 keeps
    // the step positive for an empty list.
    const qsizetype perBatch = send.batchSize > 0 ? send.batchSize : std::max<qsizetype>(1, students.size());
    int written = 0;
    for (qsizetype start = 0; start < students.size(); start += perBatch) {
        WriteBatch batch = NorvoFirestoreCompat::instance().batch();
        const qsizetype end = std::min(students.size(), start + perBatch);
        for (qsizetype i = start; i < end; ++i) {
            const QueryDocumentSnapshot &student = students.at(i);
            const QVariantMap data = student.data();
            QVariantMap record{
                {u"studentId"_s, student.id()},
                {u"userUid"_s, RecordText::of(data, u"userUid"_s).trimmed()},
                {u"studentName"_s, RecordText::of(data, u"fullName"_s)},
            };
            for (auto it = send.fields.cbegin(); it != send.fields.cend(); ++it)
                record.insert(it.key(), it.value());
            if (send.studentFields) {
                const QVariantMap own = send.studentFields(student);
                for (auto it = own.cbegin(); it != own.cend(); ++it)
                    record.insert(it.key(), it.value());
            }
            // These fields go in last, so the writer's fields can replace studentId, userUid or
            // studentName but not the title, message, type, event id, read flag or time.
            record.insert(u"title"_s, send.title);
            record.insert(u"message"_s, send.message);
            record.insert(u"type"_s, send.type);
            record.insert(u"eventId"_s, send.eventId);
            record.insert(u"isRead"_s, false);
            record.insert(u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
            // doc() takes a new microsecond id each time, never one this process gave before.
            batch.set(notifications.doc(), std::move(record));
        }
        co_await batch.commit();
        written += int(batch.size());
    }

    QVariantMap data = send.pushData;
    // Set after the copy of pushData, so equal keys in it are overwritten and the push matches the
    // records.
    data.insert(u"type"_s, send.type);
    data.insert(u"eventId"_s, send.eventId);
    // The push waits for the last commit, so it does not announce records that are still
    // unwritten.
    co_await push(userUids(students), send.title, send.message, std::move(data));
    co_return written;
}

QCoro::Task<> NoticeRecord::push(QStringList userUids, QString title, QString message, QVariantMap data)
{
    // 4500 accounts go out as 2000, 2000 and 500, one request after another; a request that throws
    // stops the ones after it.
    for (qsizetype start = 0; start < userUids.size(); start += kPushRecipientsPerRequest)
        co_await NorvoPushSender::toUsers(userUids.mid(start, kPushRecipientsPerRequest), title, message, data);
}
