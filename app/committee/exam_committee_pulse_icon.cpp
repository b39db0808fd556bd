/*
 * Draws an icon on a shadowed rounded square and lets it breathe. Each tick of the motion becomes
 * a scale, the scale asks for a repaint only if it alters the drawn size, and the paint event has
 * the face blit its cached pixmap at that scale. The pixmap is built on the first paint and again
 * when the device pixel ratio changes; icon, colours and size are fixed at construction, so they
 * cannot make it stale.
 */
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

ExamCommitteePulseFace::ExamCommitteePulseFace(QIcon icon, QColor colour, QColor background, qreal size)
    : m_icon(std::move(icon)), m_colour(std::move(colour)), m_background(std::move(background)), m_size(size)
{
}

qreal ExamCommitteePulseFace::roomFor(qreal size)
{
    // Half of the growth falls on each side: a size of 48 needs 1.44 for it and about 34.68 for
    // the shadow, rounded up to 37.
    return std::ceil(size * (maxScale - 1) / 2 + ExamCommitteePaint::shadowReach(kPulseShadowBlur, kPulseShadowSpread));
}

void ExamCommitteePulseFace::paint(QPainter &painter, QPointF centre, qreal scale, qreal devicePixelRatio)
{
    const qreal room = roomFor(m_size);
    const qreal side = m_size + 2 * room;
    // Drawn at the largest scale so that growing never blurs it.
    const qreal drawRatio = std::max<qreal>(devicePixelRatio, 1) * maxScale;
    if (m_face.isNull() || !qFuzzyCompare(m_face.devicePixelRatio(), drawRatio)) {
        const QRectF square(room, room, m_size, m_size);
        const qreal radius = 0.3 * m_size;
        QColor shadowColour = m_colour;
        shadowColour.setAlphaF(0.16f);
        const ExamCommitteePaint::Shadow shadow = ExamCommitteePaint::shadowOf(
            square, radius, shadowColour, kPulseShadowBlur, kPulseShadowSpread, drawRatio);
        QPixmap pixmap(QSize(int(std::ceil(side * drawRatio)), int(std::ceil(side * drawRatio))));
        pixmap.setDevicePixelRatio(drawRatio);
        pixmap.fill(Qt::transparent);
        QPainter face(&pixmap);
        face.setRenderHint(QPainter::Antialiasing);
        face.setRenderHint(QPainter::SmoothPixmapTransform);
        face.drawImage(shadow.origin, shadow.image);
        QPainterPath path;
        // Inset by half the pen's width, so that the border lies wholly inside the square.
        path.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        face.fillPath(path, m_background);
        QColor border = m_colour;
        border.setAlphaF(0.24f);
        face.setPen(QPen(border, 1));
        face.drawPath(path);
        const qreal glyph = 0.52 * m_size;
        const QPixmap tinted = DovraneIconBadge::tintedPixmap(m_icon, QSizeF(glyph, glyph), m_colour, drawRatio);
        if (!tinted.isNull())
            face.drawPixmap(QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), tinted,
                            QRectF(tinted.rect()));
        // Painting has to end before the pixmap is copied into the cache.
        face.end();
        m_face = pixmap;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);
    painter.scale(scale, scale);
    // The square sits in the middle of the pixmap, so starting at minus half the side puts its
    // centre on the given point, and the scaling works about that centre.
    painter.drawPixmap(QRectF(-side / 2, -side / 2, side, side), m_face, QRectF(m_face.rect()));
    painter.restore();
}

ExamCommitteePulseIcon::ExamCommitteePulseIcon(QIcon icon, QColor colour, QColor background, qreal size,
                                               QWidget *parent)
    : QWidget(parent), m_face(std::move(icon), std::move(colour), std::move(background), size)
{
    setObjectName(QStringLiteral("examCommitteePulseIcon"));
    // Clicks pass through to whatever lies below the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion = new ExamCommitteeMotion(this, pulseMs, ExamCommitteeMotion::Kind::ForthAndBack,
                                       QEasingCurve::InOutSine);
    connect(m_motion, &ExamCommitteeMotion::tick, this,
            [this](qreal t) { setScale(ExamCommitteePulseFace::scaleAt(t)); });
}

ExamCommitteePulseIcon::~ExamCommitteePulseIcon() = default;

QSize ExamCommitteePulseIcon::sizeHint() const
{
    const int side = int(std::ceil(iconSize() + 2 * roomFor(iconSize())));
    return QSize(side, side);
}

QRectF ExamCommitteePulseIcon::squareRect() const
{
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - iconSize() / 2, centre.y() - iconSize() / 2, iconSize(), iconSize());
}

void ExamCommitteePulseIcon::setScale(qreal scale)
{
    // The new scale is kept even when no repaint follows, so small moves add up until they cross a
    // step. At a size of 48 the steps run from 92 to 102, about ten repaints for one sweep.
    m_scale = scale;
    // Repaint only when the drawn size moves by half a pixel or more.
    if (ExamCommitteePulseFace::stepOf(m_scale, iconSize()) != m_drawnStep)
        update();
}

void ExamCommitteePulseIcon::paintEvent(QPaintEvent *)
{
    // Recorded while painting and not in setScale, so that it stands for what is on screen: ticks
    // that come before the paint are still measured against the last drawn size.
    m_drawnStep = ExamCommitteePulseFace::stepOf(m_scale, iconSize());
    QPainter painter(this);
    m_face.paint(painter, squareRect().center(), m_scale, devicePixelRatioF());
}
