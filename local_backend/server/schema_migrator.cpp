#include "schema_migrator.h"

#include "database.h"

#include <QDir>
#include <QFile>

namespace SchemaMigrator {

void apply(Database &db)
{
    // One server at a time applies the schema.
    db.exec("SELECT pg_advisory_lock(727001)");
    try {
        QDir dir(QStringLiteral(":/schema"));
        const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                throw DbError(QStringLiteral("58030"), QStringLiteral("cannot read schema file ") + name);
            db.execScript(file.readAll());
        }
        // Fresh statistics: a table the planner has never measured gets read the slow way.
        db.exec("ANALYZE");
    } catch (...) {
        db.exec("SELECT pg_advisory_unlock(727001)");
        throw;
    }
    db.exec("SELECT pg_advisory_unlock(727001)");
}

} // namespace SchemaMigrator
