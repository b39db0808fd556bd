#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The texts and readings every tuition-accounts screen shares: the one name comparison, the money
// and date texts of the account cards, and the lenient reading of a stored payment date.
class TuitionAccountsText
{
public:
    // Trimmed; one alef, yeh, waw and heh form; no short vowels, shadda, sukun or tatweel; single
    // blanks. Not trimmed again, so a name ending in a vowel mark keeps no trailing blank anyway.
    static QString _normalize(const QString &text);
    // Whole dinars (halves away from zero), "," between groups of three digits, no currency.
    static QString _money(const QVariant &value);
    // "لا توجد دفعة" for an absent value, else yyyy/MM/dd of the lenient reading.
    static QString _date(const QVariant &value);
    // A stored date as a local date-time: a date-time or Timestamp as it is; whole numbers above
    // 10^12 as milliseconds and above 10^9 as seconds since the epoch; a {seconds, nanoseconds}
    // map; an ISO-8601 text. Anything else is 1 January 1970 00:00 local.
    static QDateTime _parsePaymentDateValue(const QVariant &value);

private:
    TuitionAccountsText() = delete;
};
