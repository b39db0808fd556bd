#pragma once

#include "services/firestore/query_document_snapshot.h"
#include "widgets/committee_request_page.h"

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
class CommitteeMonthlyPlansPage : public CommitteeRequestPage
{
    Q_OBJECT
public:
    // The signed-in committee member's users profile.
    explicit CommitteeMonthlyPlansPage(QVariantMap profile, QWidget *parent = nullptr);

    // A card's period line: "start - end" in local days, or "طلب خطة شهرية" without both dates.
    static QString periodTitle(const QVariantMap &request);
    // The distinct non-empty teacher ids of a request.
    static int teacherCount(const QVariantMap &request);

private:
    QWidget *requestCard(const QueryDocumentSnapshot &request) override;
    QCoro::Task<> _newRequest() override;
    // Every message of the page is a bar, a failure's in the error style.
    QCoro::Task<> tell(QString text, bool failure) override;
    // The progress indicator stands in for the list until the next result.
    void listFailed() override;

    void openRequest(const QueryDocumentSnapshot &request);
    QCoro::Task<> _editRequest(QString requestId, QVariantMap request);
    QCoro::Task<> _deleteRequest(QString requestId, QVariantMap request);
};
