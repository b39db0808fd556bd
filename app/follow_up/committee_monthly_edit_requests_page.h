#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshotStream;

// The signed-in committee member's plan edit (unlock) requests that wait for a decision, live.
class CommitteeMonthlyEditRequestsInboxPage : public QWidget
{
    Q_OBJECT
public:
    explicit CommitteeMonthlyEditRequestsInboxPage(QWidget *parent = nullptr);
    ~CommitteeMonthlyEditRequestsInboxPage() override;

    // The pending requests of a result, newest first (undated ones as of 1970).
    static QList<QueryDocumentSnapshot> pendingNewestFirst(const QList<QueryDocumentSnapshot> &requests);
    // A card's line under the teacher's name: school and subject, the blank ones left out.
    static QString cardSubtitle(const QVariantMap &request);

    // The ids of the cards shown, top to bottom; empty until the first result.
    const QStringList &shownIds() const { return m_shownIds; }

Q_SIGNALS:
    // The list has been drawn from a new result.
    void requestsShown();

private:
    void showRequests(const QList<QueryDocumentSnapshot> &requests);
    void showLoading();
    QWidget *card(const QueryDocumentSnapshot &request);

    QSharedPointer<QuerySnapshotStream> m_stream;
    QStringList m_shownIds;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// One plan edit request: what the teacher asks and why, approved or rejected with a note.
class CommitteeMonthlyEditRequestReviewPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString editRequestId READ editRequestId CONSTANT)
public:
    explicit CommitteeMonthlyEditRequestReviewPage(QString editRequestId, QWidget *parent = nullptr);
    ~CommitteeMonthlyEditRequestReviewPage() override;

    QString editRequestId() const { return m_editRequestId; }
    bool isBusy() const { return m_busy; }
    // The chip beside the name for a status: none while pending.
    static std::optional<QString> statusChip(const QVariantMap &request);

Q_SIGNALS:
    // The request has been read (or found missing) and is shown.
    void shown();
    // A decision has come back, recorded or refused.
    void decisionFinished();

private:
    QCoro::Task<> _read();
    void showRequest(const std::optional<QVariantMap> &request);
    QCoro::Task<> _decide(bool approve);
    void setBusy(bool busy);

    const QString m_editRequestId;
    bool m_busy = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_reject = nullptr;
    QPushButton *m_approve = nullptr;
};
