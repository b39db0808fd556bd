#pragma once

#include <QString>
#include <QWidget>

// The signed-in committee member's plan edit (unlock) requests that wait for a decision, live.
class CommitteeMonthlyEditRequestsInboxPage : public QWidget
{
    Q_OBJECT
public:
    explicit CommitteeMonthlyEditRequestsInboxPage(QWidget *parent = nullptr);
    ~CommitteeMonthlyEditRequestsInboxPage() override;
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

private:
    const QString m_editRequestId;
};
