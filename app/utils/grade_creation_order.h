#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The order in which grades were created, loaded once per run from the grades collection.
// Until the load has finished (or when it failed) no name has a rank.
class GradeCreationOrder
{
public:
    // Reads every grades document and ranks their names; never fails (a failed read keeps the
    // ranks held so far).
    static QCoro::Task<> initialize();

    // The creation rank (0, 1, 2, ...) of the grade name, or nothing.
    static std::optional<int> rankOf(const QString &gradeName);

    // Replaces the ranks by those of these document maps (each with _documentId, _createdAt or
    // createdAt, and name or gradeName): earliest first, the first document of a name wins.
    static void rankDocuments(QList<QVariantMap> documents);

private:
    GradeCreationOrder() = delete;
};
