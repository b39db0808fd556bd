#pragma once

#include <QList>
#include <QWidget>
#include <functional>

// The cards of a home screen, as many to a row as the width allows, each a fixed ratio wider than
// tall and spaced evenly; as tall as all its rows (it never scrolls on its own). The first card of
// a row stands at the right of a right-to-left page. A room around every cell lets the cards draw a
// glow into the gaps and the grid's edge.
class DovraneTileGrid : public QWidget
{
public:
    struct Shape
    {
        std::function<int(int width)> columnsFor;
        int spacing = 14;
        qreal aspect = 1; // width over height
        int room = 0;     // added around every cell, inside the grid's edge too
        bool columnsFromWindow = false; // count columns from the window's width, not the grid's
        QSizePolicy::Policy vertical = QSizePolicy::Fixed;
        int minimumWidth = 200;
    };

    DovraneTileGrid(const QString &objectName, Shape shape, QWidget *parent = nullptr);

    void addTile(QWidget *tile);
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // As tall as the rows at the grid's present width: a layout takes a fixed height from the hint,
    // and a hint for another width would cut the last row off or leave a gap under it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(m_shape.minimumWidth, 0); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsForWidth(int w) const;
    qreal cellWidth(int w, int cols) const;
    qreal cellHeight(int w, int cols) const { return cellWidth(w, cols) / m_shape.aspect; }
    void place();

    const Shape m_shape;
    QList<QWidget *> m_tiles;
};
