/*
 * Builds the "⋮" menu of a recorded payment and runs the chosen entry as a coroutine, with act
 * leading to edit, remove or refund. All three test the caller's rights through _canManagePayment,
 * ask in a dialog and then hand the change to TuitionPaymentChangeService. Edit and remove meet in
 * _changePayment, which saves, has the notices of a deletion sent and reports; refund does its own
 * reading and reporting. The screen can close during a wait, so the context is held in a QPointer
 * and tested again before a new dialog opens on it. Results and service failures are shown through
 * the snack bar.
 */
#include "accounts/tuition_payment_actions.h"

#include "backend/http_transport.h"

#include "accounts/tuition_refund_dialog.h"
#include "services/auth_service.h"
#include "services/norvo_error.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QColor kPaymentActionsRed(0xC6, 0x28, 0x28);

// The payment's data as the changes take it: a copy with its document id under "id".
QVariantMap paymentActionsCopy(const QueryDocumentSnapshot &payment)
{
    // The id is inserted last, so it replaces an "id" field the document itself may hold. The
    // service refuses a payment whose "id" is empty.
    QVariantMap copy = payment.data();
    copy.insert(u"id"_s, payment.id());
    return copy;
}

// A service's state errors may come prefixed; the user sees the text alone.
QString paymentActionsErrorText(const std::exception &error)
{
    QString text = NorvoWidgetKit::errorText(error);
    // The prefix is 11 characters long with the space after the colon, so mid(11) starts at the
    // first character of the message. The number has to change with the prefix.
    if (text.startsWith(u"Bad state: "_s))
        text = text.mid(11);
    return text;
}

// Callers report after waits, when the screen may be gone. The cleared QPointer then drops the
// message, so they need no test of their own before calling.
void paymentActionsMessage(const QPointer<QWidget> &context, const QString &text)
{
    if (context)
        NorvoSnackBar::show(context, text);
}

// A standard icon drawn in one colour (the bin of the red entry).
QIcon paymentActionsTinted(const QIcon &icon, const QColor &colour)
{
    QPixmap pixmap = icon.pixmap(24, 24);
    QPainter painter(&pixmap);
    // SourceIn keeps the transparency of the pixels already there and takes only the colour from
    // the fill. The default mode would paint a solid square over the bin.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    // Painting has to end before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// An amount typed into a field: "," removed, trimmed, Arabic digits allowed; none when it is no
// finite number.
std::optional<double> paymentActionsTyped(const QString &text)
{
    QString plain = text;
    // The comma is a thousands separator wherever it stands: "1,500" becomes 1500, and "1,5"
    // becomes 15, not one and a half.
    plain.remove(u',');
    const std::optional<double> value = NorvoTypedNumber::decimal(plain.trimmed());
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The day a payment is filed under: paymentDate, else createdAt, read leniently.
QDate paymentEditDayOf(const QVariantMap &payment)
{
    QVariant value = payment.value(u"paymentDate"_s);
    // Text of spaces alone counts as no date, so such a payment opens on its createdAt day.
    if (RecordText::of(value).trimmed().isEmpty())
        value = payment.value(u"createdAt"_s);
    return TuitionAccountsText::_parsePaymentDateValue(value).date();
}

// The whole-number text a stored amount opens the edit dialog with.
QString paymentActionsWhole(const QVariant &value)
{
    return QString::number(std::llround(DovraneTuitionUtils::amount(value)));
}

// What the edit dialog hands back.
struct PaymentEditInput
{
    double amount = 0;
    QDate day;
    QString method;
    std::optional<double> cash;
    std::optional<double> card;
};

// Gives only values the method box holds. An absent or unknown method becomes "cash"; otherwise
// findData would return -1 and the box would open with nothing chosen.
QString paymentEditMethodOf(const QVariantMap &payment)
{
    const QString stored = RecordText::of(payment, u"paymentMethod"_s);
    if (stored == u"cash"_s || stored == u"card"_s || stored == u"mixed"_s)
        return stored;
    return u"cash"_s;
}

// "تعديل الدفعة": amount, method (and its two parts while mixed) and the day. A typed amount that is
// no number above zero, or mixed parts that do not add up to it, keep the dialog open with a
// message.
QCoro::Task<std::optional<PaymentEditInput>> paymentEditDialog(QWidget *context, QVariantMap payment)
{
    // The payment comes in by value because this coroutine outlives the call that started it; a
    // reference could dangle once the dialog waits.
    QDialog *dialog = NorvoDialogs::create(context, u"تعديل الدفعة"_s, u"paymentEditDialog"_s);
    dialog->setMinimumWidth(420);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    // Another layout type there would break the calls below.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *amount = new QLineEdit(paymentActionsWhole(payment.value(u"amount"_s)), dialog);
    amount->setObjectName(u"paymentEditAmount"_s);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    NorvoWidgetKit::setUpTextBox(amount);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"مبلغ التسديد"_s, amount, dialog));
    layout->addWidget(amount);

    auto *method = new QComboBox(dialog);
    method->setObjectName(u"paymentEditMethod"_s);
    method->addItem(u"نقداً"_s, u"cash"_s);
    method->addItem(u"بطاقة"_s, u"card"_s);
    method->addItem(u"نقداً + بطاقة"_s, u"mixed"_s);
    method->setCurrentIndex(method->findData(paymentEditMethodOf(payment)));
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"نوع التسديد"_s, method, dialog));
    layout->addWidget(method);

    auto *partsBox = new QWidget(dialog);
    partsBox->setObjectName(u"paymentEditParts"_s);
    auto *parts = new QVBoxLayout(partsBox);
    parts->setContentsMargins(0, 0, 0, 0);
    auto *cash = new QLineEdit(paymentActionsWhole(payment.value(u"cashAmount"_s)), partsBox);
    cash->setObjectName(u"paymentEditCash"_s);
    cash->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    NorvoWidgetKit::setUpTextBox(cash);
    auto *card = new QLineEdit(paymentActionsWhole(payment.value(u"cardAmount"_s)), partsBox);
    card->setObjectName(u"paymentEditCard"_s);
    card->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    NorvoWidgetKit::setUpTextBox(card);
    parts->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ نقداً"_s, cash, partsBox));
    parts->addWidget(cash);
    parts->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ بالبطاقة"_s, card, partsBox));
    parts->addWidget(card);
    layout->addWidget(partsBox);
    // Run once for the stored method and again on each change of the box. Hidden parts keep their
    // text, so switching to cash and back loses nothing, and saving reads them only while the
    // method is mixed.
    const auto showParts = [partsBox, method] { partsBox->setVisible(method->currentData().toString() == u"mixed"_s); };
    showParts();
    QObject::connect(method, &QComboBox::currentIndexChanged, dialog, showParts);

    // The date is shared by the picker's callback, the button text and the save step. With plain
    // copies in the lambdas, a picked day would never reach the saved input.
    auto day = std::make_shared<QDate>(paymentEditDayOf(payment));
    auto *dateRow = new QPushButton(dialog);
    dateRow->setObjectName(u"paymentEditDate"_s);
    // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise open the
    // date picker instead of saving.
    dateRow->setAutoDefault(false);
    const auto showDay = [dateRow, day] { dateRow->setText(u"تاريخ التسديد: "_s + day->toString(u"yyyy/MM/dd"_s)); };
    showDay();
    layout->addWidget(dateRow);
    QPointer<QDialog> guard(dialog);
    QObject::connect(dateRow, &QPushButton::clicked, dialog, [guard, day, showDay] {
        NorvoDatePicker::Options options;
        options.initial = *day;
        options.first = QDate(2020, 1, 1);
        options.last = QDate(2100, 1, 1);
        auto picking = NorvoDatePicker::pick(guard, options);
        // The picker answers later, when the edit dialog may be closed. The dialog as receiver and
        // the guard both cover that, and a picker left without a choice keeps the earlier day.
        QCoro::connect(std::move(picking), guard.data(), [guard, day, showDay](std::optional<QDate> picked) {
            if (guard && picked) {
                *day = *picked;
                showDay();
            }
        });
    });

    QLabel *error = NorvoWidgetKit::errorLine(u"paymentEditError"_s, dialog);
    layout->addWidget(error);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"paymentEditSave"_s, u"paymentEditCancel"_s);
    QPushButton *save = buttons.confirm;
    QPushButton *cancel = buttons.cancel;
    layout->addLayout(buttons.row);

    // The save step writes here and the coroutine reads it after the dialog has ended. It stays
    // empty until a save passes all checks.
    auto result = std::make_shared<std::optional<PaymentEditInput>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        // Shows the reason in the dialog's error line. Each caller returns right after it without
        // accepting, which keeps the dialog and the typed values in place.
        const auto refuse = [error](const QString &text) {
            error->setText(text);
            error->show();
        };
        const std::optional<double> typed = paymentActionsTyped(amount->text());
        if (!typed || !(*typed > 0)) {
            refuse(u"أدخل مبلغاً صحيحاً أكبر من صفر"_s);
            return;
        }
        // The two parts stay empty unless the method is mixed, so leftover text in the hidden
        // fields is not passed on.
        PaymentEditInput input{*typed, *day, method->currentData().toString(), std::nullopt, std::nullopt};
        if (input.method == u"mixed"_s) {
            input.cash = paymentActionsTyped(cash->text());
            input.card = paymentActionsTyped(card->text());
            if (!input.cash || !input.card || *input.cash < 0 || *input.card < 0) {
                refuse(u"أدخل المبلغ النقدي ومبلغ البطاقة بأرقام لا تقل عن صفر"_s);
                return;
            }
            // The tolerance absorbs binary rounding, not a real difference: 1000 and 500 pass for
            // 1500, while 1000 and 499.99 miss by 0.01 and are refused. The service tests the same
            // limit again.
            if (std::fabs(*input.cash + *input.card - input.amount) > 0.005) {
                refuse(u"مجموع المبلغ النقدي ومبلغ البطاقة يجب أن يساوي مبلغ الدفعة"_s);
                return;
            }
        }
        *result = input;
        // Accepting comes after the result is filled, since the waiting coroutine reads it once
        // the dialog reports Accepted.
        dialog->accept();
    });
    amount->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *result;
}

} // namespace

QToolButton *TuitionPaymentActions::menu(QWidget *context, QueryDocumentSnapshot payment)
{
    // The context owns the button and the button owns the menu, so both go with the screen.
    auto *button = new QToolButton(context);
    button->setObjectName(u"paymentMenu_"_s + payment.id());
    button->setToolTip(u"خيارات الدفعة"_s);
    button->setText(u"⋮"_s);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);

    auto *entries = new QMenu(button);
    entries->setObjectName(u"paymentMenuEntries"_s);
    QStyle *style = button->style();
    struct Entry
    {
        QString value;
        QString text;
        QIcon icon;
    };
    const QList<Entry> list{
        {u"edit"_s, u"تعديل"_s, style->standardIcon(QStyle::SP_FileDialogContentsView)},
        {u"refund"_s, u"استرجاع مبلغ"_s, style->standardIcon(QStyle::SP_BrowserReload)},
        {u"delete"_s, u"حذف"_s, paymentActionsTinted(style->standardIcon(QStyle::SP_TrashIcon), kPaymentActionsRed)},
    };
    // An entry may be chosen long after this method has returned, so the handler keeps a guarded
    // pointer to the screen and its own copy of the payment.
    QPointer<QWidget> host(context);
    for (const Entry &entry : list) {
        QAction *action = nullptr;
        if (entry.value == u"delete"_s) {
            action = NorvoWidgetKit::redMenuEntry(entries, entry.icon, entry.text, u"paymentMenu_delete"_s);
        } else {
            action = entries->addAction(entry.icon, entry.text);
        }
        action->setObjectName(u"paymentMenu_"_s + entry.value);
        action->setData(entry.value);
        // The button waits for its action: a second click cannot send the same change twice.
        QObject::connect(action, &QAction::triggered, button, [host, payment, button, value = entry.value] {
            if (!host || !button->isEnabled())
                return;
            button->setEnabled(false);
            // The button is the receiver of the callback, so it is enabled again only if it still
            // exists when the action ends. Cancelled and refused actions end the task too and free
            // the button the same way.
            QCoro::connect(act(host, payment, value), button, [button] { button->setEnabled(true); });
        });
    }
    // setMenu does not take ownership; the menu is freed because it was created with the button as
    // parent.
    button->setMenu(entries);
    return button;
}

void TuitionPaymentActions::choose(QWidget *context, QueryDocumentSnapshot payment, QString value)
{
    if (!context)
        return;
    // The context is the receiver that QCoro::connect needs, hence the null test above. The
    // callback is empty because the action reports its own outcome.
    QCoro::connect(act(context, payment, value), context, [] {});
}

QCoro::Task<> TuitionPaymentActions::act(QWidget *context, QueryDocumentSnapshot payment, QString value)
{
    // The values match the ones menu stores in its entries. An unknown value matches no branch and
    // the task ends without doing anything.
    if (value == u"edit"_s)
        co_await edit(context, payment);
    else if (value == u"refund"_s)
        co_await refund(context, payment);
    else if (value == u"delete"_s)
        co_await remove(context, payment);
}

QCoro::Task<bool> TuitionPaymentActions::_canManagePayment(QWidget *context)
{
    QPointer<QWidget> self(context);
    QVariantMap profile;
    // Two flags keep three outcomes apart: a profile was read, none was found, or the read failed
    // on the connection. The profile stays empty in the last two, and access is refused unless a
    // read succeeded.
    bool read = true;
    bool unreachable = false;
    try {
        const std::optional<QVariantMap> found = co_await AuthService::myProfile();
        read = found.has_value();
        profile = found.value_or(QVariantMap());
    } catch (const std::exception &e) {
        qDebug().noquote() << "TuitionPaymentActions:" << u"profile read failed: "_s + NorvoWidgetKit::errorText(e);
        read = false;
        unreachable = NorvoWidgetKit::isConnectionFailure(e);
    }
    // The founder test comes before the role test, so a founder account is refused even if its
    // role is "manager".
    if (read && TuitionPaymentChangeService::isFounderAccount(profile))
        co_return false;
    const QString role = RecordText::of(profile, u"role"_s).trimmed();
    // The role is trimmed but compared exactly: " manager " passes, "Manager" does not.
    if (read && (role == u"superAdmin"_s || role == u"investor"_s || role == u"manager"_s))
        co_return true;
    // An unanswered read says nothing about the rights: the connection is what failed.
    paymentActionsMessage(self, unreachable ? HttpTransport::networkErrorText()
                                            : u"إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام"_s);
    co_return false;
}

QCoro::Task<> TuitionPaymentActions::edit(QWidget *context, QueryDocumentSnapshot payment)
{
    QPointer<QWidget> self(context);
    const bool allowed = co_await _canManagePayment(context);
    if (!allowed || !self)
        co_return;
    const std::optional<PaymentEditInput> input = co_await paymentEditDialog(context, payment.data());
    if (!self || !input)
        co_return;
    TuitionPaymentChangeOptions options;
    options.newAmount = input->amount;
    // Noon keeps the chosen day when the time is turned into UTC: at UTC+3 it becomes 09:00 of the
    // same day, while midnight would become 21:00 of the day before.
    options.newDate = QDateTime(input->day, QTime(12, 0));
    options.newPaymentMethod = input->method;
    options.newCashAmount = input->cash;
    options.newCardAmount = input->card;
    co_await _changePayment(context, payment, options);
}

QCoro::Task<> TuitionPaymentActions::remove(QWidget *context, QueryDocumentSnapshot payment)
{
    QPointer<QWidget> self(context);
    const bool allowed = co_await _canManagePayment(context);
    if (!allowed || !self)
        co_return;
    QList<NorvoDialogs::Button> buttons{
        {u"إلغاء"_s, false, {}, false, false, u"paymentDeleteCancel"_s},
        {u"حذف"_s, true, {}, true, true, u"paymentDeleteConfirm"_s},
    };
    const QVariant answer = co_await NorvoDialogs::ask(context, u"حذف الدفعة"_s, u"هل تريد حذف هذه الدفعة نهائيًا؟"_s,
                                                       buttons, u"paymentDeleteDialog"_s);
    // An invalid QVariant converts to false, so only an explicit yes goes on to the deletion.
    if (!self || answer.toBool() != true)
        co_return;
    TuitionPaymentChangeOptions options;
    options.deletePayment = true;
    co_await _changePayment(context, payment, options);
}

QCoro::Task<> TuitionPaymentActions::_changePayment(QWidget *context, QueryDocumentSnapshot payment,
                                                    TuitionPaymentChangeOptions options)
{
    QPointer<QWidget> self(context);
    const QVariantMap copy = paymentActionsCopy(payment);
    QVariantMap answer;
    // changePayment is a coroutine, so what it throws, its early checks included, comes out at the
    // co_await. That is why only the wait stands inside the try.
    auto change = TuitionPaymentChangeService::changePayment(copy, options);
    try {
        answer = co_await std::move(change);
    } catch (const std::exception &e) {
        paymentActionsMessage(self, u"تعذر حفظ العملية: "_s + paymentActionsErrorText(e));
        co_return;
    }
    // The audit record came with the deletion; the notices follow it and never fail it.
    if (options.deletePayment)
        co_await _notifyDeletedPayment(answer.value(u"deletion"_s).toMap());
    // Reached only once the change is saved. For a deletion the message also waits for the
    // notices, so the menu button stays disabled until they are done.
    paymentActionsMessage(self, options.deletePayment ? u"تم حذف الدفعة"_s : u"تم تعديل الدفعة"_s);
}

QCoro::Task<> TuitionPaymentActions::_notifyDeletedPayment(QVariantMap deletion)
{
    co_await TuitionPaymentChangeService::notifyDeletedPayment(deletion);
}

QCoro::Task<> TuitionPaymentActions::refund(QWidget *context, QueryDocumentSnapshot payment)
{
    QPointer<QWidget> self(context);
    const bool allowed = co_await _canManagePayment(context);
    if (!allowed || !self)
        co_return;
    const QVariantMap copy = paymentActionsCopy(payment);
    const double amount = DovraneTuitionUtils::amount(copy.value(u"amount"_s));
    // Written as a negation so that NaN, which is not above zero either, is refused as well.
    if (!(amount > 0)) {
        paymentActionsMessage(self, u"قيمة الدفعة غير صالحة للاسترجاع"_s);
        co_return;
    }
    double available = 0;
    try {
        // What is left has to be known before the dialog opens, as it is the dialog's upper limit.
        // A payment of 1000 with 400 already refunded offers 600.
        available = co_await TuitionPaymentChangeService::availableForRefund(payment.id(), amount);
    } catch (const std::exception &e) {
        paymentActionsMessage(self, u"تعذر استرجاع المبلغ: "_s + paymentActionsErrorText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (!(available > 0)) {
        paymentActionsMessage(self, u"تم استرجاع كامل قيمة هذه الدفعة سابقاً"_s);
        co_return;
    }
    const std::optional<TuitionRefundInput> input = co_await TuitionRefundDialog::show(context, available);
    if (!self || !input)
        co_return;
    // The dialog's answer is tested again: with 600 available, 700 or 0 ends here and no refund is
    // sent.
    if (!(input->amount > 0) || input->amount > available) {
        paymentActionsMessage(self, u"مبلغ الاسترجاع غير صالح"_s);
        co_return;
    }
    // The refund changes the student's account, so a payment without a student id cannot be
    // refunded. The service repeats this test for its other callers.
    if (RecordText::of(copy, u"studentId"_s).trimmed().isEmpty()) {
        paymentActionsMessage(self, u"تعذر تحديد الطالب المرتبط بالدفعة"_s);
        co_return;
    }
    // As in _changePayment, the task's exceptions surface at the co_await inside the try.
    auto recording = TuitionPaymentChangeService::refund(copy, *input);
    try {
        co_await std::move(recording);
    } catch (const std::exception &e) {
        paymentActionsMessage(self, u"تعذر استرجاع المبلغ: "_s + paymentActionsErrorText(e));
        co_return;
    }
    paymentActionsMessage(self, u"تم استرجاع "_s + TuitionAccountsText::_money(input->amount) + u" د.ع وتحديث حساب الطالب"_s);
}
