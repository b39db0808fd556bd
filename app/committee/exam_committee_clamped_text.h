#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class QPainter;

// Text wrapped to a width, at most maxLines lines, the last one cut with an ellipsis when more
// text remains; lines are lineHeight times the font's pixel size apart (0: the font's own
// spacing). Laid out once per width, for cards that draw their whole content.
class ExamCommitteeTextLines
{
public:
    ExamCommitteeTextLines(QString text, QFont font, QColor colour, int maxLines, qreal lineHeight);

    QString text() const { return m_text; }
    void setText(QString text);
    QFont font() const { return m_font; }
    QColor colour() const { return m_colour; }
    void setColour(QColor colour) { m_colour = std::move(colour); }
    // The lines at the width, as shown.
    QStringList linesFor(qreal width, Qt::LayoutDirection direction) const;
    qreal heightFor(qreal width, Qt::LayoutDirection direction) const;
    // Lays the lines out for the width once; paint() and shownLines() use that layout.
    void layOut(qreal width, Qt::LayoutDirection direction);
    QStringList shownLines() const;
    qreal shownHeight() const;
    // Draws the laid-out lines from the box's top, each on the leading side.
    void paint(QPainter &painter, const QRectF &box, Qt::LayoutDirection direction) const;
    qreal lineAdvance() const;

private:
    struct Line
    {
        QString text;
        qreal width = 0;
    };
    QList<Line> lay(qreal width, Qt::LayoutDirection direction) const;

    QString m_text;
    QFont m_font;
    QColor m_colour;
    const int m_maxLines;
    const qreal m_lineHeight;
    QList<Line> m_lines;
};

// The same text as a widget of its own.
class ExamCommitteeClampedText : public QWidget
{
    Q_OBJECT
public:
    ExamCommitteeClampedText(QString text, QFont font, QColor colour, int maxLines, qreal lineHeight,
                             QWidget *parent = nullptr);
    ~ExamCommitteeClampedText() override;

    QString text() const { return m_lines.text(); }
    void setText(QString text);
    QColor colour() const { return m_lines.colour(); }
    void setColour(QColor colour);
    // The lines as shown at the current width.
    QStringList shownLines() const { return m_lines.shownLines(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ExamCommitteeTextLines m_lines;
};
