#include "student/utils/legacy_arabic_text.h"

// Stand-ins until the repair lands: trimmed text, the fallback for an absent value.
QString repairLegacyArabicText(const QVariant &value, const QString &fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback.trimmed();
    return value.toString().trimmed();
}

bool LegacyArabicText::_looksMojibake(const QString &)
{
    return false;
}

std::optional<QString> LegacyArabicText::_decodeWindows1256AsUtf8(const QString &)
{
    return std::nullopt;
}
