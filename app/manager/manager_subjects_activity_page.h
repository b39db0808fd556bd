#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// One teacher, subject and grade that the teacher teaches in the screen's school.
struct ManagerTeacherSubject
{
    QString teacherId;   // the teacher's users document id
    QString teacherName; // as shown
    QString schoolId;
    QString schoolName;
    QString subject;     // trimmed, never empty
    QString gradeName;   // trimmed; "صف غير محدد" when there is none

    friend bool operator==(const ManagerTeacherSubject &, const ManagerTeacherSubject &) = default;
};

// The three numbers of a row's card.
struct ManagerSubjectActivityCounts
{
    int preparations = 0;
    int completedQuizzes = 0;
    int completedExams = 0;

    friend bool operator==(const ManagerSubjectActivityCounts &, const ManagerSubjectActivityCounts &) = default;
};

// What one opening of the screen reads: its rows and the school's lesson plans and exam schedules,
// which every row's counts scan.
struct ManagerSubjectsActivityData
{
    QList<ManagerTeacherSubject> rows;
    QList<QVariantMap> plans;
    QList<QVariantMap> examSchedules;
};

// "نشاط المواد" of one school: per teacher, subject and grade of the school's assignment entries,
// how many preparations were posted, quizzes completed and exams held. Read-only; everything is
// computed here from the teachers, grades, lesson plans and exam schedules, once per opening.
class ManagerSubjectsActivityPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    ManagerSubjectsActivityPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);

    // The rows and the school's plans and exam schedules, the three read at the same time; fails when
    // any read fails.
    static QCoro::Task<ManagerSubjectsActivityData> _load(QString schoolId, QString schoolName);
    // The teachers and the school's grades, read at the same time, made into sorted rows.
    static QCoro::Task<QList<ManagerTeacherSubject>> _loadTeacherSubjects(QString schoolId, QString schoolName);

    // The rows of the teachers' assignment entries of the school (grades indexed by document id),
    // sorted by teacher name, grade name and subject in code-unit order.
    static QList<ManagerTeacherSubject> teacherSubjectRows(const QList<QVariantMap> &teachers,
                                                           const QList<QVariantMap> &grades, const QString &schoolId,
                                                           const QString &schoolName);
    // The counts of every row, in the rows' order, in one pass over the plans and the schedules.
    // A row's plans: its teacher and school (as text), its subject (subjectName, else subject,
    // trimmed), of its grade or of none. Its exams: the completed items of its subject in the
    // schedules of its school and of its grade or of none, whoever the teacher.
    static QList<ManagerSubjectActivityCounts> activityCounts(const QList<ManagerTeacherSubject> &rows,
                                                              const QList<QVariantMap> &plans,
                                                              const QList<QVariantMap> &examSchedules);
    // One row's numbers alone. The row's plans of the type "preparation".
    static int preparationCount(const ManagerTeacherSubject &row, const QList<QVariantMap> &plans);
    // The row's plans of the type "quiz" marked completed.
    static int completedQuizCount(const ManagerTeacherSubject &row, const QList<QVariantMap> &plans);
    // The completed exam items of the row's subject in the schedules of its school and grade, whoever
    // the teacher.
    static int completedExamCount(const ManagerTeacherSubject &row, const QList<QVariantMap> &examSchedules);

    // What the screen shows now (tests read it).
    bool isLoading() const { return m_loading; }
    const QList<ManagerTeacherSubject> &rows() const { return m_data.rows; }

signals:
    // The load has ended, shown as rows, as the empty text or as the failure text.
    void loadFinished();

private:
    QCoro::Task<> start();
    void showFailure(const QString &message);
    void showRows();
    QWidget *rowCard(int index, const ManagerTeacherSubject &row, const ManagerSubjectActivityCounts &counts);

    QString m_schoolId;
    QString m_schoolName;
    bool m_loading = true;
    ManagerSubjectsActivityData m_data;
    QList<ManagerSubjectActivityCounts> m_counts;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
