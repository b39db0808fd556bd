#pragma once

#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class ProCard;
class QVBoxLayout;

// The accounts department's menu: its cash ledger, its teacher payroll and one accounts folder per
// school, in the home's order. It reads nothing of its own.
class InvestorAccountsPage : public QWidget
{
    Q_OBJECT
public:
    // schools: the home's school documents; investorKey: the home's user key.
    InvestorAccountsPage(QList<QVariantMap> schools, QString investorKey, QWidget *parent = nullptr);

    // A school's name as the menu shows it: "مدرسة" when it has none.
    static QString schoolName(const QVariantMap &school);
    // The schools as the payroll takes them: {id, name} each, in the same order.
    static QList<QMap<QString, QString>> payrollSchools(const QList<QVariantMap> &schools);

    const QList<QVariantMap> &schools() const { return m_schools; }
    const QString &investorKey() const { return m_investorKey; }
    // The cards in their order.
    QList<ProCard *> cards() const { return m_cards; }

private:
    void addCard(QVBoxLayout *list, const QString &objectName, const QIcon &icon, const QString &title,
                 const QString &subtitle, std::function<QWidget *()> page);
    void open(QWidget *page);

    const QList<QVariantMap> m_schools;
    const QString m_investorKey;
    QList<ProCard *> m_cards;
};
