#include "committee/exam_committee_pulse_icon.h"

#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "widgets/dovrane_icon_badge.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kPulseShadowBlur = 18;
constexpr qreal kPulseShadowSpread = 2;

} // namespace

ExamCommitteePulseIcon::ExamCommitteePulseIcon(QIcon icon, QColor colour, QColor background, qreal size,
                                               QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_colour(std::move(colour)), m_background(std::move(background)),
      m_size(size)
{
    setObjectName(QStringLiteral("examCommitteePulseIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion = new ExamCommitteeMotion(this, pulseMs, ExamCommitteeMotion::Kind::ForthAndBack,
                                       QEasingCurve::InOutSine);
    connect(m_motion, &ExamCommitteeMotion::tick, this,
            [this](qreal t) { setScale(minScale + (maxScale - minScale) * t); });
}

ExamCommitteePulseIcon::~ExamCommitteePulseIcon() = default;

qreal ExamCommitteePulseIcon::roomFor(qreal size)
{
    return std::ceil(size * (maxScale - 1) / 2 + ExamCommitteePaint::shadowReach(kPulseShadowBlur, kPulseShadowSpread));
}

QSize ExamCommitteePulseIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size + 2 * roomFor(m_size)));
    return QSize(side, side);
}

QRectF ExamCommitteePulseIcon::squareRect() const
{
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - m_size / 2, centre.y() - m_size / 2, m_size, m_size);
}

void ExamCommitteePulseIcon::setScale(qreal scale)
{
    m_scale = scale;
    // Repaint only when the drawn size moves by a quarter pixel or more.
    const int step = qRound(m_scale * m_size * 4);
    if (step != m_drawnStep)
        update();
}

QPixmap ExamCommitteePulseIcon::face(qreal ratio)
{
    // Drawn at the largest scale so that growing never blurs it.
    const qreal drawRatio = ratio * maxScale;
    if (!m_face.isNull() && qFuzzyCompare(m_face.devicePixelRatio(), drawRatio))
        return m_face;
    const qreal room = roomFor(m_size);
    const qreal side = m_size + 2 * room;
    const QRectF square(room, room, m_size, m_size);
    const qreal radius = 0.3 * m_size;

    QColor shadowColour = m_colour;
    shadowColour.setAlphaF(0.16f);
    ExamCommitteePaint::Shadow shadow =
        ExamCommitteePaint::shadowOf(square, radius, shadowColour, kPulseShadowBlur, kPulseShadowSpread, drawRatio);

    QPixmap pixmap(QSize(int(std::ceil(side * drawRatio)), int(std::ceil(side * drawRatio))));
    pixmap.setDevicePixelRatio(drawRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shadow.origin, shadow.image);
    QPainterPath path;
    path.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, m_background);
    QColor border = m_colour;
    border.setAlphaF(0.24f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    const qreal glyph = 0.52 * m_size;
    const QPixmap tinted = DovraneIconBadge::tintedPixmap(m_icon, QSizeF(glyph, glyph), m_colour, drawRatio);
    painter.drawPixmap(QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), tinted,
                       QRectF(tinted.rect()));
    painter.end();
    m_face = pixmap;
    return m_face;
}

void ExamCommitteePulseIcon::paintEvent(QPaintEvent *)
{
    m_drawnStep = qRound(m_scale * m_size * 4);
    const QPixmap image = face(devicePixelRatioF());
    const qreal room = roomFor(m_size);
    const qreal side = m_size + 2 * room;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = squareRect().center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), image, QRectF(image.rect()));
}
