#pragma once

#include "services/firestore/document_reference.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

class QDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The dialog that sets one student's yearly transport fee: one number field and "حفظ", which merges
// the fee into the student's transport link and closes; a fee that does not read, or is below 0,
// is refused and nothing is written. The content of a NorvoDialogs dialog, which owns it.
class _TransportFeeEditDialog : public QWidget
{
    Q_OBJECT
public:
    // Shows the dialog ("transportFeeEditDialog") over the context's window; completes when it closes.
    static QCoro::Task<> open(QWidget *context, DocumentReference reference, QString studentName, QVariant storedFee);
    // The field's first text: the stored value's text form unless it is missing or blank.
    static QString initialText(const QVariant &storedFee);

    QLineEdit *field() const { return m_field; }
    bool isSaving() const { return m_saving; }
    // Reads the field and writes the fee; closes the dialog once written.
    QCoro::Task<> _save();

Q_SIGNALS:
    void savingChanged(bool saving);

private:
    _TransportFeeEditDialog(QDialog *dialog, DocumentReference reference, const QVariant &storedFee);
    void setSaving(bool saving);

    QDialog *const m_dialog;
    const DocumentReference m_reference;
    bool m_saving = false;
    QLineEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
};
