/*
 * Turns a list of school ids into tappable cards, each with the count and sum of that school's
 * refunds. The constructor cleans the ids and builds hidden widgets, then load() reads the school
 * documents once. Only if no read fails and at least one school is found does subscribe() attach
 * the live refunds stream. From then on each list from the stream replaces m_refunds and the cards
 * are rebuilt from it and from m_schools, which stays as loaded. The message and the card list
 * take turns on the page: showMessage() and showCards() each hide the other's widget and emit
 * refreshed().
 */
#include "accounting/monitor_refund_schools_page.h"

#include "accounting/refund_count_badge.h"
#include "accounting/refund_registry_page.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kRefundSchoolsEmpty = u"لا توجد مدارس مرتبطة بحساب المتابعة"_s;
const QString kRefundSchoolsCollection = u"schools"_s;
const QColor kRefundSchoolsAccent(0xE6, 0x4A, 0x19);

} // namespace

MonitorRefundSchoolsPage::MonitorRefundSchoolsPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_ids(cleanIds(schoolIds))
{
    setObjectName(u"monitorRefundSchoolsPage"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *bar = DovranePageBar::create(this, u"المبالغ المسترجعة للطلاب"_s, u"monitorRefundSchools"_s);
    bar->setContentsMargins(16, 0, 16, 0);
    column->addLayout(bar);

    m_busy = new DovraneBusyRing(QColor(DovraneTheme::blue), 36, 3.5, content);
    m_busy->setObjectName(u"monitorRefundSchoolsBusy"_s);
    m_busy->hide();
    column->addWidget(m_busy, 0, Qt::AlignCenter);
    m_message = NorvoWidgetKit::centredLabel(QString(), u"monitorRefundSchoolsMessage"_s, content);
    m_message->hide();
    column->addWidget(m_message, 1);

    // The call fills m_cards with the layout that takes the cards, while m_listHost is the widget
    // to show or hide. Both must be set before load() starts, since showCards() uses them
    // unchecked.
    m_listHost = DovraneScrollList::column(u"monitorRefundSchoolsList"_s, QMargins(16, 16, 16, 16), 10, &m_cards,
                                           content);
    m_listHost->hide();
    column->addWidget(m_listHost, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));

    // With no usable id nothing is read and no stream is opened; the page stays on this message.
    if (m_ids.isEmpty()) {
        showMessage(kRefundSchoolsEmpty);
        return;
    }
    QCoro::connect(load(), this, [] {});
}

MonitorRefundSchoolsPage::~MonitorRefundSchoolsPage() = default;

// For example " a ", "", "a", "b" gives "a", "b". Trimming comes before the comparison, so ids
// that differ only in outer spaces count as one school and get one card.
QStringList MonitorRefundSchoolsPage::cleanIds(const QStringList &ids)
{
    QStringList clean;
    for (const QString &id : ids) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !clean.contains(trimmed))
            clean << trimmed;
    }
    return clean;
}

QString MonitorRefundSchoolsPage::schoolName(const QVariantMap &school)
{
    const QString name = RecordText::of(school, u"name"_s).trimmed();
    return name.isEmpty() ? u"مدرسة"_s : name;
}

QCoro::Task<> MonitorRefundSchoolsPage::load()
{
    // The page can be destroyed while a read is pending, so members are touched again only after
    // this pointer is checked.
    QPointer self(this);
    m_busy->setRunning(true);
    m_busy->show();
    // Every school is asked for at once; the screen waits for all of them. The ids are the
    // flow's own: the screen may be gone by the time a read answers.
    const QStringList ids = m_ids;
    std::vector<QCoro::Task<std::optional<QVariantMap>>> reads;
    reads.reserve(ids.size());
    for (const QString &id : ids)
        reads.push_back(NorvoDocumentStore::get(kRefundSchoolsCollection, id));
    QList<QVariantMap> found;
    QString failure;
    // The reads are awaited in the order of the ids, not the order they finish in, which keeps the
    // cards in that order and lets index i pair reads[i] with ids.at(i).
    for (size_t i = 0; i < reads.size(); ++i) {
        // The try sits inside the loop so that one failed read does not stop the others from being
        // awaited. Only the first failure's text is kept for the message.
        try {
            std::optional<QVariantMap> school = co_await std::move(reads[i]);
            // An id without a document is skipped silently: three ids with one unknown give two
            // cards.
            if (school) {
                // The id the school was asked by, whatever the read carries.
                school->insert(u"_documentId"_s, ids.at(qsizetype(i)));
                found << *school;
            }
        } catch (const std::exception &error) {
            if (failure.isEmpty())
                failure = NorvoWidgetKit::errorText(error);
        }
    }
    if (!self)
        co_return;
    m_busy->setRunning(false);
    m_busy->hide();
    // A single failure outweighs the schools that did load: if one read of five fails, the page
    // shows the message, no cards, and never subscribes.
    if (!failure.isEmpty()) {
        qDebug().noquote() << "MonitorRefundSchoolsPage:" << failure;
        showMessage(u"تعذر تحميل المدارس: "_s + failure);
        co_return;
    }
    if (found.isEmpty()) {
        showMessage(kRefundSchoolsEmpty);
        co_return;
    }
    // The schools must be stored before showCards(), which reads them. The cards appear at once
    // with m_refunds still empty, and the figures follow with the stream's first list.
    m_schools = found;
    showCards();
    subscribe();
}

void MonitorRefundSchoolsPage::subscribe()
{
    // The stream is asked for the collection without a filter; picking out one school's refunds is
    // left to the tally in showCards(). The member keeps the stream alive for as long as the page
    // needs it.
    m_stream = NorvoDocumentStore::streamCollection(RefundRegistryPage::kCollection);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        m_refunds = docs;
        showCards();
    });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "MonitorRefundSchoolsPage:" << message;
        m_refunds.clear();
        showCards();
    });
}

void MonitorRefundSchoolsPage::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    m_listHost->hide();
    Q_EMIT refreshed();
}

void MonitorRefundSchoolsPage::showCards()
{
    // All cards and the closing stretch are built anew on each call, so the layout has to be
    // emptied first or they would pile up.
    NorvoWidgetKit::clearLayout(m_cards);
    for (const QVariantMap &school : std::as_const(m_schools)) {
        const QString id = RecordText::documentId(school).trimmed();
        const QString name = schoolName(school);
        const auto [count, total] = RefundCountBadge::tally(m_refunds, {id});

        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_BrowserReload), kRefundSchoolsAccent, 44,
                                            inner));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::label(name, u"refundSchoolTitle_"_s + id, inner);
        title->setFont(NorvoWidgetKit::sized(title->font(), 16, QFont::Black));
        texts->addWidget(title);
        // The count decides the wording, not the sum: refunds that add up to 0 still show their
        // number and total.
        const QString subtitle = count > 0 ? QString::number(count) + u" عملية • "_s
                                                 + RefundRegistryPage::refundMoney(total) + RefundRegistryPage::kUnit
                                           : u"لا توجد مبالغ مسترجعة"_s;
        texts->addWidget(NorvoWidgetKit::label(subtitle, u"refundSchoolSubtitle_"_s + id, inner));
        row->addLayout(texts, 1);
        // Mirrored in a right-to-left line: it points left, onwards.
        auto *chevron = new QLabel(u"›"_s, inner);
        chevron->setFont(NorvoWidgetKit::bold(chevron->font(), 1.6));
        row->addWidget(chevron);

        // The id and name are captured by value because the loop's variables are gone by the time
        // the card is tapped.
        auto *card = new DovraneWatermarkCard(inner, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 18,
                                              [this, id, name] { openSchool(id, name); });
        card->setObjectName(u"refundSchool_"_s + id);
        m_cards->addWidget(card);
    }
    m_cards->addStretch(1);
    m_message->hide();
    m_listHost->show();
    Q_EMIT refreshed();
}

void MonitorRefundSchoolsPage::openSchool(const QString &id, const QString &name)
{
    // Outside a navigator a tap does nothing. The name comes from schoolName(), so the title has
    // its fallback even for a school without a name.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new RefundRegistryPage({id}, u"المبالغ المسترجعة - "_s + name, false));
}
