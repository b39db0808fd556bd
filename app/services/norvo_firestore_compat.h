#pragma once

// The document-database classes, all from one include.
#include "services/firestore/aggregate_query.h"
#include "services/firestore/blob.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/document_reference.h"
#include "services/firestore/document_snapshot.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query.h"
#include "services/firestore/query_document_snapshot.h"
#include "services/firestore/query_snapshot.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/firestore/set_options.h"
#include "services/firestore/timestamp.h"
#include "services/firestore/write_batch.h"

#include <QCoroAsyncGenerator>
#include <QString>

// The entry of the document-database interface over the document store: collections, queries,
// document references, snapshots and batches.
//
// Read maps are display-converted: a text under a key ending in "at" (any case) that parses as an
// ISO date comes back as a Timestamp, a list of numbers under "bytes" as a Blob.
class NorvoFirestoreCompat
{
public:
    static NorvoFirestoreCompat &instance();

    CollectionReference collection(const QString &path) const;
    WriteBatch batch() const;
    // Yields true once and ends: there is no real connectivity signal.
    QCoro::AsyncGenerator<bool> connectionChanges() const;

private:
    NorvoFirestoreCompat() = default;
};
