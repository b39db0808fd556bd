/*
 * Builds the pieces the payroll screens share: the total card, the empty-state box and a flat icon
 * button. Both widgets lay out their labels once in the constructor and paint only the background
 * themselves, through paintRounded, so the child labels appear on top of it.
 */
#include "investor/teacher_salary_widgets.h"

#include "dovrane_theme.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kEmptyBoxBorder = 0xFFE4EAF0;
constexpr QRgb kEmptyBoxIcon = 0xFF78909C;

// Opens its own painter on the widget, so call it only from that widget's paintEvent. The
// half-pixel inset centres a 1 px border on whole pixels and keeps it inside the widget: a width
// of 100 gives a path from 0.5 to 99.5.
void paintRounded(QWidget *widget, QColor fill, std::optional<QColor> border, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    if (border) {
        painter.setPen(QPen(*border, 1));
        painter.drawPath(path);
    }
}

} // namespace

_SalaryTotalCard::_SalaryTotalCard(const QString &amountText, const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(14);
    row->addWidget(NorvoWidgetKit::iconLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Payments, Qt::white), 40,
                                             this),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *label = NorvoWidgetKit::label(u"مجموع الرواتب المدفوعة"_s, objectName + u"Label"_s, this);
    label->setStyleSheet(u"color: rgba(255, 255, 255, 0.85);"_s);
    texts->addWidget(label);
    // The unit is added here, so callers pass the bare amount.
    m_amount = NorvoWidgetKit::boldLabel(amountText + u" د.ع"_s, this, 1.6);
    m_amount->setObjectName(objectName + u"Amount"_s);
    m_amount->setStyleSheet(u"color: white;"_s);
    texts->addWidget(m_amount);
    row->addLayout(texts, 1);
}

// Returns what the label shows, unit included: a card built with "1,000" gives "1,000 د.ع".
QString _SalaryTotalCard::amountText() const
{
    return m_amount->text();
}

void _SalaryTotalCard::paintEvent(QPaintEvent *)
{
    paintRounded(this, QColor(DovraneTheme::navy), std::nullopt, 20);
}

_EmptyBox::_EmptyBox(const QIcon &icon, const QString &text, const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 22, 18, 22);
    column->setSpacing(10);
    column->addWidget(NorvoWidgetKit::iconLabel(icon, 40, this), 0, Qt::AlignHCenter);
    QLabel *label = NorvoWidgetKit::centredLabel(text, objectName + u"Text"_s, this);
    // Colours the text only; the icon is shown as passed, so a caller wanting both alike draws it
    // in iconColour().
    label->setStyleSheet(u"color: %1;"_s.arg(iconColour().name()));
    column->addWidget(label);
}

QColor _EmptyBox::iconColour()
{
    return QColor::fromRgba(kEmptyBoxIcon);
}

void _EmptyBox::paintEvent(QPaintEvent *)
{
    paintRounded(this, Qt::white, QColor::fromRgba(kEmptyBoxBorder), 16);
}

QToolButton *salaryIconButton(const QIcon &icon, const QString &tip, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    // The button has no text, so the tip also gives screen readers something to announce.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}
