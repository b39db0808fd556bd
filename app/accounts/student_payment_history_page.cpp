/*
 * Builds a right-to-left page that follows payments, deletion records and refunds for one student
 * id and shows them merged as cards. Each stream signal stores its list or its error in a feed and
 * calls render(), which clears the page and builds it again from the three feeds. The list appears
 * only once all three have delivered and none is in failure. paymentHistoryEntries then joins them
 * by payment id and sorts them, and activeCard or deletedCard draws each entry. The feeds are the
 * only state that changes after construction, so every redraw starts from them.
 */
#include "accounts/student_payment_history_page.h"

#include "accounts/tuition_payment_actions.h"
#include "services/firestore/collection_reference.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb paymentHistoryRed = 0xFFC62828;
constexpr QRgb paymentHistoryGreen = 0xFF2E7D32;

// The first of the keys whose value is present and not null.
QVariant paymentHistoryFirst(const QVariantMap &record, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const QVariant value = record.value(key);
        if (!NorvoDocumentValues::isNullValue(value))
            return value;
    }
    return {};
}

// The key is chosen before parsing: a first value that is present but unreadable is not replaced
// by the next key. The result is in local time, so the day printed and the year tested are the
// viewer's.
QDateTime paymentHistoryDate(const QVariantMap &record, std::initializer_list<QString> keys)
{
    return TuitionAccountsText::_parsePaymentDateValue(paymentHistoryFirst(record, keys)).toLocalTime();
}

// Unreadable dates come back as 1970; any date up to that year counts as missing.
bool paymentHistoryMissing(const QDateTime &date)
{
    // The comparison is "up to 1970" because the epoch, turned into local time, falls on 31
    // December 1969 in zones west of UTC.
    return !date.isValid() || date.date().year() <= 1970;
}

QString paymentHistoryDinars(double amount)
{
    return TuitionAccountsText::_money(amount) + u" دينار"_s;
}

// One card to be. When deleted is set, doc is the deletion record and refunded stays 0; otherwise
// doc is the payment itself. sortDate only orders the list and can differ from the date printed on
// the card.
struct PaymentHistoryEntry
{
    bool deleted = false;
    NorvoDoc doc;
    double refunded = 0;
    QDateTime sortDate;
};

// Joins the three lists in an order that matters: deletions first, because the ids they name
// decide which refunds and payments are skipped; then refunds, summed per payment; then the
// entries, which look those sums up.
QList<PaymentHistoryEntry> paymentHistoryEntries(const QString &studentId, const QList<NorvoDoc> &payments,
                                                 const QList<NorvoDoc> &deletions, const QList<NorvoDoc> &refunds)
{
    QList<NorvoDoc> deleted;
    QSet<QString> deletedIds;
    for (const NorvoDoc &deletion : deletions) {
        if (RecordText::of(deletion.data, u"studentId"_s) != studentId)
            continue;
        deleted.append(deletion);
        const QString paymentId = RecordText::of(deletion.data, u"paymentId"_s).trimmed();
        // A deletion record without a payment id still gets its own card, but it hides no payment.
        if (!paymentId.isEmpty())
            deletedIds.insert(paymentId);
    }

    QHash<QString, double> refundedOf;
    QHash<QString, QDateTime> lastRefundOf;
    for (const NorvoDoc &refund : refunds) {
        const QString paymentId = RecordText::of(refund.data, u"paymentId"_s).trimmed();
        // Refunds are not checked against the student: they are only looked up by payment id, so
        // one that matches no listed payment has no effect.
        if (paymentId.isEmpty() || deletedIds.contains(paymentId))
            continue;
        // A payment can be refunded in parts. The hash starts a new id at 0, so refunds of 5000
        // and 20000 give 25000.
        refundedOf[paymentId] += DovraneTuitionUtils::amount(refund.data.value(u"amount"_s));
        const QDateTime at = paymentHistoryDate(refund.data, {u"refundedAt"_s, u"createdAt"_s});
        const auto last = lastRefundOf.constFind(paymentId);
        // The first refund's date is stored even when it is missing; a later refund replaces it
        // only with a newer date.
        if (last == lastRefundOf.cend() || at > *last)
            lastRefundOf.insert(paymentId, at);
    }

    QList<PaymentHistoryEntry> entries;
    for (const NorvoDoc &payment : payments) {
        if (RecordText::of(payment.data, u"studentId"_s) != studentId || deletedIds.contains(payment.id))
            continue;
        PaymentHistoryEntry entry{false, payment, refundedOf.value(payment.id), {}};
        const QDateTime lastRefund = lastRefundOf.value(payment.id);
        // A refunded payment moves up to the time of its latest refund: paid in March and refunded
        // in June, it sorts under June while its card still prints the March date. If that refund
        // date is missing, the payment's own date is used.
        entry.sortDate = entry.refunded > 0 && !paymentHistoryMissing(lastRefund)
                             ? lastRefund
                             : paymentHistoryDate(payment.data, {u"paymentDate"_s, u"createdAt"_s});
        entries.append(entry);
    }
    for (const NorvoDoc &deletion : deleted) {
        PaymentHistoryEntry entry{true, deletion, 0, paymentHistoryDate(deletion.data, {u"deletedAt"_s})};
        // A deleted payment sorts by when it was deleted. Without a readable deletion time it
        // takes its payment date instead, so that it does not sink to the bottom as a 1970 entry.
        if (paymentHistoryMissing(entry.sortDate))
            entry.sortDate = paymentHistoryDate(deletion.data,
                                                {u"originalPaymentDate"_s, u"paymentDate"_s, u"createdAt"_s});
        entries.append(entry);
    }
    // Newest first. The sort is stable, so entries with equal dates keep the order they were
    // appended in: payments before deletions, each in the order its feed gave.
    std::stable_sort(entries.begin(), entries.end(), [](const PaymentHistoryEntry &a, const PaymentHistoryEntry &b) {
        return a.sortDate > b.sortDate;
    });
    return entries;
}

QLabel *paymentHistoryLine(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *line = NorvoWidgetKit::label(text, name, parent);
    line->setStyleSheet(u"color: #5B6B7B;"_s);
    return line;
}

// The bold amount, struck through in red when the payment is refunded or deleted, with its small
// red label after it.
QWidget *paymentHistoryTitle(const QString &amount, bool marked, const QString &mark, const QString &prefix,
                             QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = NorvoWidgetKit::boldLabel(amount, row, 1.1);
    title->setObjectName(prefix + u"Title"_s);
    if (marked) {
        QFont font = title->font();
        font.setStrikeOut(true);
        title->setFont(font);
        title->setStyleSheet(u"color: %1;"_s.arg(QColor(paymentHistoryRed).name()));
    }
    layout->addWidget(title);
    if (!mark.isEmpty()) {
        QLabel *state = NorvoWidgetKit::label(mark, prefix + u"State"_s, row);
        state->setFont(NorvoWidgetKit::scaled(state->font(), 0.85));
        state->setStyleSheet(u"color: %1;"_s.arg(QColor(paymentHistoryRed).name()));
        layout->addWidget(state);
    }
    layout->addStretch(1);
    return row;
}

// Badge, content and trailing may arrive without a parent; adding them to the row makes inner
// their owner. trailing may be null, and then no space is kept for it. The cards of this page are
// made with a null parent and get one when render() adds them to m_cards.
QWidget *paymentHistoryCard(const QString &name, QWidget *badge, QWidget *content, QWidget *trailing, QWidget *parent)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(content, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
    auto *card = new DovraneWatermarkCard(inner, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setParent(parent);
    card->setObjectName(name);
    return card;
}

} // namespace

StudentPaymentHistoryPage::StudentPaymentHistoryPage(QString studentId, QString studentName, bool readOnly,
                                                     QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_studentName(std::move(studentName)),
      m_readOnly(readOnly)
{
    setObjectName(u"studentPaymentHistoryPage"_s);
    setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(this, u"دفعات "_s + m_studentName, u"paymentHistory"_s);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // m_body holds the loading bar, the error or the empty text. It shares the space with
    // m_scroll, so render() hides the scroll area whenever it puts something here.
    m_body = new QVBoxLayout;
    bodyLayout->addLayout(m_body, 1);
    m_scroll = DovraneScrollList::column(u"paymentHistoryList"_s, QMargins(16, 12, 16, 16), 10, &m_cards, body);
    bodyLayout->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);

    // The feeds are followed only after m_body, m_scroll and m_cards are set, because their
    // handlers call render(), which uses all three.
    follow(m_payments, u"tuition_payments"_s);
    follow(m_deletions, u"tuition_payment_deletions"_s);
    follow(m_refunds, u"tuition_payment_refunds"_s);
    render();
}

StudentPaymentHistoryPage::~StudentPaymentHistoryPage() = default;

// Opens the stream of one collection, limited to this student, and ties its signals to the given
// feed.
void StudentPaymentHistoryPage::follow(Feed &feed, const QString &collection)
{
    QVariantMap filter;
    filter.insert(u"studentId"_s, m_studentId);
    feed.stream = NorvoDocumentStore::streamCollection(collection, filter);
    // The handlers keep this pointer, so the feed must be a member of the page. With the page as
    // context object, the connections end with it and the pointer is not used afterwards.
    Feed *target = &feed;
    connect(feed.stream.data(), &NorvoCollectionStream::docs, this, [this, target](const QList<NorvoDoc> &docs) {
        target->docs = docs;
        target->ready = true;
        // A new list clears an earlier failure, so the page leaves the error text by itself when
        // the stream delivers again.
        target->failed = false;
        render();
    });
    connect(feed.stream.data(), &NorvoCollectionStream::error, this, [this, target](const QString &message) {
        // The last list and the ready flag are kept, but render() tests failed first, so the error
        // takes the place of the cards.
        target->failed = true;
        target->error = message;
        render();
    });
}

void StudentPaymentHistoryPage::render()
{
    // Both layouts are emptied, since the previous state may have filled either one; otherwise old
    // cards or messages would stay beside the new ones.
    NorvoWidgetKit::clearLayout(m_body);
    NorvoWidgetKit::clearLayout(m_cards);

    // The lists are taken in turn, as nested: a list shows its state only once those before it stand.
    const std::initializer_list<std::pair<const Feed *, QString>> feeds{
        {&m_payments, u"تعذر تحميل سجل الدفعات: "_s},
        {&m_deletions, u"تعذر تحميل سجل الدفعات المحذوفة: "_s},
        {&m_refunds, u"تعذر تحميل سجل المبالغ المسترجعة: "_s},
    };
    // If the payments are still loading and the refunds have failed, the loading bar is shown; the
    // refund error appears only once payments and deletions are both ready.
    for (const auto &[feed, failure] : feeds) {
        // Failure is tested before readiness: a feed that fails before its first list is never
        // ready, and would otherwise show the loading bar with no end.
        if (feed->failed) {
            QLabel *error = NorvoWidgetKit::centredLabel(failure + feed->error, u"paymentHistoryError"_s, this);
            error->setWordWrap(true);
            m_body->addWidget(error, 1);
            m_scroll->hide();
            return;
        }
        if (!feed->ready) {
            auto *progress = new QProgressBar(this);
            progress->setObjectName(u"paymentHistoryLoading"_s);
            // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
            // percentage.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumWidth(220);
            m_body->addWidget(progress, 1, Qt::AlignCenter);
            m_scroll->hide();
            return;
        }
    }

    const QList<PaymentHistoryEntry> entries =
        paymentHistoryEntries(m_studentId, m_payments.docs, m_deletions.docs, m_refunds.docs);
    // Only payments and deletions make entries, so a student with nothing but refund records also
    // gets the empty text.
    if (entries.isEmpty()) {
        m_body->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد دفعات مسجلة بعد"_s, u"paymentHistoryEmpty"_s, this), 1);
        m_scroll->hide();
        return;
    }
    for (const PaymentHistoryEntry &entry : entries)
        m_cards->addWidget(entry.deleted ? deletedCard(entry.doc) : activeCard(entry.doc, entry.refunded));
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading out.
    m_cards->addStretch(1);
    m_scroll->show();
}

// Draws a payment that was not deleted. The state worked out from the refunded sum drives the
// rest: the title marking, the extra lines, the badge and whether there is a menu.
QWidget *StudentPaymentHistoryPage::activeCard(const NorvoDoc &payment, double refunded)
{
    const double amount = DovraneTuitionUtils::amount(payment.data.value(u"amount"_s));
    // The margin of 0.01 absorbs rounding in summed doubles. For an amount of 50000, a refunded
    // sum of 0 is "none", 20000 is "partial" and 49999.995 already counts as "full".
    const QString state = refunded <= 0 ? u"none"_s : refunded >= amount - 0.01 ? u"full"_s : u"partial"_s;
    const bool anyRefund = state != u"none"_s;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString mark = state == u"full"_s ? u"دفعة مسترجعة"_s : state == u"partial"_s ? u"استرجاع جزئي"_s : QString();
    column->addWidget(paymentHistoryTitle(paymentHistoryDinars(amount), anyRefund, mark, u"payment"_s, content));
    const QDateTime paid = paymentHistoryDate(payment.data, {u"paymentDate"_s, u"createdAt"_s});
    column->addWidget(paymentHistoryLine(u"تاريخ التسديد: "_s + paid.toString(u"yyyy/MM/dd"_s),
                                         u"paymentDateLine"_s, content));
    if (anyRefund)
        column->addWidget(paymentHistoryLine(u"المبلغ المسترجع: "_s + paymentHistoryDinars(refunded),
                                             u"paymentRefundedLine"_s, content));
    // Shows what is left after a partial refund: 50000 paid and 20000 refunded gives 30000. A full
    // refund leaves nothing, so it has no such line.
    if (state == u"partial"_s)
        column->addWidget(paymentHistoryLine(u"المستفاد من الاسترجاع: "_s
                                                 + paymentHistoryDinars(std::max(0.0, amount - refunded)),
                                             u"paymentBenefitLine"_s, content));

    const QColor tone = anyRefund ? QColor(paymentHistoryRed) : QColor(paymentHistoryGreen);
    const QIcon icon = style()->standardIcon(anyRefund ? QStyle::SP_BrowserReload : QStyle::SP_DialogApplyButton);
    auto *badge = new DovraneIconBadge(icon, tone, 44);
    badge->setObjectName(anyRefund ? u"refundBadge"_s : u"paymentBadge"_s);

    QWidget *trailing = nullptr;
    // The menu is left out on a read-only page and for a payment with any refund, even a partial
    // one.
    if (!m_readOnly && !anyRefund) {
        // The feed gives plain records, while the menu takes a document snapshot, so one is put
        // together from the payment's id and the data already loaded, without another read.
        const DocumentReference reference =
            NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s).doc(payment.id);
        trailing = TuitionPaymentActions::menu(this, QueryDocumentSnapshot(reference, payment.data));
    }
    QWidget *card = paymentHistoryCard(u"paymentCard_"_s + payment.id, badge, content, trailing, nullptr);
    card->setProperty("refundState", state);
    return card;
}

// Draws a deleted payment from its deletion record alone, so the amount and dates must have been
// stored there. It has no menu, whatever m_readOnly says.
QWidget *StudentPaymentHistoryPage::deletedCard(const NorvoDoc &deletion)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const double amount = DovraneTuitionUtils::amount(deletion.data.value(u"amount"_s));
    column->addWidget(paymentHistoryTitle(paymentHistoryDinars(amount), true, u"دفعة محذوفة"_s,
                                          u"deletedPayment"_s, content));
    const QDateTime paid =
        paymentHistoryDate(deletion.data, {u"originalPaymentDate"_s, u"paymentDate"_s, u"createdAt"_s});
    column->addWidget(paymentHistoryLine(u"تاريخ التسديد: "_s + paid.toString(u"yyyy/MM/dd"_s),
                                         u"deletedPaymentDateLine"_s, content));
    const QDateTime deletedAt = paymentHistoryDate(deletion.data, {u"deletedAt"_s});
    // Without this test, a record with no readable deletion time would show a 1970 date.
    if (!paymentHistoryMissing(deletedAt))
        column->addWidget(paymentHistoryLine(u"تاريخ الحذف: "_s + deletedAt.toString(u"yyyy/MM/dd - HH:mm"_s),
                                             u"deletedPaymentDeletedAtLine"_s, content));
    const QString by = RecordText::of(deletion.data, u"deletedByName"_s).trimmed();
    if (!by.isEmpty())
        column->addWidget(paymentHistoryLine(u"حذفها: "_s + by, u"deletedPaymentByLine"_s, content));

    auto *badge = new DovraneIconBadge(style()->standardIcon(QStyle::SP_TrashIcon), QColor(paymentHistoryRed), 44);
    badge->setObjectName(u"deletedBadge"_s);
    return paymentHistoryCard(u"deletedPaymentCard_"_s + deletion.id, badge, content, nullptr, nullptr);
}
