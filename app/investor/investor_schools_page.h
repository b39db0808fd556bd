#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class ProCard;

// The accounts department's schools, in the home's order; each opens that school's students with
// their tuition figures. It reads nothing of its own.
class InvestorSchoolsPage : public QWidget
{
    Q_OBJECT
public:
    explicit InvestorSchoolsPage(QList<QVariantMap> schools, QWidget *parent = nullptr);

    const QList<QVariantMap> &schools() const { return m_schools; }
    // One card per school, in list order.
    QList<ProCard *> cards() const { return m_cards; }

private:
    void open(QWidget *page);

    const QList<QVariantMap> m_schools;
    QList<ProCard *> m_cards;
};
