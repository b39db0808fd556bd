#pragma once

#include <QColor>
#include <QCoroTask>
#include <QGeoCoordinate>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoTileMap;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// The student's school-bus screen: registration with driver and car, the transport fee, the
// transport-push switch, the home point, the phase of today's trip with a live map of the car while
// a trip runs and the driver shares its position, and the trip history by day; for a student on no
// line an explanation and the administration's phone. Reloads itself silently every 5 seconds.
class StudentTransportPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    static constexpr int kReloadIntervalMs = 5000;
    static constexpr int kTransportCallTimeoutMs = 8000;
    static constexpr int kSwitchReadTimeoutMs = 4000;
    static constexpr int kMapHeight = 330;
    static constexpr double kDriverZoom = 16;
    static constexpr double kNoDriverZoom = 14;

    // One line of a day card: a timed event or a note.
    struct HistoryEvent
    {
        QString key;   // outboundArrived, schoolArrived, returnStarted, deliveredHome, outboundAbsent, returnNotBoarded
        QString label;
        QString time;  // raw; empty for notes
        QColor colour;
        bool note = false;
    };

    explicit StudentTransportPage(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentTransportPage() override;

    QVariantMap profile() const { return m_profile; }
    QString schoolId() const;
    QString studentId() const;
    QString studentName() const;

    QCoro::Task<> _load(bool silent = false);
    QCoro::Task<> _loadTransportFee();
    QCoro::Task<> _chooseHomeLocation();

    // The state as last applied.
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<QVariantMap> transportInfo() const { return m_info; }
    QVariantMap tripStatus() const { return m_status; }
    QList<QVariantMap> tripHistory() const { return m_history; }
    bool transportNotificationsOn() const { return m_notificationsOn; }
    std::optional<double> transportFee() const { return m_fee; }
    QTimer *reloadTimer() { return &m_reloadTimer; }
    // The live map while it shows, else null.
    NorvoTileMap *transportMap() const;

    bool _isRegistered() const;
    std::optional<QGeoCoordinate> _driverPoint() const;
    std::optional<QGeoCoordinate> _homePoint() const;
    bool _canShowLiveBus() const;
    QString _adminPhone() const;

    static std::optional<double> _number(const QVariant &value);
    static QString _formatTransportFee(double fee);
    static QString _displayTripDate(const QString &key);
    static QString _timeText(const QString &raw);
    static QString _phaseText(const QVariant &phase);
    // Groups by trimmed date ("بدون تاريخ" for none), greatest key first, list order inside.
    static QList<QPair<QString, QList<QVariantMap>>> _tripHistoryByDay(const QList<QVariantMap> &history);
    static QList<HistoryEvent> _historyEventsForDay(const QList<QVariantMap> &records);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void buildRegistered(QVBoxLayout *column);
    void buildUnregistered(QVBoxLayout *column);
    QWidget *takeOrMakeMap();
    void placeMapMarkers();
    void switchToggled(bool on);
    QCoro::Task<> saveSwitch(bool on, bool previous);
    void saveHomePoint(QGeoCoordinate point);
    QCoro::Task<> saveHomePointTask(QGeoCoordinate point);

    const QVariantMap m_profile;
    std::optional<QVariantMap> m_info;
    QVariantMap m_status;
    QList<QVariantMap> m_history;
    bool m_loading = true;
    bool m_busy = false;
    bool m_notificationsOn = true;
    std::optional<double> m_fee;
    QTimer m_reloadTimer;
    QVariantAnimation *m_heroController = nullptr;
    qreal m_heroLift = 5;

    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_mapBox;
    QPointer<NorvoTileMap> m_map;
    QPointer<QWidget> m_homeMarker;
    QPointer<QWidget> m_carMarker;
    QPointer<QWidget> m_illustration;
};
