/*
 * Paints the teacher's entry card to the committee and switches it between an open and a stopped
 * look. Live values set the enabled flag and the unread count; refresh() turns these into texts,
 * badge and layout, and starts the motions, whose ticks store progress values and ask for a
 * repaint. Child widgets hold texts, places and the tap, while the card paints the visible content
 * from the same placement. A tap runs the open action, or shows a modal dialog when the services
 * are stopped. Placement must be computed before painting, and again whenever the size or the
 * texts change.
 */
#include "plans/teacher_committee_hub_card.h"

#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_live_value.h"
#include "committee/exam_committee_motion.h"
#include "committee/exam_committee_paint.h"
#include "committee/exam_committee_service.h"
#include "school/dovrane_structure_icons.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QDialog>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kHubCardStoppedTitle = u"اللجنة الامتحانية غير مفعلة"_s;
const QString kHubCardStoppedLine = u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً"_s;
const QString kHubCardStoppedText = u"تم إيقاف خدمات اللجنة عند المدرسين مؤقتاً من الإدارة."_s;
constexpr qreal kHubCardInset = 18;
constexpr qreal kHubCardIconSize = 62;
constexpr qreal kHubCardArrowSize = 24;
constexpr qreal kHubCardGap = 14;
constexpr qreal kHubCardWatermarkSize = 118;
constexpr QRgb kHubCardBadgeRed = 0xFFD32F2F;

// A label whose text the card or the dialog draws: it keeps the text and the place, and paints
// nothing itself.
class HubCardDrawnLabel : public QLabel
{
public:
    HubCardDrawnLabel(const QString &objectName, QWidget *parent) : QLabel(parent)
    {
        setObjectName(objectName);
        // Plain text keeps markup characters in a text from being read as rich text.
        setTextFormat(Qt::PlainText);
        // Presses pass through to the button or the dialog underneath, which handles them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

QColor hubCardWhite(qreal opacity)
{
    QColor colour(Qt::white);
    // The clamp keeps the alpha within the range QColor accepts, whatever a motion delivers.
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Mixes the four channels separately, alpha included: share 0 gives the first colour, share 1 the
// second, and a channel going from 0 to 64 at 0.5 becomes 32. The share is not limited here, so a
// caller must keep it within 0 to 1.
QColor hubCardMix(QRgb from, QRgb to, qreal share)
{
    const QColor a = QColor::fromRgba(from), b = QColor::fromRgba(to);
    const auto mix = [share](int x, int y) { return int(std::lround(x + (y - x) * share)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

QFont hubCardFont(int pixelSize, QFont::Weight weight)
{
    return NorvoWidgetKit::sized(QFont(), pixelSize, weight);
}

// Sizes given in fractions of a pixel.
QFont hubCardFontF(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    // A pixel size in QFont is a whole number, so the fraction goes through points: at 96 dots per
    // inch a pixel is 0.75 point, and 12.5 pixels become 9.375 points.
    font.setPointSizeF(pixelSize * 0.75);
    font.setWeight(weight);
    return font;
}

void hubCardDrawIcon(QPainter &painter, const QIcon &icon, const QRectF &box, const QColor &colour)
{
    // The icon is rendered at the device's pixel ratio so that it stays sharp on a scaled screen.
    const QPixmap pixmap = DovraneIconBadge::tintedPixmap(icon, box.size(), colour, painter.device()->devicePixelRatioF());
    painter.drawPixmap(box.topLeft(), pixmap);
}

// The forward arrow of a right-to-left card points left.
void hubCardDrawArrow(QPainter &painter, const QRectF &box, bool pointsLeft)
{
    painter.save();
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal y = box.center().y();
    const qreal tip = pointsLeft ? box.left() + 3 : box.right() - 3;
    const qreal tail = pointsLeft ? box.right() - 3 : box.left() + 3;
    // The barbs lie behind the tip, against the direction of the arrow. In a box from 0 to 24 a
    // left arrow has its tip at 3, its tail at 21 and its barb ends at x = 10, 7 above and below
    // the shaft.
    const qreal back = pointsLeft ? 7 : -7;
    painter.drawLine(QPointF(tail, y), QPointF(tip, y));
    painter.drawPolyline(QPolygonF({QPointF(tip + back, y - 7), QPointF(tip, y), QPointF(tip + back, y + 7)}));
    painter.restore();
}

// Centred lines of text, each lineAdvance apart, from the box's top.
void hubCardDrawCentredLines(QPainter &painter, const ExamCommitteeTextLines &lines, const QRectF &box,
                             Qt::LayoutDirection direction)
{
    painter.setFont(lines.font());
    painter.setPen(lines.colour());
    qreal y = box.top();
    const qreal advance = lines.lineAdvance();
    for (const QString &line : lines.linesFor(box.width(), direction)) {
        painter.drawText(QRectF(box.left(), y, box.width(), advance), Qt::AlignCenter, line);
        y += advance;
    }
}

// The stopped-services dialog: a dark red panel over a dimmed window, closed by a click beside the
// panel or by Escape; it has no buttons. It grows in from 0.65 with a fade and leaves the same way.
class HubCardStoppedDialog : public QDialog
{
public:
    static constexpr qreal panelWidth = 320;
    static constexpr int enterMs = 320;
    static constexpr int leaveMs = 220;
    static constexpr qreal fromScale = 0.65;

    explicit HubCardStoppedDialog(QWidget *window)
        : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint),
          m_titleLines(kHubCardStoppedTitle, hubCardFont(21, QFont::Black), Qt::white, 3, 1.25),
          m_textLines(kHubCardStoppedText, hubCardFont(14, QFont::Normal), hubCardWhite(0.86), 6, 1.5)
    {
        setObjectName(u"teacherCommitteeDisabledDialog"_s);
        setWindowTitle(kHubCardStoppedTitle);
        setLayoutDirection(Qt::RightToLeft);
        setAttribute(Qt::WA_TranslucentBackground);
        setModal(true);
        m_title = new HubCardDrawnLabel(u"dialogTitle"_s, this);
        m_title->setText(kHubCardStoppedTitle);
        m_text = new HubCardDrawnLabel(u"dialogText"_s, this);
        m_text->setText(kHubCardStoppedText);
        // The panel widget paints nothing of its own: it carries the panel's place, which
        // panelRect() reads for painting and for telling a click beside it. It lets presses
        // through and lies below the labels.
        m_panel = new QWidget(this);
        m_panel->setObjectName(u"teacherCommitteeDisabledPanel"_s);
        m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_panel->lower();
        if (window) {
            // The dialog covers the window it belongs to, so it has to follow that window's moves
            // and resizes through the filter.
            window->installEventFilter(this);
            setGeometry(window->geometry());
        }

        // The OutBack curve passes 1 before it settles. The painting limits the fade but not the
        // scale, so the panel can swell a little beyond its size and fall back.
        m_enter = new ExamCommitteeMotion(this, enterMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutBack);
        connect(m_enter, &ExamCommitteeMotion::tick, this, [this](qreal t) {
            // The entrance may still be running when the dialog is told to leave; without this
            // check both motions would write m_shown and the fade would flicker.
            if (!m_leaving)
                m_shown = t;
            update();
        });
        m_breath = new ExamCommitteeMotion(this, TeacherCommitteeHubCard::pulseMs,
                                           ExamCommitteeMotion::Kind::ForthAndBack);
        connect(m_breath, &ExamCommitteeMotion::tick, this, [this](qreal t) {
            // Maps the motion's 0 to 1 onto the card's own pulse range, so the panel breathes by
            // the same amount as the stopped card.
            m_breathScale = TeacherCommitteeHubCard::minPulse
                            + (TeacherCommitteeHubCard::maxPulse - TeacherCommitteeHubCard::minPulse) * t;
            update();
        });
    }

    // Escape and a close request leave with the motion too.
    void reject() override { leave(); }

    // The panel at rest, in the dialog.
    QRectF panelRect() const { return m_panel->geometry(); }

    // Fades out and shrinks, then ends the dialog.
    void leave()
    {
        // A second click or Escape during the fade is ignored, so one leaving motion runs.
        if (m_leaving)
            return;
        m_leaving = true;
        // Leaving starts from what is shown at that moment. Closed at 0.4 of the entrance, the
        // panel goes from 0.4 to 0 and stands at 0.2 halfway, without first jumping to full size.
        // The clamp drops an overshoot of the entrance.
        const qreal from = std::clamp(m_shown, 0.0, 1.0);
        auto *motion = new ExamCommitteeMotion(this, leaveMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::InCubic);
        connect(motion, &ExamCommitteeMotion::tick, this, [this, motion, from](qreal t) {
            m_shown = from * (1 - t);
            update();
            if (t >= 1 || motion->isFinished())
                QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        });
        // A dialog that is not on screen has nothing to fade and ends at once.
        if (!isVisible())
            done(QDialog::Rejected);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            setGeometry(parentWidget()->geometry());
        return QDialog::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape and the platform's cancel key are taken here and accepted, so they start the
        // fade; other keys keep QDialog's handling.
        if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
            event->accept();
            leave();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The panel and labels are transparent to the mouse, so presses on them arrive here too. A
        // press on the panel is accepted and does nothing.
        if (!panelRect().contains(event->position()))
            leave();
        event->accept();
    }

    // Sets the boxes that paintEvent draws into, from top to bottom, each starting from the end of
    // the one before. Text heights depend on the wrapped lines, so the panel's height is worked
    // out from them first.
    void resizeEvent(QResizeEvent *event) override
    {
        QDialog::resizeEvent(event);
        const Qt::LayoutDirection direction = layoutDirection();
        const qreal inner = panelWidth - 2 * 24;
        const qreal titleHeight = m_titleLines.heightFor(inner, direction);
        const qreal textHeight = m_textLines.heightFor(inner, direction);
        // The fixed parts add up to 160. With a title of 30 and a text of 42 the panel is 232
        // high, and in a dialog 600 high its top is at 184. The sum must match the offsets used
        // for the boxes below.
        const qreal height = 26 + 78 + 18 + titleHeight + 10 + textHeight + 28;
        const QRectF panel(std::round((width() - panelWidth) / 2), std::round((this->height() - height) / 2),
                           panelWidth, height);
        m_panel->setGeometry(panel.toAlignedRect());
        m_iconBox = QRectF(panel.center().x() - 39, panel.top() + 26, 78, 78);
        m_titleBox = QRectF(panel.left() + 24, m_iconBox.bottom() + 18, inner, titleHeight);
        m_textBox = QRectF(panel.left() + 24, m_titleBox.bottom() + 10, inner, textHeight);
        m_title->setGeometry(m_titleBox.toAlignedRect());
        m_text->setGeometry(m_textBox.toAlignedRect());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal fade = std::clamp(m_shown, 0.0, 1.0);
        // The dimming is painted before the transform, so it covers the whole dialog at full size
        // while the panel grows or shrinks.
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(120 * fade))));
        if (fade <= 0)
            return;
        const QRectF panel = panelRect();
        // At m_shown 0, 0.5 and 1 the first factor is 0.65, 0.825 and 1; the breathing multiplies
        // it.
        const qreal scale = (fromScale + (1 - fromScale) * m_shown) * m_breathScale;
        painter.setOpacity(fade);
        // Moving the centre to the origin, scaling and moving back makes the panel grow around its
        // middle instead of the dialog's corner.
        painter.translate(panel.center());
        painter.scale(scale, scale);
        painter.translate(-panel.center());

        QPainterPath shape;
        shape.addRoundedRect(panel, 24, 24);
        QLinearGradient ground(panel.topLeft(), panel.bottomRight());
        ground.setColorAt(0, QColor::fromRgba(TeacherCommitteeHubCard::stoppedDark));
        ground.setColorAt(1, QColor::fromRgba(TeacherCommitteeHubCard::stoppedLight).darker(160));
        painter.fillPath(shape, ground);
        painter.setPen(QPen(QColor::fromRgba(TeacherCommitteeHubCard::stoppedBorder),
                            TeacherCommitteeHubCard::stoppedBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);

        painter.setPen(Qt::NoPen);
        painter.setBrush(hubCardWhite(0.1));
        painter.drawEllipse(m_iconBox);
        // The 19 pixels off each side leave a 40 pixel symbol in the 78 pixel circle.
        hubCardDrawIcon(painter, TeacherSubmissionLockIcons::waiting(), m_iconBox.adjusted(19, 19, -19, -19),
                        Qt::white);
        hubCardDrawCentredLines(painter, m_titleLines, m_titleBox, layoutDirection());
        hubCardDrawCentredLines(painter, m_textLines, m_textBox, layoutDirection());
    }

private:
    ExamCommitteeTextLines m_titleLines;
    ExamCommitteeTextLines m_textLines;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QWidget *m_panel = nullptr;
    // In dialog coordinates and unscaled; written by resizeEvent and read by paintEvent.
    QRectF m_iconBox, m_titleBox, m_textBox;
    ExamCommitteeMotion *m_enter = nullptr;
    ExamCommitteeMotion *m_breath = nullptr;
    // 0 is unseen and 1 is at rest; written by the entrance until leaving begins, then by the
    // leaving motion.
    qreal m_shown = 0;
    qreal m_breathScale = 1;
    // Set once and not cleared: a dialog that has begun to leave does not come back.
    bool m_leaving = false;
};

} // namespace

TeacherCommitteeHubCard::TeacherCommitteeHubCard(QString teacherId, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_teacherId(std::move(teacherId)), m_onOpen(std::move(onOpen)),
      m_subtitleLines(std::make_unique<ExamCommitteeTextLines>(QString(), hubCardFontF(12.5, QFont::Normal),
                                                               hubCardWhite(0.86), 2, 1.35))
{
    setObjectName(u"teacherCommitteeHubCard"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The button supplies the tap and the content's parent, with transparent colours because the
    // card paints the ground itself.
    m_button = new DovraneWatermarkCard(nullptr, QMargins(), Qt::transparent, QColor(Qt::transparent), cornerRadius,
                                        [this] { tapped(); }, 0, 0, this);
    m_button->setObjectName(u"teacherCommitteeHubButton"_s);
    m_button->setGraphicsEffect(nullptr); // the card draws its own shadow
    m_icon = new QWidget(m_button);
    m_icon->setObjectName(u"teacherCommitteeHubIcon"_s);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title = new HubCardDrawnLabel(u"teacherCommitteeHubTitle"_s, m_button);
    m_title->setFont(hubCardFont(18, QFont::Black));
    m_subtitle = new HubCardDrawnLabel(u"teacherCommitteeHubSubtitle"_s, m_button);
    // The hidden label gets the font of the drawn lines, so both describe the same text.
    m_subtitle->setFont(m_subtitleLines->font());
    m_subtitle->setWordWrap(true);
    m_badge = new HubCardDrawnLabel(u"teacherCommitteeHubBadge"_s, m_button);
    m_badge->setFont(hubCardFont(12, QFont::Black));
    m_badge->hide();

    // The entrance is given no curve here: entranceScale() and entranceSlide() each lay their own
    // curve over its one value.
    m_entrance = new ExamCommitteeMotion(this, entranceMs, ExamCommitteeMotion::Kind::Once);
    connect(m_entrance, &ExamCommitteeMotion::tick, this, [this] { update(); });
    m_sheenTimer = new QTimer(this);
    m_sheenTimer->setInterval(sheenPeriodMs);
    connect(m_sheenTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            runSheen();
    });
    // The stopped look comes first, until a live value says the services are on. The card is not
    // visible yet, so the look is set without a motion, and refresh() then fills in the texts and
    // the places.
    turnState(false);
    refresh();

    m_enabledLive = ExamCommitteeService::teacherCommitteeEnabled(m_teacherId);
    // Connected after the labels exist, because a value leads to refresh(), which writes to them.
    // The card as context ends the connection with it.
    connect(m_enabledLive.data(), &ExamCommitteeLiveValue::value, this,
            [this](const QVariant &value) { setCommitteeEnabled(value.toBool()); });
    connect(m_enabledLive.data(), &ExamCommitteeLiveValue::error, this, [](const QString &message) {
        // An error is just logged; the card keeps the state it last had.
        qDebug().noquote() << "TeacherCommitteeHubCard: committee state:" << message;
    });
}

// The motions are children of the card and go with it; the live values end with their last copy.
TeacherCommitteeHubCard::~TeacherCommitteeHubCard() = default;

QString TeacherCommitteeHubCard::badgeText(int count)
{
    // Zero and negative counts give no badge, 99 gives "99" and 100 gives "99+".
    if (count <= 0)
        return QString();
    return count >= 100 ? u"99+"_s : QString::number(count);
}

// Gives the line the ground's gradient runs along, from the card's top edge to its bottom edge and
// half a card width further right; v moves it sideways. Positions count from the centre in half
// widths. For an open card from 0 to 100, v = 0 runs from x = -30 to 20 and v = 1 from 130 to 180,
// so the light middle crosses the card. The stopped card uses a shorter way, -1.4 to 1.4.
QLineF TeacherCommitteeHubCard::sheenLine(const QRectF &card, bool open, qreal v)
{
    const qreal span = open ? 3.2 : 2.8;
    const qreal start = open ? 1.6 : 1.4;
    const auto x = [&card](qreal alignment) { return card.center().x() + alignment * card.width() / 2; };
    return QLineF(QPointF(x(span * v - start), card.top()), QPointF(x(span * v - start + 1), card.bottom()));
}

QRectF TeacherCommitteeHubCard::cardRect() const
{
    // The margin around the card is room for the shadow, which would otherwise be cut off at the
    // widget's edge. Button, placement and painting all start from this rectangle.
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom));
}

qreal TeacherCommitteeHubCard::entranceScale() const
{
    if (!m_entrance || m_entrance->isFinished())
        return 1.0;
    // OutElastic swings past 1 before it settles, so the card may be drawn larger than its
    // rectangle for a moment.
    QEasingCurve elastic(QEasingCurve::OutElastic);
    elastic.setPeriod(0.4);
    return elastic.valueForProgress(m_entrance->value());
}

qreal TeacherCommitteeHubCard::entranceSlide() const
{
    if (!m_entrance || m_entrance->isFinished())
        return 0.0;
    // The result is a share of the card's height, which paintEvent multiplies out. At half the
    // entrance OutCubic stands at 0.875, so an eighth of entranceShift is left.
    return entranceShift * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_entrance->value()));
}

QSize TeacherCommitteeHubCard::sizeHint() const
{
    // The vertical size policy is fixed, so this height, shadow room included, is the one the
    // layout gives; the width is a wish.
    return QSize(560, cardHeight + shadowRoom.top() + shadowRoom.bottom());
}

QSize TeacherCommitteeHubCard::minimumSizeHint() const
{
    return QSize(260, sizeHint().height());
}

void TeacherCommitteeHubCard::setCommitteeEnabled(bool enabled)
{
    // The check for an existing live value keeps a repeated "enabled" from subscribing again and
    // counting through two connections.
    if (enabled && !m_unreadLive) {
        m_unreadLive = ExamCommitteeService::teacherUnreadCount(m_teacherId);
        connect(m_unreadLive.data(), &ExamCommitteeLiveValue::value, this,
                [this](const QVariant &value) { setUnreadCount(value.toInt()); });
        connect(m_unreadLive.data(), &ExamCommitteeLiveValue::error, this, [](const QString &message) {
            qDebug().noquote() << "TeacherCommitteeHubCard: unread count:" << message;
        });
    } else if (!enabled) {
        m_unreadLive.reset(); // the count is only followed while the services are on
        // Without this the old number would show when the services come back, before a new count
        // has arrived.
        m_unread = 0;
    }
    m_enabled = enabled;
    refresh();
    // Sent for each value received, even an unchanged one, after the texts and the badge are up to
    // date.
    emit stateChanged();
}

void TeacherCommitteeHubCard::setUnreadCount(int count)
{
    m_unread = count;
    refresh();
    emit stateChanged();
}

// Brings the shown state in line with m_enabled and m_unread. It may be called repeatedly: the
// colour change and the title fade start just when their value differs, while the subtitle, badge
// and places are written anew.
void TeacherCommitteeHubCard::refresh()
{
    if (m_enabled != m_shownEnabled)
        turnState(m_enabled);
    const QString title = m_enabled ? u"الخطة الشهرية ولجنة المتابعة"_s : kHubCardStoppedTitle;
    if (m_title->text() != title) {
        m_oldTitle = m_title->text();
        m_title->setText(title);
        // A hidden card, or one without an earlier title, shows the new title at once; the visible
        // card goes back to 0 and fades.
        m_titleFadeValue = 1;
        if (isVisible() && !m_oldTitle.isEmpty()) {
            m_titleFadeValue = 0;
            // A change during a running fade replaces its motion, so two of them cannot write the
            // same value.
            delete m_titleFade;
            m_titleFade = new ExamCommitteeMotion(this, titleFadeMs, ExamCommitteeMotion::Kind::Once);
            connect(m_titleFade, &ExamCommitteeMotion::tick, this, [this](qreal t) {
                m_titleFadeValue = t;
                update();
            });
        }
    }
    const QString subtitle = m_enabled ? u"الخطط السنوية والشهرية ورسائل اللجنة الامتحانية"_s : kHubCardStoppedLine;
    m_subtitle->setText(subtitle);
    // The label keeps the subtitle, while these lines are what is measured and painted; both need
    // the same text.
    m_subtitleLines->setText(subtitle);
    const QString badge = m_enabled ? badgeText(m_unread) : QString();
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    // The subtitle's height and the badge's width depend on the texts just set, so the places are
    // worked out again before the repaint.
    placeContent();
    update();
}

// Starts the change between the open look (stopped share 0) and the stopped look (1).
// m_shownEnabled switches at once and with it the icons and the badge, while the colours and the
// border follow the share.
void TeacherCommitteeHubCard::turnState(bool enabled)
{
    m_shownEnabled = enabled;
    const qreal target = enabled ? 0.0 : 1.0;
    delete m_turn;
    if (isVisible()) {
        // Starting from the present share avoids a jump when the state turns back midway: from 0.6
        // towards 0, the share is 0.3 at half the motion.
        m_turnFrom = m_stoppedShare;
        m_turn = new ExamCommitteeMotion(this, stateChangeMs, ExamCommitteeMotion::Kind::Once, QEasingCurve::OutCubic);
        connect(m_turn, &ExamCommitteeMotion::tick, this, [this, target](qreal t) {
            m_stoppedShare = m_turnFrom + (target - m_turnFrom) * t;
            update();
        });
    } else {
        m_stoppedShare = target;
    }
    // The breathing shows only in the stopped state: it runs only then.
    if (enabled) {
        delete m_pulse;
        // The middle of the range is a resting value; painting does not read it while the card is
        // open.
        m_pulseValue = 0.5;
    } else if (!m_pulse) {
        m_pulse = new ExamCommitteeMotion(this, pulseMs, ExamCommitteeMotion::Kind::ForthAndBack);
        connect(m_pulse, &ExamCommitteeMotion::tick, this, [this](qreal t) {
            m_pulseValue = t;
            update();
        });
    }
}

void TeacherCommitteeHubCard::runSheen()
{
    // A sweep still under way is left to finish instead of being restarted by the timer.
    if (m_sheen && m_sheen->isRunning())
        return;
    delete m_sheen;
    auto *motion = new ExamCommitteeMotion(this, sheenMs, ExamCommitteeMotion::Kind::Once);
    // Back to its start once it has run.
    connect(motion, &ExamCommitteeMotion::tick, this, [this](qreal t) {
        m_sheenValue = t >= 1 ? 0.0 : t;
        update();
    });
    m_sheen = motion;
}

void TeacherCommitteeHubCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs while the card is shown, so the first sweep comes a full period after showing
    // and a hidden card causes no repaints.
    m_sheenTimer->start();
}

void TeacherCommitteeHubCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_sheenTimer->stop();
}

void TeacherCommitteeHubCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button takes the card's rectangle without the shadow room, so a press on the shadow is
    // not a tap.
    m_button->setGeometry(cardRect().toAlignedRect());
    placeContent();
}

// Works out where the icon, texts, arrow and badge stand and stores it in m_place for paintCard().
// The child widgets get the same places rounded outwards to whole pixels.
void TeacherCommitteeHubCard::placeContent()
{
    // In the button's coordinates, which are the card's own; laid out left to right, then mirrored.
    const QSizeF card = cardRect().size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto mirrored = [&](QRectF box) {
        // In a card 500 wide the icon spans 18 to 80 from the left; mirrored it starts at 500 - 80
        // = 420.
        return rtl ? QRectF(card.width() - box.right(), box.top(), box.width(), box.height()) : box;
    };
    Placement place;
    const QRectF icon(kHubCardInset, (card.height() - kHubCardIconSize) / 2, kHubCardIconSize, kHubCardIconSize);
    const QRectF arrow(card.width() - kHubCardInset - kHubCardArrowSize, (card.height() - kHubCardArrowSize) / 2,
                       kHubCardArrowSize, kHubCardArrowSize);
    const qreal left = icon.right() + kHubCardGap;
    // What remains between icon and arrow: in a card 500 wide the column starts at 94 and the
    // arrow at 458, which leaves 350. A very narrow card gives 0, not a negative width.
    const qreal columnWidth = std::max<qreal>(0, arrow.left() - kHubCardGap - left);
    // The lines must be laid out for this width before shownHeight() is asked, because the
    // wrapping decides the height.
    m_subtitleLines->layOut(columnWidth, layoutDirection());
    const qreal titleHeight = QFontMetricsF(m_title->font()).height();
    const qreal subtitleHeight = m_subtitleLines->shownHeight();
    // Title, a gap of 4 and subtitle are centred as one block, so a second subtitle line moves the
    // title up.
    const qreal top = (card.height() - titleHeight - 4 - subtitleHeight) / 2;
    place.icon = mirrored(icon);
    place.arrow = mirrored(arrow);
    place.title = mirrored(QRectF(left, top, columnWidth, titleHeight));
    place.subtitle = mirrored(QRectF(left, top + titleHeight + 4, columnWidth, subtitleHeight));
    // The badge rides on the round icon's upper outer corner.
    const QString badge = m_badge->text();
    // The text gets 14 pixels of room, with a least width equal to the height of 26: a text 8 wide
    // gives 26, one 20 wide gives 34.
    const qreal badgeWidth = std::max<qreal>(26, QFontMetricsF(m_badge->font()).horizontalAdvance(badge) + 14);
    place.badge = mirrored(QRectF(icon.left() - 6, icon.top() - 6, badgeWidth, 26));
    m_place = place;
    m_icon->setGeometry(place.icon.toAlignedRect());
    m_title->setGeometry(place.title.toAlignedRect());
    m_subtitle->setGeometry(place.subtitle.toAlignedRect());
    m_badge->setGeometry(place.badge.toAlignedRect());
}

// Applies the entrance and the breathing as one transform around the card's centre, then hands
// over to paintCard(), which works in resting coordinates. The child widgets do not move with it,
// so the tap area stays in place.
void TeacherCommitteeHubCard::paintEvent(QPaintEvent *)
{
    qreal scale = entranceScale();
    if (!m_shownEnabled)
        scale *= stoppedScale(minPulse + (maxPulse - minPulse) * m_pulseValue);
    // At the start of the entrance the scale is zero or may swing below it; nothing is drawn then,
    // which also avoids a collapsed or mirrored card.
    if (scale <= 0.001)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect();
    const QPointF centre = card.center();
    // The slide comes before the scaling, so its distance is not shrunk with the card.
    painter.translate(0, entranceSlide() * card.height());
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    paintCard(painter, card);
}

void TeacherCommitteeHubCard::paintCard(QPainter &painter, const QRectF &card)
{
    const qreal ratio = devicePixelRatioF();
    // The shadow image is kept between paints and rebuilt for a new card size, since the motions
    // repaint often. It is made for a card at the origin, moved down by 8, so one image serves
    // wherever the card stands.
    if (m_shadow.isNull() || m_shadowFor != card.size()) {
        QColor colour(0x0B, 0x1E, 0x33);
        colour.setAlphaF(0.28f);
        const ExamCommitteePaint::Shadow shadow =
            ExamCommitteePaint::shadowOf(QRectF(QPointF(0, 0), card.size()).translated(0, 8), cornerRadius, colour, 18, 0,
                                         ratio);
        m_shadow = shadow.image;
        m_shadowOrigin = shadow.origin;
        m_shadowFor = card.size();
    }
    painter.drawImage(card.topLeft() + m_shadowOrigin, m_shadow);

    const qreal stopped = std::clamp(m_stoppedShare, 0.0, 1.0);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    // The sweep is the ground itself: a dark, light, dark gradient whose line moves with
    // m_sheenValue. The two colours also move from open to stopped with the share.
    const QLineF line = sheenLine(card, m_shownEnabled, m_sheenValue);
    QLinearGradient ground(line.p1(), line.p2());
    const QColor dark = hubCardMix(openDark, stoppedDark, stopped);
    ground.setColorAt(0, dark);
    ground.setColorAt(0.5, hubCardMix(openLight, stoppedLight, stopped));
    ground.setColorAt(1, dark);
    painter.fillPath(shape, ground);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF origin = card.topLeft();
    using Glyph = DovraneStructureIcons::Glyph;
    const QIcon mark = m_shownEnabled ? DovraneStructureIcons::icon(Glyph::FactCheck, Qt::white)
                                      : TeacherSubmissionLockIcons::waiting();
    painter.save();
    // The clip cuts the mark off at the rounded corners; restoring the painter afterwards frees
    // the border and the badge from it.
    painter.setClipPath(shape);
    // The large faint mark stands over the end corner, partly beyond it.
    const QRectF watermark(rtl ? card.left() - 16 : card.right() - kHubCardWatermarkSize + 16,
                           card.bottom() - kHubCardWatermarkSize + 28, kHubCardWatermarkSize, kHubCardWatermarkSize);
    hubCardDrawIcon(painter, mark, watermark, hubCardWhite(0.08));
    painter.restore();

    if (stopped > 0) {
        QColor border = QColor::fromRgba(stoppedBorder);
        // The border fades in with the share instead of appearing at once.
        border.setAlphaF(float(stopped));
        painter.setPen(QPen(border, stoppedBorderWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen draws half its width on either side of the path; moving the path inwards by that
        // half keeps the stroke inside the card.
        const qreal half = stoppedBorderWidth / 2;
        painter.drawRoundedRect(card.adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
    }

    // The stored places count from the button's corner, so each is moved by the card's origin
    // before it is drawn.
    const QRectF icon = m_place.icon.translated(origin);
    painter.setPen(QPen(hubCardWhite(0.85), 2));
    painter.setBrush(hubCardWhite(0.14));
    painter.drawEllipse(icon.adjusted(1, 1, -1, -1));
    const QIcon roundIcon = m_shownEnabled ? DovraneStructureIcons::icon(Glyph::FactCheck, Qt::white)
                                           : TeacherSubmissionLockIcons::closed();
    // The 16 pixels off each side leave a 30 pixel symbol in the 62 pixel circle.
    hubCardDrawIcon(painter, roundIcon, icon.adjusted(16, 16, -16, -16), Qt::white);

    const QRectF arrow = m_place.arrow.translated(origin);
    if (m_shownEnabled)
        hubCardDrawArrow(painter, arrow, rtl);
    else
        hubCardDrawIcon(painter, TeacherSubmissionLockIcons::closed(), arrow, Qt::white);

    // The title cross-fades from the one shown before a change of state.
    const QRectF title = m_place.title.translated(origin);
    const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    painter.setFont(m_title->font());
    const QFontMetricsF titleMetrics(m_title->font());
    const auto drawTitle = [&](const QString &text, qreal opacity) {
        if (text.isEmpty() || opacity <= 0)
            return;
        painter.setPen(hubCardWhite(opacity));
        // The title has one line, so a text wider than the column ends in an ellipsis instead of
        // running into the arrow.
        painter.drawText(title, lead, titleMetrics.elidedText(text, Qt::ElideRight, title.width()));
    };
    const qreal fade = std::clamp(m_titleFadeValue, 0.0, 1.0);
    // The two opacities add up to 1. Once the fade stands at 1 the old title is skipped, though
    // its text is still kept.
    drawTitle(m_oldTitle, 1 - fade);
    drawTitle(m_title->text(), fade);
    m_subtitleLines->paint(painter, m_place.subtitle.translated(origin), layoutDirection());

    // The badge goes as soon as the stopped look begins, without waiting for the colours.
    const QString badge = m_shownEnabled ? m_badge->text() : QString();
    if (!badge.isEmpty()) {
        const QRectF box = m_place.badge.translated(origin);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor::fromRgba(kHubCardBadgeRed));
        // At a height of 26 the radius is 13, which gives round ends; a wider badge becomes a
        // pill.
        const qreal radius = std::min<qreal>(20, box.height() / 2);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        painter.setFont(m_badge->font());
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, badge);
    }
}

// Decides by m_enabled, the state last received, not by how far the colour change has come. The
// open action may be empty, in which case a tap on an open card does nothing.
void TeacherCommitteeHubCard::tapped()
{
    if (m_enabled) {
        if (m_onOpen)
            m_onOpen();
        return;
    }
    QWidget *window = NorvoDialogs::parentWindow(this);
    auto *dialog = new HubCardStoppedDialog(window);
    // The dialog belongs to the card: it goes with it.
    connect(this, &QObject::destroyed, dialog, [dialog] {
        // Hidden at once, because deleteLater() waits for the event loop and the modal dialog
        // would stay on screen until then. With the dialog as context, nothing runs here if it is
        // gone before the card.
        dialog->hide();
        dialog->deleteLater();
    });
    // The dialog offers no choice, so its result is dropped and nothing follows its end.
    QCoro::connect(NorvoDialogs::run(dialog), this, [] {});
}
