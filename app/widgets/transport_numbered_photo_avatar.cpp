#include "widgets/transport_numbered_photo_avatar.h"

#include "dovrane_theme.h"
#include "widgets/dovrane_icon_badge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb _studentsBadge = DovraneTheme::blue;
constexpr QRgb _driversBadge = 0xFF2E7D32;

} // namespace

TransportNumberedPhotoAvatar::TransportNumberedPhotoAvatar(QString kind, QString personId, QString fullName,
                                                           QIcon fallbackIcon, int number, qreal radius,
                                                           bool allowPick, std::function<void()> onTap,
                                                           QWidget *parent)
    : QWidget(parent), m_kind(std::move(kind)), m_personId(std::move(personId)), m_fullName(std::move(fullName)),
      m_icon(std::move(fallbackIcon)), m_number(number), m_radius(radius > 0 ? radius : 1), m_allowPick(allowPick),
      m_onTap(std::move(onTap))
{
    setObjectName(u"numberedPhotoAvatar"_s);
    setFixedSize(sizeHint());
    setToolTip(m_fullName);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

QColor TransportNumberedPhotoAvatar::badgeColourFor(const QString &kind)
{
    return QColor(kind == u"drivers"_s ? _driversBadge : _studentsBadge);
}

QIcon TransportNumberedPhotoAvatar::personIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(20, 6, 24, 24));
    QPainterPath shoulders;
    shoulders.moveTo(8, 60);
    shoulders.cubicTo(8, 40, 20, 34, 32, 34);
    shoulders.cubicTo(44, 34, 56, 40, 56, 60);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    painter.end();
    return QIcon(pixmap);
}

QSize TransportNumberedPhotoAvatar::sizeHint() const
{
    const int side = qCeil(m_radius * 2);
    return QSize(side, side);
}

void TransportNumberedPhotoAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_radius * 2, m_radius * 2);
    const QColor accent = badgeColour();

    painter.setPen(Qt::NoPen);
    QColor ground = accent;
    ground.setAlpha(28);
    painter.setBrush(ground);
    painter.drawEllipse(circle);

    const QPixmap glyph = m_icon.isNull() ? QPixmap()
                                          : DovraneIconBadge::tintedPixmap(m_icon, QSizeF(m_radius, m_radius), accent,
                                                                           devicePixelRatioF());
    if (!glyph.isNull()) {
        painter.drawPixmap(QPointF(m_radius / 2, m_radius / 2), glyph);
    } else if (!m_fullName.trimmed().isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(8, qRound(m_radius * 0.9)));
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(circle, Qt::AlignCenter, m_fullName.trimmed().left(1));
    }

    // The badge sits at the lower left, inside the widget's square.
    const QRectF badge(0, circle.bottom() - badgeSize, badgeSize, badgeSize);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(accent);
    painter.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    QFont digits = painter.font();
    digits.setBold(true);
    digits.setPointSize(10);
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::number(m_number));
}

void TransportNumberedPhotoAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
