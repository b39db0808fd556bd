#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// A table or view of the public schema as the catalog describes it: the only source of the
// column names that REST requests may use.
class TableInfo
{
public:
    struct Column
    {
        QString name;
        QString type;        // format_type() of the column
        QString defaultExpr; // pg_get_expr() of its default, empty when none
        bool generated = false;
    };

    static std::optional<TableInfo> load(Database &db, const QString &name);
    // load(), kept for the life of the process once found: the public schema changes only by the
    // migrations applied before the server serves. A name not found is asked for again each time.
    static std::optional<TableInfo> cached(Database &db, const QString &name);

    const Column *column(const QString &name) const;
    // public."name"
    QByteArray qualifiedName() const;

    QString name;
    QList<Column> columns;
    QStringList primaryKey;
};
