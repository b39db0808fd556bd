#include "pdf_arabic.h"

#include <algorithm>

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

// The bidirectional classes that decide a cluster's direction, by its first character.
enum class Bidi { L, R, EN, AN, CS, ES, ET, Neutral };

Bidi bidiOf(const QString &cluster)
{
    if (cluster.isEmpty())
        return Bidi::Neutral;
    switch (cluster.front().direction()) {
    case QChar::DirL:
        return Bidi::L;
    case QChar::DirR:
    case QChar::DirAL:
        return Bidi::R;
    case QChar::DirEN:
        return Bidi::EN;
    case QChar::DirAN:
        return Bidi::AN;
    case QChar::DirCS:
        return Bidi::CS;
    case QChar::DirES:
        return Bidi::ES;
    case QChar::DirET:
        return Bidi::ET;
    default:
        return Bidi::Neutral;
    }
}

// Embedding levels of the clusters read as one paragraph of the given base level (0 left to
// right, 1 right to left), by the rules of the Unicode bidirectional algorithm that matter for a
// line without explicit embeddings: separators inside numbers, numbers after Latin, neutrals
// between two runs of one direction.
QList<int> levelsOf(const QStringList &clusters, int base)
{
    const qsizetype n = clusters.size();
    QList<Bidi> types;
    types.reserve(n);
    for (const QString &cluster : clusters)
        types.append(bidiOf(cluster));
    // A single separator between two numbers of one kind belongs to them.
    for (qsizetype i = 1; i + 1 < n; ++i) {
        if (types[i] != Bidi::CS && types[i] != Bidi::ES)
            continue;
        if (types[i - 1] == Bidi::EN && types[i + 1] == Bidi::EN)
            types[i] = Bidi::EN;
        else if (types[i] == Bidi::CS && types[i - 1] == Bidi::AN && types[i + 1] == Bidi::AN)
            types[i] = Bidi::AN;
    }
    // Terminators (%, currency signs) next to a number belong to it.
    for (qsizetype i = 0; i < n;) {
        if (types[i] != Bidi::ET) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && types[end] == Bidi::ET)
            ++end;
        if ((i > 0 && types[i - 1] == Bidi::EN) || (end < n && types[end] == Bidi::EN))
            std::fill(types.begin() + i, types.begin() + end, Bidi::EN);
        i = end;
    }
    Bidi strong = base ? Bidi::R : Bidi::L;
    for (Bidi &type : types) {
        if (type == Bidi::CS || type == Bidi::ES || type == Bidi::ET)
            type = Bidi::Neutral;
        else if (type == Bidi::EN && strong == Bidi::L)
            type = Bidi::L;
        if (type == Bidi::L || type == Bidi::R)
            strong = type;
    }
    // Neutrals take the direction of the text on both sides when it agrees (numbers count as
    // right to left here), the paragraph's otherwise.
    const auto side = [](Bidi type) { return type == Bidi::L ? Bidi::L : Bidi::R; };
    for (qsizetype i = 0; i < n;) {
        if (types[i] != Bidi::Neutral) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && types[end] == Bidi::Neutral)
            ++end;
        const Bidi before = i > 0 ? side(types[i - 1]) : (base ? Bidi::R : Bidi::L);
        const Bidi after = end < n ? side(types[end]) : (base ? Bidi::R : Bidi::L);
        const Bidi resolved = before == after ? before : (base ? Bidi::R : Bidi::L);
        std::fill(types.begin() + i, types.begin() + end, resolved);
        i = end;
    }
    QList<int> levels;
    levels.reserve(n);
    for (Bidi type : types) {
        if (base) // right to left: letters stay at 1, everything read left to right goes to 2
            levels.append(type == Bidi::R ? 1 : 2);
        else
            levels.append(type == Bidi::L ? 0 : type == Bidi::R ? 1 : 2);
    }
    return levels;
}

// Turns round every maximal run of clusters whose level is at least `level`, levels with them.
void reverseRuns(QStringList &clusters, QList<int> &levels, int level)
{
    for (qsizetype i = 0; i < clusters.size();) {
        if (levels[i] < level) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < clusters.size() && levels[end] >= level)
            ++end;
        std::reverse(clusters.begin() + i, clusters.begin() + end);
        std::reverse(levels.begin() + i, levels.begin() + end);
        i = end;
    }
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

bool NorvoPdfArabic::isCombiningMark(QChar c)
{
    return (c.unicode() >= 0x064B && c.unicode() <= 0x065F) || c.unicode() == 0x0670;
}

QString NorvoPdfArabic::fromVisualOrder(const QStringList &clusters)
{
    // Which way the line reads, from its letters at both ends: a left-to-right line begins at the
    // left with a Latin letter, a right-to-left one at the right with an Arabic one. A line whose
    // two ends say different things could be either; it is taken as right to left, the way our
    // documents and class lists are written. Latin at both ends makes a left-to-right line.
    qsizetype rightToLeft = 0;
    qsizetype leftToRight = 0;
    Bidi leftmost = Bidi::Neutral;
    Bidi rightmost = Bidi::Neutral;
    for (const QString &cluster : clusters) {
        const Bidi type = bidiOf(cluster);
        if (type != Bidi::L && type != Bidi::R)
            continue;
        rightToLeft += type == Bidi::R;
        leftToRight += type == Bidi::L;
        if (leftmost == Bidi::Neutral)
            leftmost = type;
        rightmost = type;
    }
    const bool latinEnds = leftmost == Bidi::L && rightmost == Bidi::L;
    const int base = rightToLeft > 0 && (!latinEnds || rightToLeft > leftToRight) ? 1 : 0;

    // Drawing put the line in this order by turning round the runs of level 2 and more, then those
    // of level 1 and more; undone the other way round. Levels are read from the line as it will
    // be after the first turn, which for a right-to-left line is the whole line turned round.
    QStringList ordered = clusters;
    if (base)
        std::reverse(ordered.begin(), ordered.end());
    QList<int> levels = levelsOf(ordered, base);
    if (!base)
        reverseRuns(ordered, levels, 1);
    reverseRuns(ordered, levels, 2);

    QString line;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        QString cluster = ordered.at(i);
        if (levels.at(i) % 2 == 1 && !cluster.isEmpty() && cluster.front().hasMirrored())
            cluster.front() = cluster.front().mirroredChar();
        line += cluster;
    }
    return plainText(line).normalized(QString::NormalizationForm_KC);
}
