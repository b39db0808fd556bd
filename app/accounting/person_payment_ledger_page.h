#pragma once

#include "accounting/investor_payment_ledger_service.h"
#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One total of the ledger's summary: the icon, the label in grey, the amount and " د.ع" in bold.
class _LedgerTotal : public QWidget
{
    Q_OBJECT
public:
    _LedgerTotal(const QString &label, const QString &amountText, const QIcon &icon, const QString &objectName,
                 QWidget *parent = nullptr);
};

// One person's cash ledger: the live entries (those no deletion record names), their totals, and
// adding, deleting and archiving. Every added or deleted entry is announced to the department's
// supervisors. An archived person's ledger still deletes entries, but adds none.
class PersonPaymentLedgerPage : public QWidget
{
    Q_OBJECT
public:
    PersonPaymentLedgerPage(QString investorKey, QString personId, QString personName, QVariantMap person,
                            bool archived, QWidget *parent = nullptr);
    ~PersonPaymentLedgerPage() override;

    const QString &personId() const { return m_personId; }
    const QString &personName() const { return m_personName; }
    bool isArchived() const { return m_archived; }

    static double _amount(const QVariant &value);
    static QString _money(double amount);
    static QDateTime _date(const QVariant &value);

    // The live entries shown and their totals (tests read them).
    const QList<NorvoDoc> &entries() const { return m_shown; }
    const InvestorLedgerTotals &totals() const { return m_totals; }
    int rebuilds() const { return m_rebuilds; }

    QCoro::Task<> _addEntry();
    QCoro::Task<> _deleteEntry(NorvoDoc entry);
    QCoro::Task<> _archivePerson();
    QCoro::Task<> _notifyMonitors(QString action, QString note, QString type, double amount);

Q_SIGNALS:
    void rebuilt();
    // An announcement has ended (tests wait on it before reading notices and pushes).
    void monitorsNotified(int notices);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showError(const QString &message);
    QWidget *summaryCard();
    QWidget *entryCard(const NorvoDoc &entry, int index);

    const QString m_investorKey;
    const QString m_personId;
    const QString m_personName;
    const QVariantMap m_person;
    const bool m_archived;

    QSharedPointer<NorvoCollectionStream> m_deletionStream;
    QSharedPointer<NorvoCollectionStream> m_entryStream;
    std::optional<QList<NorvoDoc>> m_deletions;
    std::optional<QList<NorvoDoc>> m_allEntries;
    bool m_failed = false;
    QList<NorvoDoc> m_shown;
    InvestorLedgerTotals m_totals;
    int m_rebuilds = 0;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_addButton = nullptr;
};
