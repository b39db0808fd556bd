#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>

// The base of the kit's widget effects. Like Qt's own effects, it draws the widget from a pixmap of
// it, but paints that pixmap with the widget's layout direction: Qt starts its pixmap's painter
// without one, and every text a style aligns to the leading edge (a drop-down's, a placeholder's, a
// button's beside its icon) would be drawn at the left of a right-to-left screen.
class NorvoDirectedEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    // The effect of widget, which owns it once it is set on it.
    explicit NorvoDirectedEffect(QWidget *widget);

protected:
    // The widget as it draws itself now, at the painter's pixel ratio. Its top left corner goes at
    // the source's logical bounding rect's.
    QPixmap widgetPixmap(QPainter *painter);

private:
    QPointer<QWidget> m_widget;
};
