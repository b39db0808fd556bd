#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The supervisors' audits: the grade changes of a list of schools with the viewers' read marks,
// the count of those a viewer has not seen, and the deleted tuition payments.

namespace MonitorAudit {

// The time of an audit entry: a timestamp's or a date-time's own, else the value's text read as
// ISO-8601; 1 January 1970 00:00 local time when none of these gives one.
QDateTime _auditDate(const QVariant &stored);
// A stored amount rounded to whole units (halves away from zero), grouped by commas: 1,234,568.
QString _auditMoney(const QVariant &amount);

// The device preference that holds the newest change time a viewer has had listed.
QString _monitorGradeSeenKey(const QString &viewerId);
// Stores the newest changedAt of the entries for the viewer and raises the revision; a blank viewer,
// no entries or no readable time store nothing. Never fails.
QCoro::Task<> _saveMonitorGradeLastSeen(QString viewerId, QList<QVariantMap> entries);
// The viewer's stored last-seen time in UTC; 1 January 1970 00:00 local time when there is none
// (or it cannot be read). Never fails.
QCoro::Task<QDateTime> _loadMonitorGradeLastSeen(QString viewerId);

// Process-wide: raised by one after every stored last-seen value, so that every badge reloads it.
class SeenRevision : public QObject
{
    Q_OBJECT
public:
    static SeenRevision &instance();
    int value() const { return m_value; }
    void raise();

Q_SIGNALS:
    void raised(int value);

private:
    SeenRevision() = default;
    int m_value = 0;
};

// An audit page's list: its entries in order, their cards laid out a batch at a time.
struct AuditCardList
{
    // Empties the list and shows the text alone.
    void showMessage(const QString &text);
    // Lists the entries, or shows emptyText alone when there are none; true when it listed any.
    bool showEntries(const QList<QueryDocumentSnapshot> &entries, const QString &emptyText);
    // Lays out the next batch of the entries' cards.
    void addCards();

    QWidget *(*card)(const QueryDocumentSnapshot &document) = nullptr;
    QStringList listedIds;
    QList<QueryDocumentSnapshot> entries;
    qsizetype built = 0;
    QProgressBar *loading = nullptr;
    QLabel *message = nullptr;
    QScrollArea *scroll = nullptr;
    QVBoxLayout *list = nullptr;
};

} // namespace MonitorAudit

// The grade changes of the schools, newest first; a viewer id records who has had them listed
// ("" records nothing); canEditMarks offers the committee's marks editor.
class MonitorGradeChangesPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QString viewerId READ viewerId CONSTANT)
    Q_PROPERTY(bool canEditMarks READ canEditMarks CONSTANT)
public:
    MonitorGradeChangesPage(QStringList schoolIds, QString viewerId, bool canEditMarks, QWidget *parent = nullptr);
    ~MonitorGradeChangesPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    const QString &viewerId() const { return m_viewerId; }
    bool canEditMarks() const { return m_canEditMarks; }

    // The entry ids of the list shown, in order.
    QStringList listedIds() const { return m_cards.listedIds; }
    bool isMarking() const { return m_busy; }

Q_SIGNALS:
    // A list (or the failure's message) is on the screen.
    void shown();
    // A marking pass that wrote or tried to write has ended.
    void markingFinished();

private:
    void showSnapshot(const QuerySnapshot &snapshot);
    void showFailure(const QString &message);
    void openMarksEditor();
    QCoro::Task<> _markVisibleAsRead(QList<QueryDocumentSnapshot> entries);

    const QStringList m_schoolIds;
    const QString m_viewerId;
    const bool m_canEditMarks;
    bool m_busy = false;
    QSet<QString> m_handled;
    MonitorAudit::AuditCardList m_cards;
    QToolButton *m_editMarks = nullptr;
    QSharedPointer<QuerySnapshotStream> m_stream;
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
    // The last-seen time the count compares with (UTC).
    QDateTime lastSeen() const { return m_lastSeen; }

Q_SIGNALS:
    void countChanged(int count);

private:
    void reloadLastSeen();
    void recount();

    const QStringList m_schoolIds;
    const QString m_viewerId;
    QList<QVariantMap> m_entries;
    QDateTime m_lastSeen;
    int m_loadGeneration = 0;
    bool m_started = false;
    int m_count = 0;
    QSharedPointer<QuerySnapshotStream> m_stream;
};

// The deleted tuition payments of the schools, newest first.
class MonitorDeletedPaymentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit MonitorDeletedPaymentsPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorDeletedPaymentsPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    QStringList listedIds() const { return m_cards.listedIds; }

Q_SIGNALS:
    void shown();

private:
    void showSnapshot(const QuerySnapshot &snapshot);
    void showFailure(const QString &message);

    const QStringList m_schoolIds;
    MonitorAudit::AuditCardList m_cards;
    QSharedPointer<QuerySnapshotStream> m_stream;
};
