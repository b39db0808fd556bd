#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSharedPointer>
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

    // The fields of a chat message as the sending screen knows them; a sender role other than
    // "examCommittee" counts as "teacher".
    struct CommitteeChatMessageInput
    {
        QString committeeName;
        QString committeeUid;
        QString schoolId;
        QString schoolName;
        QString senderName;
        QString senderRole;
        QString teacherName;
        QString teacherUid;
        QString text;
    };

    // "committee_chat_" + teacher + "_" + committee + "_" + school, every character of the three
    // ids outside A-Z, a-z, 0-9, "_" and "-" as one "_".
    static QString committeeChatThreadId(const QString &committeeUid, const QString &schoolId,
                                         const QString &teacherUid);
    // Writes the message whole through the write path; pushes it to the other side unless that side
    // has the thread open. A blank text does nothing; nobody signed in: NorvoError
    // "تعذر تحديد الحساب الحالي". A refused write reaches the caller and pushes nothing.
    static QCoro::Task<> sendCommitteeChatMessage(CommitteeChatMessageInput message);
    // The signed-in user's presence on a thread (activeThreadId empty when not active). Never fails.
    static QCoro::Task<> setCommitteeChatPresence(bool active, QString schoolId, QString threadId);
    // Marks read, one after another, the thread's messages addressed to the signed-in user.
    static QCoro::Task<> markCommitteeChatThreadRead(QString threadId);
    // Marks read the teacher's unread system messages of that committee (or of none) and school (or
    // of every school); chat messages are left alone.
    static QCoro::Task<> markTeacherCommitteeSystemMessagesRead(QString committeeUid, QString schoolId,
                                                                QString teacherUid);
    // Live: the thread's messages, unordered.
    static QSharedPointer<class QuerySnapshotStream> committeeChatMessages(const QString &threadId);
    // Live: every message, setting and system message addressed to the user.
    static QSharedPointer<class QuerySnapshotStream> teacherMessages(const QString &userUid);
    // Internal: whether the recipient has the thread open now, as norvo_exam_committee_chat_is_open
    // answers; false for blank ids and for any error.
    static QCoro::Task<bool> _recipientViewingThread(QString recipientUid, QString threadId);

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
