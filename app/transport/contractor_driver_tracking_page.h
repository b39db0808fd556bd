#pragma once

#include "transport/transport_car_marker.h"

#include <QCoroTask>
#include <QGeoCoordinate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoTileMap;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

// The transport contractor's live map of its drivers at one school, "متابعة السائق على الخريطة":
// one driver chosen at a time, its car at the last published position, whether it shares the
// position now, on which trip and since when, and the home points of its students. The positions
// are read again every 3 seconds from the end of a successful first load; a failed first load
// leaves the screen without polling. Only the first load and a change of driver move the map.
class ContractorDriverTrackingPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString contractorId READ contractorId CONSTANT)
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    static constexpr int kRefreshIntervalMs = 3000;
    static constexpr double kDriverZoom = 15;
    static constexpr double kStudentHomeZoom = 14.5;
    static constexpr double kDefaultZoom = 12.5;
    static constexpr double kMinimumZoom = 6;
    static constexpr double kMaximumZoom = 18;
    static constexpr QSize kStudentMarkerSize{116, 72};

    ContractorDriverTrackingPage(QString contractorId, QString schoolId, QWidget *parent = nullptr);
    ~ContractorDriverTrackingPage() override;

    QString contractorId() const { return m_contractorId; }
    QString schoolId() const { return m_schoolId; }

    const QList<QVariantMap> &drivers() const { return m_drivers; }
    const QList<QVariantMap> &positions() const { return m_positions; }
    const QList<QVariantMap> &students() const { return m_students; }
    QString selectedDriverId() const { return m_selectedId; }
    // The first driver row, and the first position row, whose driverId is the selected one.
    std::optional<QVariantMap> selectedDriver() const;
    std::optional<QVariantMap> selectedPosition() const;
    // The selected position's point when it is a valid one.
    std::optional<QGeoCoordinate> driverPoint() const;
    // The selected position's isActive is exactly true.
    bool isSharingNow() const;
    // The 3-second refresh runs (after a successful first load only).
    bool isPolling() const;
    bool isRefreshing() const { return m_refreshing; }
    bool isLoadingStudents() const { return m_loadingStudents; }
    // The map, once there is a driver to show (null before and without drivers).
    NorvoTileMap *map() const { return m_map; }
    TransportCarMarker *carMarker() const { return m_car; }

    // The drivers, then the positions (moving the map), then the students; then the polling.
    QCoro::Task<> _loadInitial();
    // Reads the positions; a call while one runs does nothing. Failures reach the caller.
    QCoro::Task<> _refreshLocations(bool moveMap = false);
    // Reads the selected driver's students; a call while one runs does nothing. An answer for a
    // driver who is no longer selected is dropped and the load runs again for the one now selected.
    QCoro::Task<> _loadSelectedDriverStudents();

    // The time of a position row as the local "HH:mm:ss"; "لا يوجد موقع حالي" without a row; the
    // stored text when it is no date-time, "غير معروف" when there is none.
    static QString _lastUpdate(const std::optional<QVariantMap> &row);
    // "return" and "to_school" name their trips; anything else is "مشاركة موقع".
    static QString _tripLabel(const QVariant &tripType);
    static std::optional<QGeoCoordinate> _pointFrom(const QVariant &latitude, const QVariant &longitude);
    // The students with a home point (bottom centre on it), then the car above them.
    void _buildMapMarkers();
    // A student's photo in a ringed circle over a label with the name.
    QWidget *_studentMarker(const QVariantMap &student);

Q_SIGNALS:
    // The first load has ended, whether it succeeded or not.
    void firstLoadFinished();
    // A positions request has ended (a dropped call sends nothing).
    void refreshFinished();
    // A students request has ended, for the driver still selected or not.
    void studentsFinished();
    // A change of driver has ended: its positions and students were read, or failed.
    void driverChangeFinished();

private:
    QCoro::Task<> chooseDriver(QString driverId);
    QCoro::Task<> refreshTick();
    void showBody();
    QWidget *buildColumn();
    void redraw();
    void updateCard();
    void moveMapLater(const QGeoCoordinate &point, double zoom);
    void removeStudentMarkers();

    const QString m_contractorId;
    const QString m_schoolId;
    QList<QVariantMap> m_drivers;
    QList<QVariantMap> m_positions;
    QList<QVariantMap> m_students;
    QString m_selectedId;
    bool m_driversLoading = true;
    QString m_driversFailure;
    bool m_refreshing = false;
    bool m_loadingStudents = false;

    QTimer *m_timer = nullptr;
    QVBoxLayout *m_body = nullptr;
    QComboBox *m_choice = nullptr;
    QFrame *m_card = nullptr;
    QHBoxLayout *m_cardRow = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_avatarFor;
    QLabel *m_name = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_sharingIcon = nullptr;
    NorvoTileMap *m_map = nullptr;
    QLabel *m_band = nullptr;
    QList<QPointer<QWidget>> m_studentMarkers;
    QString m_studentMarkersKey;
    QPointer<TransportCarMarker> m_car;
};
