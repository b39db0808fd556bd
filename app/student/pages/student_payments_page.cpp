/*
 * Shows one student's tuition account read-only: the fee, paid and remaining figures, an open
 * payment reminder, the due dates, and a timeline that mixes payments with deleted payments. Each
 * refresh starts the student, payments and reminder reads side by side, and the schedule read
 * follows once the student record is in, because it needs the school's id. Each read goes through
 * one coroutine helper that drops late results, then stores its outcome with a load state and
 * rebuilds its own part of the screen. The build methods draw from those members and states alone,
 * so a state must be set before its builder runs. A generation counter ties the reads to the
 * refresh that started them.
 */
#include "student/pages/student_payments_page.h"

#include "dovrane_theme.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "student/utils/student_visuals.h"
#include "tuition/dovrane_tuition_utils.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb studentPaymentsGreen = 0xFF2E7D32;
constexpr QRgb studentPaymentsAmber = 0xFFB26A00;
constexpr QRgb studentPaymentsRed = 0xFFC62828;

// The leading space is part of the suffix, since it is appended directly to the formatted figure.
const QString studentPaymentsCurrency = u" د.ع"_s;

// The first of the keys whose value is present and not null (a blank text counts as present).
QVariant studentPaymentsFirstPresent(const QVariantMap &record, std::initializer_list<QString> keys)
{
    // The order of the keys is their priority. A missing key yields an invalid QVariant, which is
    // passed over just like a stored null.
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (!NorvoDocumentValues::isNullValue(value))
            return value;
    }
    // The invalid QVariant tells the date parser that no key had a value, and it takes the same
    // path there as a missing date.
    return {};
}

// A year of 1970 or earlier marks a date that is missing or unreadable.
bool studentPaymentsHasYear(const QDateTime &date)
{
    return date.isValid() && date.date().year() > 1970;
}

QProgressBar *studentPaymentsProgress(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // A range of 0 to 0 puts QProgressBar in its busy mode, which suits reads whose length is
    // unknown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(220);
    return bar;
}

QLabel *studentPaymentsIconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

// One figure of the account card: its label, its value, and above the value an optional text
// struck through in red. The tone ("green", "amber", "blue") is kept on the tile for its readers.
QWidget *studentPaymentsMoneyTile(const QString &name, const QString &label, const QString &value,
                                  StudentVisualIcon glyph, const QString &tone, const QColor &colour,
                                  const QString &struck)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(studentPaymentsIconLabel(StudentVisuals::icon(glyph, colour), 24, content), 0, Qt::AlignHCenter);
    QLabel *title = NorvoWidgetKit::centredLabel(label, name + u"Label"_s, content);
    title->setStyleSheet(u"color: #5B6B7B;"_s);
    column->addWidget(title);
    // The struck label is left out entirely when there is no text, so the other tiles have no
    // blank line above their figure.
    if (!struck.isEmpty()) {
        QLabel *before = NorvoWidgetKit::centredLabel(struck, name + u"Struck"_s, content);
        QFont font = before->font();
        font.setStrikeOut(true);
        before->setFont(font);
        before->setStyleSheet(u"color: %1;"_s.arg(QColor(studentPaymentsRed).name()));
        column->addWidget(before);
    }
    QLabel *figure = NorvoWidgetKit::centredLabel(value, name + u"Value"_s, content);
    figure->setFont(NorvoWidgetKit::bold(figure->font(), 1.1));
    figure->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    column->addWidget(figure);

    // The tile's ground is the same colour at 8 % opacity, worked on a copy so that the figure and
    // the icon keep the full colour.
    QColor ground = colour;
    ground.setAlphaF(0.08);
    auto *tile = new DovraneWatermarkCard(content, QMargins(10, 12, 10, 12), ground, colour.lighter(170), 16);
    tile->setObjectName(name);
    tile->setProperty("tone", tone);
    return tile;
}

// One entry of the timeline: a check sign (a bin sign for a deletion) on the rail, the amount
// (struck through in red with "محذوفة" for a deletion), its payment date and, for a deletion,
// when and by whom it was deleted.
QWidget *studentPaymentsTimelineItem(const QString &amountText, const QString &dateText, bool deleted,
                                     const QString &deletedAtText, const QString &deletedBy, QWidget *parent)
{
    auto *item = new QWidget(parent);
    item->setObjectName(u"studentPaymentItem"_s);
    item->setProperty("deleted", deleted);
    item->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto *rail = new QVBoxLayout;
    rail->setSpacing(2);
    // One accent colours the rail, the struck amount and the badge, so a deletion is red
    // throughout.
    const QColor accent(deleted ? studentPaymentsRed : studentPaymentsGreen);
    const QIcon sign = item->style()->standardIcon(deleted ? QStyle::SP_TrashIcon : QStyle::SP_DialogApplyButton);
    rail->addWidget(studentPaymentsIconLabel(sign, 22, item), 0, Qt::AlignHCenter);
    auto *line = new QFrame(item);
    line->setFixedWidth(2);
    line->setStyleSheet(u"background: %1;"_s.arg(accent.lighter(160).name()));
    // The stretch of 1 lets the line fill the height left under the sign, however many rows the
    // entry's card has.
    rail->addWidget(line, 1, Qt::AlignHCenter);
    row->addLayout(rail);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel *amount = NorvoWidgetKit::boldLabel(amountText, content, 1.05);
    amount->setObjectName(u"studentPaymentAmount"_s);
    if (deleted) {
        QFont font = amount->font();
        font.setStrikeOut(true);
        amount->setFont(font);
        amount->setStyleSheet(u"color: %1;"_s.arg(accent.name()));
        QLabel *badge = NorvoWidgetKit::label(u"محذوفة"_s, u"studentPaymentDeletedBadge"_s, content);
        badge->setStyleSheet(u"color: white; background: %1; border-radius: 8px; padding: 1px 8px;"_s.arg(accent.name()));
        top->addWidget(amount);
        top->addWidget(badge);
    } else {
        top->addWidget(amount);
    }
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(NorvoWidgetKit::label(u"تاريخ التسديد: "_s + dateText, u"studentPaymentDate"_s, content));
    // An empty text means there is nothing to tell, so the row is omitted. Ordinary payments
    // arrive here with both deletion texts empty.
    if (!deletedAtText.isEmpty())
        column->addWidget(
            NorvoWidgetKit::label(u"تاريخ الحذف: "_s + deletedAtText, u"studentPaymentDeletedAt"_s, content));
    if (!deletedBy.isEmpty())
        column->addWidget(NorvoWidgetKit::label(u"حذفها: "_s + deletedBy, u"studentPaymentDeletedBy"_s, content));

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white,
                                          deleted ? std::optional<QColor>(accent.lighter(170)) : std::nullopt, 16);
    row->addWidget(card, 1);
    return item;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading stored values

namespace {

// The choice of key is made before parsing: a `createdAt` that is present but unreadable is still
// used, and `_createdAt` is not tried in its place.
QDateTime studentPaymentsReminderTime(const QVariantMap &reminder)
{
    return StudentPaymentsPage::_parseDateValue(
        studentPaymentsFirstPresent(reminder, {u"createdAt"_s, u"_createdAt"_s}));
}

// The strict comparison is what std::stable_sort requires. Reminders with equal times are not
// "newer" than each other and keep their delivered order.
bool studentPaymentsReminderNewer(const QVariantMap &a, const QVariantMap &b)
{
    return studentPaymentsReminderTime(a) > studentPaymentsReminderTime(b);
}

} // namespace

// Turns a stored value into a time by its type: a QDateTime passes through, a number is read as an
// epoch time, and the rest goes to the PDF service's date reader. The callers count on getting the
// missing-date marker instead of an exception for odd numbers, and test for it with
// studentPaymentsHasYear.
QDateTime StudentPaymentsPage::_parseDateValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    if (NorvoDocumentValues::isNumber(value)) {
        // Fractions are cut off before the range checks, so 1700000000.9 is treated as 1700000000.
        const double whole = NorvoDocumentValues::isInteger(value) ? double(value.toLongLong())
                                                                   : std::trunc(value.toDouble());
        // Only epoch times are times: any other number (small, negative, beyond the last
        // representable instant, not finite) is the missing-date marker, never a made-up date.
        constexpr double lastMilliseconds = 8.64e15;
        // The size of the number tells milliseconds from seconds. 1700000000000 is above 1e12 and
        // is taken as milliseconds; 1700000000 lies between 1e9 and 1e12, is multiplied by 1000
        // and gives the same instant. Both bounds are exclusive, so exactly 1e9 is no time at all.
        // The largest value of the seconds branch, 1e12, becomes 1e15 milliseconds, still below
        // the upper limit.
        if (std::isfinite(whole) && whole <= lastMilliseconds) {
            if (whole > 1e12)
                return QDateTime::fromMSecsSinceEpoch(qint64(whole), Qt::LocalTime);
            if (whole > 1e9)
                return QDateTime::fromMSecsSinceEpoch(qint64(whole) * 1000, Qt::LocalTime);
        }
        // Asking for the date of a null value gives a bad number the same marker as a missing
        // date, so there is a single marker to test for.
        return TuitionPdfService::_date(QVariant());
    }
    return TuitionPdfService::_date(value);
}

// The date an entry is shown under and sorted by. `originalPaymentDate` wins when it is there, and
// `createdAt` stands in when neither payment date is stored. The first value present is final: if
// it can't be read, the later keys are not consulted.
QDateTime StudentPaymentsPage::_paymentDate(const QVariantMap &entry)
{
    return _parseDateValue(
        studentPaymentsFirstPresent(entry, {u"originalPaymentDate"_s, u"paymentDate"_s, u"createdAt"_s}));
}

double StudentPaymentsPage::_amount(const QVariant &value)
{
    return DovraneTuitionUtils::amount(value);
}

QString StudentPaymentsPage::_money(const QVariant &value)
{
    return TuitionPdfService::_money(value);
}

// Formats the date in the time zone it carries, so a caller that wants the local day converts
// first. An invalid date gives an empty text.
QString StudentPaymentsPage::_dateText(const QDateTime &date)
{
    return date.toString(u"yyyy/MM/dd"_s);
}

// Returns a negative number when `a` belongs above `b`, a positive one when it belongs below, and
// 0 for a tie. Two payments dated the same day at the same instant but created at 10:00 and 11:00
// compare with the 11:00 one first.
int StudentPaymentsPage::_comparePaymentsNewestFirst(const QVariantMap &a, const QVariantMap &b)
{
    const qint64 paidA = _paymentDate(a).toMSecsSinceEpoch();
    const qint64 paidB = _paymentDate(b).toMSecsSinceEpoch();
    if (paidA != paidB)
        return paidA > paidB ? -1 : 1;
    const qint64 createdA = _parseDateValue(a.value(u"createdAt"_s)).toMSecsSinceEpoch();
    const qint64 createdB = _parseDateValue(b.value(u"createdAt"_s)).toMSecsSinceEpoch();
    if (createdA != createdB)
        return createdA > createdB ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Loads

QCoro::Task<std::optional<QVariantMap>> StudentPaymentsPage::_loadStudent(QString studentId)
{
    co_return co_await NorvoDocumentStore::get(u"students"_s, studentId);
}

// Joins payments and deletions into one list, each entry marked with its kind. An exception from
// either read leaves this coroutine, so the timeline shows an error and not a list with half of
// its entries.
QCoro::Task<QList<QVariantMap>> StudentPaymentsPage::_loadPayments(QString studentId)
{
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    // Both reads are under way before either is awaited.
    auto paymentsRead = NorvoDocumentStore::where(u"tuition_payments"_s, byStudent);
    auto deletionsRead = NorvoDocumentStore::where(u"tuition_payment_deletions"_s, byStudent);
    const QList<QVariantMap> payments = co_await std::move(paymentsRead);
    const QList<QVariantMap> deletions = co_await std::move(deletionsRead);
    QList<QVariantMap> entries;
    entries.reserve(payments.size() + deletions.size());
    // Taken by value because the mark is written into the entry. The insert also replaces a stored
    // field of the same name, so the kind depends on the collection the entry came from and not on
    // its contents.
    for (QVariantMap payment : payments) {
        payment.insert(u"_isDeletedPayment"_s, false);
        entries.append(std::move(payment));
    }
    for (QVariantMap deletion : deletions) {
        deletion.insert(u"_isDeletedPayment"_s, true);
        entries.append(std::move(deletion));
    }
    co_return entries;
}

// Finds the newest reminder that no later payment has answered. It returns nothing when there is
// no reminder or when a payment was recorded after it.
QCoro::Task<std::optional<QVariantMap>> StudentPaymentsPage::_loadLatestPaymentReminder(QString studentId)
{
    QVariantMap byReminder;
    byReminder.insert(u"studentId"_s, studentId);
    byReminder.insert(u"type"_s, u"dovranePaymentReminder"_s);
    QList<QVariantMap> reminders = co_await NorvoDocumentStore::where(u"notifications"_s, byReminder);
    if (reminders.isEmpty())
        co_return std::nullopt;
    // The query asks for no order, so the newest reminder is found by sorting here.
    std::stable_sort(reminders.begin(), reminders.end(), studentPaymentsReminderNewer);
    const QVariantMap newest = reminders.first();
    const QDateTime sentAt = studentPaymentsReminderTime(newest);

    // This read waits for the first one because it needs the reminder's time, and is skipped when
    // there is no reminder to compare with.
    QVariantMap byStudent;
    byStudent.insert(u"studentId"_s, studentId);
    const QList<QVariantMap> payments = co_await NorvoDocumentStore::where(u"tuition_payments"_s, byStudent);
    for (const QVariantMap &payment : payments) {
        // `createdAt` comes before `paymentDate` here, the reverse of _paymentDate, because what
        // counts is when the payment was recorded. With a reminder sent on 5 May, a payment dated
        // 1 May but recorded on 10 May still answers it.
        const QDateTime paidAt =
            _parseDateValue(studentPaymentsFirstPresent(payment, {u"createdAt"_s, u"paymentDate"_s}));
        // A single later payment is enough, whatever its amount. One recorded at exactly the
        // reminder's time does not count as later.
        if (paidAt > sentAt)
            co_return std::nullopt;
    }
    co_return newest;
}

// Looks for the school's due dates under the document named by the school id, then by a query on
// `schoolId`, and falls back to the document store if either read throws. A blank id gives an
// empty schedule without reading.
QCoro::Task<QList<QDateTime>> StudentPaymentsPage::_loadSchedule(QString schoolId)
{
    schoolId = schoolId.trimmed();
    if (schoolId.isEmpty())
        co_return QList<QDateTime>{};
    const QString collection = u"dovrane_payment_schedules"_s;
    QVariant dates;
    // C++ does not allow co_await inside a catch handler, so the handler just sets this flag and
    // the fallback read is awaited after it.
    bool readFailed = false;
    try {
        const CollectionReference schedules = NorvoFirestoreCompat::instance().collection(collection);
        const DocumentSnapshot byId = co_await schedules.doc(schoolId).get();
        if (const std::optional<QVariantMap> data = byId.data())
            dates = data->value(u"dates"_s);
        // An empty list is treated like a missing one, so a document without dates does not hide a
        // filled schedule stored under another document id.
        if (!NorvoDocumentValues::isList(dates) || dates.toList().isEmpty()) {
            const QuerySnapshot bySchool = co_await schedules.where(u"schoolId"_s, schoolId).get();
            // When the query finds nothing, `dates` keeps its missing or empty value and the
            // result is an empty schedule. Of several matches the first one delivered is used.
            if (!bySchool.isEmpty())
                dates = bySchool.documents().first().data().value(u"dates"_s);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "StudentPaymentsPage:" << NorvoWidgetKit::errorText(e);
        readFailed = true;
    }
    if (readFailed) {
        // This replaces whatever the failed attempt had left in `dates`. An exception here is not
        // caught in this method and reaches the caller as a failed load.
        const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::get(collection, schoolId);
        dates = stored ? stored->value(u"dates"_s) : QVariant();
    }
    QList<QDateTime> due;
    if (NorvoDocumentValues::isList(dates)) {
        for (const QVariant &value : dates.toList()) {
            const QDateTime date = _parseDateValue(value);
            // Entries that can't be read as a date are dropped one by one, so a bad one does not
            // cost the school its whole schedule.
            if (studentPaymentsHasYear(date))
                due.append(date);
        }
    }
    // Earliest first: buildSchedule numbers the instalments by their position in this list.
    std::stable_sort(due.begin(), due.end());
    co_return due;
}

// ---------------------------------------------------------------------------------------------
// The screen

namespace {

// Awaits one of the screen's reads and hands `apply` its result and its failure's text (empty when it
// succeeded), unless the screen is gone or a newer refresh began meanwhile.
template <typename T>
QCoro::Task<> studentPaymentsRead(QPointer<QObject> page, std::function<bool()> current, QCoro::Task<T> read,
                                  std::function<void(T, QString)> apply)
{
    // On failure this default value is what `apply` receives, so a handler may store it without
    // looking at the failure text first. The parameters are taken by value so that they live in
    // the coroutine's frame across the suspension.
    T value{};
    QString failure;
    try {
        value = co_await std::move(read);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "StudentPaymentsPage:" << failure;
    }
    // This must come after the await, when the page may have been destroyed. `page` is tested
    // first because `current` reads a member through a captured raw pointer, and the short circuit
    // keeps it from being called once the page is gone.
    if (!page || !current())
        co_return;
    apply(std::move(value), std::move(failure));
}

} // namespace


// The student id is read from `m_profile` because the parameter has been moved from by then.
// `m_profile` must therefore stay declared before `m_studentId`, since members are initialised in
// declaration order.
StudentPaymentsPage::StudentPaymentsPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)),
      m_studentId(RecordText::first(m_profile, {u"studentId"_s, u"linkedStudentId"_s, u"id"_s}).trimmed())
{
    setObjectName(u"studentPaymentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"المدفوعات والقسط"_s, u"studentPayments"_s);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);

    // Without a student id no read can be made. The constructor stops here, before the refresh
    // button, the scroll area and the hosts exist, so code that uses those members must first
    // check the id, as _refreshPayments does.
    if (m_studentId.isEmpty()) {
        QLabel *unlinked = NorvoWidgetKit::centredLabel(u"حساب الطالب غير مربوط بملف طالب"_s,
                                                        u"studentPaymentsUnlinked"_s, body);
        bodyLayout->addWidget(unlinked, 1, Qt::AlignCenter);
        return;
    }

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"studentPaymentsRefresh"_s);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(u"تحديث سجل المدفوعات"_s);
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, &StudentPaymentsPage::_refreshPayments);
    bar->addWidget(m_refresh);

    m_progress = studentPaymentsProgress(u"studentPaymentsLoading"_s, body);
    m_failure = NorvoWidgetKit::centredLabel(QString(), u"studentPaymentsError"_s, body);
    m_failure->setStyleSheet(u"color: %1;"_s.arg(QColor(studentPaymentsRed).name()));

    QVBoxLayout *column = nullptr;
    m_scroll = DovraneScrollList::column(u"studentPaymentsList"_s, QMargins(16, 12, 16, 16), 12, &column, body);
    // Each part has a host layout of its own, added in display order. A part can then be cleared
    // and rebuilt whenever its read finishes without moving or touching the others.
    m_accountHost = new QVBoxLayout;
    m_reminderHost = new QVBoxLayout;
    m_scheduleHost = new QVBoxLayout;
    m_timelineHost = new QVBoxLayout;
    for (QVBoxLayout *host : {m_accountHost, m_reminderHost, m_scheduleHost})
        host->setContentsMargins(0, 0, 0, 0);
    m_timelineHost->setContentsMargins(0, 0, 0, 0);
    m_timelineHost->setSpacing(8);
    column->addLayout(m_accountHost);
    column->addLayout(m_reminderHost);
    column->addLayout(m_scheduleHost);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"سجل المدفوعات"_s, m_scroll->widget(), 1.15);
    heading->setObjectName(u"studentPaymentsHistoryHeading"_s);
    column->addWidget(heading);
    column->addLayout(m_timelineHost);
    QLabel *info = NorvoWidgetKit::label(u"هذه البيانات للعرض فقط، ويقوم مدير النظام بتسجيل الأقساط والدفعات."_s,
                                         u"studentPaymentsInfo"_s, nullptr);
    info->setStyleSheet(u"color: #5B6B7B;"_s);
    column->addWidget(new DovraneWatermarkCard(info, QMargins(14, 12, 14, 12), QColor(0xFFF1F6FB)));
    column->addStretch(1);

    // The three share the body, and showBody makes just one of them visible according to the state
    // of the student read.
    bodyLayout->addWidget(m_progress, 1, Qt::AlignCenter);
    bodyLayout->addWidget(m_failure, 1);
    bodyLayout->addWidget(m_scroll, 1);

    // This comes last because the refresh at once uses the progress bar, the error label, the
    // scroll area and the hosts created above.
    _refreshPayments();
}

StudentPaymentsPage::~StudentPaymentsPage() = default;

// Starts all reads anew, both for the first load and for the button. It may be called while
// earlier reads are still running; their results are then ignored.
void StudentPaymentsPage::_refreshPayments()
{
    if (m_studentId.isEmpty())
        return;
    // Each read carries the number it was started with. If the button is pressed during refresh 1,
    // the counter becomes 2 and whatever refresh 1 still delivers fails the comparison and is
    // dropped.
    const int generation = ++m_generation;
    // The states are reset before the builders below run, because these decide by the states what
    // to draw. The old student record and payments stay in their members, but the pending states
    // keep them from view.
    m_studentState = LoadState::Pending;
    m_paymentsState = LoadState::Pending;
    m_reminderState = LoadState::Pending;
    m_scheduleState = LoadState::Pending;
    m_reminder.reset();
    m_dueDates.clear();
    showBody();
    buildReminder();
    buildSchedule();
    buildTimeline();
    // The tasks run side by side and deliver through their own handlers, so the continuation
    // passed here has nothing to do. The schedule read is not among them; the student's handler
    // starts it.
    QCoro::connect(runStudentLoad(generation), this, [] {});
    QCoro::connect(runPaymentsLoad(generation), this, [] {});
    QCoro::connect(runReminderLoad(generation), this, [] {});
}

// A plain function that returns the helper's task and is no coroutine itself. The lambdas are
// copied into the helper's parameters and so live as long as the read does. The same holds for the
// other run methods.
QCoro::Task<> StudentPaymentsPage::runStudentLoad(int generation)
{
    return studentPaymentsRead<std::optional<QVariantMap>>(
        this, [this, generation] { return generation == m_generation; }, _loadStudent(m_studentId),
        [this, generation](std::optional<QVariantMap> student, QString failure) {
            if (failure.isEmpty()) {
                // A student without a stored record counts as a finished load with an empty map,
                // so the screen shows the account card and not the error text.
                m_student = student.value_or(QVariantMap());
                m_studentState = LoadState::Done;
            } else {
                m_studentError = failure;
                m_studentState = LoadState::Failed;
            }
            showBody();
            if (m_studentState == LoadState::Done) {
                buildAccountCard();
                // The reminder needs both the student's balance and the reminder read, which may
                // finish in either order. Both handlers therefore call buildReminder, and the call
                // that finds both states done draws it.
                buildReminder();
                // The due dates belong to the rebuilt account card: read again with it.
                QString schoolId = RecordText::first(m_student, {u"schoolId"_s});
                // The school id of the profile is used when the student record has none. If both
                // are blank, _loadSchedule ends with an empty list.
                if (schoolId.isEmpty())
                    schoolId = RecordText::of(m_profile, u"schoolId"_s);
                QCoro::connect(runScheduleLoad(generation, schoolId), this, [] {});
            }
            checkFinished();
        });
}

QCoro::Task<> StudentPaymentsPage::runPaymentsLoad(int generation)
{
    return studentPaymentsRead<QList<QVariantMap>>(
        this, [this, generation] { return generation == m_generation; }, _loadPayments(m_studentId),
        [this](QList<QVariantMap> entries, QString failure) {
            if (failure.isEmpty()) {
                m_payments = std::move(entries);
                m_paymentsState = LoadState::Done;
            } else {
                m_paymentsError = failure;
                m_paymentsState = LoadState::Failed;
            }
            buildTimeline();
            checkFinished();
        });
}

// A failed reminder read is not shown to the student: the helper logs it, the state becomes Failed
// and buildReminder leaves its place empty.
QCoro::Task<> StudentPaymentsPage::runReminderLoad(int generation)
{
    return studentPaymentsRead<std::optional<QVariantMap>>(
        this, [this, generation] { return generation == m_generation; }, _loadLatestPaymentReminder(m_studentId),
        [this](std::optional<QVariantMap> reminder, QString failure) {
            m_reminder = std::move(reminder);
            m_reminderState = failure.isEmpty() ? LoadState::Done : LoadState::Failed;
            buildReminder();
            checkFinished();
        });
}

QCoro::Task<> StudentPaymentsPage::runScheduleLoad(int generation, QString schoolId)
{
    return studentPaymentsRead<QList<QDateTime>>(
        this, [this, generation] { return generation == m_generation; }, _loadSchedule(std::move(schoolId)),
        [this](QList<QDateTime> due, QString failure) {
            m_dueDates = std::move(due);
            m_scheduleState = failure.isEmpty() ? LoadState::Done : LoadState::Failed;
            buildSchedule();
            checkFinished();
        });
}

// Called at the end of each handler and announces the end once the last awaited read has settled.
// A failed read counts as settled, so an error does not hold the signal back.
void StudentPaymentsPage::checkFinished()
{
    if (m_studentState == LoadState::Pending || m_paymentsState == LoadState::Pending
        || m_reminderState == LoadState::Pending)
        return;
    // The schedule is waited for only after a successful student read, since that is what starts
    // it. After a failed one its state stays Pending for good, and waiting for it would keep the
    // signal from being sent.
    if (m_studentState == LoadState::Done && m_scheduleState == LoadState::Pending)
        return;
    Q_EMIT loadsFinished();
}

void StudentPaymentsPage::showBody()
{
    m_progress->setVisible(m_studentState == LoadState::Pending);
    m_failure->setVisible(m_studentState == LoadState::Failed);
    if (m_studentState == LoadState::Failed)
        m_failure->setText(u"تعذر تحميل الحساب: "_s + m_studentError);
    // The whole list depends on the student read. A timeline that arrives earlier is built while
    // hidden and appears together with the account card.
    m_scroll->setVisible(m_studentState == LoadState::Done);
}

// Rebuilds the card from `m_student`, so it must run after that record is stored. The discount,
// net fee and remaining sum come from the shared tuition helpers, and the name comes from the
// profile.
void StudentPaymentsPage::buildAccountCard()
{
    NorvoWidgetKit::clearLayout(m_accountHost);
    const double gross = _amount(m_student.value(u"tuitionFee"_s));
    const double paid = _amount(m_student.value(u"tuitionPaid"_s));
    const double discount = DovraneTuitionUtils::discountAmount(m_student);
    const double net = DovraneTuitionUtils::netFee(m_student);
    const double remaining = DovraneTuitionUtils::remaining(m_student);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const QColor blue(DovraneTheme::blue);
    header->addWidget(studentPaymentsIconLabel(StudentVisuals::icon(StudentVisualIcon::Wallet, blue), 28, content));
    QLabel *name = NorvoWidgetKit::boldLabel(RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"طالب"_s),
                                             content, 1.15);
    name->setObjectName(u"studentPaymentsStudentName"_s);
    header->addWidget(name, 1);
    column->addLayout(header);

    const bool discounted = discount > 0;
    // Decides whether the remaining figure is green or amber. The test on `net` keeps a student
    // without any fee, whose remaining sum is 0 as well, from being shown as settled.
    const bool settled = discounted || (remaining == 0 && net > 0);
    const QColor green(studentPaymentsGreen);
    const QColor amber(studentPaymentsAmber);
    // What would remain without the discount, struck through above the real figure. With a fee of
    // 1,000,000 and 400,000 paid it is 600,000; with 1,100,000 paid the difference is negative and
    // is held at 0. The text stays empty without a discount, which leaves the struck label out.
    const QString withoutDiscount =
        discounted ? _money(std::max(0.0, gross - paid)) + studentPaymentsCurrency : QString();
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    tiles->addWidget(studentPaymentsMoneyTile(u"studentPaymentsFeeTile"_s, u"قيمة القسط"_s,
                                              _money(net) + studentPaymentsCurrency, StudentVisualIcon::Wallet,
                                              u"blue"_s, blue, {}),
                     1);
    tiles->addWidget(studentPaymentsMoneyTile(u"studentPaymentsPaidTile"_s, u"المدفوع"_s,
                                              _money(paid) + studentPaymentsCurrency, StudentVisualIcon::Checklist,
                                              u"green"_s, green, {}),
                     1);
    tiles->addWidget(studentPaymentsMoneyTile(u"studentPaymentsRemainingTile"_s, u"المتبقي"_s,
                                              _money(remaining) + studentPaymentsCurrency,
                                              StudentVisualIcon::CalendarMonth, settled ? u"green"_s : u"amber"_s,
                                              settled ? green : amber, withoutDiscount),
                     1);
    column->addLayout(tiles);

    if (discounted) {
        QString line = u"القسط قبل الخصم: "_s + _money(gross) + u" د.ع • مقدار الخصم: "_s + _money(discount)
                       + u" د.ع • القسط بعد الخصم: "_s + _money(net) + studentPaymentsCurrency;
        const QString note = RecordText::of(m_student, u"tuitionDiscountNote"_s);
        // A note of nothing but spaces is skipped, so the line does not end in a lone separator.
        if (!note.trimmed().isEmpty())
            line += u" • "_s + note;
        QLabel *discountLine = NorvoWidgetKit::label(line, u"studentPaymentsDiscountLine"_s, content);
        discountLine->setStyleSheet(u"color: #5B6B7B;"_s);
        column->addWidget(discountLine);
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 16, 16, 16));
    card->setObjectName(u"studentPaymentsAccountCard"_s);
    m_accountHost->addWidget(card);
}

void StudentPaymentsPage::buildReminder()
{
    NorvoWidgetKit::clearLayout(m_reminderHost);
    // `m_reminder` is tested last but matters as much: a successful read can still end without a
    // reminder to show.
    if (m_studentState != LoadState::Done || m_reminderState != LoadState::Done || !m_reminder)
        return;
    // A settled account gets no call to pay, even if its newest reminder has had no later payment.
    if (DovraneTuitionUtils::remaining(m_student) <= 0)
        return;
    QString text = u"مطلوب تسديد دفعة جديدة"_s;
    const QDateTime due = _parseDateValue(m_reminder->value(u"dueDate"_s));
    // The date is optional. When it is missing or unreadable the sentence is closed without it,
    // and no placeholder date is printed.
    if (studentPaymentsHasYear(due))
        text += u" قبل "_s + _dateText(due.toLocalTime());
    text += u"."_s;

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QColor amber(studentPaymentsAmber);
    row->addWidget(studentPaymentsIconLabel(StudentVisuals::icon(StudentVisualIcon::Bell, amber), 24, content));
    QLabel *label = NorvoWidgetKit::boldLabel(text, content);
    label->setObjectName(u"studentPaymentsReminder"_s);
    label->setWordWrap(true);
    label->setStyleSheet(u"color: %1;"_s.arg(amber.darker(130).name()));
    row->addWidget(label, 1);
    QColor ground = amber;
    ground.setAlphaF(0.10);
    m_reminderHost->addWidget(new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), ground, amber.lighter(150), 18));
}

// Draws the due dates as a collapsed list behind a toggle. A failed schedule read looks the same
// as an empty one: the host stays empty and no error is shown.
void StudentPaymentsPage::buildSchedule()
{
    NorvoWidgetKit::clearLayout(m_scheduleHost);
    if (m_scheduleState != LoadState::Done || m_dueDates.isEmpty())
        return;
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *toggle = new QToolButton(content);
    toggle->setObjectName(u"studentPaymentsDueDatesToggle"_s);
    toggle->setText(u"مواعيد التسديد"_s);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::LeftArrow);
    toggle->setFont(NorvoWidgetKit::bold(toggle->font(), 1.05));
    column->addWidget(toggle, 0, Qt::AlignLeading);
    QLabel *subtitle = NorvoWidgetKit::label(QString::number(m_dueDates.size()) + u" دفعات محددة من الحسابات"_s,
                                             u"studentPaymentsDueDatesSubtitle"_s, content);
    subtitle->setStyleSheet(u"color: #5B6B7B;"_s);
    column->addWidget(subtitle);

    auto *list = new QWidget(content);
    list->setObjectName(u"studentPaymentsDueDatesList"_s);
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(4);
    // The numbers come from the position, so instalment 1 is the earliest date that could be read.
    for (qsizetype i = 0; i < m_dueDates.size(); ++i) {
        auto *rowWidget = new QWidget(list);
        rowWidget->setObjectName(u"studentPaymentsDueDate"_s);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(NorvoWidgetKit::label(u"الدفعة "_s + QString::number(i + 1), u"studentPaymentsDueDateTitle"_s,
                                             rowWidget),
                       1);
        row->addWidget(NorvoWidgetKit::label(_dateText(m_dueDates.at(i).toLocalTime()), u"studentPaymentsDueDateText"_s,
                                             rowWidget));
        rows->addWidget(rowWidget);
    }
    list->setVisible(false);
    column->addWidget(list);
    // The lambda asks isHidden, which reports the list's own flag; isVisible would also be false
    // whenever a parent is hidden. Naming the list as context ends the connection with it, and the
    // toggle sits in the same content widget, so a rebuild replaces both together.
    connect(toggle, &QToolButton::clicked, list, [toggle, list] {
        const bool open = list->isHidden();
        list->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
    });

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 12));
    card->setObjectName(u"studentPaymentsDueDates"_s);
    m_scheduleHost->addWidget(card);
}

void StudentPaymentsPage::buildTimeline()
{
    // Cleared before the state is looked at, so the progress bar, the error, the empty text and
    // the entries replace one another and never pile up.
    NorvoWidgetKit::clearLayout(m_timelineHost);
    QWidget *host = m_scroll->widget();
    if (m_paymentsState == LoadState::Pending) {
        m_timelineHost->addWidget(studentPaymentsProgress(u"studentPaymentsTimelineLoading"_s, host), 0,
                                  Qt::AlignHCenter);
        return;
    }
    if (m_paymentsState == LoadState::Failed) {
        QLabel *error = NorvoWidgetKit::centredLabel(u"تعذر تحميل سجل المدفوعات: "_s + m_paymentsError,
                                                     u"studentPaymentsTimelineError"_s, host);
        error->setStyleSheet(u"color: %1;"_s.arg(QColor(studentPaymentsRed).name()));
        m_timelineHost->addWidget(error);
        return;
    }
    if (m_payments.isEmpty()) {
        QLabel *empty = NorvoWidgetKit::centredLabel(u"لا توجد دفعات مسجلة بعد"_s, u"studentPaymentsTimelineEmpty"_s, host);
        empty->setStyleSheet(u"color: #5B6B7B;"_s);
        m_timelineHost->addWidget(empty);
        return;
    }
    // A copy is sorted, which leaves `m_payments` in the order it was loaded.
    QList<QVariantMap> entries = m_payments;
    // The sort is stable, so entries that tie on both dates keep their loaded order, with payments
    // ahead of deletions.
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return _comparePaymentsNewestFirst(a, b) < 0;
    });
    for (const QVariantMap &entry : entries) {
        const bool deleted = entry.value(u"_isDeletedPayment"_s).toBool();
        QString deletedAt;
        QString deletedBy;
        // The deletion fields are read for deletions alone. Should an ordinary payment carry them,
        // its texts stay empty and the item shows no deletion rows.
        if (deleted) {
            const QDateTime when = _parseDateValue(entry.value(u"deletedAt"_s));
            // A deletion without a readable time is still listed as deleted, just without its time
            // row.
            if (studentPaymentsHasYear(when))
                deletedAt = _dateText(when.toLocalTime());
            deletedBy = RecordText::of(entry, u"deletedByName"_s).trimmed();
        }
        m_timelineHost->addWidget(studentPaymentsTimelineItem(_money(entry.value(u"amount"_s)) + u" دينار"_s,
                                                              _dateText(_paymentDate(entry)), deleted, deletedAt,
                                                              deletedBy, host));
    }
}
