#include "services/firestore/field_value.h"

using namespace Qt::StringLiterals;

FieldValue FieldValue::serverTimestamp()
{
    return FieldValue(Kind::ServerTimestamp, {});
}

FieldValue FieldValue::deleteField()
{
    return FieldValue(Kind::Delete, {});
}

FieldValue FieldValue::increment(qint64 by)
{
    return FieldValue(Kind::Increment, by);
}

FieldValue FieldValue::increment(double by)
{
    return FieldValue(Kind::Increment, by);
}

FieldValue FieldValue::arrayUnion(QVariantList elements)
{
    return FieldValue(Kind::ArrayUnion, std::move(elements));
}

FieldValue FieldValue::arrayRemove(QVariantList elements)
{
    return FieldValue(Kind::ArrayRemove, std::move(elements));
}

QString FieldValue::operation() const
{
    switch (m_kind) {
    case Kind::ServerTimestamp: return u"timestamp"_s;
    case Kind::Delete: return u"delete"_s;
    case Kind::Increment: return u"increment"_s;
    case Kind::ArrayUnion: return u"arrayUnion"_s;
    case Kind::ArrayRemove: return u"arrayRemove"_s;
    case Kind::None: break;
    }
    return QString();
}
