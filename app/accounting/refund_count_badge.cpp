/*
 * Keeps a count and a sum of the given schools' refunds up to date from a live collection. The
 * stream brings refunds of all schools; tally() picks the matching ones, and present() swaps the
 * builder's widget and emits changed() when the pair differs.
 */
#include "accounting/refund_count_badge.h"

#include "accounting/refund_registry_page.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RefundCountBadge::RefundCountBadge(QStringList schoolIds, Builder builder, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_builder(std::move(builder))
{
    setObjectName(u"refundCountBadge"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_builder) {
        // Matches the starting values of m_count and m_total, so a first list without matching
        // refunds causes no rebuild and no signal.
        m_shown = m_builder(0, 0);
        if (m_shown)
            m_layout->addWidget(m_shown);
    }
    // No school, no refund: nothing to listen to.
    if (m_schoolIds.isEmpty())
        return;
    m_stream = NorvoDocumentStore::streamCollection(RefundRegistryPage::kCollection);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &docs) {
        const auto [count, total] = tally(docs, m_schoolIds);
        present(count, total);
    });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        qDebug().noquote() << "RefundCountBadge:" << message;
        present(0, 0);
    });
}

RefundCountBadge::~RefundCountBadge() = default;

std::pair<int, double> RefundCountBadge::tally(const QList<QVariantMap> &refunds, const QStringList &schoolIds)
{
    int count = 0;
    double total = 0;
    for (const QVariantMap &refund : refunds) {
        if (!schoolIds.contains(RecordText::of(refund, u"schoolId"_s)))
            continue;
        ++count;
        total += RefundRegistryPage::refundAmount(refund.value(u"amount"_s));
    }
    return {count, total};
}

void RefundCountBadge::present(int count, double total)
{
    // Stops repeated deliveries with the same result from replacing the widget.
    if (count == m_count && total == m_total)
        return;
    m_count = count;
    m_total = total;
    if (m_builder) {
        QWidget *next = m_builder(count, total);
        if (m_shown) {
            m_layout->removeWidget(m_shown);
            m_shown->hide();
            // Deletion waits for the event loop, as the old widget may still be handling an event;
            // hiding it keeps it off the screen until then.
            m_shown->deleteLater();
        }
        m_shown = next;
        if (m_shown)
            m_layout->addWidget(m_shown);
    }
    // Emitted after the swap, so listeners find the new widget in shown().
    Q_EMIT changed(count, total);
}
