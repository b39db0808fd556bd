#pragma once

#include "system_admin/admin_list_body.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QPushButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's supervisor accounts: the live list, creating an account, linking it
// directly to schools and binding it as the unified supervisor of the three branches.
class _MonitorAccountsAdminPage : public QWidget
{
    Q_OBJECT
public:
    explicit _MonitorAccountsAdminPage(QWidget *parent = nullptr);
    ~_MonitorAccountsAdminPage() override;

    // Asks for the name, user name and password, then creates the sign-in account and its
    // users document (no schools yet).
    QCoro::Task<> _createMonitor();
    // The school choice for one listed account (its data with _documentId), then the merge of
    // the direct scope into its document.
    QCoro::Task<> _linkDirectSchools(QVariantMap account);
    // Binds the listed account as the unified supervisor of the three branches.
    QCoro::Task<> _linkDovrane(QVariantMap account);

    // Whether a users document is shown here: role "monitor", not soft-deleted, not a reception
    // account (accountType "inquiry"; appRole alone does not make one).
    static bool isListed(const QVariantMap &user);
    // Unified when dovraneUnifiedMonitor is true or the scope type says so.
    static bool isUnified(const QVariantMap &user);
    // The listed documents of a feed, by fullName, else name (code-unit order).
    static QList<QVariantMap> listedAccounts(QList<QVariantMap> users);
    // The card's title: fullName, else name, else "المتابعة".
    static QString titleOf(const QVariantMap &user);

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // A flow past its dialog ended: "create", "link" or "unified" (tests wait for it).
    void operationFinished(const QString &operation, bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showAccounts(const QuerySnapshot &snapshot);
    QWidget *accountCard(const QVariantMap &account, QWidget *parent);
    void setBusy(bool busy);
    void finish(const QString &operation, bool ok, const QString &text);
    // Awaits the work begun under the busy mark, then takes the mark off and tells how it went
    // (done, else failurePrefix and the error).
    QCoro::Task<> settle(QString operation, QCoro::Task<> work, QString done, QString failurePrefix);

    QSharedPointer<QuerySnapshotStream> m_stream;
    AdminListBody m_body;
    QPushButton *m_add = nullptr;
    bool m_busy = false;
};
