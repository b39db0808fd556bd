#include "rest_query.h"

#include "backend_error.h"
#include "http_transport.h"
#include "json_codec.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QCoroFuture>

#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QByteArray encode(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// A filter value as the REST dialect compares it: texts as they are, numbers and booleans in JSON.
QString filterText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return NorvoJson::isoUtc(value.toDateTime());
    default:
        return QString::fromUtf8(NorvoJson::serialize(value));
    }
}

QString compactColumns(const QString &columns)
{
    QString out;
    out.reserve(columns.size());
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out += c;
    }
    return out;
}

// "0-999/*" gives 1000, "*/*" 0; -1 when absent or unreadable.
qint64 rowsInRange(const QByteArray &contentRange)
{
    const QByteArray range = contentRange.split('/').value(0).trimmed();
    if (range == "*")
        return 0;
    const qsizetype dash = range.indexOf('-');
    if (dash <= 0)
        return -1;
    bool okFirst = false;
    bool okLast = false;
    const qint64 first = range.left(dash).toLongLong(&okFirst);
    const qint64 last = range.mid(dash + 1).toLongLong(&okLast);
    return okFirst && okLast && last >= first ? last - first + 1 : -1;
}

QVariant parseBody(const HttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return {};
    return NorvoJson::parse(response.body);
}

// One answer of a read, decoded: its rows (at most the kept ones, through the mapper), whether it
// was a list at all, and how many rows it held before the mapper dropped any.
struct DecodedRestPage
{
    QVariantList rows;
    qsizetype received = 0;
    bool isList = false;
    std::exception_ptr error;
};
using DecodedRestPageFuture = QFuture<std::shared_ptr<DecodedRestPage>>;

// keep < 0 keeps every row. Never throws: a failure is kept for whoever collects the page.
DecodedRestPage decodeRestPage(const QByteArray &body, qsizetype keep, const RestQuery::RowMapper &mapper)
{
    DecodedRestPage page;
    try {
        QVariant parsed = body.trimmed().isEmpty() ? QVariant() : NorvoJson::parse(body);
        if (parsed.typeId() != QMetaType::QVariantList)
            return page;
        page.isList = true;
        QVariantList list = parsed.toList();
        parsed = QVariant(); // the list's only owner now: the loop below moves rows out of it
        if (keep >= 0 && list.size() > keep)
            list.resize(keep);
        page.received = list.size();
        if (mapper) {
            QVariantList mapped;
            mapped.reserve(list.size());
            for (QVariant &row : list) {
                QVariantMap map = row.toMap();
                row = QVariant();
                QVariant value = mapper(std::move(map));
                if (value.isValid())
                    mapped.append(std::move(value));
            }
            list = std::move(mapped);
        }
        page.rows = std::move(list);
    } catch (...) {
        page.error = std::current_exception();
    }
    return page;
}

// A few threads of their own: pages of one read decode side by side, and nothing else of the
// program waits behind them.
QThreadPool &restDecodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 4));
        return p;
    }();
    return *pool;
}

DecodedRestPageFuture decodeRestPageLater(QByteArray body, qsizetype keep, RestQuery::RowMapper mapper)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<DecodedRestPage>>>();
    DecodedRestPageFuture future = promise->future();
    promise->start();
    restDecodePool().start([promise, body = std::move(body), keep, mapper = std::move(mapper)] {
        promise->addResult(std::make_shared<DecodedRestPage>(decodeRestPage(body, keep, mapper)));
        promise->finish();
    });
    return future;
}

// The rows of the pages in their order; the first page that failed to decode fails the whole.
QCoro::Task<QVariantList> collectRestPages(QList<DecodedRestPageFuture> pages, qsizetype expectedRows)
{
    QVariantList rows;
    rows.reserve(expectedRows);
    for (DecodedRestPageFuture &future : pages) {
        const std::shared_ptr<DecodedRestPage> page = co_await future;
        future = DecodedRestPageFuture();
        if (page->error)
            std::rethrow_exception(page->error);
        rows.append(std::move(page->rows));
    }
    co_return rows;
}

// The bytes of element `index` of a JSON array, found without decoding the array, and the number of
// its elements; nothing when the text is not an array. Strings are skipped with their escapes, so
// brackets inside them do not count.
std::optional<QByteArray> arrayElement(const QByteArray &json, qsizetype index, qsizetype *count)
{
    const char *p = json.constData();
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n && std::isspace(static_cast<unsigned char>(p[i])))
        ++i;
    if (i >= n || p[i] != '[')
        return std::nullopt;
    ++i;
    int depth = 0;
    qsizetype elements = 0;
    qsizetype start = -1;
    std::optional<QByteArray> found;
    bool inElement = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '"') {
            if (!inElement) {
                inElement = true;
                start = i;
            }
            // To the closing quote: the next quote not escaped by an odd run of backslashes.
            for (;;) {
                const void *quote = std::memchr(p + i + 1, '"', size_t(n - i - 1));
                if (!quote) {
                    i = n;
                    break;
                }
                i = static_cast<const char *>(quote) - p;
                qsizetype slashes = 0;
                while (p[i - 1 - slashes] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
            }
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (depth == 0 && (c == ',' || c == ']')) {
            if (inElement) {
                if (elements == index)
                    found = json.mid(start, i - start);
                ++elements;
                inElement = false;
            }
            if (c == ']')
                break;
            continue;
        }
        if (!inElement) {
            inElement = true;
            start = i;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
    }
    *count = elements;
    return found;
}

} // namespace

RestQuery::RestQuery(HttpTransport *transport, QString table, QString uniqueKey)
    : m_transport(transport), m_table(std::move(table)), m_uniqueKey(std::move(uniqueKey))
{
}

RestQuery &RestQuery::select(const QString &columns)
{
    m_columns = compactColumns(columns);
    if (m_columns.isEmpty())
        m_columns = u"*"_s;
    return *this;
}

RestQuery &RestQuery::eq(const QString &column, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        m_conditions.append({column, "is.null"});
    else
        m_conditions.append({column, "eq." + encode(filterText(value))});
    return *this;
}

RestQuery &RestQuery::contains(const QString &column, const QVariant &json)
{
    m_conditions.append({column, "cs." + encode(QString::fromUtf8(NorvoJson::serialize(json)))});
    return *this;
}

namespace {

// A value of an in.(...) list, quoted as the dialect quotes: inside double quotes, a backslash
// before each quote and backslash.
QString quotedInValue(QString value)
{
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u'"', u"\\\""_s);
    return u'"' + value + u'"';
}

} // namespace

RestQuery &RestQuery::in(const QString &column, const QStringList &values)
{
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString &value : values)
        quoted << quotedInValue(value);
    m_conditions.append({column, "in." + encode(u'(' + quoted.join(u',') + u')')});
    return *this;
}

QList<QStringList> RestQuery::inChunks(const QStringList &values, qsizetype maxBytes)
{
    QList<QStringList> chunks;
    QStringList current;
    qsizetype used = 0;
    for (const QString &value : values) {
        // The value quoted and encoded, and its comma.
        const qsizetype size = encode(quotedInValue(value)).size() + 3;
        if (!current.isEmpty() && used + size > maxBytes) {
            chunks << current;
            current.clear();
            used = 0;
        }
        current << value;
        used += size;
    }
    if (!current.isEmpty())
        chunks << current;
    return chunks;
}

RestQuery &RestQuery::order(const QString &column, bool ascending)
{
    m_order.append({column, ascending});
    return *this;
}

RestQuery &RestQuery::limit(qint64 rows)
{
    m_limit = rows;
    return *this;
}

RestQuery &RestQuery::mapRows(RowMapper mapper)
{
    m_mapper = std::move(mapper);
    return *this;
}

QByteArray RestQuery::filterQuery() const
{
    QByteArray q;
    for (const Condition &c : m_conditions) {
        if (!q.isEmpty())
            q += '&';
        q += encode(c.column) + '=' + c.expression;
    }
    return q;
}

QByteArray RestQuery::orderQuery(bool forPaging) const
{
    QStringList terms;
    QSet<QString> named;
    for (const auto &[column, ascending] : m_order) {
        terms << column + (ascending ? u".asc"_s : u".desc"_s);
        named.insert(column);
    }
    if (forPaging && !m_uniqueKey.isEmpty() && !named.contains(m_uniqueKey))
        terms << m_uniqueKey + u".asc"_s;
    if (terms.isEmpty())
        return {};
    return "order=" + QUrl::toPercentEncoding(terms.join(u','), ",");
}

QCoro::Task<QVariantList> RestQuery::get() const
{
    return runGet(*this);
}

QCoro::Task<qint64> RestQuery::count() const
{
    return runCount(*this);
}

QCoro::Task<QVariantList> RestQuery::upsert(QVariant rows, QString onConflict, bool returnRows) const
{
    return runUpsert(*this, std::move(rows), std::move(onConflict), returnRows);
}

QCoro::Task<QVariantList> RestQuery::remove(bool returnRows) const
{
    return runRemove(*this, returnRows);
}

bool RestQuery::selectsUniqueKey() const
{
    if (m_uniqueKey.isEmpty())
        return false;
    if (m_columns == u"*"_s)
        return true;
    // Top-level names only: a column inside an embedding or a cast does not count.
    int depth = 0;
    QString item;
    for (const QChar c : m_columns + u',') {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            if (item == m_uniqueKey || item == u'"' + m_uniqueKey + u'"')
                return true;
            item.clear();
        } else {
            item += c;
        }
    }
    return false;
}

QCoro::Task<QVariantList> RestQuery::runGet(RestQuery query)
{
    QVariantList rows;
    if (query.m_limit == 0)
        co_return rows;
    // One request when the caller's limit fits in an answer; otherwise pages.
    const bool paged = query.m_limit < 0 || query.m_limit > kPageRows;
    const bool keyset = paged && query.selectsUniqueKey()
        && (query.m_order.isEmpty()
            || (query.m_order.size() == 1 && query.m_order.first().first == query.m_uniqueKey
                && query.m_order.first().second));
    if (keyset)
        co_return co_await runKeysetGet(std::move(query));

    QByteArray base = "select=" + QUrl::toPercentEncoding(query.m_columns, ",*()");
    if (const QByteArray filters = query.filterQuery(); !filters.isEmpty())
        base += '&' + filters;
    if (const QByteArray order = query.orderQuery(paged); !order.isEmpty())
        base += '&' + order;
    const QString path = u"/rest/v1/"_s + QString::fromLatin1(encode(query.m_table));
    auto pageSize = [&](qint64 offset) {
        return query.m_limit < 0 ? kPageRows : qMin(kPageRows, query.m_limit - offset);
    };
    auto fetch = [&](qint64 offset) {
        if (!query.m_transport)
            throw HttpTransport::networkFailure();
        HttpRequest request;
        request.path = path;
        request.query = base + "&limit=" + QByteArray::number(pageSize(offset));
        if (offset > 0)
            request.query += "&offset=" + QByteArray::number(offset);
        return query.m_transport->send(std::move(request));
    };

    qint64 offset = 0;
    QCoro::Task<HttpResponse> pending = fetch(offset);
    for (;;) {
        const qint64 want = pageSize(offset);
        const HttpResponse response = co_await std::move(pending);
        if (!response.ok())
            throw response.toError();
        // The row range of the answer tells a full page before it is decoded: the next page is
        // asked for at once and travels while this one is decoded.
        const qint64 announced = rowsInRange(response.header("content-range"));
        const bool prefetched = paged && announced == want && (query.m_limit < 0 || offset + want < query.m_limit);
        if (prefetched)
            pending = fetch(offset + want);

        DecodedRestPage page = decodeRestPage(response.body, -1, query.m_mapper);
        if (page.error)
            std::rethrow_exception(page.error);
        if (!page.isList)
            co_return rows;
        rows.append(std::move(page.rows));
        offset += page.received;
        if (!paged || page.received < want || (query.m_limit >= 0 && offset >= query.m_limit))
            co_return rows;
        if (!prefetched || page.received != announced)
            pending = fetch(offset);
    }
}

// Pages in the unique key's order, each starting after the last key kept from the one before: the
// server walks its index from there instead of counting past the rows already read, and rows added
// or removed meanwhile neither repeat nor hide others. Each page asks for one row more than it keeps,
// so that a page that ends the rows says so itself and no empty page is asked for; the extra row
// opens the next page. The next page is asked for as soon as the last kept key is found in the
// answer's text; the pages between the first and the last are decoded on worker threads meanwhile,
// and the pages are put together in their order at the end.
QCoro::Task<QVariantList> RestQuery::runKeysetGet(RestQuery query)
{
    QByteArray base = "select=" + QUrl::toPercentEncoding(query.m_columns, ",*()");
    if (const QByteArray filters = query.filterQuery(); !filters.isEmpty())
        base += '&' + filters;
    base += "&order=" + encode(query.m_uniqueKey + u".asc"_s);
    const QString path = u"/rest/v1/"_s + QString::fromLatin1(encode(query.m_table));

    // Rows to keep from a page that starts with `have` rows read.
    auto keepFrom = [&](qint64 have) {
        return query.m_limit < 0 ? kPageRows - 1 : qMin(kPageRows - 1, query.m_limit - have);
    };
    auto fetch = [&](qint64 keep, const std::optional<QString> &after) {
        if (!query.m_transport)
            throw HttpTransport::networkFailure();
        HttpRequest request;
        request.path = path;
        request.query = base + "&limit=" + QByteArray::number(keep + 1);
        if (after)
            request.query += '&' + encode(query.m_uniqueKey) + "=gt." + encode(*after);
        return query.m_transport->send(std::move(request));
    };

    QVariantList first;
    QList<DecodedRestPageFuture> decoding;
    qint64 read = 0; // rows kept from the pages before this one
    qint64 keep = keepFrom(0);
    QCoro::Task<HttpResponse> pending = fetch(keep, std::nullopt);
    for (;;) {
        HttpResponse response;
        std::exception_ptr failure;
        try {
            response = co_await std::move(pending);
            if (!response.ok())
                throw response.toError();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // An earlier page that does not decode fails the read first, as in page order.
            co_await collectRestPages(std::move(decoding), 0);
            std::rethrow_exception(failure);
        }
        // A page holding its extra row has a next one, which starts after the last row kept.
        qsizetype count = 0;
        const std::optional<QByteArray> lastKept = arrayElement(response.body, keep - 1, &count);
        bool more = count > keep;
        qint64 nextKeep = 0;
        if (more) {
            const QString after = lastKept ? QJsonDocument::fromJson(*lastKept).object().value(query.m_uniqueKey).toVariant().toString()
                                           : QString();
            nextKeep = keepFrom(read + keep);
            if (after.isEmpty() || nextKeep <= 0)
                more = false;
            else
                pending = fetch(nextKeep, after);
        }
        if (more && read > 0) {
            decoding.append(decodeRestPageLater(std::move(response.body), keep, query.m_mapper));
            read += keep;
            keep = nextKeep;
            continue;
        }
        // The first page, and the last, are decoded here: the first while the second travels, so
        // that a read of two pages waits for no other thread.
        DecodedRestPage page = decodeRestPage(response.body, keep, query.m_mapper);
        if (more) {
            if (page.error)
                std::rethrow_exception(page.error);
            first = std::move(page.rows);
            read += keep;
            keep = nextKeep;
            continue;
        }
        QVariantList rows = std::move(first);
        rows.reserve(read + page.received);
        rows.append(co_await collectRestPages(std::move(decoding), 0));
        if (page.error)
            std::rethrow_exception(page.error);
        if (page.isList)
            rows.append(std::move(page.rows));
        co_return rows;
    }
}

QCoro::Task<qint64> RestQuery::runCount(RestQuery query)
{
    if (!query.m_transport)
        throw HttpTransport::networkFailure();
    HttpRequest request;
    request.path = u"/rest/v1/"_s + QString::fromLatin1(encode(query.m_table));
    // One row at most travels: the total comes in the row range ("0-0/N", "*/0").
    request.query = "select=" + encode(query.m_uniqueKey.isEmpty() ? u"*"_s : query.m_uniqueKey) + "&limit=1";
    if (const QByteArray filters = query.filterQuery(); !filters.isEmpty())
        request.query += '&' + filters;
    request.headers = {{"Prefer", "count=exact"}};
    const HttpResponse response = co_await query.m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    bool ok = false;
    const qint64 total = response.header("content-range").split('/').value(1).trimmed().toLongLong(&ok);
    if (!ok)
        throw NorvoBackendError(response.status, u"The answer gave no row count"_s, u"invalid_response"_s);
    co_return total;
}

QCoro::Task<QVariantList> RestQuery::runUpsert(RestQuery query, QVariant rows, QString onConflict, bool returnRows)
{
    QByteArray q;
    if (!onConflict.isEmpty())
        q = "on_conflict=" + encode(onConflict);
    if (rows.typeId() == QMetaType::QVariantList) {
        const QVariantList list = rows.toList();
        if (list.isEmpty())
            co_return QVariantList();
        // Rows of an array may name different keys: the union, so that a missing one takes its default.
        QStringList columns;
        QSet<QString> seen;
        for (const QVariant &row : list)
            for (const QString &key : row.toMap().keys())
                if (!seen.contains(key)) {
                    seen.insert(key);
                    columns << u'"' + key + u'"';
                }
        if (!q.isEmpty())
            q += '&';
        q += "columns=" + QUrl::toPercentEncoding(columns.join(u','), ",");
    } else if (rows.typeId() != QMetaType::QVariantMap) {
        throw NorvoBackendError(0, u"An upsert needs a row or a list of rows"_s, u"invalid_request"_s);
    }
    if (!query.m_transport)
        throw HttpTransport::networkFailure();
    HttpRequest request;
    request.method = "POST";
    request.path = u"/rest/v1/"_s + QString::fromLatin1(encode(query.m_table));
    request.query = q;
    request.body = NorvoJson::serialize(rows);
    request.headers = {{"Prefer", returnRows ? "resolution=merge-duplicates,return=representation"
                                             : "resolution=merge-duplicates,return=minimal"}};
    const HttpResponse response = co_await query.m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    if (!returnRows)
        co_return QVariantList();
    co_return parseBody(response).toList();
}

QCoro::Task<QVariantList> RestQuery::runRemove(RestQuery query, bool returnRows)
{
    // A delete without a filter would empty the table.
    if (query.m_conditions.isEmpty())
        throw NorvoBackendError(0, u"A delete needs at least one filter"_s, u"invalid_request"_s);
    if (!query.m_transport)
        throw HttpTransport::networkFailure();
    HttpRequest request;
    request.method = "DELETE";
    request.path = u"/rest/v1/"_s + QString::fromLatin1(encode(query.m_table));
    request.query = query.filterQuery();
    request.headers = {{"Prefer", returnRows ? "return=representation" : "return=minimal"}};
    const HttpResponse response = co_await query.m_transport->send(std::move(request));
    if (!response.ok())
        throw response.toError();
    if (!returnRows)
        co_return QVariantList();
    co_return parseBody(response).toList();
}
