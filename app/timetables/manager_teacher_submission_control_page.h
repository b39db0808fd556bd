#pragma once

#include "services/firestore/query_snapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

class DocumentSnapshotStream;
class QCheckBox;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QuerySnapshotStream;

// One school's teacher content control: the switch that lets teachers' new preparations and
// quizzes reach the students at once, and the live list of the school's approval requests with
// approve and reject. Marks the school's requests read each time it opens.
class ManagerTeacherSubmissionControlPage : public QWidget
{
    Q_OBJECT
public:
    explicit ManagerTeacherSubmissionControlPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerTeacherSubmissionControlPage() override;

    const QString &schoolId() const { return m_schoolId; }
    bool isSwitchBusy() const { return m_switchBusy; }
    bool isDeciding(const QString &requestId) const { return m_deciding.contains(requestId); }

    // A stored time as a date-time: a timestamp's instant, a date-time as it is, an ISO-8601 text
    // parsed; the epoch for anything else.
    static QDateTime _dateValue(const QVariant &value);
    // "yyyy/M/d - h:mm ص|م" in local time on a 12-hour clock; empty for the epoch.
    static QString _dateText(const QVariant &value);

Q_SIGNALS:
    // A switch change or a decision has ended (shown its bar).
    void switchChangeFinished();
    void decisionFinished(const QString &requestId);

private:
    void showSchool(bool enabled);
    void showRequests();
    QWidget *requestCard(const QueryDocumentSnapshot &request);
    QCoro::Task<> _setGlobal(bool enabled);
    QCoro::Task<> _decide(QueryDocumentSnapshot request, bool approve);

    const QString m_schoolId;
    bool m_switchBusy = false;
    bool m_enabled = true;
    QSet<QString> m_deciding;

    QSharedPointer<DocumentSnapshotStream> m_schoolStream;
    QSharedPointer<QuerySnapshotStream> m_requestsStream;
    std::optional<QuerySnapshot> m_requests;
    QString m_requestsError;

    QHBoxLayout *m_badgeSlot = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_stateLine = nullptr;
    QCheckBox *m_switch = nullptr;
    QLabel *m_closedNote = nullptr;
    QVBoxLayout *m_requestsColumn = nullptr;
};
