#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class ProCard;
class QScrollArea;

// The accounts department's schools as cards, in the order given, each pushing the page its role
// opens for that school; the centred "لا توجد مدارس مرتبطة بهذا الحساب" when there is none. It reads
// nothing of its own.
class InvestorSchoolCardsPage : public QWidget
{
    Q_OBJECT
public:
    const QList<QVariantMap> &schools() const { return m_schools; }
    // One card per school, in list order.
    QList<ProCard *> cards() const { return m_cards; }

protected:
    // What a school's card and the page show, and what the card opens (from its id and name).
    struct Look
    {
        QString name; // prefixes the objectNames: "<name>Page", "<name>Empty", "<name>List", "<name>School_<id>"
        QString title;
        QIcon icon;
        QString subtitle;
        std::function<QWidget *(const QString &id, const QString &name)> page;
    };

    InvestorSchoolCardsPage(QList<QVariantMap> schools, const Look &look, QWidget *parent);

    QScrollArea *scroll() const { return m_scroll; }

private:
    void open(QWidget *page);

    const QList<QVariantMap> m_schools;
    QList<ProCard *> m_cards;
    QScrollArea *m_scroll = nullptr;
};
