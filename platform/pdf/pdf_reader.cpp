#include "pdf_reader.h"

#include "pdf_arabic.h"
#include "pdf_error.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <algorithm>
#include <cmath>
#include <poppler-qt6.h>

using namespace Qt::StringLiterals;

namespace {

// What one glyph on the page stands for, with the marks drawn on it, and where it stands.
struct Cluster
{
    QString text;
    QRectF box;
};

struct Line
{
    double top = 0;
    double bottom = 0;
    QList<Cluster> clusters;

    double height() const { return bottom - top; }
};

double verticalOverlap(double top, double bottom, const QRectF &box)
{
    return std::min(bottom, box.bottom()) - std::max(top, box.top());
}

// Two characters whose boxes lie further apart than this share of their height have a space
// between them: glyphs of one word touch (their boxes are their advances), a space is about a
// quarter of the font size and a glyph box about one and a half.
constexpr double wordGap = 0.06;

// The glyphs of a page and the marks poppler could not put on a letter itself.
void collect(const Poppler::Page &page, QList<Cluster> &glyphs, QList<Cluster> &looseMarks)
{
    for (const std::unique_ptr<Poppler::TextBox> &word : page.textList()) {
        const QString text = word->text();
        const qsizetype first = glyphs.size();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const QRectF box = word->charBoundingBox(int(i));
            if (NorvoPdfArabic::isCombiningMark(c)) {
                if (glyphs.size() > first)
                    glyphs.last().text += c;
                else
                    looseMarks.append({QString(c), box.isValid() ? box : word->boundingBox()});
            } else if (c.isLowSurrogate() && glyphs.size() > first) {
                glyphs.last().text += c;
            } else if (!c.isSpace()) {
                glyphs.append({QString(c), box});
            }
        }
        // A word of one letter and its marks: poppler shares the word's width out between them.
        if (glyphs.size() == first + 1)
            glyphs.last().box = word->boundingBox();
    }
}

// Glyphs whose boxes share most of their height make one line; lines from the top.
QList<Line> linesOf(QList<Cluster> glyphs)
{
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const Cluster &a, const Cluster &b) { return a.box.center().y() < b.box.center().y(); });
    QList<Line> lines;
    for (Cluster &glyph : glyphs) {
        Line *home = nullptr;
        for (qsizetype i = lines.size() - 1; i >= 0 && !home; --i) {
            Line &line = lines[i];
            if (verticalOverlap(line.top, line.bottom, glyph.box) >= 0.5 * std::min(line.height(), glyph.box.height()))
                home = &line;
        }
        if (!home) {
            lines.append({glyph.box.top(), glyph.box.bottom(), {}});
            home = &lines.last();
        }
        home->top = std::min(home->top, glyph.box.top());
        home->bottom = std::max(home->bottom, glyph.box.bottom());
        home->clusters.append(std::move(glyph));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.top < b.top; });
    return lines;
}

// A mark goes onto the letter of the line it is drawn in whose box it stands over (or nearest to,
// within a little); a mark with no letter under it is dropped.
void placeMark(QList<Line> &lines, const Cluster &mark)
{
    const QPointF at = mark.box.center();
    Cluster *best = nullptr;
    double bestDistance = 0;
    for (Line &line : lines) {
        const double reach = line.height() / 2;
        if (at.y() < line.top - reach || at.y() > line.bottom + reach)
            continue;
        for (Cluster &glyph : line.clusters) {
            const double distance = std::max({0.0, glyph.box.left() - at.x(), at.x() - glyph.box.right()})
                                    + std::max({0.0, line.top - at.y(), at.y() - line.bottom});
            if (distance <= 0.25 * line.height() && (!best || distance < bestDistance)) {
                best = &glyph;
                bestDistance = distance;
            }
        }
    }
    if (best)
        best->text += mark.text;
}

QString lineText(Line &line)
{
    std::stable_sort(line.clusters.begin(), line.clusters.end(),
                     [](const Cluster &a, const Cluster &b) { return a.box.center().x() < b.box.center().x(); });
    QStringList visual;
    for (qsizetype i = 0; i < line.clusters.size(); ++i) {
        if (i > 0) {
            const QRectF &left = line.clusters.at(i - 1).box;
            const QRectF &right = line.clusters.at(i).box;
            if (right.left() - left.right() > wordGap * std::min(left.height(), right.height()))
                visual.append(u" "_s);
        }
        visual.append(line.clusters.at(i).text);
    }
    return NorvoPdfArabic::fromVisualOrder(visual).trimmed();
}

} // namespace

NorvoPdfReader::NorvoPdfReader(const QByteArray &pdf)
    : m_buffer(std::make_unique<QBuffer>()), m_document(std::make_unique<QPdfDocument>())
{
    m_buffer->setData(pdf);
    m_buffer->open(QIODevice::ReadOnly);
    // A buffer holds all its bytes, so QtPdf loads it before load() returns.
    if (!pdf.isEmpty())
        m_document->load(m_buffer.get());
    if (pdf.isEmpty() || m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() <= 0)
        throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
}

NorvoPdfReader::~NorvoPdfReader()
{
    m_document->close();
}

const Poppler::Document &NorvoPdfReader::textLayer() const
{
    if (!m_textLayer) {
        m_textLayer = Poppler::Document::loadFromData(m_buffer->data());
        if (!m_textLayer || m_textLayer->isLocked() || m_textLayer->numPages() != pageCount()) {
            m_textLayer.reset();
            throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
        }
    }
    return *m_textLayer;
}

int NorvoPdfReader::pageCount() const
{
    return m_document->pageCount();
}

void NorvoPdfReader::checkPage(int page) const
{
    if (page < 0 || page >= pageCount())
        throw NorvoPdfError(u"الصفحة غير موجودة في ملف PDF"_s);
}

QSizeF NorvoPdfReader::pageSize(int page) const
{
    checkPage(page);
    return m_document->pagePointSize(page);
}

QImage NorvoPdfReader::renderPage(int page, double dpi) const
{
    checkPage(page);
    const QSizeF points = m_document->pagePointSize(page);
    const double scale = qBound(1.0, dpi, 1200.0) / 72.0;
    const double width = std::max(1.0, std::round(points.width() * scale));
    const double height = std::max(1.0, std::round(points.height() * scale));
    // The page's size comes from the file alone: a few hundred bytes may ask for gigabytes.
    if (!std::isfinite(width) || !std::isfinite(height) || width * height > maxRenderPixels)
        throw NorvoPdfError(u"صفحة ملف PDF أكبر من أن تُعرض"_s);
    const QSize pixels{int(width), int(height)};
    const QImage rendered = m_document->render(page, pixels);
    if (rendered.isNull())
        throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
    // QtPdf leaves the unpainted paper transparent; a page image is on white paper.
    QImage image(rendered.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return image;
}

QString NorvoPdfReader::rawPageText(int page) const
{
    checkPage(page);
    return m_document->getAllText(page).text();
}

QString NorvoPdfReader::pageText(int page) const
{
    return NorvoPdfArabic::plainText(rawPageText(page));
}

QString NorvoPdfReader::text() const
{
    QStringList pages;
    for (int page = 0; page < pageCount(); ++page)
        pages.append(pageText(page));
    return pages.join(u'\n');
}

QStringList NorvoPdfReader::textLines(int page) const
{
    checkPage(page);
    const std::unique_ptr<Poppler::Page> layer = textLayer().page(page);
    if (!layer)
        throw NorvoPdfError(u"تعذر قراءة ملف PDF"_s);
    QList<Cluster> glyphs;
    QList<Cluster> looseMarks;
    collect(*layer, glyphs, looseMarks);
    QList<Line> lines = linesOf(std::move(glyphs));
    for (const Cluster &mark : looseMarks)
        placeMark(lines, mark);
    QStringList texts;
    for (Line &line : lines) {
        const QString text = lineText(line);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QStringList NorvoPdfReader::textLines() const
{
    QStringList lines;
    for (int page = 0; page < pageCount(); ++page)
        lines += textLines(page);
    return lines;
}
