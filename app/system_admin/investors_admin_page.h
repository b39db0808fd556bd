#pragma once

#include "system_admin/admin_list_body.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's accounts departments: the main accounts with their schools, their
// administrations (one sub-account per school) and their one supervisor account.
class InvestorsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvestorsAdminPage(QWidget *parent = nullptr);
    ~InvestorsAdminPage() override;

    // Adds a main account (no account) or edits one (its users document with "_documentId").
    QCoro::Task<> _openInvestorDialog(std::optional<QVariantMap> investor = std::nullopt);
    // Asks, then unlinks the account's schools and deletes its users document in one batch.
    QCoro::Task<> _deleteInvestor(QVariantMap investor);
    // The dialog of the main account's administrations, with its add button.
    QCoro::Task<> _openInvestorAdministrations(QVariantMap investor);
    // The administrations of a main account, by school name (else name).
    static QCoro::Task<QList<QVariantMap>> loadAdministrations(QString investorId);
    // The dialog and creation of one administration; true when one was created.
    QCoro::Task<bool> _createInvestorAdministration(QVariantMap investor);
    // The first supervisor account ("monitor") of the main account, with "_documentId".
    static QCoro::Task<std::optional<QVariantMap>> _findMonitorForInvestor(QString investorId);
    // Shows the existing supervisor, or asks for and creates the one supervisor of the account.
    QCoro::Task<> _createMonitorAccount(QVariantMap investor);
    // The read-only dialog of a supervisor account.
    QCoro::Task<> _showMonitorAccount(QVariantMap monitor);

    // A main account's name as written onto its schools and sub-accounts: trimmed fullName, else
    // name, else "المستثمر".
    static QString investorName(const QVariantMap &investor);

Q_SIGNALS:
    // A flow that got past its dialogs ended: "create", "edit", "delete", "administration", "monitor".
    void operationFinished(const QString &operation, bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct MonitorWatch
    {
        QSharedPointer<QuerySnapshotStream> stream;
        std::optional<QVariantMap> monitor;
    };
    struct Card
    {
        QVariantMap investor;
        QPointer<QLabel> subtitle;
        QPointer<QAction> monitorEntry;
    };

    void showInvestors(const QuerySnapshot &snapshot);
    void watchMonitors(const QStringList &ids);
    void showMonitor(const QString &investorId);
    void runMenuEntry(const QString &value, const QString &investorId);
    void setBusy(bool busy);
    // The busy mark off, the bar (a taken user name, when given, is its own message) and the signal.
    void settle(const QString &operation, bool ok, const QString &done, const QString &failurePrefix,
                const QString &failure, const QString &takenMessage = {});
    // The administrations, or nothing after a failure whose bar is shown.
    QCoro::Task<std::optional<QList<QVariantMap>>> administrationsOrBar(QString investorId);
    QCoro::Task<> saveInvestor(QVariantMap previous, QString name, QString username, QString password,
                               QList<QVariantMap> schools, QStringList selection);
    QCoro::Task<> addAdministrationFrom(QPointer<QDialog> dialog, QPointer<QWidget> rows, QVariantMap investor);

    QSharedPointer<QuerySnapshotStream> m_stream;
    QHash<QString, MonitorWatch> m_monitors;
    QHash<QString, Card> m_cards;
    std::optional<QList<QVariantMap>> m_shown;
    AdminListBody m_body;
    QProgressBar *m_busy = nullptr;
    QPushButton *m_add = nullptr;
    int m_busyCount = 0;
};
