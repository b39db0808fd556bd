#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A write marker: a top-level value of the data given to a write that the write resolves on this
// side against the document it writes. The key of a marker is taken literally, dots included.
//   serverTimestamp()   the writer's clock, as UTC ISO-8601 text (the backend's clock is never asked)
//   deleteField()       removes the key
//   increment(n)        the stored number plus n (n when the stored value is not a number)
//   arrayUnion(values)  the stored list plus each value it lacks (a list of the values when none)
//   arrayRemove(values) the stored list without any of the values (an empty list when none)
// List elements are told apart by their JSON text, so 5 and 5.0 are different elements.
class FieldValue
{
public:
    enum class Kind { None, ServerTimestamp, Delete, Increment, ArrayUnion, ArrayRemove };

    FieldValue() = default;

    static FieldValue serverTimestamp();
    // The delete marker (delete is a keyword).
    static FieldValue deleteField();
    static FieldValue increment(int by) { return increment(qint64(by)); }
    static FieldValue increment(qint64 by);
    static FieldValue increment(double by);
    static FieldValue arrayUnion(QVariantList elements);
    static FieldValue arrayRemove(QVariantList elements);

    Kind kind() const { return m_kind; }
    // "timestamp", "delete", "increment", "arrayUnion" or "arrayRemove".
    QString operation() const;
    // The number of an increment, the list of an array marker.
    const QVariant &operand() const { return m_operand; }

    friend bool operator==(const FieldValue &a, const FieldValue &b)
    {
        return a.m_kind == b.m_kind && a.m_operand == b.m_operand;
    }

private:
    FieldValue(Kind kind, QVariant operand) : m_kind(kind), m_operand(std::move(operand)) {}

    Kind m_kind = Kind::None;
    QVariant m_operand;
};

Q_DECLARE_METATYPE(FieldValue)
