#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

// A square, softly tinted badge holding an icon in the badge's colour.
class DovraneIconBadge : public QWidget
{
    Q_OBJECT
public:
    DovraneIconBadge(QIcon icon, QColor colour, qreal size, QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }
    qreal badgeSize() const { return m_size; }
    qreal cornerRadius() const { return m_size * 0.34; }
    // Where the icon is drawn: 0.54 of the size, centred.
    QRectF iconRect() const;

    QSize sizeHint() const override;

    // The icon at logical size `size`, every opaque pixel recoloured to `colour`.
    static QPixmap tintedPixmap(const QIcon &icon, QSizeF size, const QColor &colour, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QIcon m_icon;
    const QColor m_colour;
    const qreal m_size;
};
