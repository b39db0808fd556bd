#pragma once

#include "location/norvo_location.h"
#include "transport/transport_push_service.h"
#include "transport/transport_trip_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class DriverHomeMap;
class DriverStudentPhotos;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The home of a signed-in driver: the students linked to the driver with their cards and events,
// their homes on the map, the day's trip leg by leg with the pushes to the students, and the
// sharing of the device's position while a leg runs. The trip state is the backend's: every step
// reads today's trip again; only the statuses a tap changes are shown before the backend answers.
class DriverHomePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kNearMetres = 100;
    static constexpr int kFirstFixTimeoutMs = 12000;
    static constexpr double kStreamDistanceMetres = 20;
    static constexpr int kBarMs = 4000;

    explicit DriverHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~DriverHomePage() override;

    // fullName, else name, else "السائق".
    static QString driverNameOf(const QVariantMap &profile);
    // An outbound status as the screen reads it: "arrived", "boarded", "absent", else "waiting".
    static QString outboundStatusText(const QString &stored);

    const QVariantMap &profile() const { return m_profile; }
    const QList<QVariantMap> &students() const { return m_students; }
    bool isLoading() const { return m_loading; }
    const TransportTripDay &tripDay() const { return m_day; }
    bool isTripStateLoading() const { return m_tripLoading; }
    bool isLegOperationRunning() const { return m_legOperation; }
    bool isSharing() const { return m_sharing; }
    QString tripType() const { return m_tripType; }
    const std::optional<NorvoPosition> &currentPosition() const { return m_position; }
    bool hasPositionStream() const { return !m_stream.isNull(); }
    const QHash<QString, QByteArray> &officialPhotos() const { return m_officialPhotos; }
    DriverHomeMap *homeMap() const { return m_map; }

    // Loading: the students, then their official photos, then today's trip.
    QCoro::Task<> _reload();
    QCoro::Task<> _loadTripState();

    // Position sharing.
    QCoro::Task<bool> _ensureLocationPermission();
    QCoro::Task<> _startLocationSharing(QString tripType);
    // Throws when the backend refuses the position.
    QCoro::Task<> _publishPosition(NorvoPosition position);
    QCoro::Task<> _stopLocationSharing();

    // The legs of the trip.
    QCoro::Task<> _startOutboundTrip();
    QCoro::Task<> _arriveSchool(QList<QVariantMap> students);
    QCoro::Task<> _prepareAndStartReturn(QList<QVariantMap> students);
    QCoro::Task<> _editReturnRiders(QList<QVariantMap> students);
    QCoro::Task<> _endReturnTrip(QList<QVariantMap> students);
    QCoro::Task<> _cancelCurrentTrip();

    // One student's events.
    QCoro::Task<> _setOutboundStudentEvent(QVariantMap student, QString event);
    QCoro::Task<> _undoOutboundAbsent(QVariantMap student);
    QCoro::Task<> _markDeliveredHome(QVariantMap student);
    bool _studentEventBusy(const QString &studentId) const { return m_inProgress.contains(studentId); }

    // The rules the controls follow.
    QList<QVariantMap> _returnEligibleStudents(const QList<QVariantMap> &students) const;
    bool _returnCanEnd(const QList<QVariantMap> &students) const;
    bool _outboundCanArriveSchool(const QList<QVariantMap> &students) const;
    std::optional<double> _distanceToStudentHome(const QVariantMap &student) const;
    bool _isStudentNear(const QVariantMap &student) const;
    QString outboundStatusOf(const QString &studentId) const;
    QString returnStatusOf(const QString &studentId) const;

Q_SIGNALS:
    // The body was drawn again after a load of the students (the list, the empty card or the error).
    void studentsShown();
    // A read of today's trip ended, whatever its outcome.
    void tripStateLoaded();
    // An operation started from a control has run to its end (tests wait on it): "reload",
    // "startOutbound", "arriveSchool", "startReturn", "editReturn", "endReturn", "cancelTrip",
    // "stopSharing", "studentEvent", "undoAbsent", "delivered", "navigate", "options", "preview".
    void operationFinished(const QString &operation);
    // A position went to the backend (ok) or was refused.
    void positionPublished(double latitude, double longitude, bool ok);

private:
    QWidget *buildList();
    void showBody(const QString &state);
    void redraw();
    void showHeader();
    void showCards();
    void showTripControls();
    QWidget *studentCard(const QVariantMap &student, int index);
    QWidget *outboundControls(const QVariantMap &student);
    QWidget *returnControls(const QVariantMap &student);
    void feedMap();
    void takePosition(const NorvoPosition &position);
    // _publishPosition for a streamed fix: a refusal is only logged and the stream goes on.
    QCoro::Task<> publishStreamed(NorvoPosition position);
    void closeStream();
    void bar(const QString &text);
    void run(QCoro::Task<> &&task, const QString &operation);
    void sendPushOnce(const QString &studentId, const QString &event, const QString &message);
    // The call's failure as text, a null text when it succeeded, nothing when the screen has gone.
    QCoro::Task<std::optional<QString>> failureOf(std::function<QCoro::Task<>()> call);
    // One leg's steps with the trip controls held meanwhile; then the bar tells done (nothing when
    // null) or failed followed by the failure's text.
    QCoro::Task<> runLeg(std::function<QCoro::Task<>()> steps, QString done, QString failed);
    // The end of a leg: the sharing stops and today's trip is read again.
    QCoro::Task<> closeLeg();
    // Ends the sharing here and tells the backend (a refusal is only logged); false when the
    // screen has gone meanwhile.
    QCoro::Task<bool> endSharing();
    // One student's event call with the student in progress meanwhile: the failure's text, a null
    // text when it succeeded, nothing when the screen has gone.
    QCoro::Task<std::optional<QString>> runStudentEvent(QString studentId, std::function<QCoro::Task<>()> call);
    // The riders sheet: the ids chosen as not riding, in list order; nothing when it closed otherwise.
    QCoro::Task<std::optional<QStringList>> chooseRiders(QList<QVariantMap> eligible, bool editing);

    const QVariantMap m_profile;
    const QString m_driverId;
    const QString m_schoolId;
    const QString m_contractorId;

    QList<QVariantMap> m_students;
    bool m_loading = false;
    QString m_loadError;
    quint64 m_generation = 0;
    QHash<QString, QByteArray> m_officialPhotos;

    TransportTripDay m_day;
    bool m_tripLoading = false;
    bool m_legOperation = false;
    QSet<QString> m_inProgress;
    TransportPushOnce m_pushOnce;

    bool m_sharing = false;
    bool m_sharingStarting = false;
    QString m_tripType;
    std::optional<NorvoPosition> m_position;
    QPointer<NorvoPositionStream> m_stream;

    DriverStudentPhotos *m_photos = nullptr;

    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_error = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QVBoxLayout *m_cards = nullptr;
    DriverHomeMap *m_map = nullptr;
    QLabel *m_sharingNote = nullptr;
    QVBoxLayout *m_controls = nullptr;
    QPushButton *m_cancelTrip = nullptr;
    QPushButton *m_stopSharing = nullptr;
};
