#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// How document values are written, compared and read back: shared by the document store, its live
// streams and the document-database classes.
class NorvoDocumentValues
{
public:
    // The text a value compares by: a text itself; an integer in decimal; a floating-point number in
    // its shortest form that reads back the same, with ".0" when it has no fraction; "true"/"false";
    // the empty text for a missing or null value.
    static QString textForm(const QVariant &value);

    // A value as it may go into the document table: JSON values stay, date-times become UTC ISO-8601
    // texts, lists and maps are converted element by element (map keys as texts), anything else
    // becomes its text form.
    static QVariant jsonSafe(const QVariant &value);
    static QVariantMap jsonSafeMap(const QVariantMap &map);

    // A table row as a document map: its data plus "_documentId", "_path", "_createdAt" and
    // "_updatedAt" taken from the row's columns (the empty text for a null column).
    static QVariantMap documentFromRow(const QVariantMap &row);
    // The same from a row nobody else holds: its data map becomes the document without a copy.
    static QVariantMap documentFromRow(QVariantMap &&row);

    // The data fields a read of only some fields keeps: the asked ones, those of equals (which a
    // live list compares) and the soft-delete mark, each once, in that order.
    static QStringList projectedFields(const QStringList &fields, const QVariantMap &equals);
    // The document with only these data fields, a null one left out, and the keys a read adds.
    static QVariantMap projected(const QVariantMap &document, const QStringList &fields);

    // The data holds "_deleted" equal to the boolean true (a text "true" or a 1 does not count).
    static bool isSoftDeleted(const QVariantMap &document);

    // Every entry of equals matches the document by text form; a missing field counts as empty.
    static bool matchesByText(const QVariantMap &document, const QVariantMap &equals);

    static bool isNullValue(const QVariant &value);
    // A map or hash; a list or string list.
    static bool isMap(const QVariant &value);
    static bool isList(const QVariant &value);
    static bool isInteger(const QVariant &value);
    static bool isNumber(const QVariant &value);

private:
    NorvoDocumentValues() = delete;
};
