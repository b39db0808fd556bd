/*
 * Shows what one school took in, paid back and handed over on one day, and records a new
 * hand-over. The constructor starts a chain: the profile gives the school, reload reads three
 * collections, dayFigures filters them into m_figures, and showFigures builds the list anew from
 * those. Preview and print use m_figures as they stand, while the range report reads the
 * collections again. Much of this runs in coroutines that can outlive the page, so a guarded
 * pointer is tested before the page is used after a wait, and reloads are numbered so that a late
 * answer cannot replace a newer one.
 */
#include "accounting/dovrane_daily_accountant_page.h"

#include "accounting/dovrane_accountant_closings.h"
#include "accounting/dovrane_payment_schedule_service.h"
#include "accounting/refund_registry_page.h"
#include "dovrane_theme.h"
#include "pages/norvo_pdf_pages_view.h"
#include "services/auth_service.h"
#include "services/firestore/field_value.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_archive.h"
#include "services/norvo_pdf_output.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_date_range_picker.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_preview_bar_button.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString DovraneDailyAccountantPage::unresolvedText =
    u"تعذر تحديد مدرسة هذا الحساب. لن يتم عرض أي بيانات مالية حتى يتم ربط الحساب بمعرف مدرسة واحد."_s;

namespace {

const QString kDailyPayments = u"tuition_payments"_s;
const QString kDailyRefunds = u"tuition_payment_refunds"_s;
const QColor kDailyGreen(0x2E, 0x7D, 0x32);
const QColor kDailyRed(0xC6, 0x28, 0x28);
const QColor kDailyOrange(0xE6, 0x4A, 0x19);
const QColor kDailyTeal(0x00, 0x79, 0x6B);
const QColor kDailyLightGreen(0xE8, 0xF5, 0xE9);

QString dailyMoney(double amount)
{
    // No unit is passed here; callers that show one append it themselves.
    return AccountingProfile::money(amount, QString());
}

bool dailyIsTrue(const QVariant &value)
{
    // Only a stored bool counts: the number 1 or the text "true" gives false, as a missing field
    // does. A hand-over with such a value in "delivered" is therefore left out, and a refund with
    // one in "benefitCleared" still adds its benefit.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The first field the record holds (missing or null goes to the second), as a stored time.
std::optional<QDateTime> dailyTimeOf(const QVariantMap &record, const QString &field, const QString &fallback)
{
    // The second field is chosen by a null test, not by whether the first can be read: a record
    // whose first field holds unreadable text gets no time at all, and the second is not tried.
    QVariant value = record.value(field);
    if (NorvoDocumentValues::isNullValue(value))
        value = record.value(fallback);
    return DovraneAccountantClosings::storedTime(value);
}

// A whole amount goes out as an integer, as the hand-over's readers compare it.
QVariant dailyStoredNumber(double value)
{
    // 150000.0 is stored as the integer 150000, while 150000.5 stays a double. The finite test
    // comes first because NaN or infinity has no integer value, and the bound stays below 2^53
    // (about 9.007e15), up to which a double holds whole numbers exactly, and far below the limit
    // of qint64.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9e15)
        return QVariant(qint64(value));
    return QVariant(value);
}

} // namespace

// --- _DailyBox

_DailyBox::_DailyBox(QString title, QString value, QColor colour, QString secondTitle, QString secondValue,
                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_value(std::move(value)), m_secondTitle(std::move(secondTitle)),
      m_secondValue(std::move(secondValue)), m_onTap(std::move(onTap))
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *titleLabel = NorvoWidgetKit::label(m_title, u"dailyBoxTitle"_s, inner);
    titleLabel->setStyleSheet(u"color: #546E7A;"_s);
    auto *valueLabel = NorvoWidgetKit::boldLabel(m_value, inner, 1.35);
    valueLabel->setObjectName(u"dailyBoxValue"_s);
    valueLabel->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    column->addWidget(titleLabel);
    column->addWidget(valueLabel);
    // The second pair is optional and decided by its title alone: a second value given without a
    // title is not shown.
    if (!m_secondTitle.isEmpty()) {
        auto *second = NorvoWidgetKit::label(m_secondTitle, u"dailyBoxSecondTitle"_s, inner);
        second->setStyleSheet(u"color: #546E7A;"_s);
        auto *secondValueLabel = NorvoWidgetKit::boldLabel(m_secondValue, inner, 1.1);
        secondValueLabel->setObjectName(u"dailyBoxSecondValue"_s);
        secondValueLabel->setStyleSheet(u"color: %1;"_s.arg(kDailyTeal.name()));
        column->addWidget(second);
        column->addWidget(secondValueLabel);
    }
    column->addStretch(1);
    auto *card = new DovraneWatermarkCard(inner, QMargins(14, 12, 14, 12), Qt::white, colour.lighter(170), 16, m_onTap);
    card->setObjectName(u"dailyBoxCard"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // One fixed width for the tiles, so that the flow layout lines them up in even columns when it
    // wraps them.
    setFixedWidth(200);
}

// --- DovraneDailyAccountantPage

DovraneDailyAccountantPage::DovraneDailyAccountantPage(QList<QVariantMap> schools, QString preferredSchoolId,
                                                       QString investorKey, bool readOnly, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools)), m_preferredSchoolId(std::move(preferredSchoolId)),
      m_investorKey(std::move(investorKey)), m_readOnly(readOnly), m_day(NorvoClock::now().toLocalTime().date())
{
    setObjectName(u"dovraneDailyAccountantPage"_s);
    buildUi();
    showState();
    // A QCoro task starts running at once, up to its first real wait, so part of this work can
    // happen inside the constructor. The widgets must exist and the loading state must be shown
    // before it; moved further up, it could reach null pointers.
    QCoro::connect(_resolveScopeAndLoadAccountant(), this, [] {});
}

DovraneDailyAccountantPage::~DovraneDailyAccountantPage() = default;

// The sources are tried from the most to the least certain: a single id in the profile, a profile
// list that names exactly one school, the opener's preferred id, and last the only school the
// opener passed. An empty result means the school stays unknown, which reload shows as the
// unresolved state.
QString DovraneDailyAccountantPage::resolveSchoolId(const QVariantMap &profile, const QString &preferredSchoolId,
                                                    const QList<QVariantMap> &schools)
{
    for (const QString &key : {u"schoolId"_s, u"school_id"_s, u"currentSchoolId"_s}) {
        const QString id = RecordText::of(profile, key).trimmed();
        if (!id.isEmpty())
            return id;
    }
    for (const QString &key : {u"schoolIds"_s, u"school_ids"_s}) {
        const QVariant value = profile.value(key);
        if (!NorvoDocumentValues::isList(value))
            continue;
        // Blank entries and repeats are dropped before counting: ["a", " a ", ""] names one school
        // and gives "a". With ["a", "b"] the list decides nothing, as picking one would show the
        // money of a school by chance, and the search goes on with the next source.
        QStringList ids;
        for (const QVariant &entry : value.toList()) {
            const QString id = RecordText::of(entry).trimmed();
            if (!id.isEmpty() && !ids.contains(id))
                ids << id;
        }
        if (ids.size() == 1)
            return ids.first();
    }
    const QString preferred = preferredSchoolId.trimmed();
    if (!preferred.isEmpty())
        return preferred;
    if (schools.size() == 1)
        return RecordText::documentId(schools.first()).trimmed();
    return QString();
}

std::optional<QDateTime> DovraneDailyAccountantPage::paymentTime(const QVariantMap &payment)
{
    return dailyTimeOf(payment, u"paymentDate"_s, u"createdAt"_s);
}

std::optional<QDateTime> DovraneDailyAccountantPage::refundTime(const QVariantMap &refund)
{
    // A refund belongs to the day the money went back, not to the day of the payment it undoes: a
    // payment of 1 March refunded on 5 March lowers the figures of 5 March.
    return dailyTimeOf(refund, u"refundedAt"_s, u"createdAt"_s);
}

bool DovraneDailyAccountantPage::isDelivered(const QVariantMap &closing)
{
    return dailyIsTrue(closing.value(u"delivered"_s));
}

// Works on its arguments alone and touches no page state, so the result depends on nothing but the
// rows, the school and the day passed in. Rows that fail a test are skipped silently.
DovraneDailyAccountantPage::Figures DovraneDailyAccountantPage::dayFigures(
    const QList<QVariantMap> &payments, const QList<QVariantMap> &refunds, const QList<QVariantMap> &closings,
    const QSet<QString> &schoolIds, const QString &schoolId, const QString &schoolName, const QDate &day)
{
    Figures figures;
    // The date is taken in the zone the time carries and is not converted: a stored time value of
    // 1 March 22:30 UTC counts for 1 March. A record without a readable time falls on no day.
    const auto onDay = [&day](const std::optional<QDateTime> &time) { return time && time->date() == day; };
    for (const QVariantMap &payment : payments) {
        // Payments and refunds need a schoolId that is in the set, compared as stored; one without
        // a schoolId is left out. Hand-overs below follow the wider rule of belongsToSchool, which
        // can also match by accountant id or name.
        if (schoolIds.contains(RecordText::of(payment, u"schoolId"_s)) && onDay(paymentTime(payment)))
            figures.payments << payment;
    }
    for (const QVariantMap &refund : refunds) {
        if (schoolIds.contains(RecordText::of(refund, u"schoolId"_s)) && onDay(refundTime(refund))) {
            figures.refunds << refund;
            // A cleared benefit is no longer added, but its refund stays in the list and in the
            // refund total. Two refunds with benefits of 10000 and 5000, the second cleared, give
            // a benefit of 10000.
            if (!dailyIsTrue(refund.value(u"benefitCleared"_s)))
                figures.benefit += AccountingProfile::amount(refund.value(u"benefitAmount"_s));
        }
    }
    const QString key = day.toString(u"yyyy-MM-dd"_s);
    for (const QVariantMap &closing : closings) {
        // A hand-over counts for the day written in its "date" text, not for the moment it was
        // recorded. The comparison is by text, so the writer has to use the same form: "2025-3-1"
        // does not match "2025-03-01".
        if (RecordText::of(closing, u"date"_s) == key && isDelivered(closing)
            && DovraneAccountantClosings::belongsToSchool(closing, schoolId, schoolName))
            figures.deliveries << closing;
    }
    // One rule with the day's document: the split written with a payment wins, older records go by
    // their method; left to deliver never drops below 0.
    const TuitionPdfService::_AccountantTotals totals =
        TuitionPdfService::_accountantTotals(figures.payments, figures.refunds, figures.deliveries);
    figures.cash = totals.cash;
    figures.card = totals.card;
    figures.total = totals.takenIn;
    figures.refunded = totals.refunds;
    figures.delivered = totals.delivered;
    figures.left = totals.leftToDeliver;
    return figures;
}

QString DovraneDailyAccountantPage::methodText(const QVariantMap &payment)
{
    // The amounts decide first, the method word only fills in. Cash 50000 and card 25000 show both
    // parts joined by a plus; no amounts and the method "card" show the card word alone; no
    // amounts and no method show the cash word alone, since "cash" is the default.
    const double cash = AccountingProfile::amount(payment.value(u"cashAmount"_s));
    const double card = AccountingProfile::amount(payment.value(u"cardAmount"_s));
    QString text;
    if (cash > 0)
        text += u"نقداً "_s + dailyMoney(cash);
    if (cash > 0 && card > 0)
        text += u" + "_s;
    if (card > 0)
        text += u"بطاقة "_s + dailyMoney(card);
    else if (RecordText::of(payment, u"paymentMethod"_s, u"cash"_s) == u"card"_s)
        // A card payment that recorded only its cash part: the two words never run together.
        text += (cash > 0 ? u" + بطاقة"_s : u"بطاقة"_s);
    else if (!(cash > 0))
        text += u"نقداً"_s;
    return text;
}

QString DovraneDailyAccountantPage::dayKey() const
{
    // The same form as the key dayFigures compares with. A hand-over is written with this text, so
    // changing one of the two without the other would hide new hand-overs from their own day.
    return m_day.toString(u"yyyy-MM-dd"_s);
}

QString DovraneDailyAccountantPage::shownAccountantName() const
{
    // The general word is for display only: writeDelivery stores m_accountantName itself, so a
    // record made before a name is known holds an empty name rather than this word.
    return m_accountantName.isEmpty() ? u"المحاسب"_s : m_accountantName;
}

QString DovraneDailyAccountantPage::_effectiveSchoolId() const
{
    // Until the profile has been read the resolved id is empty, and the opener's preferred id
    // answers in its place. Afterwards resolveSchoolId has already weighed that id in.
    const QString resolved = m_resolvedSchoolId.trimmed();
    return resolved.isEmpty() ? m_preferredSchoolId.trimmed() : resolved;
}

QList<QVariantMap> DovraneDailyAccountantPage::_scopedSchools() const
{
    // The id must also be among the schools the opener passed. An id from the profile that is not
    // in m_schools gives an empty list, and reload then shows the unresolved state instead of
    // reading figures for it.
    const QString id = _effectiveSchoolId();
    QList<QVariantMap> scoped;
    if (id.isEmpty())
        return scoped;
    for (const QVariantMap &school : m_schools)
        if (RecordText::documentId(school) == id)
            scoped << school;
    return scoped;
}

QSet<QString> DovraneDailyAccountantPage::_scopedSchoolIds() const
{
    // The matches all carry the effective id, so the set holds one id or none. The set form serves
    // the lookup made for each row.
    QSet<QString> ids;
    for (const QVariantMap &school : _scopedSchools())
        ids.insert(RecordText::documentId(school));
    return ids;
}

QString DovraneDailyAccountantPage::_scopedSchoolName() const
{
    const QList<QVariantMap> scoped = _scopedSchools();
    return scoped.isEmpty() ? QString() : RecordText::of(scoped.first(), u"name"_s).trimmed();
}

bool DovraneDailyAccountantPage::_closingBelongsToCurrentSchool(const QVariantMap &closing) const
{
    // The day's figures apply the same rule with the same id and name, so the day book and the
    // range report agree on whose hand-over a record is.
    return DovraneAccountantClosings::belongsToSchool(closing, _effectiveSchoolId(), _scopedSchoolName());
}

// Creates the four faces of the page once, in one column: progress, unresolved notice, failure
// with retry, and the list. They stay for the life of the page and showState switches between
// them; only the contents of m_list are built again, by showFigures.
void DovraneDailyAccountantPage::buildUi()
{
    setLayoutDirection(Qt::RightToLeft);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *bar = DovranePageBar::create(this, u"السجل اليومي"_s, u"dailyAccountant"_s);
    bar->setContentsMargins(16, 0, 16, 0);
    column->addLayout(bar);

    m_loading = DovraneListPage::progress(u"dailyAccountantLoading"_s, content);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);

    m_unresolved = NorvoWidgetKit::centredLabel(unresolvedText, u"dailyAccountantUnresolved"_s, content);
    m_unresolved->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_unresolved, 1);

    // A failed read says why and offers to read again, in place of a progress that never ends.
    m_failure = new QWidget(content);
    m_failure->setObjectName(u"dailyAccountantFailure"_s);
    auto *failure = new QVBoxLayout(m_failure);
    failure->addStretch(1);
    m_failureText = NorvoWidgetKit::centredLabel(QString(), u"dailyAccountantFailureText"_s, m_failure);
    failure->addWidget(m_failureText);
    auto *retry = new QPushButton(u"إعادة المحاولة"_s, m_failure);
    retry->setObjectName(u"dailyAccountantRetry"_s);
    DovraneTheme::setVariant(retry, u"outlined"_s);
    // The coroutine is started without waiting, tied to the page as context. Tapping twice is
    // harmless to the result, because reload drops the answer of an overtaken read.
    connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(reload(), this, [] {}); });
    failure->addWidget(retry, 0, Qt::AlignHCenter);
    failure->addStretch(2);
    column->addWidget(m_failure, 1);

    m_body = DovraneScrollList::column(u"dailyAccountantList"_s, QMargins(16, 16, 16, 16), 12, &m_list, content);
    column->addWidget(m_body, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

// The one place that turns m_state into visible widgets. As m_state holds a single value, the
// faces exclude each other; a change of m_state has no effect on screen until this is called.
void DovraneDailyAccountantPage::showState()
{
    m_loading->setVisible(m_state == State::Loading);
    m_unresolved->setVisible(m_state == State::Unresolved);
    m_failure->setVisible(m_state == State::Failed);
    m_failureText->setText(u"تعذر تحميل السجل اليومي: "_s + m_error);
    m_body->setVisible(m_state == State::Shown);
}

QCoro::Task<> DovraneDailyAccountantPage::_resolveScopeAndLoadAccountant()
{
    // The page can be closed while the profile is being read, and the coroutine still resumes
    // then. This pointer turns null with the page, so it is tested after the wait and before a
    // member is touched.
    QPointer self(this);
    QVariantMap profile;
    auto reading = AuthService::myProfile();
    try {
        const std::optional<QVariantMap> found = co_await std::move(reading);
        if (found)
            profile = *found;
    } catch (const std::exception &error) {
        // The school then comes from the opener's preferred id or its only school.
        qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
    }
    if (!self)
        co_return;
    m_resolvedSchoolId = resolveSchoolId(profile, m_preferredSchoolId, m_schools);
    m_resolved = true;
    // Started without waiting, so the figures and the accountant's name load side by side and
    // either may finish first. If the figures win, _loadAccountant redraws them with the name; if
    // the name wins, showFigures finds it already set.
    QCoro::connect(reload(), this, [] {});
    auto loading = _loadAccountant();
    co_await std::move(loading);
}

QCoro::Task<> DovraneDailyAccountantPage::_loadAccountant()
{
    QPointer self(this);
    // A copy made before the first wait, so the loop walks a stable list even though control
    // leaves this function between its rounds.
    const QList<QVariantMap> scoped = _scopedSchools();
    QStringList names;
    for (const QVariantMap &school : scoped) {
        const QString id = RecordText::documentId(school);
        auto reading = NorvoDocumentStore::get(DovranePaymentScheduleService::collection, id);
        try {
            const std::optional<QVariantMap> settings = co_await std::move(reading);
            if (!self)
                co_return;
            const QString name = settings ? RecordText::of(*settings, u"accountantName"_s).trimmed() : QString();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        } catch (const std::exception &error) {
            // A failed read costs only that school's name: it is logged and the loop goes on, so
            // the page can still show its figures under the general word.
            if (!self)
                co_return;
            qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
        }
    }
    // With one school its document id doubles as the accountant's id, which is why belongsToSchool
    // accepts an accountantId equal to the school's id. value(0) gives an empty text when no name
    // was found, where first() would need a non-empty list.
    if (scoped.size() == 1) {
        m_accountantId = RecordText::documentId(scoped.first());
        m_accountantName = names.value(0);
    } else {
        m_accountantId.clear();
        m_accountantName = names.size() == 1 ? names.first() : names.size() > 1 ? u"محاسبو المدارس"_s : QString();
    }
    // In any other state there is no list to refresh; the name is then picked up when reload
    // reaches showFigures.
    if (m_state == State::Shown)
        showFigures();
    Q_EMIT accountantLoaded();
}

QCoro::Task<> DovraneDailyAccountantPage::reload()
{
    QPointer self(this);
    // Each reload takes the next number and compares it after its waits. If day A starts as 1 and
    // day B as 2, the answer for A finds 2 in m_generation and leaves without a trace, even when
    // it arrives last.
    const int generation = ++m_generation;
    m_state = State::Loading;
    showState();
    // Nothing to read for an account without its school: no figure is shown.
    const QSet<QString> ids = _scopedSchoolIds();
    // The number has already been raised at this point, so a read still under way from before
    // cannot bring figures back over the unresolved notice.
    if (ids.isEmpty()) {
        m_state = State::Unresolved;
        showState();
        Q_EMIT built();
        co_return;
    }
    // All three reads are asked for before the first wait, instead of asking for one after another
    // has answered.
    auto payments = NorvoDocumentStore::all(kDailyPayments);
    auto refunds = NorvoDocumentStore::all(kDailyRefunds);
    auto closings = NorvoDocumentStore::all(DovraneAccountantClosings::collection);
    try {
        const QList<QVariantMap> paymentRows = co_await std::move(payments);
        const QList<QVariantMap> refundRows = co_await std::move(refunds);
        const QList<QVariantMap> closingRows = co_await std::move(closings);
        // One check after the third wait is enough, as only local lists were filled until here. It
        // also vouches for m_day: setDay changes the day and reloads together, so an unchanged
        // number means the rows are filtered for the day that is still selected.
        if (!self || generation != m_generation)
            co_return;
        m_figures = dayFigures(paymentRows, refundRows, closingRows, ids, _effectiveSchoolId(), _scopedSchoolName(),
                               m_day);
        m_state = State::Shown;
        m_error.clear();
    } catch (const std::exception &error) {
        // An overtaken read is dropped when it fails too; otherwise its error would cover the
        // newer day.
        if (!self || generation != m_generation)
            co_return;
        qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
        m_error = NorvoWidgetKit::errorText(error);
        m_state = State::Failed;
    }
    showState();
    if (m_state == State::Shown)
        showFigures();
    // Sent after success and after failure, and in the unresolved branch above, but not by an
    // overtaken read: whoever waits for it hears from the reload that counted.
    Q_EMIT built();
}

// Builds the whole list anew from m_figures, the selected day and the accountant's name. It runs
// after a successful reload and again when the name arrives, so nothing may be kept in these
// widgets that has to survive a redraw.
void DovraneDailyAccountantPage::showFigures()
{
    NorvoWidgetKit::clearLayout(m_list);
    // The old button belongs to the cleared list, so its pointer is dropped with it. It is set
    // again only when there is something to hand over, and _markDelivered therefore tests it
    // before use.
    m_deliver = nullptr;
    QWidget *host = m_list->parentWidget();

    // The accountant and the day, with the calendar.
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = NorvoWidgetKit::boldLabel(shownAccountantName(), head, 1.2);
    m_name->setObjectName(u"dailyAccountantName"_s);
    m_dayText = NorvoWidgetKit::label(m_day.toString(u"yyyy/MM/dd"_s), u"dailyAccountantDay"_s, head);
    texts->addWidget(m_name);
    texts->addWidget(m_dayText);
    headRow->addLayout(texts, 1);
    auto *calendar = new QToolButton(head);
    calendar->setObjectName(u"dailyAccountantPickDay"_s);
    calendar->setIcon(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar));
    calendar->setIconSize(QSize(26, 26));
    calendar->setToolTip(u"اختيار اليوم"_s);
    calendar->setAutoRaise(true);
    connect(calendar, &QToolButton::clicked, this, [this] { QCoro::connect(pickDay(), this, [] {}); });
    headRow->addWidget(calendar);
    m_list->addWidget(new DovraneWatermarkCard(head, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18));

    // The six figures.
    auto *tiles = new QWidget(host);
    tiles->setObjectName(u"dailyAccountantTiles"_s);
    auto *flow = new NorvoFlowLayout(tiles, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    // The refund tile's handler runs long after this function has returned, so it captures the ids
    // and the flag by value. box may capture by reference, because it is used only within this
    // function.
    const QSet<QString> scopedSet = _scopedSchoolIds();
    const QStringList scopedIds(scopedSet.begin(), scopedSet.end());
    const bool canClear = !m_readOnly;
    const auto box = [&](const QString &name, _DailyBox *tile) {
        tile->setObjectName(name);
        flow->addWidget(tile);
    };
    box(u"dailyBoxCash"_s, new _DailyBox(u"المسدد نقداً"_s, dailyMoney(m_figures.cash), kDailyGreen));
    box(u"dailyBoxCard"_s, new _DailyBox(u"المسدد بالبطاقة"_s, dailyMoney(m_figures.card), QColor(DovraneTheme::blue)));
    box(u"dailyBoxTotal"_s, new _DailyBox(u"إجمالي التسديد"_s, dailyMoney(m_figures.total), QColor(DovraneTheme::navy)));
    box(u"dailyBoxRefunded"_s,
        new _DailyBox(u"المبالغ المسترجعة للطلاب"_s, dailyMoney(m_figures.refunded), kDailyOrange,
                      u"المستفاد من الاسترجاع"_s, dailyMoney(m_figures.benefit), [this, scopedIds, canClear] {
                          auto *registry = new RefundRegistryPage(scopedIds, u"المبالغ المسترجعة للطلاب"_s, canClear);
                          // The registry page is made without a parent. If no navigator is found
                          // to show it, nobody would take it over, so it is deleted here.
                          if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                              navigator->push(registry);
                          else
                              delete registry;
                      }));
    box(u"dailyBoxDelivered"_s, new _DailyBox(u"تم تسليمه"_s, dailyMoney(m_figures.delivered), kDailyTeal));
    box(u"dailyBoxLeft"_s, new _DailyBox(u"باقي للتسليم"_s, dailyMoney(m_figures.left), kDailyRed));
    m_list->addWidget(tiles);

    // The day's document and the range report.
    auto *documents = new QHBoxLayout;
    documents->setSpacing(8);
    auto *preview = new QPushButton(u"معاينة"_s, host);
    preview->setObjectName(u"dailyAccountantPreview"_s);
    DovraneTheme::setVariant(preview, u"outlined"_s);
    connect(preview, &QPushButton::clicked, this, [this] { previewDay(); });
    auto *print = new QPushButton(u"طباعة"_s, host);
    print->setObjectName(u"dailyAccountantPrint"_s);
    DovraneTheme::setVariant(print, u"outlined"_s);
    connect(print, &QPushButton::clicked, this, [this] { QCoro::connect(printDay(), this, [] {}); });
    documents->addWidget(preview, 1);
    documents->addWidget(print, 1);
    m_list->addLayout(documents);
    auto *range = new QPushButton(u"تقرير حسب مدة"_s, host);
    range->setObjectName(u"dailyAccountantRange"_s);
    DovraneTheme::setVariant(range, u"outlined"_s);
    connect(range, &QPushButton::clicked, this, [this] { QCoro::connect(_openRangeReport(), this, [] {}); });
    m_list->addWidget(range);

    // The day's hand-overs, each named after the accountant shown now.
    if (!m_figures.deliveries.isEmpty()) {
        auto *rows = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(6);
        auto *heading = NorvoWidgetKit::boldLabel(u"عمليات التسليم للمؤسسة اليوم"_s, rows, 1.05);
        heading->setObjectName(u"dailyAccountantDeliveriesHeading"_s);
        rowsColumn->addWidget(heading);
        for (int i = 0; i < m_figures.deliveries.size(); ++i) {
            const double amount = AccountingProfile::amount(m_figures.deliveries.at(i).value(u"deliveredAmount"_s));
            auto *row = NorvoWidgetKit::label(QString::number(i + 1) + u". "_s + dailyMoney(amount) + kUnit
                                                  + u" • تم التسليم بواسطة "_s + shownAccountantName(),
                                              u"dailyDelivery_%1"_s.arg(i), rows);
            rowsColumn->addWidget(row);
        }
        auto *card = new DovraneWatermarkCard(rows, QMargins(14, 12, 14, 12), kDailyLightGreen, std::nullopt, 16);
        card->setObjectName(u"dailyAccountantDeliveries"_s);
        m_list->addWidget(card);
    }

    if (!m_readOnly && m_figures.left > 0) {
        // The sum is fixed together with the button's text: a tap records exactly the amount the
        // button names, not whatever m_figures holds by then.
        const double amount = m_figures.left;
        m_deliver = new QPushButton(u"تسليم "_s + dailyMoney(amount) + kUnit + u" للمؤسسة"_s, host);
        m_deliver->setObjectName(u"dailyAccountantDeliver"_s);
        DovraneTheme::setVariant(m_deliver, u"filled"_s);
        // A successful write reloads the day before m_delivering is cleared, so this can run in
        // the middle of a hand-over. The new button then starts disabled, and _markDelivered
        // enables it at its end.
        m_deliver->setEnabled(!m_delivering);
        connect(m_deliver, &QPushButton::clicked, this,
                [this, amount] { QCoro::connect(_markDelivered(amount), this, [] {}); });
        m_list->addWidget(m_deliver);
    }
    // The complement of the amount test above, not of the button: a read-only page with money left
    // shows neither the button nor this line, since the line would be untrue.
    if (!(m_figures.left > 0)) {
        auto *nothing = NorvoWidgetKit::centredLabel(u"لا يوجد مبلغ معلّق للتسليم حالياً"_s,
                                                     u"dailyAccountantNothingPending"_s, host);
        nothing->setFont(NorvoWidgetKit::bold(nothing->font()));
        nothing->setStyleSheet(u"color: %1;"_s.arg(kDailyGreen.name()));
        m_list->addWidget(nothing);
    }

    auto *movements = NorvoWidgetKit::boldLabel(u"حركات اليوم"_s, host, 1.1);
    movements->setObjectName(u"dailyAccountantMovementsHeading"_s);
    m_list->addWidget(movements);
    // Payments come first and refunds after them, each group in the order the rows were read; they
    // are not merged by time. Each loop counts from 0, and movementRow keeps the names apart by
    // kind, such as dailyPayment_0 and dailyRefund_0.
    for (int i = 0; i < m_figures.payments.size(); ++i)
        m_list->addWidget(movementRow(true, m_figures.payments.at(i), i));
    for (int i = 0; i < m_figures.refunds.size(); ++i)
        m_list->addWidget(movementRow(false, m_figures.refunds.at(i), i));
    m_list->addStretch(1);
}

QWidget *DovraneDailyAccountantPage::movementRow(bool payment, const QVariantMap &record, int index)
{
    auto *row = new QWidget;
    row->setObjectName((payment ? u"dailyPayment_%1"_s : u"dailyRefund_%1"_s).arg(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    const QColor colour = payment ? kDailyGreen : kDailyRed;
    auto *sign = NorvoWidgetKit::boldLabel(payment ? u"+"_s : u"−"_s, row, 1.4);
    sign->setObjectName(u"dailyMovementSign"_s);
    sign->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    sign->setFixedWidth(22);
    line->addWidget(sign);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = NorvoWidgetKit::boldLabel(RecordText::of(record, u"studentName"_s, u"طالب"_s), row);
    name->setObjectName(u"dailyMovementName"_s);
    // The stored amount is shown as it is for both kinds; the direction comes from the sign and
    // colour, not from the number. Only a payment adds how it was paid, through methodText.
    const double amount = AccountingProfile::amount(record.value(u"amount"_s));
    const QString detail = payment ? u"وارد "_s + dailyMoney(amount) + kUnit + u" • "_s + methodText(record)
                                   : u"مبلغ مسترجع للطالب "_s + dailyMoney(amount) + kUnit;
    auto *detailLabel = NorvoWidgetKit::label(detail, u"dailyMovementDetail"_s, row);
    texts->addWidget(name);
    texts->addWidget(detailLabel);
    line->addLayout(texts, 1);
    return row;
}

void DovraneDailyAccountantPage::setDay(const QDate &day)
{
    // An invalid date leaves the day and the figures as they are. A valid one reloads even if it
    // is the day already shown, which serves as a refresh; the call does not wait, and built()
    // tells when the new state is up.
    if (!day.isValid())
        return;
    m_day = day;
    QCoro::connect(reload(), this, [] {});
}

QCoro::Task<> DovraneDailyAccountantPage::pickDay()
{
    QPointer self(this);
    NorvoDatePicker::Options options;
    options.first = QDate(2025, 1, 1);
    options.last = QDate(2100, 1, 1);
    // The picker's start must lie within its own range: with a device clock at 31 December 2024 it
    // opens on 1 January 2025. The selected day itself is not changed by this.
    options.initial = std::clamp(m_day, options.first, options.last);
    options.helpText = u"اختر اليوم"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    auto picking = NorvoDatePicker::pick(this, options);
    const std::optional<QDate> picked = co_await std::move(picking);
    // No date means the picker was left without a choice; the page then keeps its day and reads
    // nothing.
    if (!self || !picked)
        co_return;
    setDay(*picked);
}

// Guards the write and keeps the button in step with it. The read-only flag and the amount are
// tested here as well as in showFigures, so the rule holds for any caller; !(amount > 0) refuses
// NaN too, which amount <= 0 would let through.
QCoro::Task<> DovraneDailyAccountantPage::_markDelivered(double amount)
{
    QPointer self(this);
    // One tap, one record: a tap while the write runs is ignored.
    if (m_readOnly || !(amount > 0) || m_delivering)
        co_return;
    // Set before the first wait, so a second tap delivered by the event loop meanwhile meets the
    // flag and returns.
    m_delivering = true;
    if (m_deliver)
        m_deliver->setEnabled(false);
    auto writing = writeDelivery(amount);
    // writeDelivery catches a failed save itself and returns normally, so the lines below run in
    // both cases and the flag does not stay set. After a successful save it also waits for the
    // reload, which keeps the button disabled until the fresh figures are in.
    co_await std::move(writing);
    if (!self)
        co_return;
    m_delivering = false;
    // After a reload this is no longer the button that was tapped: it is a new one, or null when
    // nothing is left to hand over.
    if (m_deliver)
        m_deliver->setEnabled(true);
    Q_EMIT deliveryFinished();
}

QCoro::Task<> DovraneDailyAccountantPage::writeDelivery(double amount)
{
    QPointer self(this);
    const QList<QVariantMap> scoped = _scopedSchools();
    // With exactly one school the record carries its id and name. Otherwise those fields stay
    // blank and only the accountant's id and name tell whose it is.
    const bool single = scoped.size() == 1;
    // "date" is the day shown on the page and "deliveredAt" the server's time of writing: handing
    // over yesterday's money today counts in yesterday's book. "delivered" must be a real bool,
    // since isDelivered accepts nothing else, and the amount goes through dailyStoredNumber.
    const QVariantMap record{
        {u"accountantId"_s, single ? RecordText::documentId(scoped.first()) : m_accountantId},
        {u"accountantName"_s, m_accountantName},
        {u"schoolId"_s, single ? RecordText::documentId(scoped.first()) : QString()},
        {u"schoolName"_s, single ? RecordText::of(scoped.first(), u"name"_s) : QString()},
        {u"date"_s, dayKey()},
        {u"deliveredAmount"_s, dailyStoredNumber(amount)},
        {u"delivered"_s, true},
        {u"deliveredAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        {u"investorKey"_s, m_investorKey},
    };
    // A new id of the writer's clock; the record is written whole, once.
    const DocumentReference reference =
        NorvoFirestoreCompat::instance().collection(DovraneAccountantClosings::collection).doc();
    auto saving = reference.set(record);
    try {
        co_await std::move(saving);
    } catch (const std::exception &error) {
        qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::showError(this, u"تعذر تسجيل التسليم: "_s + NorvoWidgetKit::errorText(error));
        // No reload after a failure: the figures are unchanged, and the amount can be handed over
        // again with another tap once _markDelivered has enabled the button.
        co_return;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, u"تم تسجيل تسليم "_s + dailyMoney(amount) + u" د.ع للمؤسسة"_s);
    // The new hand-over is not added to m_figures by hand but read back with the rest, so the
    // totals come from one path through dayFigures.
    auto reading = reload();
    co_await std::move(reading);
}

void DovraneDailyAccountantPage::previewDay()
{
    const QList<QVariantMap> scoped = _scopedSchools();
    const QString schoolId = scoped.isEmpty() ? QString() : RecordText::documentId(scoped.first());
    // The lists are passed by value: a reload behind the open preview does not change what it
    // shows or prints.
    auto *page = new _DailyAccountantPdfPreviewPage(shownAccountantName(), m_day, m_figures.payments,
                                                    m_figures.refunds, m_figures.deliveries, schoolId);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

QCoro::Task<> DovraneDailyAccountantPage::printDay()
{
    // Everything the report needs is copied from the page before the first wait, and no member is
    // used after it. A line added below the waits that touches the page would need a guarded
    // pointer, as the other coroutines here have.
    const QList<QVariantMap> scoped = _scopedSchools();
    TuitionPdfService::DailyAccountantReport report;
    report.accountantName = shownAccountantName();
    report.deliveries = m_figures.deliveries;
    report.day = m_day;
    report.payments = m_figures.payments;
    report.refunds = m_figures.refunds;
    report.schoolId = scoped.isEmpty() ? QString() : RecordText::documentId(scoped.first());
    const QString jobName = u"السجل اليومي للمحاسب - "_s + dayKey();
    auto building = TuitionPdfService::buildDailyAccountantReport(report);
    try {
        const QByteArray bytes = co_await std::move(building);
        auto printing = NorvoPdfOutput::print(bytes, jobName);
        co_await std::move(printing);
    } catch (const std::exception &error) {
        qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
    }
}

QCoro::Task<> DovraneDailyAccountantPage::_openRangeReport()
{
    QPointer self(this);
    NorvoDateRangePicker::Options options;
    options.first = QDate(2025, 1, 1);
    options.last = QDate(2100, 12, 31);
    // The proposed range runs from the first of the shown month to the shown day: 17 March 2025
    // proposes 1 to 17 March. Both ends are clamped to the same bounds, which keeps the start from
    // passing the end.
    options.initialEnd = std::clamp(m_day, options.first, options.last);
    options.initialStart = std::clamp(QDate(m_day.year(), m_day.month(), 1), options.first, options.last);
    options.helpText = u"حدد مدة التقرير"_s;
    options.cancelText = u"إلغاء"_s;
    options.confirmText = u"عرض التقرير"_s;
    options.saveText = u"اختيار"_s;
    options.startLabel = u"من تاريخ"_s;
    options.endLabel = u"إلى تاريخ"_s;
    auto picking = NorvoDateRangePicker::pick(this, options);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(picking);
    if (!self)
        co_return;
    // Leaving the picker ends the action as well, so the signal is sent here; on the other path
    // openRangeReportFor sends it.
    if (!range) {
        Q_EMIT rangeReportFinished();
        co_return;
    }
    auto reporting = openRangeReportFor(range->first, range->second);
    co_await std::move(reporting);
}

// A wrapper that sends the end signal in one place. rangeReport returns early for a bad range, a
// failed read or a closed page, and the signal follows in the first two cases without being
// repeated at each return.
QCoro::Task<> DovraneDailyAccountantPage::openRangeReportFor(QDate first, QDate last)
{
    QPointer self(this);
    auto reporting = rangeReport(first, last);
    co_await std::move(reporting);
    if (self)
        Q_EMIT rangeReportFinished();
}

QCoro::Task<> DovraneDailyAccountantPage::rangeReport(QDate firstDay, QDate lastDay)
{
    QPointer self(this);
    // Equal days are allowed and give a report of one day; only an end before the start, or an
    // invalid date, is refused.
    if (!firstDay.isValid() || !lastDay.isValid() || lastDay < firstDay) {
        NorvoSnackBar::showError(this, u"تاريخ النهاية يجب أن يكون بعد تاريخ البداية"_s);
        co_return;
    }
    // The chosen days become local instants from 00:00:00.000 of the first to 23:59:59.999 of the
    // last. Payments and refunds are compared with them as instants: at UTC+3, a time of 1 March
    // 22:30 UTC is 2 March 01:30 and falls into a range that starts on 2 March.
    const QDateTime first(firstDay, QTime(0, 0), Qt::LocalTime);
    const QDateTime last(lastDay, QTime(23, 59, 59, 999), Qt::LocalTime);
    const QSet<QString> ids = _scopedSchoolIds();
    auto payments = NorvoDocumentStore::all(kDailyPayments);
    auto refunds = NorvoDocumentStore::all(kDailyRefunds);
    auto closings = NorvoDocumentStore::all(DovraneAccountantClosings::collection);
    // Declared outside the try block because the rows are filtered after it; a failure leaves the
    // function before the half-filled lists are used.
    QList<QVariantMap> paymentRows;
    QList<QVariantMap> refundRows;
    QList<QVariantMap> closingRows;
    try {
        paymentRows = co_await std::move(payments);
        refundRows = co_await std::move(refunds);
        closingRows = co_await std::move(closings);
    } catch (const std::exception &error) {
        // Nothing opens; the day book stays as it is.
        qDebug().noquote() << "DovraneDailyAccountantPage:" << NorvoWidgetKit::errorText(error);
        co_return;
    }
    if (!self)
        co_return;
    // Both ends are included. A record without a readable time lies in no range, just as it lies
    // on no day.
    const auto inRange = [&](const std::optional<QDateTime> &time) { return time && *time >= first && *time <= last; };
    QList<QVariantMap> rangePayments;
    for (const QVariantMap &payment : std::as_const(paymentRows))
        if (ids.contains(RecordText::of(payment, u"schoolId"_s)) && inRange(paymentTime(payment)))
            rangePayments << payment;
    QList<QVariantMap> rangeRefunds;
    for (const QVariantMap &refund : std::as_const(refundRows))
        if (ids.contains(RecordText::of(refund, u"schoolId"_s)) && inRange(refundTime(refund)))
            rangeRefunds << refund;
    QList<QVariantMap> rangeDeliveries;
    for (const QVariantMap &closing : std::as_const(closingRows)) {
        // A hand-over names a calendar day in text, so it is compared by day with firstDay and
        // lastDay, not as an instant. "2025-03-17" is inside a range ending on 17 March. A date
        // stored as another type gives no day, and the record is left out.
        const QVariant date = closing.value(u"date"_s);
        const std::optional<QDate> day = date.typeId() == QMetaType::QString
                                             ? DovraneAccountantClosings::storedDay(date)
                                             : std::nullopt;
        if (day && *day >= firstDay && *day <= lastDay && isDelivered(closing)
            && _closingBelongsToCurrentSchool(closing))
            rangeDeliveries << closing;
    }
    const QList<QVariantMap> scoped = _scopedSchools();
    auto *page = new _RangeAccountantPdfPreviewPage(shownAccountantName(), first, lastDay, rangePayments,
                                                    rangeRefunds, rangeDeliveries,
                                                    scoped.isEmpty() ? QString() : RecordText::documentId(scoped.first()));
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// --- The preview screens

_AccountantPdfPreviewPage::_AccountantPdfPreviewPage(QString objectName, QString title, QString fileName,
                                                     QString printName, Builder builder, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_fileName(std::move(fileName)), m_printName(std::move(printName)),
      m_builder(std::move(builder))
{
    // The object name is also the prefix for the names of the buttons, the progress, the failure
    // text and the pages, so two kinds of preview can be told apart by their parts.
    setObjectName(objectName);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    QHBoxLayout *bar = DovranePageBar::create(this, m_title, objectName);
    auto *print = DovranePreviewBarButton::create(this, u"طباعة"_s, objectName + u"Print"_s, u"document-print"_s);
    // this-> is needed: the local button named print hides the method of that name.
    connect(print, &QPushButton::clicked, this, [this] { QCoro::connect(this->print(), this, [] {}); });
    auto *save = DovranePreviewBarButton::create(this, u"تحميل PDF"_s, objectName + u"Save"_s, u"document-save"_s);
    connect(save, &QPushButton::clicked, this, [this] { QCoro::connect(_download(), this, [] {}); });
    bar->addWidget(print);
    bar->addWidget(save);

    m_loading = DovraneListPage::progress(objectName + u"Loading"_s, this);
    m_failure = NorvoWidgetKit::centredLabel(QString(), objectName + u"Failure"_s, this);
    m_failure->hide();
    m_pages = new NorvoPdfPagesView(this, objectName + u"View"_s);
    m_pages->setObjectName(objectName + u"Pages"_s);
    m_pages->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 0);
    layout->setSpacing(8);
    layout->addLayout(bar);
    layout->addWidget(m_loading, 0, Qt::AlignHCenter);
    layout->addWidget(m_failure, 1);
    layout->addWidget(m_pages, 1);
    // Last, because the task begins to run at once and may reach the progress, failure and page
    // widgets before the constructor returns. It also runs before a derived class has set up its
    // own members, so a builder must rely only on what it captured.
    QCoro::connect(buildPreview(), this, [] {});
}

_AccountantPdfPreviewPage::~_AccountantPdfPreviewPage() = default;

QCoro::Task<> _AccountantPdfPreviewPage::buildPreview()
{
    QPointer self(this);
    auto building = m_builder();
    try {
        QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        // The bytes are kept in the page before the view receives them, and the view is shown only
        // once it has a document. On failure it stays hidden and the text takes its place.
        m_bytes = std::move(bytes);
        m_pages->setBytes(m_bytes);
        m_pages->show();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qDebug().noquote() << "_AccountantPdfPreviewPage:" << NorvoWidgetKit::errorText(error);
        m_failure->setText(u"تعذر تحميل PDF: "_s + NorvoWidgetKit::errorText(error));
        m_failure->show();
    }
    // Reached after success and after failure alike, so the progress does not go on turning beside
    // an error. m_built therefore says that the attempt is over, not that there is a document.
    m_loading->hide();
    m_built = true;
    Q_EMIT buildFinished();
}

QCoro::Task<> _AccountantPdfPreviewPage::print()
{
    QPointer self(this);
    // The document is built again instead of taking m_bytes, so printing does not depend on the
    // preview having finished or succeeded.
    auto building = m_builder();
    try {
        const QByteArray bytes = co_await std::move(building);
        const QString name = m_printName;
        auto printing = NorvoPdfOutput::print(bytes, name);
        co_await std::move(printing);
    } catch (const std::exception &error) {
        qDebug().noquote() << "_AccountantPdfPreviewPage:" << NorvoWidgetKit::errorText(error);
    }
    if (self)
        Q_EMIT outputFinished();
}

QCoro::Task<> _AccountantPdfPreviewPage::_download()
{
    QPointer self(this);
    // Copied before the first wait: from here on the saving and sharing work with locals, and the
    // page is used only behind a test of self.
    const QString name = m_fileName;
    auto building = m_builder();
    try {
        const QByteArray bytes = co_await std::move(building);
        auto saving = NorvoPdfArchive::save(bytes, name);
        const std::optional<QString> path = co_await std::move(saving);
        // No path means that nothing was saved to a file, and the same bytes are offered for
        // sharing instead. The success message belongs to the saved file alone; after sharing none
        // is shown.
        if (!path) {
            auto sharing = NorvoPdfArchive::share(bytes, name);
            co_await std::move(sharing);
        } else if (self) {
            NorvoSnackBar::show(this, u"تم تحميل ملف PDF بنجاح"_s);
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "_AccountantPdfPreviewPage:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::showError(this, u"تعذر تحميل PDF: "_s + NorvoWidgetKit::errorText(error));
    }
    // Sent after saving, sharing or a failure, so it marks the end of the attempt and not its
    // success.
    if (self)
        Q_EMIT outputFinished();
}

_DailyAccountantPdfPreviewPage::_DailyAccountantPdfPreviewPage(QString accountantName, QDate day,
                                                               QList<QVariantMap> payments, QList<QVariantMap> refunds,
                                                               QList<QVariantMap> deliveries, QString schoolId,
                                                               QWidget *parent)
    : _AccountantPdfPreviewPage(
          u"dailyAccountantPdfPreview"_s, u"معاينة السجل اليومي"_s,
          u"السجل_اليومي_"_s + day.toString(u"yyyy-MM-dd"_s) + u".pdf"_s,
          u"السجل_اليومي_"_s + day.toString(u"yyyy-MM-dd"_s) + u".pdf"_s,
          [accountantName, day, payments, refunds, deliveries, schoolId]() -> QCoro::Task<QByteArray> {
              // The captured values are copies, so each call builds from the figures as they were
              // when the page was opened. This is a plain lambda that hands on the service's task;
              // as a coroutine it would read its captures from the closure in m_builder after a
              // wait, and that closure dies with the page.
              TuitionPdfService::DailyAccountantReport report;
              report.accountantName = accountantName;
              report.deliveries = deliveries;
              report.day = day;
              report.payments = payments;
              report.refunds = refunds;
              report.schoolId = schoolId;
              return TuitionPdfService::buildDailyAccountantReport(report);
          },
          parent)
{
}

// The title writes the days with slashes and the file name with dashes, since a slash would split
// the name into folders: a report of 1 to 17 March 2025 has 2025-03-01 and 2025-03-17 in its file
// name. The print name carries no dates.
_RangeAccountantPdfPreviewPage::_RangeAccountantPdfPreviewPage(QString accountantName, QDateTime first, QDate last,
                                                               QList<QVariantMap> payments, QList<QVariantMap> refunds,
                                                               QList<QVariantMap> deliveries, QString schoolId,
                                                               QWidget *parent)
    : _AccountantPdfPreviewPage(
          u"rangeAccountantPdfPreview"_s,
          u"التقرير المالي "_s + first.toString(u"yyyy/MM/dd"_s) + u" - "_s + last.toString(u"yyyy/MM/dd"_s),
          u"تقرير_الحسابات_"_s + first.toString(u"yyyy-MM-dd"_s) + u"_الى_"_s + last.toString(u"yyyy-MM-dd"_s)
              + u".pdf"_s,
          u"التقرير_المالي.pdf"_s,
          [accountantName, first, last, payments, refunds, deliveries, schoolId]() -> QCoro::Task<QByteArray> {
              // The lists must be captured by copy: the base class starts building while it is
              // constructed, and only afterwards are the parameters moved into this page's own
              // members. A reference to them would find moved-out lists, and later none at all.
              TuitionPdfService::AccountantRangeReport report;
              report.accountantName = accountantName;
              report.deliveries = deliveries;
              // The start arrives as the midnight instant rangeReport filtered with, so its date
              // is the first day chosen; the end arrives as a plain day.
              report.firstDay = first.date();
              report.payments = payments;
              report.refunds = refunds;
              report.schoolId = schoolId;
              report.lastDay = last;
              return TuitionPdfService::buildAccountantRangeReport(report);
          },
          parent),
      m_payments(std::move(payments)), m_refunds(std::move(refunds)), m_deliveries(std::move(deliveries))
{
}
