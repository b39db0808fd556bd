#include "services/firestore/firestore_values.h"

#include "services/firestore/blob.h"
#include "services/firestore/field_value.h"
#include "services/firestore/timestamp.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"

#include "backend/json_codec.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {


QVariantMap asMap(const QVariant &v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    QVariantMap out;
    const QVariantHash hash = v.toHash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QVariant withPath(QVariantMap map, const QStringList &parts, qsizetype at, const QVariant &value)
{
    const QString &part = parts.at(at);
    if (at == parts.size() - 1) {
        map.insert(part, value);
        return map;
    }
    const QVariant child = map.value(part);
    map.insert(part, withPath(NorvoDocumentValues::isMap(child) ? asMap(child) : QVariantMap(), parts, at + 1, value));
    return map;
}

QByteArray elementKey(const QVariant &v)
{
    return NorvoJson::serialize(NorvoDocumentValues::jsonSafe(v));
}

QVariant incremented(const QVariant &stored, const QVariant &by)
{
    if (!NorvoDocumentValues::isNumber(stored))
        return by;
    if (NorvoDocumentValues::isInteger(stored) && NorvoDocumentValues::isInteger(by))
        return stored.toLongLong() + by.toLongLong();
    return stored.toDouble() + by.toDouble();
}

QVariantList unionOf(const QVariant &stored, const QVariantList &elements)
{
    QVariantList out = NorvoDocumentValues::isList(stored) ? stored.toList() : QVariantList();
    QSet<QByteArray> present;
    for (const QVariant &e : std::as_const(out))
        present.insert(elementKey(e));
    for (const QVariant &e : elements) {
        const QVariant value = FirestoreValues::storable(e);
        const QByteArray key = elementKey(value);
        if (present.contains(key))
            continue;
        present.insert(key);
        out.append(value);
    }
    return out;
}

QVariantList withoutAll(const QVariant &stored, const QVariantList &elements)
{
    QSet<QByteArray> unwanted;
    for (const QVariant &e : elements)
        unwanted.insert(elementKey(FirestoreValues::storable(e)));
    QVariantList out;
    for (const QVariant &e : NorvoDocumentValues::isList(stored) ? stored.toList() : QVariantList())
        if (!unwanted.contains(elementKey(e)))
            out.append(e);
    return out;
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    if (NorvoDocumentValues::isInteger(a) && NorvoDocumentValues::isInteger(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.toDouble(), y = b.toDouble();
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    // NaN sorts after every number and equal to itself.
    const bool nx = std::isnan(x), ny = std::isnan(y);
    return nx == ny ? 0 : nx ? 1 : -1;
}

} // namespace

QVariantMap FirestoreValues::display(const QVariantMap &document)
{
    QVariantMap out;
    for (auto it = document.constBegin(); it != document.constEnd(); ++it)
        out.insert(it.key(), display(it.key(), it.value()));
    return out;
}

QVariant FirestoreValues::display(const QString &key, const QVariant &value)
{
    if (NorvoDocumentValues::isMap(value))
        return display(asMap(value));
    if (NorvoDocumentValues::isList(value)) {
        const QVariantList list = value.toList();
        if (key == u"bytes"_s
            && std::all_of(list.begin(), list.end(), [](const QVariant &e) { return NorvoDocumentValues::isNumber(e); })) {
            QList<qint64> bytes;
            bytes.reserve(list.size());
            for (const QVariant &e : list)
                bytes.append(NorvoDocumentValues::isInteger(e) ? e.toLongLong() : qint64(std::trunc(e.toDouble())));
            return QVariant::fromValue(Blob(std::move(bytes)));
        }
        QVariantList out;
        out.reserve(list.size());
        for (const QVariant &e : list)
            out.append(display(key, e));
        return out;
    }
    if (value.typeId() == QMetaType::QString && key.endsWith(u"at"_s, Qt::CaseInsensitive)) {
        if (const auto time = Timestamp::parse(value.toString()))
            return QVariant::fromValue(*time);
    }
    return value;
}

QVariant FirestoreValues::storable(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<Timestamp>())
        return value.value<Timestamp>().toIsoUtc();
    if (value.typeId() == qMetaTypeId<Blob>()) {
        const Blob blob = value.value<Blob>();
        QVariantList out;
        for (qint64 b : blob.bytes())
            out.append(b);
        return out;
    }
    if (NorvoDocumentValues::isMap(value)) {
        QVariantMap out;
        const QVariantMap map = asMap(value);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            out.insert(it.key(), storable(it.value()));
        return out;
    }
    if (NorvoDocumentValues::isList(value)) {
        QVariantList out;
        for (const QVariant &e : value.toList())
            out.append(storable(e));
        return out;
    }
    return value;
}

QVariantMap FirestoreValues::resolveWrite(QVariantMap base, const QVariantMap &data)
{
    base.remove(u"_documentId"_s);
    base.remove(u"_path"_s);
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QString &key = it.key();
        if (it.value().typeId() == qMetaTypeId<FieldValue>()) {
            const FieldValue marker = it.value().value<FieldValue>();
            switch (marker.kind()) {
            case FieldValue::Kind::Delete:
                base.remove(key);
                break;
            case FieldValue::Kind::ServerTimestamp:
                base.insert(key, NorvoClock::isoNow());
                break;
            case FieldValue::Kind::Increment:
                base.insert(key, incremented(base.value(key), marker.operand()));
                break;
            case FieldValue::Kind::ArrayUnion:
                base.insert(key, unionOf(base.value(key), marker.operand().toList()));
                break;
            case FieldValue::Kind::ArrayRemove:
                base.insert(key, withoutAll(base.value(key), marker.operand().toList()));
                break;
            case FieldValue::Kind::None:
                break;
            }
            continue;
        }
        const QVariant value = storable(it.value());
        if (key.contains(u'.'))
            base = withPath(std::move(base), key.split(u'.'), 0, value).toMap();
        else
            base.insert(key, value);
    }
    return base;
}

FirestoreValues::OrderKey FirestoreValues::orderKey(const QVariant &value)
{
    OrderKey key;
    key.value = value;
    key.text = NorvoDocumentValues::textForm(value);
    if (value.typeId() == QMetaType::QString)
        key.time = Timestamp::parse(key.text);
    return key;
}

int FirestoreValues::compareKeys(const OrderKey &a, const OrderKey &b)
{
    if (a.time && b.time)
        return a.time->compareTo(*b.time);
    if (NorvoDocumentValues::isNumber(a.value) && NorvoDocumentValues::isNumber(b.value))
        return compareNumbers(a.value, b.value);
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int FirestoreValues::compareStored(const QVariant &a, const QVariant &b)
{
    return compareKeys(orderKey(a), orderKey(b));
}
