/*
 * Builds the driver's map box: a tile map that fills the widget, one marker per student home, the
 * car and a button that brings the view back to the last position. setStudents throws away the
 * student markers and makes new ones, while setPosition moves the car or replaces it when its
 * heading changes; both keep the car above the students. The car and the last position are set and
 * cleared together, and the button is enabled only while they exist. Markers let mouse events
 * through, so a tap reaches the map first and tapAt then works out which marker lies under it.
 */
#include "transport/driver_home_map.h"

#include "map/norvo_tile_map.h"
#include "transport/transport_car_marker.h"
#include "transport/transport_service.h"
#include "ui/norvo_wheel_guard.h"
#include "utils/record_text.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kDriverMapCornerRadius = 24;
constexpr double kDriverMapMinZoom = 6;
constexpr double kDriverMapMaxZoom = 19;

const QColor kDriverMarkerNear(0x16, 0xA3, 0x4A);
const QColor kDriverMarkerFar(0x59, 0x62, 0x73);
const QColor kDriverMarkerDarkText(0x1F, 0x29, 0x37);
const QColor kDriverRecentreIcon(0x26, 0x32, 0x38);

constexpr int kDriverMarkerWidth = 128;
// The label starts at 3 + 44 + 2 = 49, which leaves 33 of the 82 pixels for it. Changing the
// circle, its top or the gap changes that room.
constexpr int kDriverMarkerHeight = 82;
constexpr int kDriverMarkerCircle = 44;
constexpr int kDriverMarkerBorder = 3;
constexpr int kDriverMarkerCircleTop = 3; // room for the shadow above the circle
constexpr int kDriverMarkerLabelGap = 2;
constexpr int kDriverMarkerLabelMaxWidth = 120;
constexpr int kDriverMarkerLabelPadX = 8;
constexpr int kDriverMarkerLabelPadY = 2;
constexpr qreal kDriverMarkerLabelRadius = 11;
constexpr int kDriverMarkerPersonIcon = 28;
// Works out to 2 * (44 - 6) = 76 pixels for the 38-pixel disc inside the white ring.
constexpr int kDriverMarkerPhotoPixels = 2 * (kDriverMarkerCircle - 2 * kDriverMarkerBorder); // sharp on 2x screens

constexpr int kDriverRecentreSide = 40;
constexpr int kDriverRecentreLeft = 12;
constexpr int kDriverRecentreBottom = 42;

// A soft round shadow under a circle, a little below it.
void paintDriverMapShadow(QPainter &painter, QPointF centre, qreal radius)
{
    const QPointF shadowCentre = centre + QPointF(0, 2);
    const qreal reach = radius + 5;
    QRadialGradient shade(shadowCentre, reach);
    // The shade keeps its full strength up to just inside the circle's edge and then fades to
    // nothing. For the marker's radius of 22 the reach is 27, so the fade starts at 22 / 27 -
    // 0.08, about 0.73 of the way out, hidden under the circle painted afterwards.
    shade.setColorAt(radius / reach - 0.08, QColor(0, 0, 0, 60));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    // The painter is left without a pen, and the marker's paintEvent relies on that: it draws its
    // white and coloured discs next without setting one.
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(shadowCentre, reach, reach);
}

// The photo cropped to a square that covers the circle, at twice the circle's size.
QImage driverMarkerPhotoCircle(const QByteArray &bytes)
{
    QImage photo = QImage::fromData(bytes);
    // Bytes that cannot be decoded give a null image, which makes the marker draw the person
    // instead.
    if (photo.isNull())
        return {};
    // Scaling until both sides cover the square leaves a surplus on one side, which the copy below
    // cuts evenly. A 300 by 150 photo becomes 152 by 76, and the crop starts at x = 38.
    photo = photo.scaled(kDriverMarkerPhotoPixels, kDriverMarkerPhotoPixels, Qt::KeepAspectRatioByExpanding,
                         Qt::SmoothTransformation);
    return photo.copy((photo.width() - kDriverMarkerPhotoPixels) / 2, (photo.height() - kDriverMarkerPhotoPixels) / 2,
                      kDriverMarkerPhotoPixels, kDriverMarkerPhotoPixels);
}

// The person silhouette of the kit in white.
const QImage &driverMarkerPersonImage()
{
    // Made once, at the first paint that needs it, and shared by all markers. The pixmap is asked
    // for at twice the drawn size and scaled down when painted.
    static const QImage image = [] {
        QImage icon = TransportNumberedPhotoAvatar::personIcon().pixmap(2 * kDriverMarkerPersonIcon).toImage()
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&icon);
        // SourceIn keeps the icon's transparency and replaces its colour, so the fill turns the
        // silhouette white without filling the square around it.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(icon.rect(), Qt::white);
        return icon;
    }();
    return image;
}

// One student's home on the map: the round photo (or a person) on green when near, grey otherwise,
// above the name on a small label. Clicks pass to the map, which reports them as taps.
class DriverStudentMapMarker : public QWidget
{
public:
    DriverStudentMapMarker(QVariantMap row, QString studentId, QString name, bool near, QImage photo)
        : m_row(std::move(row)), m_near(near), m_photo(std::move(photo))
    {
        setObjectName(u"driverStudentMarker"_s);
        setProperty("studentId", studentId);
        setProperty("near", near);
        setAttribute(Qt::WA_TranslucentBackground);
        // Without this the marker would take the click itself, and the map would report no tap to
        // hand to tapAt.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kDriverMarkerWidth, kDriverMarkerHeight);
        m_font = font();
        m_font.setPointSizeF(11.5);
        m_font.setWeight(QFont::ExtraBold);
        const QFontMetricsF metrics(m_font);
        // The name is cut to 120 - 2 * 8 = 104 pixels. The font has to be final by now, because
        // the cut and the label's width are both measured with it.
        m_name = metrics.elidedText(name, Qt::ElideRight, kDriverMarkerLabelMaxWidth - 2 * kDriverMarkerLabelPadX);
        setProperty("label", m_name);
        // The label is as wide as the cut name plus its padding. Both sizes are capped, so a large
        // font cannot push the label past 120 pixels or below the marker's bottom edge.
        const qreal labelWidth =
            std::min<qreal>(kDriverMarkerLabelMaxWidth, std::ceil(metrics.horizontalAdvance(m_name)) + 2 * kDriverMarkerLabelPadX);
        const qreal labelHeight = std::min<qreal>(std::ceil(metrics.height()) + 2 * kDriverMarkerLabelPadY,
                                                  kDriverMarkerHeight - labelTop());
        m_label = QRectF((kDriverMarkerWidth - labelWidth) / 2, labelTop(), labelWidth, labelHeight);
    }

    const QVariantMap &row() const { return m_row; }

    static QRectF circleRect()
    {
        return QRectF((kDriverMarkerWidth - kDriverMarkerCircle) / 2.0, kDriverMarkerCircleTop, kDriverMarkerCircle,
                      kDriverMarkerCircle);
    }
    QRectF labelRect() const { return m_label; }

    // Whether a point of the marker lies on what it draws (its corners stay free for the map).
    bool hits(QPointF local) const
    {
        // The circle is tested by distance from its centre at (64, 25) with a radius of 22, the
        // label by its rectangle. The marker's corner (0, 0) is about 69 away and outside the
        // label, so a tap there goes on to the marker below.
        const QRectF circle = circleRect();
        const QPointF offset = local - circle.center();
        return std::hypot(offset.x(), offset.y()) <= circle.width() / 2 || m_label.contains(local);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circle = circleRect();
        const QColor fill = m_near ? kDriverMarkerNear : kDriverMarkerFar;

        paintDriverMapShadow(painter, circle.center(), circle.width() / 2);
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
        // Taking 3 pixels off each side leaves the white disc visible as a ring around the fill.
        const QRectF inner = circle.adjusted(kDriverMarkerBorder, kDriverMarkerBorder, -kDriverMarkerBorder, -kDriverMarkerBorder);
        painter.setBrush(fill);
        painter.drawEllipse(inner);
        if (!m_photo.isNull()) {
            QPainterPath clip;
            clip.addEllipse(inner);
            // The round clip is undone right after the photo; if it stayed, the label below the
            // circle would not be painted.
            painter.save();
            painter.setClipPath(clip);
            painter.drawImage(inner, m_photo);
            painter.restore();
        } else {
            const QRectF icon(circle.center().x() - kDriverMarkerPersonIcon / 2.0,
                              circle.center().y() - kDriverMarkerPersonIcon / 2.0, kDriverMarkerPersonIcon,
                              kDriverMarkerPersonIcon);
            painter.drawImage(icon, driverMarkerPersonImage());
        }

        painter.setPen(Qt::NoPen);
        painter.setBrush(m_near ? kDriverMarkerNear : QColor(255, 255, 255, qRound(255 * 0.94)));
        painter.drawRoundedRect(m_label, kDriverMarkerLabelRadius, kDriverMarkerLabelRadius);
        painter.setFont(m_font);
        painter.setPen(m_near ? QColor(Qt::white) : kDriverMarkerDarkText);
        painter.drawText(m_label, Qt::AlignCenter | Qt::TextSingleLine, m_name);
    }

private:
    static int labelTop() { return kDriverMarkerCircleTop + kDriverMarkerCircle + kDriverMarkerLabelGap; }

    // The student's whole record travels with the marker, so that a tap can hand it on without
    // looking the student up again.
    const QVariantMap m_row;
    const bool m_near;
    const QImage m_photo;
    QFont m_font;
    QString m_name;
    QRectF m_label;
};

// The small round white button with the my-location target, drawn by itself so that the
// application's style sheet leaves it alone.
class DriverMapRecentreButton : public QToolButton
{
public:
    explicit DriverMapRecentreButton(QWidget *parent) : QToolButton(parent)
    {
        setObjectName(u"driverMapRecentre"_s);
        setFixedSize(kDriverRecentreSide, kDriverRecentreSide);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        // On the 40-pixel button this gives a disc of radius 16, which leaves 4 pixels around it
        // for the shadow.
        const qreal radius = width() / 2.0 - 4;
        paintDriverMapShadow(painter, centre, radius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? QColor(0xEC, 0xEF, 0xF1) : QColor(Qt::white));
        painter.drawEllipse(centre, radius, radius);

        QColor ink = kDriverRecentreIcon;
        if (!isEnabled())
            ink.setAlphaF(0.38);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 7, 7);
        // Four short ticks run outwards from the ring, from 7 to 10.5 pixels from the centre.
        for (const QPointF direction : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
            painter.drawLine(centre + direction * 7, centre + direction * 10.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(centre, 3.5, 3.5);
    }
};

} // namespace

DriverHomeMap::DriverHomeMap(QWidget *parent) : QWidget(parent), m_map(new NorvoTileMap(this))
{
    setObjectName(u"driverHomeMap"_s);
    setFixedHeight(kBoxHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);

    m_map->setCornerRadius(kDriverMapCornerRadius);
    m_map->setZoomLimits(kDriverMapMinZoom, kDriverMapMaxZoom);
    m_map->setCenterBounds(NorvoTileMap::defaultBounds());
    m_map->setRotationAllowed(false);
    // The box sits in the middle of the scrolling home, above the trip buttons: the wheel scrolls
    // the page past it, and zooms once the map has been clicked.
    NorvoWheelGuard::requireFocus(m_map);
    // Until a first position arrives the view stays on the default centre at the wider zoom;
    // setPosition then moves it to the driver.
    m_map->moveTo(NorvoTileMap::defaultCenter(), kNoPositionZoom);
    connect(m_map, &NorvoTileMap::tapped, this, &DriverHomeMap::tapAt);

    m_recentre = new DriverMapRecentreButton(this);
    // There is nothing to go back to yet. setPosition enables the button with a valid position and
    // disables it when the position is lost.
    m_recentre->setEnabled(false);
    connect(m_recentre, &QToolButton::clicked, this, &DriverHomeMap::recentre);
    placeRecentre();
}

DriverHomeMap::~DriverHomeMap() = default;

void DriverHomeMap::setStudents(const QList<QVariantMap> &students, const QHash<QString, QByteArray> &photos,
                                const QSet<QString> &nearIds)
{
    for (QWidget *marker : std::as_const(m_studentMarkers))
        m_map->removeMarker(marker);
    m_studentMarkers.clear();

    // A new cache is gathered during the pass and replaces the old one at the end, so photos of
    // students no longer drawn are dropped instead of piling up.
    QHash<QString, QPair<QByteArray, QImage>> photoCircles;
    for (const QVariantMap &row : students) {
        const std::optional<QGeoCoordinate> home = TransportService::_homePointOf(row);
        if (!home)
            continue;
        const QString studentId = RecordText::of(row, u"studentId"_s).trimmed();
        QImage photo;
        // A student without an id gets no photo and further down cannot count as near, since an
        // empty key would not point to one student.
        const QByteArray bytes = studentId.isEmpty() ? QByteArray() : photos.value(studentId);
        if (!bytes.isEmpty()) {
            // The photo is decoded again only when its bytes differ from the last ones. This
            // matters because the page feeds the map anew with each position. A null result is
            // cached too, so unreadable bytes are not tried again each time.
            const auto cached = m_photoCache.constFind(studentId);
            photo = (cached != m_photoCache.cend() && cached->first == bytes) ? cached->second
                                                                                : driverMarkerPhotoCircle(bytes);
            photoCircles.insert(studentId, {bytes, photo});
        }
        auto *marker = new DriverStudentMapMarker(row, studentId, RecordText::first(row, {u"studentName"_s}, u"طالب"_s),
                                                  !studentId.isEmpty() && nearIds.contains(studentId), photo);
        m_map->addMarker(marker, *home, Qt::AlignBottom | Qt::AlignHCenter);
        // A marker added after the car would lie over it, so it is moved under the car.
        if (m_car)
            marker->stackUnder(m_car);
        m_studentMarkers.append(marker);
    }
    m_photoCache = std::move(photoCircles);
}

void DriverHomeMap::setPosition(const std::optional<NorvoPosition> &position)
{
    // No position and an invalid one are treated alike: the car goes, the button is disabled and
    // the stored position is cleared. The next valid position then counts as the first one again
    // and moves the view.
    if (!position || !position->coordinate.isValid()) {
        m_position.reset();
        if (m_car)
            m_map->removeMarker(m_car);
        m_car = nullptr;
        m_recentre->setEnabled(false);
        return;
    }
    // Has to be read before the new position is stored, or no position would ever count as the
    // first.
    const bool first = !m_position;
    m_position = position;
    const QGeoCoordinate point = position->coordinate;
    const double heading = TransportCarMarker::safeHeading(position->heading);
    // With an unchanged heading the existing car is only moved to its new point.
    if (m_car && m_car->heading() == heading) {
        m_map->setMarkerPoint(m_car, point);
    } else {
        // The car is drawn for one heading; a turn takes a new one, again above the students.
        if (m_car)
            m_map->removeMarker(m_car);
        m_car = new TransportCarMarker(heading, true);
        m_car->setObjectName(u"driverCarMarker"_s);
        m_map->addMarker(m_car, point, Qt::AlignCenter);
    }
    // Later positions leave the view where it is, so a driver who has dragged the map away is not
    // pulled back with each update.
    if (first)
        m_map->moveTo(point, kPositionZoom);
    m_recentre->setEnabled(true);
}

NorvoTileMap *DriverHomeMap::map() const
{
    return m_map;
}

void DriverHomeMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The markers near the edges end at the rounded corners too, as the tiles do.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), kDriverMapCornerRadius, kDriverMapCornerRadius);
    // The mask is in the widget's own coordinates, so it is worked out again at each size.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    placeRecentre();
}

void DriverHomeMap::placeRecentre()
{
    // At the full height of 390 this puts the button's top at 390 - 42 - 40 = 308.
    m_recentre->move(kDriverRecentreLeft, height() - kDriverRecentreBottom - m_recentre->height());
    // A box too small for the map draws nothing at all.
    m_recentre->setVisible(width() >= NorvoTileMap::kMinimumDrawSize && height() >= NorvoTileMap::kMinimumDrawSize);
    // Siblings overlap in stacking order, so the button is brought back above the map.
    m_recentre->raise();
}

void DriverHomeMap::recentre()
{
    if (m_position)
        m_map->moveTo(m_position->coordinate, kPositionZoom);
}

void DriverHomeMap::tapAt(const QGeoCoordinate &point)
{
    // Taking off the marker's own position turns the tap into the marker's coordinates. With a
    // marker at (100, 50), a tap at (164, 75) becomes (64, 25), the middle of its circle.
    const QPointF at = m_map->positionOf(point);
    // The marker drawn on top takes the tap.
    for (qsizetype i = m_studentMarkers.size() - 1; i >= 0; --i) {
        // The cast holds because setStudents is the only place that fills this list, and it adds
        // nothing but this type.
        auto *marker = static_cast<DriverStudentMapMarker *>(m_studentMarkers.at(i));
        if (!marker->isHidden() && marker->hits(at - QPointF(marker->pos()))) {
            // The record is copied before the signal: a receiver may call setStudents, which
            // removes this marker. For the same reason the loop ends right after it.
            const QVariantMap row = marker->row();
            emit studentTapped(row);
            return;
        }
    }
}
