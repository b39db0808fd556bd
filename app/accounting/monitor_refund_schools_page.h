#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class NorvoCollectionStream;
class QLabel;
class QVBoxLayout;

// The founder's linked schools, each with the number and total of its refunds (live), from which
// the refund register of one school opens read-only: a founder looks, and clears no benefit.
class MonitorRefundSchoolsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MonitorRefundSchoolsPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~MonitorRefundSchoolsPage() override;

    // Trimmed, blanks and repeats dropped, the first of each kept in order.
    static QStringList cleanIds(const QStringList &ids);
    // The school's name, else "مدرسة".
    static QString schoolName(const QVariantMap &school);

    // The schools shown, in the order of the ids (each with its _documentId).
    const QList<QVariantMap> &schools() const { return m_schools; }

Q_SIGNALS:
    // The school cards were shown afresh (schools loaded, a list of refunds came).
    void refreshed();

private:
    QCoro::Task<> load();
    void subscribe();
    void showMessage(const QString &text);
    void showCards();
    void openSchool(const QString &id, const QString &name);

    const QStringList m_ids;
    QList<QVariantMap> m_schools;
    QList<QVariantMap> m_refunds;
    QSharedPointer<NorvoCollectionStream> m_stream;

    DovraneBusyRing *m_busy = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
