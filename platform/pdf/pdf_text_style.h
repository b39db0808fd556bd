#pragma once

#include <QColor>
#include <QList>
#include <QString>

// How a run of text looks. Sizes are in points; the face is always Noto Naskh Arabic,
// regular or bold.
struct NorvoPdfTextStyle
{
    double size = 11.0;
    bool bold = false;
    QColor color = QColor(Qt::black);
    bool strikeOut = false;

    static NorvoPdfTextStyle regular(double size, QColor color = QColor(Qt::black))
    {
        return {size, false, color, false};
    }
    static NorvoPdfTextStyle boldText(double size, QColor color = QColor(Qt::black))
    {
        return {size, true, color, false};
    }
};

// One run of a rich paragraph or cell: several spans share one line-broken, right-to-left paragraph.
struct NorvoPdfSpan
{
    QString text;
    NorvoPdfTextStyle style;
};

using NorvoPdfSpans = QList<NorvoPdfSpan>;
