#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Records a teacher's salary for a month, or corrects a recorded one. A second payment for the same
// teacher and month number is refused; it closes itself after a save.
class _SalaryPaymentEditorPage : public QWidget
{
    Q_OBJECT
public:
    // teachers: the payroll teachers (at least one); payments: the department's payments as shown
    // when it opened; paymentId and initial: the payment for an edit, empty for a new one.
    _SalaryPaymentEditorPage(QString investorKey, QList<NorvoDoc> teachers, QList<NorvoDoc> payments,
                             QString paymentId = {}, QVariantMap initial = {}, QWidget *parent = nullptr);

    bool isEdit() const { return !m_paymentId.isEmpty(); }
    const QString &selectedTeacherId() const { return m_teacherId; }
    int selectedMonth() const { return m_month; }
    bool isSaving() const { return m_saving; }
    QString errorText() const;

    // The amount field's first text: empty without an amount, a number rounded to a whole one, any
    // other value's text without commas.
    static QString initialAmountText(const QVariantMap &initial);

    QCoro::Task<> _save();

private:
    void setSaving(bool saving);
    void showError(const QString &text);

    const QString m_investorKey;
    const QList<NorvoDoc> m_teachers;
    const QList<NorvoDoc> m_payments;
    const QString m_paymentId;
    QString m_teacherId;
    int m_month = 1;
    bool m_saving = false;

    QComboBox *m_teacher = nullptr;
    QComboBox *m_monthBox = nullptr;
    QLineEdit *m_amount = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    DovraneBusyRing *m_busy = nullptr;
};
