/*
 * Lays tiles out in equal cells, with the column count taken from a width by the caller's shape.
 * The height follows from the width, so a resize that changes it asks the parent layout for
 * another pass, and the tiles are then placed by hand.
 */
#include "widgets/dovrane_tile_grid.h"

#include <QResizeEvent>
#include <QStyle>
#include <cmath>

DovraneTileGrid::DovraneTileGrid(const QString &objectName, Shape shape, QWidget *parent)
    : QWidget(parent), m_shape(std::move(shape))
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, m_shape.vertical);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DovraneTileGrid::addTile(QWidget *tile)
{
    tile->setParent(this);
    m_tiles.append(tile);
    updateGeometry();
}

int DovraneTileGrid::columns() const
{
    return columnsForWidth(width());
}

// columnsFor must return at least 1, as the results here are divided by it. When the shape counts
// from the window, w is ignored.
int DovraneTileGrid::columnsForWidth(int w) const
{
    if (m_shape.columnsFromWindow) {
        const QWidget *top = window();
        return m_shape.columnsFor(top ? top->width() : width());
    }
    return m_shape.columnsFor(w);
}

// With w 1000, room 10, spacing 20 and 3 columns: (1000 - 20 - 40) / 3, about 313.3.
qreal DovraneTileGrid::cellWidth(int w, int cols) const
{
    return (w - 2 * m_shape.room - (cols - 1) * qreal(m_shape.spacing)) / cols;
}

int DovraneTileGrid::heightForWidth(int w) const
{
    const int cols = columnsForWidth(w);
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = int((m_tiles.size() + cols - 1) / cols);
    if (rows == 0)
        return 0;
    return int(std::ceil(rows * cellHeight(w, cols) + (rows - 1) * m_shape.spacing)) + 2 * m_shape.room;
}

QSize DovraneTileGrid::sizeHint() const
{
    // Until the grid has been given a size, its height is worked out for a width of 900.
    return QSize(900, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : 900));
}

void DovraneTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width asks for a new height: the layout takes it from the hint on its next pass.
    if (heightForWidth(event->oldSize().width()) != heightForWidth(width()))
        updateGeometry();
    place();
}

void DovraneTileGrid::place()
{
    const int cols = columns();
    const qreal w = cellWidth(width(), cols), h = cellHeight(width(), cols);
    const int room = m_shape.room;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const int row = int(i / cols), column = int(i % cols);
        const QRectF cell(room + column * (w + m_shape.spacing), room + row * (h + m_shape.spacing), w, h);
        // Mirrors the cell in a right-to-left layout, so the first tile stands at the right.
        const QRect box = QStyle::visualRect(layoutDirection(), rect(), cell.toRect());
        // The tile's widget reaches past its cell by the room on each side; the outer tiles thus
        // end at the grid's own edge.
        m_tiles.at(i)->setGeometry(box.adjusted(-room, -room, room, room));
    }
}
