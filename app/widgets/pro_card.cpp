/*
 * Builds a list row entirely in the constructor: avatar, two text lines and chevron are laid out
 * in one row widget, which is handed to a DovraneWatermarkCard together with the tap action. The
 * texts and icon are const members, so a card with other content has to be a new one. The chevron
 * is a small self-painted widget that other rows can obtain through the static method.
 */
#include "widgets/pro_card.h"

#include "ui/norvo_shadow_effect.h"
#include "widgets/dovrane_icon_avatar.h"
#include "dovrane_theme.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A chevron pointing left (onwards in a right-to-left list).
class Chevron : public QWidget
{
public:
    // The size is fixed because the path below uses absolute coordinates. It spans 9.5 to 14.5
    // across and 7 to 17 down, centred on (12, 12) of the 24 by 24 box.
    explicit Chevron(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    // The points do not depend on the layout direction, so the chevron points left in a
    // left-to-right layout too.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x6B, 0x7A, 0x8C), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(14.5, 7);
        path.lineTo(9.5, 12);
        path.lineTo(14.5, 17);
        painter.drawPath(path);
    }
};

} // namespace

// Returned as a plain QWidget because Chevron is local to this file. The parent owns it; with a
// null parent the caller does.
QWidget *ProCard::chevron(QWidget *parent)
{
    return new Chevron(parent);
}

// The arguments are moved into the members first, so the body must read m_icon, m_title and
// m_subtitle, not the emptied parameters.
ProCard::ProCard(QIcon icon, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(std::move(icon)), m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setObjectName(u"proCard"_s);
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto *avatar = new DovraneIconAvatar(m_icon, 40, rowWidget);
    avatar->setObjectName(u"proCardAvatar"_s);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(m_title, rowWidget);
    titleLabel->setObjectName(u"proCardTitle"_s);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new QLabel(m_subtitle, rowWidget);
    subtitleLabel->setObjectName(u"proCardSubtitle"_s);
    subtitleLabel->setWordWrap(true);
    QPalette muted = subtitleLabel->palette();
    muted.setColor(QPalette::WindowText, QColor(0x5B, 0x6B, 0x7D));
    subtitleLabel->setPalette(muted);
    texts->addWidget(subtitleLabel);
    // Only the texts have a stretch factor, so they take the spare width and push the chevron to
    // the far end.
    row->addLayout(texts, 1);

    auto *chevron = new Chevron(rowWidget);
    chevron->setObjectName(u"proCardChevron"_s);
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new DovraneWatermarkCard(rowWidget, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 22,
                                      std::move(onTap), 0, 0, this);
    m_card->setObjectName(u"proCardTapArea"_s);
    // Elevation 0.8: a lighter shadow than the watermark card's own.
    if (auto *shadow = qobject_cast<NorvoShadowEffect *>(m_card->graphicsEffect())) {
        // The cast gives null when the card has no effect or one of another type, and the card
        // then keeps its look. Alpha 36 of 255 is about 14 percent black.
        shadow->setShadow(4, QPointF(0, 1), QColor(0, 0, 0, 36));
    }
    layout->addWidget(m_card);
}
