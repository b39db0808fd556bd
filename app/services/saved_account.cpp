#include "saved_account.h"

#include "utils/record_text.h"

using namespace Qt::StringLiterals;

SavedAccount SavedAccount::fromJson(const QVariantMap &json)
{
    SavedAccount a;
    a.uid = RecordText::of(json, u"uid"_s);
    a.username = RecordText::of(json, u"username"_s);
    a.password = RecordText::of(json, u"password"_s);
    a.fullName = RecordText::of(json, u"fullName"_s);
    a.role = RecordText::of(json, u"role"_s);
    a.schoolName = RecordText::of(json, u"schoolName"_s);
    return a;
}

QVariantMap SavedAccount::toJson() const
{
    return {
        {u"uid"_s, uid},
        {u"username"_s, username},
        {u"password"_s, password},
        {u"fullName"_s, fullName},
        {u"role"_s, role},
        {u"schoolName"_s, schoolName},
    };
}

bool SavedAccount::denotesSameAccount(const SavedAccount &other) const
{
    // Two entries without a uid are not the same account for that reason alone.
    if (!uid.isEmpty() && uid == other.uid)
        return true;
    return username.toLower() == other.username.toLower();
}
