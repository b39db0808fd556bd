#pragma once

#include "database.h"

#include <QByteArray>
#include <QString>

// A statement under construction: SQL text made only of our own words and quoted catalog
// identifiers, with every value of a request passed as a numbered parameter.
class SqlBuilder
{
public:
    // "name" with embedded quotes doubled, as PQescapeIdentifier quotes.
    static QByteArray quoteIdent(const QString &name);

    // Adds a parameter and returns its placeholder ("$3").
    QByteArray param(const DbParam &value);

    SqlBuilder &operator<<(const QByteArray &sql)
    {
        m_sql += sql;
        return *this;
    }
    SqlBuilder &operator<<(const char *sql)
    {
        m_sql += sql;
        return *this;
    }

    const QByteArray &sql() const { return m_sql; }
    const DbParams &params() const { return m_params; }

private:
    QByteArray m_sql;
    DbParams m_params;
};
