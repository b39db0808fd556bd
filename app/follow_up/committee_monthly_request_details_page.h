#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QWidget>

// The follow-up of one monthly plan request, teacher by teacher: the plans received per subject,
// how far the documented preparation has come, the scheduled lessons of the period, and the
// teachers' requests to reopen a sent plan.
class CommitteeMonthlyRequestDetailsPage : public QWidget
{
    Q_OBJECT
public:
    // The request document as a live query delivered it.
    explicit CommitteeMonthlyRequestDetailsPage(QueryDocumentSnapshot request, QWidget *parent = nullptr);
    ~CommitteeMonthlyRequestDetailsPage() override;

    const QueryDocumentSnapshot &request() const { return m_request; }

private:
    const QueryDocumentSnapshot m_request;
};
