#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

// One measurement of the backend database, as norvo_system_usage reports it.
struct SystemDatabaseUsage
{
    qint64 databaseBytes = 0;
    qint64 quotaBytes = 0;
    qint64 documentsCount = 0;
    qint64 usersCount = 0;
    qint64 studentsCount = 0;
    qint64 teachersCount = 0;

    // Every field read as a whole number from its text form; missing or not whole: 0.
    static SystemDatabaseUsage fromJson(const QVariantMap &json);
    // The share of the quota in use, 0 to 1; 0 without a quota.
    double ratio() const;
};

class SystemDatabaseUsageService
{
public:
    static constexpr qint64 bytesPerMegabyte = 1048576;

    static QCoro::Task<SystemDatabaseUsage> load();
    // Merges the quota (megabytes, above 0) into the system_settings document database_usage.
    static QCoro::Task<> saveQuota(qint64 megabytes);

private:
    SystemDatabaseUsageService() = delete;
};

// The dashboard's card of the database size against the plan's quota, with its counts; the quota
// is changed from the card.
class SystemDatabaseUsageCard : public QWidget
{
    Q_OBJECT
public:
    explicit SystemDatabaseUsageCard(QWidget *parent = nullptr);

    // bytes as GB (2 decimals), MB or KB (1 decimal) or whole B.
    static QString _size(qint64 bytes);
    // Red from 0.9, amber from 0.7, green below.
    static QColor colourOf(double ratio);
    // The quota in megabytes a typed text stands for: a whole number above 0; nothing otherwise.
    static std::optional<qint64> quotaMegabytesOf(const QString &text);

    const std::optional<SystemDatabaseUsage> &usage() const { return m_usage; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // A measurement, or its failure, is on the card.
    void refreshed();

private:
    QCoro::Task<> _refresh();
    QCoro::Task<> _changeQuota();
    // A new, empty widget in place of what the card showed.
    QWidget *replaceContent();
    void showLoading();
    void showFailure();
    void showUsage(const SystemDatabaseUsage &usage);

    QVBoxLayout *m_body = nullptr;
    std::optional<SystemDatabaseUsage> m_usage;
    bool m_loading = false;
};
