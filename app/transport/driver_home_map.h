#pragma once

#include "location/norvo_location.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoTileMap;
class QToolButton;
class TransportCarMarker;

// The driver's map box (390 px high): the tiles with rounded corners, one marker per student with a
// valid home point (green when near), the driver's own car at the last position, the credit and the
// button that brings the view back to the last position. A tap on a student's marker asks for the
// way to that student's home.
class DriverHomeMap : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 390;
    static constexpr double kPositionZoom = 16;
    static constexpr double kNoPositionZoom = 12.5;

    explicit DriverHomeMap(QWidget *parent = nullptr);
    ~DriverHomeMap() override;

    // The students in list order with their official photos (by student id) and the ids whose home
    // is near; replaces the markers.
    void setStudents(const QList<QVariantMap> &students, const QHash<QString, QByteArray> &photos,
                     const QSet<QString> &nearIds);
    // The last fix, or none: moves the car (and, on the first fix, the view to it at zoom 16).
    void setPosition(const std::optional<NorvoPosition> &position);

    NorvoTileMap *map() const;

Q_SIGNALS:
    void studentTapped(const QVariantMap &student);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRecentre();
    void recentre();
    void tapAt(const QGeoCoordinate &point);

    NorvoTileMap *m_map = nullptr;
    QToolButton *m_recentre = nullptr;
    TransportCarMarker *m_car = nullptr;
    QList<QWidget *> m_studentMarkers;
    std::optional<NorvoPosition> m_position;
    // Decoded photo circles by student id, kept while the same bytes come again.
    QHash<QString, QPair<QByteArray, QImage>> m_photoCache;
};
