#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The one service behind every read and write of the exam committee and of the teachers' side of
// it. Committee records are written only through the backend procedure norvo_exam_committee_write,
// which decides from the caller's identity what it may write.
class ExamCommitteeService
{
public:
    // Stamps committeeUid with the signed-in user's id and writes through the committee write path.
    // Without a signed-in user: NorvoError "تعذر تحديد حساب اللجنة الحالي", nothing sent.
    static QCoro::Task<> writeCommitteeDocument(QString collection, QString documentId, QVariantMap data,
                                                bool merge = true);

    // The signed-in user's id; empty when nobody is signed in.
    static QString currentUid();
    // The trimmed, non-empty, distinct texts of a list (first occurrence kept); empty for a non-list.
    static QStringList stringList(const QVariant &value);
    // A stored timestamp, a date-time, or an ISO-8601 text as a date-time; nothing otherwise.
    static std::optional<QDateTime> dateOf(const QVariant &value);

    // --- Committee accounts and their scope (exam_committee_service_accounts.cpp)

    // --- Teachers, assignments and schedules (exam_committee_service_teachers.cpp)

    // --- Committee messages, chat threads and presence (exam_committee_service_chat.cpp)

    // --- Internal operations of the service. Public only so that the committee tests reach them;
    // --- nothing outside this service calls them.

    // One document of a committee collection through norvo_exam_committee_write; backend errors
    // reach the caller unchanged.
    static QCoro::Task<> _rpcWrite(QString collection, QString documentId, QVariantMap data, bool merge = true);
    // Times as UTC ISO texts, blobs as byte lists, maps with text keys, other iterables as lists; at
    // every depth.
    static QVariant _rpcJsonSafe(const QVariant &value);
    // A push to the given users (trimmed, blanks and repeats dropped); none when no id is left.
    // Never fails.
    static QCoro::Task<> _push(QVariantMap data, QStringList recipientIds, QString message, QString title);
    // prefix, "_", microseconds since the epoch, "_", the signed-in user's id with every character
    // outside A-Z, a-z, 0-9, "_" and "-" as "_".
    static QString _newDocumentId(const QString &prefix);
    // Arabic name folding: trimmed, lower-cased, hamza forms and alef maksura folded, blanks collapsed.
    static QString _norm(const QVariant &value);
    // Monday 1 to Sunday 7 for an Arabic day name; 99 when it names no day.
    static int _weekdayForDayName(const QString &dayName);

private:
    ExamCommitteeService() = delete;
};
