#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class ProCard;

// The accounts department's schools, in the home's order, each leading to its transport students
// and their fees. It reads nothing of its own.
class TransportFeesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TransportFeesPage(QList<QVariantMap> schools, QWidget *parent = nullptr);

    const QList<QVariantMap> &schools() const { return m_schools; }
    // One card per school, in list order.
    QList<ProCard *> cards() const { return m_cards; }

private:
    void open(QWidget *page);

    const QList<QVariantMap> m_schools;
    QList<ProCard *> m_cards;
};
