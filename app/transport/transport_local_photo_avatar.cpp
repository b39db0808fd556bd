/*
 * Draws a circular avatar and keeps it in step with the photo store. Being shown or a change
 * signal leads to reload, which marks a hidden widget stale or starts load for a visible one; load
 * fetches the bytes, swaps the image if they differ and repaints. Painting uses only what load
 * left in the members. A click goes to the tap action first and to the store's picker second,
 * whose change signal brings a new photo back through the same reload.
 */
#include "transport/transport_local_photo_avatar.h"

#include "transport/transport_local_photo_store.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_silhouette_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb localAvatarOrange = 0xFFEA580C;
constexpr QRgb localAvatarLightOrange = 0xFFFFF7ED;
constexpr QRgb localAvatarOrangeEdge = 0xFFFED7AA;
constexpr QRgb localAvatarSlate = 0xFF475569;
constexpr QRgb localAvatarNearWhite = 0xFFF8FAFC;
constexpr QRgb localAvatarSlateEdge = 0xFFE2E8F0;

} // namespace

TransportLocalPhotoAvatar::TransportLocalPhotoAvatar(QString kind, QString personId, QString fullName,
                                                     QIcon fallbackIcon, qreal radius, bool allowPick,
                                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_kind(std::move(kind)), m_personId(std::move(personId)), m_fullName(std::move(fullName)),
      m_icon(std::move(fallbackIcon)), m_radius(radius > 0 ? radius : 1), m_allowPick(allowPick),
      m_onTap(std::move(onTap))
{
    setObjectName(u"localPhotoAvatar"_s);
    // A radius of zero or less has become 1 in the initialiser list, so the side is at least 2.
    // Inside the constructor sizeHint resolves to this class's version, so a subclass that needs
    // more room must set its own size afterwards.
    setFixedSize(sizeHint());
    setToolTip(m_fullName);
    if (m_onTap || m_allowPick)
        setCursor(Qt::PointingHandCursor);
    // The signal does not say whose photo changed, so each visible avatar asks again.
    connect(TransportLocalPhotoStore::changes(), &TransportPhotoChanges::changed, this, [this] { reload(); });
}

bool TransportLocalPhotoAvatar::isDriverKind(const QString &kind)
{
    return kind.trimmed().toLower().contains(u"driver"_s);
}

QColor TransportLocalPhotoAvatar::fallbackColourFor(const QString &kind)
{
    return QColor(isDriverKind(kind) ? localAvatarOrange : localAvatarSlate);
}

QColor TransportLocalPhotoAvatar::fallbackColour() const
{
    return fallbackColourFor(m_kind);
}

QColor TransportLocalPhotoAvatar::borderColour() const
{
    return QColor(showsDriverFallback() ? localAvatarOrangeEdge : localAvatarSlateEdge);
}

QColor TransportLocalPhotoAvatar::fallbackGround() const
{
    return QColor(showsDriverFallback() ? localAvatarLightOrange : localAvatarNearWhite);
}

QIcon TransportLocalPhotoAvatar::busIcon()
{
    return DovraneSilhouetteIcon::draw([](QPainter &painter) {
        QPainterPath body;
        body.addRoundedRect(QRectF(6, 12, 52, 36), 8, 8);
        QPainterPath windows;
        // The windows start at x = 11, 26 and 41, each 12 wide, with gaps of 3 between them.
        for (int i = 0; i < 3; ++i)
            windows.addRoundedRect(QRectF(11 + i * 15, 17, 12, 12), 2, 2);
        // Subtracting leaves the windows as holes, so the ground behind the glyph shows through
        // them.
        painter.drawPath(body.subtracted(windows));
        painter.drawEllipse(QRectF(12, 42, 13, 13));
        painter.drawEllipse(QRectF(39, 42, 13, 13));
    });
}

QSize TransportLocalPhotoAvatar::sizeHint() const
{
    // Rounded up so that a fractional diameter still fits: a radius of 17.3 gives 34.6 and a side
    // of 35.
    const int side = qCeil(m_radius * 2);
    return QSize(side, side);
}

void TransportLocalPhotoAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag starts as true, so the first show loads; a later show does so only after a change
    // that came while hidden.
    if (m_stale)
        reload();
}

void TransportLocalPhotoAvatar::reload()
{
    if (!isVisible()) {
        m_stale = true; // asked at the next show
        return;
    }
    m_stale = false;
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> TransportLocalPhotoAvatar::load()
{
    QPointer<TransportLocalPhotoAvatar> self(this);
    const quint64 ticket = ++m_loads;
    const std::optional<QByteArray> bytes = co_await TransportLocalPhotoStore::latest(m_kind, m_personId);
    // The widget may have been destroyed during the wait, so self is tested before m_loads is
    // read. If loads 4 and 5 overlap, the answer to 4 is dropped whenever it arrives, without
    // photoLoaded.
    if (!self || ticket != m_loads)
        co_return;
    const QByteArray next = bytes.value_or(QByteArray());
    // Comparing the bytes spares a decode and a repaint for an unchanged answer. An absence counts
    // as empty bytes, and bytes that cannot be decoded also give a null image and so the fallback.
    if (next != m_photoBytes) {
        m_photoBytes = next;
        m_photo = next.isEmpty() ? QImage() : QImage::fromData(next);
        update();
    }
    emit photoLoaded();
}

void TransportLocalPhotoAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(m_origin, QSizeF(m_radius * 2, m_radius * 2));
    QPainterPath round;
    round.addEllipse(circle);
    // The edge lies inside the circle, so nothing is drawn past it.
    const qreal inset = borderWidth / 2;
    const auto drawEdge = [&] {
        painter.setPen(QPen(borderColour(), borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    };

    if (!m_photo.isNull()) {
        // Cover: the middle of the photo, as large as the circle allows.
        const QSizeF photoSize = m_photo.size();
        // The larger ratio covers the circle: at radius 20 a 400 x 200 photo gets max(0.1, 0.2) =
        // 0.2 and is drawn 80 x 40, losing 20 on the left and on the right.
        const qreal scale = qMax(circle.width() / photoSize.width(), circle.height() / photoSize.height());
        QSizeF shown = photoSize * scale;
        QRectF target(QPointF(), shown);
        target.moveCenter(circle.center());
        painter.save();
        painter.setClipPath(round);
        painter.drawImage(target, m_photo);
        painter.restore();
        drawEdge();
        return;
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(fallbackGround());
    painter.drawEllipse(circle);
    drawEdge();
    const QIcon icon = showsDriverFallback() ? busIcon() : m_icon;
    if (icon.isNull())
        return;
    const qreal side = m_radius * 0.95;
    const QPixmap glyph = DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), fallbackColour(), devicePixelRatioF());
    painter.drawPixmap(QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph,
                       QRectF(glyph.rect()));
}

void TransportLocalPhotoAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole rectangle takes the tap, the corners outside the circle included; a release
    // outside it cancels.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    if (m_allowPick) {
        event->accept();
        QCoro::connect(TransportLocalPhotoStore::pickAndCrop(this, m_personId, m_kind, m_fullName), this, [] {});
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
