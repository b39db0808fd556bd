#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

// A round picture of a person with a small round number badge at its lower left. No photos are kept
// on this device yet, so the picture is the fall-back icon (or the name's first letter when the icon
// is empty). The badge colour follows the photo kind ("students" or "drivers").
class TransportNumberedPhotoAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int badgeSize = 20;

    TransportNumberedPhotoAvatar(QString kind, QString personId, QString fullName, QIcon fallbackIcon, int number,
                                 qreal radius, bool allowPick = false, std::function<void()> onTap = {},
                                 QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    QString personId() const { return m_personId; }
    QString fullName() const { return m_fullName; }
    int number() const { return m_number; }
    qreal radius() const { return m_radius; }
    bool allowsPick() const { return m_allowPick; }
    QColor badgeColour() const { return badgeColourFor(m_kind); }

    static QColor badgeColourFor(const QString &kind);
    // A plain person silhouette, the usual fall-back picture.
    static QIcon personIcon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QString m_kind;
    const QString m_personId;
    const QString m_fullName;
    const QIcon m_icon;
    const int m_number;
    const qreal m_radius;
    const bool m_allowPick;
    const std::function<void()> m_onTap;
};
