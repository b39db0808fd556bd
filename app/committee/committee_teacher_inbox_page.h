#pragma once

#include "committee/exam_committee_inbox_page.h"

// The committee's list of the teachers of its schools, under a heading per school; a row opens the
// chat thread with that teacher about that school.
class CommitteeTeacherInboxPage : public ExamCommitteeInboxPage
{
    Q_OBJECT
public:
    // The committee's users profile: its schools and its name.
    explicit CommitteeTeacherInboxPage(QVariantMap committeeProfile, QWidget *parent = nullptr);

    QString committeeName() const;
    // rows(): {schoolId, schoolName, teacherUid, teacherName}, by school name then teacher name.

private:
    QCoro::Task<QList<QVariantMap>> readRows() override;
    void addRows(QVBoxLayout *list) override;
    ExamCommitteeChatThreadPage::Thread threadOf(const QVariantMap &row) const override;
};
