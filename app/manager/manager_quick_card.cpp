/*
 * Draws an action tile as a white rounded card with the texts placed under its icon badge, setting
 * the entrance on the painter first so that it acts on the cached picture as a whole.
 */
#include "manager/manager_quick_card.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor managerQuickCardTint(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

ManagerQuickCard::ManagerQuickCard(QIcon icon, QColor accent, QString title, QString subtitle,
                                   std::function<void()> onTap, QWidget *parent)
    : DovraneHomeActionTile(std::move(icon), std::move(accent), std::move(title), std::move(subtitle),
                            QColor(0x1F, 0x2A, 0x37), inset, std::move(onTap), parent)
{
}

ManagerQuickCard::~ManagerQuickCard() = default;

void ManagerQuickCard::layOutTexts()
{
    DovraneHomeActionTile::layOutTexts();
    // The cached picture holds the old text lines, so it must go whenever they are laid out again.
    dropCached();
}

void ManagerQuickCard::paintCard(QPainter &painter) const
{
    // Half a unit in from each edge, the 1-wide border stays wholly inside the widget instead of
    // being cut in half.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(managerQuickCardTint(accent(), 0.2), 1));
    painter.drawPath(path);

    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QRectF circle = paintBadge(painter, content, managerQuickCardTint(accent(), 0.13), accent());
    paintTexts(painter, content, circle.bottom() + 6);
}

void ManagerQuickCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    applyEntrance(painter);
    drawCached(painter, [this](QPainter &card) { paintCard(card); });
}
