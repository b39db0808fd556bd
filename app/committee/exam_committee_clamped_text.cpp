#include "committee/exam_committee_clamped_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ExamCommitteeClampedText::ExamCommitteeClampedText(QString text, QFont font, QColor colour, int maxLines,
                                                   qreal lineHeight, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_colour(std::move(colour)), m_maxLines(std::max(1, maxLines)),
      m_lineHeight(lineHeight)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ExamCommitteeClampedText::~ExamCommitteeClampedText() = default;

void ExamCommitteeClampedText::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    relayout();
    updateGeometry();
}

void ExamCommitteeClampedText::setColour(QColor colour)
{
    if (colour == m_colour)
        return;
    m_colour = std::move(colour);
    update();
}

QStringList ExamCommitteeClampedText::shownLines() const
{
    QStringList lines;
    for (const Line &line : m_lines)
        lines.append(line.text);
    return lines;
}

qreal ExamCommitteeClampedText::lineAdvance() const
{
    const QFontMetricsF metrics(font());
    if (m_lineHeight <= 0)
        return metrics.lineSpacing();
    const qreal pixelSize = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
    return std::max(pixelSize * m_lineHeight, metrics.height());
}

QList<ExamCommitteeClampedText::Line> ExamCommitteeClampedText::linesFor(qreal width) const
{
    QList<Line> lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line allowed takes the rest, cut to fit.
            const QString rest = m_text.mid(line.textStart());
            const QString shown = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            lines.append(Line{shown, metrics.horizontalAdvance(shown)});
            break;
        }
        const QString part = m_text.mid(line.textStart(), line.textLength()).trimmed();
        lines.append(Line{part, line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

int ExamCommitteeClampedText::heightForWidth(int width) const
{
    const qsizetype count = linesFor(width).size();
    return int(std::ceil(std::max<qsizetype>(count, 1) * lineAdvance()));
}

QSize ExamCommitteeClampedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return QSize(natural, int(std::ceil(lineAdvance())));
}

QSize ExamCommitteeClampedText::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(lineAdvance())));
}

void ExamCommitteeClampedText::relayout()
{
    m_lines = linesFor(width());
    update();
}

void ExamCommitteeClampedText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ExamCommitteeClampedText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        relayout();
        updateGeometry();
    }
}

void ExamCommitteeClampedText::paintEvent(QPaintEvent *)
{
    if (m_lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_colour);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal advance = lineAdvance();
    const qreal lead = (advance - metrics.height()) / 2;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        const qreal x = rightToLeft ? width() - line.width : 0;
        const QRectF box(x, i * advance + lead, line.width + 1, metrics.height());
        painter.drawText(box, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
}
