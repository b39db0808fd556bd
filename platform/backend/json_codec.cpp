#include "json_codec.h"

#include "backend_error.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Deep enough for any record we keep; shallow enough that hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 256;

class Parser
{
public:
    Parser(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    QVariant document()
    {
        skipSpace();
        QVariant v = value(0);
        skipSpace();
        if (m_p != m_end)
            fail("trailing characters");
        return v;
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw NorvoBackendError(0, u"Invalid JSON: "_s + QLatin1StringView(what), u"invalid_json"_s);
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word, qsizetype size)
    {
        if (m_end - m_p < size || std::memcmp(m_p, word, size) != 0)
            return false;
        m_p += size;
        return true;
    }

    QVariant value(int depth)
    {
        if (depth > kMaxDepth)
            fail("nested too deeply");
        if (m_p == m_end)
            fail("unexpected end");
        switch (*m_p) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': return string();
        case 't': if (literal("true", 4)) return true; break;
        case 'f': if (literal("false", 5)) return false; break;
        case 'n': if (literal("null", 4)) return QVariant(); break;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return number();
        }
        fail("unexpected character");
    }

    QVariant object(int depth)
    {
        ++m_p;
        // Filled as a std::map and handed to QVariantMap whole: no sharing checks per key.
        std::map<QString, QVariant> map;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return QVariantMap(std::move(map));
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail("expected a key");
            QString key = string();
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':'");
            ++m_p;
            skipSpace();
            map.insert_or_assign(std::move(key), value(depth + 1));
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                return QVariantMap(std::move(map));
            }
            fail("expected ',' or '}'");
        }
    }

    QVariant array(int depth)
    {
        ++m_p;
        QVariantList list;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return list;
        }
        for (;;) {
            skipSpace();
            list.append(value(depth + 1));
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return list;
            }
            fail("expected ',' or ']'");
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    char16_t hex4()
    {
        if (m_end - m_p < 4)
            fail("short \\u escape");
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0)
                fail("bad \\u escape");
            v = v * 16 + d;
        }
        m_p += 4;
        return char16_t(v);
    }

    QString string()
    {
        ++m_p; // opening quote
        const char *start = m_p;
        // Fast path: no escapes.
        while (m_p != m_end && *m_p != '"' && *m_p != '\\') {
            if (static_cast<unsigned char>(*m_p) < 0x20)
                fail("control character in string");
            ++m_p;
        }
        if (m_p == m_end)
            fail("unterminated string");
        if (*m_p == '"') {
            const QByteArrayView raw(start, m_p - start);
            ++m_p;
            // Rows repeat their keys and many short values: one shared QString each.
            if (raw.size() <= kInternMax) {
                auto it = m_interned.constFind(raw);
                if (it != m_interned.constEnd())
                    return it.value();
                QString s = QString::fromUtf8(raw);
                if (m_interned.size() < kInternEntries)
                    m_interned.insert(raw, s);
                return s;
            }
            return QString::fromUtf8(raw);
        }
        QString out = QString::fromUtf8(start, m_p - start);
        QByteArray run;
        auto flush = [&] {
            if (!run.isEmpty()) {
                out += QString::fromUtf8(run);
                run.clear();
            }
        };
        while (m_p != m_end && *m_p != '"') {
            const char c = *m_p;
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in string");
            if (c != '\\') {
                run.append(c);
                ++m_p;
                continue;
            }
            ++m_p;
            if (m_p == m_end)
                fail("unterminated escape");
            const char e = *m_p++;
            switch (e) {
            case '"': run.append('"'); break;
            case '\\': run.append('\\'); break;
            case '/': run.append('/'); break;
            case 'b': run.append('\b'); break;
            case 'f': run.append('\f'); break;
            case 'n': run.append('\n'); break;
            case 'r': run.append('\r'); break;
            case 't': run.append('\t'); break;
            case 'u': {
                flush();
                const char16_t unit = hex4();
                out += QChar(unit);
                break;
            }
            default:
                fail("bad escape");
            }
        }
        if (m_p == m_end)
            fail("unterminated string");
        ++m_p;
        flush();
        return out;
    }

    QVariant number()
    {
        const char *start = m_p;
        bool integral = true;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
            fail("bad number");
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
                fail("bad number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !(*m_p >= '0' && *m_p <= '9'))
                fail("bad number");
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        }
        if (integral) {
            qint64 n = 0;
            const auto r = std::from_chars(start, m_p, n);
            if (r.ec == std::errc() && r.ptr == m_p)
                return QVariant::fromValue(n);
            // Too large for 64 bits: keep it as a double rather than fail.
        }
        double d = 0;
        const auto r = std::from_chars(start, m_p, d);
        if (r.ptr != m_p)
            fail("bad number");
        return d;
    }

    static constexpr qsizetype kInternMax = 48;
    static constexpr qsizetype kInternEntries = 4096;

    const char *m_p;
    const char *m_end;
    QHash<QByteArrayView, QString> m_interned; // views into the input, which outlives the parser
};

void writeString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    const char *run = p;
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    out.append(run, p - run);
    out.append('"');
}

void writeDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) { // JSON has no NaN or infinity
        out.append("null");
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr - buf);
    // A double with no fraction keeps a ".0" so that it reads back as a double.
    if (std::find_if(buf, r.ptr, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == r.ptr)
        out.append(".0");
}

void write(QByteArray &out, const QVariant &value, int depth);

void writeMap(QByteArray &out, const QVariantMap &map, int depth)
{
    out.append('{');
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        writeString(out, it.key());
        out.append(':');
        write(out, it.value(), depth + 1);
    }
    out.append('}');
}

void write(QByteArray &out, const QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        throw NorvoBackendError(0, u"Value nested too deeply for JSON"_s, u"invalid_json"_s);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out.append("null");
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        out.append(QByteArray::number(value.toLongLong()));
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        out.append(QByteArray::number(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writeDouble(out, value.toDouble());
        return;
    case QMetaType::QString:
        writeString(out, value.toString());
        return;
    case QMetaType::QByteArray:
        writeString(out, QString::fromUtf8(value.toByteArray()));
        return;
    case QMetaType::QDateTime:
        writeString(out, NorvoJson::isoUtc(value.toDateTime()));
        return;
    case QMetaType::QVariantMap:
        writeMap(out, value.toMap(), depth);
        return;
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        writeMap(out, map, depth);
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out.append(',');
            write(out, list.at(i), depth + 1);
        }
        out.append(']');
        return;
    }
    case QMetaType::QJsonValue:
        write(out, value.value<QJsonValue>().toVariant(), depth + 1);
        return;
    case QMetaType::QJsonObject:
        write(out, value.toJsonObject().toVariantMap(), depth + 1);
        return;
    case QMetaType::QJsonArray:
        write(out, value.toJsonArray().toVariantList(), depth + 1);
        return;
    case QMetaType::QJsonDocument:
        write(out, value.toJsonDocument().toVariant(), depth + 1);
        return;
    default:
        break;
    }
    // Anything else: its text form.
    writeString(out, value.toString());
}

} // namespace

namespace NorvoJson {

QVariant parse(const QByteArray &json)
{
    Parser parser(json.constData(), json.constData() + json.size());
    return parser.document();
}

QByteArray serialize(const QVariant &value)
{
    QByteArray out;
    out.reserve(256);
    write(out, value, 0);
    return out;
}

QString isoUtc(const QDateTime &time, int microseconds)
{
    const QDateTime utc = time.toUTC();
    QString text = utc.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    const int micro = qBound(0, microseconds, 999);
    if (micro != 0)
        text += u"%1"_s.arg(micro, 3, 10, QLatin1Char('0'));
    text += u'Z';
    return text;
}

} // namespace NorvoJson
