#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

// The supervisors' audits: the grade changes of a list of schools with the viewers' read marks,
// the count of those a viewer has not seen, and the deleted tuition payments.

// The grade changes of the schools, newest first; a viewer id records who has had them listed
// ("" records nothing); canEditMarks offers the committee's marks editor.
class MonitorGradeChangesPage : public QWidget
{
    Q_OBJECT
public:
    MonitorGradeChangesPage(QStringList schoolIds, QString viewerId, bool canEditMarks, QWidget *parent = nullptr);
    ~MonitorGradeChangesPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    const QString &viewerId() const { return m_viewerId; }
    bool canEditMarks() const { return m_canEditMarks; }

private:
    const QStringList m_schoolIds;
    const QString m_viewerId;
    const bool m_canEditMarks;
};

// Live: how many grade changes of the schools the viewer has not seen. The count is handed out now
// (from the event loop) and whenever it changes, while the badge lives.
class MonitorGradeChangesBadge : public QObject
{
    Q_OBJECT
public:
    MonitorGradeChangesBadge(QStringList schoolIds, QString viewerId, QObject *parent = nullptr);
    ~MonitorGradeChangesBadge() override;

    int count() const { return m_count; }

Q_SIGNALS:
    void countChanged(int count);

private:
    int m_count = 0;
};

// The deleted tuition payments of the schools, newest first.
class MonitorDeletedPaymentsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorDeletedPaymentsPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorDeletedPaymentsPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }

private:
    const QStringList m_schoolIds;
};
