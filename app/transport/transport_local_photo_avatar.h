#pragma once

#include <QCoroTask>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

// A round photo of a person from TransportLocalPhotoStore, cropped to cover the circle. Without a
// photo: for kinds containing "driver" (trimmed, any case) a bus in orange on light orange, else
// the fallback icon in slate on near white; both edged in the style's border colour. It asks the store when shown and again after every change of the store's
// counter (never while painting). A tap runs the tap action, else, with tap-to-pick, picks and
// uploads a new photo; without either it ignores taps.
class TransportLocalPhotoAvatar : public QWidget
{
    Q_OBJECT
public:
    TransportLocalPhotoAvatar(QString kind, QString personId, QString fullName, QIcon fallbackIcon, qreal radius,
                              bool allowPick = false, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    QString personId() const { return m_personId; }
    QString fullName() const { return m_fullName; }
    qreal radius() const { return m_radius; }
    bool allowsPick() const { return m_allowPick; }
    // The photo shown now; null while there is none.
    const QImage &photo() const { return m_photo; }
    bool showsDriverFallback() const { return isDriverKind(m_kind); }
    // Whether the kind, trimmed and lower-cased, names drivers.
    static bool isDriverKind(const QString &kind);

    // The style of the kind: the glyph's colour (also the number badge's fill), the circle's and
    // its edge's.
    QColor fallbackColour() const;
    QColor fallbackGround() const;
    QColor borderColour() const;
    static QColor fallbackColourFor(const QString &kind);
    static constexpr qreal borderWidth = 1.4;

    // A school bus seen from the side, one colour on a transparent square.
    static QIcon busIcon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The store answered (also when nothing changed); tests wait on it.
    void photoLoaded();

protected:
    // The circle's top left corner inside the widget (a badge may need room beside it).
    void setCircleOrigin(QPointF origin) { m_origin = origin; }
    QPointF circleOrigin() const { return m_origin; }
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> load();
    void reload();

    const QString m_kind;
    const QString m_personId;
    const QString m_fullName;
    const QIcon m_icon;
    const qreal m_radius;
    const bool m_allowPick;
    const std::function<void()> m_onTap;
    QImage m_photo;
    QByteArray m_photoBytes;
    QPointF m_origin;
    bool m_stale = true;  // to be asked again at the next show
    quint64 m_loads = 0;  // the latest load wins
};
