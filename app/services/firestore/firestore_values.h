#pragma once

#include "services/firestore/timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The value rules of the document-database classes: how stored maps are shown to readers, how
// written data is resolved and made storable, and how the order field compares.
class FirestoreValues
{
public:
    // A stored document map as readers get it: nested maps with text keys; a list of numbers under
    // the key "bytes" becomes a Blob; a text under a key ending in "at" (any case) that parses as an
    // ISO date becomes a Timestamp; everything else stays.
    static QVariantMap display(const QVariantMap &document);
    static QVariant display(const QString &key, const QVariant &value);

    // A written value as the store takes it: a Timestamp becomes its UTC ISO-8601 text, a Blob its list
    // of integers, maps and lists element by element; everything else stays.
    static QVariant storable(const QVariant &value);

    // The data of a write applied to base (without its "_documentId" and "_path") in key order:
    // write markers resolved (keys taken literally), other values made storable and stored, a dotted
    // key as a path of nested maps.
    static QVariantMap resolveWrite(QVariantMap base, const QVariantMap &data);

    // Compares two stored values of an order field: two ISO date texts by instant, two numbers by
    // value, anything else by text form in UTF-16 code units (a missing value is the empty text).
    static int compareStored(const QVariant &a, const QVariant &b);

    // A value ready for many comparisons (its date parsed once).
    struct OrderKey
    {
        QVariant value;
        QString text;
        std::optional<Timestamp> time;
    };
    static OrderKey orderKey(const QVariant &value);
    static int compareKeys(const OrderKey &a, const OrderKey &b);

private:
    FirestoreValues() = delete;
};
