/*
 * Shows a clickable header over details that are created on first opening. The header button's
 * checked state is the only record of whether the card is open: a click or setExpanded() changes
 * it, its toggled signal calls toggle(), and that shows or hides the details and turns the arrow.
 * Once built, the details are kept and only hidden, so the fill function runs at most once.
 */
#include "widgets/dovrane_expandable_card.h"

#include "dovrane_theme.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DovraneExpandableCard::DovraneExpandableCard(const QString &name, const QIcon &icon, const QString &title,
                                             const QString &subtitle,
                                             std::function<void(QWidget *, QVBoxLayout *)> fillDetails,
                                             QWidget *parent)
    : QWidget(parent), m_name(name), m_fillDetails(std::move(fillDetails))
{
    setObjectName(name);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);

    m_header = new QToolButton(content);
    m_header->setObjectName(name + u"Header"_s);
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The button's face is made of child widgets in a layout, not of its own text and icon. Each
    // child made here ignores the mouse, so that a click on it reaches the button.
    auto *headerRow = m_headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(4, 4, 4, 4);
    headerRow->setSpacing(12);
    auto *badge = new DovraneIconBadge(icon, QColor(DovraneTheme::blue), 40, m_header);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = NorvoWidgetKit::boldLabel(title, m_header);
    titleLabel->setObjectName(name + u"Title"_s);
    titleLabel->setWordWrap(true);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    QLabel *subtitleLabel = NorvoWidgetKit::label(subtitle, name + u"Subtitle"_s, m_header);
    subtitleLabel->setStyleSheet(u"color: #6B7785;"_s);
    subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitleLabel);
    headerRow->addLayout(texts, 1);
    m_arrow = new QLabel(u"▾"_s, m_header);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_arrow);
    // QToolButton works out its size hint from its own text and icon and ignores this layout, so
    // without a minimum height the header could cut its labels off.
    m_header->setMinimumHeight(headerRow->sizeHint().height());
    m_column->addWidget(m_header);
    connect(m_header, &QToolButton::toggled, this, &DovraneExpandableCard::toggle);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new DovraneWatermarkCard(content, QMargins(12, 10, 12, 10), Qt::white, std::nullopt, 18);
    layout->addWidget(m_card);
}

// The control goes just before the arrow, which stays last. Unlike the labels, it is not made
// transparent to the mouse here, so it can take its own clicks. The minimum height is measured
// again because the control may be taller than the texts.
void DovraneExpandableCard::addTrailing(QWidget *control)
{
    control->setParent(m_header);
    m_headerRow->insertWidget(m_headerRow->indexOf(m_arrow), control, 0, Qt::AlignVCenter);
    m_header->setMinimumHeight(m_headerRow->sizeHint().height());
}

void DovraneExpandableCard::removeShadow()
{
    // Setting a null effect makes Qt delete the installed one, so the shadow cannot be switched
    // back on from here.
    m_card->setGraphicsEffect(nullptr);
}

bool DovraneExpandableCard::isExpanded() const
{
    return m_header->isChecked();
}

void DovraneExpandableCard::setExpanded(bool open)
{
    // setChecked() emits toggled only on a real change, so asking for the current state does
    // nothing.
    m_header->setChecked(open);
}

void DovraneExpandableCard::toggle(bool open)
{
    // Building waits for the first opening, so a card that is never opened does not pay for its
    // details. Data that changes later does not run the fill function again.
    if (open && !m_details) {
        // The parent is the content widget that holds m_column, so the details sit beside the
        // header and not inside the button.
        m_details = new QWidget(m_header->parentWidget());
        m_details->setObjectName(m_name + u"Details"_s);
        auto *detailColumn = new QVBoxLayout(m_details);
        detailColumn->setContentsMargins(8, 0, 8, 0);
        detailColumn->setSpacing(2);
        // Calling an empty std::function would throw, so a card without one simply opens to an
        // empty area.
        if (m_fillDetails)
            m_fillDetails(m_details, detailColumn);
        m_column->addWidget(m_details);
    }
    if (m_details)
        m_details->setVisible(open);
    m_arrow->setText(open ? u"▴"_s : u"▾"_s);
}

// Builds one row for a details column: an optional icon, the text with an optional subtitle below
// it, and an optional value at the end. An empty argument leaves its part out altogether. The
// object names derive from the one given: "fee" yields "feeSubtitle" and "feeValue". The line gets
// a parent but is not placed, so the caller has to add it to a layout.
QWidget *DovraneExpandableCard::detailLine(const QIcon &icon, const QString &text, const QString &value,
                                           const QString &objectName, QWidget *parent, const QString &subtitle)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    if (!icon.isNull())
        row->addWidget(NorvoWidgetKit::iconLabel(icon, 20, line), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(NorvoWidgetKit::label(text, objectName, line));
    if (!subtitle.isEmpty()) {
        QLabel *sub = NorvoWidgetKit::label(subtitle, objectName + u"Subtitle"_s, line);
        sub->setStyleSheet(u"color: #6B7785;"_s);
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which pushes the value to the far end of the row.
    row->addLayout(texts, 1);
    if (!value.isEmpty()) {
        QLabel *shown = NorvoWidgetKit::boldLabel(value, line, 1.1);
        shown->setObjectName(objectName + u"Value"_s);
        row->addWidget(shown, 0, Qt::AlignVCenter);
    }
    return line;
}
