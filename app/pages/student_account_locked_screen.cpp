/*
 * Shows a locked student a card with contact, retry and sign-out buttons over an animated
 * backdrop. The card is not managed by a layout: an empty slot holds its place, and each move or
 * resize of the slot, like each entrance tick, puts the card back over it with the current offset.
 * Two animations start at the first show: an entrance that runs once, and a pulse that swings
 * without end and is passed to the badge, the payment strip and the backdrop. The buttons either
 * run the callbacks given to the constructor or open links built from the phone.
 */
#include "pages/student_account_locked_screen.h"

#include "dovrane_theme.h"
#include "pages/student_account_lock.h"
#include "ui/norvo_fade_effect.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int entranceMs = 1300;
// Milliseconds for one direction, so a swing there and back takes 3400.
constexpr int pulseMs = 1700;
// Set on the slot, not on the card; the card follows because it takes the slot's geometry.
constexpr int _lockCardMaxWidth = 470;

const QColor _lockNavy(DovraneTheme::navy);
const QColor blue(DovraneTheme::blue);
const QColor gold(DovraneTheme::gold);

// Does not clamp t: lerp(0.92, 1.08, 0.5) is 1.0, and a t above 1 would go past b.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The curve's value over [begin, end] of the whole time t; 0 before, 1 after.
double interval(double t, double begin, double end, const QEasingCurve &curve)
{
    // Handling both ends here means the curve sees only progress between 0 and 1, and a value is
    // held outside the window. Over 0.12 to 0.75, t = 0.435 gives progress 0.5.
    if (t <= begin)
        return 0;
    if (t >= end)
        return 1;
    return curve.valueForProgress((t - begin) / (end - begin));
}

// Measures are fractions of the box, so the same drawing serves the badge and the smaller strip
// icon. The painter's state is saved and restored, which lets callers keep their own pen and
// brush.
void drawLock(QPainter &p, const QRectF &box, const QColor &color, bool open)
{
    p.save();
    const double w = box.width();
    QRectF body(box.left() + w * 0.18, box.top() + box.height() * 0.45, w * 0.64, box.height() * 0.48);
    QPen pen(color, qMax(1.5, w * 0.1), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QRectF shackle(box.left() + w * 0.3, box.top() + box.height() * 0.08, w * 0.4, box.height() * 0.6);
    if (open)
        shackle.translate(w * 0.2, -box.height() * 0.06);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. The closed
    // shackle is the full upper half; the open one stops at 150 degrees and has been shifted right
    // and up.
    p.drawArc(shackle, 0, open ? 150 * 16 : 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(body, w * 0.08, w * 0.08);
    p.restore();
}

// Small drawn icons for the buttons; the app has no icon font.
QIcon _lockIcon(const QString &kind, const QColor &color)
{
    // The coordinates below are pixels of this 48-pixel canvas. A kind that matches no branch
    // leaves the icon transparent.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (kind == u"call") {
        QPainterPath path;
        path.moveTo(12, 8);
        path.cubicTo(4, 14, 14, 38, 36, 42);
        path.lineTo(40, 34);
        path.lineTo(31, 29);
        path.lineTo(27, 33);
        path.cubicTo(21, 30, 18, 26, 15, 21);
        path.lineTo(19, 17);
        path.lineTo(15, 8);
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
    } else if (kind == u"chat") {
        // No brush is set in this branch, so the bubble stays an outline; the short line is its
        // tail.
        p.drawEllipse(QRectF(7, 7, 34, 30));
        p.drawLine(QPointF(14, 33), QPointF(9, 42));
    } else if (kind == u"refresh") {
        p.drawArc(QRectF(9, 9, 30, 30), 40 * 16, 290 * 16);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(40, 6), QPointF(41, 19), QPointF(29, 15)}));
    } else if (kind == u"logout") {
        p.drawPolyline(QPolygonF({QPointF(22, 8), QPointF(8, 8), QPointF(8, 40), QPointF(22, 40)}));
        p.drawLine(QPointF(18, 24), QPointF(42, 24));
        p.drawPolyline(QPolygonF({QPointF(34, 16), QPointF(42, 24), QPointF(34, 32)}));
    }
    return QIcon(pixmap);
}

// Keeps the card's place in the layout; the card itself floats above it so that it can slide.
class CardSlot : public QWidget
{
public:
    CardSlot(QWidget *card, std::function<void()> moved, QWidget *parent)
        : QWidget(parent), m_card(card), m_moved(std::move(moved))
    {
        // Wrapped text makes a card taller as it gets narrower, so the slot takes part in
        // height-for-width layout and passes the question on to the card.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumWidth(_lockCardMaxWidth);
    }
    // The slot has no contents of its own; without the card's hints the layout would reserve no
    // room for it.
    QSize sizeHint() const override { return m_card->sizeHint(); }
    QSize minimumSizeHint() const override { return m_card->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A card whose height does not depend on its width answers with its preferred height
        // instead.
        return m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    }

protected:
    // A layout pass may resize the slot, move it or do both, so both events report. The slot's
    // geometry is already the new one when they arrive.
    void resizeEvent(QResizeEvent *) override { m_moved(); }
    void moveEvent(QMoveEvent *) override { m_moved(); }

private:
    // Borrowed: the card belongs to the scrolled content, and the slot only asks it for sizes.
    QWidget *m_card;
    std::function<void()> m_moved;
};

// The white panel behind the card's contents. Its corners outside the rounding stay unpainted, so
// the backdrop shows there.
class LockCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset keeps the antialiased outline from being cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor(0x0C, 0x31, 0x52, 28), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 28, 28);
    }
};

// The lock in a glowing circle with a coin; it breathes with the pulse.
class LockBadge : public QWidget
{
public:
    // Leaves room for the largest pulse: the glow's radius of 60 times 1.08 is 64.8, within the
    // half-width of 66.
    explicit LockBadge(QWidget *parent) : QWidget(parent) { setFixedSize(132, 132); }
    void setPulse(double pulse)
    {
        m_scale = lerp(0.92, 1.08, pulse);
        update();
    }
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // With the origin at the centre, scaling grows the drawing evenly on all sides instead of
        // away from a corner.
        p.translate(c);
        p.scale(m_scale, m_scale);
        QRadialGradient glow(QPointF(0, 0), 60);
        // Full strength reaches to 0.55 * 60 = 33, which the disc of radius 40 drawn next covers;
        // only the fading part from 40 to 60 stays visible as a halo.
        glow.setColorAt(0.55, QColor(gold.red(), gold.green(), gold.blue(), 90));
        glow.setColorAt(1.0, QColor(gold.red(), gold.green(), gold.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(0, 0), 60, 60);
        p.setBrush(_lockNavy);
        p.drawEllipse(QPointF(0, 0), 40, 40);
        drawLock(p, QRectF(-20, -22, 40, 42), Qt::white, false);
        // The coin.
        p.setBrush(gold);
        p.setPen(QPen(Qt::white, 3));
        p.drawEllipse(QPointF(28, 26), 14, 14);
        p.setPen(QPen(_lockNavy, 2.5));
        p.drawLine(QPointF(28, 19), QPointF(28, 33));
        p.drawLine(QPointF(23, 24), QPointF(33, 24));
    }

private:
    // The same value setPulse(0) gives, so the first tick causes no jump in size.
    double m_scale = 0.92;
};

// A wallet at one end, an open lock at the other and a "دفع" chip sliding between them.
class PaymentStrip : public QWidget
{
public:
    explicit PaymentStrip(QWidget *parent) : QWidget(parent) { setFixedHeight(64); }
    void setPulse(double pulse)
    {
        m_pulse = pulse;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 6, -2, -6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(DovraneTheme::backdrop));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

        // At the fixed height of 64 the box is 52 high, which makes the icons 36 and the chip 34
        // high.
        const double icon = box.height() - 16;
        // Wallet at the reading start (the right in Arabic).
        const QRectF wallet(box.right() - 12 - icon, box.top() + 8, icon, icon * 0.8);
        p.setBrush(_lockNavy);
        p.drawRoundedRect(wallet.translated(0, icon * 0.1), 5, 5);
        p.setBrush(gold);
        p.drawEllipse(QPointF(wallet.left() + icon * 0.25, wallet.center().y() + icon * 0.1), icon * 0.1, icon * 0.1);
        drawLock(p, QRectF(box.left() + 12, box.top() + 8, icon, icon), blue, true);

        const QString text = u"دفع"_s;
        QFont font = this->font();
        font.setBold(true);
        p.setFont(font);
        // Measured from the bold font in use, plus 14 pixels of padding at each end, so the text
        // fits whatever font is set.
        const double chipW = QFontMetricsF(font).horizontalAdvance(text) + 28;
        const double chipH = box.height() - 18;
        // The leftmost and rightmost positions of the chip's left edge; both leave 8 pixels
        // between the chip and the icon beside it.
        const double from = box.left() + 20 + icon;
        const double to = box.right() - 20 - icon - chipW;
        // Pulse 0 puts the chip by the wallet on the right and pulse 1 by the lock on the left,
        // hence the order of the two ends.
        const double x = lerp(to, from, m_pulse);
        p.save();
        // Moving the origin to the chip's centre lets it tilt in place, from -6 to 6 degrees and
        // level halfway.
        p.translate(x + chipW / 2, box.center().y());
        p.rotate(lerp(-6, 6, m_pulse));
        const QRectF chip(-chipW / 2, -chipH / 2, chipW, chipH);
        p.setBrush(gold);
        p.drawRoundedRect(chip, chipH / 2, chipH / 2);
        p.setPen(_lockNavy);
        p.drawText(chip, Qt::AlignCenter, text);
        p.restore();
    }

private:
    double m_pulse = 0;
};

} // namespace

StudentAccountLockedScreen::StudentAccountLockedScreen(QString phone, std::function<void()> onSignOut,
                                                       std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_phone(phone.trimmed()), m_onSignOut(std::move(onSignOut)), m_onRetry(std::move(onRetry))
{
    setObjectName(u"studentAccountLockedScreen"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content fills the viewport, which gives the stretches around the card the room to centre
    // it; a window too low for the card scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    scroll->setWidget(content);
    // QScrollArea::setWidget turns background filling on, so this has to come after it. With the
    // viewport unfilled as well, the circles painted by the screen show through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // A child of the content that is never added to its layout: a layout would reset the geometry
    // and undo the slide.
    m_card = new LockCard(content);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(26, 26, 26, 22);
    card->setSpacing(14);

    auto *badge = new LockBadge(m_card);
    m_badge = badge;
    card->addWidget(badge, 0, Qt::AlignHCenter);

    QLabel *title = NorvoWidgetKit::centredLabel(u"الحساب مقيد حالياً"_s, u"lockTitle"_s, m_card);
    DovraneTheme::setVariant(title, u"title"_s);
    card->addWidget(title);
    QLabel *message = NorvoWidgetKit::centredLabel(u"يرجى التواصل مع قسم الحسابات وتسديد الحساب حتى يتم فتح المنصة."_s, u"lockMessage"_s, m_card);
    card->addWidget(message);

    m_strip = new PaymentStrip(m_card);
    card->addWidget(m_strip);

    // Without a phone there is nothing to show or dial, so the whole panel is left out and the
    // retry button follows the strip.
    if (!m_phone.isEmpty()) {
        auto *panel = new QWidget(m_card);
        panel->setObjectName(u"lockContactPanel"_s);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 4, 0, 4);
        panelLayout->addWidget(NorvoWidgetKit::centredLabel(u"رقم الحسابات والتسجيل"_s, {}, panel));
        QLabel *number = NorvoWidgetKit::centredLabel(m_phone, u"lockPhone"_s, panel);
        // Overrides the screen's right-to-left direction, which could move a leading plus to the
        // wrong end of the number.
        number->setLayoutDirection(Qt::LeftToRight);
        // Lets the number be copied when no application takes the links.
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont big = number->font();
        big.setBold(true);
        big.setPixelSize(20);
        number->setFont(big);
        panelLayout->addWidget(number);
        auto *buttons = new QHBoxLayout;
        auto *call = new QPushButton(_lockIcon(u"call"_s, _lockNavy), u"اتصال"_s, panel);
        call->setObjectName(u"lockCallButton"_s);
        DovraneTheme::setVariant(call, u"outlined"_s);
        connect(call, &QPushButton::clicked, this, &StudentAccountLockedScreen::callAccounts);
        auto *chat = new QPushButton(_lockIcon(u"chat"_s, _lockNavy), u"واتساب"_s, panel);
        chat->setObjectName(u"lockWhatsAppButton"_s);
        DovraneTheme::setVariant(chat, u"outlined"_s);
        connect(chat, &QPushButton::clicked, this, &StudentAccountLockedScreen::whatsAppAccounts);
        buttons->addWidget(call);
        buttons->addWidget(chat);
        panelLayout->addLayout(buttons);
        card->addWidget(panel);
    }

    auto *retry = new QPushButton(_lockIcon(u"refresh"_s, Qt::white), u"تم التسديد، تحقق من فتح الحساب"_s, m_card);
    retry->setObjectName(u"lockRetryButton"_s);
    DovraneTheme::setVariant(retry, u"filled"_s);
    connect(retry, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a screen built without this callback ignores
        // the click.
        if (m_onRetry)
            m_onRetry();
    });
    card->addWidget(retry);

    auto *signOut = new QPushButton(_lockIcon(u"logout"_s, blue), u"تسجيل الخروج"_s, m_card);
    signOut->setObjectName(u"lockSignOutButton"_s);
    DovraneTheme::setVariant(signOut, u"text"_s);
    connect(signOut, &QPushButton::clicked, this, [this] {
        if (m_onSignOut)
            m_onSignOut();
    });
    card->addWidget(signOut, 0, Qt::AlignHCenter);

    m_cardSlot = new CardSlot(m_card, [this] { placeCard(); }, content);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The weight of 100 against 1 and 1 gives the slot nearly the whole row until its maximum of
    // 470 is reached; the side stretches then share the rest, about 265 each in a row 1000 wide.
    row->addWidget(m_cardSlot, 100);
    row->addStretch(1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 24, 18, 24);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // The slot was created later under the same parent and would otherwise lie on top and take the
    // mouse clicks meant for the buttons.
    m_card->raise();

    m_cardOpacity = new NorvoFadeEffect(m_card);
    // The card owns the effect from here on; the field is only used to set its opacity.
    m_card->setGraphicsEffect(m_cardOpacity);

    // Keeps the default linear easing, because setEntrance shapes the fade and the slide with
    // separate curves.
    m_entrance = new QVariantAnimation(this);
    m_entrance->setObjectName(u"lockEntranceAnimation"_s);
    m_entrance->setDuration(entranceMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setEntrance(v.toDouble()); });

    m_pulseAnimation = new QVariantAnimation(this);
    m_pulseAnimation->setObjectName(u"lockPulseAnimation"_s);
    m_pulseAnimation->setDuration(pulseMs);
    m_pulseAnimation->setStartValue(0.0);
    m_pulseAnimation->setEndValue(1.0);
    m_pulseAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPulse(v.toDouble()); });
    // Forwards, then backwards, without end.
    connect(m_pulseAnimation, &QVariantAnimation::finished, this, [this] {
        // Turning round avoids the jump from 1 to 0 that plain looping would make. A stopped
        // animation started backwards begins at its end value, so the swing continues where it
        // stopped.
        m_pulseAnimation->setDirection(m_pulseAnimation->direction() == QAbstractAnimation::Forward
                                           ? QAbstractAnimation::Backward
                                           : QAbstractAnimation::Forward);
        m_pulseAnimation->start();
    });

    // Puts the first frame in place before the screen is shown: card transparent and lowered,
    // pulse at rest. Both calls use the card, slot, effect, badge and strip, so they must follow
    // their creation.
    setEntrance(0);
    setPulse(0);
}

StudentAccountLockedScreen::~StudentAccountLockedScreen()
{
    // Stop before the children go, so that no tick reaches a half-destroyed screen.
    m_pulseAnimation->disconnect(this);
    // The lambdas were connected with this screen as their context, so disconnecting it as the
    // receiver removes them too.
    m_entrance->disconnect(this);
    m_pulseAnimation->stop();
    m_entrance->stop();
}

void StudentAccountLockedScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again after each hiding; the flag lets the entrance play once. Starting
    // here rather than in the constructor spends none of it unseen.
    if (m_started)
        return;
    m_started = true;
    m_entrance->start();
    m_pulseAnimation->start();
}

void StudentAccountLockedScreen::setEntrance(double t)
{
    // Of the 1300 ms, the fade takes 156 to 975 and the slide below 65 to 1040, so the card is
    // already moving when it starts to appear.
    m_cardOpacity->setOpacity(interval(t, 0.12, 0.75, QEasingCurve::OutCubic));
    QEasingCurve overshoot(QEasingCurve::OutBack);
    overshoot.setOvershoot(0.9);
    // OutBack exceeds 1 before it settles, which makes the offset briefly negative: the card rises
    // a little past its place and sinks back.
    m_cardOffset = 0.16 * (1.0 - interval(t, 0.05, 0.80, overshoot));
    placeCard();
}

void StudentAccountLockedScreen::placeCard()
{
    // The slot reports through this method, so a call that comes before both widgets are stored
    // must do no harm.
    if (!m_cardSlot || !m_card)
        return;
    // Slot and card share one parent, so the geometry needs no mapping. With a height of 500 the
    // starting offset of 0.16 puts the card 80 pixels low.
    const QRect place = m_cardSlot->geometry();
    m_card->setGeometry(place.translated(0, qRound(m_cardOffset * place.height())));
}

void StudentAccountLockedScreen::setPulse(double value)
{
    m_pulse = value;
    // The casts hold because the constructor stores exactly these two types in the fields.
    static_cast<LockBadge *>(m_badge)->setPulse(value);
    static_cast<PaymentStrip *>(m_strip)->setPulse(value);
    // Repaints the backdrop, which reads m_pulse while painting.
    update();
}

void StudentAccountLockedScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(DovraneTheme::pageBackground));
    const double w = width();
    const double h = height();
    const double base = qMin(w, h);
    // Centre and drift are fractions of the width and height, the radius a fraction of the shorter
    // side, so the pattern follows the window's shape.
    struct Circle { double x, y, r, dx, dy; QColor color; };
    const Circle circles[] = {
        {0.08, 0.10, 0.34, 0.03, 0.02, gold},
        {0.92, 0.14, 0.28, -0.02, 0.03, blue},
        {0.10, 0.90, 0.30, 0.02, -0.03, blue},
        {0.90, 0.88, 0.36, -0.03, -0.02, gold},
    };
    p.setPen(Qt::NoPen);
    for (const Circle &c : circles) {
        QColor color = c.color;
        color.setAlpha(22);
        p.setBrush(color);
        // In a window of 1000 by 800 at pulse 1, the first circle has its centre at (110, 96) and
        // a radius of 800 * 0.34 * 1.06, about 288.
        const QPointF centre((c.x + c.dx * m_pulse) * w, (c.y + c.dy * m_pulse) * h);
        const double r = base * c.r * lerp(0.94, 1.06, m_pulse);
        p.drawEllipse(centre, r, r);
    }
    QColor arc = _lockNavy;
    arc.setAlpha(16);
    p.setPen(QPen(arc, 2 + 2 * m_pulse));
    p.setBrush(Qt::NoBrush);
    // Wider than the window by a fifth on each side, so the ends of the arc fall outside and it
    // appears to run from edge to edge.
    const QRectF arcBox(-0.2 * w, h * (0.42 - 0.02 * m_pulse), 1.4 * w, h * 0.5);
    p.drawArc(arcBox, 20 * 16, 140 * 16);
}

void StudentAccountLockedScreen::callAccounts()
{
    // A phone can be non-empty and still hold no digits; the link is then empty and the click does
    // nothing.
    const QString link = StudentAccountLock::telLink(m_phone);
    if (!link.isEmpty())
        NorvoUi::openUrl(QUrl(link)); // nothing to say when no application takes it
}

void StudentAccountLockedScreen::whatsAppAccounts()
{
    const QString link = StudentAccountLock::whatsAppLink(m_phone);
    if (!link.isEmpty())
        NorvoUi::openUrl(QUrl(link));
}
