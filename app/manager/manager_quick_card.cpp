#include "manager/manager_quick_card.h"

#include "committee/exam_committee_motion.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QFont managerQuickCardFont(qreal pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(qRound(pixelSize));
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

QColor managerQuickCardTint(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

ManagerQuickCard::ManagerQuickCard(QIcon icon, QColor accent, QString title, QString subtitle,
                                   std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_accent(std::move(accent)), m_onTap(std::move(onTap)),
      m_titleText(std::move(title), managerQuickCardFont(15, true), QColor(0x1F, 0x2A, 0x37), 2, 1.3),
      m_subtitleText(std::move(subtitle), managerQuickCardFont(12, false), QColor(0x66, 0x70, 0x85), 2, 1.35)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_titleText.text());
    m_entrance = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutCubic);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this] { update(); });
}

ManagerQuickCard::~ManagerQuickCard() = default;

qreal ManagerQuickCard::entranceProgress() const
{
    return m_entrance->value();
}

void ManagerQuickCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal width = std::max<qreal>(10, this->width() - 2 * inset);
    m_titleText.layOut(width, layoutDirection());
    m_subtitleText.layOut(width, layoutDirection());
    m_card = QPixmap();
}

void ManagerQuickCard::buildCard()
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(managerQuickCardTint(m_accent, 0.2), 1));
    painter.drawPath(path);

    // The icon leads at the top: at the right of a right-to-left card.
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF circle(rightToLeft ? content.right() - iconCircle : content.left(), content.top(), iconCircle,
                        iconCircle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(managerQuickCardTint(m_accent, 0.13));
    painter.drawEllipse(circle);
    const QSizeF glyph(iconCircle * 0.55, iconCircle * 0.55);
    painter.drawPixmap(QRectF(circle.center() - QPointF(glyph.width() / 2, glyph.height() / 2), glyph),
                       DovraneIconBadge::tintedPixmap(m_icon, glyph, m_accent, ratio), QRectF());

    // Bottom up: the subtitle on the content's floor, the title above it.
    const qreal subtitleHeight = m_subtitleText.shownHeight();
    const qreal titleHeight = m_titleText.shownHeight();
    const qreal subtitleTop = content.bottom() - subtitleHeight;
    const qreal titleTop = std::max(circle.bottom() + 6, subtitleTop - 4 - titleHeight);
    m_titleText.paint(painter, QRectF(content.left(), titleTop, content.width(), titleHeight), layoutDirection());
    m_subtitleText.paint(painter, QRectF(content.left(), std::max(subtitleTop, titleTop + titleHeight + 4),
                                         content.width(), subtitleHeight),
                         layoutDirection());
    painter.end();
    m_card = pixmap;
}

void ManagerQuickCard::paintEvent(QPaintEvent *)
{
    if (m_card.isNull() || !qFuzzyCompare(m_card.devicePixelRatio(), devicePixelRatioF()))
        buildCard();
    const qreal t = entranceProgress();
    QPainter painter(this);
    painter.setOpacity(std::clamp(t, 0.0, 1.0) * (m_pressed ? 0.85 : 1.0));
    painter.drawPixmap(QPointF(0, entranceRise * (1 - t)), m_card);
}

void ManagerQuickCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ManagerQuickCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint()))
        m_onTap();
}
