/*
 * Peels layers of wrong decoding off a text, one per pass. The repair entry point settles on a
 * trimmed starting string, then alternates a cheap look at its characters with a strict
 * re-decoding. The look only nominates a text; the decoding decides, since it yields nothing
 * unless every character maps to a byte and the bytes form valid UTF-8. Both lookup tables are
 * built on first use and only read afterwards.
 */
#include "student/utils/legacy_arabic_text.h"

#include "utils/record_text.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The Windows-1256 characters of the bytes 0x80 to 0xFF, in byte order.
constexpr std::array<char32_t, 128> kLegacyWindows1256High = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7, 0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7, 0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

const QHash<char32_t, char> &legacyWindows1256Bytes()
{
    static const QHash<char32_t, char> bytes = [] {
        QHash<char32_t, char> reverse;
        // Index 0 stands for byte 0x80, so ط at index 0x58 maps back to 0xD8.
        for (std::size_t i = 0; i < kLegacyWindows1256High.size(); ++i)
            reverse.insert(kLegacyWindows1256High[i], char(0x80 + i));
        return reverse;
    }();
    return bytes;
}

// The marks a garbled text typically shows: the two lead letters and the symbols that its
// continuation bytes become.
const QStringList &legacyMojibakeMarkers()
{
    static const QStringList markers{u"ط"_s, u"ظ"_s, u"آ"_s, u"â"_s, u"Ã"_s,
                                     u"©"_s, u"€"_s, u"™"_s, u"œ"_s, u"ڑ"_s};
    return markers;
}

constexpr int kLegacyRepairPasses = 3;

} // namespace

QString repairLegacyArabicText(const QVariant &value, const QString &fallback)
{
    // The fallback goes through the same repair as a real value.
    QString current = (!value.isValid() || value.isNull() ? fallback : RecordText::of(value)).trimmed();
    if (current.isEmpty())
        return current;
    // Each pass removes one layer, and a failed pass keeps the result of the passes before it.
    for (int pass = 0; pass < kLegacyRepairPasses; ++pass) {
        if (!LegacyArabicText::_looksMojibake(current))
            break;
        const std::optional<QString> decoded = LegacyArabicText::_decodeWindows1256AsUtf8(current);
        if (!decoded || *decoded == current)
            break;
        current = *decoded;
    }
    return current;
}

bool LegacyArabicText::_looksMojibake(const QString &text)
{
    // Counts different markers, not repetitions: ط and ظ are ordinary Arabic letters, so one of
    // them, however often it occurs, proves nothing. Genuine text holding both gets past this
    // test, but "طظ" gives the bytes D8 D9, which is not valid UTF-8, and so stays unchanged.
    int occurring = 0;
    for (const QString &marker : legacyMojibakeMarkers())
        if (text.contains(marker))
            ++occurring;
    if (occurring >= 2)
        return true;
    // The code-page forms of the UTF-8 of ا and ل, the commonest letters.
    return text.contains(u"ط§"_s) || text.contains(u"ظ„"_s);
}

std::optional<QString> LegacyArabicText::_decodeWindows1256AsUtf8(const QString &text)
{
    const QHash<char32_t, char> &table = legacyWindows1256Bytes();
    QByteArray bytes;
    // Enough for the whole text, as a UTF-16 unit gives at most one byte.
    bytes.reserve(text.size());
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        char32_t codePoint = view[i].unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(view[i], view[i + 1]);
            ++i;
        }
        // ASCII has the same byte values in both encodings.
        if (codePoint <= 127) {
            bytes.append(char(codePoint));
            continue;
        }
        const auto found = table.constFind(codePoint);
        if (found == table.constEnd())
            return std::nullopt;
        // For example, "ط§" gives D8 and A7, which together are the UTF-8 of ا.
        bytes.append(found.value());
    }
    // Stateless, so that a sequence cut off at the end is an error rather than held back; a
    // leading byte-order mark is kept as a character like any other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The decoding runs on conversion to QString, so the error state is meaningful only after this
    // line.
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}
