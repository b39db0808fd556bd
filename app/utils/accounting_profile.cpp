#include "utils/accounting_profile.h"

#include "tuition/dovrane_tuition_utils.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

using namespace Qt::StringLiterals;

QString AccountingProfile::displayName(const QVariantMap &profile)
{
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QVariant value = profile.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return u"المستثمر"_s;
}

QString AccountingProfile::investorKey(const QVariantMap &profile)
{
    for (const QString &key : {u"uid"_s, u"_documentId"_s}) {
        const QVariant value = profile.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return displayName(profile);
}

QStringList AccountingProfile::schoolIds(const QVariantMap &profile)
{
    QStringList ids;
    const QVariant value = profile.value(u"schoolIds"_s);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return ids;
    for (const QVariant &item : value.toList()) {
        const QString id = RecordText::of(item);
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString AccountingProfile::activeAccountingSchoolId(const QVariantMap &profile)
{
    for (const QString &key : {u"schoolId"_s, u"school_id"_s, u"currentSchoolId"_s}) {
        const QString id = RecordText::of(profile, key).trimmed();
        if (!id.isEmpty())
            return id;
    }
    const QStringList ids = schoolIds(profile);
    return ids.size() == 1 ? ids.first() : QString();
}

double AccountingProfile::amount(const QVariant &value)
{
    return DovraneTuitionUtils::amount(value);
}

QString AccountingProfile::money(double amount, const QString &unit)
{
    return TuitionAccountsText::_money(amount) + unit;
}
