#include "utils/arabic_text_fold.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString ArabicTextFold::apply(const QString &text, const Rule &rule)
{
    QString source = rule.trimFirst ? text.trimmed() : text;
    if (rule.lower)
        source = source.toLower();
    QString out;
    out.reserve(source.size());
    bool inSpace = false;
    for (const QChar c : std::as_const(source)) {
        const char16_t u = c.unicode();
        if (u >= 0x064B && u <= 0x0652 && rule.drop.testFlag(Drop::Harakat))
            continue;
        if (((u >= 0x0653 && u <= 0x065F) || u == 0x0670) && rule.drop.testFlag(Drop::OtherMarks))
            continue;
        if ((u == 0x0640 && rule.drop.testFlag(Drop::Tatweel)) || (u == u'.' && rule.drop.testFlag(Drop::FullStop)))
            continue;
        if (rule.blanks == Blanks::SpaceRuns && c.isSpace()) {
            if (!inSpace)
                out += u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        switch (u) {
        case 0x0623: case 0x0625: case 0x0622:
            out += rule.fold.testFlag(Fold::AlefHamza) ? QChar(0x0627) : c;
            break;
        case 0x0671:
            out += rule.fold.testFlag(Fold::AlefWasla) ? QChar(0x0627) : c;
            break;
        case 0x0649:
            out += rule.fold.testFlag(Fold::AlefMaqsura) ? QChar(0x064A) : c;
            break;
        case 0x0626:
            out += rule.fold.testFlag(Fold::YaaHamza) ? QChar(0x064A) : c;
            break;
        case 0x0624:
            out += rule.fold.testFlag(Fold::WawHamza) ? QChar(0x0648) : c;
            break;
        case 0x0629:
            out += rule.fold.testFlag(Fold::TaaMarbuta) ? QChar(0x0647) : c;
            break;
        default:
            out += c;
        }
    }
    if (rule.blanks == Blanks::AsciiRuns) {
        static const QRegularExpression blanks(u"\\s+"_s);
        out.replace(blanks, u" "_s);
    }
    return rule.trimLast ? out.trimmed() : out;
}
