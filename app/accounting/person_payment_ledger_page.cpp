/*
 * Shows one person's payment entries as cards under a totals card, and runs the dialogs that add
 * or delete an entry or archive the person. Two live streams fill m_deletions and m_allEntries;
 * rebuild() waits for both, narrows them to this person and redraws the whole list. The add and
 * delete flows do not edit that list: they write through InvestorPaymentLedgerService, and the
 * cards change when a stream delivers again. These flows are coroutines that may outlive the page,
 * so they hold a QPointer to it and test that after a wait before using members.
 */
#include "accounting/person_payment_ledger_page.h"

#include "accounting/dialog_write.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kLedgerGreen = 0xFF2E7D32;
constexpr QRgb kLedgerRed = 0xFFC62828;
constexpr QRgb kLedgerGrey = 0xFF6B7785;

// The word that must be typed before a deletion goes through. The prompt in _deleteEntry() spells
// it out in its own text, so the two have to change together.
const QString kConfirmWord = u"حذف"_s;

// Style sheets here need the colour as text. name() gives #rrggbb and drops the alpha byte:
// 0xFF2E7D32 becomes "#2e7d32".
QString ledgerColour(QRgb colour)
{
    return QColor::fromRgba(colour).name();
}

// Only the exact text "received" counts as incoming; an entry with any other type is drawn and
// announced as outgoing.
bool ledgerIsReceived(const QVariantMap &entry)
{
    return RecordText::of(entry, u"type"_s) == u"received"_s;
}

QString ledgerTypeWord(bool received)
{
    return received ? u"وارد"_s : u"صادر"_s;
}

QIcon ledgerTypeIcon(const QWidget *widget, bool received)
{
    return widget->style()->standardIcon(received ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
}

// The add-entry dialog keeps what was typed until the entry is stored: a failed write shows its
// message in the dialog's error line and the fields stay.
QCoro::Task<> ledgerSaveEntry(QPointer<QDialog> dialog, InvestorLedgerEntryInput entry, QLabel *error,
                              QPushButton *save, std::shared_ptr<std::optional<InvestorLedgerEntryInput>> saved)
{
    // QCoro tasks start when they are called, so the write is already under way here;
    // DialogWrite::await then waits for it on behalf of the dialog.
    auto adding = InvestorPaymentLedgerService::addEntry(entry);
    auto written = DialogWrite::await(dialog, std::move(adding), error, save, u"تعذر حفظ العملية"_s,
                                      u"PersonPaymentLedgerPage:"_s, u"add entry"_s);
    if (co_await std::move(written)) {
        *saved = entry;
        // accept() comes after *saved is filled, because it ends the dialog that _addEntry() is
        // waiting on, and that method reads *saved next.
        dialog->accept();
    }
}

} // namespace

// The object name is also the stem for the two labels: "personLedgerNet" gives
// "personLedgerNetLabel" and "personLedgerNetAmount". The amount arrives already formatted, and
// the currency mark is added here.
_LedgerTotal::_LedgerTotal(const QString &label, const QString &amountText, const QIcon &icon,
                           const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(NorvoWidgetKit::iconLabel(icon, 22, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *name = NorvoWidgetKit::label(label, objectName + u"Label"_s, this);
    name->setStyleSheet(u"color: %1;"_s.arg(ledgerColour(kLedgerGrey)));
    texts->addWidget(name);
    QLabel *amount = NorvoWidgetKit::boldLabel(amountText + u" د.ع"_s, this, 1.1);
    amount->setObjectName(objectName + u"Amount"_s);
    texts->addWidget(amount);
    row->addLayout(texts, 1);
}

// The string and map parameters are moved into the members, so the body must read m_personName and
// the others, not the emptied parameters. The widgets are built before the streams are connected,
// since the stream handlers write to m_progress, m_message, m_scroll and m_list.
PersonPaymentLedgerPage::PersonPaymentLedgerPage(QString investorKey, QString personId, QString personName,
                                                 QVariantMap person, bool archived, QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey)), m_personId(std::move(personId)),
      m_personName(std::move(personName)), m_person(std::move(person)), m_archived(archived)
{
    setObjectName(u"personPaymentLedgerPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, m_personName, u"personLedger"_s);
    // takeAt() hands the layout item to the caller, which is why it is deleted. This relies on the
    // spacing being the last item of the bar.
    if (!m_archived) {
        // The action takes the place of the spacing that balances the back button.
        delete bar->takeAt(bar->count() - 1);
        auto *archive = new QPushButton(style()->standardIcon(QStyle::SP_DirClosedIcon), u"أرشفة"_s, this);
        archive->setObjectName(u"personLedgerArchive"_s);
        DovraneTheme::setVariant(archive, u"text"_s);
        // The page is the context object and the continuation is empty: the coroutine does all its
        // own work, and nothing waits for its end.
        connect(archive, &QPushButton::clicked, this, [this] { QCoro::connect(_archivePerson(), this, [] {}); });
        bar->addWidget(archive);
    }
    layout->addLayout(bar);
    // Fills the four member pointers through their addresses; until this call they are null.
    QWidget *body = DovraneListPage::liveBody(u"personLedger"_s, &m_progress, &m_message, &m_scroll, &m_list);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // For an archived person m_addButton stays null, and resizeEvent() depends on that to know
    // there is nothing to place.
    if (!m_archived) {
        m_addButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة عملية"_s, this);
        m_addButton->setObjectName(u"personLedgerAddEntry"_s);
        DovraneTheme::setVariant(m_addButton, u"filled"_s);
        connect(m_addButton, &QPushButton::clicked, this, [this] { QCoro::connect(_addEntry(), this, [] {}); });
        NorvoWidgetKit::placeFloatingButton(m_addButton);
    }

    // Both streams are narrowed by investorKey only, so they also bring other people's entries
    // under the same key. The choice by person is made in rebuild().
    const QVariantMap own{{u"investorKey"_s, m_investorKey}};
    m_deletionStream = NorvoDocumentStore::streamDocs(InvestorPaymentLedgerService::kDeletions, own);
    // Storing the list, even an empty one, gives the optional a value. That is how rebuild() tells
    // "no deletions" from "deletions not loaded yet".
    connect(m_deletionStream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) {
        m_deletions = docs;
        rebuild();
    });
    connect(m_deletionStream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { showError(u"تعذر تحميل سجل الحذف: "_s + message); });
    m_entryStream = NorvoDocumentStore::streamDocs(InvestorPaymentLedgerService::kEntries, own);
    connect(m_entryStream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) {
        m_allEntries = docs;
        rebuild();
    });
    connect(m_entryStream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { showError(u"تعذر تحميل العمليات: "_s + message); });
}

PersonPaymentLedgerPage::~PersonPaymentLedgerPage() = default;

double PersonPaymentLedgerPage::_amount(const QVariant &value)
{
    return InvestorPaymentLedgerService::amountOf(value);
}

// Gives the number without a currency mark; the callers in this page add " د.ع" themselves.
QString PersonPaymentLedgerPage::_money(double amount)
{
    return AccountingProfile::money(amount, QString());
}

QDateTime PersonPaymentLedgerPage::_date(const QVariant &value)
{
    return InvestorPaymentLedgerService::dateOf(value);
}

// The add button floats over the page and belongs to no layout, so it has to be placed again at
// each new size.
void PersonPaymentLedgerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_addButton)
        NorvoWidgetKit::placeFloatingButton(m_addButton);
}

// Once m_failed is set, rebuild() returns at once, so a list that arrives later cannot bring the
// cards back over the message. An error from either stream is enough, even after the list has been
// shown.
void PersonPaymentLedgerPage::showError(const QString &message)
{
    // The first failure stays: nothing is retried until the screen is opened again.
    if (m_failed)
        return;
    m_failed = true;
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(message);
    m_message->show();
}

void PersonPaymentLedgerPage::rebuild()
{
    // Both lists are needed before anything is drawn. If three entries arrive first and one of
    // them has been deleted, drawing at once would show all three and count the deleted one in the
    // totals until the deletions came.
    if (m_failed || !m_deletions || !m_allEntries)
        return;
    // The totals are taken from the filtered list, so the summary and the cards below it describe
    // the same entries.
    m_shown = InvestorPaymentLedgerService::personEntries(*m_allEntries, *m_deletions, m_personId);
    m_totals = InvestorPaymentLedgerService::totalsOf(m_shown);
    m_progress->hide();
    m_message->hide();
    // The list is rebuilt from nothing each time. Cards, the empty text, the stretch and the
    // bottom spacing all go, or they would pile up with every delivery.
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addWidget(summaryCard());
    if (m_shown.isEmpty()) {
        QLabel *none = NorvoWidgetKit::centredLabel(u"لا توجد عمليات مسجلة لهذا الشخص"_s, u"personLedgerEmpty"_s,
                                                    m_list->parentWidget());
        none->setStyleSheet(u"color: %1; padding: 24px;"_s.arg(ledgerColour(kLedgerGrey)));
        m_list->addWidget(none);
    }
    // The position in m_shown becomes the suffix of the card's object names, so a name belongs to
    // a place in the list and may mean another entry after the next rebuild.
    for (int i = 0; i < m_shown.size(); ++i)
        m_list->addWidget(entryCard(m_shown.at(i), i));
    m_list->addStretch(1);
    // Room under the last card for the floating button.
    m_list->addSpacing(72);
    m_scroll->show();
    // Counted before the signal, so a listener that reads rebuilds() already sees this pass.
    ++m_rebuilds;
    emit rebuilt();
}

QWidget *PersonPaymentLedgerPage::summaryCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *sides = new QHBoxLayout;
    sides->setSpacing(16);
    // Both sides have stretch 1 and so share the width equally.
    sides->addWidget(new _LedgerTotal(u"الوارد"_s, _money(m_totals.received), ledgerTypeIcon(this, true),
                                      u"personLedgerReceived"_s, content),
                     1);
    sides->addWidget(new _LedgerTotal(u"الصادر"_s, _money(m_totals.expense), ledgerTypeIcon(this, false),
                                      u"personLedgerExpense"_s, content),
                     1);
    column->addLayout(sides);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E4EAF0;"_s);
    column->addWidget(divider);
    column->addWidget(new _LedgerTotal(u"الصافي"_s, _money(m_totals.net()),
                                       style()->standardIcon(QStyle::SP_DriveHDIcon), u"personLedgerNet"_s, content));

    const double net = m_totals.net();
    QString text;
    QRgb colour = kLedgerGrey;
    if (net < 0) {
        // The difference is taken the other way round to print without a minus sign: with 100
        // received and 250 spent the line shows 250 - 100 = 150, while the net total above it
        // shows the signed value.
        text = u"الصادر أكثر من الوارد بـ "_s + _money(m_totals.expense - m_totals.received) + u" د.ع"_s;
        colour = kLedgerRed;
    } else if (net > 0) {
        text = u"صافي الوارد "_s + _money(net) + u" د.ع"_s;
        colour = kLedgerGreen;
    } else {
        text = u"الوارد والصادر متساويان"_s;
    }
    QLabel *line = NorvoWidgetKit::label(text, u"personLedgerNetLine"_s, content);
    line->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(ledgerColour(colour)));
    // Repeats the chosen colour as a word, so the case can be read from the widget without taking
    // its style sheet apart.
    line->setProperty("tone", colour == kLedgerRed ? u"red"_s : colour == kLedgerGreen ? u"green"_s : u"grey"_s);
    column->addWidget(line);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(u"personLedgerSummary"_s);
    return card;
}

// Builds one entry's card: the note as title, then a grey line with direction, amount and date.
// index only serves the object names.
QWidget *PersonPaymentLedgerPage::entryCard(const NorvoDoc &entry, int index)
{
    const QString suffix = u"_"_s + QString::number(index);
    const bool received = ledgerIsReceived(entry.data);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(NorvoWidgetKit::iconLabel(ledgerTypeIcon(this, received), 26, content), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString note = RecordText::of(entry.data, u"note"_s).trimmed();
    // An entry whose note is empty or only spaces still gets a title, the word for its direction.
    QLabel *title = NorvoWidgetKit::boldLabel(note.isEmpty() ? ledgerTypeWord(received) : note, content);
    title->setObjectName(u"personLedgerEntryTitle"_s + suffix);
    texts->addWidget(title);
    const QString line = (received ? u"مستلم"_s : u"مصروف"_s) + u" | "_s
                         + _money(_amount(entry.data.value(u"amount"_s))) + u" د.ع | "_s
                         + _date(entry.data.value(u"paymentDate"_s)).toString(u"yyyy/MM/dd"_s);
    QLabel *details = NorvoWidgetKit::label(line, u"personLedgerEntryLine"_s + suffix, content);
    details->setStyleSheet(u"color: %1;"_s.arg(ledgerColour(kLedgerGrey)));
    texts->addWidget(details);
    row->addLayout(texts, 1);
    auto *remove = new QToolButton(content);
    remove->setObjectName(u"personLedgerEntryDelete"_s + suffix);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setIconSize(QSize(22, 22));
    remove->setToolTip(u"حذف العملية"_s);
    remove->setAutoRaise(true);
    // The entry is captured by value. The reference points into m_shown, which the next rebuild()
    // replaces, while the click comes later.
    connect(remove, &QToolButton::clicked, this, [this, entry] { QCoro::connect(_deleteEntry(entry), this, [] {}); });
    row->addWidget(remove, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
    card->setObjectName(u"personLedgerEntry"_s + suffix);
    return card;
}

// Runs the add dialog, and after a successful save announces the entry. The write itself happens
// in ledgerSaveEntry() while the dialog is still open.
QCoro::Task<> PersonPaymentLedgerPage::_addEntry()
{
    QPointer self(this);
    QDialog *dialog = NorvoDialogs::create(this, u"إضافة عملية - "_s + m_personName, u"personLedgerEntryDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    layout->addWidget(NorvoWidgetKit::boldLabel(u"نوع العملية"_s, dialog));
    auto *types = new QHBoxLayout;
    auto *expense = new QRadioButton(u"صادر"_s, dialog);
    expense->setObjectName(u"personLedgerEntryExpense"_s);
    // Outgoing is preselected, so an entry saved without touching this choice is stored as
    // "expense".
    expense->setChecked(true);
    auto *received = new QRadioButton(u"وارد"_s, dialog);
    received->setObjectName(u"personLedgerEntryReceived"_s);
    auto *group = new QButtonGroup(dialog);
    group->addButton(expense);
    group->addButton(received);
    types->addWidget(expense);
    types->addWidget(received);
    types->addStretch(1);
    layout->addLayout(types);

    auto *amount = new QLineEdit(dialog);
    amount->setObjectName(u"personLedgerEntryAmount"_s);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    NorvoWidgetKit::setUpTextBox(amount);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"المبلغ"_s, amount, dialog));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(amount, 1);
    amountRow->addWidget(NorvoWidgetKit::label(u"د.ع"_s, u"personLedgerEntryAmountSuffix"_s, dialog));
    layout->addLayout(amountRow);

    auto *note = new QLineEdit(dialog);
    note->setObjectName(u"personLedgerEntryNote"_s);
    note->setPlaceholderText(u"مثال: قرطاسية"_s);
    NorvoWidgetKit::setUpTextBox(note);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"البيان / سبب العملية"_s, note, dialog));
    layout->addWidget(note);

    // The date is shared by the picker's handler, which changes it, and the save handler, which
    // reads it. It starts as today in local time: 22:30 UTC on 4 May gives 5 May where the clock
    // is three hours ahead.
    auto day = std::make_shared<QDate>(NorvoClock::now().toLocalTime().date());
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(NorvoWidgetKit::boldLabel(u"التاريخ"_s, dialog));
    auto *date = new QPushButton(day->toString(u"yyyy/MM/dd"_s), dialog);
    date->setObjectName(u"personLedgerEntryDate"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // could then open the date picker.
    date->setAutoDefault(false);
    DovraneTheme::setVariant(date, u"outlined"_s);
    dateRow->addWidget(date, 1);
    layout->addLayout(dateRow);
    QObject::connect(date, &QPushButton::clicked, dialog, [dialog, date, day] {
        NorvoDatePicker::Options options;
        options.initial = *day;
        options.first = QDate(2020, 1, 1);
        options.last = QDate(2100, 1, 1);
        options.helpText = u"التاريخ"_s;
        options.confirmText = u"اختيار"_s;
        options.cancelText = u"إلغاء"_s;
        // The date button is the context, so a pick that ends after the button is gone is not
        // delivered. A cancelled pick arrives as an empty optional and leaves the day as it was.
        QCoro::connect(NorvoDatePicker::pick(dialog, options), date, [date, day](std::optional<QDate> picked) {
            if (!picked)
                return;
            *day = *picked;
            date->setText(day->toString(u"yyyy/MM/dd"_s));
        });
    });

    QLabel *error = NorvoWidgetKit::errorLine(u"personLedgerEntryError"_s, dialog);
    layout->addWidget(error);
    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(
        dialog, u"حفظ العملية"_s, u"personLedgerEntrySave"_s, u"personLedgerEntryCancel"_s);
    layout->addLayout(buttons.row);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    // Carries the stored entry out of the dialog. It stays empty until a write succeeds, and then
    // holds exactly what was written, whatever the fields say by that time.
    auto saved = std::make_shared<std::optional<InvestorLedgerEntryInput>>();
    InvestorLedgerEntryInput base;
    base.investorKey = m_investorKey;
    base.personId = m_personId;
    base.personName = m_personName;
    QPushButton *save = buttons.confirm;
    // Copies the widget pointers, the shared values and base. The ids come from base and not from
    // the page's members, so this handler does not use the page.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        const std::optional<double> typed = InvestorPaymentLedgerService::typedAmount(amount->text());
        const QString statement = note->text().trimmed();
        QString refusal;
        // One refusal is shown at a time, the amount first: with both fields empty only the amount
        // message appears. A refused entry leaves the dialog open and starts no write.
        if (!typed)
            refusal = u"أدخل مبلغاً أكبر من صفر"_s;
        else if (statement.isEmpty())
            refusal = u"اكتب البيان / سبب العملية"_s;
        if (!refusal.isEmpty()) {
            error->setText(refusal);
            error->show();
            return;
        }
        error->hide();
        // Disabled before the write starts, so a second click cannot store the same entry twice.
        save->setEnabled(false);
        InvestorLedgerEntryInput entry = base;
        entry.type = received->isChecked() ? u"received"_s : u"expense"_s;
        entry.amount = *typed;
        entry.note = statement;
        entry.day = *day;
        QCoro::connect(ledgerSaveEntry(QPointer<QDialog>(dialog), entry, error, save, saved), dialog, [] {});
    });
    amount->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    // Stops when the page went away during the dialog, when the dialog was dismissed, or when
    // nothing was stored; in none of these cases is anything announced.
    if (!self || answer != QDialog::Accepted || !saved->has_value())
        co_return;
    const InvestorLedgerEntryInput entry = **saved;
    const bool isReceived = entry.type == u"received"_s;
    const QString action = isReceived ? u"إضافة وارد"_s : u"إضافة صادر"_s;
    co_await _notifyMonitors(action, entry.note, entry.type, entry.amount);
}

// The entry is taken by value so that the coroutine owns it across its waits; the card and the
// m_shown element it came from may be replaced meanwhile.
QCoro::Task<> PersonPaymentLedgerPage::_deleteEntry(NorvoDoc entry)
{
    QPointer self(this);
    const bool received = ledgerIsReceived(entry.data);
    const double amount = _amount(entry.data.value(u"amount"_s));
    const QString note = RecordText::of(entry.data, u"note"_s, QString());

    QDialog *dialog = NorvoDialogs::create(this, u"تأكيد حذف العملية نهائياً"_s, u"personLedgerDeleteDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(NorvoWidgetKit::label(ledgerTypeWord(received) + u": "_s + _money(amount) + u" د.ع\n"_s
                                                + u"البيان: "_s + note,
                                            u"personLedgerDeleteText"_s, dialog));
    layout->addWidget(NorvoWidgetKit::label(u"للتأكيد اكتب كلمة: حذف"_s, u"personLedgerDeletePrompt"_s, dialog));
    auto *word = new QLineEdit(dialog);
    word->setObjectName(u"personLedgerDeleteWord"_s);
    word->setPlaceholderText(kConfirmWord);
    NorvoWidgetKit::setUpTextBox(word);
    layout->addWidget(word);
    const NorvoWidgetKit::ConfirmRow buttons = NorvoWidgetKit::confirmRow(
        dialog, u"حذف نهائياً"_s, u"personLedgerDeleteConfirm"_s, u"personLedgerDeleteCancel"_s);
    layout->addLayout(buttons.row);
    QPushButton *confirm = buttons.confirm;
    DovraneTheme::setVariant(confirm, u"destructive"_s);
    confirm->setEnabled(false);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Surrounding spaces are ignored, so the word with a trailing space still enables the button.
    // Changing the text afterwards disables it again.
    QObject::connect(word, &QLineEdit::textChanged, confirm,
                     [confirm](const QString &text) { confirm->setEnabled(text.trimmed() == kConfirmWord); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, word] {
        if (word->text().trimmed() == kConfirmWord)
            dialog->accept();
    });
    // Enter in the field does not go through the button, so its disabled state gives no protection
    // here and the word is compared again.
    QObject::connect(word, &QLineEdit::returnPressed, dialog, [dialog, word] {
        if (word->text().trimmed() == kConfirmWord)
            dialog->accept();
    });
    word->setFocus();

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;

    // These copies live in the coroutine's frame and stay valid during the deletion even if the
    // page, and its members with it, is destroyed.
    const QString key = m_investorKey;
    const QString personId = m_personId;
    const QString personName = m_personName;
    // The handler only keeps the text. The message is shown after the check on self below, because
    // the snack bar needs a living page.
    QString failure;
    try {
        co_await InvestorPaymentLedgerService::deleteEntry(key, personId, personName, entry);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // The prefix is 11 characters long, counting the space: "Bad state: gone" is shown as
        // "gone".
        if (failure.startsWith(u"Bad state: "_s))
            failure = failure.mid(11);
        qDebug().noquote() << "PersonPaymentLedgerPage:" << u"delete failed: "_s + failure;
        NorvoSnackBar::showError(this, u"تعذر حذف العملية من السجل: "_s + failure);
        co_return;
    }
    const QString type = RecordText::of(entry.data, u"type"_s, u"expense"_s);
    // An empty type is announced as "expense", in line with ledgerIsReceived(). Any other text is
    // passed on as stored, even though the action wording knows only two directions.
    const QString entryType = type.isEmpty() ? u"expense"_s : type;
    const QString action = received ? u"حذف وارد"_s : u"حذف صادر"_s;
    // The success message waits for the announcement to end, and the page may be closed in that
    // time, hence one more check on self.
    co_await _notifyMonitors(action, note, entryType, amount);
    if (!self)
        co_return;
    NorvoSnackBar::show(this, u"تم حذف العملية بنجاح."_s, 4000);
}

// Asks first, then archives through the service and closes the page. Unlike adding and deleting,
// this sends no announcement.
QCoro::Task<> PersonPaymentLedgerPage::_archivePerson()
{
    QPointer self(this);
    const QString text = u"سيتم إخفاء \""_s + m_personName + u"\" من قائمة الأشخاص فقط.\n\n"_s
                         + u"سجل المدفوعات السابق لن يُحذف وسيبقى محفوظاً."_s;
    const QIcon icon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const bool confirmed = co_await NorvoDialogs::confirm(this, u"إزالة الشخص من القائمة؟"_s, text, u"إخفاء الشخص"_s,
                                                          u"إلغاء"_s, icon, u"personLedgerArchiveDialog"_s);
    if (!self || !confirmed)
        co_return;
    const QString personId = m_personId;
    // Starts as false so that a thrown error and a plain false answer end in the same message; the
    // details of a thrown error go only to the log.
    bool archived = false;
    try {
        archived = co_await InvestorPaymentLedgerService::archivePerson(personId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "PersonPaymentLedgerPage:" << u"archive failed: "_s + NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!archived) {
        NorvoSnackBar::showError(this, u"تعذر إخفاء الشخص من قاعدة البيانات. لم يتم حذف أي سجل مالي."_s);
        co_return;
    }
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this);
}

// The parameters are taken by value because the coroutine may still be waiting after the caller's
// strings are gone. The notice is filled completely before the first wait, while the page is sure
// to exist; the signal is sent only if it still does.
QCoro::Task<> PersonPaymentLedgerPage::_notifyMonitors(QString action, QString note, QString type, double amount)
{
    QPointer self(this);
    InvestorLedgerNotice notice;
    notice.investorKey = m_investorKey;
    notice.personId = m_personId;
    notice.personName = m_personName;
    notice.action = action;
    notice.note = note;
    notice.type = type;
    notice.amount = amount;
    const int notices = co_await InvestorPaymentLedgerService::notifyMonitors(notice);
    if (self)
        emit monitorsNotified(notices);
}
