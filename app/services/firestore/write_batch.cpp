#include "services/firestore/write_batch.h"

#include "services/norvo_document_store.h"

#include <QDebug>
#include <QSet>
#include <exception>

namespace {

// A touched document as it was stored before the commit: its data exactly as the store holds it,
// so that a restore leaves nothing of the display conversion behind.
struct BatchUndo
{
    DocumentReference reference;
    bool existed = false;
    QVariantMap data;
};

QCoro::Task<> restore(BatchUndo undo)
{
    if (undo.existed)
        co_await NorvoDocumentStore::set(undo.reference.collectionPath(), undo.reference.id(), undo.data, false);
    else
        co_await undo.reference.remove();
}

} // namespace

WriteBatch &WriteBatch::set(const DocumentReference &reference, QVariantMap data, std::optional<SetOptions> options)
{
    m_writes.append(Write{Kind::Set, reference, std::move(data), options});
    return *this;
}

WriteBatch &WriteBatch::update(const DocumentReference &reference, QVariantMap data)
{
    m_writes.append(Write{Kind::Update, reference, std::move(data), std::nullopt});
    return *this;
}

WriteBatch &WriteBatch::remove(const DocumentReference &reference)
{
    m_writes.append(Write{Kind::Delete, reference, {}, std::nullopt});
    return *this;
}

QCoro::Task<> WriteBatch::commit() const
{
    return run(m_writes);
}

QCoro::Task<> WriteBatch::run(QList<Write> writes)
{
    // One record per document, read before its first write; a failed read ends the commit before
    // anything is written.
    QList<BatchUndo> undos;
    QSet<QString> recorded;
    for (const Write &w : std::as_const(writes)) {
        const QString path = w.reference.path();
        if (recorded.contains(path))
            continue;
        recorded.insert(path);
        const std::optional<QVariantMap> stored =
            co_await NorvoDocumentStore::storedData(w.reference.collectionPath(), w.reference.id());
        undos.append(BatchUndo{w.reference, stored.has_value(), stored.value_or(QVariantMap())});
    }

    std::exception_ptr failure;
    for (const Write &w : std::as_const(writes)) {
        try {
            switch (w.kind) {
            case Kind::Set:
                co_await w.reference.set(w.data, w.options);
                break;
            case Kind::Update:
                co_await w.reference.update(w.data);
                break;
            case Kind::Delete:
                co_await w.reference.remove();
                break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            break;
    }
    if (!failure)
        co_return;

    for (auto it = undos.crbegin(); it != undos.crend(); ++it) {
        try {
            co_await restore(*it);
        } catch (const std::exception &e) {
            qDebug().noquote() << "WriteBatch:" << it->reference.path() << e.what();
        }
    }
    std::rethrow_exception(failure);
}
