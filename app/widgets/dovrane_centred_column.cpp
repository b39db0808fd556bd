/*
 * Centres the column by recomputing the layout's side margins on every resize, leaving the top and
 * bottom padding as given.
 */
#include "widgets/dovrane_centred_column.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

DovraneCentredColumn::DovraneCentredColumn(const QString &objectName, int maxWidth, QMargins padding, int spacing,
                                           QWidget *parent)
    : QWidget(parent), m_maxWidth(maxWidth), m_padding(padding)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(m_padding);
    m_column->setSpacing(spacing);
}

void DovraneCentredColumn::resizeEvent(QResizeEvent *event)
{
    // The room beyond the widest column goes to both sides alike.
    const int room = event->size().width() - m_padding.left() - m_padding.right() - m_maxWidth;
    // With a width of 1000, side paddings of 16 and a maximum of 600, room is 368, so each side
    // gets 184 more and the column is 600 wide. In a narrower host room is negative, and only the
    // padding remains.
    const int extra = std::max(0, room / 2);
    m_column->setContentsMargins(m_padding.left() + extra, m_padding.top(), m_padding.right() + extra,
                                 m_padding.bottom());
    QWidget::resizeEvent(event);
}
