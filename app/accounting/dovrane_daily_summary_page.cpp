/*
 * Shows what happened in the accounts on one calendar day, for one linked school or all of them,
 * on screen and as a PDF. A change of day or school goes through _reload, which clears the old
 * result, raises m_serial and starts runLoad; _load then reads five collections, keeps the records
 * that its Scope accepts and sorts them newest first. The resulting _DailySummaryData feeds the
 * tiles, the preview card and the report, so all three show the same figures. redraw rebuilds the
 * lower half of the page from m_loading, m_data, m_loadError and m_busy, so these must be set
 * before it is called.
 */
#include "accounting/dovrane_daily_summary_page.h"

#include "accounting/dovrane_accountant_closings.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_table.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The largest instant a date-time holds, in milliseconds from the epoch either way.
constexpr double kSummaryMaxEpochMs = 8'640'000'000'000'000.0;
// Starts with a space because it is appended directly to a formatted amount.
const QString kSummaryUnit = u" دينار"_s;
const QColor kSummaryPdfGrey(0xEE, 0xEE, 0xEE);

// The value of the first of the keys that is present and not null (invalid when none is).
QVariant summaryFirstPresent(const QVariantMap &record, std::initializer_list<QString> keys)
{
    // The order of the keys is their priority. A null counts as absent: with createdAt null and
    // paymentDate set, asking for createdAt then paymentDate gives paymentDate.
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (!NorvoDocumentValues::isNullValue(value))
            return value;
    }
    return {};
}

// The text of the first present key, else the fallback (a present empty text stays empty).
QString summaryText(const QVariantMap &record, std::initializer_list<QString> keys, const QString &fallback)
{
    const QVariant value = summaryFirstPresent(record, keys);
    return value.isValid() ? RecordText::of(value) : fallback;
}

// Amounts are read through AccountingProfile::amount rather than straight from the variant, and an
// empty list sums to 0.
double summarySum(const QList<QVariantMap> &records, const QString &key)
{
    double total = 0;
    for (const QVariantMap &record : records)
        total += AccountingProfile::amount(record.value(key));
    return total;
}

// The date that places each kind of record on a day.
QVariant summaryStudentDate(const QVariantMap &s) { return s.value(u"createdAt"_s); }
// createdAt wins over paymentDate, so a payment entered on 4 May with a paymentDate of 3 May
// belongs to 4 May. These date functions serve the day filter, the sort and the time printed in
// the report; changing one moves all three together.
QVariant summaryPaymentDate(const QVariantMap &p) { return summaryFirstPresent(p, {u"createdAt"_s, u"paymentDate"_s}); }
QVariant summaryDeletionDate(const QVariantMap &d) { return summaryFirstPresent(d, {u"deletedAt"_s, u"createdAt"_s}); }
QVariant summaryRefundDate(const QVariantMap &r) { return summaryFirstPresent(r, {u"refundedAt"_s, u"createdAt"_s}); }
QVariant summaryDeliveryDate(const QVariantMap &d) { return d.value(u"deliveredAt"_s); }

// Newest first; a record without a readable date counts as 1 January 1970, 00:00 local.
void summarySortNewestFirst(QList<QVariantMap> &records, QVariant (*dateOf)(const QVariantMap &))
{
    // Stands in for missing dates so that they compare as very old and land at the end of the
    // list. Hand-overs need this, as one accepted through its date text may have no readable
    // deliveredAt.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    QList<std::pair<QDateTime, QVariantMap>> keyed;
    keyed.reserve(records.size());
    // Each date is worked out once here instead of at every comparison. It has to be read before
    // the record is moved into the pair, since the move leaves the list's own entry without its
    // data.
    for (QVariantMap &record : records) {
        const QDateTime date = DovraneDailySummaryPage::_date(dateOf(record)).value_or(epoch);
        keyed.append({date, std::move(record)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    records.clear();
    for (auto &entry : keyed)
        records.append(std::move(entry.second));
}

QLabel *summaryLabel(const QString &text, const QString &name, int pixelSize, QFont::Weight weight, QWidget *parent,
                     Qt::Alignment alignment = Qt::AlignCenter)
{
    QLabel *label = NorvoWidgetKit::label(text, name, parent, alignment);
    label->setFont(NorvoWidgetKit::sized(label->font(), pixelSize, weight));
    return label;
}

// A one-line band of the report's head: the text centred in a borderless box of that height.
void summaryPdfBand(NorvoPdfDocument &doc, const QString &text, const NorvoPdfTextStyle &style, double height)
{
    // A table with a single column is used as a text line, because it gives centring and a minimum
    // height; border and padding are switched off so that only the text shows.
    NorvoPdfTable band({NorvoPdfColumn{1, Qt::AlignHCenter}});
    band.setBorder(0);
    band.setCellPadding(0, 0);
    band.setMinimumRowHeight(height);
    band.addRow({NorvoPdfCell(text, style)});
    doc.addTable(band);
}

// One list of the report: its title over one row per record, the record's label above its detail
// (rowOf gives both); a list without records is left out.
using SummaryRow = std::pair<QString, QString>;
void summaryPdfSection(NorvoPdfDocument &doc, const QString &title, const QList<QVariantMap> &records,
                       const std::function<SummaryRow(const QVariantMap &)> &rowOf)
{
    if (records.isEmpty())
        return;
    // Rows are formed before the table is begun. rowOf may throw on a date that _date refuses, and
    // then nothing of this section has reached the document.
    QList<SummaryRow> rows;
    for (const QVariantMap &record : records)
        rows.append(rowOf(record));
    NorvoPdfTable section({NorvoPdfColumn{1, Qt::AlignRight}});
    section.setBorder(0.5, QColor(0x9E, 0x9E, 0x9E));
    section.setCellPadding(6, 5);
    section.setHeaderStyle(NorvoPdfTextStyle::boldText(11));
    section.setHeaderFill(kSummaryPdfGrey);
    section.setBodyStyle(NorvoPdfTextStyle::regular(9.2));
    section.setHeader({NorvoPdfCell(title)});
    // Label and detail share one cell, separated by a line break, so each record stays a single
    // bordered row.
    for (const auto &[label, detail] : rows)
        section.addRow({NorvoPdfCell(label + u'\n' + detail)});
    doc.addTable(section);
    // The gap belongs to a section that was drawn; a list left out by the early return leaves no
    // blank space behind.
    doc.addSpacing(12);
}

} // namespace

// The criteria of one load, taken when it starts: a later choice starts a load of its own.
struct DovraneDailySummaryPage::Scope
{
    // selected holds either kAllSchools or one school's document id, while schoolIds lists all the
    // page's schools whatever is selected.
    QDate day;
    QStringList schoolIds;
    QString selected;

    // Two tests in order: the record must name one of the page's schools, then match the
    // selection. With schools A and B and all selected, a record of " A " passes after trimming,
    // while one of C or one without a schoolId is left out.
    bool allows(const QVariantMap &record) const
    {
        const QString school = RecordText::of(record, u"schoolId"_s).trimmed();
        if (school.isEmpty() || !schoolIds.contains(school))
            return false;
        return selected == kAllSchools || selected == school;
    }

    // The stored instant is turned into local time before its day is compared: 22:30 UTC on 3 May
    // counts as 4 May on a machine at UTC+3. A value without a readable date matches no day, but a
    // number that _date refuses throws from here and ends the load.
    bool onDay(const QVariant &value) const
    {
        const std::optional<QDateTime> date = _date(value);
        return date && date->toLocalTime().date() == day;
    }

    // A hand-over's calendar-day text names the day as written (a zone, when given, as UTC).
    bool dateTextOnDay(const QVariant &value) const
    {
        // The readings are tried from strict to loose, and the first that parses decides.
        // "2024-05-03" has no zone and stays 3 May; "2024-05-03T23:30:00-03:00" is 02:30 UTC on
        // the next day and so counts as 4 May. Unlike onDay, a text with a zone is not moved to
        // local time.
        const QString text = RecordText::of(value);
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(text, Qt::ISODate);
        if (parsed.isValid()) {
            const QDate date = parsed.timeSpec() == Qt::LocalTime ? parsed.date() : parsed.toUTC().date();
            return date == day;
        }
        if (const QDate date = QDate::fromString(text, Qt::ISODate); date.isValid())
            return date == day;
        if (const std::optional<Timestamp> stamp = Timestamp::parse(text))
            return stamp->toDate().date() == day;
        return false;
    }
};

double _DailySummaryData::paymentTotal() const { return summarySum(payments, u"amount"_s); }
double _DailySummaryData::deletedTotal() const { return summarySum(deletedPayments, u"amount"_s); }
double _DailySummaryData::refundTotal() const { return summarySum(refunds, u"amount"_s); }
double _DailySummaryData::deliveredTotal() const { return summarySum(deliveries, u"deliveredAmount"_s); }

// Goes through _benefit for each refund instead of summarySum, because the field that holds the
// benefit differs between records.
double _DailySummaryData::benefitTotal() const
{
    double total = 0;
    for (const QVariantMap &refund : refunds)
        total += DovraneDailySummaryPage::_benefit(refund);
    return total;
}

// Payments less deletions less refunds; neither the benefit nor the hand-overs enter. Payments of
// 500,000 with 50,000 deleted and 100,000 refunded leave 350,000. Deletions and refunds count on
// their own day, so a day that only deletes an earlier payment of 50,000 has a net of -50,000.
double _DailySummaryData::netTotal() const
{
    return paymentTotal() - deletedTotal() - refundTotal();
}

// The benefit needs no test of its own, since it is summed over the refunds.
bool _DailySummaryData::isEmpty() const
{
    return students.isEmpty() && payments.isEmpty() && deletedPayments.isEmpty() && refunds.isEmpty()
           && deliveries.isEmpty();
}

_SummaryBox::_SummaryBox(QString label, QString value, const QIcon &icon, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_value(std::move(value))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(NorvoWidgetKit::iconLabel(icon, 26, content), 0, Qt::AlignHCenter);
    // Label and value are read from the members here: the constructor's arguments were already
    // moved into them and no longer hold the text.
    column->addWidget(summaryLabel(m_label, u"summaryBoxLabel"_s, 12, QFont::Normal, content));
    column->addWidget(summaryLabel(m_value, u"summaryBoxValue"_s, 16, QFont::Black, content));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneWatermarkCard(content, QMargins(10, 12, 10, 12), Qt::white, std::nullopt, 16));
    // One fixed width lets the tiles line up in equal columns when the flow layout wraps them.
    setFixedWidth(160);
}

// Keeps the shown text in m_lines as well as in labels, and takes the amount formatter from the
// caller, so it formats amounts as the page does. An empty day gets one sentence instead of a
// column of zeros.
_OperationsPreview::_OperationsPreview(const _DailySummaryData &data, const std::function<QString(double)> &money,
                                       QWidget *parent)
    : QWidget(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (data.isEmpty()) {
        m_lines << u"لا توجد عمليات مسجلة في هذا اليوم."_s;
        column->addWidget(NorvoWidgetKit::centredLabel(m_lines.first(), u"dailySummaryPreviewEmpty"_s, content));
    } else {
        const auto count = [](const QList<QVariantMap> &list) { return QString::number(list.size()); };
        m_lines << u"محتوى التقرير"_s
                << u"• الطلاب المضافون: "_s + count(data.students)
                << u"• التسديدات: "_s + count(data.payments) + u" عملية - "_s + money(data.paymentTotal()) + kSummaryUnit
                << u"• الدفعات المحذوفة: "_s + count(data.deletedPayments) + u" عملية - "_s
                       + money(data.deletedTotal()) + kSummaryUnit
                << u"• الاسترجاعات: "_s + count(data.refunds) + u" عملية - "_s + money(data.refundTotal()) + kSummaryUnit
                << u"• المستفاد من الاسترجاع: "_s + money(data.benefitTotal()) + kSummaryUnit
                << u"• التسليم للمؤسسة: "_s + count(data.deliveries) + u" عملية - "_s + money(data.deliveredTotal())
                       + kSummaryUnit
                << u"الصافي: "_s + money(data.netTotal()) + kSummaryUnit;
        // Heading and net line are recognised by position alone, first and last. A new line of
        // figures therefore has to be inserted between them to keep the bold type on the right
        // rows.
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const bool heading = i == 0;
            const bool net = i == m_lines.size() - 1;
            column->addWidget(summaryLabel(m_lines.at(i), u"dailySummaryPreviewLine"_s, heading ? 18 : 14,
                                           heading || net ? QFont::Black : QFont::Normal, content,
                                           Qt::AlignLeading | Qt::AlignVCenter));
        }
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 18);
    card->setObjectName(u"dailySummaryPreview"_s);
    layout->addWidget(card);
}

// The active school is preselected only if its trimmed id is among the given schools; otherwise
// the selection keeps its initial value. buildUi has to run before _reload, because _reload
// redraws at once and redraw uses the day button and the body layout that buildUi creates.
DovraneDailySummaryPage::DovraneDailySummaryPage(QList<QVariantMap> schools, QString activeSchoolId, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools)), m_activeSchoolId(std::move(activeSchoolId)),
      m_selectedDay(NorvoClock::now().toLocalTime())
{
    setObjectName(u"dovraneDailySummaryPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QString active = m_activeSchoolId.trimmed();
    if (!active.isEmpty()) {
        for (const QVariantMap &school : m_schools) {
            if (RecordText::documentId(school) == active) {
                m_selectedSchool = active;
                break;
            }
        }
    }
    buildUi();
    _reload();
}

DovraneDailySummaryPage::~DovraneDailySummaryPage() = default;

// Turns a stored value of several possible kinds into a date: Timestamp and QDateTime first, then
// numbers by size, then text. Nothing readable gives nullopt, whereas a non-finite or too large
// number throws; during a load that exception travels through _load to runLoad, which shows it as
// the load error.
std::optional<QDateTime> DovraneDailySummaryPage::_date(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime time = value.toDateTime();
        return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
    }
    if (NorvoDocumentValues::isNumber(value)) {
        const double number = value.toDouble();
        // A stored number past what a date-time holds is no date: the load fails rather than guess.
        if (!std::isfinite(number))
            throw NorvoError(u"قيمة تاريخ غير صالحة"_s);
        const double whole = std::trunc(number);
        // Size tells the unit apart: above 10^12 the number is milliseconds, above 10^9 seconds.
        // So 1714694400000 and 1714694400 both give 3 May 2024, 00:00 UTC. The range test comes
        // before the conversion to a 64-bit integer, so the converted value is always one that
        // fits.
        if (whole > 1'000'000'000'000.0) {
            if (whole > kSummaryMaxEpochMs)
                throw NorvoError(u"قيمة تاريخ خارج النطاق المسموح: "_s + QString::number(whole, 'f', 0));
            const qint64 ms = NorvoDocumentValues::isInteger(value) ? value.toLongLong() : qint64(whole);
            return QDateTime::fromMSecsSinceEpoch(ms);
        }
        // No range test is needed in this branch: whole is at most 10^12, and a thousand times
        // that is 10^15, below kSummaryMaxEpochMs. Smaller and negative numbers fall through to
        // the text reading below.
        if (whole > 1'000'000'000.0)
            return QDateTime::fromMSecsSinceEpoch(qint64(whole) * 1000);
    }
    if (const std::optional<Timestamp> parsed = Timestamp::parse(RecordText::of(value)))
        return parsed->toDate();
    return std::nullopt;
}

// Hours and minutes in local time, matching the day that onDay used; a dash takes their place when
// there is no readable date.
QString DovraneDailySummaryPage::_time(const QVariant &value)
{
    const std::optional<QDateTime> date = _date(value);
    return date ? date->toLocalTime().toString(u"HH:mm"_s) : u"-"_s;
}

// Gives the amount alone and leaves the unit to the caller: the preview and the report's rows
// append it, the report's grid names it in the column head, and the tiles show the bare number.
QString DovraneDailySummaryPage::_money(double amount)
{
    return AccountingProfile::money(amount, QString());
}

QString DovraneDailySummaryPage::_money(const QVariant &value)
{
    return _money(AccountingProfile::amount(value));
}

double DovraneDailySummaryPage::_benefit(const QVariantMap &refund)
{
    // Presence of the key decides, not its value: once originalBenefitAmount exists it is used,
    // even when it is 0 or null. A refund with originalBenefitAmount 25,000 and benefitAmount 0
    // therefore still counts 25,000.
    const QString key = refund.contains(u"originalBenefitAmount"_s) ? u"originalBenefitAmount"_s : u"benefitAmount"_s;
    return AccountingProfile::amount(refund.value(key));
}

// Copies the current choices by value, so a load that holds the result is untouched by a later
// change of day or school.
DovraneDailySummaryPage::Scope DovraneDailySummaryPage::scope() const
{
    Scope scope;
    scope.day = m_selectedDay.date();
    scope.selected = m_selectedSchool;
    for (const QVariantMap &school : m_schools)
        scope.schoolIds << RecordText::documentId(school);
    return scope;
}

bool DovraneDailySummaryPage::_sameDay(const QVariant &value) const
{
    // Builds a new Scope for each call and so answers for the choice of this moment. A load must
    // keep its one copy instead, or its records could be judged by different criteria.
    return scope().onDay(value);
}

bool DovraneDailySummaryPage::_schoolAllowed(const QVariantMap &record) const
{
    return scope().allows(record);
}

QString DovraneDailySummaryPage::_schoolLabel() const
{
    if (m_selectedSchool == kAllSchools)
        return u"كل المدارس المرتبطة"_s;
    for (const QVariantMap &school : m_schools) {
        if (RecordText::documentId(school) == m_selectedSchool)
            return RecordText::of(school, u"name"_s, u"المدرسة"_s);
    }
    // Reached when the selected id matches none of the page's schools.
    return u"المدرسة"_s;
}

QString DovraneDailySummaryPage::pdfFileName() const
{
    return u"Daily_Accounting_Summary_"_s + m_selectedDay.date().toString(u"yyyy-MM-dd"_s) + u".pdf"_s;
}

// The criteria are copied before the first wait. After it the code touches only locals and static
// functions, and has to stay that way: the page may have a new choice or be gone by the time the
// reads return, and runLoad checks for that only after this task has ended.
QCoro::Task<_DailySummaryData> DovraneDailySummaryPage::_load()
{
    const Scope criteria = scope();
    // Started together, awaited one after the other: one failure fails the load.
    QCoro::Task<QList<QVariantMap>> studentsRead = NorvoDocumentStore::all(u"students"_s);
    QCoro::Task<QList<QVariantMap>> paymentsRead = NorvoDocumentStore::all(u"tuition_payments"_s);
    QCoro::Task<QList<QVariantMap>> deletionsRead = NorvoDocumentStore::all(u"tuition_payment_deletions"_s);
    QCoro::Task<QList<QVariantMap>> refundsRead = NorvoDocumentStore::all(u"tuition_payment_refunds"_s);
    QCoro::Task<QList<QVariantMap>> closingsRead = NorvoDocumentStore::all(DovraneAccountantClosings::collection);
    const QList<QVariantMap> students = co_await std::move(studentsRead);
    const QList<QVariantMap> payments = co_await std::move(paymentsRead);
    const QList<QVariantMap> deletions = co_await std::move(deletionsRead);
    const QList<QVariantMap> refunds = co_await std::move(refundsRead);
    const QList<QVariantMap> closings = co_await std::move(closingsRead);

    // The store's documents already carry _documentId beside their data.
    _DailySummaryData data;
    // Only students registered through the accounts section or by an investor are listed; one of
    // these two marks is enough. The cheap tests stand before onDay, here and below, so an
    // unreadable numeric date in a record of another school is never looked at and cannot fail the
    // load.
    for (const QVariantMap &student : students) {
        const bool byAccounts = RecordText::of(student, u"createdFrom"_s) == u"accounts"_s
                                || RecordText::of(student, u"createdByRole"_s) == u"investor"_s;
        if (byAccounts && criteria.allows(student) && criteria.onDay(summaryStudentDate(student)))
            data.students.append(student);
    }
    for (const QVariantMap &payment : payments) {
        if (criteria.allows(payment) && criteria.onDay(summaryPaymentDate(payment)))
            data.payments.append(payment);
    }
    for (const QVariantMap &deletion : deletions) {
        if (criteria.allows(deletion) && criteria.onDay(summaryDeletionDate(deletion)))
            data.deletedPayments.append(deletion);
    }
    for (const QVariantMap &refund : refunds) {
        if (criteria.allows(refund) && criteria.onDay(summaryRefundDate(refund)))
            data.refunds.append(refund);
    }
    // Either date is enough. A hand-over delivered on 4 May whose date text says 3 May is thus
    // listed on both days, and one matched by its text alone may show a dash for its time.
    for (const QVariantMap &closing : closings) {
        if (criteria.allows(closing)
            && (criteria.onDay(summaryDeliveryDate(closing)) || criteria.dateTextOnDay(closing.value(u"date"_s))))
            data.deliveries.append(closing);
    }
    summarySortNewestFirst(data.students, summaryStudentDate);
    summarySortNewestFirst(data.payments, summaryPaymentDate);
    summarySortNewestFirst(data.deletedPayments, summaryDeletionDate);
    summarySortNewestFirst(data.refunds, summaryRefundDate);
    summarySortNewestFirst(data.deliveries, summaryDeliveryDate);
    co_return data;
}

// The old figures and error are dropped before the redraw, so the busy ring appears at once and no
// earlier day's amounts stand under the new date. Raising m_serial makes a load still under way
// out of date.
void DovraneDailySummaryPage::_reload()
{
    m_loading = true;
    m_data.reset();
    m_loadError.clear();
    redraw();
    QCoro::connect(runLoad(++m_serial), this, [] {});
}

QCoro::Task<> DovraneDailySummaryPage::runLoad(quint64 serial)
{
    QPointer self(this);
    // The task starts reading here, and an exception inside it is kept until the co_await, which
    // is why only that wait needs to be inside the try.
    auto loading = _load();
    try {
        _DailySummaryData data = co_await std::move(loading);
        if (!self || serial != m_serial)
            co_return; // gone, or a newer choice took over
        m_data = std::move(data);
    } catch (const std::exception &error) {
        // A failure of an overtaken load is dropped like its result. If load 4 fails after load 5
        // has started, the page keeps its ring, emits nothing and waits for load 5.
        if (!self || serial != m_serial)
            co_return;
        m_loadError = NorvoWidgetKit::errorText(error);
        qDebug().noquote() << "DovraneDailySummaryPage:" << m_loadError;
    }
    // Reached on success and on failure alike. After a failure m_data is still empty from _reload,
    // and that is what makes redraw show the error card.
    m_loading = false;
    redraw();
    Q_EMIT loadFinished();
}

QCoro::Task<> DovraneDailySummaryPage::_pickDay()
{
    QPointer self(this);
    NorvoDatePicker::Options options;
    options.initial = m_selectedDay.date();
    options.first = QDate(2024, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.helpText = u"اختيار يوم الملخص"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    auto picking = NorvoDatePicker::pick(this, options);
    const std::optional<QDate> day = co_await std::move(picking);
    // The page is tested before any member is touched, as it may be destroyed while the picker is
    // open. Cancelling leaves the day and the figures as they are; choosing the same day again
    // reloads it.
    if (!self || !day)
        co_return;
    m_selectedDay = QDateTime(*day, QTime(0, 0), Qt::LocalTime);
    _reload();
}

// Takes the data by value so that the coroutine owns its copy: the redraw below clears the body,
// including the button whose handler supplied it. m_busy lets one report run at a time, and a
// further call returns without a signal.
QCoro::Task<> DovraneDailySummaryPage::_openPdf(_DailySummaryData data)
{
    if (m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    redraw();
    const QString name = pdfFileName();
    try {
        // The report is built before the first wait. It reads the day and the school name from the
        // page, and these still belong to the given figures only as long as no new choice can come
        // in between.
        const QByteArray bytes = _buildPdf(data);
        auto previewing = NorvoPdfOutput::previewBytes(bytes, name, u"ملخص اليوم"_s);
        co_await std::move(previewing);
    } catch (const std::exception &error) {
        const QString text = NorvoWidgetKit::errorText(error);
        qDebug().noquote() << "DovraneDailySummaryPage:" << text;
        if (self)
            NorvoSnackBar::showError(this, u"تعذر إنشاء PDF: "_s + text);
    }
    if (!self)
        co_return;
    // Runs after a failure as well; otherwise the button would stay disabled in its busy form.
    m_busy = false;
    redraw();
    Q_EMIT pdfFinished();
}

QByteArray DovraneDailySummaryPage::_buildPdf(const _DailySummaryData &data) const
{
    // Comes before the document is created, so that the fonts are in place when its text is laid
    // out.
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument doc(NorvoPdfPageFormat::A4Portrait);
    doc.setMargins(QMarginsF(28, 28, 28, 28));
    doc.setDirection(Qt::RightToLeft);
    doc.setTitle(u"ملخص اليوم"_s);

    // The head: title 0-30, school 32-54, day 54-74; the grid from 84.
    summaryPdfBand(doc, u"ملخص اليوم - الحسابات"_s, NorvoPdfTextStyle::boldText(19), 30);
    doc.addSpacing(2);
    summaryPdfBand(doc, _schoolLabel(), NorvoPdfTextStyle::boldText(11), 22);
    summaryPdfBand(doc, m_selectedDay.date().toString(u"yyyy/MM/dd"_s), NorvoPdfTextStyle::regular(10), 20);
    doc.addSpacing(10);

    // Item, count, amount from the right (amount, count, item read from the left).
    NorvoPdfTable grid({NorvoPdfColumn{46, Qt::AlignRight}, NorvoPdfColumn{20, Qt::AlignHCenter},
                        NorvoPdfColumn{34, Qt::AlignHCenter}});
    grid.setBorder(0.5, QColor(0x75, 0x75, 0x75));
    grid.setCellPadding(6, 5);
    grid.setHeaderFill(kSummaryPdfGrey);
    grid.setHeaderStyle(NorvoPdfTextStyle::boldText(9.5));
    grid.setBodyStyle(NorvoPdfTextStyle::regular(9.2));
    grid.setHeader({NorvoPdfCell(u"البند"_s), NorvoPdfCell(u"عدد العمليات"_s).withPadding(5),
                    NorvoPdfCell(u"المبلغ (دينار)"_s).withPadding(5)});
    const auto addSummaryRow = [&grid](const QString &item, const QString &count, const QString &amount) {
        grid.addRow({NorvoPdfCell(item), NorvoPdfCell(count).withPadding(5), NorvoPdfCell(amount).withPadding(5)});
    };
    const auto count = [](const QList<QVariantMap> &list) { return QString::number(list.size()); };
    // A dash marks a column that does not apply: students carry no amount, and the benefit and the
    // net have no count of their own. The grid is printed even when all its figures are zero.
    addSummaryRow(u"الطلاب الجدد"_s, count(data.students), u"-"_s);
    addSummaryRow(u"التسديدات"_s, count(data.payments), _money(data.paymentTotal()));
    addSummaryRow(u"الدفعات المحذوفة"_s, count(data.deletedPayments), _money(data.deletedTotal()));
    addSummaryRow(u"المبالغ المسترجعة"_s, count(data.refunds), _money(data.refundTotal()));
    addSummaryRow(u"المستفاد من الاسترجاع"_s, u"-"_s, _money(data.benefitTotal()));
    addSummaryRow(u"المبالغ المسلّمة للمؤسسة"_s, count(data.deliveries), _money(data.deliveredTotal()));
    addSummaryRow(u"صافي الحركة المالية"_s, u"-"_s, _money(data.netTotal()));
    doc.addTable(grid);
    doc.addSpacing(14);

    summaryPdfSection(doc, u"الطلاب المضافون اليوم"_s, data.students, [](const QVariantMap &student) -> SummaryRow {
        // Either the status text or the flag marks a student as waiting for the manager. The flag
        // counts only when stored as a real boolean, so a text "true" has no effect, and without
        // either mark the student is shown as active.
        const QVariant pendingFlag = student.value(u"pendingManagerAssignment"_s);
        const bool pending = RecordText::of(student, u"registrationStatus"_s) == u"pending_manager"_s
                             || (pendingFlag.typeId() == QMetaType::Bool && pendingFlag.toBool());
        return {summaryText(student, {u"fullName"_s, u"name"_s}, u"طالب"_s),
                summaryText(student, {u"gradeName"_s, u"grade"_s}, QString()) + u" - "_s
                    + (pending ? u"بانتظار المدير"_s : u"مفعّل"_s) + u" - "_s
                    + _time(summaryStudentDate(student))};
    });
    // The receipt number falls back to the document id when it is missing or null, so the row can
    // still be traced to its record; a receipt number stored as empty text stays empty.
    summaryPdfSection(doc, u"التسديدات"_s, data.payments, [](const QVariantMap &payment) -> SummaryRow {
        return {summaryText(payment, {u"studentName"_s}, u"طالب"_s),
                _money(payment.value(u"amount"_s)) + u" دينار - رقم الوصل: "_s
                    + summaryText(payment, {u"receiptNumber"_s, u"_documentId"_s}, QString()) + u" - "_s
                    + _time(summaryPaymentDate(payment))};
    });
    summaryPdfSection(doc, u"الدفعات المحذوفة"_s, data.deletedPayments, [](const QVariantMap &deletion) -> SummaryRow {
        return {summaryText(deletion, {u"studentName"_s}, u"طالب"_s),
                _money(deletion.value(u"amount"_s)) + u" دينار - حذف بواسطة "_s
                    + summaryText(deletion, {u"deletedByName"_s, u"accountantName"_s}, QString()) + u" - "_s
                    + _time(summaryDeletionDate(deletion))};
    });
    // The detail grows with what the refund holds: the benefit only when above 0, the reason only
    // when not blank, and the time last. A refund with neither shows just its amount and time.
    const auto refundRow = [](const QVariantMap &refund) -> SummaryRow {
        QString detail = u"المبلغ المسترجع: "_s + _money(refund.value(u"amount"_s)) + kSummaryUnit;
        const double benefit = _benefit(refund);
        if (benefit > 0)
            detail += u" - المستفاد من الاسترجاع: "_s + _money(benefit) + kSummaryUnit;
        const QString reason = RecordText::of(refund, u"reason"_s).trimmed();
        if (!reason.isEmpty())
            detail += u" - السبب: "_s + reason;
        detail += u" - "_s + _time(summaryRefundDate(refund));
        return {summaryText(refund, {u"studentName"_s}, u"طالب"_s), detail};
    };
    summaryPdfSection(doc, u"المبالغ المسترجعة والمستفاد من الاسترجاع"_s, data.refunds, refundRow);
    const auto deliveryRow = [](const QVariantMap &delivery) -> SummaryRow {
        return {summaryText(delivery, {u"accountantName"_s}, u"الحسابات"_s),
                _money(delivery.value(u"deliveredAmount"_s)) + u" دينار - "_s
                    + _time(summaryDeliveryDate(delivery))};
    };
    summaryPdfSection(doc, u"المبالغ المسلّمة للمؤسسة"_s, data.deliveries, deliveryRow);
    // On such a day the section calls above have drawn nothing, so this sentence follows directly
    // after the grid.
    if (data.isEmpty())
        summaryPdfBand(doc, u"لا توجد عمليات حسابية مسجلة في هذا اليوم."_s, NorvoPdfTextStyle::regular(11), 30);
    return doc.toPdf();
}

// Runs once and builds the parts that stay: the bar, the day button and the school picker. The
// body below them is left empty for redraw, which keeps the picker alive while its own handler
// triggers a reload.
void DovraneDailySummaryPage::buildUi()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    auto *bar = DovranePageBar::create(this, u"ملخص اليوم"_s, u"dailySummary"_s);
    bar->setContentsMargins(16, 0, 16, 0);
    layout->addLayout(bar);

    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"dailySummaryList"_s, QMargins(16, 16, 16, 16), 12, &column, content);
    QWidget *host = scroll->widget();
    layout->addWidget(scroll, 1);

    // The day and the school.
    auto *controls = new QWidget;
    auto *controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(0, 0, 0, 0);
    controlsColumn->setSpacing(10);
    m_dayButton = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), QString(), controls);
    m_dayButton->setObjectName(u"dailySummaryDay"_s);
    DovraneTheme::setVariant(m_dayButton, u"outlined"_s);
    connect(m_dayButton, &QPushButton::clicked, this, [this] { QCoro::connect(_pickDay(), this, [] {}); });
    controlsColumn->addWidget(m_dayButton, 0, Qt::AlignLeading);

    m_schoolPicker = new QComboBox(controls);
    m_schoolPicker->setObjectName(u"dailySummarySchool"_s);
    m_schoolPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The item data, not the visible name, carries the choice: kAllSchools for this entry and the
    // document id for the others. Schools of the same name therefore stay distinct.
    m_schoolPicker->addItem(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                            u"كل المدارس المرتبطة"_s, kAllSchools);
    for (const QVariantMap &school : m_schools)
        m_schoolPicker->addItem(RecordText::of(school, u"name"_s, u"مدرسة"_s), RecordText::documentId(school));
    // findData gives -1 for an unknown id, and max turns that into the first entry. Setting the
    // index from code does not emit activated, so no load starts here.
    m_schoolPicker->setCurrentIndex(std::max(0, m_schoolPicker->findData(m_selectedSchool)));
    // Choosing the shown school again loads again: the retry after a failure.
    connect(m_schoolPicker, &QComboBox::activated, this, [this](int index) {
        m_selectedSchool = m_schoolPicker->itemData(index).toString();
        _reload();
    });
    controlsColumn->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, m_schoolPicker, controls));
    controlsColumn->addWidget(m_schoolPicker);
    column->addWidget(new DovraneWatermarkCard(controls, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18, {},
                                               0.035, 112, host));

    auto *body = new QWidget(host);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    column->addWidget(body);
    column->addStretch(1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new DovraneScreenBackground(content, 0.035, 0.92, this));
}

// Empties the body and fills it with one of three views, tested in this order: busy ring, error
// card, figures. Widgets in the body live only until the next call, so no pointer to them may be
// kept between calls.
void DovraneDailySummaryPage::redraw()
{
    m_dayButton->setText(m_selectedDay.date().toString(u"yyyy/MM/dd"_s));
    NorvoWidgetKit::clearLayout(m_body);
    QWidget *host = m_body->parentWidget();
    if (m_loading) {
        auto *ring = new DovraneBusyRing(QColor(DovraneTheme::blue), 36, 3.5, host);
        ring->setObjectName(u"dailySummaryLoading"_s);
        ring->setRunning(true);
        m_body->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    // The missing data decides, not the error text, which could be empty.
    if (!m_data) {
        QLabel *text = NorvoWidgetKit::label(u"تعذر تحميل ملخص اليوم: "_s + m_loadError, u"dailySummaryErrorText"_s,
                                             nullptr);
        text->setStyleSheet(u"QLabel { color: #B42318; }"_s);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18, {}, 0.035,
                                              112, host);
        card->setObjectName(u"dailySummaryError"_s);
        m_body->addWidget(card);
        return;
    }
    m_body->addWidget(buildFigures(*m_data));
}

// Built anew at each redraw, so the PDF button takes its busy or ready form from m_busy here and
// is never switched in place. The amount handed over has no tile; it appears in the preview card
// and in the report.
QWidget *DovraneDailySummaryPage::buildFigures(const _DailySummaryData &data)
{
    auto *figures = new QWidget(m_body->parentWidget());
    figures->setObjectName(u"dailySummaryFigures"_s);
    auto *column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *boxes = new QWidget(figures);
    boxes->setObjectName(u"dailySummaryBoxes"_s);
    auto *flow = new NorvoFlowLayout(boxes, 8);
    const auto box = [&](const QString &name, const QString &label, const QString &value, const QIcon &icon) {
        auto *tile = new _SummaryBox(label, value, icon, boxes);
        tile->setObjectName(name);
        flow->addWidget(tile);
    };
    using Line = DovraneLineIcons::Glyph;
    using Structure = DovraneStructureIcons::Glyph;
    box(u"dailySummaryNewStudents"_s, u"طلاب جدد"_s, QString::number(data.students.size()),
        DovraneLineIcons::icon(Line::PersonAdd));
    box(u"dailySummaryPayments"_s, u"التسديدات"_s, _money(data.paymentTotal()), DovraneLineIcons::icon(Line::Payments));
    box(u"dailySummaryDeleted"_s, u"الدفعات المحذوفة"_s, _money(data.deletedTotal()),
        style()->standardIcon(QStyle::SP_TrashIcon));
    box(u"dailySummaryRefunds"_s, u"المسترجع"_s, _money(data.refundTotal()), DovraneLineIcons::icon(Line::Exchange));
    box(u"dailySummaryBenefit"_s, u"المستفاد"_s, _money(data.benefitTotal()),
        DovraneStructureIcons::icon(Structure::Wallet));
    box(u"dailySummaryNet"_s, u"الصافي"_s, _money(data.netTotal()), DovraneLineIcons::icon(Line::Analytics));
    column->addWidget(boxes);

    auto *pdf = new QPushButton(figures);
    pdf->setObjectName(u"dailySummaryPdf"_s);
    DovraneTheme::setVariant(pdf, u"filled"_s);
    if (m_busy) {
        pdf->setText(u"جاري إنشاء PDF..."_s);
        pdf->setEnabled(false);
        DovraneBusyRing::atStartOf(pdf, u"dailySummaryPdfBusy"_s)->setRunning(true);
    } else {
        pdf->setIcon(DovraneLineIcons::icon(Line::Receipt, Qt::white));
        pdf->setText(u"تحميل PDF لكل عمليات اليوم"_s);
    }
    // The figures of this drawing go into the report.
    connect(pdf, &QPushButton::clicked, this, [this, data] { QCoro::connect(_openPdf(data), this, [] {}); });
    column->addWidget(pdf);

    // The lambda picks the overload that takes a double; the bare name _money is overloaded and
    // could not be turned into the function object by itself.
    column->addWidget(new _OperationsPreview(data, [](double amount) { return _money(amount); }, figures));
    return figures;
}
