#include "transport/transport_feature_card.h"

#include "committee/exam_committee_motion.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

TransportFeatureCard::TransportFeatureCard(QString title, QString subtitle, bool active, std::function<void()> onTap,
                                           QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_active(active),
      m_onTap(std::move(onTap))
{
    setObjectName(u"transportFeatureCard"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(m_title);
    m_entrance = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutCubic);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this] { update(); });
}

TransportFeatureCard::~TransportFeatureCard() = default;

qreal TransportFeatureCard::entranceProgress() const
{
    return m_entrance->value();
}

QSize TransportFeatureCard::sizeHint() const
{
    return QSize(600, cardHeight);
}

QSize TransportFeatureCard::minimumSizeHint() const
{
    return QSize(200, cardHeight);
}

void TransportFeatureCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card = QPixmap();
}

void TransportFeatureCard::buildCard()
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
    QLinearGradient fill(card.topRight(), card.bottomLeft());
    fill.setColorAt(0, QColor(0x0B, 0x2E, 0x59));
    fill.setColorAt(1, QColor(0x17, 0x5D, 0xB0));
    painter.fillPath(path, fill);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const qreal pad = 22, arrow = 34;
    // The back arrow on the trailing side: at the left of a right-to-left card.
    const QRectF arrowBox(rightToLeft ? card.left() + pad : card.right() - pad - arrow, card.center().y() - arrow / 2,
                          arrow, arrow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(arrowBox);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = arrowBox.center();
    const qreal d = rightToLeft ? -1 : 1; // pointing away from the text
    painter.drawLine(c - QPointF(d * 7, 0), c + QPointF(d * 7, 0));
    painter.drawLine(c + QPointF(d * 7, 0), c + QPointF(d * 1, -6));
    painter.drawLine(c + QPointF(d * 7, 0), c + QPointF(d * 1, 6));

    const QRectF text(rightToLeft ? arrowBox.right() + 14 : card.left() + pad, card.top() + pad,
                      card.width() - 2 * pad - arrow - 14, card.height() - 2 * pad);
    QFont titleFont = font();
    titleFont.setPixelSize(19);
    titleFont.setWeight(QFont::Black);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(13);
    const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    const qreal gap = 6;
    const qreal top = text.center().y() - (titleMetrics.height() + gap + subtitleMetrics.height()) / 2;
    const Qt::Alignment align = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(text.left(), top, text.width(), titleMetrics.height()), align,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, text.width()));
    painter.setFont(subtitleFont);
    painter.setPen(QColor(255, 255, 255, 215));
    painter.drawText(QRectF(text.left(), top + titleMetrics.height() + gap, text.width(), subtitleMetrics.height()),
                     align, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, text.width()));
    painter.end();
    m_card = pixmap;
}

void TransportFeatureCard::paintEvent(QPaintEvent *)
{
    if (m_card.isNull() || !qFuzzyCompare(m_card.devicePixelRatio(), devicePixelRatioF()))
        buildCard();
    const qreal t = entranceProgress();
    QPainter painter(this);
    painter.setOpacity(std::clamp(t, 0.0, 1.0) * (m_active ? 1.0 : fadedOpacity) * (m_pressed ? 0.9 : 1.0));
    painter.drawPixmap(QPointF(0, entranceRise * (1 - t)), m_card);
}

void TransportFeatureCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void TransportFeatureCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_onTap)
        return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint()))
        m_onTap();
}
