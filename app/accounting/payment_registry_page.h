#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The accounts department's cash ledger: its people, current and archived, from the live list of
// its own people. A card opens the person's ledger; an archived person can be restored.
class PaymentRegistryPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString investorKey READ investorKey CONSTANT)
public:
    explicit PaymentRegistryPage(QString investorKey, QWidget *parent = nullptr);
    ~PaymentRegistryPage() override;

    const QString &investorKey() const { return m_investorKey; }

    // Current people (isActive not false) and archived ones, each by name, code unit by code unit.
    struct People
    {
        QList<NorvoDoc> current;
        QList<NorvoDoc> archived;
    };
    static People splitPeople(const QList<NorvoDoc> &people);

    // Rebuilds from a live list so far (tests wait on it).
    int rebuilds() const { return m_rebuilds; }

    QCoro::Task<> _addPerson();

Q_SIGNALS:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPeople(const QList<NorvoDoc> &docs);
    void showError(const QString &message);
    QWidget *personCard(const NorvoDoc &person, bool archived, int index);
    void openPerson(const NorvoDoc &person, bool archived);
    QCoro::Task<> restorePerson(NorvoDoc person);

    const QString m_investorKey;
    QSharedPointer<NorvoCollectionStream> m_stream;
    int m_rebuilds = 0;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_addButton = nullptr;
};
