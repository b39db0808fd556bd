#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QCoroTask>
#include <functional>

class HttpTransport;

// A request on one table in the REST dialect, built by RestClient::from():
//
//     co_await rest.from(u"norvo_documents"_s, u"path"_s)
//         .select(u"path, data"_s).eq(u"collection_path"_s, u"students"_s)
//         .contains(u"data"_s, QVariantMap{{u"grade"_s, 5}}).get();
//
// Every value is percent-encoded and every JSON text comes from NorvoJson. The tasks copy the query,
// so the builder may go away before they end.
class RestQuery
{
public:
    // Largest answer of the hosted service; it truncates longer ones without saying so.
    static constexpr qint64 kPageRows = 1000;

    // Comma-separated columns; blanks outside double quotes are dropped.
    RestQuery &select(const QString &columns);
    // column = value; a null value matches SQL null.
    RestQuery &eq(const QString &column, const QVariant &value);
    // The column's JSON value contains this JSON value (type-sensitive, partial inside objects/lists).
    RestQuery &contains(const QString &column, const QVariant &json);
    // The column's value is one of values, compared as texts (the dialect's in.(...), each value
    // quoted so that commas, parentheses and quotes in it are taken as they are). No value matches
    // no row. For a long list see inChunks().
    RestQuery &in(const QString &column, const QStringList &values);
    // values in consecutive runs whose in() filter stays within maxBytes of the request's address,
    // so that a read of many values goes out as a few requests of a reasonable length. A value
    // longer than the budget makes a run of its own.
    static QList<QStringList> inChunks(const QStringList &values, qsizetype maxBytes = kInListBytes);
    // Bytes of the address an in() filter of inChunks() takes at most: far below the request line
    // every server in between takes (8 KiB and more), with room for the other filters.
    static constexpr qsizetype kInListBytes = 4096;
    RestQuery &order(const QString &column, bool ascending = true);
    RestQuery &limit(qint64 rows);
    // Each row of the answer, as it is decoded, goes through mapper: its value takes the row's
    // place, and an invalid QVariant drops the row (the limit still counts it). Pages of a long
    // read are decoded on a worker thread while the next ones travel, so the mapper must be a
    // pure function of its row.
    using RowMapper = std::function<QVariant(QVariantMap &&row)>;
    RestQuery &mapRows(RowMapper mapper);

    // Every matching row (at most the limit), read page by page. Without an order of the caller's
    // other than the unique key ascending, and with the key among the columns, pages follow the
    // key (each starts after the last key read) and a page that ends the rows ends the read;
    // otherwise pages are ordered by the query's order and then by the key, at growing offsets.
    // An answer that is not a list gives no rows.
    QCoro::Task<QVariantList> get() const;
    // How many rows match, as the caller may see them, without reading them (an exact count).
    QCoro::Task<qint64> count() const;
    // Inserts the row (a map) or rows (a list of maps); a row whose onConflict column matches an
    // existing one updates it in place. The written rows when returnRows, else an empty list.
    QCoro::Task<QVariantList> upsert(QVariant rows, QString onConflict, bool returnRows = false) const;
    // Deletes the rows the eq filters match. Refuses to run without a filter.
    QCoro::Task<QVariantList> remove(bool returnRows = false) const;

private:
    friend class RestClient;
    RestQuery(HttpTransport *transport, QString table, QString uniqueKey);

    struct Condition
    {
        QString column;
        QByteArray expression;   // e.g. "eq.<encoded value>"
    };

    QByteArray filterQuery() const;
    QByteArray orderQuery(bool forPaging) const;
    // Whether the select names the unique key as a column of its own.
    bool selectsUniqueKey() const;
    static QCoro::Task<QVariantList> runGet(RestQuery query);
    static QCoro::Task<QVariantList> runKeysetGet(RestQuery query);
    static QCoro::Task<qint64> runCount(RestQuery query);
    static QCoro::Task<QVariantList> runUpsert(RestQuery query, QVariant rows, QString onConflict, bool returnRows);
    static QCoro::Task<QVariantList> runRemove(RestQuery query, bool returnRows);

    QPointer<HttpTransport> m_transport;
    QString m_table;
    QString m_uniqueKey;
    QString m_columns = QStringLiteral("*");
    QList<Condition> m_conditions;
    QList<QPair<QString, bool>> m_order;
    qint64 m_limit = -1;
    RowMapper m_mapper;
};
