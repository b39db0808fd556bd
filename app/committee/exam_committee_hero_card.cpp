#include "committee/exam_committee_hero_card.h"

#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "committee/exam_committee_pulse_icon.h"
#include "committee/exam_committee_scale_effect.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_watermark.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kHeroInset = 20;
constexpr qreal kHeroIconSize = 64;
constexpr qreal kHeroIconGap = 14;
constexpr qreal kHeroBoxGap = 8;
constexpr qreal kHeroColumnGap = 4;
const QColor kHeroGold(0xFF, 0xE5, 0xA1);

QColor heroWhite(qreal opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

// The number of schools above the word "مدرسة", in a translucent rounded box.
class ExamCommitteeHeroCount : public QWidget
{
public:
    static constexpr qreal padX = 12, padY = 8, radius = 16;

    ExamCommitteeHeroCount(int count, QWidget *parent) : QWidget(parent), m_number(QString::number(count))
    {
        setObjectName(u"examCommitteeHeroSchoolCount"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty("text", m_number);
        m_numberFont = NorvoWidgetKit::sized(font(), 21, QFont::Black);
        m_wordFont = NorvoWidgetKit::sized(font(), 10, QFont::DemiBold);
    }

    QString number() const { return m_number; }

    QSize sizeHint() const override
    {
        const QFontMetricsF number(m_numberFont), word(m_wordFont);
        const qreal w = std::max(number.horizontalAdvance(m_number), word.horizontalAdvance(kWord)) + 2 * padX;
        const qreal h = number.height() + word.height() + 2 * padY;
        return QSize(int(std::ceil(w)), int(std::ceil(h)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(heroWhite(0.15), 1));
        painter.setBrush(heroWhite(0.12));
        painter.drawRoundedRect(box, radius, radius);
        const QFontMetricsF number(m_numberFont), word(m_wordFont);
        const qreal top = (height() - number.height() - word.height()) / 2;
        painter.setFont(m_numberFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, top, width(), number.height()), Qt::AlignCenter, m_number);
        painter.setFont(m_wordFont);
        painter.setPen(kHeroGold);
        painter.drawText(QRectF(0, top + number.height(), width(), word.height()), Qt::AlignCenter, kWord);
    }

private:
    inline static const QString kWord = u"مدرسة"_s;
    const QString m_number;
    QFont m_numberFont, m_wordFont;
};

ExamCommitteeHeroCard::ExamCommitteeHeroCard(QString title, QString subtitle, int schoolCount, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_schoolCount(schoolCount)
{
    setObjectName(u"examCommitteeHeroCard"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_icon = new ExamCommitteePulseIcon(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::FactCheck, Qt::white),
                                        QColor(0xFF, 0xE7, 0xA5), heroWhite(0.13), kHeroIconSize, this);
    m_label = new ExamCommitteeClampedText(u"اللجنة الامتحانية"_s, NorvoWidgetKit::sized(font(), 13, QFont::Bold),
                                           kHeroGold, 1, 0, this);
    m_label->setObjectName(u"examCommitteeHeroLabel"_s);
    m_titleText = new ExamCommitteeClampedText(m_title, NorvoWidgetKit::sized(font(), 21, QFont::Black), Qt::white, 2,
                                               1.25, this);
    m_titleText->setObjectName(u"examCommitteeHeroTitle"_s);
    m_subtitleText = new ExamCommitteeClampedText(m_subtitle, NorvoWidgetKit::sized(font(), 12, QFont::Normal),
                                                  heroWhite(0.8), 2, 1.4, this);
    m_subtitleText->setObjectName(u"examCommitteeHeroSubtitle"_s);
    m_countBox = new ExamCommitteeHeroCount(m_schoolCount, this);

    m_grow = new ExamCommitteeScaleEffect(this);
    m_grow->setScale(entranceFrom);
    setGraphicsEffect(m_grow);
    m_entrance = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutBack);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this](qreal t) {
        if (!m_grow)
            return;
        if (m_entrance->isFinished()) {
            setGraphicsEffect(nullptr); // grown: paint directly from now on
            m_grow = nullptr;
            return;
        }
        m_grow->setScale(entranceFrom + (1 - entranceFrom) * t);
    });
    m_sheen = new ExamCommitteeMotion(this, sheenMs, ExamCommitteeMotion::Kind::Repeat);
    connect(m_sheen, &ExamCommitteeMotion::tick, this, [this](qreal t) { moveSheen(t); });
}

ExamCommitteeHeroCard::~ExamCommitteeHeroCard() = default;

qreal ExamCommitteeHeroCard::entranceScale() const
{
    return m_grow ? m_grow->scale() : 1.0;
}

qreal ExamCommitteeHeroCard::screenWidth() const
{
    const QWidget *top = window();
    return top ? top->width() : width();
}

QRectF ExamCommitteeHeroCard::cardRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom));
}

ExamCommitteeHeroCard::Placement ExamCommitteeHeroCard::placementFor(int width) const
{
    Placement placement;
    const qreal cardWidth = width - shadowRoom.left() - shadowRoom.right();
    const qreal contentWidth = std::max<qreal>(0, cardWidth - 2 * kHeroInset);
    const QSize box = m_countBox->sizeHint();
    const qreal columnWidth = std::max<qreal>(0, contentWidth - kHeroIconSize - kHeroIconGap - kHeroBoxGap - box.width());
    const int cw = int(columnWidth);
    const qreal labelHeight = m_label->heightForWidth(cw);
    const qreal titleHeight = m_titleText->heightForWidth(cw);
    const qreal subtitleHeight = m_subtitle.isEmpty() ? 0 : m_subtitleText->heightForWidth(cw);
    const qreal columnHeight = labelHeight + kHeroColumnGap + titleHeight
                               + (subtitleHeight > 0 ? kHeroColumnGap + subtitleHeight : 0);
    const qreal rowHeight = std::max({kHeroIconSize, columnHeight, qreal(box.height())});
    placement.cardHeight = rowHeight + 2 * kHeroInset;
    // Laid out left to right here; place() mirrors it for a right-to-left card.
    const qreal top = shadowRoom.top() + kHeroInset;
    qreal x = shadowRoom.left() + kHeroInset;
    placement.box = QRectF(x, top + (rowHeight - box.height()) / 2, box.width(), box.height());
    x += box.width() + kHeroBoxGap;
    placement.column = QRectF(x, top + (rowHeight - columnHeight) / 2, columnWidth, columnHeight);
    x += columnWidth + kHeroIconGap;
    placement.icon = QRectF(x, top + (rowHeight - kHeroIconSize) / 2, kHeroIconSize, kHeroIconSize);
    return placement;
}

int ExamCommitteeHeroCard::heightForWidth(int width) const
{
    return int(std::ceil(placementFor(width).cardHeight)) + shadowRoom.top() + shadowRoom.bottom();
}

QSize ExamCommitteeHeroCard::sizeHint() const
{
    return QSize(640, heightForWidth(640));
}

QSize ExamCommitteeHeroCard::minimumSizeHint() const
{
    return QSize(280, heightForWidth(280));
}

void ExamCommitteeHeroCard::place()
{
    const Placement placement = placementFor(width());
    // The icon leads: at the right of a right-to-left card, the count box at the far end.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const auto visual = [&](const QRectF &box) {
        return mirrored ? QRectF(width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    const QRectF icon = visual(placement.icon);
    const qreal room = ExamCommitteePulseIcon::roomFor(kHeroIconSize);
    m_icon->setGeometry(icon.adjusted(-room, -room, room, room).toRect());
    m_countBox->setGeometry(visual(placement.box).toRect());
    const QRectF column = visual(placement.column);
    const int cw = int(column.width());
    qreal y = column.top();
    const int labelHeight = m_label->heightForWidth(cw);
    m_label->setGeometry(QRectF(column.left(), y, cw, labelHeight).toRect());
    y += labelHeight + kHeroColumnGap;
    const int titleHeight = m_titleText->heightForWidth(cw);
    m_titleText->setGeometry(QRectF(column.left(), y, cw, titleHeight).toRect());
    y += titleHeight + kHeroColumnGap;
    m_subtitleText->setVisible(!m_subtitle.isEmpty());
    m_subtitleText->setGeometry(QRectF(column.left(), y, cw, m_subtitleText->heightForWidth(cw)).toRect());
}

void ExamCommitteeHeroCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_fixed = QPixmap();
    place();
}

QRectF ExamCommitteeHeroCard::sheenBand(qreal t) const
{
    const QRectF card = cardRect();
    // Its right edge travels from 160 beyond the card's right edge to past its left one.
    const qreal right = card.right() - ((screenWidth() + 260) * t - 160);
    return QRectF(right - sheenWidth, card.top() - 20, sheenWidth, card.height() + 40);
}

QRectF ExamCommitteeHeroCard::sheenBounds(qreal t) const
{
    const QRectF band = sheenBand(t);
    QTransform turn;
    turn.translate(band.center().x(), band.center().y());
    turn.rotateRadians(sheenAngle);
    turn.translate(-band.center().x(), -band.center().y());
    return turn.mapRect(band).intersected(cardRect()).adjusted(-1, -1, 1, 1);
}

void ExamCommitteeHeroCard::moveSheen(qreal t)
{
    const QRectF now = sheenBounds(t);
    // Only the band's old and new places are repainted; the rest of the card stays as drawn.
    if (!m_sheenDrawn.isEmpty())
        update(m_sheenDrawn.toAlignedRect());
    if (!now.isEmpty())
        update(now.toAlignedRect());
    m_sheenDrawn = now;
}

void ExamCommitteeHeroCard::buildFixedLayers()
{
    ++m_fixedBuilds;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    const QRectF card = cardRect();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QColor shadowColour(0x0B, 0x2E, 0x4F);
    shadowColour.setAlphaF(0.2f);
    const ExamCommitteePaint::Shadow shadow =
        ExamCommitteePaint::shadowOf(card.translated(0, 14), cornerRadius, shadowColour, 28, 0, ratio);
    painter.drawImage(shadow.origin, shadow.image);

    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    QLinearGradient gradient(card.topRight(), card.bottomLeft());
    gradient.setColorAt(0, QColor(0x08, 0x2C, 0x4D));
    gradient.setColorAt(0.5, QColor(0x15, 0x5F, 0xA0));
    gradient.setColorAt(1, QColor(0x28, 0x7E, 0x9B));
    painter.fillPath(path, gradient);
    painter.setClipPath(path);
    // The cap, 12 beyond the left edge and 18 below the bottom edge.
    const QRectF mark(card.left() - 12, card.bottom() + 18 - 190, 190, 190);
    DovraneWatermark::paintEmblem(painter, mark, 0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(heroWhite(0.06));
    painter.drawEllipse(QRectF(card.left() - 40, card.top() - 60, 150, 150));
    painter.end();
    m_fixed = pixmap;
}

void ExamCommitteeHeroCard::paintEvent(QPaintEvent *event)
{
    if (m_fixed.isNull() || m_fixed.size() != size() * devicePixelRatioF())
        buildFixedLayers();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(QPointF(0, 0), m_fixed);

    const QRectF band = sheenBand(m_sheen->value());
    QPainterPath card;
    card.addRoundedRect(cardRect(), cornerRadius, cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(card, Qt::IntersectClip);
    painter.translate(band.center());
    painter.rotate(qRadiansToDegrees(sheenAngle));
    const QRectF local(-band.width() / 2, -band.height() / 2, band.width(), band.height());
    QLinearGradient sheen(local.topLeft(), local.topRight());
    sheen.setColorAt(0, heroWhite(0));
    sheen.setColorAt(0.5, heroWhite(0.15));
    sheen.setColorAt(1, heroWhite(0));
    painter.fillRect(local, sheen);
}
