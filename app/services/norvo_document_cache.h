#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

struct RealtimeChange;

// The documents a live list holds, by id in insertion order (a new id goes to the end, a known id
// keeps its place), with the rules that keep it in step with the row changes of one collection.
class NorvoDocumentCache
{
public:
    // With fields, the documents that row changes bring are cut to them as a read of those
    // fields alone cuts them (NorvoDocumentStore::whereFields).
    NorvoDocumentCache(QString collection, QVariantMap equals, std::optional<QStringList> fields = std::nullopt);

    const QString &collection() const { return m_collection; }
    const QVariantMap &equals() const { return m_equals; }
    const std::optional<QStringList> &fields() const { return m_fields; }

    // Replaces the content with these documents (those without an id left out), in this order.
    void reset(const QList<QVariantMap> &documents);
    // A deleted row (only the old row given) is removed; an inserted or updated row is stored when
    // it matches and removed otherwise. Rows of other collections and rows without an id are ignored.
    // A row may name its document by "path" alone ("collection/id").
    void apply(const RealtimeChange &change);
    void applyRow(QVariantMap row, bool removal);

    // Not soft-deleted and every entry of the equality map matches by text form.
    bool matches(const QVariantMap &document) const;
    // The matching documents in cache order.
    QList<QVariantMap> documents() const;
    qsizetype size() const { return m_order.size(); }

private:
    void store(const QString &id, QVariantMap document);
    void drop(const QString &id);

    QString m_collection;
    QVariantMap m_equals;
    std::optional<QStringList> m_fields;
    QStringList m_keptFields; // with m_fields: those and what a read of them keeps besides
    QStringList m_order;
    QHash<QString, QVariantMap> m_documents;
};
