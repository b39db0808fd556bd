#pragma once

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <QCoroTask>

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// For one of the committee's schools at a time: a switch per teacher granting or withdrawing the
// daily plan, and every daily plan received from that school, live.
class CommitteeDailyPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString selectedSchoolId READ selectedSchoolId NOTIFY rebuilt)
public:
    explicit CommitteeDailyPlansPage(QVariantMap profile, QWidget *parent = nullptr);
    ~CommitteeDailyPlansPage() override;

    QVariantMap profile() const { return m_profile; }
    QString selectedSchoolId() const { return m_schoolId; }
    QString selectedSchoolName() const { return m_schoolName; }

    // School id + "_" + teacher uid: the one access message of that pair.
    static QString _accessId(const QString &schoolId, const QString &teacherUid);
    // dd/MM/yyyy of the stored time in local time; "-" when it cannot be read.
    static QString _fmtDate(const QVariant &value);
    // Grants or withdraws the daily plan of the teacher in the selected school; nothing without a
    // teacher id or a school. Failures reach the caller.
    QCoro::Task<> _setAccess(bool enabled, QVariantMap teacher);

Q_SIGNALS:
    // The school list and the teachers of the selected school are on screen.
    void rebuilt();

private:
    QCoro::Task<> load();
    void showSchools(const QList<QVariantMap> &schools);
    QCoro::Task<> loadTeachers(QString schoolId, QVBoxLayout *area, QPointer<QWidget> host, int build);
    void choose(int index);
    void subscribePlans();
    void showPlans(const QuerySnapshot &snapshot);
    void showPlansError(const QString &message);

    const QVariantMap m_profile;
    QString m_schoolId;
    QString m_schoolName;
    QList<QVariantMap> m_schools;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_plansArea = nullptr;
    QSharedPointer<QuerySnapshotStream> m_plansStream;
    int m_loadGeneration = 0;
    int m_buildGeneration = 0;
};
