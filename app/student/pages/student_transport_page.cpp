/*
 * Shows a student's school transport: driver, live bus, home point, notification switch, fee and
 * trip history. _load asks the services, stores the answers in m_info, m_status, m_history and
 * m_notificationsOn, and then calls rebuild, which clears the body and draws it again from those
 * members. The fee arrives on its own path and triggers its own rebuild. m_busy keeps two loads
 * from overlapping, and coroutines check a QPointer after a wait before they touch the page,
 * because it may have been closed meanwhile. The map box alone is carried from one rebuild to the
 * next.
 */
#include "student/pages/student_transport_page.h"

#include "map/norvo_tile_map.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/pages/student_home_location_picker.h"
#include "transport/transport_car_marker.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_push_service.h"
#include "transport/transport_student_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// In the trip history blue marks the driver's movements, green an arrival at school or home, and
// red an absence; the same colours tint the cards' icons.
const QColor kStudentTransportBlue(0x15, 0x65, 0xC0);
const QColor kStudentTransportGreen(0x16, 0xA3, 0x4A);
const QColor kStudentTransportGreenGround(0xE8, 0xF5, 0xE9);
const QColor kStudentTransportGrey(0x6C, 0x74, 0x8C);
const QColor kStudentTransportGreyGround(0xF1, 0xF3, 0xF5);
const QColor kStudentTransportRed(0xDC, 0x26, 0x26);
const QColor kStudentTransportInk(0x1F, 0x29, 0x37);

// The order is the priority: studentTransportPhoneOf stops at the first filled field, so moving a
// name here changes which number is shown. The list is built once, on first use.
const QStringList &studentTransportPhoneFields()
{
    static const QStringList fields{u"adminPhone"_s,  u"contactWithAdmin"_s, u"contactWithAdministration"_s,
                                    u"contactPhone"_s, u"schoolPhone"_s,      u"managerPhone"_s,
                                    u"phone"_s};
    return fields;
}

// The first of the seven phone fields whose trimmed text is not blank.
QString studentTransportPhoneOf(const QVariantMap &record)
{
    // With adminPhone holding spaces and schoolPhone filled in, the spaces trim to nothing and the
    // loop goes on to the school's number.
    for (const QString &field : studentTransportPhoneFields()) {
        const QString text = RecordText::of(record, field).trimmed();
        if (!text.isEmpty())
            return text;
    }
    // An empty string tells callers to try their next source or to show the text for a missing
    // number.
    return {};
}

// Accepts a real boolean alone. A missing key gives an invalid QVariant and so false, and the
// number 1 or the text "true" is false as well.
bool studentTransportIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The outcome of a call raced against a deadline; the timer also wakes the waiter when the call ends.
template <typename T>
struct StudentTransportRace
{
    // Stays empty until the call has returned normally, and is moved out by the waiter.
    std::optional<T> value;
    // Filled instead of value when the call throws.
    std::exception_ptr error;
    // Tells the waiter why the timer fired: true for a finished call, false for the deadline.
    bool settled = false;
    QTimer timer;
};

// Takes its own share of the race, because the waiter may give up at the deadline and return while
// the call is still running; the late outcome then lands in memory that is still alive and is
// freed with the last share.
template <typename T>
QCoro::Task<> studentTransportSettle(QCoro::Task<T> task, std::shared_ptr<StudentTransportRace<T>> race)
{
    // Nothing awaits this coroutine, so an exception leaving it would reach nobody. It is stored
    // for the waiter to raise.
    try {
        race->value = co_await std::move(task);
    } catch (...) {
        race->error = std::current_exception();
    }
    // Set before the timer is restarted, so that the woken waiter already finds the race settled.
    race->settled = true;
    // Restarting with zero replaces what is left of the deadline: the timeout fires on the next
    // turn of the event loop, and a call that took 200 ms does not hold its waiter for the full
    // limit.
    race->timer.start(0);
}

// The call's answer, or none when it has not come within the limit (a late answer is dropped);
// the call's error is raised.
template <typename T>
QCoro::Task<std::optional<T>> studentTransportWithin(QCoro::Task<T> task, int limitMs)
{
    // Shared rather than local, since the settling coroutine can outlive this one.
    auto race = std::make_shared<StudentTransportRace<T>>();
    // A repeating timer would go on firing after the deadline for as long as the late call kept
    // the race alive.
    race->timer.setSingleShot(true);
    race->timer.start(limitMs);
    {
        // Runs on by itself once this handle goes; the race keeps its outcome.
        QCoro::Task<> running = studentTransportSettle<T>(std::move(task), race);
    }
    // A call that ended without ever suspending has already settled the race, and then there is
    // nothing to wait for.
    if (!race->settled)
        co_await &race->timer;
    // Still unsettled after the wake-up means that the deadline fired. An empty result therefore
    // stands for a timeout, while a failure arrives as an exception.
    if (!race->settled)
        co_return std::nullopt;
    // Raised here, inside the awaited coroutine, so that the try block around the caller's
    // co_await catches it.
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

// Route comes first and so has the value zero, which is what QHash::value returns for a key that
// is not in the history's icon table.
enum class StudentTransportGlyph { Route, Car, Payments, Phone, Bell, BellOff, Home, Chevron, Support, School, PersonPin, Pin, Cancel };

// The screen's line icons, one colour on a transparent square.
QIcon studentTransportIcon(StudentTransportGlyph glyph, const QColor &colour)
{
    // The coordinates below lie on this 48 by 48 grid. The callers ask for 20 to 34 pixels, so the
    // icon is scaled down, and the pen of 4 comes out about 2 pixels wide at 24.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws a map pin as one closed outline: from the tip at (24, 44) up the left side, clockwise
    // over the head, and back down the right. With top 4 the head is a circle around (24, 17), and
    // its left edge (11, 17) is where the first curve ends, so the line has no break.
    const auto pin = [&p](qreal top) {
        QPainterPath path;
        path.moveTo(24, 44);
        path.cubicTo(14, 32, 11, 26, 11, top + 13);
        path.arcTo(QRectF(11, top, 26, 26), 180, -180);
        path.cubicTo(37, 26, 34, 32, 24, 44);
        p.drawPath(path);
    };
    switch (glyph) {
    case StudentTransportGlyph::Route:
        p.drawEllipse(QPointF(12, 38), 5, 5);
        p.drawEllipse(QPointF(36, 10), 5, 5);
        p.drawPolyline(QPolygonF({{17, 38}, {32, 38}, {32, 24}, {16, 24}, {16, 10}, {31, 10}}));
        break;
    case StudentTransportGlyph::Car:
        p.drawRoundedRect(QRectF(6, 18, 36, 16), 5, 5);
        p.drawPolyline(QPolygonF({{12, 18}, {16, 9}, {32, 9}, {36, 18}}));
        p.drawEllipse(QPointF(14, 38), 4, 4);
        p.drawEllipse(QPointF(34, 38), 4, 4);
        break;
    case StudentTransportGlyph::Payments:
        p.drawRoundedRect(QRectF(5, 12, 38, 24), 4, 4);
        p.drawEllipse(QPointF(24, 24), 6, 6);
        break;
    case StudentTransportGlyph::Phone:
        p.drawRoundedRect(QRectF(15, 5, 18, 38), 4, 4);
        p.drawLine(QPointF(22, 37), QPointF(26, 37));
        break;
    case StudentTransportGlyph::Bell:
    // Both bells share one outline; the muted one gets a slash across it at the end.
    case StudentTransportGlyph::BellOff: {
        QPainterPath bell;
        bell.moveTo(10, 35);
        bell.lineTo(38, 35);
        bell.cubicTo(34, 30, 35, 26, 35, 20);
        bell.cubicTo(35, 13, 30, 8, 24, 8);
        bell.cubicTo(18, 8, 13, 13, 13, 20);
        bell.cubicTo(13, 26, 14, 30, 10, 35);
        p.drawPath(bell);
        p.drawLine(QPointF(20, 41), QPointF(28, 41));
        if (glyph == StudentTransportGlyph::BellOff)
            p.drawLine(QPointF(7, 7), QPointF(41, 41));
        break;
    }
    case StudentTransportGlyph::Home:
        p.drawPolyline(QPolygonF({{6, 22}, {24, 7}, {42, 22}}));
        p.drawPolyline(QPolygonF({{11, 18}, {11, 41}, {37, 41}, {37, 18}}));
        p.drawRect(QRectF(20, 28, 8, 13));
        break;
    // Points to the left, which is forwards in a right-to-left layout.
    case StudentTransportGlyph::Chevron:
        p.drawPolyline(QPolygonF({{29, 12}, {17, 24}, {29, 36}}));
        break;
    case StudentTransportGlyph::Support:
        // QPainter counts arcs in sixteenths of a degree, so 180 * 16 is the upper half circle,
        // the headset's band.
        p.drawArc(QRectF(9, 8, 30, 30), 0, 180 * 16);
        p.drawRoundedRect(QRectF(7, 22, 8, 12), 3, 3);
        p.drawRoundedRect(QRectF(33, 22, 8, 12), 3, 3);
        p.drawPolyline(QPolygonF({{37, 34}, {37, 40}, {26, 40}}));
        break;
    case StudentTransportGlyph::School:
        p.drawPolyline(QPolygonF({{4, 18}, {24, 8}, {44, 18}}));
        p.drawRect(QRectF(9, 18, 30, 22));
        p.drawRect(QRectF(20, 28, 8, 12));
        break;
    case StudentTransportGlyph::PersonPin:
        pin(4);
        p.drawEllipse(QPointF(24, 15), 4, 4);
        break;
    case StudentTransportGlyph::Pin:
        pin(4);
        // Set after the outline is drawn, so that the small dot is filled and the pin itself stays
        // hollow.
        p.setBrush(colour);
        p.drawEllipse(QPointF(24, 17), 3, 3);
        break;
    case StudentTransportGlyph::Cancel:
        p.drawEllipse(QPointF(24, 24), 18, 18);
        p.drawLine(QPointF(17, 17), QPointF(31, 31));
        p.drawLine(QPointF(31, 17), QPointF(17, 31));
        break;
    }
    return QIcon(pixmap);
}

// The fixed size keeps a layout from stretching the icon's label when the text beside it wraps to
// several lines.
QLabel *studentTransportIconLabel(StudentTransportGlyph glyph, const QColor &colour, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(studentTransportIcon(glyph, colour).pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

// A white rounded card with a column inside.
QFrame *studentTransportCard(const QString &name, QVBoxLayout **column, QWidget *parent, const QString &ground = u"white"_s)
{
    // Hands back two things: the card as the return value and its inner layout through `column`,
    // which callers then fill. Callers reuse one pointer for several cards, so it refers to the
    // latest card alone.
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    // The selector names this one card, so its border and rounding do not spread to frames nested
    // inside it. The object name must therefore be set and match the name in the style sheet.
    card->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid #E3E8EF; border-radius: 18px; }"_s.arg(name, ground));
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(16, 14, 16, 14);
    (*column)->setSpacing(8);
    return card;
}

QLabel *studentTransportSectionTitle(const QString &text, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::boldLabel(text, parent, 1.12);
    label->setObjectName(u"studentTransportSection"_s);
    return label;
}

// A card line: the icon in its tinted square, a title with a subtitle under it, and what ends it.
QHBoxLayout *studentTransportTile(QVBoxLayout *column, StudentTransportGlyph glyph, const QColor &colour,
                                  const QColor &ground, QLabel *title, QLabel *subtitle)
{
    // The row is returned so that a caller can append what closes the line, such as the switch or
    // the chevron; the texts take the stretch and push it to the far end.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Created without a parent: adding the row to a column that already sits on a card gives the
    // badge that card as its parent and owner.
    auto *badge = new QLabel;
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(studentTransportIcon(glyph, colour).pixmap(24, 24));
    badge->setStyleSheet(u"background: %1; border: none; border-radius: 14px;"_s.arg(ground.name()));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    title->setWordWrap(true);
    texts->addWidget(title);
    // A null subtitle leaves a tile with the title alone.
    if (subtitle) {
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(u"color: #5B6474; border: none; background: transparent;"_s);
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    column->addLayout(row);
    return row;
}

// The drawing of a school bus with three children's faces among small round badges; it floats
// by the page's lift.
class StudentTransportIllustration : public QWidget
{
public:
    // The height is read through a callback at each paint, so the drawing needs no timer of its
    // own; the page calls update() when the value changes.
    explicit StudentTransportIllustration(std::function<qreal()> lift, QWidget *parent)
        : QWidget(parent), m_lift(std::move(lift))
    {
        setObjectName(u"studentTransportIllustration"_s);
        setFixedHeight(180);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the middle of the widget, so the coordinates below are relative to
        // the centre and the drawing stays centred at any width. The lift shifts everything
        // together, by at most 5 pixels up or down.
        p.translate(width() / 2.0, height() / 2.0 + m_lift());
        const QColor badges[] = {QColor(0xFF, 0xD8, 0x5A), QColor(0x9A, 0xD0, 0xF5), QColor(0xB7, 0xE4, 0xC7),
                                 QColor(0xF8, 0xB4, 0xC0)};
        const QPointF spots[] = {{-120, -55}, {115, -50}, {-105, 50}, {120, 45}};
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(badges[i]);
            p.drawEllipse(spots[i], 14, 14);
        }
        p.setBrush(QColor(0xFF, 0xC1, 0x07));
        p.setPen(QPen(QColor(0xE0, 0x9B, 0x00), 3));
        p.drawRoundedRect(QRectF(-90, -45, 180, 78), 18, 18);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // The windows start at x = -75, -23 and 29 and are 42 wide, so the last one ends at 71,
        // inside the bus body that reaches from -90 to 90.
        for (int i = 0; i < 3; ++i) {
            const QRectF window(-75 + i * 52, -33, 42, 32);
            p.drawRoundedRect(window, 8, 8);
            const QPointF face = window.center() + QPointF(0, 2);
            p.setBrush(QColor(0xF6, 0xC9, 0x9E));
            p.drawEllipse(face, 10, 10);
            p.setBrush(kStudentTransportInk);
            p.drawEllipse(face + QPointF(-3.5, -2), 1.6, 1.6);
            p.drawEllipse(face + QPointF(3.5, -2), 1.6, 1.6);
            p.setPen(QPen(kStudentTransportInk, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Angles run counter-clockwise from three o'clock, so 140 degrees from 200 pass
            // through the bottom at 270 and give a smile.
            p.drawArc(QRectF(face.x() - 4, face.y() - 1, 8, 6), 200 * 16, 140 * 16);
            // Puts back the pen and brush that the next window expects; without it the second
            // window would be drawn hollow with a dark outline.
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
        }
        p.setBrush(kStudentTransportInk);
        p.drawEllipse(QPointF(-55, 36), 13, 13);
        p.drawEllipse(QPointF(55, 36), 13, 13);
        p.setBrush(QColor(0xB0, 0xB8, 0xC4));
        p.drawEllipse(QPointF(-55, 36), 5, 5);
        p.drawEllipse(QPointF(55, 36), 5, 5);
    }

private:
    std::function<qreal()> m_lift;
};

// The student's photo above its name, hanging below the home point; it takes no taps.
class StudentTransportHomeMarker : public QWidget
{
public:
    // Its size is fixed because the map places it by its box: the middle of the top edge sits on
    // the home point, so the photo has to start right at the top.
    StudentTransportHomeMarker(const QString &studentId, const QString &name)
    {
        setObjectName(u"studentTransportHomeMarker"_s);
        setFixedSize(112, 66);
        setAttribute(Qt::WA_TranslucentBackground);
        // Lets a drag or a wheel turn that starts on the marker reach the map beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *photo = new TransportLocalPhotoAvatar(u"students"_s, studentId, name,
                                                    TransportNumberedPhotoAvatar::personIcon(), 20, false, {}, this);
        photo->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(photo, 0, Qt::AlignHCenter);
        auto *label = new QLabel(this);
        label->setObjectName(u"studentTransportHomeMarkerName"_s);
        QFont font = label->font();
        font.setPointSizeF(10);
        font.setBold(true);
        label->setFont(font);
        // The text is cut to 96 pixels: the label's maximum of 108 less the 6 pixels of padding on
        // either side. A longer name ends in an ellipsis instead of being clipped by the rounded
        // edge.
        label->setText(QFontMetrics(font).elidedText(name, Qt::ElideRight, 108 - 12));
        label->setMaximumWidth(108);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"background: rgba(255,255,255,240); border-radius: 8px; padding: 1px 6px; color: #1F2937;"_s);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
};

// The car, centred on the driver's point.
QWidget *studentTransportCarMarker()
{
    auto *box = new QWidget;
    box->setObjectName(u"studentTransportCarMarker"_s);
    box->setFixedSize(56, 56);
    box->setAttribute(Qt::WA_TranslucentBackground);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *car = new TransportCarMarker(0, true, 54, box);
    // A car of 54 in a box of 56 leaves one pixel on each side, so the centre of the box is also
    // the centre of the car.
    car->setGeometry(1, 1, 54, 54);
    return box;
}

} // namespace

// The order matters: the scroll area and its body layout have to exist before rebuild runs, and
// _load can reach rebuild at once, without suspending, when the profile lacks an id.
StudentTransportPage::StudentTransportPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"studentTransportPage"_s);
    // The texts are Arabic; the fee and the driver's number set their own left-to-right direction
    // inside this layout.
    setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = DovranePageBar::create(content, u"النقل المدرسي"_s, u"studentTransport"_s);
    bar->setContentsMargins(12, 8, 12, 8);
    column->addLayout(bar);
    m_scroll = DovraneScrollList::column(u"studentTransportBody"_s, QMargins(16, 8, 16, 24), 12, &m_bodyLayout, content);
    // The widget that carries the body layout is the parent given to the cards in rebuild.
    m_body = m_bodyLayout->parentWidget();
    // Wheel events are delivered to the viewport and not to the scroll area itself, so the filter
    // has to sit there to see them.
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new DovraneScreenBackground(content, 0.035, 0.95, this));

    m_heroController = new QVariantAnimation(this);
    m_heroController->setStartValue(5.0);
    m_heroController->setEndValue(-5.0);
    m_heroController->setDuration(1800);
    m_heroController->setEasingCurve(QEasingCurve::InOutCubic);
    // The lift is kept in the page, so a drawing made by a later rebuild carries on from the
    // current height instead of starting over.
    connect(m_heroController, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_heroLift = value.toReal();
        if (m_illustration)
            m_illustration->update();
    });
    // Turns the animation round at each end. A forward run stops at -5 and the backward run begins
    // there, so the bus floats up and down without a jump.
    connect(m_heroController, &QVariantAnimation::finished, this, [this] {
        m_heroController->setDirection(m_heroController->direction() == QAbstractAnimation::Forward
                                           ? QAbstractAnimation::Backward
                                           : QAbstractAnimation::Forward);
        m_heroController->start();
    });
    m_heroController->start();

    // Draws the state from before the first answer, so the page is not blank while the load is
    // running.
    rebuild();
    // The first load is not silent, so its failure is told to the user; the timer's reloads below
    // fail quietly.
    QCoro::connect(_load(false), this, [] {});
    m_reloadTimer.setInterval(kReloadIntervalMs);
    // A tick that comes while a load is still running is dropped by the m_busy test in _load.
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] { QCoro::connect(_load(true), this, [] {}); });
    m_reloadTimer.start();
}

// Stopped by hand, an animation does not emit finished, so the handler that turns it round cannot
// start it again while the page is being destroyed.
StudentTransportPage::~StudentTransportPage()
{
    m_reloadTimer.stop();
    m_heroController->stop();
}

// Null unless the live bus is on screen, since rebuild drops the map in other states.
NorvoTileMap *StudentTransportPage::transportMap() const
{
    return m_map.data();
}

QString StudentTransportPage::schoolId() const
{
    return RecordText::of(m_profile, u"schoolId"_s);
}

QString StudentTransportPage::studentId() const
{
    return RecordText::first(m_profile, {u"studentId"_s, u"linkedStudentId"_s, u"id"_s});
}

QString StudentTransportPage::studentName() const
{
    return RecordText::first(m_profile, {u"fullName"_s, u"name"_s}, u"الطالب"_s);
}

std::optional<double> StudentTransportPage::_number(const QVariant &value)
{
    bool ok = false;
    const double number = NorvoDocumentValues::textForm(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A driver's name or id is enough even when the flag is missing or false. _load puts the same
// three questions to a fresh answer, so the two have to be changed together, or the data it keeps
// would not fit the layout that rebuild picks.
bool StudentTransportPage::_isRegistered() const
{
    if (!m_info)
        return false;
    return studentTransportIsTrue(m_info->value(u"registered"_s))
        || !RecordText::of(*m_info, u"driverName"_s).trimmed().isEmpty()
        || !RecordText::of(*m_info, u"driverId"_s).trimmed().isEmpty();
}

namespace {
// A point needs both halves. A missing or unreadable value, or a latitude of 91, gives none, and
// callers fall back to another centre or leave the marker out; the limits themselves, such as 90
// and 180, are accepted.
std::optional<QGeoCoordinate> studentTransportPointOf(const std::optional<QVariantMap> &info, const QString &latKey,
                                                      const QString &lngKey)
{
    if (!info)
        return std::nullopt;
    const auto lat = StudentTransportPage::_number(info->value(latKey));
    const auto lng = StudentTransportPage::_number(info->value(lngKey));
    if (!lat || !lng || *lat < -90 || *lat > 90 || *lng < -180 || *lng > 180)
        return std::nullopt;
    return QGeoCoordinate(*lat, *lng);
}
} // namespace

std::optional<QGeoCoordinate> StudentTransportPage::_driverPoint() const
{
    return studentTransportPointOf(m_info, u"driverLatitude"_s, u"driverLongitude"_s);
}

std::optional<QGeoCoordinate> StudentTransportPage::_homePoint() const
{
    return studentTransportPointOf(m_info, u"homeLatitude"_s, u"homeLongitude"_s);
}

// Needs a trip under way and the driver sharing a location. A known driver point is not required:
// without one the map still opens, centred on the home or on the default. buildRegistered and
// rebuild both rely on this answer.
bool StudentTransportPage::_canShowLiveBus() const
{
    const QString phase = RecordText::of(m_status, u"phase"_s);
    return (phase == u"outbound_active"_s || phase == u"return_active"_s) && m_info
        && studentTransportIsTrue(m_info->value(u"driverLocationActive"_s));
}

QString StudentTransportPage::_adminPhone() const
{
    if (m_info) {
        const QString phone = studentTransportPhoneOf(*m_info);
        if (!phone.isEmpty())
            return phone;
    }
    return studentTransportPhoneOf(m_profile);
}

QString StudentTransportPage::_formatTransportFee(double fee)
{
    const double whole = std::round(fee); // halves away from zero
    QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(whole, 'f', 0) + u" د.ع"_s;
}

// Turns a year-first key round for display: "2024-05-09" becomes "09-05-2024". Other text, such as
// a day-first date or the label of the undated group, passes through with its outer spaces
// removed.
QString StudentTransportPage::_displayTripDate(const QString &key)
{
    const QString trimmed = key.trimmed();
    QStringList parts = trimmed.split(u'-');
    if (parts.size() == 3 && parts.first().size() == 4) {
        std::reverse(parts.begin(), parts.end());
        return parts.join(u'-');
    }
    return trimmed;
}

namespace {
// Tries the form with milliseconds first and then the one without. The result is invalid when
// neither fits, so callers test isValid; text without an offset is read as local time.
QDateTime studentTransportInstant(const QString &raw)
{
    QDateTime at = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(raw, Qt::ISODate);
    return at;
}
} // namespace

// Stored instants are shown in the device's zone: "2024-05-01T05:10:00Z" reads 08:10 at UTC+3.
// Text that is no full date and time, such as "07:45", is shown as it is instead of being lost.
QString StudentTransportPage::_timeText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    const QDateTime at = studentTransportInstant(text);
    if (!at.isValid())
        return text;
    return at.toLocalTime().toString(u"HH:mm"_s);
}

// An empty or unknown phase falls through to the last text, no active trip. That is also what
// appears when the status call timed out and m_status was left empty.
QString StudentTransportPage::_phaseText(const QVariant &phase)
{
    const QString text = RecordText::of(phase);
    if (text == u"outbound_active"_s)
        return u"رحلة الذهاب جارية الآن"_s;
    if (text == u"waiting_return"_s)
        return u"رحلة الذهاب منتهية • بانتظار رحلة العودة"_s;
    if (text == u"return_active"_s)
        return u"رحلة العودة جارية الآن"_s;
    if (text == u"completed"_s)
        return u"الرحلة منتهية"_s;
    return u"لا توجد رحلة فعالة حاليًا"_s;
}

// Gathers records by their date text, which must match exactly apart from outer spaces. Within a
// day the records keep the order in which they came.
QList<QPair<QString, QList<QVariantMap>>> StudentTransportPage::_tripHistoryByDay(const QList<QVariantMap> &history)
{
    QList<QPair<QString, QList<QVariantMap>>> groups;
    for (const QVariantMap &record : history) {
        QString key = RecordText::of(record, u"date"_s).trimmed();
        // Records without a date share one group under this label, which also serves as its title.
        if (key.isEmpty())
            key = u"بدون تاريخ"_s;
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const auto &g) { return g.first == key; });
        if (it == groups.end())
            groups.append({key, {record}});
        else
            it->second.append(record);
    }
    // Newest day first. Comparing the raw keys as text works because year-first dates sort the
    // same way as the days they name, so the keys must not be turned round before this point.
    // Arabic letters rank above digits, so the undated group comes before the dated ones.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return groups;
}

// Turns a day's records into display lines: events with a time, and notes about a missed ride that
// have none.
QList<StudentTransportPage::HistoryEvent> StudentTransportPage::_historyEventsForDay(const QList<QVariantMap> &records)
{
    QList<HistoryEvent> events;
    for (const QVariantMap &record : records) {
        const QString outbound = RecordText::of(record, u"outboundState"_s);
        const QString back = RecordText::of(record, u"returnState"_s);
        // Adds an event when its time field is filled in, so a stage not reached yet leaves no
        // line. The key later selects the icon.
        const auto timed = [&](const QString &field, const QString &key, const QString &label, const QColor &colour) {
            const QString time = RecordText::of(record, field).trimmed();
            if (!time.isEmpty())
                events.append({key, label, time, colour, false});
        };
        timed(u"outboundArrivedAt"_s, u"outboundArrived"_s, u"وصول السائق إلى الطالب"_s, kStudentTransportBlue);
        // Arrival at school is listed when the student boarded on the way out, and arrival at home
        // further down when the student was delivered; a time stored without that state adds no
        // line.
        if (outbound == u"boarded"_s)
            timed(u"schoolArrivedAt"_s, u"schoolArrived"_s, u"الوصول إلى المدرسة"_s, kStudentTransportGreen);
        timed(u"returnStartedAt"_s, u"returnStarted"_s, u"الخروج من المدرسة"_s, kStudentTransportBlue);
        if (back == u"delivered"_s)
            timed(u"deliveredHomeAt"_s, u"deliveredHome"_s, u"الوصول إلى موقع الطالب"_s, kStudentTransportGreen);
        // The notes carry an empty time, which the sort below uses to put them after the timed
        // events.
        if (outbound == u"absent"_s)
            events.append({u"outboundAbsent"_s, u"لم يذهب الطالب في رحلة الذهاب."_s, {}, kStudentTransportRed, true});
        if (back == u"not_boarded"_s)
            events.append({u"returnNotBoarded"_s, u"لم يركب الطالب في رحلة العودة."_s, {}, kStudentTransportRed, true});
    }
    // Two notes count as equal here, and the stable sort then keeps the outbound note ahead of the
    // return note of the same record.
    std::stable_sort(events.begin(), events.end(), [](const HistoryEvent &a, const HistoryEvent &b) {
        if (a.time.isEmpty() || b.time.isEmpty())
            return !a.time.isEmpty() && b.time.isEmpty();
        // Times are compared as instants because their offsets may differ: 07:00+03:00 is 04:00
        // UTC and comes before 05:00Z, although its text sorts after it. If either one cannot be
        // read, the texts decide.
        const QDateTime ta = studentTransportInstant(a.time);
        const QDateTime tb = studentTransportInstant(b.time);
        if (ta.isValid() && tb.isValid())
            return ta < tb;
        return a.time < b.time;
    });
    return events;
}

// Fetches everything the page shows and applies it in one go, so a rebuild does not mix a new
// driver with old trips. With `silent` set a failure shows no message.
QCoro::Task<> StudentTransportPage::_load(bool silent)
{
    // The call returns at once while another load is running; it does not queue a second one.
    if (m_busy)
        co_return;
    // Runs beside the load and redraws by itself when the fee changes, so a slow or failed fee
    // does not hold back the driver and the trips.
    QCoro::connect(_loadTransportFee(), this, [] {});
    const QString school = schoolId();
    const QString student = studentId();
    // Without both ids there is nothing to ask for. The spinner is taken away and the page is
    // drawn from what is already known.
    if (student.isEmpty() || school.isEmpty()) {
        m_loading = false;
        rebuild();
        co_return;
    }
    // From here on, the early returns happen only when the page is gone; the other paths reach the
    // reset after the try block. A new return that skips the reset would stop all later reloads.
    m_busy = true;
    // Becomes null when the page is destroyed, so it has to be tested after each wait and before
    // any member is used.
    QPointer self(this);
    bool failed = false;
    try {
        const std::optional<QVariantMap> answered = co_await studentTransportWithin(
            TransportStudentService::transportInfo(school, student), kTransportCallTimeoutMs);
        if (!self)
            co_return;
        // A timeout counts as a failure and leaves m_info alone, so the last good answer stays on
        // screen.
        if (!answered) {
            failed = true;
        } else {
            QVariantMap info = *answered;
            // Asked of the new answer and not through _isRegistered, which would still judge the
            // previous m_info.
            const bool registered = studentTransportIsTrue(info.value(u"registered"_s))
                || !RecordText::of(info, u"driverId"_s).trimmed().isEmpty()
                || !RecordText::of(info, u"driverName"_s).trimmed().isEmpty();
            if (!registered) {
                // The trips are not requested for a student without transport. The notification
                // setting is, and it keeps its own, separate time limit.
                const std::optional<bool> enabled = co_await studentTransportWithin(
                    TransportPushService::notificationsEnabled(student), kSwitchReadTimeoutMs);
                if (!self)
                    co_return;
                // Looks in the new answer, then in the previous one, then in the profile. The
                // result is stored under adminPhone, so buildUnregistered has one key to read, and
                // a number once known survives an answer that lacks it.
                QString phone = studentTransportPhoneOf(info);
                if (phone.isEmpty() && m_info)
                    phone = studentTransportPhoneOf(*m_info);
                if (phone.isEmpty())
                    phone = studentTransportPhoneOf(m_profile);
                info.insert(u"registered"_s, false);
                info.insert(u"adminPhone"_s, phone);
                m_info = info;
                // Clears what an earlier, registered answer may have left, so a student taken off
                // the line does not keep an active phase.
                m_status = {};
                m_history = {};
                // When the setting could not be read in time, notifications count as on.
                m_notificationsOn = enabled.value_or(true);
            } else {
                // The three at once; applied together.
                QCoro::Task<std::optional<QVariantMap>> statusCall = studentTransportWithin(
                    TransportStudentService::tripStatus(school, student), kTransportCallTimeoutMs);
                QCoro::Task<std::optional<QList<QVariantMap>>> historyCall = studentTransportWithin(
                    TransportStudentService::tripHistory(school, student), kTransportCallTimeoutMs);
                QCoro::Task<std::optional<bool>> switchCall = studentTransportWithin(
                    TransportPushService::notificationsEnabled(student), kSwitchReadTimeoutMs);
                // A QCoro task starts when it is created, so the three calls are already running
                // and awaiting them in turn takes about as long as the slowest one. If one throws,
                // the catch below takes over before any member has been changed.
                const std::optional<QVariantMap> status = co_await std::move(statusCall);
                if (!self)
                    co_return;
                const std::optional<QList<QVariantMap>> history = co_await std::move(historyCall);
                if (!self)
                    co_return;
                const std::optional<bool> enabled = co_await std::move(switchCall);
                if (!self)
                    co_return;
                info.insert(u"registered"_s, true);
                m_info = info;
                // Unlike an error, a timeout here does not fail the load: the driver is still
                // shown, with an empty status, which also hides the live map, and an empty
                // history.
                m_status = status.value_or(QVariantMap{});
                m_history = history.value_or(QList<QVariantMap>{});
                // Off only after a clear answer of false; a timeout leaves the switch on.
                m_notificationsOn = !(enabled && !*enabled);
            }
            m_loading = false;
            rebuild();
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qDebug().noquote() << "StudentTransportPage:" << NorvoWidgetKit::errorText(error);
        failed = true;
    } catch (...) {
        if (!self)
            co_return;
        failed = true;
    }
    // Placed after the try block so that success and failure both let the next load in.
    m_busy = false;
    if (failed) {
        // The first failure has to end the loading state too, or the spinner would stay and the
        // wheel reload, which is ignored while loading, could not be used.
        m_loading = false;
        rebuild();
        if (!silent)
            NorvoSnackBar::show(this, u"تعذر تحميل بيانات خط النقل. يمكنك السحب للأسفل لإعادة المحاولة."_s);
    }
}

// Reads the fee from the student's transport_assignments record. It counts only if the record
// names the same school and transport is enabled with a real boolean; otherwise the fee is none
// and its card disappears.
QCoro::Task<> StudentTransportPage::_loadTransportFee()
{
    const QString student = studentId().trimmed();
    const QString school = schoolId().trimmed();
    if (student.isEmpty() || school.isEmpty())
        co_return;
    QPointer self(this);
    std::optional<double> fee;
    try {
        const std::optional<QVariantMap> link = co_await NorvoDocumentStore::get(u"transport_assignments"_s, student);
        if (link && RecordText::of(*link, u"schoolId"_s).trimmed() == school
            && studentTransportIsTrue(link->value(u"transportEnabled"_s))) {
            const QVariant stored = link->value(u"dovraneTransportFee"_s);
            // A stored number is taken directly, and other values go through the text reading of
            // _number. Either way a value that is not finite leaves the fee empty.
            if (NorvoDocumentValues::isNumber(stored)) {
                const double number = stored.toDouble();
                if (std::isfinite(number))
                    fee = number;
            } else {
                fee = _number(stored);
            }
        }
    } catch (const std::exception &) {
        // A failed read clears the fee, so the card goes away instead of showing an older amount.
        fee = std::nullopt;
    }
    if (!self)
        co_return;
    // Reloads repeat at an interval and mostly bring the same fee, so the body is redrawn only for
    // a real change. None and 0 differ here, though neither shows a card.
    if (fee != m_fee) {
        m_fee = fee;
        rebuild();
    }
}

// Takes the new state at once, so the switch answers without waiting for the service, and passes
// on the old one for the case that saving fails. A call with the current state does nothing.
void StudentTransportPage::switchToggled(bool on)
{
    if (on == m_notificationsOn)
        return;
    const bool previous = m_notificationsOn;
    m_notificationsOn = on;
    QCoro::connect(saveSwitch(on, previous), this, [] {});
}

QCoro::Task<> StudentTransportPage::saveSwitch(bool on, bool previous)
{
    QPointer self(this);
    // Redraws before the save, because the card's title, icon and colours depend on the state as
    // well as the tick.
    rebuild();
    try {
        co_await TransportPushService::setNotificationsEnabled(on, studentId());
        if (!self)
            co_return;
        NorvoSnackBar::show(this, on ? u"تم تشغيل إشعارات النقل."_s : u"تم إيقاف إشعارات النقل فقط."_s);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Returns to the state before the click and redraws, so the switch does not claim a
        // setting that was not saved.
        m_notificationsOn = previous;
        rebuild();
        NorvoSnackBar::show(this, u"تعذر حفظ إعداد إشعارات النقل: "_s + NorvoWidgetKit::errorText(error));
    }
}

// Opens the picker on the saved home, or on the map's default centre when there is none, and waits
// for the user to come back from it.
QCoro::Task<> StudentTransportPage::_chooseHomeLocation()
{
    QPointer self(this);
    const QGeoCoordinate initial = _homePoint().value_or(NorvoTileMap::defaultCenter());
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    const QVariant result = co_await navigator->pushForResult(new StudentHomeLocationPicker(initial));
    // Leaving the picker without a choice gives a result that is no coordinate, and nothing is
    // saved.
    if (!self || !result.canConvert<QGeoCoordinate>())
        co_return;
    const QGeoCoordinate point = result.value<QGeoCoordinate>();
    // A QGeoCoordinate can exist without holding a position, so the type test above is not enough.
    if (!point.isValid())
        co_return;
    co_await saveHomePointTask(point);
}

void StudentTransportPage::saveHomePoint(QGeoCoordinate point)
{
    QCoro::connect(saveHomePointTask(point), this, [] {});
}

// Saves the point and then reloads instead of editing m_info, so the card and the map marker show
// what the service returns.
QCoro::Task<> StudentTransportPage::saveHomePointTask(QGeoCoordinate point)
{
    QPointer self(this);
    try {
        co_await TransportStudentService::setHomeLocation(schoolId(), studentId(), point.latitude(), point.longitude());
        if (!self)
            co_return;
    } catch (const std::exception &error) {
        // After a failed save there is no reload, and the previous home point stays on the page.
        if (self)
            NorvoSnackBar::show(this, u"تعذر حفظ موقع المنزل: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    co_await _load(false);
    // Comes after the reload, so the message appears over a page that has already been redrawn.
    if (self)
        NorvoSnackBar::show(this, u"تم حفظ موقع المنزل."_s);
}

bool StudentTransportPage::eventFilter(QObject *watched, QEvent *event)
{
    // Pulling down at the top of the list (the wheel or the touchpad upwards) reloads.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel && !m_loading) {
        // A positive delta is a turn upwards. One gesture sends many such events, but m_busy lets
        // the first start a load and turns the others away until it ends. The event is passed on
        // afterwards, so normal scrolling is not affected.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->angleDelta().y() > 0 && m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum())
            QCoro::connect(_load(false), this, [] {});
    }
    return QWidget::eventFilter(watched, event);
}

// Throws the body away and draws it again from the members. It starts no request, so it may be
// called after any change of state; the members have to be up to date first.
void StudentTransportPage::rebuild()
{
    // The map is moved out of the body before the layout is cleared, because clearing would
    // destroy it and, with it, the position and zoom the user had chosen. takeOrMakeMap puts it
    // back.
    if (m_mapBox) {
        m_mapBox->hide();
        m_mapBox->setParent(this);
    }
    NorvoWidgetKit::clearLayout(m_bodyLayout);
    QVBoxLayout *column = m_bodyLayout;

    if (m_loading) {
        auto *spinner = new QProgressBar(m_body);
        spinner->setObjectName(u"studentTransportLoading"_s);
        // A range from 0 to 0 makes a progress bar show endless movement instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 6);
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }

    const bool registered = _isRegistered();
    // The header.
    auto *header = new QFrame(m_body);
    header->setObjectName(u"studentTransportHeader"_s);
    // The label rule applies to labels inside the header, so texts added there turn white on the
    // blue without further styling.
    header->setStyleSheet(u"QFrame#studentTransportHeader { background: #1565C0; border-radius: 22px; }"
                          " QLabel { color: white; background: transparent; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 16, 18, 16);
    headerRow->setSpacing(14);
    headerRow->addWidget(studentTransportIconLabel(StudentTransportGlyph::Route, Qt::white, 34, header));
    auto *headerTexts = new QVBoxLayout;
    QLabel *name = NorvoWidgetKit::boldLabel(studentName(), header, 1.25);
    name->setObjectName(u"studentTransportHeaderName"_s);
    headerTexts->addWidget(name);
    headerTexts->addWidget(NorvoWidgetKit::label(registered ? u"تفاصيل السائق وموقع الحافلة"_s : u"معلومات خط النقل المدرسي"_s,
                                                 u"studentTransportHeaderSubtitle"_s, header));
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(header);

    if (registered)
        buildRegistered(column);
    else
        buildUnregistered(column);
    column->addStretch(1);
    if (!_canShowLiveBus() || !registered) {
        // The test above mirrors the one by which buildRegistered shows the map. If the two
        // drifted apart, a map in use could be deleted or a hidden one kept. The pointers are
        // cleared at once, so the next live trip creates a new map centred afresh.
        if (m_mapBox)
            m_mapBox->deleteLater();
        m_mapBox = nullptr;
        m_map = nullptr;
    }
}

// Needs m_info to hold a value, since it is dereferenced below without a test; rebuild calls this
// only when _isRegistered is true, which guarantees it.
void StudentTransportPage::buildRegistered(QVBoxLayout *column)
{
    QVBoxLayout *inner = nullptr;
    // An unknown fee and a fee of zero both leave the card out.
    if (m_fee && *m_fee > 0) {
        QFrame *card = studentTransportCard(u"studentTransportFeeCard"_s, &inner, m_body);
        auto *row = new QHBoxLayout;
        row->addWidget(studentTransportIconLabel(StudentTransportGlyph::Payments, kStudentTransportGreen, 26, card));
        row->addWidget(NorvoWidgetKit::boldLabel(u"أجور النقل"_s, card), 1);
        QLabel *fee = NorvoWidgetKit::boldLabel(_formatTransportFee(*m_fee), card, 1.1);
        fee->setObjectName(u"studentTransportFeeText"_s);
        fee->setLayoutDirection(Qt::LeftToRight);
        // The isolate keeps the number and the Arabic currency letters in their order inside the
        // right-to-left row. The property set next holds the same text without the control
        // characters.
        fee->setText(NorvoWidgetKit::leftToRightIsolate(_formatTransportFee(*m_fee)));
        fee->setProperty("fee", _formatTransportFee(*m_fee));
        row->addWidget(fee);
        inner->addLayout(row);
        column->addWidget(card);
    }

    const QVariantMap &info = *m_info;
    // The driver.
    {
        QFrame *card = studentTransportCard(u"studentTransportDriverCard"_s, &inner, m_body);
        QLabel *driver = NorvoWidgetKit::boldLabel(RecordText::first(info, {u"driverName"_s}, u"السائق"_s).trimmed(), card, 1.1);
        driver->setObjectName(u"studentTransportDriverName"_s);
        QStringList car;
        // Blank parts are skipped before joining, so a car with a type but no number shows the
        // type alone, without a stray dot.
        for (const QString &field : {u"vehicleType"_s, u"vehicleNumber"_s}) {
            const QString text = RecordText::of(info, field).trimmed();
            if (!text.isEmpty())
                car << text;
        }
        studentTransportTile(inner, StudentTransportGlyph::Car, kStudentTransportBlue, QColor(0xE3, 0xF2, 0xFD), driver,
                             NorvoWidgetKit::label(car.join(u" • "_s), u"studentTransportVehicle"_s, card));
        const QString phone = RecordText::of(info, u"driverPhone"_s).trimmed();
        if (!phone.isEmpty()) {
            auto *row = new QHBoxLayout;
            row->addWidget(studentTransportIconLabel(StudentTransportGlyph::Phone, kStudentTransportBlue, 20, card));
            row->addWidget(NorvoWidgetKit::label(u"رقم السائق"_s, {}, card));
            row->addStretch(1);
            QLabel *number = NorvoWidgetKit::boldLabel(phone, card);
            number->setObjectName(u"studentTransportDriverPhone"_s);
            number->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Keeps a leading plus sign and the digit groups in dialling order within the
            // right-to-left card.
            number->setLayoutDirection(Qt::LeftToRight);
            row->addWidget(number);
            inner->addLayout(row);
        }
        column->addWidget(card);
    }
    // The push switch.
    {
        QFrame *card = studentTransportCard(u"studentTransportSwitchCard"_s, &inner, m_body);
        // The title names what a click will do, not the present state: while notifications are on
        // it offers to turn them off.
        QLabel *title = NorvoWidgetKit::boldLabel(m_notificationsOn ? u"إيقاف تشغيل إشعارات النقل"_s : u"تشغيل إشعارات النقل"_s, card);
        title->setObjectName(u"studentTransportSwitchTitle"_s);
        QHBoxLayout *row = studentTransportTile(
            inner, m_notificationsOn ? StudentTransportGlyph::Bell : StudentTransportGlyph::BellOff,
            m_notificationsOn ? kStudentTransportBlue : kStudentTransportGrey,
            m_notificationsOn ? QColor(0xE3, 0xF2, 0xFD) : kStudentTransportGreyGround, title,
            NorvoWidgetKit::label(u"يؤثر على إشعارات النقل الأربعة فقط ولا يوقف بقية إشعارات الدوفران."_s, {}, card));
        auto *toggle = new QCheckBox(card);
        toggle->setObjectName(u"studentTransportPushSwitch"_s);
        toggle->setChecked(m_notificationsOn);
        // clicked comes from the user and not from setChecked, so drawing the switch during a
        // rebuild does not save anything.
        connect(toggle, &QCheckBox::clicked, this, &StudentTransportPage::switchToggled);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    // The home point.
    {
        // The whole card is one button, so a click anywhere on it opens the picker.
        auto *card = new QPushButton(m_body);
        card->setObjectName(u"studentTransportHomeCard"_s);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(u"QPushButton#studentTransportHomeCard { background: white; border: 1px solid #E3E8EF;"
                            " border-radius: 18px; text-align: right; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 14, 16, 14);
        QLabel *title = NorvoWidgetKit::boldLabel(u"تحديد موقع بيتي"_s, card);
        QLabel *subtitle = NorvoWidgetKit::label(_homePoint() ? u"تم تحديد موقع المنزل. يمكن تغييره في أي وقت."_s
                                                              : u"لم يتم تحديد موقع المنزل بعد."_s,
                                                 u"studentTransportHomeSubtitle"_s, card);
        QHBoxLayout *row = studentTransportTile(cardColumn, StudentTransportGlyph::Home, kStudentTransportBlue,
                                                QColor(0xE3, 0xF2, 0xFD), title, subtitle);
        row->addWidget(studentTransportIconLabel(StudentTransportGlyph::Chevron, kStudentTransportGrey, 20, card), 0,
                       Qt::AlignVCenter);
        // Clicks on the texts and icons have to fall through to the button beneath them. The loop
        // comes after the tile and the chevron are added, or it would miss their labels.
        for (QLabel *label : card->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A QPushButton takes its size from its own text and icon, not from a layout inside it;
        // without a minimum the two lines would be squashed.
        card->setMinimumHeight(76);
        connect(card, &QPushButton::clicked, this, [this] { QCoro::connect(_chooseHomeLocation(), this, [] {}); });
        column->addWidget(card);
    }
    // The trip's phase.
    column->addWidget(studentTransportSectionTitle(u"حالة الرحلة"_s, m_body));
    // Taken once, so that the phase card and the map below it agree.
    const bool live = _canShowLiveBus();
    {
        QFrame *card = studentTransportCard(u"studentTransportPhaseCard"_s, &inner, m_body);
        card->setProperty("live", live);
        QLabel *title = NorvoWidgetKit::boldLabel(_phaseText(m_status.value(u"phase"_s)), card);
        title->setObjectName(u"studentTransportPhaseText"_s);
        studentTransportTile(inner, live ? StudentTransportGlyph::Car : StudentTransportGlyph::Route,
                             live ? kStudentTransportGreen : kStudentTransportGrey,
                             live ? kStudentTransportGreenGround : kStudentTransportGreyGround, title,
                             NorvoWidgetKit::label(live ? u"الموقع المباشر متاح أثناء الرحلة فقط."_s
                                                        : u"موقع السيارة مخفي عند توقف أو انتهاء الرحلة."_s,
                                                   u"studentTransportPhaseSubtitle"_s, card));
        column->addWidget(card);
    }
    if (live) {
        column->addWidget(studentTransportSectionTitle(u"موقع السيارة"_s, m_body));
        // Must come before placeMapMarkers, which does nothing while there is no map.
        column->addWidget(takeOrMakeMap());
        placeMapMarkers();
    }
    // The history.
    column->addWidget(studentTransportSectionTitle(u"سجل الرحلات"_s, m_body));
    if (m_history.isEmpty()) {
        QFrame *card = studentTransportCard(u"studentTransportHistoryEmpty"_s, &inner, m_body);
        inner->addWidget(NorvoWidgetKit::centredLabel(u"لا يوجد سجل رحلات حتى الآن."_s, u"studentTransportHistoryEmptyText"_s, card));
        column->addWidget(card);
        return;
    }
    for (const auto &[day, records] : _tripHistoryByDay(m_history)) {
        QFrame *card = studentTransportCard(u"studentTransportDayCard"_s, &inner, m_body);
        card->setProperty("day", day);
        QLabel *title = NorvoWidgetKit::boldLabel(u"رحلة يوم "_s + _displayTripDate(day), card, 1.05);
        title->setObjectName(u"studentTransportDayTitle"_s);
        inner->addWidget(title);
        auto *divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(u"color: #E3E8EF;"_s);
        inner->addWidget(divider);
        const QList<HistoryEvent> events = _historyEventsForDay(records);
        // A day can have records and still no events, for example when the one filled field is
        // schoolArrivedAt but the student did not board.
        if (events.isEmpty()) {
            QLabel *none = NorvoWidgetKit::label(u"لا توجد أحداث مسجلة لهذا اليوم."_s, u"studentTransportDayEmpty"_s, card);
            none->setStyleSheet(u"color: #8A94A6;"_s);
            inner->addWidget(none);
        }
        for (const HistoryEvent &event : events) {
            auto *line = new QWidget(card);
            line->setObjectName(u"studentTransportEvent"_s);
            line->setProperty("key", event.key);
            line->setProperty("timeText", _timeText(event.time));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 2, 0, 2);
            static const QHash<QString, StudentTransportGlyph> glyphs{
                {u"outboundArrived"_s, StudentTransportGlyph::PersonPin}, {u"schoolArrived"_s, StudentTransportGlyph::School},
                {u"returnStarted"_s, StudentTransportGlyph::Car},        {u"deliveredHome"_s, StudentTransportGlyph::Pin},
                {u"outboundAbsent"_s, StudentTransportGlyph::Cancel},    {u"returnNotBoarded"_s, StudentTransportGlyph::Cancel}};
            // The table holds the six keys that _historyEventsForDay produces. A new event key
            // needs an entry here, or it would be drawn with the Route icon.
            row->addWidget(studentTransportIconLabel(glyphs.value(event.key), event.colour, 20, line));
            // A note is plain text in its own colour with no time after it; a timed event is bold
            // and ends with its time.
            QLabel *label = event.note ? NorvoWidgetKit::label(event.label, u"studentTransportEventLabel"_s, line)
                                       : NorvoWidgetKit::boldLabel(event.label, line);
            label->setObjectName(u"studentTransportEventLabel"_s);
            if (event.note)
                label->setStyleSheet(u"color: %1;"_s.arg(event.colour.name()));
            row->addWidget(label, 1);
            if (!event.note) {
                QLabel *time = new QLabel(_timeText(event.time), line);
                time->setObjectName(u"studentTransportEventTime"_s);
                QFont font = time->font();
                font.setWeight(QFont::Black);
                time->setFont(font);
                row->addWidget(time);
            }
            inner->addWidget(line);
        }
        column->addWidget(card);
    }
}

// m_info may be empty here, after a failed first load or when the profile lacks an id, so it has
// to be tested before it is read.
void StudentTransportPage::buildUnregistered(QVBoxLayout *column)
{
    QVBoxLayout *inner = nullptr;
    QFrame *card = studentTransportCard(u"studentTransportUnregistered"_s, &inner, m_body);
    auto *strip = new QFrame(card);
    strip->setObjectName(u"studentTransportUnregisteredStrip"_s);
    strip->setStyleSheet(u"QFrame#studentTransportUnregisteredStrip { background: #1565C0; border-radius: 12px; }"
                         " QLabel { color: white; background: transparent; }"_s);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->addWidget(studentTransportIconLabel(StudentTransportGlyph::Support, Qt::white, 22, strip));
    stripRow->addWidget(NorvoWidgetKit::boldLabel(u"خدمة النقل المدرسي"_s, strip), 1);
    inner->addWidget(strip);
    // The callback holds the page's pointer, which stays valid because the drawing is a descendant
    // of the page and is destroyed with it at the latest.
    auto *illustration = new StudentTransportIllustration([this] { return m_heroLift; }, card);
    m_illustration = illustration;
    inner->addWidget(illustration);
    QLabel *title = NorvoWidgetKit::centredLabel(u"أنت غير مسجل بخط النقل المدرسي"_s, u"studentTransportUnregisteredTitle"_s, card);
    QFont heavy = NorvoWidgetKit::scaled(title->font(), 1.35);
    heavy.setWeight(QFont::Black);
    title->setFont(heavy);
    title->setWordWrap(true);
    inner->addWidget(title);
    QLabel *hint = NorvoWidgetKit::centredLabel(u"يرجى التواصل مع الإدارة لإضافة الطالب إلى خط النقل المناسب."_s, {}, card);
    hint->setWordWrap(true);
    inner->addWidget(hint);

    auto *phoneBox = new QFrame(card);
    phoneBox->setObjectName(u"studentTransportAdminBox"_s);
    phoneBox->setStyleSheet(u"QFrame#studentTransportAdminBox { background: #F1F6FD; border-radius: 14px; }"_s);
    auto *phoneColumn = new QVBoxLayout(phoneBox);
    auto *phoneHead = new QHBoxLayout;
    phoneHead->addWidget(studentTransportIconLabel(StudentTransportGlyph::Support, kStudentTransportBlue, 20, phoneBox));
    phoneHead->addWidget(NorvoWidgetKit::boldLabel(u"رقم هاتف الإدارة"_s, phoneBox), 1);
    phoneColumn->addLayout(phoneHead);
    // When an answer exists, _load has already put the best number it found under adminPhone.
    // Without one, the profile's phone fields are searched directly.
    const QString phone = m_info ? RecordText::of(*m_info, u"adminPhone"_s).trimmed() : studentTransportPhoneOf(m_profile);
    QLabel *number = NorvoWidgetKit::centredLabel(phone.isEmpty() ? u"رقم الإدارة غير متوفر حاليًا."_s : phone,
                                                  u"studentTransportAdminPhone"_s, phoneBox);
    // The large type and the selectable text are for a real number, not for the sentence that says
    // there is none.
    if (!phone.isEmpty()) {
        QFont big = NorvoWidgetKit::scaled(number->font(), 1.45);
        big.setWeight(QFont::Black);
        number->setFont(big);
        number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    phoneColumn->addWidget(number);
    inner->addWidget(phoneBox);
    column->addWidget(card);
}

// Returns the parked map if there is one, so a periodic reload does not move the view back while
// the user is looking around. The centre and zoom are set only when the map is created.
QWidget *StudentTransportPage::takeOrMakeMap()
{
    if (m_mapBox) {
        // rebuild hid the box explicitly, and a widget hidden that way stays hidden when it is
        // added to a layout again.
        m_mapBox->show();
        return m_mapBox;
    }
    auto *box = new QWidget(m_body);
    box->setObjectName(u"studentTransportMapBox"_s);
    box->setFixedHeight(kMapHeight);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *map = new NorvoTileMap(box);
    map->setObjectName(u"studentTransportMap"_s);
    map->setCornerRadius(22);
    map->setCreditOpacity(0.86);
    map->setZoomLimits(6, 18);
    map->setCenterBounds(NorvoTileMap::defaultBounds());
    map->setRotationAllowed(true);
    const std::optional<QGeoCoordinate> driver = _driverPoint();
    // The bus comes first, then the home, then the default centre. A known driver point also
    // selects a zoom of its own; the home and the default share the other one.
    const QGeoCoordinate centre = driver ? *driver : _homePoint().value_or(NorvoTileMap::defaultCenter());
    map->moveTo(centre, driver ? kDriverZoom : kNoDriverZoom);
    layout->addWidget(map);
    m_mapBox = box;
    m_map = map;
    return box;
}

// Brings the markers in line with m_info on a map that may be new or reused: a missing marker is
// added, an existing one is moved, and one whose point is gone is removed.
void StudentTransportPage::placeMapMarkers()
{
    if (!m_map)
        return;
    const std::optional<QGeoCoordinate> home = _homePoint();
    if (home) {
        if (!m_homeMarker) {
            m_homeMarker = new StudentTransportHomeMarker(studentId(), studentName());
            m_map->addMarker(m_homeMarker, *home, Qt::AlignTop | Qt::AlignHCenter);
        } else {
            // Moving the marker keeps its widget, so the photo is not built again at each reload.
            m_map->setMarkerPoint(m_homeMarker, *home);
        }
    } else if (m_homeMarker) {
        m_map->removeMarker(m_homeMarker);
    }
    const std::optional<QGeoCoordinate> driver = _driverPoint();
    // A driver point alone is not enough: once sharing has stopped, the car is not drawn at
    // coordinates still present in m_info.
    const bool sharing = m_info && studentTransportIsTrue(m_info->value(u"driverLocationActive"_s));
    if (driver && sharing) {
        if (!m_carMarker) {
            m_carMarker = studentTransportCarMarker();
            m_map->addMarker(m_carMarker, *driver, Qt::AlignCenter);
        } else {
            m_map->setMarkerPoint(m_carMarker, *driver);
        }
    } else if (m_carMarker) {
        m_map->removeMarker(m_carMarker);
    }
}
