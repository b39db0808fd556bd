#pragma once

#include "services/firestore/document_reference.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// Writes queued and run together. The backend has no transaction over several documents, so
// commit() runs the writes one after the other and, when one fails, writes every touched document
// back as it was stored before the commit (a document that did not exist is deleted again), in the
// reverse order of the first reads. Readers can see the writes and the restores as they land.
//
// Queuing records a copy of the reference and the data; nothing is sent before commit(). Each write
// behaves as the same call made directly when it runs. commit() does not empty the batch.
class WriteBatch
{
public:
    WriteBatch &set(const DocumentReference &reference, QVariantMap data,
                    std::optional<SetOptions> options = std::nullopt);
    WriteBatch &update(const DocumentReference &reference, QVariantMap data);
    // Queues a delete (named remove: delete is a keyword).
    WriteBatch &remove(const DocumentReference &reference);

    // Fails with the error of the first failed write, after the restore.
    QCoro::Task<> commit() const;

    qsizetype size() const { return m_writes.size(); }

private:
    enum class Kind { Set, Update, Delete };
    struct Write
    {
        Kind kind;
        DocumentReference reference;
        QVariantMap data;
        std::optional<SetOptions> options;
    };

    static QCoro::Task<> run(QList<Write> writes);
    QList<Write> m_writes;
};
