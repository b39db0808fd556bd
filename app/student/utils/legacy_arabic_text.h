#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Notice texts whose UTF-8 bytes were once read as Windows-1256 characters, restored for display
// (at most three layers); the stored documents are never rewritten. An absent (invalid or null)
// value takes the fallback; the result is trimmed and never absent; an empty or blank value stays
// empty.
QString repairLegacyArabicText(const QVariant &value, const QString &fallback = {});

class LegacyArabicText
{
public:
    // Whether the text looks like UTF-8 read as Windows-1256.
    static bool _looksMojibake(const QString &text);
    // The text's code-page bytes read back strictly as UTF-8; nothing when a character is outside
    // the code page or the bytes are not valid UTF-8.
    static std::optional<QString> _decodeWindows1256AsUtf8(const QString &text);

private:
    LegacyArabicText() = delete;
};
