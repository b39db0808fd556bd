#pragma once

// Reading back what the kit wrote: text as lines of normalised words, pixels of rendered pages.

#include "pdf/pdf_arabic.h"

#include <QImage>
#include <QStringList>
#include <algorithm>

namespace pdf_test {

// The words of a text in a fixed order, so that a line compares equal whichever order its cells
// were read in.
inline QStringList sortedWords(const QString &text)
{
    QStringList words = NorvoPdfArabic::comparable(text).split(u' ', Qt::SkipEmptyParts);
    std::sort(words.begin(), words.end());
    return words;
}

// The lines of an extracted page, each as sortedWords().
inline QList<QStringList> lineWords(const QString &pageText)
{
    QList<QStringList> lines;
    for (const QString &line : pageText.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = sortedWords(line);
        if (!words.isEmpty())
            lines.append(words);
    }
    return lines;
}

inline int countLines(const QList<QStringList> &lines, const QStringList &words)
{
    return int(std::count(lines.begin(), lines.end(), words));
}

inline bool isInk(QRgb pixel)
{
    return qGray(pixel) < 160;
}

// Rows of the image that hold any dark pixel: first and last, or -1 when blank.
inline std::pair<int, int> inkRows(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

inline bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace pdf_test
