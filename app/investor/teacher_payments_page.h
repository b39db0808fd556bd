#pragma once

#include "services/norvo_doc.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One teacher's salary payments, live, highest month first, with their total; each can be edited
// or deleted through the actions the payroll screen hands in.
class _TeacherPaymentsPage : public QWidget
{
    Q_OBJECT
public:
    using Money = std::function<QString(const QVariant &)>;
    using MonthReader = std::function<int(const QVariant &)>;
    using PaymentAction = std::function<void(const NorvoDoc &)>;

    _TeacherPaymentsPage(QString investorKey, QString teacherId, QString teacherName, std::optional<QString> schoolName,
                         Money money, MonthReader monthReader, PaymentAction edit, PaymentAction remove,
                         QWidget *parent = nullptr);
    ~_TeacherPaymentsPage() override;

    const QString &teacherId() const { return m_teacherId; }
    const QString &teacherName() const { return m_teacherName; }
    const std::optional<QString> &schoolName() const { return m_schoolName; }
    // The payments shown, in their order.
    const QList<NorvoDoc> &payments() const { return m_shown; }
    // Rebuilds from a live list so far (tests wait on it).
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    void rebuilt();

private:
    void showPayments(const QList<NorvoDoc> &docs);
    void showError(const QString &message);
    QWidget *header(double total);
    QWidget *paymentCard(const NorvoDoc &payment, int index);

    const QString m_investorKey;
    const QString m_teacherId;
    const QString m_teacherName;
    const std::optional<QString> m_schoolName;
    const Money m_money;
    const MonthReader m_monthReader;
    const PaymentAction m_edit;
    const PaymentAction m_remove;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<NorvoDoc> m_shown;
    int m_rebuilds = 0;

    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
