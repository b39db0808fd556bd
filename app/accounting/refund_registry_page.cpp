/*
 * Keeps a live, filtered view of refund documents and turns what it lists into PDFs. The stream's
 * handlers store the newest batch or error, the period setters store two bounds, and both end in
 * refresh(), which rebuilds the list, the totals and the table. The widgets must exist before
 * refresh() runs, as it writes to them unchecked. User actions run as coroutines, and those that
 * touch the page after a wait check a QPointer first. Preview, download and print each have one
 * helper, which is handed a function that builds the document from captured copies.
 */
#include "accounting/refund_registry_page.h"

#include "accounting/refund_benefit_clearing.h"
#include "accounting/refund_registry_pdf.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_date_range_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_time_picker.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Orange marks refunded sums and teal marks benefits, in the summary card as well as in the table,
// so a colour changed here changes in both places. Red is for the clearing entry of the row menu.
const QColor kRefundDeepOrange(0xE6, 0x4A, 0x19);
const QColor kRefundTeal(0x00, 0x79, 0x6B);
const QColor kRefundRed(0xC6, 0x28, 0x28);

// Only a stored boolean true counts as cleared. The type test matters because QVariant::toBool()
// would also turn the number 1 or the text "true" into true; with it, such values and a missing
// field all read as not cleared.
bool refundIsCleared(const QVariantMap &refund)
{
    const QVariant value = refund.value(u"benefitCleared"_s);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QLabel *refundTableText(const QString &text, const QColor &colour = {})
{
    auto *label = new QLabel(text);
    // The text comes from stored documents, and a QLabel left to itself detects markup and renders
    // it. Plain text shows a name such as "<b>x</b>" exactly as stored.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    label->setContentsMargins(8, 4, 8, 4);
    // A default-built QColor is invalid, so calls without a colour keep the normal label style.
    if (colour.isValid())
        label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(colour.name()));
    return label;
}

} // namespace

RefundRegistryPage::RefundRegistryPage(QStringList schoolIds, QString title, bool canClearBenefit, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_title(std::move(title)), m_canClearBenefit(canClearBenefit)
{
    setObjectName(u"refundRegistryPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QDate today = NorvoClock::now().toLocalTime().date();
    m_start = QDateTime(today, QTime(0, 0), Qt::LocalTime);
    // The end is the last millisecond of the day because inRange() includes both bounds. These are
    // fixed instants: they stay as they are until setToday(), setYear() or setCustom() replaces
    // them.
    m_end = QDateTime(today, QTime(23, 59, 59, 999), Qt::LocalTime);
    // buildUi() comes first since the stream's handlers and refresh() use its widgets. The last
    // call fills in the period and shows the busy ring while no documents have come.
    buildUi();
    subscribe();
    refresh();
}

RefundRegistryPage::~RefundRegistryPage() = default;

double RefundRegistryPage::refundAmount(const QVariant &value)
{
    return AccountingProfile::amount(value);
}

// Takes a QVariant so that a stored field and a computed double total go through the same reading.
// The callers append the unit themselves.
QString RefundRegistryPage::refundMoney(const QVariant &value)
{
    return AccountingProfile::money(refundAmount(value), QString());
}

QDateTime RefundRegistryPage::refundDate(const QVariantMap &refund)
{
    QVariant value = refund.value(u"refundedAt"_s);
    // The fallback depends on refundedAt being null, not on its being readable. A refundedAt that
    // is present but can't be parsed goes on to the 1970 date even when createdAt holds a good
    // time.
    if (NorvoDocumentValues::isNullValue(value))
        value = refund.value(u"createdAt"_s);
    // Both type tests compare the exact stored type. Text would also convert through toDateTime(),
    // but it is left to Timestamp::parse() below, so all text is read by one parser.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate().toLocalTime();
    if (value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid())
        return value.toDateTime().toLocalTime();
    if (const auto parsed = Timestamp::parse(RecordText::of(value).trimmed()))
        return parsed->toDate().toLocalTime();
    // A valid early date keeps comparisons and sorting working for undated refunds. They sort last
    // in the newest-first order and lie outside every span the pickers offer, since those begin in
    // 2025.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString RefundRegistryPage::dateTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(u"yyyy/MM/dd - HH:mm"_s);
}

QString RefundRegistryPage::singleFileName(const QVariantMap &refund)
{
    const QVariant receipt = refund.value(u"receiptNumber"_s);
    // Receipt number 1042 gives Refund_1042.pdf. Without one, a clock value of 1750000000123456
    // microseconds is divided by 1000 and gives Refund_1750000000123.pdf.
    const QString number = NorvoDocumentValues::isNullValue(receipt)
                               ? QString::number(NorvoClock::nowMicroseconds() / 1000)
                               : RecordText::of(receipt);
    return u"Refund_"_s + number + u".pdf"_s;
}

// Looks at the refund alone. Whether this page may clear at all is a separate test, made by
// actionsButton() and again by runClearing().
bool RefundRegistryPage::hasOpenBenefit(const QVariantMap &refund)
{
    return !refundIsCleared(refund) && refundAmount(refund.value(u"benefitAmount"_s)) > 0;
}

bool RefundRegistryPage::inRange(const QVariantMap &refund) const
{
    const QDateTime date = refundDate(refund);
    // With today as the period, a refund at 23:59:59.999 is in and one at 00:00:00.000 of the next
    // day is out.
    return date >= m_start && date <= m_end;
}

QString RefundRegistryPage::rangeFileName() const
{
    // Both days are written even when they are equal, so a period of 5 March 2025 gives
    // Refunds_2025-03-05_2025-03-05.pdf.
    return u"Refunds_"_s + m_start.toString(u"yyyy-MM-dd"_s) + u'_' + m_end.toString(u"yyyy-MM-dd"_s) + u".pdf"_s;
}

void RefundRegistryPage::setToday()
{
    // The clock is read at each call, so pressing the chip after midnight moves the period on to
    // the new day even though that chip was already chosen.
    const QDate today = NorvoClock::now().toLocalTime().date();
    m_period = Period::Today;
    m_start = QDateTime(today, QTime(0, 0), Qt::LocalTime);
    m_end = QDateTime(today, QTime(23, 59, 59, 999), Qt::LocalTime);
    refresh();
}

void RefundRegistryPage::setYear()
{
    const int year = NorvoClock::now().toLocalTime().date().year();
    m_period = Period::Year;
    m_start = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime);
    // The year runs to its last day and not to the present moment, so refunds that arrive while
    // the page is open still fall inside it.
    m_end = QDateTime(QDate(year, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    refresh();
}

bool RefundRegistryPage::setCustom(const QDateTime &start, const QDateTime &end)
{
    // Equal bounds are accepted and give a period of one instant. The test comes before any member
    // is written, so a refused span leaves the old period whole.
    if (end < start) {
        NorvoSnackBar::showError(this, u"وقت النهاية يجب أن يكون بعد وقت البداية"_s);
        refresh(); // the chips show the period that stays
        return false;
    }
    m_period = Period::Custom;
    m_start = start;
    m_end = end;
    refresh();
    return true;
}

QCoro::Task<> RefundRegistryPage::pickCustom()
{
    // The page can be deleted while a picker is open. Each wait is therefore followed by a test of
    // self before any member is used again, and the answers stay in locals until all three are
    // there.
    QPointer self(this);
    NorvoDateRangePicker::Options days;
    days.initialStart = m_start.date();
    days.initialEnd = m_end.date();
    days.first = QDate(2025, 1, 1);
    days.last = QDate(2100, 12, 31);
    days.helpText = u"حدد مدة سجل الاسترجاعات"_s;
    days.cancelText = u"إلغاء"_s;
    days.confirmText = u"اختيار"_s;
    days.startLabel = u"من تاريخ"_s;
    days.endLabel = u"إلى تاريخ"_s;
    auto picking = NorvoDateRangePicker::pick(this, days);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(picking);
    if (!self || !range)
        co_return;

    NorvoTimePicker::Options from;
    // Only hour and minute are offered: an end of 23:59:59.999 appears as 23:59 in the second
    // picker, and the seconds are put back when the span is built.
    from.initial = QTime(m_start.time().hour(), m_start.time().minute());
    from.helpText = u"اختر وقت البداية"_s;
    from.cancelText = u"إلغاء"_s;
    from.confirmText = u"اختيار"_s;
    auto pickingFrom = NorvoTimePicker::pick(this, from);
    const std::optional<QTime> startTime = co_await std::move(pickingFrom);
    if (!self || !startTime)
        co_return;

    // Copied so that the button texts stay the same in both time pickers; only the initial time
    // and the heading differ.
    NorvoTimePicker::Options to = from;
    to.initial = QTime(m_end.time().hour(), m_end.time().minute());
    to.helpText = u"اختر وقت النهاية"_s;
    auto pickingTo = NorvoTimePicker::pick(this, to);
    const std::optional<QTime> endTime = co_await std::move(pickingTo);
    if (!self || !endTime)
        co_return;

    // The chosen end minute counts in full. An end of 14:30 becomes 14:30:59.999, so a refund at
    // 14:30:20 is included, and picking 14:30 for both times on one day still gives a span of a
    // minute.
    setCustom(QDateTime(range->first, QTime(startTime->hour(), startTime->minute()), Qt::LocalTime),
              QDateTime(range->second, QTime(endTime->hour(), endTime->minute(), 59, 999), Qt::LocalTime));
}

void RefundRegistryPage::buildUi()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *bar = DovranePageBar::create(this, m_title, u"refundRegistry"_s);
    bar->setContentsMargins(16, 0, 16, 0);
    column->addLayout(bar);

    m_busy = new DovraneBusyRing(QColor(DovraneTheme::blue), 36, 3.5, content);
    m_busy->setObjectName(u"refundRegistryBusy"_s);
    column->addWidget(m_busy, 0, Qt::AlignCenter);
    m_errorLabel = NorvoWidgetKit::centredLabel(QString(), u"refundRegistryError"_s, content);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel, 1);

    m_body = new QWidget(content);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *list = nullptr;
    // The scroll list hands back its inner layout through list. Everything below is added to that
    // layout, so this call must come before the first use of it.
    bodyLayout->addWidget(
        DovraneScrollList::column(u"refundRegistryList"_s, QMargins(16, 16, 16, 16), 12, &list, m_body));
    column->addWidget(m_body, 1);

    // The period chips: a chip runs its action also when it is the chosen one.
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const int year = NorvoClock::now().toLocalTime().date().year();
    const auto chip = [&](const QString &name, const QString &text) {
        auto *button = new QPushButton(text, m_body);
        button->setObjectName(name);
        // A click on a checkable button flips its state by itself. Each chip's handler therefore
        // ends in or begins with refresh(), which sets all three from m_period again.
        button->setCheckable(true);
        DovraneTheme::setVariant(button, u"outlined"_s);
        chips->addWidget(button);
        return button;
    };
    m_today = chip(u"refundRegistryToday"_s, u"اليوم فقط"_s);
    m_year = chip(u"refundRegistryYear"_s, u"السنة "_s + QString::number(year));
    m_custom = chip(u"refundRegistryCustom"_s, u"من تاريخ إلى تاريخ"_s);
    chips->addStretch(1);
    connect(m_today, &QPushButton::clicked, this, [this] { setToday(); });
    connect(m_year, &QPushButton::clicked, this, [this] { setYear(); });
    connect(m_custom, &QPushButton::clicked, this, [this] {
        refresh(); // the chips keep showing the period until a new one is chosen
        QCoro::connect(pickCustom(), this, [] {});
    });
    list->addLayout(chips);

    // The summary card.
    auto *summary = new QWidget;
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(6);
    m_range = NorvoWidgetKit::label(QString(), u"refundRegistryRange"_s, summary);
    m_count = NorvoWidgetKit::label(QString(), u"refundRegistryCount"_s, summary);
    m_total = NorvoWidgetKit::label(QString(), u"refundRegistryTotal"_s, summary);
    m_total->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(kRefundDeepOrange.name()));
    m_benefit = NorvoWidgetKit::label(QString(), u"refundRegistryBenefit"_s, summary);
    m_benefit->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(kRefundTeal.name()));
    for (QLabel *label : {m_range, m_count, m_total, m_benefit})
        summaryColumn->addWidget(label);
    list->addWidget(new DovraneWatermarkCard(summary, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18));

    // The list document's buttons, of equal width.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The order is fixed by the connections below, which pick the buttons by index: 0 previews, 1
    // downloads and 2 prints.
    const QList<std::pair<QString, QString>> listButtons{{u"refundRegistryPreview"_s, u"معاينة"_s},
                                                         {u"refundRegistryDownload"_s, u"تحميل PDF"_s},
                                                         {u"refundRegistryPrint"_s, u"طباعة"_s}};
    for (const auto &[name, text] : listButtons) {
        auto *button = new QPushButton(text, m_body);
        button->setObjectName(name);
        DovraneTheme::setVariant(button, u"filled"_s);
        buttons->addWidget(button, 1);
        m_listButtons << button;
    }
    connect(m_listButtons[0], &QPushButton::clicked, this, [this] { QCoro::connect(previewTable(), this, [] {}); });
    connect(m_listButtons[1], &QPushButton::clicked, this, [this] { QCoro::connect(downloadTable(), this, [] {}); });
    connect(m_listButtons[2], &QPushButton::clicked, this, [this] { QCoro::connect(printTable(), this, [] {}); });
    list->addLayout(buttons);

    auto *emptyText = NorvoWidgetKit::centredLabel(u"لا توجد مبالغ مسترجعة ضمن المدة المحددة"_s,
                                                   u"refundRegistryEmptyText"_s, nullptr);
    m_empty = new DovraneWatermarkCard(emptyText, QMargins(16, 18, 16, 18), Qt::white, std::nullopt, 18);
    m_empty->setObjectName(u"refundRegistryEmpty"_s);
    list->addWidget(m_empty);

    // Seven text columns and one for the row menu. fillTable() fills them by position, so a column
    // added or moved here must be added or moved there too.
    m_table = new QTableWidget(0, 8, m_body);
    m_table->setObjectName(u"refundRegistryTable"_s);
    m_table->setHorizontalHeaderLabels({u"التاريخ"_s, u"الطالب"_s, u"المدرسة"_s, u"رقم الوصل"_s, u"المبلغ"_s,
                                        u"المستفاد"_s, u"المسترجع بواسطة"_s, u"الإجراءات"_s});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The vertical bar can be off only because fillTable() gives the table the full height of its
    // rows; without that height the lower rows would be out of reach by scroll bar.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(false);
    list->addWidget(m_table);
    list->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

void RefundRegistryPage::subscribe()
{
    m_stream = NorvoDocumentStore::streamCollection(kCollection);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        // Each batch replaces the previous one instead of being merged, so it has to carry the
        // whole collection. Schools and period are filtered later in refresh(), which lets a
        // change of period work without a new query. Clearing m_error brings the body back after a
        // failure.
        m_all = docs;
        m_ready = true;
        m_error.clear();
        refresh();
    });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "RefundRegistryPage:" << message;
        // The last good documents stay in m_all. They are only hidden until the next batch arrives
        // and empties m_error.
        m_error = message;
        refresh();
    });
}

// Computes everything from m_all on each call instead of adjusting old figures, so rows and totals
// agree. The signal goes out last, once the table is filled.
void RefundRegistryPage::refresh()
{
    m_today->setChecked(m_period == Period::Today);
    m_year->setChecked(m_period == Period::Year);
    m_custom->setChecked(m_period == Period::Custom);

    // The text doubles as the failure flag, so an empty m_error means that no error stands.
    const bool failed = !m_error.isEmpty();
    // Exactly one of the three areas shows: the ring before the first batch, the error label
    // whenever an error stands, and the body once documents are there and no error stands.
    m_busy->setRunning(!m_ready && !failed);
    m_busy->setVisible(!m_ready && !failed);
    m_errorLabel->setText(failed ? u"تعذر تحميل سجل الاسترجاعات: "_s + m_error : QString());
    m_errorLabel->setVisible(failed);
    m_body->setVisible(m_ready && !failed);

    m_listed.clear();
    m_refundedTotal = 0;
    m_openBenefitTotal = 0;
    for (const QVariantMap &refund : std::as_const(m_all)) {
        // A refund must pass both tests. An empty list of schools matches nothing, so the page
        // then shows its empty card and not the refunds of all schools.
        if (!m_schoolIds.contains(RecordText::of(refund, u"schoolId"_s)) || !inRange(refund))
            continue;
        m_listed << refund;
        m_refundedTotal += refundAmount(refund.value(u"amount"_s));
        // A cleared benefit is left out of the open total. Refunds of 50000 and 25000 with
        // benefits of 10000 open and 5000 cleared give 75000 refunded and 10000 open.
        if (!refundIsCleared(refund))
            m_openBenefitTotal += refundAmount(refund.value(u"benefitAmount"_s));
    }
    // The stable sort keeps refunds of the same instant in the order the stream gave them, so they
    // don't swap places between refreshes of the same data. The comparison has to be strict: with
    // >= equal dates would break the ordering that the sort requires.
    std::stable_sort(m_listed.begin(), m_listed.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return refundDate(a) > refundDate(b);
    });

    // The line runs right to left. Isolating each date keeps its digits, slashes and time from
    // being reordered by the text around it.
    m_range->setText(u"المدة: "_s + NorvoWidgetKit::leftToRightIsolate(dateTimeText(m_start)) + u" → "_s
                     + NorvoWidgetKit::leftToRightIsolate(dateTimeText(m_end)));
    m_count->setText(u"عدد العمليات: "_s + QString::number(m_listed.size()));
    m_total->setText(u"المبالغ المسترجعة للطلاب: "_s + refundMoney(m_refundedTotal) + kUnit);
    m_benefit->setText(u"المستفاد من الاسترجاع: "_s + refundMoney(m_openBenefitTotal) + kUnit);
    for (QPushButton *button : std::as_const(m_listButtons))
        button->setEnabled(!m_listed.isEmpty());
    m_empty->setVisible(m_listed.isEmpty());
    m_table->setVisible(!m_listed.isEmpty());
    fillTable();
    Q_EMIT refreshed();
}

void RefundRegistryPage::fillTable()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_listed.size()));
    for (int row = 0; row < m_listed.size(); ++row) {
        const QVariantMap &refund = m_listed.at(row);
        // The order follows the header labels set in buildUi(). The menu button is not part of
        // this list and goes into column 7 on its own.
        const QList<QLabel *> cells{
            refundTableText(dateTimeText(refundDate(refund))),
            refundTableText(RecordText::of(refund, u"studentName"_s)),
            refundTableText(RecordText::of(refund, u"schoolName"_s)),
            refundTableText(RecordText::of(refund, u"receiptNumber"_s)),
            refundTableText(refundMoney(refund.value(u"amount"_s)) + kUnit, kRefundDeepOrange),
            refundTableText(refundMoney(refund.value(u"benefitAmount"_s)) + kUnit, kRefundTeal),
            refundTableText(RecordText::of(refund, u"refundedByName"_s)),
        };
        for (int column = 0; column < cells.size(); ++column) {
            cells[column]->setObjectName(u"refundCell_%1_%2"_s.arg(row).arg(column));
            // The labels are made without a parent; the table takes ownership of them here.
            m_table->setCellWidget(row, column, cells[column]);
        }
        m_table->setCellWidget(row, 7, actionsButton(refund));
    }
    // The sizes depend on the cell widgets, so this comes after all of them are set and before the
    // row heights are added up.
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    // The page scrolls, not the table: it is as tall as its rows.
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth() + 18;
    for (int row = 0; row < m_table->rowCount(); ++row)
        height += m_table->rowHeight(row);
    // With a header of 30, a frame of 1 and three rows of 32 the height is 30 + 2 + 18 + 96 = 146.
    m_table->setFixedHeight(height);
}

QToolButton *RefundRegistryPage::actionsButton(const QVariantMap &refund)
{
    const QString id = RecordText::documentId(refund);
    auto *button = new QToolButton;
    button->setObjectName(u"refundActions_"_s + id);
    button->setToolTip(u"إجراءات العملية"_s);
    button->setText(u"⋮"_s);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);

    // The menu is a child of its button, so the two go together when the table drops the row.
    auto *entries = new QMenu(button);
    entries->setObjectName(u"refundActionsEntries"_s);
    // The handler keeps a function that makes a task, not a task itself: a coroutine runs once,
    // while an entry can be triggered repeatedly.
    const auto entry = [&](const QString &name, const QString &text, std::function<QCoro::Task<>()> run) {
        QAction *action = entries->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] { QCoro::connect(run(), this, [] {}); });
    };
    // The refund is captured by value because m_listed is rebuilt on every refresh and a reference
    // into it would dangle. The method takes it by value as well, so its coroutine owns a copy
    // that outlives the menu.
    entry(u"refundMenu_preview"_s, u"معاينة"_s, [this, refund] { return previewSingle(refund); });
    entry(u"refundMenu_download"_s, u"تحميل PDF"_s, [this, refund] { return downloadSingle(refund); });
    entry(u"refundMenu_print"_s, u"طباعة"_s, [this, refund] { return printSingle(refund); });
    if (m_canClearBenefit && hasOpenBenefit(refund)) {
        // A menu draws every entry's text in one palette: the red entry is a widget of its own.
        auto *clear = new QWidgetAction(entries);
        clear->setObjectName(u"refundMenu_clear"_s);
        clear->setText(u"حذف"_s);
        auto *red = new QToolButton(entries);
        red->setObjectName(u"refundMenu_clearButton"_s);
        red->setText(u"حذف"_s);
        red->setAutoRaise(true);
        red->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        red->setStyleSheet(u"QToolButton { color: %1; padding: 4px 12px; border: none; text-align: right; }"
                           "QToolButton:hover { background: #FDECEA; }"_s.arg(kRefundRed.name()));
        clear->setDefaultWidget(red);
        // A click on a widget inside a menu neither closes the menu nor triggers its action, so
        // both are done by hand. The menu closes first, so that it is gone before the dialog
        // opens.
        connect(red, &QToolButton::clicked, entries, [clear, entries] {
            entries->close();
            clear->trigger();
        });
        connect(clear, &QAction::triggered, this, [this, refund] { QCoro::connect(clearBenefit(refund), this, [] {}); });
        entries->addAction(clear);
    }
    button->setMenu(entries);
    return button;
}

// Wraps runClearing() so that its many early returns all lead to one signal. Nothing is emitted if
// the page was deleted meanwhile.
QCoro::Task<> RefundRegistryPage::clearBenefit(QVariantMap refund)
{
    QPointer self(this);
    auto running = runClearing(std::move(refund));
    co_await std::move(running);
    if (self)
        Q_EMIT clearingFinished();
}

QCoro::Task<> RefundRegistryPage::runClearing(QVariantMap refund)
{
    QPointer self(this);
    // These tests repeat those of the menu because clearBenefit() is public and can be called
    // without it.
    if (!m_canClearBenefit)
        co_return;
    const double benefit = refundAmount(refund.value(u"benefitAmount"_s));
    if (benefit <= 0 || refundIsCleared(refund))
        co_return;
    const QString text = u"سيختفي مبلغ "_s + refundMoney(benefit)
                         + u" د.ع من المستفاد من الاسترجاع، ويُنقل إلى إجمالي المبالغ المسترجعة للطلاب بالأعلى."_s;
    const QList<NorvoDialogs::Button> answers{
        {u"إلغاء"_s, false, {}, false, false, u"refundClearNo"_s},
        {u"حذف ونقل للمسترجع"_s, true, {}, true, true, u"refundClearYes"_s},
    };
    auto asking = NorvoDialogs::ask(this, u"حذف مبلغ المستفاد؟"_s, text, answers, u"refundClearDialog"_s);
    const QVariant answer = co_await std::move(asking);
    // Only the button that carries true goes on. An invalid answer ends the flow just as the
    // cancel button does.
    if (!self || answer != QVariant(true))
        co_return;

    const QString refundId = RecordText::documentId(refund).trimmed();
    if (refundId.isEmpty()) {
        NorvoSnackBar::showError(this, u"تعذر تحديد عملية الاسترجاع"_s);
        co_return;
    }
    // Only the id is handed over. The refund here is a copy from when the menu was built and may
    // be out of date, which is why AlreadyCleared is an expected outcome with a message of its
    // own.
    auto clearing = RefundBenefitClearing::clear(refundId);
    try {
        // A failure inside the task is thrown again at this wait, so the wait has to stand inside
        // the try block. No refresh() follows: new figures reach the page through the stream.
        const RefundBenefitClearing::Outcome outcome = co_await std::move(clearing);
        if (!self)
            co_return;
        if (outcome == RefundBenefitClearing::Outcome::AlreadyCleared)
            NorvoSnackBar::show(this, u"تم حذف مبلغ المستفاد لهذه العملية مسبقاً"_s);
        else
            NorvoSnackBar::show(this, u"تم حذف مبلغ المستفاد وإضافته إلى إجمالي المبالغ المسترجعة"_s);
    } catch (const std::exception &error) {
        qDebug().noquote() << "RefundRegistryPage:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::showError(this, u"تعذر حذف مبلغ المستفاد: "_s + NorvoWidgetKit::errorText(error));
    }
}

// Uses the page only before the wait, so it needs no QPointer. The builder runs inside the try
// block, so a failure to build is handled like a failure to open.
QCoro::Task<> RefundRegistryPage::previewBytes(Builder builder, QString title)
{
    if (!isVisible())
        co_return;
    try {
        const QByteArray bytes = builder();
        const QString name = rangeFileName();
        auto previewing = NorvoPdfOutput::previewBytes(bytes, name, title);
        co_await std::move(previewing);
    } catch (const std::exception &error) {
        // Not the user's to act on: the document simply does not open.
        qDebug().noquote() << "RefundRegistryPage:" << NorvoWidgetKit::errorText(error);
    }
}

// Tries to save first and falls back to sharing when save() gives no path. The bytes are built
// once and live in the coroutine, so both ways deliver the same document; a failed build ends
// before either.
QCoro::Task<> RefundRegistryPage::downloadBytes(Builder builder, QString fileName)
{
    QPointer self(this);
    QByteArray bytes;
    try {
        bytes = builder();
    } catch (const std::exception &error) {
        qDebug().noquote() << "RefundRegistryPage:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    auto saving = NorvoPdfArchive::save(bytes, fileName);
    const std::optional<QString> path = co_await std::move(saving);
    if (path) {
        // Only the message needs the page. A download goes on to its end, including the sharing
        // below, even when the page has been closed.
        if (self)
            NorvoSnackBar::show(this, u"تم حفظ ملف PDF بنجاح\n"_s + NorvoWidgetKit::leftToRightIsolate(*path));
        co_return;
    }
    try {
        auto sharing = NorvoPdfArchive::share(bytes, fileName);
        co_await std::move(sharing);
    } catch (const std::exception &error) {
        qDebug().noquote() << "RefundRegistryPage:" << NorvoWidgetKit::errorText(error);
    }
}

// Touches no member, so it can finish after the page is gone without a check.
QCoro::Task<> RefundRegistryPage::printBytes(Builder builder, QString fileName)
{
    try {
        const QByteArray bytes = builder();
        auto printing = NorvoPdfOutput::print(bytes, fileName);
        co_await std::move(printing);
    } catch (const std::exception &error) {
        qDebug().noquote() << "RefundRegistryPage:" << NorvoWidgetKit::errorText(error);
    }
}

QCoro::Task<> RefundRegistryPage::previewSingle(QVariantMap refund)
{
    // The builder is passed on unrun, so that an exception from it is caught in previewBytes().
    auto previewing = previewBytes([refund] { return RefundRegistryPdf::single(refund); },
                                   u"معاينة عملية الاسترجاع"_s);
    co_await std::move(previewing);
}

QCoro::Task<> RefundRegistryPage::downloadSingle(QVariantMap refund)
{
    const QString name = singleFileName(refund);
    auto downloading = downloadBytes([refund] { return RefundRegistryPdf::single(refund); }, name);
    co_await std::move(downloading);
}

QCoro::Task<> RefundRegistryPage::printSingle(QVariantMap refund)
{
    const QString name = singleFileName(refund);
    auto printing = printBytes([refund] { return RefundRegistryPdf::single(refund); }, name);
    co_await std::move(printing);
}

QCoro::Task<> RefundRegistryPage::previewTable()
{
    // The rows and both bounds are copied together, so the document shows one moment even if a new
    // batch or period arrives later.
    const QList<QVariantMap> refunds = m_listed;
    const QDateTime start = m_start;
    const QDateTime end = m_end;
    auto previewing = previewBytes([refunds, start, end] { return RefundRegistryPdf::table(refunds, start, end); },
                                   u"معاينة سجل المبالغ المسترجعة"_s);
    co_await std::move(previewing);
}

QCoro::Task<> RefundRegistryPage::downloadTable()
{
    const QList<QVariantMap> refunds = m_listed;
    const QDateTime start = m_start;
    const QDateTime end = m_end;
    // Taken along with the copies, so the dates in the file name match those in the document.
    const QString name = rangeFileName();
    auto downloading = downloadBytes([refunds, start, end] { return RefundRegistryPdf::table(refunds, start, end); },
                                     name);
    co_await std::move(downloading);
}

QCoro::Task<> RefundRegistryPage::printTable()
{
    // The same snapshot as for preview and download, in the order on screen.
    const QList<QVariantMap> refunds = m_listed;
    const QDateTime start = m_start;
    const QDateTime end = m_end;
    const QString name = rangeFileName();
    auto printing = printBytes([refunds, start, end] { return RefundRegistryPdf::table(refunds, start, end); }, name);
    co_await std::move(printing);
}
