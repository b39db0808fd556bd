/*
 * Lays items out in rows that wrap at the given width. One routine, arrange(), does the measuring
 * for heightForWidth() and the placing for setGeometry(), so the height promised for a width
 * matches the rows really made. Empty items, such as hidden widgets, take neither room nor gap.
 */
#include "ui/norvo_flow_layout.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

NorvoFlowLayout::NorvoFlowLayout(QWidget *parent, int gap) : QLayout(parent), m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

NorvoFlowLayout::~NorvoFlowLayout()
{
    // The layout owns its items; takeAt(0) returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void NorvoFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int NorvoFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *NorvoFlowLayout::itemAt(int index) const
{
    // value() gives null outside the list, the end mark Qt expects when it walks a layout.
    return m_items.value(index);
}

QLayoutItem *NorvoFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations NorvoFlowLayout::expandingDirections() const
{
    return {};
}

bool NorvoFlowLayout::hasHeightForWidth() const
{
    return true;
}

int NorvoFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize NorvoFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + m_gap;
        height = std::max(height, item->sizeHint().height());
    }
    // Each item added a gap, so the last one is taken off; with no items the result is held at 0.
    return QSize(std::max(0, width - m_gap), height);
}

QSize NorvoFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    // As wide as the widest single item, since the others can wrap below it.
    return size;
}

void NorvoFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int NorvoFlowLayout::arrange(const QRect &rect, bool place) const
{
    const bool rightToLeft = parentWidget() ? parentWidget()->layoutDirection() == Qt::RightToLeft
                                            : QGuiApplication::isRightToLeft();
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The first item of a row never wraps, however wide. In a width of 200 with gap 8, items
        // of 90 start at 0 and 98; the third would start at 196 and end past 200, so it opens a
        // new row.
        if (x > 0 && x + size.width() > rect.width()) {
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (place) {
            // QRect::right() is the last pixel inside, hence the 1: in a rect from 0 to 199, a
            // first item of 60 starts at 140.
            const int left = rightToLeft ? rect.right() + 1 - x - size.width() : rect.left() + x;
            item->setGeometry(QRect(QPoint(left, rect.top() + y), size));
        }
        x += size.width() + m_gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}
