#include "services/norvo_document_values.h"

#include "backend/json_codec.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString doubleText(double d)
{
    if (std::isnan(d))
        return u"NaN"_s;
    if (std::isinf(d))
        return d > 0 ? u"Infinity"_s : u"-Infinity"_s;
    const double magnitude = std::fabs(d);
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21))
        return QString::number(d, 'e', QLocale::FloatingPointShortest);
    if (d == std::trunc(d))
        return QString::number(d, 'f', 0) + u".0"_s;
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

QVariantMap mapOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    QVariantMap map;
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
    }
    return map;
}


} // namespace

bool NorvoDocumentValues::isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

bool NorvoDocumentValues::isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool NorvoDocumentValues::isNumber(const QVariant &value)
{
    return isInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QString NorvoDocumentValues::textForm(const QVariant &value)
{
    if (isNullValue(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    case QMetaType::QDateTime:
        return NorvoJson::isoUtc(value.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        break;
    }
    if (isInteger(value))
        return value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong
                   ? QString::number(value.toULongLong())
                   : QString::number(value.toLongLong());
    if (NorvoDocumentValues::isList(value)) {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts << textForm(element);
        return u'[' + parts.join(u", "_s) + u']';
    }
    if (NorvoDocumentValues::isMap(value)) {
        QStringList parts;
        const QVariantMap map = mapOf(value);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            parts << it.key() + u": "_s + textForm(it.value());
        return u'{' + parts.join(u", "_s) + u'}';
    }
    return value.toString();
}

QVariant NorvoDocumentValues::jsonSafe(const QVariant &value)
{
    if (isNullValue(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::LongLong:
        return value;
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return NorvoJson::isoUtc(value.toDateTime());
    default:
        break;
    }
    if (isInteger(value)) {
        if ((value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
            && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return double(value.toULongLong());
        return value.toLongLong();
    }
    if (NorvoDocumentValues::isList(value)) {
        QVariantList out;
        const QVariantList list = value.toList();
        out.reserve(list.size());
        for (const QVariant &element : list)
            out.append(jsonSafe(element));
        return out;
    }
    if (NorvoDocumentValues::isMap(value))
        return jsonSafeMap(mapOf(value));
    return textForm(value);
}

QVariantMap NorvoDocumentValues::jsonSafeMap(const QVariantMap &map)
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(it.key(), jsonSafe(it.value()));
    return out;
}

QVariantMap NorvoDocumentValues::documentFromRow(const QVariantMap &row)
{
    QVariantMap document = mapOf(row.value(u"data"_s));
    document.insert(u"_documentId"_s, textForm(row.value(u"document_id"_s)));
    document.insert(u"_path"_s, textForm(row.value(u"path"_s)));
    document.insert(u"_createdAt"_s, textForm(row.value(u"created_at"_s)));
    document.insert(u"_updatedAt"_s, textForm(row.value(u"updated_at"_s)));
    return document;
}

QVariantMap NorvoDocumentValues::documentFromRow(QVariantMap &&row)
{
    QVariantMap document;
    {
        // Taken out, so that the document is the map's only holder and gains its keys in place.
        QVariant data = row.take(u"data"_s);
        document = mapOf(data);
    }
    document.insert(u"_documentId"_s, textForm(row.value(u"document_id"_s)));
    document.insert(u"_path"_s, textForm(row.value(u"path"_s)));
    document.insert(u"_createdAt"_s, textForm(row.value(u"created_at"_s)));
    document.insert(u"_updatedAt"_s, textForm(row.value(u"updated_at"_s)));
    return document;
}

QStringList NorvoDocumentValues::projectedFields(const QStringList &fields, const QVariantMap &equals)
{
    QStringList out = fields;
    out.append(equals.keys());
    out.append(u"_deleted"_s);
    out.removeDuplicates();
    return out;
}

QVariantMap NorvoDocumentValues::projected(const QVariantMap &document, const QStringList &fields)
{
    QVariantMap out;
    for (const QString &key : {u"_documentId"_s, u"_path"_s, u"_createdAt"_s, u"_updatedAt"_s})
        out.insert(key, document.value(key));
    for (const QString &field : fields) {
        const auto it = document.constFind(field);
        if (it != document.constEnd() && !isNullValue(*it))
            out.insert(field, *it);
    }
    return out;
}

bool NorvoDocumentValues::isSoftDeleted(const QVariantMap &document)
{
    const QVariant flag = document.value(u"_deleted"_s);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

bool NorvoDocumentValues::matchesByText(const QVariantMap &document, const QVariantMap &equals)
{
    for (auto it = equals.constBegin(); it != equals.constEnd(); ++it)
        if (textForm(document.value(it.key())) != textForm(it.value()))
            return false;
    return true;
}

bool NorvoDocumentValues::isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

bool NorvoDocumentValues::isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}
