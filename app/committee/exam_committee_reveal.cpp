/*
 * Holds a child back for a delay and then fades and slides it in. The first show starts a timer,
 * the timer's end takes a picture of the hidden child and starts one motion, and each tick sets
 * the opacity and the shift. The layout moves the hidden child itself, and the paint event draws
 * the picture wherever the child then stands. At the end the picture is dropped and the real child
 * is shown, so the two are not drawn over each other.
 */
#include "committee/exam_committee_reveal.h"

#include "committee/exam_committee_motion.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>

// Gives the one child the whole box, moved down by a fraction of its height.
class ExamCommitteeRevealLayout : public QLayout
{
public:
    explicit ExamCommitteeRevealLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns the item, not the widget inside it, which belongs to its parent widget.
    ~ExamCommitteeRevealLayout() override { delete m_item; }

    void setShift(qreal fraction)
    {
        m_shift = fraction;
        // Runs the placement again in the same box, since a new shift alone would not make Qt lay
        // out anew.
        if (m_item)
            setGeometry(geometry());
    }

    void addItem(QLayoutItem *item) override
    {
        delete m_item;
        m_item = item;
    }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override
    {
        if (index != 0)
            return nullptr;
        QLayoutItem *item = m_item;
        m_item = nullptr;
        return item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QSize sizeHint() const override { return m_item ? m_item->sizeHint() : QSize(); }
    QSize minimumSize() const override { return m_item ? m_item->minimumSize() : QSize(); }
    QSize maximumSize() const override { return m_item ? m_item->maximumSize() : QLayout::maximumSize(); }
    Qt::Orientations expandingDirections() const override
    {
        return m_item ? m_item->expandingDirections() : Qt::Orientations();
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return m_item ? m_item->heightForWidth(width) : -1; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        // This puts the child back at its unshifted place first, so repeated calls do not add up.
        // A child 200 high at a shift of 0.12 then moves down by 24.
        m_item->setGeometry(rect);
        // The shift is a fraction of the child's own height, wherever the item put it.
        if (QWidget *child = m_item->widget())
            child->move(child->x(), child->y() + qRound(m_shift * child->height()));
    }

private:
    QLayoutItem *m_item = nullptr;
    qreal m_shift = 0;
};

ExamCommitteeReveal::ExamCommitteeReveal(QWidget *child, int delayMs, QWidget *parent)
    : QWidget(parent), m_child(child), m_delayMs(std::max(0, delayMs))
{
    setObjectName(QStringLiteral("examCommitteeReveal"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_layout = new ExamCommitteeRevealLayout(this);
    m_layout->setShift(m_shift);
    if (m_child) {
        QSizePolicy policy = m_child->sizePolicy();
        // Without this a hidden child's item counts as empty: it would take no space and get no
        // geometry, and the slide would have nothing to move.
        policy.setRetainSizeWhenHidden(true);
        m_child->setSizePolicy(policy);
        m_layout->addWidget(m_child);
        m_child->hide();
        setSizePolicy(policy);
    }
}

ExamCommitteeReveal::~ExamCommitteeReveal() = default;

void ExamCommitteeReveal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer pointer is never cleared, so hiding and showing again neither restarts the delay
    // nor repeats the reveal.
    if (m_timer || m_revealed)
        return;
    // Even a delay of 0 waits for the timer, so the child comes in right after the first frame.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_delayMs);
    connect(m_timer, &QTimer::timeout, this, &ExamCommitteeReveal::reveal);
    m_timer->start();
}

void ExamCommitteeReveal::reveal()
{
    if (m_revealed)
        return;
    m_revealed = true;
    if (m_child)
        m_picture = m_child->grab();
    // The fade and the slide run together on one controller, each over its own duration.
    const int longest = std::max(fadeMs, slideMs);
    auto *motion = new ExamCommitteeMotion(this, longest, ExamCommitteeMotion::Kind::Once);
    connect(motion, &ExamCommitteeMotion::tick, this, [this, longest](qreal t) { apply(t * longest); });
    emit revealed();
}

void ExamCommitteeReveal::apply(qreal elapsedMs)
{
    static const QEasingCurve fade(QEasingCurve::OutQuad);
    static const QEasingCurve slide(QEasingCurve::OutCubic);
    // At 260 ms the fade is 0.58 through and the opacity about 0.82, while the slide is half
    // through and the shift is 0.12 * 0.125 = 0.015. The clamp holds the fade at 1 from 450 ms
    // until the slide ends. Both curves expect plain elapsed time, so the motion has to stay
    // linear.
    m_opacity = fade.valueForProgress(std::clamp(elapsedMs / fadeMs, 0.0, 1.0));
    m_shift = hiddenShift * (1 - slide.valueForProgress(std::clamp(elapsedMs / slideMs, 0.0, 1.0)));
    m_layout->setShift(m_shift);
    if (m_opacity >= 1 && m_shift <= 0) {
        // In full view for good: the child paints itself from now on.
        m_picture = QPixmap();
        if (m_child)
            m_child->show();
    }
    update();
}

void ExamCommitteeReveal::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || !m_child || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(m_child->geometry().topLeft(), m_picture);
}
