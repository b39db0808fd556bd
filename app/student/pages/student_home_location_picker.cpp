/*
 * Lets a user pick one map point, either by tapping the map or by asking the device for its
 * position. The current choice lives in m_selected, and both routes update it, move the marker and
 * then call m_onSelected if one was given. A tap leaves the page open until the choose button is
 * pressed, while a device fix also recentres the map and closes the page at once. Both endings go
 * through closeWith, which hands the point to the navigator as the page's result. The location
 * request is a coroutine, so it guards against a second start and against the widget dying while
 * it waits.
 */
#include "student/pages/student_home_location_picker.h"

#include "location/norvo_location.h"
#include "map/norvo_tile_map.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_page_bar.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kHomePickerOrange(0xF5, 0x7C, 0x00);
const QColor kHomePickerBlue(0x15, 0x65, 0xC0);
constexpr int kHomePickerMarkerSide = 64;
constexpr int kHomePickerPinHeight = 56;

enum class HomePickerGlyph { Map, MyLocation };

// The two buttons' line icons, in one colour.
QIcon homePickerIcon(HomePickerGlyph glyph, const QColor &colour)
{
    QPixmap pixmap(48, 48);
    // A new QPixmap of a given size holds undefined pixels, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (glyph == HomePickerGlyph::Map) {
        // No brush is set yet, so the sheet stays an outline; the two lines after it join its fold
        // corners at x = 18 and x = 30.
        p.drawPolygon(QPolygonF({{6, 12}, {18, 7}, {30, 12}, {42, 7}, {42, 36}, {30, 41}, {18, 36}, {6, 41}}));
        p.drawLine(QPointF(18, 7), QPointF(18, 36));
        p.drawLine(QPointF(30, 12), QPointF(30, 41));
    } else {
        p.drawEllipse(QPointF(24, 24), 13, 13);
        // Set only after the outer ring is drawn, so the ring stays hollow and just the inner dot
        // is filled.
        p.setBrush(colour);
        p.drawEllipse(QPointF(24, 24), 5, 5);
        // The four ticks run from 3 to 45; the 4-wide pen with round caps adds 2 at each end, so
        // the ink covers 1 to 47 and fits the 48-pixel pixmap.
        p.drawLine(QPointF(24, 3), QPointF(24, 10));
        p.drawLine(QPointF(24, 38), QPointF(24, 45));
        p.drawLine(QPointF(3, 24), QPointF(10, 24));
        p.drawLine(QPointF(38, 24), QPointF(45, 24));
    }
    return QIcon(pixmap);
}

// The orange pin over the selected point, centred on it; clicks pass to the map.
class HomePickerPin : public QWidget
{
public:
    HomePickerPin()
    {
        setObjectName(u"studentHomePickerMarker"_s);
        setFixedSize(kHomePickerMarkerSide, kHomePickerMarkerSide);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the pin's height in the square: (64 - 56) / 2 = 4, so the tip lies at y = 60.
        // The head radius is 56 * 0.3 = 16.8, which puts the head's centre at y = 4 + 16.8 + 2 =
        // 22.8.
        const qreal top = (kHomePickerMarkerSide - kHomePickerPinHeight) / 2.0;
        const qreal cx = kHomePickerMarkerSide / 2.0;
        const qreal r = kHomePickerPinHeight * 0.3;
        QPainterPath pin;
        pin.moveTo(cx, top + kHomePickerPinHeight);
        pin.cubicTo(cx - r * 0.6, top + kHomePickerPinHeight * 0.7, cx - r, top + r * 1.6, cx - r, top + r + 2);
        // Starts at the left end of the head, exactly where the curve before it stops (x = 15.2, y
        // = 22.8). The negative sweep goes clockwise over the top to the right side, from where
        // the last curve returns to the tip.
        pin.arcTo(QRectF(cx - r, top + 2, 2 * r, 2 * r), 180, -180);
        pin.cubicTo(cx + r, top + r * 1.6, cx + r * 0.6, top + kHomePickerPinHeight * 0.7, cx, top + kHomePickerPinHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(kHomePickerOrange);
        p.drawPath(pin);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(cx, top + r + 2), r * 0.42, r * 0.42);
    }
};

// Checks only that both numbers are finite, not that they lie in a valid range. A
// default-constructed QGeoCoordinate holds NaN and fails here.
bool homePickerFinite(const QGeoCoordinate &point)
{
    return std::isfinite(point.latitude()) && std::isfinite(point.longitude());
}

} // namespace

StudentHomeLocationPicker::StudentHomeLocationPicker(QGeoCoordinate initialPoint,
                                                     std::function<void(QGeoCoordinate)> onSelected, QWidget *parent)
    : QWidget(parent), m_selected(initialPoint), m_onSelected(std::move(onSelected))
{
    setObjectName(u"studentHomeLocationPicker"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = DovranePageBar::create(this, u"تحديد موقع بيتي"_s, u"studentHomePicker"_s);
    bar->setContentsMargins(12, 8, 12, 8);
    column->addLayout(bar);

    m_map = new NorvoTileMap(this);
    m_map->setObjectName(u"studentHomePickerMap"_s);
    m_map->setZoomLimits(kMinimumZoom, kMaximumZoom);
    m_map->setCenterBounds(NorvoTileMap::defaultBounds());
    m_map->setRotationAllowed(true);
    // A start point without finite coordinates cannot be centred on, so the map opens at its
    // default centre instead.
    m_map->moveTo(homePickerFinite(m_selected) ? m_selected : NorvoTileMap::defaultCenter(), kZoom);
    m_marker = new HomePickerPin;
    m_map->addMarker(m_marker, m_selected, Qt::AlignCenter);
    connect(m_map, &NorvoTileMap::tapped, this, &StudentHomeLocationPicker::selectTappedPoint);
    column->addWidget(m_map, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(16, 12, 16, 16);
    buttons->setSpacing(10);
    m_choose = new QPushButton(homePickerIcon(HomePickerGlyph::Map, Qt::white), u"اختيار الموقع المحدد من الخريطة"_s, this);
    m_choose->setObjectName(u"studentHomePickerChoose"_s);
    m_choose->setMinimumHeight(48);
    m_choose->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border: none; border-radius: 14px;"
                            " font-weight: bold; padding: 0 16px; }"_s);
    // Reads m_selected at the moment of the click, so the initial point is returned if nothing
    // else was picked. The callback is not run again here.
    connect(m_choose, &QPushButton::clicked, this, [this] { closeWith(m_selected); });
    buttons->addWidget(m_choose);

    m_locate = new QPushButton(homePickerIcon(HomePickerGlyph::MyLocation, kHomePickerBlue), u"تحديد موقعي الحالي"_s, this);
    m_locate->setObjectName(u"studentHomePickerLocate"_s);
    m_locate->setMinimumHeight(48);
    m_locate->setStyleSheet(u"QPushButton { background: white; color: #1565C0; border: 1.5px solid #1565C0;"
                            " border-radius: 14px; font-weight: bold; padding: 0 16px; }"
                            " QPushButton:disabled { color: #8A94A6; border-color: #C5CBD6; }"_s);
    // A layout inside the button places the spinner at its leading edge, which is the right side
    // under the page's right-to-left direction; the stretch keeps it there.
    auto *locateRow = new QHBoxLayout(m_locate);
    locateRow->setContentsMargins(16, 0, 16, 0);
    m_spinner = new QProgressBar(m_locate);
    m_spinner->setObjectName(u"studentHomePickerSpinner"_s);
    // Equal minimum and maximum make QProgressBar show a busy indicator rather than a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(18, 18);
    m_spinner->hide();
    locateRow->addWidget(m_spinner);
    locateRow->addStretch(1);
    // The task runs within the click up to its first real wait, so m_locating is already set
    // before another click can be handled.
    connect(m_locate, &QPushButton::clicked, this, [this] { QCoro::connect(_selectCurrentLocation(), this, [] {}); });
    buttons->addWidget(m_locate);
    column->addLayout(buttons);
}

StudentHomeLocationPicker::~StudentHomeLocationPicker() = default;

// Runs for each tap, so the callback may hear several points before one is confirmed. A non-finite
// point is dropped, leaving the selection and marker as they were.
void StudentHomeLocationPicker::selectTappedPoint(const QGeoCoordinate &point)
{
    if (!homePickerFinite(point))
        return;
    m_selected = point;
    m_map->setMarkerPoint(m_marker, point);
    if (m_onSelected)
        m_onSelected(point);
}

// Keeps the flag, the button's text, icon and enabled state, and the spinner in step; the spinner
// takes the place of the icon while a request runs.
void StudentHomeLocationPicker::setLocating(bool locating)
{
    m_locating = locating;
    m_locate->setEnabled(!locating);
    m_locate->setText(locating ? u"جاري تحديد موقعك..."_s : u"تحديد موقعي الحالي"_s);
    m_locate->setIcon(locating ? QIcon() : homePickerIcon(HomePickerGlyph::MyLocation, kHomePickerBlue));
    m_spinner->setVisible(locating);
}

void StudentHomeLocationPicker::closeWith(const QGeoCoordinate &point)
{
    // Without an enclosing navigator nothing happens. The receiver gets the point wrapped in a
    // QVariant and must unwrap it as a QGeoCoordinate.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this, QVariant::fromValue(point));
}

QCoro::Task<> StudentHomeLocationPicker::_selectCurrentLocation()
{
    if (m_locating)
        co_return;
    // The page can be destroyed during either co_await, so self is tested after each one before
    // any member is touched.
    QPointer self(this);
    setLocating(true);
    // Stays invalid until the position request starts, which lets the handler below tell a failure
    // before that step from one during it.
    QElapsedTimer waited;
    try {
        if (!NorvoLocation::serviceEnabled()) {
            NorvoSnackBar::show(this, u"فعّل خدمة الموقع GPS أولًا."_s);
        } else {
            NorvoLocationPermission permission = NorvoLocation::permission();
            // Only the Denied state prompts the user; any other state is judged as it stands, and
            // anything but Granted ends in the message below.
            if (permission == NorvoLocationPermission::Denied)
                permission = co_await NorvoLocation::requestPermission();
            if (!self)
                co_return;
            if (permission != NorvoLocationPermission::Granted) {
                NorvoSnackBar::show(this, u"اسمح للتطبيق بالوصول إلى الموقع ثم حاول مرة ثانية."_s);
            } else {
                // Started after the permission prompt so the user's time answering it does not
                // count towards the limit. The handler treats 94 % of the limit as a timeout: a
                // limit of 10000 ms would count from 9400 ms.
                waited.start();
                const NorvoPosition fix = co_await NorvoLocation::currentPosition(kFixTimeoutMs);
                if (!self)
                    co_return;
                // Stored and shown before the callback runs, the same order as for a tap.
                m_selected = fix.coordinate;
                m_map->setMarkerPoint(m_marker, m_selected);
                if (m_onSelected)
                    m_onSelected(m_selected);
                m_map->moveTo(m_selected, kZoom);
                m_locating = false;
                closeWith(m_selected);
                co_return;
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The platform gives up at the limit with its own message; an earlier failure is the source's.
        // Its timers are coarse (up to 5 % early), hence the margin.
        if (waited.isValid() && waited.elapsed() >= kFixTimeoutMs * 94 / 100)
            NorvoSnackBar::show(this, u"تعذر تحديد الموقع بسرعة. تأكد أن Safari مسموح له بالموقع ثم حاول مرة ثانية."_s);
        else
            NorvoSnackBar::show(this, u"تعذر تحديد موقعك. من إعدادات iPhone > الخصوصية والأمان > خدمات الموقع اسمح لـ Safari بالموقع ثم أعد المحاولة."_s
                                          + u"\n"_s + NorvoWidgetKit::errorText(error));
    }
    // Reached when the service is off, permission is refused or an error was reported; it makes
    // the button usable for another try.
    if (self)
        setLocating(false);
}
