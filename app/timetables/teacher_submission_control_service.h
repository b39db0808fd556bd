#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class DocumentSnapshotStream;
class QuerySnapshot;
class QuerySnapshotStream;

// The live number of a school's pending, unread content approval requests. Shared like the query
// streams: releasing the last copy ends the subscription.
class TeacherSubmissionCountStream : public QObject
{
    Q_OBJECT
public:
    explicit TeacherSubmissionCountStream(QSharedPointer<QuerySnapshotStream> source);
    ~TeacherSubmissionCountStream() override;

Q_SIGNALS:
    void count(int count);
    void error(const QString &message);

private:
    QSharedPointer<QuerySnapshotStream> m_source;
};

// Whether a school's teachers publish new preparations and quizzes at once or after the
// management's approval, and the approval requests through their decision. The switch and the
// requests are written only by the backend's procedures; after an approval this side writes the
// students' notices and sends the pushes, whose failures never fail the decision.
class TeacherSubmissionControlService
{
public:
    static inline const QString kRequestType = QStringLiteral("teacherSubmissionContentApprovalRequest");
    static inline const QString kDecisionType = QStringLiteral("teacherSubmissionDecision");
    static inline const QString kSwitchField = QStringLiteral("teacherLessonSubmissionEnabled");

    // False for a blank id and for a school without record (approval needed).
    static QCoro::Task<bool> isGlobalEnabled(QString schoolId);
    // Only a stored false closes the school.
    static bool submissionEnabledFromSchool(const QVariantMap &school);

    static QSharedPointer<DocumentSnapshotStream> schoolStream(const QString &schoolId);
    // Every request of the school, all statuses, in no order.
    static QSharedPointer<QuerySnapshotStream> requestsStream(const QString &schoolId);
    static QSharedPointer<TeacherSubmissionCountStream> unreadCountStream(const QString &schoolId);

    static QCoro::Task<> markSchoolRequestsRead(QString schoolId);
    static QCoro::Task<> setGlobalEnabled(bool enabled, QString schoolId);

    struct ContentApprovalRequest
    {
        QString entryType;
        std::optional<QDateTime> examDate;
        std::optional<int> fromPage;
        QString gradeName;
        QString note;
        QString planId;
        QString reason;
        QString schoolId;
        QString schoolName;
        QString sectionId;
        QString sectionName;
        QString subject;
        QString teacherId;
        QString teacherName;
        std::optional<int> toPage;
    };
    // Files the request and alerts the managers the backend names.
    static QCoro::Task<> submitContentApprovalRequest(ContentApprovalRequest request);

    // The review answer: what the request names. Approval also tells the teacher and the
    // section's students; rejection the teacher only.
    static QCoro::Task<QVariantMap> approveRequest(QString requestId, QString schoolId, QString teacherId);
    static QCoro::Task<QVariantMap> rejectRequest(QString requestId, QString schoolId, QString teacherId);

    // A procedure's answer as a map; anything but a JSON object is empty.
    static QVariantMap _map(const QVariant &answer);
    // Trimmed, non-empty texts of a list; nothing for anything but a list.
    static QStringList _stringList(const QVariant &value);

    // The three pushes' bodies as NorvoPushSender::send takes them.
    static QVariantMap _requestPush(const ContentApprovalRequest &request, const QString &requestId,
                                    const QStringList &managerUids);
    static QVariantMap _decisionPush(const QVariantMap &answer, bool approved);

private:
    static QCoro::Task<QVariantMap> _review(QString requestId, QString action, QString schoolId, QString teacherId);
    static QCoro::Task<> _notifyTeacherDecision(QVariantMap answer, bool approved);
    static QCoro::Task<> _notifyStudentsAfterApproval(QVariantMap answer);

    TeacherSubmissionControlService() = delete;
};
