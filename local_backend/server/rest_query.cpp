#include "rest_query.h"

#include "api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString _decode(const QString &encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8().replace('+', ' '));
}

RestError _parseError(const QString &what, const QString &text, const QString &details = {})
{
    return RestError{400, u"PGRST100"_s, u"failed to parse %1 (%2)"_s.arg(what, text),
                     details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details), QJsonValue::Null};
}

// Caps on the size of one query: far above what a client asks, low enough that no request makes a
// statement the database spends seconds planning, or one with more parameters than it takes.
constexpr qsizetype kMaxFilters = 100;
constexpr qsizetype kMaxSelectItems = 200;
constexpr qsizetype kMaxOrderItems = 32;
constexpr qsizetype kMaxPathSteps = 32;

RestError _tooLarge(const QString &what, qsizetype cap)
{
    return RestError{400, u"PGRST100"_s, u"too many %1 in one request (at most %2)"_s.arg(what).arg(cap),
                     QJsonValue::Null, QJsonValue::Null};
}

RestError _unknownColumn(const TableInfo &table, const QString &name)
{
    return RestError{400, u"42703"_s, u"column %1.%2 does not exist"_s.arg(table.name, name), QJsonValue::Null,
                     QJsonValue::Null};
}

// Splits at commas outside double quotes and parentheses.
QStringList _splitTop(const QString &text)
{
    QStringList out;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\\' && quoted && i + 1 < text.size()) {
            current += ch;
            current += text.at(++i);
            continue;
        }
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && ch == u'(')
            ++depth;
        else if (!quoted && ch == u')')
            --depth;
        if (ch == u',' && depth == 0 && !quoted) {
            out << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    out << current;
    return out;
}

QString _unquote(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) {
        s = s.mid(1, s.size() - 2);
        s.replace(u"\\\""_s, u"\""_s);
        s.replace(u"\\\\"_s, u"\\"_s);
    }
    return s;
}

bool _plainName(const QString &s)
{
    static const QRegularExpression pattern(u"^[A-Za-z_][A-Za-z0-9_ $-]*$"_s);
    return pattern.match(s).hasMatch();
}

RestQuery::ColumnRef _columnRef(const TableInfo &table, const QString &spec, const QString &what)
{
    RestQuery::ColumnRef ref;
    const QString text = spec.trimmed();
    qsizetype arrow = text.indexOf(u"->"_s);
    ref.column = _unquote(arrow < 0 ? text : text.left(arrow));
    if (ref.column.isEmpty())
        throw _parseError(what, spec);
    if (!table.column(ref.column))
        throw _unknownColumn(table, ref.column);
    while (arrow >= 0) {
        const bool asText = text.mid(arrow, 3) == u"->>";
        const qsizetype start = arrow + (asText ? 3 : 2);
        const qsizetype next = text.indexOf(u"->"_s, start);
        const QString key = _unquote(text.mid(start, next < 0 ? -1 : next - start));
        if (key.isEmpty())
            throw _parseError(what, spec);
        if (ref.path.size() >= kMaxPathSteps)
            throw _tooLarge(u"JSON path steps"_s, kMaxPathSteps);
        ref.path.append({asText, key});
        arrow = next;
    }
    return ref;
}

// A PostgreSQL array literal of the elements of in.(a,"b,c")
QByteArray _arrayLiteral(const QStringList &items)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        QByteArray e = items.at(i).toUtf8();
        e.replace('\\', "\\\\");
        e.replace('"', "\\\"");
        out += '"' + e + '"';
    }
    return out + '}';
}

// The elements of in.(a,"b,c") as a PostgreSQL array literal.
QByteArray _inList(const QString &value)
{
    QStringList items;
    const QString inner = value.mid(1, value.size() - 2);
    if (!inner.trimmed().isEmpty())
        for (const QString &item : _splitTop(inner))
            items << _unquote(item);
    return _arrayLiteral(items);
}

std::optional<qint64> _count(const QString &name, const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0)
        throw _parseError(name, text);
    return n;
}

// The data fields with an index of their text (033_field_indexes.sql): a filter on one of them gets
// the index's comparison beside it. Our own names: they reach the SQL as literals.
const QStringList &_indexedFields()
{
    static const QStringList fields{u"schoolId"_s, u"studentId"_s, u"sectionId"_s, u"gradeId"_s, u"date"_s};
    return fields;
}

// The indexed text of a stored field, as the index holds it.
QByteArray _indexedText(const QString &field)
{
    Q_ASSERT(_indexedFields().contains(field));
    return "norvo_access.data_text(_t.data, '" + field.toLatin1() + "')";
}

const QSet<QString> &_operators()
{
    static const QSet<QString> ops{u"eq"_s, u"neq"_s, u"gt"_s, u"gte"_s, u"lt"_s, u"lte"_s, u"like"_s,
                                   u"ilike"_s, u"is"_s, u"in"_s, u"cs"_s, u"cd"_s, u"ov"_s};
    return ops;
}

} // namespace

void RestQuery::checkWritable(const TableInfo &table, const QString &name)
{
    const TableInfo::Column *c = table.column(name);
    if (!c || c->generated)
        throw RestError{400, u"PGRST204"_s,
                        u"Could not find the '%1' column of '%2' in the schema cache"_s.arg(name, table.name),
                        QJsonValue::Null, QJsonValue::Null};
}

RestQuery RestQuery::parse(const ApiRequest &request, const TableInfo &table)
{
    RestQuery q;
    q.m_table = &table;
    for (const auto &item : request.query.queryItems(QUrl::FullyEncoded)) {
        const QString key = _decode(item.first);
        const QString value = _decode(item.second);
        if (key == u"select") {
            const QStringList parts = _splitTop(value);
            if (parts.size() > kMaxSelectItems)
                throw _tooLarge(u"select items"_s, kMaxSelectItems);
            q.m_star = false;
            for (const QString &raw : parts) {
                const QString part = raw.trimmed();
                if (part == u"*") {
                    q.m_star = true;
                    continue;
                }
                if (part.isEmpty() || part.contains(u'(') || part.contains(u"::"_s))
                    throw _parseError(u"select parameter"_s, value);
                SelectItem s;
                QString spec = part;
                const qsizetype colon = part.indexOf(u':');
                if (colon > 0) {
                    s.alias = part.left(colon).trimmed();
                    spec = part.mid(colon + 1);
                    if (!_plainName(s.alias))
                        throw _parseError(u"select parameter"_s, value);
                }
                s.ref = _columnRef(table, spec, u"select parameter"_s);
                q.m_select.append(s);
            }
            if (q.m_select.isEmpty())
                q.m_star = true;
        } else if (key == u"order") {
            const QStringList items = _splitTop(value);
            if (q.m_order.size() + items.size() > kMaxOrderItems)
                throw _tooLarge(u"order items"_s, kMaxOrderItems);
            for (const QString &raw : items) {
                QStringList bits = raw.trimmed().split(u'.');
                Order o;
                while (bits.size() > 1) {
                    const QString last = bits.last();
                    if (last == u"asc" || last == u"desc")
                        o.descending = last == u"desc";
                    else if (last == u"nullsfirst")
                        o.nulls = 1;
                    else if (last == u"nullslast")
                        o.nulls = 2;
                    else
                        break;
                    bits.removeLast();
                }
                o.ref = _columnRef(table, bits.join(u'.'), u"order"_s);
                q.m_order.append(o);
            }
        } else if (key == u"limit") {
            q.m_limit = _count(key, value);
        } else if (key == u"offset") {
            q.m_offset = _count(key, value);
        } else if (key == u"on_conflict") {
            for (const QString &c : value.split(u',')) {
                const QString name = _unquote(c);
                if (!table.column(name))
                    throw _unknownColumn(table, name);
                q.m_onConflict << name;
            }
        } else if (key == u"columns") {
            for (const QString &c : _splitTop(value)) {
                const QString name = _unquote(c);
                checkWritable(table, name);
                if (!q.m_columns.contains(name))
                    q.m_columns << name;
            }
        } else if (key == u"apikey") {
            continue;
        } else if (key == u"or" || key == u"and" || key == u"not.or" || key == u"not.and") {
            throw _parseError(u"logic tree"_s, value, u"or/and filters are not served by this backend"_s);
        } else {
            if (q.m_filters.size() >= kMaxFilters)
                throw _tooLarge(u"filters"_s, kMaxFilters);
            Filter f;
            f.ref = _columnRef(table, key, u"filter"_s);
            QString rest = value;
            if (rest.startsWith(u"not.")) {
                f.negate = true;
                rest = rest.mid(4);
            }
            const qsizetype dot = rest.indexOf(u'.');
            f.op = dot < 0 ? rest : rest.left(dot);
            if (dot < 0 || !_operators().contains(f.op))
                throw _parseError(u"filter"_s, value);
            f.value = rest.mid(dot + 1);
            if (f.op == u"is") {
                static const QSet<QString> values{u"null"_s, u"not_null"_s, u"true"_s, u"false"_s, u"unknown"_s};
                f.value = f.value.toLower();
                if (!values.contains(f.value))
                    throw _parseError(u"filter"_s, value);
            } else if (f.op == u"in" && !(f.value.startsWith(u'(') && f.value.endsWith(u')'))) {
                throw _parseError(u"filter"_s, value);
            }
            q.m_filters.append(f);
        }
    }
    return q;
}

QByteArray RestQuery::shownData() const
{
    // Documents go out as the access rules show them to the caller; filters and order see the
    // same, so that a filter cannot probe a field the caller may not read. Only the row policy's
    // rows get here: of a collection no rule shows in part, they are shown as stored.
    return "CASE WHEN norvo_access.read_shapes(_t.collection_path) THEN norvo_access.read_data((SELECT "
           "norvo_access.caller()), _t.collection_path, _t.document_id, _t.data) ELSE _t.data END";
}

QByteArray RestQuery::columnSql(const QString &column) const
{
    if (column == u"data"_s && m_table->name == u"norvo_documents"_s)
        return m_sharedShownData ? QByteArray("_v.data") : shownData();
    return "_t." + SqlBuilder::quoteIdent(column);
}

RestQuery RestQuery::forRead() const
{
    // Only where a filter works it out for every row it looks at anyway: otherwise the select's
    // uses run for the rows of the answer alone.
    RestQuery read = *this;
    const auto ofData = [](const ColumnRef &ref) { return ref.column == u"data"_s; };
    read.m_sharedShownData = m_table->name == u"norvo_documents"_s
                             && std::any_of(m_select.begin(), m_select.end(),
                                            [&](const SelectItem &s) { return ofData(s.ref) && !s.ref.path.isEmpty(); })
                             && std::any_of(m_filters.begin(), m_filters.end(),
                                            [&](const Filter &f) { return ofData(f.ref); });
    return read;
}

QByteArray RestQuery::fromList() const
{
    QByteArray sql = " FROM " + m_table->qualifiedName() + " AS _t";
    // OFFSET 0 keeps the planner from folding the subquery back into each use.
    if (m_sharedShownData)
        sql += " CROSS JOIN LATERAL (SELECT " + shownData() + " AS data OFFSET 0) AS _v";
    return sql;
}

QByteArray RestQuery::expression(SqlBuilder &b, const ColumnRef &ref) const
{
    QByteArray sql = columnSql(ref.column);
    for (const auto &[asText, key] : ref.path) {
        bool isIndex = false;
        key.toInt(&isIndex);
        sql = '(' + sql + (asText ? " ->> " : " -> ") + b.param(key) + (isIndex ? "::int" : "::text") + ')';
    }
    return sql;
}

QByteArray RestQuery::selectList(SqlBuilder &b) const
{
    QByteArrayList items;
    if (m_star)
        for (const TableInfo::Column &c : m_table->columns)
            items << columnSql(c.name) + " AS " + SqlBuilder::quoteIdent(c.name);
    for (const SelectItem &s : m_select)
        items << expression(b, s.ref) + " AS " + SqlBuilder::quoteIdent(s.alias.isEmpty() ? s.ref.outputName() : s.alias);
    return items.join(", ");
}

QByteArray RestQuery::indexedConditions(SqlBuilder &b, const Filter &f) const
{
    if (f.negate || f.ref.column != u"data"_s || m_table->name != u"norvo_documents"_s)
        return {};
    QByteArrayList parts;
    if (f.op == u"cs" && f.ref.path.isEmpty()) {
        // A containment of a text value holds only where the stored field is that text. The value is
        // the database's reading of the filter (of a key named twice, the last), and the comparison
        // holds for any other kind of value; with the value known when the statement is planned, it
        // folds to the plain comparison the index serves.
        const QJsonObject object = QJsonDocument::fromJson(f.value.toUtf8()).object();
        for (const QString &field : _indexedFields())
            if (object.value(field).isString()) {
                const QByteArray key = "'" + field.toLatin1() + "'";
                const QByteArray filter = b.param(f.value) + "::jsonb";
                parts << "(" + _indexedText(field) + " = (" + filter + " ->> " + key + ") OR jsonb_typeof(" + filter
                             + " -> " + key + ") IS DISTINCT FROM 'string')";
            }
    } else if ((f.op == u"eq" || f.op == u"in") && f.ref.path.size() == 1 && f.ref.path.first().first
               && _indexedFields().contains(f.ref.path.first().second)) {
        // The field's text as the caller sees it is the stored one, where shown.
        const QByteArray text = _indexedText(f.ref.path.first().second);
        parts << (f.op == u"eq" ? text + " = " + b.param(f.value) : text + " = ANY(" + b.param(_inList(f.value)) + ")");
    }
    return parts.join(" AND ");
}

QByteArray RestQuery::condition(SqlBuilder &b, const Filter &f) const
{
    const QByteArray indexed = indexedConditions(b, f);
    const QByteArray e = expression(b, f.ref);
    QByteArray c;
    if (f.op == u"is") {
        if (f.value == u"null")
            c = e + " IS NULL";
        else if (f.value == u"not_null")
            c = e + " IS NOT NULL";
        else if (f.value == u"true")
            c = e + " IS TRUE";
        else if (f.value == u"false")
            c = e + " IS FALSE";
        else
            c = e + " IS UNKNOWN";
    } else if (f.op == u"in") {
        c = e + " = ANY(" + b.param(_inList(f.value)) + ")";
    } else {
        QString value = f.value;
        const char *op = "=";
        if (f.op == u"neq") op = "<>";
        else if (f.op == u"gt") op = ">";
        else if (f.op == u"gte") op = ">=";
        else if (f.op == u"lt") op = "<";
        else if (f.op == u"lte") op = "<=";
        else if (f.op == u"cs") op = "@>";
        else if (f.op == u"cd") op = "<@";
        else if (f.op == u"ov") op = "&&";
        else if (f.op == u"like" || f.op == u"ilike") {
            op = f.op == u"like" ? "LIKE" : "ILIKE";
            value.replace(u'*', u'%');
        }
        c = e + ' ' + op + ' ' + b.param(value);
        // The stored column first, so that its index still narrows the rows: what the caller sees
        // is part of what is stored. The leak-free operator lets the index run before the policy.
        if (f.op == u"cs" && f.ref.path.isEmpty() && !f.negate && e != "_t." + SqlBuilder::quoteIdent(f.ref.column))
            c = "_t." + SqlBuilder::quoteIdent(f.ref.column) + " OPERATOR(norvo_access.@>) " + b.param(value)
                + "::jsonb AND " + c;
    }
    if (f.negate)
        return "NOT (" + c + ")";
    return indexed.isEmpty() ? c : indexed + " AND " + c;
}

void RestQuery::appendWhere(SqlBuilder &b) const
{
    if (m_filters.isEmpty())
        return;
    QByteArrayList parts;
    for (const Filter &f : m_filters)
        parts << condition(b, f);
    b << " WHERE " << parts.join(" AND ");
}

void RestQuery::appendOrder(SqlBuilder &b) const
{
    QByteArrayList parts;
    QStringList plainColumns;
    for (const Order &o : m_order) {
        QByteArray p = expression(b, o.ref) + (o.descending ? " DESC" : " ASC");
        if (o.nulls == 1)
            p += " NULLS FIRST";
        else if (o.nulls == 2)
            p += " NULLS LAST";
        parts << p;
        if (o.ref.path.isEmpty())
            plainColumns << o.ref.column;
    }
    for (const QString &pk : m_table->primaryKey)
        if (!plainColumns.contains(pk))
            parts << "_t." + SqlBuilder::quoteIdent(pk) + " ASC";
    if (!parts.isEmpty())
        b << " ORDER BY " << parts.join(", ");
}
