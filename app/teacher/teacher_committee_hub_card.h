#pragma once

#include <QSharedPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ExamCommitteeLiveValue;
class QLabel;
class DovraneIconBadge;

// The exam committee's card on the teacher's home. It follows, live, whether the committee services
// are enabled for the teacher and, while they are, the teacher's unread committee messages on a
// badge. Enabled, a tap runs the open action; disabled, it tells the teacher the services are off.
class TeacherCommitteeHubCard : public QWidget
{
    Q_OBJECT
public:
    TeacherCommitteeHubCard(QString teacherId, std::function<void()> onOpen, QWidget *parent = nullptr);
    ~TeacherCommitteeHubCard() override;

    // The badge's text for a count: none at 0 (or below), the number below 100, "99+" from 100.
    static QString badgeText(int count);

    const QString &teacherId() const { return m_teacherId; }
    bool isCommitteeEnabled() const { return m_enabled; }
    int unreadCount() const { return m_unread; }

Q_SIGNALS:
    // A live value arrived and the card shows it.
    void stateChanged();

private:
    void setCommitteeEnabled(bool enabled);
    void setUnreadCount(int count);
    void refresh();
    void tapped();

    const QString m_teacherId;
    const std::function<void()> m_onOpen;
    bool m_enabled = false;
    int m_unread = 0;
    QSharedPointer<ExamCommitteeLiveValue> m_enabledLive;
    QSharedPointer<ExamCommitteeLiveValue> m_unreadLive; // held only while enabled

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_icon = nullptr;
};
