/*
 * Decides which teacher status passes a filter and which text, colour and glyph it gets, and draws
 * the status disc, the filter strip and the empty-result card. The strip builds its tiles once
 * from tileKinds and keeps m_tiles and m_buttons index for index, so counts and selection reach a
 * button by position. A click only runs the callback; a later setSelection moves the look, and
 * each tile then fades with its own animation. Discs and tiles share the same colour constants, so
 * a status has one colour in both.
 */
#include "follow_up/committee_plan_status.h"

#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_line_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kPlanGreen = 0xFF4CAF50;
constexpr QRgb kPlanOrange = 0xFFFF9800;
constexpr QRgb kPlanRed = 0xFFF44336;
constexpr QRgb kPlanBlueGrey = 0xFF546E7A;

// Blends every channel, alpha included, in a straight line: t 0 gives `from`, t 1 gives `to`.
// Between alphas 0.92 and 0.12, t 0.5 gives 0.52.
QColor planMix(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

QColor planWithAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The suffix of a tile's object name, as in planFilterTile-complete. `missing` leaves the switch
// for the final return, so every path returns a value.
QString planFilterName(_PlanTeacherFilter filter)
{
    switch (filter) {
    case _PlanTeacherFilter::all:
        return u"all"_s;
    case _PlanTeacherFilter::complete:
        return u"complete"_s;
    case _PlanTeacherFilter::incomplete:
        return u"incomplete"_s;
    case _PlanTeacherFilter::missing:
        break;
    }
    return u"missing"_s;
}

} // namespace

// A tile of the strip: icon, count and label, its selection look blended in over 250 ms.
class _PlanFilterTileButton : public QAbstractButton
{
public:
    // Sets only the drawn blend factor; m_target stays 0 until initSelected, which buildTiles
    // calls right after construction.
    _PlanFilterTileButton(const _PlanFilterTile &tile, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_tile(tile), m_selected(selected ? 1.0 : 0.0)
    {
        setObjectName(u"planFilterTile-"_s + planFilterName(tile.filter));
        setFixedSize(_FilterStrip::tileWidth, 96);
        setCursor(Qt::PointingHandCursor);
        setText(tile.label);
        m_motion = new QVariantAnimation(this);
        m_motion->setDuration(_FilterStrip::selectionMs);
        // Each animation step stores the blend factor and asks for a repaint; paintEvent works
        // from that stored factor alone.
        connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_selected = value.toReal();
            update();
        });
    }

    void setCount(int count)
    {
        m_tile.count = count;
        update();
    }
    int count() const { return m_tile.count; }
    // Answers from the target, not from the blend, so a tile that is still fading in already
    // counts as selected.
    bool isSelectedTile() const { return m_target > 0.5; }

    void setSelectedTile(bool selected)
    {
        const qreal target = selected ? 1.0 : 0.0;
        // An unchanged target returns early, so a running fade is not restarted. The + 1 on both
        // sides is needed because qFuzzyCompare is unreliable when a value is 0.
        if (qFuzzyCompare(target + 1, m_target + 1))
            return;
        m_target = target;
        m_motion->stop();
        // The fade starts from the look on screen, not from the opposite end. A tile turned off at
        // 0.4 goes from 0.4 to 0 without a jump.
        m_motion->setStartValue(m_selected);
        m_motion->setEndValue(target);
        m_motion->start();
    }

    // Sets blend and target together without animation, so a new tile shows its state at once and
    // a later setSelectedTile compares against the right target.
    void initSelected(bool selected) { m_target = m_selected = selected ? 1.0 : 0.0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_tile.colour;
        // Unselected is nearly opaque white, selected a 12 % tint of the tile's own colour.
        const QColor fill = planMix(planWithAlpha(Qt::white, 0.92), planWithAlpha(colour, 0.12), m_selected);
        const QColor border = planMix(planWithAlpha(colour, 0.22), colour, m_selected);
        const qreal borderWidth = 1.0 + 0.6 * m_selected;
        // A stroke is centred on its outline, so the box shrinks by half the pen width, 0.5
        // unselected and 0.8 selected; otherwise the widget's edge would cut the border.
        const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fill);
        p.drawRoundedRect(box, 16, 16);

        // The three parts are stacked by fixed offsets within the height of 96: icon from 10 to
        // 34, count from 36 to 66, label from 66 to 90. A change to one has to respect the others.
        const int iconSide = 24;
        m_tile.icon.paint(&p, QRect((width() - iconSide) / 2, 10, iconSide, iconSide));
        QFont countFont = NorvoWidgetKit::sized(font(), 22, QFont::Black);
        p.setFont(countFont);
        p.setPen(QColor(0x1F, 0x2A, 0x37));
        p.drawText(QRect(0, 36, width(), 30), Qt::AlignCenter, QString::number(m_tile.count));
        p.setFont(NorvoWidgetKit::sized(font(), 12, QFont::DemiBold));
        p.setPen(QColor(0x5F, 0x6B, 0x7A));
        p.drawText(QRect(4, 66, width() - 8, 24), Qt::AlignCenter, m_tile.label);
    }

private:
    _PlanFilterTile m_tile;
    qreal m_selected = 0;
    qreal m_target = 0;
    QVariantAnimation *m_motion = nullptr;
};

bool planFilterPasses(_PlanTeacherFilter filter, _TeacherPlanStatus status)
{
    switch (filter) {
    case _PlanTeacherFilter::all:
        return true;
    case _PlanTeacherFilter::complete:
        return status == _TeacherPlanStatus::complete;
    case _PlanTeacherFilter::incomplete:
        return status == _TeacherPlanStatus::incomplete;
    case _PlanTeacherFilter::missing:
        return status == _TeacherPlanStatus::missing;
    }
    return false;
}

// The missing text prints a fixed 0 and does not read `received`; the other two print both
// numbers.
QString teacherStatusText(_TeacherPlanStatus status, int total, int received)
{
    switch (status) {
    case _TeacherPlanStatus::complete:
        return u"مكتمل • "_s + QString::number(received) + u" من "_s + QString::number(total);
    case _TeacherPlanStatus::incomplete:
        return u"غير مكتمل • "_s + QString::number(received) + u" من "_s + QString::number(total);
    case _TeacherPlanStatus::missing:
        break;
    }
    return u"غير مستلم • 0 من "_s + QString::number(total);
}

QColor teacherPlanStatusColor(_TeacherPlanStatus status)
{
    switch (status) {
    case _TeacherPlanStatus::complete:
        return QColor(kPlanGreen);
    case _TeacherPlanStatus::incomplete:
        return QColor(kPlanOrange);
    case _TeacherPlanStatus::missing:
        break;
    }
    return QColor(kPlanRed);
}

// `colour` tints the glyph only; the disc behind it comes from teacherPlanStatusColor.
QIcon teacherPlanStatusGlyph(_TeacherPlanStatus status, const QColor &colour)
{
    using G = DovraneLineIcons::Glyph;
    switch (status) {
    case _TeacherPlanStatus::complete:
        return DovraneLineIcons::icon(G::Check, colour);
    case _TeacherPlanStatus::incomplete:
        return DovraneLineIcons::icon(G::TimeLapse, colour);
    case _TeacherPlanStatus::missing:
        break;
    }
    return DovraneLineIcons::icon(G::Cross, colour);
}

_StatusIcon::_StatusIcon(_TeacherPlanStatus status, QWidget *parent) : QWidget(parent), m_status(status)
{
    setObjectName(u"planStatusIcon"_s);
    setFixedSize(40, 40);
}

// The disc is drawn first and the glyph over it. With a side of 40 the glyph's corner is at (40 -
// 21) / 2 = 9, rounded down.
void _StatusIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(teacherPlanStatusColor(m_status));
    p.drawEllipse(QRectF(rect()).center(), 20, 20);
    const int side = 21;
    teacherPlanStatusGlyph(m_status).paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

// The order is a contract: the constructor and setCounts assign counts by index as all, complete,
// incomplete, missing. Moving a tile here means moving its count in both.
QList<_PlanFilterTile> _FilterStrip::tileKinds()
{
    using G = DovraneLineIcons::Glyph;
    const QColor blueGrey(kPlanBlueGrey), green(kPlanGreen), orange(kPlanOrange), red(kPlanRed);
    return {
        {_PlanTeacherFilter::all, u"الكل"_s, 0, DovraneLineIcons::icon(G::Group, blueGrey), blueGrey},
        {_PlanTeacherFilter::complete, u"المستلمة"_s, 0, DovraneLineIcons::icon(G::CheckCircle, green), green},
        {_PlanTeacherFilter::incomplete, u"غير المكتمل"_s, 0, DovraneLineIcons::icon(G::TimeLapse, orange), orange},
        {_PlanTeacherFilter::missing, u"غير المستلمة"_s, 0, DovraneLineIcons::icon(G::ClipboardClock, red), red},
    };
}

_FilterStrip::_FilterStrip(_PlanTeacherFilter selected, int all, int complete, int incomplete, int missing,
                           Changed onChanged, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_tiles(tileKinds()), m_onChanged(std::move(onChanged))
{
    setObjectName(u"planFilterStrip"_s);
    const int counts[] = {all, complete, incomplete, missing};
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i].count = counts[i];
    // Runs after the counts are filled in, because each button takes its own copy of its tile.
    buildTiles();
}

void _FilterStrip::buildTiles()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"planFilterStripScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    auto *row = new QWidget(scroll);
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(10);
    for (const _PlanFilterTile &tile : std::as_const(m_tiles)) {
        auto *button = new _PlanFilterTileButton(tile, tile.filter == m_selected, row);
        button->initSelected(tile.filter == m_selected);
        // The click handler captures this copy of the filter, so it does not depend on the loop's
        // reference.
        const _PlanTeacherFilter filter = tile.filter;
        connect(button, &QAbstractButton::clicked, this, [this, filter] {
            if (m_onChanged)
                m_onChanged(filter);
        });
        layout->addWidget(button);
        m_buttons << button;
    }
    // The row is resized to the viewport when that is wider, and the stretch takes the spare width
    // so the tiles stay together.
    layout->addStretch(1);
    scroll->setWidget(row);
    // The tile height of 96, the row's margins of 2 above and 2 below, and room for the horizontal
    // scroll bar, so the bar does not cover the tiles when it appears.
    scroll->setFixedHeight(96 + 4 + scroll->horizontalScrollBar()->sizeHint().height());
    outer->addWidget(scroll);
}

// Updates both the strip's tiles and the buttons' copies; tiles() would otherwise report old
// counts.
void _FilterStrip::setCounts(int all, int complete, int incomplete, int missing)
{
    const int counts[] = {all, complete, incomplete, missing};
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i].count = counts[i];
        m_buttons.at(i)->setCount(counts[i]);
    }
}

// Tells every button its state, but only those whose state differs start a fade, normally the old
// and the new tile.
void _FilterStrip::setSelection(_PlanTeacherFilter selected)
{
    m_selected = selected;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_buttons.at(i)->setSelectedTile(m_tiles.at(i).filter == selected);
}

_EmptyFilterMessage::_EmptyFilterMessage(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"planEmptyFilterMessage"_s);
    // The selector names this card, so the border and background do not pass on to the label
    // inside it.
    setStyleSheet(u"#planEmptyFilterMessage { background: white; border-radius: 16px; border: 1px solid #E3E8EE; }"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 22, 18, 22);
    layout->addWidget(NorvoWidgetKit::centredLabel(u"لا توجد نتائج ضمن هذا التصنيف"_s, u"planEmptyFilterText"_s, this));
}
