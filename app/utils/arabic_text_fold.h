#pragma once

#include <QFlags>
#include <QString>

// Arabic text folded for matching and sorting: marks dropped, letter forms unified, blanks collapsed.
// Each caller keeps its own rule, since stored keys and matches were made with it.
class ArabicTextFold
{
public:
    enum class Drop {
        Harakat = 0x1,       // tanween, short vowels, shadda, sukun (U+064B..U+0652)
        OtherMarks = 0x2,    // the marks after sukun (U+0653..U+065F) and the dagger alef (U+0670)
        Tatweel = 0x4,       // U+0640
        FullStop = 0x8,      // "."
    };
    Q_DECLARE_FLAGS(Drops, Drop)

    enum class Fold {
        AlefHamza = 0x1,     // أ إ آ → ا
        AlefWasla = 0x2,     // ٱ → ا
        AlefMaqsura = 0x4,   // ى → ي
        YaaHamza = 0x8,      // ئ → ي
        WawHamza = 0x10,     // ؤ → و
        TaaMarbuta = 0x20,   // ة → ه
    };
    Q_DECLARE_FLAGS(Folds, Fold)

    enum class Blanks {
        Keep,
        AsciiRuns,   // runs of ASCII white space become one space
        SpaceRuns,   // runs of any QChar::isSpace character become one space
    };

    struct Rule
    {
        Drops drop;
        Folds fold;
        Blanks blanks = Blanks::Keep;
        bool trimFirst = false;   // before anything is dropped, so a trailing mark can leave a blank
        bool trimLast = false;
        bool lower = false;
    };

    static constexpr Folds allFolds()
    {
        return Folds(Fold::AlefHamza) | Fold::AlefWasla | Fold::AlefMaqsura | Fold::YaaHamza | Fold::WawHamza
               | Fold::TaaMarbuta;
    }

    static QString apply(const QString &text, const Rule &rule);

private:
    ArabicTextFold() = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ArabicTextFold::Drops)
Q_DECLARE_OPERATORS_FOR_FLAGS(ArabicTextFold::Folds)
