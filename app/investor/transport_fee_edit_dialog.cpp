/*
 * Lets the user edit one student's transport fee and writes it to the student's document. open()
 * puts this widget in a dialog and waits until that closes; _save() checks the typed text through
 * TransportFeeKit, updates the document and accepts the dialog. While the write runs, m_saving
 * blocks a second save and the cancel button, and a failed write leaves the dialog open for
 * another try.
 */
#include "investor/transport_fee_edit_dialog.h"

#include "investor/transport_fee_kit.h"
#include "transport/transport_local_photo_avatar.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The reference, name and fee are taken by value because the coroutine outlives the call that
// starts it. The context is used only before the first suspension.
QCoro::Task<> _TransportFeeEditDialog::open(QWidget *context, DocumentReference reference, QString studentName,
                                             QVariant storedFee)
{
    QDialog *dialog = NorvoDialogs::create(context, u"أجور نقل "_s + studentName, u"transportFeeEditDialog"_s);
    dialog->setMinimumWidth(400);
    auto *content = new _TransportFeeEditDialog(dialog, std::move(reference), storedFee);
    // The cast is unchecked: it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    static_cast<QVBoxLayout *>(dialog->layout())->addWidget(content);
    // Focused at once, once the dialog is up.
    QTimer::singleShot(0, content->m_field, [field = QPointer(content->m_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
    co_await NorvoDialogs::run(dialog);
}

// Blank text becomes empty so that the placeholder shows. Other text is kept as stored, outer
// spaces included, since typedFee drops them on saving.
QString _TransportFeeEditDialog::initialText(const QVariant &storedFee)
{
    const QString text = RecordText::of(storedFee);
    return text.trimmed().isEmpty() ? QString() : text;
}

_TransportFeeEditDialog::_TransportFeeEditDialog(QDialog *dialog, DocumentReference reference,
                                                 const QVariant &storedFee)
    : QWidget(dialog), m_dialog(dialog), m_reference(std::move(reference))
{
    setObjectName(u"transportFeeEdit"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_field = new QLineEdit(this);
    m_field->setObjectName(u"transportFeeEditField"_s);
    m_field->setPlaceholderText(u"مثال: 500000"_s);
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->addAction(TransportLocalPhotoAvatar::busIcon(), QLineEdit::LeadingPosition);
    m_field->setText(initialText(storedFee));
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"قيمة أجور النقل"_s, m_field, this));

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    fieldRow->addWidget(m_field, 1);
    auto *suffix = NorvoWidgetKit::label(u"د.ع"_s, u"transportFeeEditSuffix"_s, this);
    fieldRow->addWidget(suffix, 0, Qt::AlignVCenter);
    layout->addLayout(fieldRow);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"transportFeeEditSave"_s, u"transportFeeEditCancel"_s);
    m_save = buttons.confirm;
    m_cancel = buttons.cancel;
    // The small busy mark inside "حفظ" while the fee is written.
    m_progress = new QProgressBar(m_save);
    m_progress->setObjectName(u"transportFeeEditProgress"_s);
    // A range of 0 to 0 makes the bar a moving busy mark, as the write reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(28, 6);
    auto *inside = new QHBoxLayout(m_save);
    inside->setContentsMargins(6, 0, 6, 0);
    inside->addStretch(1);
    inside->addWidget(m_progress, 0, Qt::AlignVCenter);
    // Hidden explicitly, so showing the dialog does not show it too; setSaving reveals it.
    m_progress->hide();
    layout->addLayout(buttons.row);

    connect(m_cancel, &QPushButton::clicked, dialog, [this] {
        if (!m_saving)
            m_dialog->reject();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
}

// The flag changes before the signal goes out, so a listener that calls isSaving() reads the new
// state.
void _TransportFeeEditDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_progress->setVisible(saving);
    Q_EMIT savingChanged(saving);
}

QCoro::Task<> _TransportFeeEditDialog::_save()
{
    // _save() is public, so disabling the button alone would not stop a second write.
    if (m_saving)
        co_return;
    const std::optional<double> fee = TransportFeeKit::typedFee(m_field->text());
    // Refused before saving begins: nothing is written and the field stays editable.
    if (!fee) {
        NorvoSnackBar::showError(m_dialog, u"أدخل قيمة صحيحة"_s);
        co_return;
    }
    // The dialog, and this widget with it, can be destroyed while the write is awaited. Members
    // may be touched after the wait only once this pointer is found still set.
    QPointer self(this);
    setSaving(true);
    QVariantMap data{{TransportFeeKit::feeField(), *fee}};
    auto task = m_reference.update(std::move(data));
    // Holds the error past the catch block, so success and failure both pass the check of self
    // first.
    QString failure;
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        failure = NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Saving is left on here, so the buttons stay disabled as the dialog closes and no
        // savingChanged(false) follows.
        m_dialog->accept();
        co_return;
    }
    qDebug().noquote() << "_TransportFeeEditDialog:" << failure;
    setSaving(false);
    NorvoSnackBar::show(m_dialog, u"تعذر حفظ أجور النقل: "_s + failure);
}
