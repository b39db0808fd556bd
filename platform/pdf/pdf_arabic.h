#pragma once

#include <QString>
#include <QStringList>

// Arabic text on its way into and out of our PDFs.
//
// The PDF writer maps each drawn glyph back to a character through the font's character map.
// Glyphs that the shaper builds for lam-alef and for the word "الله" have no character of their
// own, so their text would come out of the PDF as control characters ("علاء" read back as
// "ع\u0001ء"). forDrawing() spells lam-alef with the presentation-form ligatures (which the font
// maps to the same shapes), the word standing alone with U+FDF2, and keeps other lam-lam-heh
// unligated with a joiner, so that what a reader extracts is the text we drew.
//
// Text extracted from a PDF holds presentation forms (U+FB50-U+FDFF, U+FE70-U+FEFF) rather than
// ordinary letters; plainText() folds them back and drops invisible format characters.
// Combining marks (harakat, tanween) are drawn in place but may be extracted out of place;
// NorvoPdfReader::textLines() puts them back on their letters. A shadda and a vowel on one letter
// are one glyph of the font with no character of its own: Qt's writer maps it to none, so those
// two marks do not come back out of the PDF (the letter does).
class NorvoPdfArabic
{
public:
    // The text as it is handed to the shaper. Looks the same when drawn.
    static QString forDrawing(const QString &text);
    // Presentation forms folded to ordinary letters (compatibility decomposition), zero-width and
    // bidirectional format characters and stray control characters removed; line ends become "\n".
    static QString plainText(const QString &text);
    // plainText() with every run of white space made one blank and both ends trimmed: the form
    // in which an input text and a text extracted from a PDF compare equal.
    static QString comparable(const QString &text);

    // Tanween, short vowels, shadda, sukun, the other combining Arabic marks (U+064B-U+065F) and
    // the superscript alef (U+0670).
    static bool isCombiningMark(QChar c);
    // A line given as it stands on the page, left to right, one cluster at a time (a letter with
    // its marks, a digit, a bracket, " " between words), in reading order. A line with Arabic
    // letters reads right to left, its runs of digits and Latin kept left to right, unless Latin
    // letters stand at both its ends and outnumber the Arabic ones: then only its Arabic runs are
    // turned (the page itself does not tell which way a mixed line was written). A bracket, or any
    // other character of a mirrored pair, that reads right to left was drawn as its mirror image
    // and is given back as written. Presentation forms are folded with plainText(), then the whole
    // line brought to its compatibility normal form (NFKC: a hamza drawn as a mark joins its alef,
    // marks on one letter come in their canonical order).
    static QString fromVisualOrder(const QStringList &clusters);
};
