#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshotStream;

// The exam committee's own monthly plan requests, live, newest first: a new request for chosen
// teachers of one school, a request's period and note changed, a request deleted with everything
// that answers it, and a request opened to follow it up.
class CommitteeMonthlyPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    // The signed-in committee member's users profile.
    explicit CommitteeMonthlyPlansPage(QVariantMap profile, QWidget *parent = nullptr);
    ~CommitteeMonthlyPlansPage() override;

    QVariantMap profile() const { return m_profile; }

    // A card's period line: "start - end" in local days, or "طلب خطة شهرية" without both dates.
    static QString periodTitle(const QVariantMap &request);
    // The distinct non-empty teacher ids of a request.
    static int teacherCount(const QVariantMap &request);

    // The request ids of the cards, top to bottom; empty until the first result.
    const QStringList &shownRequestIds() const { return m_shownIds; }

Q_SIGNALS:
    // The list has been drawn from a new result.
    void requestsShown();
    // A new-request, edit or delete flow has run to its end, whatever the outcome.
    void flowFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRequests(QList<QueryDocumentSnapshot> requests);
    void showLoading();
    void placeNewButton();
    void openRequest(const QueryDocumentSnapshot &request);
    QCoro::Task<> _newRequest();
    // The picked school option; empty when the dialog is closed without one.
    QCoro::Task<QVariantMap> chooseSchool(QList<QVariantMap> schools);
    QCoro::Task<> _editRequest(QString requestId, QVariantMap request);
    QCoro::Task<> _deleteRequest(QString requestId, QVariantMap request);

    const QVariantMap m_profile;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QStringList m_shownIds;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_new = nullptr;
};
