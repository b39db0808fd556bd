#pragma once

#include "transport/transport_local_photo_avatar.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

// The round photo of a person (TransportLocalPhotoAvatar) with a 20 by 20 round badge at its lower
// left showing the row number in small white bold digits. The badge colour follows the photo kind
// ("students" or "drivers").
class TransportNumberedPhotoAvatar : public TransportLocalPhotoAvatar
{
    Q_OBJECT
public:
    static constexpr int badgeSize = 20;

    TransportNumberedPhotoAvatar(QString kind, QString personId, QString fullName, QIcon fallbackIcon, int number,
                                 qreal radius, bool allowPick = false, std::function<void()> onTap = {},
                                 QWidget *parent = nullptr);

    int number() const { return m_number; }
    QColor badgeColour() const { return badgeColourFor(kind()); }

    static QColor badgeColourFor(const QString &kind);
    // A plain person silhouette, the usual fall-back picture.
    static QIcon personIcon();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_number;
};
