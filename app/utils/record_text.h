#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>

// Lenient reading of record fields: a missing field is the empty text, false or the empty list as
// its type asks, and text fields are the text form of whatever is stored.
class RecordText
{
public:
    // The document store's text form (NorvoDocumentValues::textForm).
    static QString of(const QVariant &value);
    static QString of(const QVariantMap &record, const QString &key) { return of(record.value(key)); }
    // The text form, or the fallback when the field is missing or null.
    static QString of(const QVariantMap &record, const QString &key, const QString &fallback);
    // The record's document id ("_documentId").
    static QString documentId(const QVariantMap &record) { return of(record, QStringLiteral("_documentId")); }

    // The stored value, or the fallback when the field is missing or null.
    static QVariant valueOr(const QVariantMap &record, const QString &key, const QVariant &fallback);

    // The text of the first key whose value is not blank, else the fallback.
    static QString first(const QVariantMap &record, std::initializer_list<QString> keys, const QString &fallback = {});

    // True only when the field holds the boolean false (isActive: missing or anything else is true).
    static bool isFalse(const QVariantMap &record, const QString &key);

    // The field as a list when it is one, else the empty list.
    static QVariantList list(const QVariantMap &record, const QString &key);
    // A list field read as texts: each element's text trimmed, blanks dropped, in list order;
    // anything but a list gives none.
    static QStringList texts(const QVariantMap &record, const QString &key);

private:
    RecordText() = delete;
};
