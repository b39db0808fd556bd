#pragma once

#include "investor/investor_teacher_subjects.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// One teacher, subject and grade of a teacher-subject row, with its three numbers.
struct InvestorSubjectActivity
{
    QString teacherId;
    QString teacherName;
    QString schoolId;
    QString schoolName;
    QString subject;
    QString gradeName; // the group's first entry's trimmed gradeName; empty when it has none
    int preparations = 0;
    int completedQuizzes = 0;
    int completedExams = 0;

    // The grade as shown: "صف غير محدد" when there is none.
    QString shownGrade() const;
    friend bool operator==(const InvestorSubjectActivity &, const InvestorSubjectActivity &) = default;
};

// What one opening reads: the rows and every lesson plan and exam schedule.
struct InvestorSubjectsActivityData
{
    QList<InvestorTeacherSubject> rows;
    QList<QVariantMap> plans;
    QList<QVariantMap> examSchedules;
};

// "نشاط المواد" of the given schools: per teacher, subject and grade, the preparations posted,
// the quizzes the teacher completed and the scheduled exams marked done. Read-only; loads when
// built; a failed load shows its error in place of the list.
class InvestorSubjectsActivityPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit InvestorSubjectsActivityPage(QStringList schoolIds, QWidget *parent = nullptr);

    // The rows, all lesson plans and all exam schedules, the three read at the same time; fails
    // when any read fails.
    static QCoro::Task<InvestorSubjectsActivityData> _load(QStringList schoolIds);
    // Each row split by grade (its entries grouped by trimmed gradeId, else trimmed gradeName), with
    // the counts, sorted by school name, teacher name, grade name and subject.
    static QList<InvestorSubjectActivity> activities(const InvestorSubjectsActivityData &data);

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool isLoading() const { return m_loading; }
    const QList<InvestorSubjectActivity> &entries() const { return m_entries; }

Q_SIGNALS:
    void loadFinished(bool ok);

private:
    QCoro::Task<> load();
    void showEntries();

    const QStringList m_schoolIds;
    bool m_loading = false;
    QList<InvestorSubjectActivity> m_entries;
    InvestorTeacherStats::StatsBody m_body;
};
