#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QueryDocumentSnapshot;

// The in-app copy of a notice: one notifications record per recipient and send, then one push to
// the recipients' accounts carrying the same title, message, type and event id.
class NoticeRecord
{
public:
    static inline const QString kCollection = QStringLiteral("notifications");
    // Most accounts one push request names (the push function's own limit).
    static constexpr qsizetype kPushRecipientsPerRequest = 2000;

    // "uid:" and the trimmed userUid of a student record, else "student:" and its document id.
    static QString recipientKey(const QString &studentId, const QVariantMap &student);
    // The first student of each recipient key, in read order: several records of one sign-in
    // account get one notice, a student without an account still gets its own.
    static QList<QueryDocumentSnapshot> distinctRecipients(const QList<QueryDocumentSnapshot> &students);
    // The students of a school's grade that the writer's filter accepts, one per recipient key
    // (one read of the grade). A failed read throws.
    static QCoro::Task<QList<QueryDocumentSnapshot>> gradeRecipients(
        QString schoolId, QString gradeName, std::function<bool(const QVariantMap &student)> accepts);
    // The students of one section of a school's grade, one per recipient key; none, and nothing
    // read, without a section id. A failed read throws.
    static QCoro::Task<QList<QueryDocumentSnapshot>> sectionRecipients(QString schoolId, QString gradeName,
                                                                       QString sectionId);
    // The filter of a send to one section: the student's trimmed sectionId is the given id.
    static std::function<bool(const QVariantMap &student)> inSection(QString sectionId);
    // The distinct trimmed, non-empty userUid values, in the order first met.
    static QStringList userUids(const QList<QueryDocumentSnapshot> &students);
    // A destination key "section:" + id + ":" + name taken apart: the id is its second ":" part,
    // the name every later part joined again (a section name may hold ":" itself); each empty
    // when the key has fewer parts.
    struct SectionOfKey
    {
        QString id;
        QString name;
    };
    static SectionOfKey sectionOfKey(const QString &destinationKey);
    // The prefix, "_" and the time in microseconds read once now; "_" and the suffix when given.
    static QString eventId(const QString &prefix, const QString &suffix = {});

    // One send to students.
    struct Send
    {
        QString title;
        QString message;
        QString type;
        QString eventId;
        // The writer's fields of every record (school, target, sender, ...).
        QVariantMap fields;
        // The writer's fields of one student's record, laid over `fields` (its section, ...).
        std::function<QVariantMap(const QueryDocumentSnapshot &student)> studentFields;
        // The push's data besides its type and event id.
        QVariantMap pushData;
        // Records per batch; 0 writes the whole send in one batch.
        int batchSize = 0;
    };

    // Writes one record per given student (studentId, userUid, studentName, title, message, type,
    // eventId, isRead false, createdAt server time, then the writer's fields), each under an id of
    // its own, and after the last commit pushes the students' accounts; no push when none has
    // one. Gives the number of records written. A failed commit or push throws; the batches
    // committed before it stay.
    static QCoro::Task<int> sendToStudents(QList<QueryDocumentSnapshot> students, Send send);

    // One push request per kPushRecipientsPerRequest accounts; nothing without an account.
    static QCoro::Task<> push(QStringList userUids, QString title, QString message, QVariantMap data);

private:
    NoticeRecord() = delete;
};
