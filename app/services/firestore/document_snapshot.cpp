#include "services/firestore/document_snapshot.h"

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, std::optional<QVariantMap> data)
    : m_reference(std::move(reference)), m_data(std::move(data))
{
}

QVariant DocumentSnapshot::operator[](const QString &field) const
{
    return m_data ? m_data->value(field) : QVariant();
}
