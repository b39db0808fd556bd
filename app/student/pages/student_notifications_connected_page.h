#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The student's live list of its notices, newest first, unread ones highlighted; a tap marks a
// notice read and opens its screen or its details.
class StudentNotificationsConnectedPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    explicit StudentNotificationsConnectedPage(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentNotificationsConnectedPage() override;

    QVariantMap profile() const { return m_profile; }
    // The profile's `studentId`, or its `id` when that key is absent; trimmed.
    QString studentId() const;
    // The profile's `uid`, or its `userUid` when that key is absent; trimmed.
    QString userUid() const;

    bool _belongsToStudent(const QVariantMap &notice) const;
    // False for the types that have screens of their own.
    static bool _shouldShowInNotificationList(const QVariantMap &notice);
    static QString _formatDate(const QVariant &value);
    // The delivered notices this list shows, newest first (a notice without a time last, delivered
    // order kept among equal times).
    QList<QVariantMap> _visibleNotices(const QList<QVariantMap> &documents) const;

private:
    void buildUi();
    void subscribe();
    void showMessageState(const QIcon &icon, const QString &title, const QString &text);
    void showNotices(const QList<QVariantMap> &documents);
    QWidget *buildCard(const QVariantMap &notice);

    QCoro::Task<> _markAsRead(QString noticeId);
    QCoro::Task<> _openNotification(QVariantMap notice);
    QCoro::Task<> _showNotificationDetails(QVariantMap notice);

    const QVariantMap m_profile;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_loading = nullptr;
    QWidget *m_message = nullptr;
    QVBoxLayout *m_messageColumn = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    bool m_opening = false; // a tapped notice is on its way, later taps wait for it
};
