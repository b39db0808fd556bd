/*
 * Shows the committee's start screen: an app bar over an animated ground, on which a scrolling
 * column holds the hero card, a banner while unlock requests wait, and a grid of tiles. The page
 * derives the school ids from the profile once, and without a school the tiles get no tap action.
 * Two live counts change the screen later: pending unlocks create, update or remove the banner,
 * and unseen grade changes set one tile's badge and subtitle. The tiles paint from cached images,
 * so their running animations repaint small regions. The column is laid out by hand, because
 * shadows and glows have to reach across the gaps.
 */
#include "committee/exam_committee_home_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_hero_card.h"
#include "committee/exam_committee_home_links.h"
#include "committee/exam_committee_live_value.h"
#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "committee/exam_committee_pulse_icon.h"
#include "committee/exam_committee_reveal.h"
#include "committee/exam_committee_service.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/norvo_document_store.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_navigator_push.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Serves as the app bar's title and as the name on the hero card when the profile has none.
const QString kCommitteeHomeTitle = u"اللجنة الامتحانية"_s;
// The glow's image is made with this blur and placed by a reach computed from it. Both must use
// the same value, or the glow shifts against its card.
constexpr qreal kCommitteeGlowBlur = 8;
const QColor kCommitteeTitleColour(0x1F, 0x2A, 0x37);
const QColor kCommitteeSubtitleColour(0x66, 0x70, 0x85);

// Works on its own copy of the colour. The opacity replaces the alpha that was there; it does not
// multiply it.
QColor committeeTinted(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor committeeFaded(const QColor &colour)
{
    return committeeTinted(colour, 0.45);
}

QFont committeeSubtitleFont()
{
    // Points are used because setPixelSize takes whole numbers only. At 96 dots per inch, 11.5 *
    // 72 / 96 gives 8.625 points, which is 11.5 pixels.
    QFont font;
    font.setPointSizeF(11.5 * 72 / 96); // 11.5 logical pixels
    return font;
}

// The green warning of unlock requests waiting for the committee; a tap opens them.
class CommitteeUnlockBanner : public QWidget
{
public:
    static constexpr qreal radius = 18;

    CommitteeUnlockBanner(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(u"examCommitteeHomeUnlockBanner"_s);
        setCursor(Qt::PointingHandCursor);
        // paintEvent fills just the rounded box, so the corners must keep what lies behind the
        // banner.
        setAttribute(Qt::WA_NoSystemBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 14, 4);
        row->setSpacing(6);
        m_icon = new ExamCommitteePulseIcon(TeacherSubmissionLockIcons::open(), QColor(0x1B, 0x5E, 0x20), QColor(0xDC, 0xF2, 0xDF),
                                            48, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *title = NorvoWidgetKit::boldLabel(u"طلبات فتح خطط شهرية"_s, this, 1.05);
        title->setObjectName(u"examCommitteeHomeUnlockTitle"_s);
        title->setStyleSheet(u"color: #1B5E20;"_s);
        column->addWidget(title);
        // Stays empty until setCount(), which the page calls straight after creating the banner.
        m_line = new QLabel(this);
        m_line->setObjectName(u"examCommitteeHomeUnlockLine"_s);
        m_line->setStyleSheet(u"color: #2E7D32;"_s);
        column->addWidget(m_line);
        row->addLayout(column, 1);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x2E, 0x7D, 0x32))
                               .pixmap(20, 20));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }

    void setCount(int count) { m_line->setText(QString::number(count) + u" طلب بانتظار الموافقة أو الرفض"_s); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 1 wide is centred on its path. Moving the path in by half a pixel puts the whole
        // stroke on one row of pixels inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(box.topRight(), box.bottomLeft());
        fill.setColorAt(0, QColor(0xE8, 0xF6, 0xEA));
        fill.setColorAt(1, QColor(0xF4, 0xFB, 0xF5));
        painter.setBrush(fill);
        painter.setPen(QPen(QColor(0x2E, 0x7D, 0x32, 70), 1));
        painter.drawRoundedRect(box, radius, radius);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release arrives here even when the pointer has left the banner, so the position is
        // checked: dragging away before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    const std::function<void()> m_onTap;
    ExamCommitteePulseIcon *m_icon = nullptr;
    QLabel *m_line = nullptr;
};

} // namespace

// The scrolling column: the hero, the banner when there is one, and the grid, each placed so that
// the hero's shadow and the tiles' glows may reach into the gaps.
class ExamCommitteeHomeBody : public QWidget
{
public:
    // Both widgets become children of the body, which then deletes them. They must not be null,
    // since place() uses them unchecked.
    ExamCommitteeHomeBody(QWidget *hero, DovraneTileGrid *grid)
        : m_hero(hero), m_grid(grid)
    {
        setObjectName(u"examCommitteeHomeBody"_s);
        setAttribute(Qt::WA_TranslucentBackground);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the surrounding layout to ask heightForWidth(), as the column's height depends on
        // how the hero and the grid fit the width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_hero->setParent(this);
        m_grid->setParent(this);
    }

    // Takes the banner into the column, or closes the gap when given null. The former banner is
    // not deleted here; that is left to the caller.
    void setBanner(QWidget *banner)
    {
        m_banner = banner;
        if (m_banner) {
            m_banner->setParent(this);
            // setParent() hides a widget, so it has to be shown again.
            m_banner->show();
        }
        reflow();
    }

    // Needed when the height changes but the width may not, for then no resize comes.
    // updateGeometry() tells the parent of the new height, and place() moves the children at once.
    void reflow()
    {
        updateGeometry();
        place(width());
    }

    bool hasHeightForWidth() const override { return true; }
    // Passes false so that asking for a height moves nothing; the same arithmetic gives both the
    // height and the placement, and the two cannot drift apart.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(900, heightForWidth(900)); }
    QSize minimumSizeHint() const override { return QSize(300, 0); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place(width());
    }

    // The body has no QLayout to react for it, so it answers its children's layout requests
    // itself.
    bool event(QEvent *event) override
    {
        // A child's size hint changed.
        if (event->type() == QEvent::LayoutRequest)
            reflow();
        return QWidget::event(event);
    }

private:
    // Lays the column out for the width; its height.
    int place(int w, bool apply = true) const
    {
        const int margin = ExamCommitteeHomePage::margin;
        const QMargins room = ExamCommitteeHeroCard::shadowRoom;
        // The hero's widget is larger than its visible card by the shadow's room. Starting 4 above
        // the margin and 16 to the left of it puts the card itself on the margin.
        qreal y = margin - room.top();
        const int heroX = margin - room.left();
        const int heroW = std::max(0, w - heroX - (margin - room.right()));
        const int heroH = m_hero->heightForWidth(heroW);
        if (apply)
            m_hero->setGeometry(heroX, int(y), heroW, heroH);
        // Leaves 16 between the card and what follows. The room below the card is 36, so the
        // hero's widget reaches 20 into the next item, which the shadow may fall behind.
        y += heroH - room.bottom() + 16;
        if (m_banner) {
            const int bannerW = std::max(0, w - 2 * margin);
            // The banner sits in a reveal wrapper, which may or may not give its height by width,
            // so both ways are covered.
            const int bannerH = m_banner->hasHeightForWidth() ? m_banner->heightForWidth(bannerW)
                                                              : m_banner->sizeHint().height();
            if (apply)
                m_banner->setGeometry(margin, int(y), bannerW, bannerH);
            y += bannerH + 12;
        }
        const int glow = _CommitteeAction::glowRoom;
        // The grid is widened by the glow's room on both sides and raised by it, so that the
        // tiles' cards, not their glows, line up with the margin and with y.
        const int gridW = std::max(0, w - 2 * (margin - glow));
        const int gridH = m_grid->heightForWidth(gridW);
        if (apply)
            m_grid->setGeometry(margin - glow, int(y) - glow, gridW, gridH);
        // The grid began one glow room above y, so its height less that room leads to its lower
        // edge; the page's margin follows from there.
        y += gridH - glow + margin;
        return int(std::ceil(y));
    }

    QWidget *const m_hero;
    DovraneTileGrid *const m_grid;
    QWidget *m_banner = nullptr;
};

// --- The tile

_CommitteeAction::_CommitteeAction(QIcon icon, QString title, QString subtitle, std::function<void()> onTap,
                                   int badgeCount, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_onTap(std::move(onTap)),
      m_face(std::move(icon), accentFor(m_title), committeeTinted(accentFor(m_title), 0.1), iconSize),
      m_titleText(m_title, NorvoWidgetKit::sized(QFont(), 14, QFont::Black),
                  m_onTap ? kCommitteeTitleColour : committeeFaded(kCommitteeTitleColour), 2, 1.2),
      m_subtitleText(m_subtitle, committeeSubtitleFont(),
                     m_onTap ? kCommitteeSubtitleColour : committeeFaded(kCommitteeSubtitleColour), 2, 1.3)
{
    // The initialisers above read m_title and m_onTap because the parameters have been moved from
    // by then. This holds only while the header declares those two before m_face and the two
    // texts.
    setObjectName(u"committeeAction"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(hasTapAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(m_title); // the whole title, which the tile cuts after two lines
    setBadgeCount(badgeCount);
    if (!hasTapAction())
        m_glow = 0.02;

    // OutBack runs past its end value before settling, so the tile grows slightly beyond full size
    // and then returns to it.
    m_entranceMotion = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutBack);
    connect(m_entranceMotion, &ExamCommitteeMotion::tick, this, [this] { update(); });
    m_pulseMotion = new ExamCommitteeMotion(this, ExamCommitteePulseIcon::pulseMs,
                                            ExamCommitteeMotion::Kind::ForthAndBack, QEasingCurve::InOutSine);
    connect(m_pulseMotion, &ExamCommitteeMotion::tick, this,
            [this](qreal t) { setPulse(ExamCommitteePulseFace::scaleAt(t)); });
    // A disabled tile's glow stays faint: it has no controller.
    if (hasTapAction()) {
        m_glowMotion = new ExamCommitteeMotion(this, glowMs, ExamCommitteeMotion::Kind::ForthAndBack);
        connect(m_glowMotion, &ExamCommitteeMotion::tick, this, [this](qreal t) { setGlow(0.06 + 0.06 * t); });
    }
}

_CommitteeAction::~_CommitteeAction() = default;

// Takes the first rule with a word contained anywhere in the title, so the rules' order decides
// when two would match. For example "نسب النجاح" contains "النجاح" and gets 0x8E44AD, while "الخطط
// اليومية" contains none of the words and gets the colour at the end. Rewording a tile's title can
// therefore change its colour.
QColor _CommitteeAction::accentFor(const QString &title)
{
    struct Rule
    {
        QStringList words;
        QRgb colour;
    };
    // Built at the first call and kept, as the constructor alone asks for the accent twice.
    static const QList<Rule> rules{
        {{u"سنوية"_s}, 0xFF6C5CE7},           {{u"شهرية"_s}, 0xFF0288D1},   {{u"تحليل"_s}, 0xFF00897B},
        {{u"مراسلات"_s}, 0xFF2E7D32},         {{u"الأسئلة"_s, u"أسئلة"_s}, 0xFFE67E22},
        {{u"الدرجات"_s}, 0xFFC0392B},         {{u"النجاح"_s}, 0xFF8E44AD},  {{u"نشاط"_s}, 0xFF16A085},
    };
    for (const Rule &rule : rules) {
        for (const QString &word : rule.words) {
            if (title.contains(word))
                return QColor::fromRgba(rule.colour);
        }
    }
    return QColor(0x2F, 0x6F, 0x8F);
}

QString _CommitteeAction::badgeText() const
{
    if (m_badgeCount <= 0)
        return QString();
    // The cap keeps the text to three characters: 99 shows as "99", and 100 and above as "99+".
    return m_badgeCount >= 100 ? u"99+"_s : QString::number(m_badgeCount);
}

void _CommitteeAction::setBadgeCount(int count)
{
    // A negative count becomes 0, which paints no badge. The badge is not part of the cached card,
    // so a repaint is enough and the card is not rebuilt.
    m_badgeCount = std::max(0, count);
    update();
}

void _CommitteeAction::setSubtitle(QString subtitle)
{
    // An unchanged subtitle keeps the cached card, so a count that leads to the same words costs
    // no new drawing.
    if (subtitle == m_subtitle)
        return;
    m_subtitle = std::move(subtitle);
    m_subtitleText.setText(m_subtitle);
    // No resize follows a change of text, so the lines must be broken here for the present width.
    // Then the card is dropped, since the old text is drawn into it; the glow depends on the size
    // alone and stays.
    m_subtitleText.layOut(cardRect().width() - 2 * inset, layoutDirection());
    m_card = QPixmap();
    update();
}

bool _CommitteeAction::hasEntered() const
{
    return m_entranceMotion->isFinished();
}

qreal _CommitteeAction::scale() const
{
    // Before its end the entrance runs from entranceFrom towards 1. The press factor is multiplied
    // in, so a tile pressed while still entering shrinks from the size it has reached.
    const qreal entrance = m_entranceMotion->isFinished()
                               ? 1.0
                               : entranceFrom + (1 - entranceFrom) * m_entranceMotion->value();
    return entrance * (m_pressed ? pressedScale : 1.0);
}

QRectF _CommitteeAction::cardRect() const
{
    return QRectF(rect()).adjusted(glowRoom, glowRoom, -glowRoom, -glowRoom);
}

QRectF _CommitteeAction::squareRect() const
{
    const QRectF content = cardRect().adjusted(inset, inset, -inset, -inset);
    // The icon leads, at the top: at the right of a right-to-left tile.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Uses this widget's own direction, as paintEvent() draws in unmirrored coordinates.
    return QRectF(rightToLeft ? content.right() - iconSize : content.left(), content.top(), iconSize, iconSize);
}

void _CommitteeAction::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal width = cardRect().width() - 2 * inset;
    m_titleText.layOut(width, layoutDirection());
    m_subtitleText.layOut(width, layoutDirection());
    // Both images are as large as the old size; the next paint makes them anew.
    m_glowImage = QImage();
    m_card = QPixmap();
}

void _CommitteeAction::setGlow(qreal opacity)
{
    // Stored before the early return below, so a repaint for another reason uses the exact value.
    m_glow = opacity;
    // The faint glow moves in steps of 4 of 255 alpha, too small to see, so that it is repainted
    // a few times a second; and then only the ring outside the card.
    const int step = qRound(m_glow * 255 / 4);
    // While the glow runs from 0.06 to 0.12, the step goes from 4 (3.825 rounded) to 8 (7.65
    // rounded), so one sweep changes it four times.
    if (step == m_glowStep)
        return;
    m_glowStep = step;
    // While the tile is scaled, its card's edge is not where cardRect() says, so the narrow region
    // would miss part of it.
    if (!qFuzzyCompare(scale(), 1.0)) {
        update();
        return;
    }
    const QRect card = cardRect().toAlignedRect();
    const int r = int(cornerRadius);
    QRegion ring(rect());
    // Two rectangles, one short of the corners sideways and one short of them in height, cut a
    // cross out of the tile. What stays is the rim and the four corner squares, where the glow
    // shows beside the rounding.
    ring -= QRegion(card.adjusted(r, 0, -r, 0));
    ring -= QRegion(card.adjusted(0, r, 0, -r));
    update(ring);
}

void _CommitteeAction::setPulse(qreal scale)
{
    m_pulse = scale;
    const int step = ExamCommitteePulseFace::stepOf(scale, iconSize);
    // Pulses that round to the same step look alike, so they ask for no repaint.
    if (step == m_pulseStep)
        return;
    m_pulseStep = step;
    // this-> is needed because the parameter hides the method of the same name.
    if (!qFuzzyCompare(this->scale(), 1.0)) {
        update();
        return;
    }
    // The icon grows beyond its square, so the region includes the room its face needs around it.
    const qreal room = ExamCommitteePulseFace::roomFor(iconSize);
    update(squareRect().adjusted(-room, -room, room, room).toAlignedRect());
}

void _CommitteeAction::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}

void _CommitteeAction::mousePressEvent(QMouseEvent *event)
{
    // QWidget's handler ignores the event, which lets a press on a disabled tile go on to the
    // parent.
    if (!hasTapAction() || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setPressed(true);
}

void _CommitteeAction::mouseReleaseEvent(QMouseEvent *event)
{
    if (!hasTapAction() || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Remembered before the reset: a tap needs its press and its release on this tile. The pressed
    // look ends before m_onTap() opens a page.
    const bool wasPressed = m_pressed;
    setPressed(false);
    // A release in the glow's room around the card counts as outside and opens nothing.
    if (wasPressed && cardRect().contains(event->position()))
        m_onTap();
}

// Draws what does not move: the card's fill, its outline and both texts. The glow, the icon and
// the badge change more often and are painted over or under it by paintEvent().
void _CommitteeAction::buildCard()
{
    ++m_cardBuilds;
    const bool enabled = hasTapAction();
    const QColor accent = _accent();
    const QRectF card = cardRect();
    const qreal ratio = devicePixelRatioF();
    // The pixmap holds device pixels while the painter works in logical ones: at a ratio of 1.5, a
    // tile 200 wide gets 300 pixels.
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    QLinearGradient fill(card.topRight(), card.bottomLeft());
    fill.setColorAt(0, committeeTinted(Qt::white, enabled ? 0.96 : 0.7));
    fill.setColorAt(1, committeeTinted(accent, enabled ? 0.09 : 0.035));
    painter.fillPath(path, fill);
    painter.setPen(QPen(committeeTinted(accent, enabled ? 0.28 : 0.1), 1));
    painter.drawPath(path);
    // Bottom up: the subtitle on the content's floor, the title 3 above it.
    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    const qreal subtitleHeight = m_subtitleText.shownHeight();
    const qreal titleHeight = m_titleText.shownHeight();
    const qreal subtitleTop = content.bottom() - subtitleHeight;
    // The title normally ends 3 above the subtitle, but starts no higher than 2 below the icon.
    // With the icon ending at 60, a subtitle at 100 and a title 34 high, 100 - 3 - 34 = 63 beats
    // 62.
    const qreal titleTop = std::max(content.top() + iconSize + 2, subtitleTop - 3 - titleHeight);
    m_titleText.paint(painter, QRectF(content.left(), titleTop, content.width(), titleHeight), layoutDirection());
    m_subtitleText.paint(painter, QRectF(content.left(), subtitleTop, content.width(), subtitleHeight),
                         layoutDirection());
    // The painter is ended first, because a pixmap should not be copied while it is being painted
    // on.
    painter.end();
    m_card = pixmap;
}

void _CommitteeAction::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    // The ratio is compared too, since moving the window to another screen can change it without a
    // resize.
    if (m_card.isNull() || !qFuzzyCompare(m_card.devicePixelRatio(), ratio))
        buildCard();
    const QRectF card = cardRect();
    if (m_glowImage.isNull() || !qFuzzyCompare(m_glowImage.devicePixelRatio(), ratio)) {
        // The glow at full strength, drawn once per size; its breathing is the painter's opacity.
        m_glowImage = ExamCommitteePaint::shadowOf(card, cornerRadius, _accent(), kCommitteeGlowBlur, 0, ratio).image;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal grow = scale();
    if (!qFuzzyCompare(grow, 1.0)) {
        // Scaling works around the origin, so the centre is moved there and back; otherwise the
        // tile would grow out of its top left corner.
        const QPointF centre = card.center();
        painter.translate(centre);
        painter.scale(grow, grow);
        painter.translate(-centre);
    }
    painter.save();
    painter.setOpacity(m_glow);
    // The image extends beyond the card by this reach, so it starts that far up and left. The blur
    // and the 0 must match those passed to shadowOf().
    const qreal reach = ExamCommitteePaint::shadowReach(kCommitteeGlowBlur, 0);
    painter.drawImage(card.topLeft() - QPointF(reach, reach), m_glowImage);
    painter.restore();
    painter.drawPixmap(QPointF(0, 0), m_card);

    const QRectF square = squareRect();
    m_face.paint(painter, square.center(), m_pulse, ratio);
    if (m_badgeCount > 0) {
        // A red circle over the icon's top left corner, reaching 7 beyond it on both sides.
        const QRectF badge(square.left() - 7, square.top() - 7, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        painter.drawEllipse(badge);
        const QString text = badgeText();
        // "99+" is the one text longer than two characters; the smaller font makes it fit the same
        // circle of 22.
        painter.setFont(NorvoWidgetKit::sized(font(), text.size() > 2 ? 8 : 10, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
}

// --- The home

ExamCommitteeHomePage::ExamCommitteeHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)),
      m_schoolIds(ExamCommitteeService::schoolIdsFromProfile(m_profile)),
      m_committeeUid(NorvoDocumentStore::currentUserId())
{
    setObjectName(u"examCommitteeHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the centred title, then switching accounts and signing out.
    const DovraneHomeBar::Bar bar = DovraneHomeBar::create(this, kCommitteeHomeTitle, u"examCommitteeHome"_s,
                                                           u"تبديل أو إضافة حساب"_s, u"تسجيل الخروج"_s);
    connect(bar.switchAccount, &QToolButton::clicked, this, [this] { _showAccountSwitcher(); });
    connect(bar.signOut, &QToolButton::clicked, this, [this] { _signOut(); });

    // The body lies on the committee's own animated ground, not the homes' plain one.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar.row);
    layout->addWidget(new ExamCommitteeAnimatedBackground(buildBody(), 0.045, this), 1);

    // Subscribed after buildBody(), because setPendingUnlocks() works on m_body, which is created
    // there.
    m_unlocks = ExamCommitteeService::committeePendingUnlockCount(m_committeeUid);
    // toInt() gives 0 for a value that is no number, which removes the banner like a true zero.
    connect(m_unlocks.data(), &ExamCommitteeLiveValue::value, this,
            [this](const QVariant &value) { setPendingUnlocks(value.toInt()); });
    // No value counts as none: the banner goes.
    connect(m_unlocks.data(), &ExamCommitteeLiveValue::error, this, [this](const QString &message) {
        qDebug().noquote() << "ExamCommitteeHomePage:" << message;
        setPendingUnlocks(0);
    });
}

ExamCommitteeHomePage::~ExamCommitteeHomePage() = default;

int ExamCommitteeHomePage::columnsFor(int windowWidth)
{
    // Receives the window's width, not the grid's, as buildBody() sets columnsFromWindow.
    return windowWidth >= fourColumnsFrom ? 4 : 2;
}

QString ExamCommitteeHomePage::committeeNameOf(const QVariantMap &profile)
{
    // fullName comes before name. A value of blanks alone is trimmed to nothing and skipped, so
    // the hero gets a visible name.
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QString name = RecordText::of(profile, key).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return kCommitteeHomeTitle;
}

QString ExamCommitteeHomePage::investorsLineOf(const QVariantMap &profile)
{
    return u"المستثمرون: "_s + ExamCommitteeService::stringList(profile.value(u"investorNames"_s)).join(u"، "_s);
}

int ExamCommitteeHomePage::gridColumns() const
{
    return m_grid->columns();
}

QWidget *ExamCommitteeHomePage::buildBody()
{
    auto *hero = new ExamCommitteeHeroCard(committeeName(), investorsLineOf(m_profile), int(m_schoolIds.size()));
    auto *heroReveal = new ExamCommitteeReveal(hero, 0);
    heroReveal->setObjectName(u"examCommitteeHomeHeroReveal"_s);
    // The grid must know the same glow room that ExamCommitteeHomeBody::place() subtracts, or the
    // cards leave the margin. It must also exist before addTiles() fills it.
    m_grid = new DovraneTileGrid(u"examCommitteeHomeGrid"_s, {.columnsFor = &ExamCommitteeHomePage::columnsFor,
                                                             .spacing = tileSpacing,
                                                             .aspect = tileAspect,
                                                             .room = _CommitteeAction::glowRoom,
                                                             .columnsFromWindow = true});
    addTiles();
    auto *body = new ExamCommitteeHomeBody(heroReveal, m_grid);
    m_body = body;
    return DovraneScrollList::around(body);
}

void ExamCommitteeHomePage::open(QWidget *page)
{
    DovraneNavigatorPush::open(this, page);
}

void ExamCommitteeHomePage::addTiles()
{
    using Links = ExamCommitteeHomeLinks;
    // Without schools the tiles receive an empty function. They still appear, but faded, with a
    // faint still glow and no reaction to taps.
    const bool hasSchools = !m_schoolIds.isEmpty();
    const auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    // Every tap exists only while the committee has a school.
    const auto action = [this, hasSchools](std::function<QWidget *()> page) -> std::function<void()> {
        if (!hasSchools)
            return {};
        // The screen is built at the tap, not with the tile, so each opening gets a new one.
        return [this, page = std::move(page)] { open(page()); };
    };
    const auto add = [this](const QString &key, const QIcon &icon, const QString &title, const QString &subtitle,
                            std::function<void()> onTap) {
        auto *tile = new _CommitteeAction(icon, title, subtitle, std::move(onTap), 0);
        tile->setObjectName(u"committeeAction_"_s + key);
        m_grid->addTile(tile);
        m_actions.append(tile);
        return tile;
    };
    using Glyph = DovraneStructureIcons::Glyph;
    // The lambdas below capture these copies by value and do not depend on the members. Sharing in
    // Qt's containers keeps the copies cheap.
    const QStringList schools = m_schoolIds;
    const QVariantMap profile = m_profile;
    const QString uid = m_committeeUid;

    add(u"teachers"_s, DovraneStructureIcons::icon(Glyph::ManageAccounts), u"معلومات المدرسين"_s, u"المدرسون والمواد"_s,
        action([schools] { return Links::investorTeachersPage(schools); }));
    add(u"successRates"_s, DovraneStructureIcons::icon(Glyph::Verified), u"نسب النجاح"_s, u"حسب المدرس والمادة"_s,
        action([schools] { return Links::investorSuccessRatesPage(schools); }));
    add(u"subjectsActivity"_s, standard(QStyle::SP_FileDialogContentsView), u"نشاط المواد"_s,
        u"تحضير وامتحانات ودرجات"_s, action([schools] { return Links::investorSubjectsActivityPage(schools); }));
    add(u"studentGrades"_s, DovraneStructureIcons::icon(Glyph::School), u"درجات الطلاب"_s,
        u"الصف والشعبة والطالب وتطبيق القرار"_s,
        action([profile] { return Links::studentGradesPage(profile, false, u"درجات الطلاب"_s); }));
    add(u"dailyPlans"_s, standard(QStyle::SP_FileDialogDetailedView), u"الخطط اليومية"_s,
        u"تحديد المدرسين واستلام الخطط اليومية"_s, action([profile] { return Links::dailyPlansPage(profile); }));
    // The one tile whose pointer is kept, as its badge and subtitle follow the unseen count.
    _CommitteeAction *gradeChanges =
        add(u"gradeChanges"_s, standard(QStyle::SP_FileDialogInfoView), u"سجل الدرجات"_s, gradeChangesSubtitle(0),
            action([schools, uid] { return Links::gradeChangesPage(schools, uid, true); }));
    add(u"annualPlans"_s, standard(QStyle::SP_DirIcon), u"الخطط السنوية"_s, u"المستلمة وغير المستلمة"_s,
        action([schools] { return Links::annualPlansPage(schools); }));
    add(u"monthlyPlans"_s, DovraneStructureIcons::icon(Glyph::FactCheck), u"الخطط الشهرية"_s,
        u"طلب، متابعة، تحليل وإصلاح"_s, action([profile] { return Links::monthlyPlansPage(profile); }));
    add(u"analysis"_s, standard(QStyle::SP_FileDialogListView), u"تحليل الخطط"_s,
        u"وين لازم يوصل المدرس ووين واصل فعلياً"_s,
        action([schools] { return Links::analysisPage(schools, QString(), u"تحليل الخطط الشهرية"_s); }));
    add(u"teacherInbox"_s, standard(QStyle::SP_MessageBoxInformation), u"مراسلات المدرسين"_s,
        u"محادثة مباشرة مع المدرسين حسب المدرسة"_s, action([profile] { return Links::teacherInboxPage(profile); }));
    add(u"questionArchive"_s, standard(QStyle::SP_DialogHelpButton), u"أسئلة المدرسين"_s,
        u"أرشيف السنوات السابقة والمقارنة"_s, action([profile] { return Links::questionArchivePage(profile); }));
    add(u"questionDelivery"_s, standard(QStyle::SP_DialogApplyButton), u"تسليم الأسئلة"_s, u"المسلّمون وغير المسلّمين"_s,
        action([profile] { return Links::questionDeliveryPage(profile); }));

    // The tile is also the context, so the watching ends with it; the guarded pointer covers a
    // callback that still runs after the tile is gone.
    QPointer<_CommitteeAction> tile(gradeChanges);
    Links::watchUnseenGradeChanges(schools, uid, gradeChanges, [tile](int unseen) {
        if (!tile)
            return;
        // Both come from the same number but differ in form: with 150 unseen changes the badge
        // shows "99+" and the subtitle the full 150.
        tile->setBadgeCount(unseen);
        tile->setSubtitle(gradeChangesSubtitle(unseen));
    });
}

QString ExamCommitteeHomePage::gradeChangesSubtitle(int unseen)
{
    return unseen < 1 ? u"تعديل وحذف واستبدال الدرجات"_s : QString::number(unseen) + u" تغيير غير مقروء"_s;
}

void ExamCommitteeHomePage::setPendingUnlocks(int count)
{
    count = std::max(0, count);
    m_pendingUnlocks = count;
    if (count == 0) {
        if (m_banner) {
            // Hidden at once, since deleteLater() waits for the event loop. The body must forget
            // the banner before that, or its next layout would use a deleted widget.
            m_banner->hide();
            m_banner->deleteLater();
            m_banner = nullptr;
            m_bannerCard = nullptr;
            m_body->setBanner(nullptr);
        }
    } else {
        if (!m_banner) {
            // Created for the first count above zero. Later counts change just the text, so the
            // reveal does not play again.
            m_bannerCard = new CommitteeUnlockBanner([this] { open(ExamCommitteeHomeLinks::monthlyEditRequestsInboxPage()); });
            auto *reveal = new ExamCommitteeReveal(m_bannerCard, 120);
            reveal->setObjectName(u"examCommitteeHomeUnlockReveal"_s);
            m_banner = reveal;
            m_body->setBanner(reveal);
        }
        // The banner's class is local to this source file, so the member has a more general type.
        // The cast is right because the member is set to nothing but a CommitteeUnlockBanner.
        static_cast<CommitteeUnlockBanner *>(m_bannerCard)->setCount(count);
    }
    // Sent for every report, even when the count is the same as before.
    emit pendingUnlockCountChanged(count);
}

void ExamCommitteeHomePage::_showAccountSwitcher()
{
    AccountSwitcherSheet::showSheet(this, QSet<QString>{u"manager"_s, u"investor"_s, u"examCommittee"_s});
}

// The task's end is not used: the callback is empty, and it is bound to this page so that it is
// dropped if the page goes first.
void ExamCommitteeHomePage::_signOut()
{
    // Without asking: the saved account goes, then the session; the sign-in gate takes it from there.
    QCoro::connect(AccountManager::removeCurrentAccountAndSignOut(), this, [] {});
}
