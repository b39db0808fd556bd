#pragma once

#include "committee/exam_committee_inbox_page.h"

// The teacher's list of the committees that serve the teacher's schools, one row per school and
// committee; a row opens the chat thread with that committee about that school.
class TeacherCommitteeInboxPage : public ExamCommitteeInboxPage
{
    Q_OBJECT
public:
    // The teacher's users profile (its name; the id is the signed-in user's).
    explicit TeacherCommitteeInboxPage(QVariantMap teacherProfile, QWidget *parent = nullptr);

    QString teacherName() const;
    // rows(): {schoolId, schoolName, committeeUid, committeeName}, in the links' order.

private:
    QCoro::Task<QList<QVariantMap>> readRows() override;
    void addRows(QVBoxLayout *list) override;
    ExamCommitteeChatThreadPage::Thread threadOf(const QVariantMap &row) const override;
};
