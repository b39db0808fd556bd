#include "services/norvo_document_cache.h"

#include "services/norvo_document_values.h"

#include "backend/json_codec.h"
#include "backend/realtime_channel.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString cachedDocumentId(const QVariantMap &document)
{
    return NorvoDocumentValues::textForm(document.value(u"_documentId"_s));
}

} // namespace

NorvoDocumentCache::NorvoDocumentCache(QString collection, QVariantMap equals, std::optional<QStringList> fields)
    : m_collection(std::move(collection)), m_equals(std::move(equals)), m_fields(std::move(fields))
{
    if (m_fields)
        m_keptFields = NorvoDocumentValues::projectedFields(*m_fields, m_equals);
}

void NorvoDocumentCache::reset(const QList<QVariantMap> &documents)
{
    m_order.clear();
    m_documents.clear();
    for (const QVariantMap &document : documents) {
        const QString id = cachedDocumentId(document);
        if (!id.isEmpty())
            store(id, document);
    }
}

void NorvoDocumentCache::apply(const RealtimeChange &change)
{
    if (change.record.isEmpty() && !change.oldRecord.isEmpty())
        applyRow(change.oldRecord, true);
    else if (!change.record.isEmpty())
        applyRow(change.record, false);
}

void NorvoDocumentCache::applyRow(QVariantMap row, bool removal)
{
    // The feed may name a deleted row by its key alone: "collection/id", split at the first "/".
    const QString path = NorvoDocumentValues::textForm(row.value(u"path"_s));
    const qsizetype slash = path.indexOf(u'/');
    if (NorvoDocumentValues::isNullValue(row.value(u"collection_path"_s)) && slash >= 0)
        row.insert(u"collection_path"_s, path.left(slash));
    if (NorvoDocumentValues::isNullValue(row.value(u"document_id"_s)) && slash >= 0)
        row.insert(u"document_id"_s, path.mid(slash + 1));

    if (NorvoDocumentValues::textForm(row.value(u"collection_path"_s)) != m_collection)
        return;
    const QString id = NorvoDocumentValues::textForm(row.value(u"document_id"_s));
    if (id.isEmpty())
        return;

    if (!removal) {
        // A feed that sends the JSON column as text.
        const QVariant data = row.value(u"data"_s);
        if (data.typeId() == QMetaType::QString) {
            try {
                row.insert(u"data"_s, NorvoJson::parse(data.toString().toUtf8()));
            } catch (const std::exception &) {
                row.insert(u"data"_s, QVariantMap());
            }
        }
        QVariantMap document = NorvoDocumentValues::documentFromRow(row);
        if (m_fields)
            document = NorvoDocumentValues::projected(document, m_keptFields);
        if (matches(document)) {
            store(id, std::move(document));
            return;
        }
    }
    drop(id);
}

bool NorvoDocumentCache::matches(const QVariantMap &document) const
{
    return !NorvoDocumentValues::isSoftDeleted(document) && NorvoDocumentValues::matchesByText(document, m_equals);
}

QList<QVariantMap> NorvoDocumentCache::documents() const
{
    QList<QVariantMap> out;
    out.reserve(m_order.size());
    for (const QString &id : m_order) {
        const auto it = m_documents.constFind(id);
        if (it != m_documents.constEnd() && matches(*it))
            out.append(*it);
    }
    return out;
}

void NorvoDocumentCache::store(const QString &id, QVariantMap document)
{
    auto it = m_documents.find(id);
    if (it == m_documents.end()) {
        m_order.append(id);
        m_documents.insert(id, std::move(document));
    } else {
        *it = std::move(document);
    }
}

void NorvoDocumentCache::drop(const QString &id)
{
    if (m_documents.remove(id))
        m_order.removeOne(id);
}
