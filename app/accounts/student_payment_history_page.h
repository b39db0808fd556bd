#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include "services/norvo_doc.h"

class NorvoCollectionStream;
class QScrollArea;
class QVBoxLayout;

// A student's payments, refunds and deleted payments, newest first, followed live.
class StudentPaymentHistoryPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
public:
    StudentPaymentHistoryPage(QString studentId, QString studentName, bool readOnly, QWidget *parent = nullptr);
    ~StudentPaymentHistoryPage() override;

    const QString &studentId() const { return m_studentId; }
    const QString &studentName() const { return m_studentName; }
    bool readOnly() const { return m_readOnly; }

private:
    // One live list: waiting for its first result, holding one, or failed with a message.
    struct Feed
    {
        QSharedPointer<NorvoCollectionStream> stream;
        bool ready = false;
        bool failed = false;
        QString error;
        QList<NorvoDoc> docs;
    };

    void follow(Feed &feed, const QString &collection);
    void render();
    QWidget *activeCard(const NorvoDoc &payment, double refunded);
    QWidget *deletedCard(const NorvoDoc &deletion);

    QString m_studentId;
    QString m_studentName;
    bool m_readOnly = false;

    Feed m_payments;
    Feed m_deletions;
    Feed m_refunds;
    QVBoxLayout *m_body = nullptr;       // the state shown instead of the list
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
