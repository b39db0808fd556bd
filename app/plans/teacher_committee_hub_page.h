#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class ExamCommitteeLiveValue;
class QLabel;

// The teacher's side of the exam committee: the teacher's schools, each leading to its page and
// plans, and the committee messages. It writes nothing.
class TeacherCommitteeHubPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    // The teacher's assignments of one school, in the hub's order.
    struct SchoolGroup
    {
        QString schoolId;
        QList<QVariantMap> assignments;
    };

    // The teacher's users profile.
    explicit TeacherCommitteeHubPage(QVariantMap profile, QWidget *parent = nullptr);
    ~TeacherCommitteeHubPage() override;

    const QVariantMap &profile() const { return m_profile; }
    const QList<SchoolGroup> &schoolGroups() const { return m_groups; }
    // The assignments grouped by trimmed school id, each school where it first occurs; assignments
    // without a school left out.
    static QList<SchoolGroup> groupedSchools(const QList<QVariantMap> &assignments);
    // The first non-blank school name of the group, else its id.
    static QString schoolNameOf(const SchoolGroup &group);
    // The committee names by school id, once the read has ended (empty when it failed).
    const QHash<QString, QStringList> &committeeNames() const { return m_committeeNames; }
    bool isCommitteeReadDone() const { return m_committeeReadDone; }
    int unreadCount() const { return m_unread; }

Q_SIGNALS:
    // The committee read ended, with names or without.
    void committeeReadDone();

private:
    QWidget *buildBody();
    QWidget *buildSchoolCard(const SchoolGroup &group);
    QCoro::Task<> readCommittees();
    void setUnread(int count);
    void openInbox();
    void openSchool(const SchoolGroup &group);

    const QVariantMap m_profile;
    QList<SchoolGroup> m_groups;
    QHash<QString, QStringList> m_committeeNames;
    QHash<QString, QLabel *> m_committeeLines;
    bool m_committeeReadDone = false;
    int m_unread = 0;
    QLabel *m_badge = nullptr;
    QSharedPointer<ExamCommitteeLiveValue> m_unreadLive;
};
