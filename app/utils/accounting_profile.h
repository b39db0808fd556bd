#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// What the accounts department's screens read of the signed-in profile, and how they read and
// show amounts: one rule each, for the home and every screen it opens.
class AccountingProfile
{
public:
    // fullName, else name, else "المستثمر".
    static QString displayName(const QVariantMap &profile);
    // The accounts user key marking the department's own records: uid, else _documentId, else the
    // display name.
    static QString investorKey(const QVariantMap &profile);
    // The profile's schoolIds as texts, blanks dropped, not trimmed; none when it is not a list.
    static QStringList schoolIds(const QVariantMap &profile);
    // The first non-blank trimmed schoolId, school_id, currentSchoolId; else the only id of
    // schoolIds; else empty.
    static QString activeAccountingSchoolId(const QVariantMap &profile);

    // A stored amount read leniently: a number, else its text as a decimal number, else 0.
    static double amount(const QVariant &value);
    // Whole number (halves away from zero), English digits, "," between groups of three, then the
    // unit as given (" د.ع" or " دينار").
    static QString money(double amount, const QString &unit);

private:
    AccountingProfile() = delete;
};
