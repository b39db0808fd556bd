/*
 * Builds the refund form, waits for it to close and returns the checked input or nothing.
 * typedAmount is the single reading of the amount box, used by the live line of what is kept and
 * by the confirm check, so both judge the same number. Confirming puts the input into a shared
 * result before the dialog is accepted, and the waiting coroutine then hands it back. Recording
 * the refund is left to the caller.
 */
#include "accounts/tuition_refund_dialog.h"

#include "ui/norvo_dialogs.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/tuition_accounts_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

double TuitionRefundDialog::typedAmount(const QString &text)
{
    QString plain = text;
    // Grouping commas go first so that the figure is read whole: "25,000" becomes "25000" and
    // gives 25000. Unreadable text gives 0, which the confirm check refuses like a typed zero.
    plain.remove(u',');
    const std::optional<double> value = NorvoTypedNumber::decimal(plain.trimmed());
    return value && std::isfinite(*value) ? *value : 0.0;
}

QCoro::Task<std::optional<TuitionRefundInput>> TuitionRefundDialog::show(QWidget *context, double available)
{
    QDialog *dialog = NorvoDialogs::create(context, u"استرجاع مبلغ"_s, u"tuitionRefundDialog"_s);
    dialog->setMinimumWidth(420);
    // The cast is unchecked: it relies on NorvoDialogs::create having installed a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    const QString availableText = TuitionAccountsText::_money(available) + u" د.ع"_s;

    auto *availableLine = NorvoWidgetKit::centredLabel(u"قيمة الدفعة المتاحة: "_s + availableText,
                                                       u"tuitionRefundAvailable"_s, dialog);
    availableLine->setFont(NorvoWidgetKit::bold(availableLine->font()));
    layout->addWidget(availableLine);

    auto *amount = new QLineEdit(dialog);
    amount->setObjectName(u"tuitionRefundAmount"_s);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    NorvoWidgetKit::setUpTextBox(amount);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ المراد استرجاعه"_s, amount, dialog));
    layout->addWidget(amount);

    auto *benefit = NorvoWidgetKit::label(QString(), u"tuitionRefundBenefit"_s, dialog);
    benefit->setStyleSheet(u"QLabel { background: #FFF7E0; border: 1px solid #F5C451; border-radius: 10px; "
                           "padding: 8px; color: #6B4A00; }"_s);
    layout->addWidget(benefit);
    // With 50,000 available, typing 20,000 shows 30,000 kept; typing 60,000 shows 0 rather than a
    // negative figure, though confirming it is refused.
    const auto refreshBenefit = [benefit, amount, available] {
        const double kept = std::max(0.0, available - typedAmount(amount->text()));
        benefit->setText(u"المستفاد من الاسترجاع: "_s + TuitionAccountsText::_money(kept) + u" د.ع"_s);
    };
    // textChanged fires only on a change, so this first call fills the line; with the box still
    // empty it shows the full available amount.
    refreshBenefit();
    QObject::connect(amount, &QLineEdit::textChanged, dialog, refreshBenefit);

    auto *reason = new QPlainTextEdit(dialog);
    reason->setObjectName(u"tuitionRefundReason"_s);
    NorvoWidgetKit::setUpTextBox(reason, 2, 2);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"سبب الاسترجاع (اختياري)"_s, reason, dialog));
    layout->addWidget(reason);

    QLabel *error = NorvoWidgetKit::errorLine(u"tuitionRefundError"_s, dialog);
    layout->addWidget(error);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"تأكيد الاسترجاع"_s, u"tuitionRefundConfirm"_s, u"tuitionRefundCancel"_s);
    QPushButton *confirm = buttons.confirm;
    QPushButton *cancel = buttons.cancel;
    layout->addLayout(buttons.row);

    // Shared because the click handler captures by value: its copy of the pointer and the
    // coroutine's lead to the same optional.
    auto result = std::make_shared<std::optional<TuitionRefundInput>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
        const double typed = typedAmount(amount->text());
        // An amount equal to what is available passes, so the whole remainder can be given back. A
        // refusal leaves the dialog open with the typed texts in place.
        if (!(typed > 0) || typed > available) {
            error->setText(u"أدخل مبلغاً أكبر من صفر ولا يتجاوز "_s + availableText);
            error->show();
            return;
        }
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        *result = TuitionRefundInput{typed, reason->toPlainText().trimmed()};
        dialog->accept();
    });
    amount->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    // Filled whenever the confirm handler accepted the dialog, and read from the shared result so
    // that no widget is needed after the wait.
    co_return *result;
}
