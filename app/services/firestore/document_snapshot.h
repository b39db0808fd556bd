#pragma once

#include "services/firestore/document_reference.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// A document as read: its reference and its display-converted data, or no data when the document
// does not exist (or is soft-deleted).
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(DocumentReference reference, std::optional<QVariantMap> data);

    const DocumentReference &reference() const { return m_reference; }
    const QString &id() const { return m_reference.id(); }
    bool exists() const { return m_data.has_value(); }
    // A copy of the data (shallow: nested maps and lists are shared values).
    std::optional<QVariantMap> data() const { return m_data; }
    // The field's value; an invalid QVariant when there is no data or no such field.
    QVariant operator[](const QString &field) const;

protected:
    DocumentReference m_reference;
    std::optional<QVariantMap> m_data;
};

Q_DECLARE_METATYPE(DocumentSnapshot)
