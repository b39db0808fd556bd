#include "pdf_arabic.h"

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kLam = 0x0644;
constexpr char16_t kAlef = 0x0627;
constexpr char16_t kHeh = 0x0647;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kAllahLigature = 0xFDF2;

// Isolated and final presentation forms of lam followed by an alef.
struct LamAlef
{
    char16_t alef;
    char16_t isolated;
    char16_t final;
};
constexpr LamAlef kLamAlefs[] = {
    {0x0622, 0xFEF5, 0xFEF6}, // alef with madda
    {0x0623, 0xFEF7, 0xFEF8}, // alef with hamza above
    {0x0625, 0xFEF9, 0xFEFA}, // alef with hamza below
    {0x0627, 0xFEFB, 0xFEFC}, // alef
};

const LamAlef *lamAlefFor(QChar alef)
{
    for (const LamAlef &entry : kLamAlefs) {
        if (alef.unicode() == entry.alef)
            return &entry;
    }
    return nullptr;
}

// True when the character before position i (marks skipped) joins to the character at i.
bool joinsForward(const QString &text, qsizetype i)
{
    for (qsizetype j = i - 1; j >= 0; --j) {
        const QChar::JoiningType type = text.at(j).joiningType();
        if (type == QChar::Joining_Transparent)
            continue;
        return type == QChar::Joining_Dual || type == QChar::Joining_Left || type == QChar::Joining_Causing;
    }
    return false;
}

// True when the character after position i (marks skipped) would join back to it.
bool joinsBackward(const QString &text, qsizetype i)
{
    for (qsizetype j = i + 1; j < text.size(); ++j) {
        const QChar::JoiningType type = text.at(j).joiningType();
        if (type == QChar::Joining_Transparent)
            continue;
        return type == QChar::Joining_Dual || type == QChar::Joining_Right || type == QChar::Joining_Causing;
    }
    return false;
}

bool isPresentationForm(char16_t c)
{
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE);
}

bool isInvisibleFormat(char16_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF || c == 0x061C;
}

} // namespace

QString NorvoPdfArabic::forDrawing(const QString &text)
{
    if (!text.contains(QChar(kLam)))
        return text;
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == kAlef && i + 3 < text.size() && text.at(i + 1).unicode() == kLam
            && text.at(i + 2).unicode() == kLam && text.at(i + 3).unicode() == kHeh && !joinsForward(text, i)
            && !joinsBackward(text, i + 3)) {
            // The word "الله" standing alone (also after a prefix that does not join, as in "عبدالله").
            out += QChar(kAllahLigature);
            i += 3;
            continue;
        }
        if (c.unicode() == kLam && i + 2 < text.size() && text.at(i + 1).unicode() == kLam
            && text.at(i + 2).unicode() == kHeh) {
            // Any other lam-lam-heh ("بالله", "لله"): a joiner keeps the letters joined but unligated.
            out += c;
            out += QChar(kZwj);
            continue;
        }
        if (c.unicode() == kLam && i + 1 < text.size()) {
            if (const LamAlef *entry = lamAlefFor(text.at(i + 1))) {
                if (joinsForward(text, i)) {
                    // The joining letter before keeps its joined shape through the joiner.
                    if (out.isEmpty() || out.back().unicode() != kZwj)
                        out += QChar(kZwj);
                    out += QChar(entry->final);
                } else {
                    out += QChar(entry->isolated);
                }
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString NorvoPdfArabic::plainText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        if (c == u'\n' || c == u'\t') {
            out += QChar(c);
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || isInvisibleFormat(c))
            continue;
        if (isPresentationForm(c)) {
            out += QString(QChar(c)).normalized(QString::NormalizationForm_KC);
            continue;
        }
        out += QChar(c);
    }
    return out;
}

QString NorvoPdfArabic::comparable(const QString &text)
{
    return plainText(text).simplified();
}
