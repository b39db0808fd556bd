#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QProgressBar;
class QVBoxLayout;

// One notice a student opened from a push: the student's copy of the event's notice, marked read
// and shown in full.
class StudentNotificationDeepLinkPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString eventId READ eventId CONSTANT)
public:
    StudentNotificationDeepLinkPage(QVariantMap profile, QString eventId, QWidget *parent = nullptr);

    QVariantMap profile() const { return m_profile; }
    QString eventId() const { return m_eventId; }
    QString studentId() const;
    QString userUid() const;

    bool _belongsToStudent(const QVariantMap &notice) const;
    static QString _formatDate(const QVariant &value);

    bool isLoading() const { return m_loading; }

private:
    void buildUi();
    QCoro::Task<> _load();
    void showError(const QString &text);
    void showDetails(const QVariantMap &notice);

    const QVariantMap m_profile;
    const QString m_eventId;
    bool m_loading = true;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_body = nullptr;
};
