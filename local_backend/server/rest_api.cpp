#include "rest_api.h"

#include "rest_error.h"
#include "rest_preferences.h"
#include "rest_query.h"
#include "sql_builder.h"
#include "table_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

RestError _invalidJson(const QString &details = {})
{
    return RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s,
                     details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details), QJsonValue::Null};
}

QJsonDocument _parseBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        throw _invalidJson(body.trimmed().isEmpty() ? QString() : error.errorString());
    return doc;
}

QByteArray _quotedList(const QStringList &names)
{
    QByteArrayList out;
    for (const QString &n : names)
        out << SqlBuilder::quoteIdent(n);
    return out.join(", ");
}

QByteArray _contentRange(qint64 offset, qint64 rows, std::optional<qint64> total)
{
    const QByteArray all = total ? QByteArray::number(*total) : QByteArray("*");
    if (rows <= 0)
        return "*/" + all;
    return QByteArray::number(offset) + '-' + QByteArray::number(offset + rows - 1) + '/' + all;
}

// The rows' JSON texts (the first column) as one array.
QByteArray jsonArrayOf(const DbResult &r)
{
    qsizetype size = 2 + r.rows.size();
    for (const auto &row : r.rows)
        size += row.first().size();
    QByteArray out;
    out.reserve(size);
    out += '[';
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        if (i)
            out += ',';
        out += r.rows.at(i).first();
    }
    out += ']';
    return out;
}

} // namespace

RestApi::RestApi(BackendContext &ctx)
    : ApiModule(ctx)
{
}

std::optional<ApiResponse> RestApi::refuseCaller(const ApiRequest &request)
{
    if (request.caller.tokenError.isEmpty())
        return std::nullopt;
    return ApiResponse::restError(401, u"PGRST301"_s, request.caller.tokenError)
        .withHeader("www-authenticate",
                    "Bearer error=\"invalid_token\", error_description=\"" + request.caller.tokenError.toUtf8() + '"');
}

std::optional<ApiResponse> RestApi::refuseProfile(const ApiRequest &request)
{
    for (const QByteArray name : {QByteArray("accept-profile"), QByteArray("content-profile")}) {
        const QByteArray value = request.header(name).trimmed();
        if (!value.isEmpty() && value != "public")
            return ApiResponse::restError(406, u"PGRST106"_s, u"The schema must be one of the following: public"_s);
    }
    return std::nullopt;
}

bool RestApi::wantsSingleObject(const ApiRequest &request)
{
    return request.header("accept").contains("application/vnd.pgrst.object");
}

QByteArray RestApi::singleObject(const QByteArray &arrayText, qint64 rows)
{
    if (rows != 1)
        throw RestError{406, u"PGRST116"_s, u"JSON object requested, multiple (or no) rows returned"_s,
                        u"The result contains %1 rows"_s.arg(rows), QJsonValue::Null};
    const qsizetype open = arrayText.indexOf('[');
    const qsizetype close = arrayText.lastIndexOf(']');
    return arrayText.mid(open + 1, close - open - 1).trimmed();
}

ApiResponse RestApi::handle(const ApiRequest &request, const QString &subPath)
{
    if (auto refusal = refuseCaller(request))
        return *refusal;
    if (auto refusal = refuseProfile(request))
        return *refusal;
    const QString name = subPath.mid(1);
    if (name.isEmpty() || name.contains(u'/'))
        return ApiResponse::restError(404, u"PGRST125"_s, u"Invalid path specified in request URL"_s);
    try {
        const auto table = TableInfo::cached(*m_ctx.db, name);
        if (!table)
            return ApiResponse::restError(404, u"PGRST205"_s,
                                          u"Could not find the table 'public.%1' in the schema cache"_s.arg(name));
        const RestQuery query = RestQuery::parse(request, *table);
        const RestPreferences prefer = RestPreferences::of(request);
        if (request.method == "GET" || request.method == "HEAD")
            return read(request, *table, query, prefer);
        if (request.method == "POST")
            return insert(request, *table, query, prefer);
        if (request.method == "PATCH")
            return update(request, *table, query, prefer);
        if (request.method == "DELETE")
            return remove(request, *table, query, prefer);
        if (request.method == "OPTIONS")
            return ApiResponse::empty(200).withHeader("allow", "OPTIONS,GET,HEAD,POST,PATCH,DELETE");
        return ApiResponse::restError(405, u"PGRST117"_s,
                                      u"Unsupported HTTP method: %1"_s.arg(QString::fromLatin1(request.method)));
    } catch (const RestError &e) {
        return e.response();
    } catch (const DbError &e) {
        return RestError::fromDb(e, request.caller).response();
    }
}

ApiResponse RestApi::read(const ApiRequest &request, const TableInfo &table, const RestQuery &asked,
                          const RestPreferences &prefer)
{
    const RestQuery query = asked.forRead();
    return runAsCaller(m_ctx, request.caller, [&] {
        SqlBuilder b;
        const QByteArray list = query.selectList(b);
        // One JSON text per row, joined here: aggregating them into one value in the database
        // costs several times what writing the rows does.
        b << "SELECT to_json(_r)::text FROM (SELECT " << list << query.fromList();
        query.appendWhere(b);
        query.appendOrder(b);
        const qint64 limit = qMin(query.limit().value_or(kMaxRows), kMaxRows);
        b << " LIMIT " << b.param(limit) << "::bigint";
        const qint64 offset = query.offset().value_or(0);
        if (offset > 0)
            b << " OFFSET " << b.param(offset) << "::bigint";
        b << ") _r";
        // The plan of the read as the caller's role would run it, as the REST dialect gives it to
        // an "application/vnd.pgrst.plan" request; only with the test controls on, as the hosted
        // service keeps it off.
        if (m_ctx.options.testControls && request.header("accept").startsWith("application/vnd.pgrst.plan")) {
            const DbResult plan = m_ctx.db->exec("EXPLAIN " + b.sql(), b.params());
            QByteArrayList lines;
            for (const auto &row : plan.rows)
                lines << row.first();
            ApiResponse response = ApiResponse::rawJson(200, lines.join('\n'));
            response.headers = {qMakePair(QByteArray("content-type"), QByteArray("application/vnd.pgrst.plan+text; charset=utf-8"))};
            return response;
        }
        const DbResult r = m_ctx.db->exec(b.sql(), b.params());
        const qint64 rows = r.rows.size();

        std::optional<qint64> total;
        if (prefer.countExact) {
            SqlBuilder c;
            c << "SELECT count(*)" << query.fromList();
            query.appendWhere(c);
            total = m_ctx.db->exec(c.sql(), c.params()).scalar().toLongLong();
        }
        QByteArray body = jsonArrayOf(r);
        if (wantsSingleObject(request))
            body = singleObject(body, rows);
        const bool partial = total && (offset > 0 || offset + rows < *total);
        ApiResponse response = ApiResponse::rawJson(partial ? 206 : 200, body);
        response.withHeader("content-range", _contentRange(offset, rows, total));
        if (prefer.countExact)
            response.withHeader("preference-applied", "count=exact");
        return response;
    });
}

ApiResponse RestApi::insert(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                            const RestPreferences &prefer)
{
    const QJsonDocument doc = _parseBody(request.body);
    if (!doc.isObject() && !doc.isArray())
        throw _invalidJson();
    const QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue &row : rows)
        if (!row.isObject())
            throw _invalidJson(u"every element must be a JSON object"_s);

    QStringList columns = query.columns();
    if (columns.isEmpty() && !rows.isEmpty()) {
        // Without a column list every object must name the same columns, or some rows would
        // silently write nulls into columns that others set.
        columns = rows.first().toObject().keys();
        const QSet<QString> first(columns.begin(), columns.end());
        for (const QJsonValue &row : rows) {
            const QStringList keys = row.toObject().keys();
            if (QSet<QString>(keys.begin(), keys.end()) != first)
                throw RestError{400, u"PGRST102"_s, u"All object keys must match"_s, QJsonValue::Null, QJsonValue::Null};
        }
    }
    for (const QString &c : columns)
        RestQuery::checkWritable(table, c);

    if (rows.isEmpty())
        return prefer.returning == RestPreferences::Return::Representation ? ApiResponse::rawJson(201, "[]")
                                                                           : ApiResponse::empty(201);
    if (columns.isEmpty() && rows.size() > 1)
        throw _invalidJson(u"rows without columns can only be inserted one at a time"_s);

    QStringList conflict;
    if (prefer.resolution != RestPreferences::Resolution::None) {
        conflict = query.onConflict().isEmpty() ? table.primaryKey : query.onConflict();
        if (conflict.isEmpty())
            throw RestError{400, u"PGRST100"_s, u"an upsert needs on_conflict or a primary key"_s, QJsonValue::Null,
                            QJsonValue::Null};
    }

    ApiResponse written = runAsCaller(m_ctx, request.caller, [&] {
        SqlBuilder b;
        const QByteArray data = b.param(request.body);
        b << "WITH _w AS (INSERT INTO " << table.qualifiedName() << " AS _t";
        if (columns.isEmpty()) {
            b << " DEFAULT VALUES";
        } else {
            b << " (" << _quotedList(columns) << ") SELECT ";
            QByteArrayList values;
            for (const QString &c : columns) {
                const QByteArray source = "(_e._j)." + SqlBuilder::quoteIdent(c);
                if (prefer.missingDefault) {
                    const QString def = table.column(c)->defaultExpr;
                    values << "CASE WHEN _e.v ? " + b.param(c) + "::text THEN " + source + " ELSE "
                                  + (def.isEmpty() ? QByteArray("NULL") : def.toUtf8()) + " END";
                } else {
                    values << source;
                }
            }
            // Each row is made once (OFFSET 0 keeps it from being made again for every column),
            // and one object is taken as it is: a function in FROM keeps its rows in a work file,
            // and a row may hold megabytes.
            b << values.join(", ") << " FROM (SELECT _s.v, jsonb_populate_record(NULL::" << table.qualifiedName()
              << ", _s.v) AS _j FROM ";
            if (doc.isObject())
                b << "(SELECT " << data << "::jsonb AS v) AS _s";
            else
                b << "jsonb_array_elements(" << data << "::jsonb) WITH ORDINALITY AS _s(v, n) ORDER BY _s.n";
            b << " OFFSET 0) AS _e";
        }
        if (!conflict.isEmpty()) {
            b << " ON CONFLICT (" << _quotedList(conflict) << ") DO ";
            if (prefer.resolution == RestPreferences::Resolution::IgnoreDuplicates) {
                b << "NOTHING";
            } else {
                QByteArrayList sets;
                for (const QString &c : columns)
                    if (!conflict.contains(c))
                        sets << SqlBuilder::quoteIdent(c) + " = EXCLUDED." + SqlBuilder::quoteIdent(c);
                if (sets.isEmpty())
                    sets << SqlBuilder::quoteIdent(conflict.first()) + " = EXCLUDED." + SqlBuilder::quoteIdent(conflict.first());
                b << "UPDATE SET " << sets.join(", ");
            }
        }
        const bool represent = prefer.returning == RestPreferences::Return::Representation;
        b << " RETURNING " << (represent ? query.selectList(b) : QByteArray("1 AS _one")) << ")";
        return finishWrite(request, b, 201, 201, prefer);
    });
    if (table.name == u"norvo_documents"_s)
        m_ctx.documentStatistics.noteWritten(*m_ctx.db, rows.size());
    return written;
}

ApiResponse RestApi::update(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                            const RestPreferences &prefer)
{
    const QJsonDocument doc = _parseBody(request.body);
    if (!doc.isObject())
        throw _invalidJson(u"the body of an update must be one JSON object"_s);
    const QStringList columns = doc.object().keys();
    for (const QString &c : columns)
        RestQuery::checkWritable(table, c);
    if (!query.hasFilters())
        throw RestError{400, u"21000"_s, u"UPDATE requires a WHERE clause"_s, QJsonValue::Null,
                        u"Add a filter to the request"_s};
    if (query.limit() || query.offset())
        throw RestError{400, u"PGRST100"_s, u"limit and offset are not served on updates"_s, QJsonValue::Null,
                        QJsonValue::Null};
    const bool represent = prefer.returning == RestPreferences::Return::Representation;
    if (columns.isEmpty())
        return represent ? ApiResponse::rawJson(200, "[]") : ApiResponse::empty(204);

    return runAsCaller(m_ctx, request.caller, [&] {
        SqlBuilder b;
        const QByteArray data = b.param(request.body);
        QByteArrayList sets;
        for (const QString &c : columns)
            sets << SqlBuilder::quoteIdent(c) + " = _p." + SqlBuilder::quoteIdent(c);
        b << "WITH _w AS (UPDATE " << table.qualifiedName() << " AS _t SET " << sets.join(", ")
          << " FROM jsonb_populate_record(NULL::" << table.qualifiedName() << ", " << data << "::jsonb) AS _p";
        query.appendWhere(b);
        b << " RETURNING " << (represent ? query.selectList(b) : QByteArray("1 AS _one")) << ")";
        return finishWrite(request, b, 200, 204, prefer);
    });
}

ApiResponse RestApi::remove(const ApiRequest &request, const TableInfo &table, const RestQuery &query,
                            const RestPreferences &prefer)
{
    if (!query.hasFilters())
        throw RestError{400, u"21000"_s, u"DELETE requires a WHERE clause"_s, QJsonValue::Null,
                        u"Add a filter to the request"_s};
    if (query.limit() || query.offset())
        throw RestError{400, u"PGRST100"_s, u"limit and offset are not served on deletes"_s, QJsonValue::Null,
                        QJsonValue::Null};
    const bool represent = prefer.returning == RestPreferences::Return::Representation;
    return runAsCaller(m_ctx, request.caller, [&] {
        SqlBuilder b;
        b << "WITH _w AS (DELETE FROM " << table.qualifiedName() << " AS _t";
        query.appendWhere(b);
        b << " RETURNING " << (represent ? query.selectList(b) : QByteArray("1 AS _one")) << ")";
        return finishWrite(request, b, 200, 204, prefer);
    });
}

ApiResponse RestApi::finishWrite(const ApiRequest &request, SqlBuilder &b, int representationStatus,
                                 int minimalStatus, const RestPreferences &prefer)
{
    const bool represent = prefer.returning == RestPreferences::Return::Representation;
    b << " SELECT " << (represent ? "coalesce(json_agg(_w), '[]'::json)::text" : "NULL") << ", count(*) FROM _w";
    const DbResult r = m_ctx.db->exec(b.sql(), b.params());
    const qint64 rows = r.rows.first().at(1).toLongLong();
    ApiResponse response;
    if (represent) {
        QByteArray body = r.rows.first().at(0);
        if (wantsSingleObject(request))
            body = singleObject(body, rows); // throws: the write is rolled back
        response = ApiResponse::rawJson(representationStatus, body);
    } else {
        response = ApiResponse::empty(minimalStatus);
    }
    if (prefer.countExact)
        response.withHeader("content-range", _contentRange(0, rows, rows));
    const QByteArray applied = prefer.applied();
    if (!applied.isEmpty())
        response.withHeader("preference-applied", applied);
    return response;
}
