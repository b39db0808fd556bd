/*
 * Shows a contractor's drivers in a choice box and follows the chosen one on a map, together with
 * the homes of that driver's students. The first load reads the drivers, then the positions, then
 * the students, and starts a timer that repeats the positions alone. Answers are stored in
 * members, and redraw brings the card, the band and the markers into line with them. The loads are
 * coroutines that can outlive the page, so they test a QPointer after waiting before they touch
 * it. Flags keep a second request of the same kind from overlapping the first.
 */
#include "transport/contractor_driver_tracking_page.h"

#include "dovrane_theme.h"
#include "map/norvo_tile_map.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_car_marker.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_service.h"
#include "transport/transport_tracking_service.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QColor kContractorTrackingGreen(0x2E, 0x7D, 0x32);
const QColor kContractorTrackingGrey(0x9E, 0x9E, 0x9E);
const QColor kContractorTrackingSlate(0x64, 0x74, 0x8B);
const QColor kContractorTrackingAmber(0xFF, 0xF8, 0xE1);
const QColor kContractorTrackingAmberText(0x7A, 0x4F, 0x01);

constexpr int kContractorTrackingCircle = 40;
constexpr int kContractorTrackingRing = 3;
constexpr int kContractorTrackingColumnWidth = 112;
// Four less than the column, so the widest label still leaves 2 pixels free on either side.
constexpr int kContractorTrackingLabelMaxWidth = 108;
constexpr int kContractorTrackingLabelGap = 2;

enum class ContractorTrackingGlyph { Badge, Person, Location, LocationOff };

// The screen's line icons, drawn in one colour on a transparent square.
QIcon contractorTrackingIcon(ContractorTrackingGlyph glyph, const QColor &colour)
{
    return TransportAccountKit::lineIcon(colour, 4, [glyph](QPainter &p) {
        // Shared by the two location glyphs. The arc runs from (10, 19) over the top to (38, 19),
        // where the two curves from the tip at (24, 43) meet it.
        const auto pin = [&p] {
            QPainterPath path;
            path.moveTo(24, 43);
            path.cubicTo(13, 31, 10, 25, 10, 19);
            path.arcTo(QRectF(10, 5, 28, 28), 180, -180);
            path.cubicTo(38, 25, 35, 31, 24, 43);
            p.drawPath(path);
            p.drawEllipse(QPointF(24, 19), 5, 5);
        };
        switch (glyph) {
        case ContractorTrackingGlyph::Badge:
            p.drawRoundedRect(QRectF(6, 12, 36, 28), 4, 4);
            p.drawRect(QRectF(20, 6, 8, 8));
            p.drawEllipse(QPointF(17, 25), 4, 4);
            p.drawLine(QPointF(28, 23), QPointF(37, 23));
            p.drawLine(QPointF(28, 30), QPointF(37, 30));
            break;
        case ContractorTrackingGlyph::Person:
            p.drawEllipse(QPointF(24, 16), 8, 8);
            // drawArc counts in sixteenths of a degree, so 180 * 16 is a half turn: the upper half
            // of the ellipse, drawn as shoulders.
            p.drawArc(QRectF(9, 28, 30, 22), 0, 180 * 16);
            break;
        case ContractorTrackingGlyph::Location:
            pin();
            break;
        case ContractorTrackingGlyph::LocationOff:
            pin();
            p.drawLine(QPointF(7, 7), QPointF(41, 41));
            break;
        }
    });
}

// A soft shadow under a shape: a few widening, fading copies of it, a little lower.
void contractorTrackingShadow(QPainter &p, const QPainterPath &shape, qreal strength)
{
    p.save();
    p.setPen(Qt::NoPen);
    // The widest and faintest copy is painted first, and the copies overlap, so the shade deepens
    // towards the shape. With strength 0.18 the alphas are 11, 15 and 22, for copies grown by 3.6,
    // 2.4 and 1.2 pixels on each side.
    for (int step = 3; step >= 1; --step) {
        QColor shade(0, 0, 0, int(strength * 255 / (step + 1)));
        p.setBrush(shade);
        const qreal grow = step * 1.2;
        const QRectF box = shape.boundingRect();
        QTransform t;
        // QTransform applies the last call first: the shape's centre goes to the origin, is scaled
        // there and is then put back 1.5 lower. Scaling about another point would push the shadow
        // sideways. The box's width and height are divisors, so the shape must have both.
        t.translate(box.center().x(), box.center().y() + 1.5);
        t.scale((box.width() + 2 * grow) / box.width(), (box.height() + 2 * grow) / box.height());
        t.translate(-box.center().x(), -box.center().y());
        p.drawPath(t.map(shape));
    }
    p.restore();
}

// The white ring drawn over the photo's edge.
class ContractorTrackingRing : public QWidget
{
public:
    explicit ContractorTrackingRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, kContractorTrackingRing));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the circle is drawn 1.5 pixels inside the edge. On the
        // edge itself, the outer half of the stroke would be cut off.
        const qreal half = kContractorTrackingRing / 2.0;
        p.drawEllipse(QRectF(rect()).adjusted(half, half, -half, -half));
    }
};

// A student's home on the map: the photo circle, and under it the name on a white label.
class ContractorTrackingStudentMarker : public QWidget
{
public:
    ContractorTrackingStudentMarker(const QString &studentId, const QString &name, QWidget *parent = nullptr)
        : QWidget(parent), m_name(name)
    {
        setObjectName(u"contractorTrackingStudentMarker"_s);
        setProperty("studentId", studentId);
        setProperty("studentName", name);
        setFixedSize(ContractorDriverTrackingPage::kStudentMarkerSize);
        setAttribute(Qt::WA_TranslucentBackground);
        // The map below takes every drag and tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);

        // Needed before the first paint, because paintEvent and labelRect use the font and the
        // shortened text prepared here.
        fitLabel();

        const QRectF circle = circleRect();
        auto *avatar = new TransportLocalPhotoAvatar(u"students"_s, studentId, name,
                                                     contractorTrackingIcon(ContractorTrackingGlyph::Person, kContractorTrackingSlate),
                                                     kContractorTrackingCircle / 2.0, false, {}, this);
        avatar->setObjectName(u"contractorTrackingStudentAvatar"_s);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(circle.toRect());
        // Child widgets are painted over their parent, so a ring drawn in this widget's own
        // paintEvent would lie hidden under the photo. It is a sibling of the avatar instead,
        // raised above it.
        auto *ring = new ContractorTrackingRing(this);
        ring->setGeometry(circle.toRect());
        ring->raise();
    }

protected:
    // The application's style sheet gives the marker its font family once polished.
    void changeEvent(QEvent *event) override
    {
        // The label was measured in the old font, so it is cut again for the new one. fitLabel
        // changes its own copy of the font and not the widget's, so it does not set off another
        // font change.
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fitLabel();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = circleRect();
        QPainterPath round;
        round.addEllipse(circle);
        contractorTrackingShadow(p, round, 0.18);
        p.setPen(Qt::NoPen);
        // This slate disc lies beneath the avatar and shows wherever the avatar leaves its pixels
        // clear.
        p.setBrush(kContractorTrackingSlate);
        p.drawPath(round);

        const QRectF label = labelRect();
        QPainterPath box;
        box.addRoundedRect(label, 10, 10);
        contractorTrackingShadow(p, box, 0.08);
        QColor ground(Qt::white);
        ground.setAlphaF(0.95);
        p.setBrush(ground);
        p.drawPath(box);
        p.setFont(m_font);
        p.setPen(QColor(DovraneTheme::navy));
        p.drawText(label, Qt::AlignCenter, m_label);
    }

private:
    static constexpr int kLabelPadding = 8;

    // The name in 10.5-point heavy type, cut to the label's largest width.
    void fitLabel()
    {
        // Starting from the widget's own font keeps the family it was given; size and weight are
        // then fixed.
        m_font = font();
        m_font.setPointSizeF(10.5);
        m_font.setWeight(QFont::Black);
        const QFontMetricsF metrics(m_font);
        // The text may take 92 pixels, the 108 of the label less 8 of padding on each side. A
        // longer name ends in an ellipsis, while the studentName property keeps it whole.
        m_label = metrics.elidedText(m_name, Qt::ElideRight, kContractorTrackingLabelMaxWidth - 2 * kLabelPadding);
        setProperty("labelText", m_label);
        update();
    }

    QRectF circleRect() const
    {
        return QRectF((width() - kContractorTrackingCircle) / 2.0, 0, kContractorTrackingCircle, kContractorTrackingCircle);
    }

    QRectF labelRect() const
    {
        const QFontMetricsF metrics(m_font);
        // The label is as wide as its text needs, up to 108: a text 60 wide gives 76. The height
        // is limited to what is left below the circle and the gap, so the label stays inside the
        // marker.
        const qreal w = std::min<qreal>(kContractorTrackingLabelMaxWidth, metrics.horizontalAdvance(m_label) + 2 * kLabelPadding);
        const qreal h = std::min<qreal>(metrics.height() + 6, height() - kContractorTrackingCircle - kContractorTrackingLabelGap);
        // Within the column of 112 in the middle of the marker.
        const qreal columnLeft = (width() - kContractorTrackingColumnWidth) / 2.0;
        // The space left in the column is halved, so a label 76 wide starts 18 pixels into it. Its
        // top is at y 42, the circle's 40 and the gap of 2.
        return QRectF(columnLeft + (kContractorTrackingColumnWidth - w) / 2, kContractorTrackingCircle + kContractorTrackingLabelGap, w, h);
    }

    const QString m_name;
    QFont m_font;
    QString m_label;
};

// The position row's heading: a missing one counts as "0", one that is no number as 0.
double contractorTrackingHeadingOf(const QVariantMap &row)
{
    bool ok = false;
    const double heading = RecordText::of(row, u"heading"_s, u"0"_s).trimmed().toDouble(&ok);
    return ok ? heading : 0;
}

QString contractorTrackingErrorText(const std::exception_ptr &error)
{
    return NorvoWidgetKit::errorText(error);
}

} // namespace

ContractorDriverTrackingPage::ContractorDriverTrackingPage(QString contractorId, QString schoolId, QWidget *parent)
    : QWidget(parent), m_contractorId(std::move(contractorId)), m_schoolId(std::move(schoolId))
{
    setObjectName(u"contractorDriverTrackingPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QHBoxLayout *bar = DovranePageBar::create(this, u"متابعة السائق على الخريطة"_s, u"contractorTracking"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    auto *bodyHost = new QWidget(this);
    bodyHost->setObjectName(u"contractorTrackingBody"_s);
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addWidget(bodyHost, 1);

    // Built before the load starts, as _loadInitial calls showBody again and replaces this body
    // once the drivers have arrived or failed.
    showBody();
    QCoro::connect(_loadInitial(), this, [] {});
}

ContractorDriverTrackingPage::~ContractorDriverTrackingPage()
{
    // The timer exists only after a complete first load, so it can still be null here.
    if (m_timer)
        m_timer->stop();
}

std::optional<QVariantMap> ContractorDriverTrackingPage::selectedDriver() const
{
    // The row is looked up anew at each call and returned as a copy, so the chosen id is the one
    // thing that has to be kept up to date.
    for (const QVariantMap &row : m_drivers) {
        if (RecordText::of(row, u"driverId"_s) == m_selectedId)
            return row;
    }
    return std::nullopt;
}

std::optional<QVariantMap> ContractorDriverTrackingPage::selectedPosition() const
{
    // The stored positions can belong to several drivers. A driver without a row gives nothing,
    // and callers treat that as no sharing and no point.
    for (const QVariantMap &row : m_positions) {
        if (RecordText::of(row, u"driverId"_s) == m_selectedId)
            return row;
    }
    return std::nullopt;
}

std::optional<QGeoCoordinate> ContractorDriverTrackingPage::driverPoint() const
{
    const std::optional<QVariantMap> row = selectedPosition();
    if (!row)
        return std::nullopt;
    // A row can exist and still give no point when its coordinates cannot be used, so having a
    // position row does not imply a place on the map.
    return _pointFrom(RecordText::of(*row, u"latitude"_s), RecordText::of(*row, u"longitude"_s));
}

bool ContractorDriverTrackingPage::isSharingNow() const
{
    const std::optional<QVariantMap> row = selectedPosition();
    // A missing row or a missing flag counts as not sharing. When this is true, selectedPosition
    // surely has a row, which updateCard relies on.
    return row && row->value(u"isActive"_s) == QVariant(true);
}

bool ContractorDriverTrackingPage::isPolling() const
{
    return m_timer && m_timer->isActive();
}

QCoro::Task<> ContractorDriverTrackingPage::_loadInitial()
{
    QPointer self(this);
    // Tells the handler below how far the load came: before the drivers are read a failure fills
    // the whole body, afterwards it goes to the bar. The phrase moves on with the steps for the
    // same reason, to name the one that failed.
    bool driversRead = false;
    QString phrase = u"تعذر تحميل مواقع السائقين: "_s;
    try {
        QList<QVariantMap> rows = co_await TransportService::contractorDrivers(m_contractorId, m_schoolId);
        if (!self)
            co_return;
        driversRead = true;
        m_drivers = std::move(rows);
        m_driversLoading = false;
        // The first driver is chosen from the start, so the two loads below have an id to work
        // with. An empty list leaves the id as it was.
        if (!m_drivers.isEmpty())
            m_selectedId = RecordText::of(m_drivers.first(), u"driverId"_s);
        // This builds the map and has to come before the positions are fetched, because redraw
        // does nothing while there is no map.
        showBody();
        co_await _refreshLocations(true);
        if (!self)
            co_return;
        phrase = u"تعذر تحميل طلاب السائق: "_s;
        co_await _loadSelectedDriverStudents();
        if (!self)
            co_return;
        // Reached only when the steps above succeeded, so a failed first load leaves the page
        // without polling and isPolling false.
        m_timer = new QTimer(this);
        m_timer->setObjectName(u"contractorTrackingTimer"_s);
        m_timer->setInterval(kRefreshIntervalMs);
        // A tick that comes while a refresh is still waiting ends at once in _refreshLocations, so
        // slow answers do not pile up.
        connect(m_timer, &QTimer::timeout, this, [this] { QCoro::connect(refreshTick(), this, [] {}); });
        m_timer->start();
    } catch (...) {
        // The text is taken before the page is tested, so the failure is logged even when the page
        // has been closed.
        const QString failure = contractorTrackingErrorText(std::current_exception());
        qDebug().noquote() << "ContractorDriverTrackingPage:" << failure;
        if (!self)
            co_return;
        m_driversLoading = false;
        if (!driversRead) {
            // Without its drivers the screen has nothing to show but why.
            m_driversFailure = failure;
            showBody();
        } else {
            // The map stays as it is and is not followed any more: say so.
            redraw();
            NorvoSnackBar::showError(this, phrase + failure);
        }
    }
    // Emitted after a failure as well, but not when the page was destroyed on the way.
    emit firstLoadFinished();
}

QCoro::Task<> ContractorDriverTrackingPage::_refreshLocations(bool moveMap)
{
    // A call during a running refresh returns at once: it asks for nothing, moves nothing and
    // emits no refreshFinished of its own.
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    QPointer self(this);
    QList<QVariantMap> rows;
    try {
        rows = co_await TransportTrackingService::contractorDriverLocations(m_contractorId, m_schoolId);
    } catch (...) {
        if (self) {
            // The flag has to be cleared before the exception leaves, or later refreshes would be
            // turned away for good. The caller still receives the error and decides whether to
            // show it.
            m_refreshing = false;
            emit refreshFinished();
        }
        throw;
    }
    if (!self)
        co_return;
    m_refreshing = false;
    // The request names no driver, so the rows are kept together and selectedPosition picks out
    // the right one. That lets chooseDriver draw the new driver's last known position before a
    // fresh answer arrives.
    m_positions = std::move(rows);
    redraw();
    // The first load and a change of driver ask for this. Timer ticks pass false, so the user's
    // own view of the map is not pulled away.
    if (moveMap) {
        if (const std::optional<QGeoCoordinate> point = driverPoint())
            moveMapLater(*point, kDriverZoom);
    }
    emit refreshFinished();
}

QCoro::Task<> ContractorDriverTrackingPage::_loadSelectedDriverStudents()
{
    // A driver chosen while students are loading is not lost: the running call compares ids when
    // its answer arrives and then loads the new driver itself.
    if (m_selectedId.isEmpty() || m_loadingStudents)
        co_return;
    m_loadingStudents = true;
    // A copy, since m_selectedId can change during the await.
    const QString asked = m_selectedId;
    QPointer self(this);
    QList<QVariantMap> rows;
    // The exception is held instead of handled in the catch, because co_await is not allowed there
    // and a failure for a driver no longer chosen has to be dropped.
    std::exception_ptr failure;
    try {
        rows = co_await TransportService::contractorDriverStudents(m_contractorId, asked, m_schoolId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the comparison below, as the nested call would otherwise stop at its own
    // guard.
    m_loadingStudents = false;
    // For example, A's students are awaited when B is chosen. B's call returns at the guard, A's
    // answer is thrown away here, and B's students are then requested. A failure of that second
    // request reaches whoever awaited the first.
    if (asked != m_selectedId) {
        // Another driver was chosen meanwhile: this answer (or failure) is not its.
        co_await _loadSelectedDriverStudents();
        co_return;
    }
    if (failure) {
        // Signalled before rethrowing, so listeners learn that the load has ended even though
        // m_students was not replaced.
        emit studentsFinished();
        std::rethrow_exception(failure);
    }
    m_students = std::move(rows);
    redraw();
    // Without a driver position the map goes to the first student who has a home point. With one,
    // the view is left to _refreshLocations, so the two loads do not compete for it.
    if (!driverPoint()) {
        for (const QVariantMap &student : std::as_const(m_students)) {
            if (const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(student)) {
                moveMapLater(*home, kStudentHomeZoom);
                break;
            }
        }
    }
    emit studentsFinished();
}

QCoro::Task<> ContractorDriverTrackingPage::refreshTick()
{
    // Errors stop here, because the timer starts this with nobody to catch them and a bar at each
    // tick would be a nuisance. The students are not read again.
    try {
        co_await _refreshLocations(false);
    } catch (...) {
        // The next tick tries again; the last positions stay on the map.
        qDebug().noquote() << "ContractorDriverTrackingPage:" << contractorTrackingErrorText(std::current_exception());
    }
}

QCoro::Task<> ContractorDriverTrackingPage::chooseDriver(QString driverId)
{
    QPointer self(this);
    // The id is changed and the old students are dropped before redraw, so the former driver's
    // students are not shown beside the new driver.
    m_selectedId = driverId;
    m_students.clear();
    redraw();
    // Both at once; each one's failure is reported after both have ended.
    QCoro::Task<> positions = _refreshLocations(true);
    // A QCoro task starts running when it is called, so this request is under way before the first
    // await below. Awaiting the positions first does not hold back the students.
    QCoro::Task<> students = _loadSelectedDriverStudents();
    QString positionsFailure;
    QString studentsFailure;
    // Separate try blocks, so that a failure of the positions does not skip waiting for the
    // students.
    try {
        co_await positions;
    } catch (...) {
        positionsFailure = contractorTrackingErrorText(std::current_exception());
    }
    try {
        co_await students;
    } catch (...) {
        studentsFailure = contractorTrackingErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!positionsFailure.isEmpty())
        qDebug().noquote() << "ContractorDriverTrackingPage:" << positionsFailure;
    if (!studentsFailure.isEmpty())
        qDebug().noquote() << "ContractorDriverTrackingPage:" << studentsFailure;
    // One bar is shown even when both loads failed, and the students' failure takes precedence.
    // The log above receives both.
    if (!studentsFailure.isEmpty())
        NorvoSnackBar::showError(this, u"تعذر تحميل طلاب السائق: "_s + studentsFailure);
    else if (!positionsFailure.isEmpty())
        NorvoSnackBar::showError(this, u"تعذر تحميل مواقع السائقين: "_s + positionsFailure);
    emit driverChangeFinished();
}

void ContractorDriverTrackingPage::showBody()
{
    NorvoWidgetKit::clearLayout(m_body);
    // The old body's widgets are being discarded, so the pointers into it are reset together. A
    // null m_map is what redraw, _buildMapMarkers and moveMapLater test for, and the cleared keys
    // make the next body build its avatar and markers afresh.
    m_choice = nullptr;
    m_card = nullptr;
    m_cardRow = nullptr;
    m_avatar = nullptr;
    m_avatarFor.clear();
    m_name = nullptr;
    m_status = nullptr;
    m_sharingIcon = nullptr;
    m_map = nullptr;
    m_band = nullptr;
    m_studentMarkers.clear();
    m_studentMarkersKey.clear();
    m_car = nullptr;

    // With no drivers the reason is chosen in this order: still loading, failed, or truly none.
    // The loading flag must therefore be cleared before a failure can appear.
    if (m_drivers.isEmpty()) {
        m_body->addStretch(1);
        if (m_driversLoading) {
            auto *progress = new QProgressBar;
            progress->setObjectName(u"contractorTrackingLoading"_s);
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumWidth(220);
            m_body->addWidget(progress, 0, Qt::AlignCenter);
        } else if (!m_driversFailure.isEmpty()) {
            m_body->addWidget(NorvoWidgetKit::centredLabel(u"تعذر تحميل السائقين:\n"_s + m_driversFailure,
                                                           u"contractorTrackingError"_s, nullptr));
        } else {
            m_body->addWidget(NorvoWidgetKit::centredLabel(u"لا يوجد سائقون مضافون حتى الآن."_s,
                                                           u"contractorTrackingEmpty"_s, nullptr));
        }
        m_body->addStretch(1);
        return;
    }
    m_body->addWidget(buildColumn(), 1);
    // The column is built without the driver's details; this fills in the card, the band and the
    // markers.
    redraw();
}

QWidget *ContractorDriverTrackingPage::buildColumn()
{
    auto *column = new QWidget;
    column->setObjectName(u"contractorTrackingColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(12, 12, 12, 8);
    top->setSpacing(8);
    auto *choiceLabel = new QLabel(u"اختر السائق"_s, column);
    choiceLabel->setObjectName(u"contractorTrackingDriverChoiceLabel"_s);
    choiceLabel->setTextFormat(Qt::PlainText);
    top->addWidget(choiceLabel);
    m_choice = new QComboBox(column);
    m_choice->setObjectName(u"contractorTrackingDriverChoice"_s);
    choiceLabel->setBuddy(m_choice);
    {
        // Filling a combo box selects its first entry by itself, so its signals are held back
        // until the chosen driver is set.
        const QSignalBlocker quiet(m_choice);
        for (const QVariantMap &driver : std::as_const(m_drivers))
            m_choice->addItem(RecordText::first(driver, {u"fullName"_s}, u"سائق"_s), RecordText::of(driver, u"driverId"_s));
        // findData gives -1 when no entry carries the id, which leaves the box without a
        // selection.
        m_choice->setCurrentIndex(m_choice->findData(m_selectedId));
    }
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QString id = m_choice->itemData(index).toString();
        // The driver already shown is not loaded again. chooseDriver stores the new id before its
        // first wait, so a repeated signal for it stops here too.
        if (id == m_selectedId)
            return;
        QCoro::connect(chooseDriver(id), this, [] {});
    });
    top->addWidget(m_choice);

    m_card = new QFrame(column);
    m_card->setObjectName(u"contractorTrackingDriverCard"_s);
    m_card->setStyleSheet(u"QFrame#contractorTrackingDriverCard { background: white; border: 1px solid #E2E8F0;"
                          " border-radius: 16px; }"_s);
    m_cardRow = new QHBoxLayout(m_card);
    m_cardRow->setContentsMargins(14, 10, 14, 10);
    m_cardRow->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(m_card);
    m_name->setObjectName(u"contractorTrackingDriverName"_s);
    m_name->setTextFormat(Qt::PlainText);
    QFont heavy = m_name->font();
    heavy.setWeight(QFont::Black);
    m_name->setFont(heavy);
    m_status = new QLabel(m_card);
    m_status->setObjectName(u"contractorTrackingDriverStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    texts->addWidget(m_name);
    texts->addWidget(m_status);
    m_sharingIcon = new QLabel(m_card);
    m_sharingIcon->setObjectName(u"contractorTrackingSharingIcon"_s);
    m_sharingIcon->setFixedSize(28, 28);
    // The avatar goes first, at the leading side, once a driver is chosen.
    m_cardRow->addLayout(texts, 1);
    m_cardRow->addWidget(m_sharingIcon, 0, Qt::AlignVCenter);
    top->addWidget(m_card);
    layout->addLayout(top);

    m_map = new NorvoTileMap(column);
    m_map->setObjectName(u"contractorTrackingMap"_s);
    m_map->setZoomLimits(kMinimumZoom, kMaximumZoom);
    m_map->setCenterBounds(NorvoTileMap::defaultBounds());
    m_map->setRotationAllowed(true);
    // On the first load the positions have not been fetched yet, so the map opens at the default
    // centre and _refreshLocations moves it later.
    if (const std::optional<QGeoCoordinate> point = driverPoint())
        m_map->moveTo(*point, kDriverZoom);
    else
        m_map->moveTo(NorvoTileMap::defaultCenter(), kDefaultZoom);
    layout->addWidget(m_map, 1);

    m_band = new QLabel(u"من يبدأ السائق رحلة الذهاب أو العودة من تطبيقه، يظهر موقعه هنا تلقائيًا."_s, column);
    m_band->setObjectName(u"contractorTrackingNoPositionBand"_s);
    m_band->setTextFormat(Qt::PlainText);
    m_band->setWordWrap(true);
    m_band->setAlignment(Qt::AlignCenter);
    m_band->setFont(NorvoWidgetKit::bold(m_band->font()));
    m_band->setStyleSheet(u"QLabel#contractorTrackingNoPositionBand { background: %1; color: %2; padding: 12px; }"_s.arg(
        kContractorTrackingAmber.name(), kContractorTrackingAmberText.name()));
    layout->addWidget(m_band);
    return column;
}

void ContractorDriverTrackingPage::redraw()
{
    // There is no map while the body shows progress, an error or the empty notice. The card and
    // the band are created together with the map, so this one test covers them as well.
    if (!m_map)
        return;
    updateCard();
    // The band depends on a usable point and not on sharing: a driver who has stopped sharing but
    // left a last position does not bring it up.
    m_band->setVisible(!driverPoint());
    _buildMapMarkers();
}

void ContractorDriverTrackingPage::updateCard()
{
    const std::optional<QVariantMap> driver = selectedDriver();
    m_card->setVisible(driver.has_value());
    if (!driver)
        return;
    const QString name = RecordText::first(*driver, {u"fullName"_s}, u"سائق"_s);
    // The avatar is made again just for another driver, so a refresh of the positions does not
    // load the photo anew.
    if (!m_avatar || m_avatarFor != m_selectedId) {
        delete m_avatar;
        m_avatar = new TransportLocalPhotoAvatar(u"drivers"_s, m_selectedId, name,
                                                 contractorTrackingIcon(ContractorTrackingGlyph::Badge, kContractorTrackingSlate), 27, false, {},
                                                 m_card);
        m_avatar->setObjectName(u"contractorTrackingDriverAvatar"_s);
        m_avatarFor = m_selectedId;
        // Place 0 is the leading side, which is the right in this right-to-left page.
        m_cardRow->insertWidget(0, m_avatar, 0, Qt::AlignVCenter);
    }
    m_name->setText(name);

    const std::optional<QVariantMap> position = selectedPosition();
    const bool sharing = isSharingNow();
    QString status;
    // There are three cases: sharing now, no point at all, and a last point from sharing that has
    // stopped. The first and the last can occur only with a position row, so reading its fields is
    // sound there.
    if (sharing)
        status = _tripLabel(position->value(u"tripType"_s)) + u" • آخر تحديث "_s + _lastUpdate(position);
    else if (!driverPoint())
        status = u"السائق لم يبدأ مشاركة الموقع."_s;
    else
        status = u"مشاركة الموقع متوقفة • آخر تحديث "_s + _lastUpdate(position);
    m_status->setText(status);

    m_sharingIcon->setProperty("sharing", sharing);
    const QIcon icon = sharing ? contractorTrackingIcon(ContractorTrackingGlyph::Location, kContractorTrackingGreen)
                               : contractorTrackingIcon(ContractorTrackingGlyph::LocationOff, kContractorTrackingGrey);
    m_sharingIcon->setPixmap(icon.pixmap(26, 26));
    m_sharingIcon->setToolTip(sharing ? u"مشاركة الموقع مفعّلة"_s : u"مشاركة الموقع متوقفة"_s);
}

void ContractorDriverTrackingPage::_buildMapMarkers()
{
    if (!m_map)
        return;
    // The students' markers are made again only when what they show changed, so that their photos
    // are not asked for again at every refresh.
    QStringList key;
    for (const QVariantMap &student : std::as_const(m_students)) {
        const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(student);
        if (!home)
            continue;
        // The key holds what a marker shows and where it stands: id, coordinates to 12 significant
        // digits and name. Students without a home point get no marker and so do not count.
        key << RecordText::of(student, u"studentId"_s) + u'@' + QString::number(home->latitude(), 'g', 12) + u','
                   + QString::number(home->longitude(), 'g', 12) + u'@'
                   + RecordText::first(student, {u"studentName"_s, u"fullName"_s}, u"طالب"_s);
    }
    const QString studentsKey = key.join(u'\n');
    // With no homes the key is empty, the same as after clearing, so nothing is rebuilt.
    const bool studentsChanged = studentsKey != m_studentMarkersKey || m_studentMarkers.size() != key.size();
    if (studentsChanged) {
        removeStudentMarkers();
        for (const QVariantMap &student : std::as_const(m_students)) {
            const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(student);
            if (!home)
                continue;
            QWidget *marker = _studentMarker(student);
            m_map->addMarker(marker, *home, Qt::AlignBottom | Qt::AlignHCenter);
            m_studentMarkers << marker;
        }
        // Stored after the rebuild, because removeStudentMarkers clears it.
        m_studentMarkersKey = studentsKey;
    }

    const std::optional<QGeoCoordinate> point = driverPoint();
    if (!point) {
        if (m_car)
            m_map->removeMarker(m_car);
        // Forgotten along with its removal, so a later position makes a new car instead of using
        // the old pointer.
        m_car = nullptr;
        return;
    }
    const std::optional<QVariantMap> position = selectedPosition();
    const double heading = contractorTrackingHeadingOf(*position);
    const bool active = isSharingNow();
    // The car is kept and merely moved while its look is unchanged. New student markers force a
    // new car too, as they were added after the old one and would lie above it. The row's heading
    // goes through safeHeading so that it is compared in that form.
    if (m_car && !studentsChanged && m_car->isActive() == active
        && m_car->heading() == TransportCarMarker::safeHeading(heading)) {
        m_map->setMarkerPoint(m_car, *point);
        return;
    }
    if (m_car)
        m_map->removeMarker(m_car);
    // Added last, so that it lies above the students.
    m_car = new TransportCarMarker(heading, active);
    m_car->setObjectName(u"contractorTrackingCar"_s);
    m_map->addMarker(m_car, *point, Qt::AlignCenter);
}

QWidget *ContractorDriverTrackingPage::_studentMarker(const QVariantMap &student)
{
    // The id and name are picked just as in the key of _buildMapMarkers. Showing more of the
    // student here means extending that key, or a change in it would leave the old marker
    // standing.
    return new ContractorTrackingStudentMarker(RecordText::of(student, u"studentId"_s),
                                     RecordText::first(student, {u"studentName"_s, u"fullName"_s}, u"طالب"_s));
}

void ContractorDriverTrackingPage::removeStudentMarkers()
{
    for (const QPointer<QWidget> &marker : std::as_const(m_studentMarkers)) {
        // The list holds QPointers, so a marker that was already deleted reads as null and is
        // skipped.
        if (marker)
            m_map->removeMarker(marker);
    }
    m_studentMarkers.clear();
    // Cleared with the list, so the key does not describe markers that are gone.
    m_studentMarkersKey.clear();
}

void ContractorDriverTrackingPage::moveMapLater(const QGeoCoordinate &point, double zoom)
{
    // The move waits for the next turn of the event loop. With the page as context it is dropped
    // if the page is destroyed first, and the map is tested again because showBody may have
    // discarded it meanwhile.
    QTimer::singleShot(0, this, [this, point, zoom] {
        if (m_map)
            m_map->moveTo(point, zoom);
    });
}

std::optional<QGeoCoordinate> ContractorDriverTrackingPage::_pointFrom(const QVariant &latitude,
                                                                       const QVariant &longitude)
{
    return TransportService::_pointFrom(latitude, longitude);
}

QString ContractorDriverTrackingPage::_lastUpdate(const std::optional<QVariantMap> &row)
{
    if (!row)
        return u"لا يوجد موقع حالي"_s;
    // The time is shown in the local zone: a text ending in T09:15:30Z appears as 12:15:30 where
    // clocks are three hours ahead. A text that is no ISO date is shown as it stands, and an empty
    // one as "غير معروف".
    const QString text = RecordText::of(*row, u"updatedAt"_s);
    const QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (at.isValid())
        return at.toLocalTime().toString(u"HH:mm:ss"_s);
    return text.isEmpty() ? u"غير معروف"_s : text;
}

QString ContractorDriverTrackingPage::_tripLabel(const QVariant &tripType)
{
    // The two trip types are compared exactly; a missing or different one gets the neutral label.
    const QString type = RecordText::of(tripType);
    if (type == u"return"_s)
        return u"رحلة العودة"_s;
    if (type == u"to_school"_s)
        return u"رحلة الذهاب"_s;
    return u"مشاركة موقع"_s;
}
