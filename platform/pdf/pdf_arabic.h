#pragma once

#include <QString>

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
// Combining marks (harakat, tanween) are drawn in place but may be extracted out of place.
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
};
