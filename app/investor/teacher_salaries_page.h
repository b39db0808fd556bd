#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class NorvoCollectionStream;
struct _TeacherSalarySummary;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The accounts department's teacher payroll: the total paid, its payroll teachers (filled from the
// teacher accounts of its schools when it opens, and by hand) and one line per teacher who has
// salary payments, from live lists of its own records. A teacher's card tells the teacher to
// collect the salary, by a notice and a push.
class TeacherSalariesPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString investorKey READ investorKey CONSTANT)
    Q_PROPERTY(QVariantList schools READ schoolsList CONSTANT)
public:
    // schools: the department's schools as {id, name}, in the menu's order.
    TeacherSalariesPage(QString investorKey, QList<QMap<QString, QString>> schools, QWidget *parent = nullptr);
    ~TeacherSalariesPage() override;

    const QString &investorKey() const { return m_investorKey; }
    const QList<QMap<QString, QString>> &schools() const { return m_schools; }
    QVariantList schoolsList() const;

    // The trimmed name of the school with that id; "مدرسة" when there is none or it is blank.
    QString _schoolName(const QString &schoolId) const;

    // The payroll teachers and payments shown, in their order.
    const QList<NorvoDoc> &teachers() const { return m_teachers; }
    const QList<NorvoDoc> &payments() const { return m_payments; }
    bool isSyncRunning() const { return m_syncRunning; }
    // Synchronisations finished so far, and rebuilds of the list (tests wait on them).
    int syncsDone() const { return m_syncsDone; }
    int rebuilds() const { return m_rebuilds; }

    QCoro::Task<> _syncTeachersFromAccounts();
    QCoro::Task<> _notifySalaryPickup(NorvoDoc entry);
    void _openTeacherForm(std::optional<NorvoDoc> teacher = std::nullopt);
    void _openPaymentForm(std::optional<NorvoDoc> payment = std::nullopt);
    QCoro::Task<> _deleteTeacher(NorvoDoc entry);
    QCoro::Task<> _deletePayment(NorvoDoc payment);

Q_SIGNALS:
    void rebuilt();
    void syncFinished();
    // A pickup notice ended: sent, or not (no account, a failure).
    void pickupNoticeFinished(bool sent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showFailure(const QString &message);
    QWidget *teacherCard(const NorvoDoc &teacher, int index);
    QWidget *groupCard(const _TeacherSalarySummary &group, int index);
    QWidget *heading(const QString &text, const QString &objectName, QWidget *action = nullptr);
    void openGroup(const _TeacherSalarySummary &group);
    void push(QWidget *page);
    // Asks with the confirm page, then runs the removal; a failure shows "<failurePhrase>: <error>".
    QCoro::Task<> deleteOnConfirm(QString title, QString question, std::function<QCoro::Task<>()> remove, QString what,
                                  QString failurePhrase);

    const QString m_investorKey;
    const QList<QMap<QString, QString>> m_schools;
    QSharedPointer<NorvoCollectionStream> m_teacherStream;
    QSharedPointer<NorvoCollectionStream> m_paymentStream;
    QList<NorvoDoc> m_teachers;
    QList<NorvoDoc> m_payments;
    QString m_teacherError;
    QString m_paymentError;
    bool m_syncRunning = false;
    int m_syncsDone = 0;
    int m_rebuilds = 0;

    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_addPayment = nullptr;
};
