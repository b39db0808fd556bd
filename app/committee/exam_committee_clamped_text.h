#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

class QTextLayout;

// Text wrapped to the width, at most maxLines lines, the last one cut with an ellipsis when more
// text remains; lines are lineHeight times the font's pixel size apart (0: the font's own
// spacing). Laid out once per width, so repainting it costs only the drawing.
class ExamCommitteeClampedText : public QWidget
{
    Q_OBJECT
public:
    ExamCommitteeClampedText(QString text, QFont font, QColor colour, int maxLines, qreal lineHeight,
                             QWidget *parent = nullptr);
    ~ExamCommitteeClampedText() override;

    QString text() const { return m_text; }
    void setText(QString text);
    QColor colour() const { return m_colour; }
    void setColour(QColor colour);
    // The lines as shown at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line
    {
        QString text;
        qreal width = 0;
    };
    QList<Line> linesFor(qreal width) const;
    qreal lineAdvance() const;
    void relayout();

    QString m_text;
    QColor m_colour;
    const int m_maxLines;
    const qreal m_lineHeight;
    QList<Line> m_lines;
};
