/*
 * Wraps a text into a limited number of lines, cuts the last one with an ellipsis when it doesn't
 * fit, and draws the result. One private routine does the wrapping, so a measured height and the
 * painted lines agree on where the text breaks. Measuring works on a temporary result, while
 * painting uses the lines stored by the last layout call, which therefore has to come first. The
 * widget wraps this helper and stores new lines when its text, width or layout direction changes.
 */
#include "committee/exam_committee_clamped_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

// The limit is raised to at least 1 because lay() cuts the text when the line count equals
// m_maxLines - 1; a limit of 0 would make that -1, which no count matches, and the text would
// never be cut.
ExamCommitteeTextLines::ExamCommitteeTextLines(QString text, QFont font, QColor colour, int maxLines, qreal lineHeight)
    : m_text(std::move(text)), m_font(std::move(font)), m_colour(std::move(colour)), m_maxLines(std::max(1, maxLines)),
      m_lineHeight(lineHeight)
{
}

// Drops the stored lines, so paint() draws nothing until layOut() has run again.
void ExamCommitteeTextLines::setText(QString text)
{
    m_text = std::move(text);
    m_lines.clear();
}

qreal ExamCommitteeTextLines::lineAdvance() const
{
    const QFontMetricsF metrics(m_font);
    if (m_lineHeight <= 0)
        return metrics.lineSpacing();
    // pixelSize() is -1 for a font sized in points; the font's height is used instead.
    const qreal pixelSize = m_font.pixelSize() > 0 ? m_font.pixelSize() : metrics.height();
    // The step never falls below the font's height, so lines don't run into each other. A 20-pixel
    // font at 1.25 gives 25, or the font's height if that is larger.
    return std::max(pixelSize * m_lineHeight, metrics.height());
}

QList<ExamCommitteeTextLines::Line> ExamCommitteeTextLines::lay(qreal width, Qt::LayoutDirection direction) const
{
    QList<Line> lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF metrics(m_font);
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, the first line is stored as wrapped. At the second, one line is
        // already stored, so everything from there to the end of the text is joined, with its
        // whitespace collapsed, and elided.
        if (lines.size() == m_maxLines - 1) {
            // The last line allowed takes the rest, cut to fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            lines.append(Line{shown, metrics.horizontalAdvance(shown)});
            break;
        }
        const QString part = m_text.mid(line.textStart(), line.textLength()).trimmed();
        lines.append(Line{part, line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

QStringList ExamCommitteeTextLines::linesFor(qreal width, Qt::LayoutDirection direction) const
{
    QStringList out;
    for (const Line &line : lay(width, direction))
        out.append(line.text);
    return out;
}

// An empty text or a width of 0 still counts as one line. The stored lines stay untouched, so a
// layout can ask about trial widths without changing what is painted.
qreal ExamCommitteeTextLines::heightFor(qreal width, Qt::LayoutDirection direction) const
{
    return std::ceil(std::max<qsizetype>(lay(width, direction).size(), 1) * lineAdvance());
}

void ExamCommitteeTextLines::layOut(qreal width, Qt::LayoutDirection direction)
{
    m_lines = lay(width, direction);
}

QStringList ExamCommitteeTextLines::shownLines() const
{
    QStringList out;
    for (const Line &line : m_lines)
        out.append(line.text);
    return out;
}

qreal ExamCommitteeTextLines::shownHeight() const
{
    return std::ceil(std::max<qsizetype>(m_lines.size(), 1) * lineAdvance());
}

void ExamCommitteeTextLines::paint(QPainter &painter, const QRectF &box, Qt::LayoutDirection direction) const
{
    if (m_lines.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_colour);
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const qreal advance = lineAdvance();
    // Half of the extra spacing goes above the text, so each line sits in the middle of its step.
    const qreal lead = (advance - metrics.height()) / 2;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        const qreal x = direction == Qt::RightToLeft ? box.right() - line.width : box.left();
        const QRectF lineBox(x, box.top() + i * advance + lead, line.width + 1, metrics.height());
        // AlignAbsolute keeps Qt from swapping left and right in a right-to-left painter; x
        // already accounts for the direction.
        painter.drawText(lineBox, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
    painter.restore();
}

ExamCommitteeClampedText::ExamCommitteeClampedText(QString text, QFont font, QColor colour, int maxLines,
                                                   qreal lineHeight, QWidget *parent)
    : QWidget(parent), m_lines(std::move(text), font, std::move(colour), maxLines, lineHeight)
{
    // Gives sizeHint(), which measures with font(), the font the lines are drawn in.
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ExamCommitteeClampedText::~ExamCommitteeClampedText() = default;

void ExamCommitteeClampedText::setText(QString text)
{
    if (text == m_lines.text())
        return;
    m_lines.setText(std::move(text));
    // A new text need not change the widget's size, so no resize event can be relied on to lay it
    // out.
    m_lines.layOut(width(), layoutDirection());
    update();
    updateGeometry();
}

void ExamCommitteeClampedText::setColour(QColor colour)
{
    m_lines.setColour(std::move(colour));
    update();
}

int ExamCommitteeClampedText::heightForWidth(int width) const
{
    return int(m_lines.heightFor(width, layoutDirection()));
}

// Asks for the whole text on one line; heightForWidth() gives the height once the width is
// narrower.
QSize ExamCommitteeClampedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_lines.text()))) + 1;
    return QSize(natural, int(std::ceil(m_lines.lineAdvance())));
}

QSize ExamCommitteeClampedText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(m_lines.lineAdvance())));
}

void ExamCommitteeClampedText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_lines.layOut(width(), layoutDirection());
}

void ExamCommitteeClampedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Mirroring leaves the size alone, so resizeEvent() would not refresh the lines here.
    if (event->type() == QEvent::LayoutDirectionChange) {
        m_lines.layOut(width(), layoutDirection());
        update();
    }
}

void ExamCommitteeClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_lines.paint(painter, QRectF(rect()), layoutDirection());
}
