#pragma once

#include "norvo_tile_provider.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QLabel;

// A slippy map: Web Mercator raster tiles of 256 px (levels up to 20, scaled for fractional zooms)
// on a light grey ground, each new tile fading in over 100 ms, with the tile service's credit at
// the bottom right and markers (child widgets) that follow their geographic points. Drag pans,
// the wheel zooms about the cursor, a click is a tap at a point; rotation (right-button drag, the
// touchpad's rotate gesture) only where allowed. Below 24 × 24 px it draws nothing at all.
//
// The camera's zoom stays within its limits and its centre within its bounds (by default the box
// every map of the system keeps: latitude 29.0..37.5, longitude 38.5..49.2).
class NorvoTileMap : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom NOTIFY cameraChanged)
    Q_PROPERTY(double rotation READ rotation NOTIFY cameraChanged)
public:
    static constexpr int kNativeMaxZoom = 20;
    static constexpr int kMinimumDrawSize = 24;
    static constexpr int kFadeInMs = 100;
    // Zoom levels for one notch (120 eighths of a degree) of the wheel.
    static constexpr double kWheelZoomStep = 0.5;
    static constexpr qreal kDefaultCreditOpacity = 0.82;

    // Where a map looks without a known position: latitude 30.5085, longitude 47.7804.
    static QGeoCoordinate defaultCenter();
    static QGeoRectangle defaultBounds();
    static QString creditText();

    explicit NorvoTileMap(QWidget *parent = nullptr);
    ~NorvoTileMap() override;

    QGeoCoordinate center() const { return m_center; }
    double zoom() const { return m_zoom; }
    // Clockwise, in degrees 0..360; always 0 where rotation is not allowed.
    double rotation() const { return m_rotation; }

    // Moves the camera at once; the point and zoom are brought within the limits. An invalid
    // point or a zoom that is not a number is ignored.
    void moveTo(const QGeoCoordinate &point, double zoom);
    void moveTo(const QGeoCoordinate &point);
    void setZoom(double zoom);
    void setRotation(double degrees);

    void setZoomLimits(double minimum, double maximum);
    double minimumZoom() const { return m_minZoom; }
    double maximumZoom() const { return m_maxZoom; }
    // An invalid rectangle leaves the centre free.
    void setCenterBounds(const QGeoRectangle &bounds);
    QGeoRectangle centerBounds() const { return m_bounds; }
    // Turning it off also sets the rotation back to 0.
    void setRotationAllowed(bool allowed);
    bool rotationAllowed() const { return m_rotationAllowed; }

    // Rounded corners of the map's own drawing (0: square).
    void setCornerRadius(qreal radius);
    // Opacity of the credit's white box (0.82 unless a screen asks for another).
    void setCreditOpacity(qreal opacity);

    // Makes `marker` a child of the map, placed so that its `anchor` point (Qt::AlignBottom |
    // Qt::AlignHCenter: the middle of its bottom edge; Qt::AlignCenter: its centre) lies on `point`,
    // above the markers added before. Sides are physical, whatever the layout direction. A marker
    // that has never been sized takes its size hint; it follows its own resizes too.
    void addMarker(QWidget *marker, const QGeoCoordinate &point, Qt::Alignment anchor = Qt::AlignCenter);
    void setMarkerPoint(QWidget *marker, const QGeoCoordinate &point);
    // Takes the marker off the map and deletes it.
    void removeMarker(QWidget *marker);
    void clearMarkers();
    QList<QWidget *> markers() const;

    // Where a point is drawn, in the widget's pixels, and the point drawn at a pixel.
    QPointF positionOf(const QGeoCoordinate &point) const;
    QGeoCoordinate pointAt(const QPointF &position) const;

    NorvoTileProvider *tileProvider() const { return m_provider; }
    // Large enough to draw (at least 24 × 24).
    bool isDrawing() const;
    // Every tile of the view can be drawn (the last tiles may still be fading in).
    bool isViewComplete() const { return m_complete; }
    // A tile of the view is still fading in.
    bool isFading() const;
    // The tiles the view needs at the current camera and size, from its centre outwards.
    QList<NorvoTileKey> viewTiles() const;

signals:
    void cameraChanged();
    void tapped(const QGeoCoordinate &point);
    void viewCompleted();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Marker
    {
        QPointer<QWidget> widget;
        QGeoCoordinate point;
        Qt::Alignment anchor;
        bool hiddenForSize = false;
    };
    struct Placement
    {
        NorvoTileKey key;
        QRectF rect; // widget pixels without rotation; offsets from the centre with it
    };

    void applyCamera(QGeoCoordinate center, double zoom, double rotation);
    QGeoCoordinate clampedCenter(QGeoCoordinate center) const;
    QList<Placement> placements() const;
    void scheduleLoad();
    void loadView();
    void updateCompleteness();
    void tileLoaded(const NorvoTileKey &key);
    void tileFailed(const NorvoTileKey &key);
    // The notice over a view none of whose tiles could be fetched, centred.
    void placeOffline();
    void placeMarker(const Marker &marker);
    void placeMarkers();
    void placeCredit();
    void applySizeRule();
    void forgetMarker(QObject *widget);
    void panBy(QPointF delta);
    void zoomAbout(QPointF position, double zoom);
    qreal tileOpacity(const NorvoTileKey &key, qint64 now);

    NorvoTileProvider *m_provider = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_offline = nullptr;
    QGeoCoordinate m_center;
    double m_zoom = 12.5;
    double m_rotation = 0;
    double m_minZoom = 0;
    double m_maxZoom = kNativeMaxZoom;
    QGeoRectangle m_bounds;
    bool m_rotationAllowed = false;
    qreal m_cornerRadius = 0;
    qreal m_creditOpacity = kDefaultCreditOpacity;
    QList<Marker> m_markers;
    bool m_suppressed = false;

    // Tile of the view -> when it was first drawn (for its fade); tiles leaving the view are forgotten.
    QHash<NorvoTileKey, qint64> m_shownSince;
    QSet<NorvoTileKey> m_wanted;
    QSet<NorvoTileKey> m_missing; // of the view, neither in memory nor on the disk
    bool m_complete = false;
    bool m_loadScheduled = false;
    QElapsedTimer m_clock;
    QTimer m_fadeTimer;

    // Gestures.
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_dragging = false;
};
