/*
 * Takes one tuition payment from the click to the receipt. The action checks the rights, reads the
 * fee figures from the card's record, loads the accountants, asks for the entry in a dialog, turns
 * the typed text into a cash part and a card part, records them and prints the receipt. The
 * dialog's widgets write into one shared entry, which is handed back as raw text. The amount rules
 * therefore run twice, once in the dialog to keep it open on a bad entry and once before the
 * recording. The card may be destroyed during any wait, so it is tested again after each one.
 */
#include "accounts/student_account_card.h"

#include "accounts/tuition_payment_service.h"
#include "dovrane_theme.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_form_button_row.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the payment dialog was closed with.
struct AccountPaymentEntry
{
    QString method;
    // Filled for the methods "cash" and "card"; "mixed" uses cashText and cardText instead. All
    // three texts are copied on submit, so read only those that belong to the method.
    QString amountText;
    QString cashText;
    QString cardText;
    QString accountantId;
    QDate day;
};

// A typed amount: commas and Arabic group marks removed; an empty field is 0; anything that is not
// a number, or below 0, is none.
std::optional<double> accountPaymentAmount(const QString &typed)
{
    QString text = typed;
    // Group marks go first because they may stand between digits: "1,250" becomes "1250" and gives
    // 1250.
    text.remove(u',').remove(QChar(0x066C));
    text = text.trimmed();
    // Zero rather than none lets one half of a mixed payment stay blank; the callers refuse a
    // total of 0.
    if (text.isEmpty())
        return 0.0;
    const std::optional<double> value = NorvoTypedNumber::decimal(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

QString accountPaymentDayText(const QDate &day) { return day.toString(u"yyyy/MM/dd"_s); }

// Why the typed amount cannot be recorded against what remains; empty when it can. Asked in the
// dialog, which then stays open with what was typed (the checks after it stay as the last word).
QString accountPaymentRefusal(const QString &method, const QString &amountText, const QString &cashText,
                              const QString &cardText, double remaining)
{
    // Both parts start at 0, not none, so the part the method does not use adds nothing and does
    // not count as unreadable.
    std::optional<double> cashPart = 0.0;
    std::optional<double> cardPart = 0.0;
    if (method == u"mixed"_s) {
        cashPart = accountPaymentAmount(cashText);
        cardPart = accountPaymentAmount(cardText);
    } else if (method == u"card"_s) {
        cardPart = accountPaymentAmount(amountText);
    } else {
        cashPart = accountPaymentAmount(amountText);
    }
    // An amount that is not a number must not turn into a smaller payment or a silent stop.
    if (!cashPart || !cardPart || *cashPart + *cardPart <= 0)
        return u"أدخل مبلغ تسديد صحيحاً"_s;
    // With 100 remaining, 60 in cash and 50 by card make 110 and are refused, while 60 and 40
    // pass, since paying exactly what remains is allowed.
    if (*cashPart + *cardPart > remaining)
        return u"مبلغ التسديد أكبر من المبلغ المتبقي"_s;
    return {};
}

// The dialog of one payment: amount (or its cash and card parts), method, receiving accountant
// and day. Completes with nothing on "إلغاء".
QCoro::Task<std::optional<AccountPaymentEntry>> askAccountPayment(QWidget *context, QString title,
                                                                  double remaining,
                                                                  QList<PaymentAccountant> accountants)
{
    // A guarded pointer, because the dialog can be destroyed together with its context while the
    // coroutine waits for it.
    QPointer<QDialog> dialog = NorvoDialogs::create(context, title, u"accountPaymentDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // Shared by the coroutine and the handlers below, which capture by value: each holds the same
    // entry, and it stays readable after the dialog and its handlers are gone.
    auto state = std::make_shared<AccountPaymentEntry>();
    state->method = u"cash"_s;
    state->day = QDate::currentDate();
    // A single accountant gets no choice box further down, so the id must be set here or the
    // submit handler would refuse the entry.
    if (accountants.size() == 1)
        state->accountantId = accountants.first().id;

    const auto amountBox = [&](const QString &name) {
        auto *box = new QLineEdit(dialog);
        box->setObjectName(name);
        NorvoWidgetKit::setUpTextBox(box);
        box->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        return box;
    };

    auto *amountPart = new QWidget(dialog);
    auto *amountColumn = new QVBoxLayout(amountPart);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    QLineEdit *amount = amountBox(u"accountPaymentAmount"_s);
    amountColumn->addWidget(NorvoWidgetKit::fieldLabel(u"مبلغ التسديد"_s, amount, amountPart));
    amountColumn->addWidget(amount);
    amountColumn->addWidget(NorvoWidgetKit::label(u"المتبقي: "_s + TuitionAccountsText::_money(remaining),
                                                  u"accountPaymentRemaining"_s, amountPart));
    layout->addWidget(amountPart);

    // The first item becomes the current one as soon as it is added, which matches the "cash"
    // preset in the entry. Reordering the items would need the preset changed too.
    auto *method = new QComboBox(dialog);
    method->setObjectName(u"accountPaymentMethod"_s);
    method->addItem(u"نقداً"_s, u"cash"_s);
    method->addItem(u"بطاقة"_s, u"card"_s);
    method->addItem(u"نقداً + بطاقة"_s, u"mixed"_s);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"نوع التسديد"_s, method, dialog));
    layout->addWidget(method);

    auto *mixedPart = new QWidget(dialog);
    auto *mixedColumn = new QVBoxLayout(mixedPart);
    mixedColumn->setContentsMargins(0, 0, 0, 0);
    QLineEdit *cash = amountBox(u"accountPaymentCash"_s);
    QLineEdit *card = amountBox(u"accountPaymentCard"_s);
    mixedColumn->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ نقداً"_s, cash, mixedPart));
    mixedColumn->addWidget(cash);
    mixedColumn->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ بالبطاقة"_s, card, mixedPart));
    mixedColumn->addWidget(card);
    // Hidden at the start because the method begins as "cash"; the handler below swaps the two
    // parts.
    mixedPart->hide();
    layout->addWidget(mixedPart);

    // Text typed in the part that gets hidden is kept, so switching back shows it again. It does
    // no harm meanwhile, as the refusal check reads only the fields of the chosen method.
    QObject::connect(method, &QComboBox::currentIndexChanged, dialog, [=] {
        state->method = method->currentData().toString();
        const bool mixed = state->method == u"mixed"_s;
        amountPart->setVisible(!mixed);
        mixedPart->setVisible(mixed);
    });

    const auto accountantName = [](const PaymentAccountant &entry) {
        return entry.name.isEmpty() ? u"محاسب"_s : entry.name;
    };
    if (accountants.size() == 1) {
        auto *fixed = NorvoWidgetKit::label(u"المحاسب المستلم: "_s + accountantName(accountants.first()),
                                            u"accountPaymentAccountant"_s, dialog);
        layout->addWidget(fixed);
    } else {
        auto *choice = new QComboBox(dialog);
        choice->setObjectName(u"accountPaymentAccountantChoice"_s);
        for (const PaymentAccountant &entry : std::as_const(accountants))
            choice->addItem(accountantName(entry), entry.id);
        // Undoes the automatic selection of the first item, so that the receiver is a deliberate
        // choice. The handler is connected afterwards, and the id stays empty until the user picks
        // someone.
        choice->setCurrentIndex(-1);
        choice->setPlaceholderText(u"المحاسب المستلم"_s);
        QObject::connect(choice, &QComboBox::currentIndexChanged, dialog,
                         [=] { state->accountantId = choice->currentData().toString(); });
        layout->addWidget(NorvoWidgetKit::fieldLabel(u"المحاسب المستلم"_s, choice, dialog));
        layout->addWidget(choice);
    }

    auto *dayButton = new QPushButton(accountPaymentDayText(state->day), dialog);
    dayButton->setObjectName(u"accountPaymentDate"_s);
    DovraneTheme::setVariant(dayButton, u"text"_s);
    // Push buttons in a QDialog are auto-default, so without this Enter in a text field could open
    // the date picker.
    dayButton->setAutoDefault(false);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"تاريخ التسديد"_s, dayButton, dialog));
    layout->addWidget(dayButton);
    QObject::connect(dayButton, &QPushButton::clicked, dialog, [=] {
        // Opens on the day chosen last, not on today, and accepts days from 2020-01-01 to
        // 2100-01-01.
        const NorvoDatePicker::Options options{state->day, QDate(2020, 1, 1), QDate(2100, 1, 1),
                                               u"تاريخ التسديد"_s, u"اختيار"_s, u"إلغاء"_s};
        // The button is the context of the continuation, so a pick that ends after the dialog is
        // gone touches no destroyed widget.
        QCoro::connect(NorvoDatePicker::pick(dialog, options), dayButton, [=](std::optional<QDate> picked) {
            if (!picked)
                return;
            state->day = *picked;
            dayButton->setText(accountPaymentDayText(*picked));
        });
    });

    const DovraneFormButtonRow buttons =
        DovraneFormButtonRow::create(dialog, u"تسجيل"_s, u"accountPaymentSubmit"_s, u"accountPaymentCancel"_s);
    QPushButton *cancel = buttons.cancel;
    QPushButton *submit = buttons.confirm;
    layout->addLayout(buttons.row);

    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    // Refusals return without closing the dialog, so what was typed stays for correction. The
    // accountant is checked before the amounts, and only a clean pass closes with Accepted.
    QObject::connect(submit, &QPushButton::clicked, dialog, [=] {
        if (state->accountantId.trimmed().isEmpty()) {
            NorvoSnackBar::show(dialog, u"اختر المحاسب المستلم"_s);
            return;
        }
        state->amountText = amount->text();
        state->cashText = cash->text();
        state->cardText = card->text();
        const QString refusal =
            accountPaymentRefusal(state->method, state->amountText, state->cashText, state->cardText, remaining);
        if (!refusal.isEmpty()) {
            NorvoSnackBar::show(dialog, refusal);
            return;
        }
        dialog->done(QDialog::Accepted);
    });
    dialog->resize(420, dialog->sizeHint().height());
    amount->setFocus();

    const int code = co_await NorvoDialogs::run(dialog);
    // Null when the dialog was destroyed during the wait; otherwise it is released here, whichever
    // way it was closed.
    if (dialog)
        dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *state;
}

} // namespace

// Runs the whole payment. A refused entry or a failed call ends with a message and records nothing
// further; a cancelled dialog ends silently.
QCoro::Task<> StudentAccountCard::_addPayment()
{
    // Set before the first wait: after a co_await the members may be used only once this pointer
    // has been found non-null.
    QPointer self(this);
    const bool allowed = co_await _canManageAccounts();
    if (!self || !allowed)
        co_return;

    // A copy taken once, so a setDocument during the waits does not change it. The remaining
    // figure shown in the dialog, its check there and the last check below are all the same
    // number.
    const QVariantMap student = record();
    const QString id = studentId();
    const double remaining = DovraneTuitionUtils::remaining(student);
    // Asked before the remaining amount, so that an account with no fee is told to set one rather
    // than that it is fully paid.
    if (DovraneTuitionUtils::netFee(student) <= 0) {
        NorvoSnackBar::show(this, u"حدد قيمة القسط أولاً"_s);
        co_return;
    }
    if (remaining <= 0) {
        NorvoSnackBar::show(this, u"القسط مسدّد بالكامل"_s);
        co_return;
    }

    // Captures the guarded pointer instead of the card and tests it itself, so the catch blocks
    // may call it even when the card is gone.
    const auto paymentFailed = [self](const std::exception &error) {
        if (self)
            NorvoSnackBar::show(self, u"تعذر تسجيل التسديد: "_s + NorvoWidgetKit::errorText(error));
    };
    QList<PaymentAccountant> accountants;
    try {
        accountants = co_await TuitionPaymentService::_loadPaymentAccountants(student, m_investorKey);
    } catch (const std::exception &error) {
        paymentFailed(error);
        co_return;
    }
    if (!self)
        co_return;
    if (accountants.isEmpty()) {
        NorvoSnackBar::show(this, u"لا يوجد محاسب مرتبط بهذه المدرسة. أضف المحاسب من الإعدادات أولاً."_s);
        co_return;
    }

    const QString title = u"تسجيل تسديد "_s + RecordText::of(student, u"fullName"_s);
    const std::optional<AccountPaymentEntry> entry = co_await askAccountPayment(this, title, remaining, accountants);
    // The dialog goes with the card, so a confirmed one means the card is still there.
    if (!self || !entry)
        co_return;

    const bool mixed = entry->method == u"mixed"_s;
    // Repeats the split of accountPaymentRefusal, this time to keep the numbers. For "card" with
    // "250" typed it gives cash 0 and card 250; keep both places in step when a method is added.
    std::optional<double> cashPart = 0.0;
    std::optional<double> cardPart = 0.0;
    if (mixed) {
        cashPart = accountPaymentAmount(entry->cashText);
        cardPart = accountPaymentAmount(entry->cardText);
    } else if (entry->method == u"card"_s) {
        cardPart = accountPaymentAmount(entry->amountText);
    } else {
        cashPart = accountPaymentAmount(entry->amountText);
    }
    // An amount that is not a number must not turn into a smaller payment or a silent stop.
    if (!cashPart || !cardPart || *cashPart + *cardPart <= 0) {
        if (self)
            NorvoSnackBar::show(self, u"أدخل مبلغ تسديد صحيحاً"_s);
        co_return;
    }
    if (*cashPart + *cardPart > remaining) {
        if (self)
            NorvoSnackBar::show(self, u"مبلغ التسديد أكبر من المبلغ المتبقي"_s);
        co_return;
    }

    // The entry holds only the id, while the service takes the whole accountant. The id came from
    // this same list, so the loop finds its owner.
    PaymentAccountant accountant = accountants.first();
    for (const PaymentAccountant &candidate : std::as_const(accountants)) {
        if (candidate.id == entry->accountantId) {
            accountant = candidate;
            break;
        }
    }

    try {
        // The two parts go separately, never as a sum, so the split between cash and card reaches
        // the service.
        co_await TuitionPaymentService::recordPayment(id, entry->method, *cashPart, *cardPart, entry->day, accountant);
    } catch (const std::exception &error) {
        paymentFailed(error);
        co_return;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, u"تم تسجيل التسديد بنجاح"_s);
    // Runs only after the payment has been recorded; a failure above returns before reaching it.
    co_await _printReceipt();
}
