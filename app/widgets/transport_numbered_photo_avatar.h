#pragma once

#include "transport/transport_local_photo_avatar.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

// The round photo of a person (TransportLocalPhotoAvatar) with a 20 by 20 round badge over its
// lower left corner, reaching 4 pixels past the circle, showing the row number in small white
// heavy digits on the kind's glyph colour (orange for drivers, slate for the others).
class TransportNumberedPhotoAvatar : public TransportLocalPhotoAvatar
{
    Q_OBJECT
public:
    static constexpr int badgeSize = 20;
    static constexpr int badgeOverhang = 4;

    TransportNumberedPhotoAvatar(QString kind, QString personId, QString fullName, QIcon fallbackIcon, int number,
                                 qreal radius, bool allowPick = false, std::function<void()> onTap = {},
                                 QWidget *parent = nullptr);

    int number() const { return m_number; }
    QColor badgeColour() const { return badgeColourFor(kind()); }
    // The badge's box inside the widget.
    QRectF badgeRect() const;
    // The circle's size with room for the badge's overhang at the left and the bottom.
    QSize sizeHint() const override;

    static QColor badgeColourFor(const QString &kind);
    // A plain person silhouette, the usual fall-back picture.
    static QIcon personIcon();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_number;
};
