#include "norvo_tile_map.h"

#include "norvo_web_mercator.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

const QColor kTileMapGround(0xE0, 0xE0, 0xE0);
const QColor kTileMapCreditText(0x5F, 0x63, 0x68);
constexpr int kTileMapCreditRight = 8;
constexpr int kTileMapCreditBottom = 7;
constexpr qreal kTileMapCreditRadius = 7;

// The tile service's credit: 8-point grey text on a rounded white box, drawn by itself so that the
// application's style sheet cannot change its look. Mouse input passes through to the map.
class NorvoTileMapCredit : public QLabel
{
public:
    explicit NorvoTileMapCredit(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("mapCredit"));
        setTextFormat(Qt::PlainText);
        setText(NorvoTileMap::creditText());
        setLayoutDirection(Qt::LeftToRight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        fitText();
    }

    QFont creditFont() const
    {
        QFont f = font();
        f.setPointSizeF(8);
        return f;
    }

    void setBoxOpacity(qreal opacity)
    {
        m_boxOpacity = opacity;
        update();
    }

protected:
    // The application's style sheet gives every widget its font family once polished.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            fitText();
        QLabel::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor box(Qt::white);
        box.setAlphaF(float(m_boxOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(box);
        painter.drawRoundedRect(QRectF(rect()), kTileMapCreditRadius, kTileMapCreditRadius);
        painter.setFont(creditFont());
        painter.setPen(kTileMapCreditText);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    void fitText()
    {
        const QFontMetrics metrics(creditFont());
        setFixedSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 4);
    }

    qreal m_boxOpacity = NorvoTileMap::kDefaultCreditOpacity;
};

double tileMapNormalisedDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

QPointF tileMapRotated(QPointF v, double degrees)
{
    if (degrees == 0)
        return v;
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

} // namespace

QGeoCoordinate NorvoTileMap::defaultCenter()
{
    return QGeoCoordinate(30.5085, 47.7804);
}

QGeoRectangle NorvoTileMap::defaultBounds()
{
    return QGeoRectangle(QGeoCoordinate(37.5, 38.5), QGeoCoordinate(29.0, 49.2));
}

QString NorvoTileMap::creditText()
{
    return QStringLiteral("© OpenStreetMap © CARTO");
}

NorvoTileMap::NorvoTileMap(QWidget *parent)
    : QWidget(parent), m_provider(new NorvoTileProvider(this)), m_center(defaultCenter()), m_bounds(defaultBounds())
{
    setObjectName(QStringLiteral("norvoTileMap"));
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    m_credit = new NorvoTileMapCredit(this);
    m_credit->installEventFilter(this); // placed again when its font changes its size
    m_clock.start();
    m_fadeTimer.setInterval(16);
    connect(&m_fadeTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(m_provider, &NorvoTileProvider::tileLoaded, this, &NorvoTileMap::tileLoaded);
    connect(m_provider, &NorvoTileProvider::tileFailed, this, &NorvoTileMap::tileFailed);
    // Said over the grey ground when no tile of the view could be fetched (no connection).
    m_offline = new QLabel(QStringLiteral("تعذر تحميل الخريطة، تحقق من الاتصال بالإنترنت"), this);
    m_offline->setObjectName(QStringLiteral("mapOffline"));
    m_offline->setAlignment(Qt::AlignCenter);
    m_offline->setWordWrap(true);
    m_offline->setStyleSheet(QStringLiteral("QLabel { color: #334155; background: rgba(255, 255, 255, 210);"
                                            " border-radius: 8px; padding: 6px 10px; }"));
    m_offline->hide();
    placeCredit();
    applySizeRule();
}

NorvoTileMap::~NorvoTileMap()
{
    for (const Marker &marker : std::as_const(m_markers)) {
        if (marker.widget)
            disconnect(marker.widget, nullptr, this, nullptr);
    }
}

void NorvoTileMap::moveTo(const QGeoCoordinate &point, double zoom)
{
    applyCamera(point, zoom, m_rotation);
}

void NorvoTileMap::moveTo(const QGeoCoordinate &point)
{
    applyCamera(point, m_zoom, m_rotation);
}

void NorvoTileMap::setZoom(double zoom)
{
    applyCamera(m_center, zoom, m_rotation);
}

void NorvoTileMap::setRotation(double degrees)
{
    applyCamera(m_center, m_zoom, degrees);
}

void NorvoTileMap::setZoomLimits(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    m_minZoom = qMax(0.0, qMin(minimum, maximum));
    m_maxZoom = qMax(minimum, maximum);
    applyCamera(m_center, m_zoom, m_rotation);
}

void NorvoTileMap::setCenterBounds(const QGeoRectangle &bounds)
{
    m_bounds = bounds;
    applyCamera(m_center, m_zoom, m_rotation);
}

void NorvoTileMap::setRotationAllowed(bool allowed)
{
    m_rotationAllowed = allowed;
    applyCamera(m_center, m_zoom, allowed ? m_rotation : 0.0);
}

void NorvoTileMap::setCornerRadius(qreal radius)
{
    m_cornerRadius = qMax<qreal>(0, radius);
    update();
}

void NorvoTileMap::setCreditOpacity(qreal opacity)
{
    m_creditOpacity = qBound<qreal>(0, opacity, 1);
    static_cast<NorvoTileMapCredit *>(m_credit)->setBoxOpacity(m_creditOpacity);
}

QGeoCoordinate NorvoTileMap::clampedCenter(QGeoCoordinate center) const
{
    double lat = std::clamp(center.latitude(), -NorvoWebMercator::kMaxLatitude, NorvoWebMercator::kMaxLatitude);
    double lon = NorvoWebMercator::normalisedLongitude(center.longitude());
    if (m_bounds.isValid()) {
        lat = std::clamp(lat, m_bounds.bottomRight().latitude(), m_bounds.topLeft().latitude());
        lon = std::clamp(lon, m_bounds.topLeft().longitude(), m_bounds.bottomRight().longitude());
    }
    return QGeoCoordinate(lat, lon);
}

void NorvoTileMap::applyCamera(QGeoCoordinate center, double zoom, double rotation)
{
    if (!center.isValid() || !std::isfinite(zoom) || !std::isfinite(rotation))
        return;
    center = clampedCenter(center);
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    rotation = m_rotationAllowed ? tileMapNormalisedDegrees(rotation) : 0.0;
    if (center.latitude() == m_center.latitude() && center.longitude() == m_center.longitude() && zoom == m_zoom
        && rotation == m_rotation)
        return;
    m_center = center;
    m_zoom = zoom;
    m_rotation = rotation;
    placeMarkers();
    scheduleLoad();
    update();
    emit cameraChanged();
}

QPointF NorvoTileMap::positionOf(const QGeoCoordinate &point) const
{
    const QPointF offset = NorvoWebMercator::project(point, m_zoom) - NorvoWebMercator::project(m_center, m_zoom);
    return tileMapRotated(offset, m_rotation) + QPointF(width() / 2.0, height() / 2.0);
}

QGeoCoordinate NorvoTileMap::pointAt(const QPointF &position) const
{
    const QPointF offset = tileMapRotated(position - QPointF(width() / 2.0, height() / 2.0), -m_rotation);
    return NorvoWebMercator::unproject(NorvoWebMercator::project(m_center, m_zoom) + offset, m_zoom);
}

bool NorvoTileMap::isDrawing() const
{
    return width() >= kMinimumDrawSize && height() >= kMinimumDrawSize;
}

QList<NorvoTileMap::Placement> NorvoTileMap::placements() const
{
    QList<Placement> view;
    if (!isDrawing())
        return view;
    const int level = std::clamp(int(std::lround(m_zoom)), 0, kNativeMaxZoom);
    const double scale = std::exp2(m_zoom - level);
    const double tile = NorvoWebMercator::kTileSize;
    const QPointF centre = NorvoWebMercator::project(m_center, level);
    const double halfW = width() / 2.0, halfH = height() / 2.0;

    // The view's corners in the level's pixels; with a rotation, the box around them.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const QPointF corner : {QPointF(-halfW, -halfH), QPointF(halfW, -halfH), QPointF(halfW, halfH), QPointF(-halfW, halfH)}) {
        const QPointF p = tileMapRotated(corner, -m_rotation) / scale + centre;
        minX = qMin(minX, p.x());
        maxX = qMax(maxX, p.x());
        minY = qMin(minY, p.y());
        maxY = qMax(maxY, p.y());
    }
    const int rows = 1 << level;
    const int x0 = int(std::floor(minX / tile)), x1 = int(std::ceil(maxX / tile)) - 1;
    const int y0 = qMax(0, int(std::floor(minY / tile))), y1 = qMin(rows - 1, int(std::ceil(maxY / tile)) - 1);
    const bool turned = m_rotation != 0;
    // Unturned, every tile is a square of one whole side at whole pixels, overlapping its
    // neighbours by a pixel at most: no seams, and drawn as copied.
    const double side = turned ? tile * scale : std::ceil(tile * scale - 1e-9);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double left = (x * tile - centre.x()) * scale, top = (y * tile - centre.y()) * scale;
            const QPointF corner = turned ? QPointF(left, top) : QPointF(std::round(left + halfW), std::round(top + halfH));
            view.append({{level, x, y}, QRectF(corner, QSizeF(side, side))});
        }
    }
    const QPointF middle = turned ? QPointF(0, 0) : QPointF(halfW, halfH);
    std::stable_sort(view.begin(), view.end(), [&](const Placement &a, const Placement &b) {
        const QPointF da = a.rect.center() - middle, db = b.rect.center() - middle;
        return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
    });
    return view;
}

QList<NorvoTileKey> NorvoTileMap::viewTiles() const
{
    QList<NorvoTileKey> keys;
    for (const Placement &placement : placements())
        keys << placement.key;
    return keys;
}

void NorvoTileMap::scheduleLoad()
{
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    QMetaObject::invokeMethod(this, &NorvoTileMap::loadView, Qt::QueuedConnection);
}

void NorvoTileMap::loadView()
{
    m_loadScheduled = false;
    const QList<Placement> view = isVisible() ? placements() : QList<Placement>();
    QSet<NorvoTileKey> wanted;
    wanted.reserve(view.size());
    for (const Placement &placement : view)
        wanted.insert(placement.key);
    m_provider->keepOnly(wanted);
    m_missing.clear();
    for (const Placement &placement : view) {
        if (!m_provider->isAvailable(placement.key)) {
            m_missing.insert(placement.key);
            m_provider->request(placement.key);
        }
    }
    for (auto it = m_shownSince.begin(); it != m_shownSince.end();) {
        if (wanted.contains(it.key()))
            ++it;
        else
            it = m_shownSince.erase(it);
    }
    m_wanted = std::move(wanted);
    updateCompleteness();
}

void NorvoTileMap::updateCompleteness()
{
    const bool complete = !m_wanted.isEmpty() && m_missing.isEmpty();
    if (complete == m_complete)
        return;
    m_complete = complete;
    if (complete)
        emit viewCompleted();
}

void NorvoTileMap::tileFailed(const NorvoTileKey &key)
{
    if (!m_wanted.contains(key) || m_missing.size() < m_wanted.size() || m_provider->loadingCount() > 0)
        return;
    placeOffline();
    m_offline->show();
    m_offline->raise();
}

void NorvoTileMap::placeOffline()
{
    const int width = qMax(0, qMin(360, this->width() - 24));
    const int height = m_offline->heightForWidth(width);
    m_offline->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void NorvoTileMap::tileLoaded(const NorvoTileKey &key)
{
    if (!m_wanted.contains(key))
        return;
    m_offline->hide();
    m_missing.remove(key);
    update();
    updateCompleteness();
}

bool NorvoTileMap::isFading() const
{
    const qint64 now = m_clock.elapsed();
    for (const NorvoTileKey &key : m_wanted) {
        if (m_missing.contains(key))
            continue;
        const auto shown = m_shownSince.constFind(key);
        if (shown == m_shownSince.constEnd() || now - *shown < kFadeInMs)
            return true;
    }
    return false;
}

qreal NorvoTileMap::tileOpacity(const NorvoTileKey &key, qint64 now)
{
    auto shown = m_shownSince.find(key);
    if (shown == m_shownSince.end())
        shown = m_shownSince.insert(key, now);
    return qBound<qreal>(0, qreal(now - *shown) / kFadeInMs, 1);
}

void NorvoTileMap::paintEvent(QPaintEvent *)
{
    if (!isDrawing())
        return;
    QPainter painter(this);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), kTileMapGround);

    const QList<Placement> view = placements();
    const bool turned = m_rotation != 0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, turned);
    if (turned) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_rotation);
    }
    const qint64 now = m_clock.elapsed();
    bool fading = false;
    for (const Placement &placement : view) {
        const QImage image = turned ? m_provider->tile(placement.key)
                                    : m_provider->tile(placement.key, int(placement.rect.width()));
        if (image.isNull())
            continue;
        const qreal opacity = tileOpacity(placement.key, now);
        fading = fading || opacity < 1;
        painter.setOpacity(opacity);
        if (turned)
            painter.drawImage(placement.rect, image);
        else
            painter.drawImage(placement.rect.topLeft(), image);
    }
    if (fading && !m_fadeTimer.isActive())
        m_fadeTimer.start();
    else if (!fading)
        m_fadeTimer.stop();
}

void NorvoTileMap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCredit();
    placeOffline();
    placeMarkers();
    applySizeRule();
    scheduleLoad();
}

void NorvoTileMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleLoad();
}

void NorvoTileMap::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    scheduleLoad(); // drops the downloads of a map no one sees
}

void NorvoTileMap::applySizeRule()
{
    const bool small = !isDrawing();
    if (small == m_suppressed)
        return;
    m_suppressed = small;
    for (Marker &marker : m_markers) {
        if (!marker.widget)
            continue;
        if (small && !marker.widget->isHidden()) {
            marker.hiddenForSize = true;
            marker.widget->hide();
        } else if (!small && marker.hiddenForSize) {
            marker.hiddenForSize = false;
            marker.widget->show();
        }
    }
    m_credit->setVisible(!small);
    update();
}

void NorvoTileMap::placeCredit()
{
    m_credit->move(width() - kTileMapCreditRight - m_credit->width(), height() - kTileMapCreditBottom - m_credit->height());
}

void NorvoTileMap::addMarker(QWidget *marker, const QGeoCoordinate &point, Qt::Alignment anchor)
{
    if (!marker)
        return;
    for (Marker &existing : m_markers) {
        if (existing.widget == marker) {
            existing.point = point;
            existing.anchor = anchor;
            placeMarker(existing);
            return;
        }
    }
    marker->setParent(this);
    if (!marker->testAttribute(Qt::WA_Resized))
        marker->resize(marker->sizeHint().expandedTo(QSize(1, 1)));
    marker->installEventFilter(this);
    connect(marker, &QObject::destroyed, this, &NorvoTileMap::forgetMarker);
    m_markers.append({marker, point, anchor, false});
    placeMarker(m_markers.last());
    if (m_suppressed) {
        m_markers.last().hiddenForSize = true;
        marker->hide();
    } else {
        marker->show();
    }
    marker->raise();
    m_credit->raise();
}

void NorvoTileMap::setMarkerPoint(QWidget *marker, const QGeoCoordinate &point)
{
    for (Marker &existing : m_markers) {
        if (existing.widget == marker) {
            existing.point = point;
            placeMarker(existing);
            return;
        }
    }
}

void NorvoTileMap::removeMarker(QWidget *marker)
{
    for (qsizetype i = 0; i < m_markers.size(); ++i) {
        if (m_markers.at(i).widget != marker)
            continue;
        m_markers.removeAt(i);
        if (marker) {
            marker->removeEventFilter(this);
            disconnect(marker, nullptr, this, nullptr);
            marker->hide();
            marker->deleteLater(); // it may be the widget whose click asked for this
        }
        return;
    }
}

void NorvoTileMap::clearMarkers()
{
    for (QWidget *marker : markers())
        removeMarker(marker);
}

QList<QWidget *> NorvoTileMap::markers() const
{
    QList<QWidget *> widgets;
    for (const Marker &marker : m_markers) {
        if (marker.widget)
            widgets << marker.widget;
    }
    return widgets;
}

void NorvoTileMap::forgetMarker(QObject *widget)
{
    m_markers.removeIf([widget](const Marker &marker) { return !marker.widget || marker.widget == widget; });
}

void NorvoTileMap::placeMarker(const Marker &marker)
{
    QWidget *widget = marker.widget;
    if (!widget || !marker.point.isValid())
        return;
    const QPointF at = positionOf(marker.point);
    const double w = widget->width(), h = widget->height();
    double x = at.x() - w / 2, y = at.y() - h / 2;
    if (marker.anchor & Qt::AlignLeft)
        x = at.x();
    else if (marker.anchor & Qt::AlignRight)
        x = at.x() - w;
    if (marker.anchor & Qt::AlignTop)
        y = at.y();
    else if (marker.anchor & Qt::AlignBottom)
        y = at.y() - h;
    widget->move(int(std::lround(x)), int(std::lround(y)));
}

void NorvoTileMap::placeMarkers()
{
    for (const Marker &marker : std::as_const(m_markers))
        placeMarker(marker);
}

bool NorvoTileMap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_credit && event->type() == QEvent::Resize) {
        placeCredit();
    } else if (event->type() == QEvent::Resize) {
        for (const Marker &marker : std::as_const(m_markers)) {
            if (marker.widget == watched)
                placeMarker(marker);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NorvoTileMap::panBy(QPointF delta)
{
    const QPointF offset = tileMapRotated(delta, -m_rotation);
    const QPointF centre = NorvoWebMercator::project(m_center, m_zoom) - offset;
    applyCamera(NorvoWebMercator::unproject(centre, m_zoom), m_zoom, m_rotation);
}

void NorvoTileMap::zoomAbout(QPointF position, double zoom)
{
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    const QGeoCoordinate held = pointAt(position);
    const QPointF offset = tileMapRotated(position - QPointF(width() / 2.0, height() / 2.0), -m_rotation);
    const QPointF centre = NorvoWebMercator::project(held, zoom) - offset;
    applyCamera(NorvoWebMercator::unproject(centre, zoom), zoom, m_rotation);
}

void NorvoTileMap::mousePressEvent(QMouseEvent *event)
{
    const bool turns = event->button() == Qt::RightButton && m_rotationAllowed;
    if (m_pressButton != Qt::NoButton || (event->button() != Qt::LeftButton && !turns)) {
        event->ignore();
        return;
    }
    m_pressButton = event->button();
    m_pressPos = m_lastPos = event->position();
    m_dragging = false;
    event->accept();
}

void NorvoTileMap::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressButton == Qt::NoButton) {
        event->ignore();
        return;
    }
    const QPointF position = event->position();
    if (!m_dragging) {
        if ((position - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
    }
    if (m_pressButton == Qt::LeftButton) {
        panBy(position - m_lastPos);
    } else {
        // The angle swept about the view's centre.
        const QPointF middle(width() / 2.0, height() / 2.0);
        const QPointF from = m_lastPos - middle, to = position - middle;
        const double swept = std::atan2(to.y(), to.x()) - std::atan2(from.y(), from.x());
        setRotation(m_rotation + swept * 180.0 / std::numbers::pi);
    }
    m_lastPos = position;
    event->accept();
}

void NorvoTileMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressButton) {
        event->ignore();
        return;
    }
    const bool tap = !m_dragging && m_pressButton == Qt::LeftButton;
    m_pressButton = Qt::NoButton;
    m_dragging = false;
    event->accept();
    if (tap) {
        const QGeoCoordinate point = pointAt(event->position());
        if (std::isfinite(point.latitude()) && std::isfinite(point.longitude()))
            emit tapped(point);
    }
}

void NorvoTileMap::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    zoomAbout(event->position(), m_zoom + notches * kWheelZoomStep);
    event->accept();
}

bool NorvoTileMap::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAbout(gesture->position(), m_zoom + std::log2(1.0 + gesture->value()));
            return true;
        }
        if (gesture->gestureType() == Qt::RotateNativeGesture && m_rotationAllowed) {
            setRotation(m_rotation + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}
