#include "record_text.h"

#include "services/norvo_document_values.h"

using namespace Qt::StringLiterals;

QString RecordText::of(const QVariant &value)
{
    return NorvoDocumentValues::textForm(value);
}

QString RecordText::of(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const QVariant v = record.value(key);
    return v.isNull() ? fallback : of(v);
}

QVariant RecordText::valueOr(const QVariantMap &record, const QString &key, const QVariant &fallback)
{
    const QVariant v = record.value(key);
    return v.isNull() ? fallback : v;
}

QString RecordText::first(const QVariantMap &record, std::initializer_list<QString> keys, const QString &fallback)
{
    for (const QString &key : keys) {
        const QString text = of(record.value(key));
        if (!text.trimmed().isEmpty())
            return text;
    }
    return fallback;
}

bool RecordText::isFalse(const QVariantMap &record, const QString &key)
{
    const QVariant v = record.value(key);
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

QVariantList RecordText::list(const QVariantMap &record, const QString &key)
{
    const QVariant v = record.value(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    if (v.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString &s : v.toStringList())
            out << s;
        return out;
    }
    return {};
}

QStringList RecordText::texts(const QVariantMap &record, const QString &key)
{
    QStringList texts;
    for (const QVariant &element : list(record, key)) {
        const QString text = of(element).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

