#pragma once

#include "transport/transport_live_list_page.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class DocumentSnapshotStream;
class ManagerTransportHeader;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The school manager's transport hub of one school: the school's transport switch, which follows
// the stored schools record live, and three entries (contractors, drivers, the search of a
// student's driver) that open only while transport is switched on.
class ManagerTransportPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    ManagerTransportPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerTransportPage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    // As last read from the school's record: only the stored boolean true counts as on.
    bool isTransportEnabled() const { return m_enabled; }
    // Whether the school's record (or its absence) has been read at least once.
    bool hasReadSchool() const { return m_readSchool; }

    // The flag of a schools record: true only for the boolean true; a missing record is off.
    static bool transportEnabledOf(const std::optional<QVariantMap> &school);

    // The screens the entries open.
    static QWidget *openContractors(QString schoolId, QString schoolName);
    static QWidget *openDrivers(QString schoolId);
    static QWidget *openStudentSearch(QString schoolId);

    // Asks the backend to switch transport; the switch itself moves only when the record does.
    QCoro::Task<> _setEnabled(bool enabled);
    // The answer of an entry while transport is off.
    void _locked();

Q_SIGNALS:
    // A reading of the school's record has been applied.
    void schoolApplied();
    // A switch request has been answered (changed) or has failed.
    void switchChangeFinished(bool changed);

private:
    void applySchool(const std::optional<QVariantMap> &school);

    const QString m_schoolId;
    const QString m_schoolName;
    bool m_enabled = false;
    bool m_readSchool = false;
    QSharedPointer<DocumentSnapshotStream> m_schoolStream;
    ManagerTransportHeader *m_header = nullptr;
};

// The drivers of one school, live, as the contractors added them; a tap opens a driver's students.
// It only looks.
class ManagerDriversViewPage : public TransportLiveListPage
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    explicit ManagerDriversViewPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerDriversViewPage() override;

    const QString &schoolId() const { return m_schoolId; }
    // Drivers shown now (nothing before the first answer).
    int driverCount() const { return m_count; }

    // The two lines under a driver's name: vehicle type " • " vehicle number, then the phone.
    static QString driverSubtitleOf(const QVariantMap &driver);

Q_SIGNALS:
    // A list (or a failure) of the live query has been shown.
    void driversShown();

private:
    void showSnapshot(const QuerySnapshot &snapshot) override;

    const QString m_schoolId;
    int m_count = 0;
};

// The students linked to one driver, live: the driver's transport links that are switched on. It
// only looks.
class DriverStudentsViewPage : public TransportLiveListPage
{
    Q_OBJECT
    Q_PROPERTY(QString driverId READ driverId CONSTANT)
    Q_PROPERTY(QString driverName READ driverName CONSTANT)
public:
    DriverStudentsViewPage(QString driverId, QString driverName, QWidget *parent = nullptr);
    ~DriverStudentsViewPage() override;

    const QString &driverId() const { return m_driverId; }
    const QString &driverName() const { return m_driverName; }
    int studentCount() const { return m_count; }

Q_SIGNALS:
    void studentsShown();

private:
    void showSnapshot(const QuerySnapshot &snapshot) override;

    const QString m_driverId;
    const QString m_driverName;
    int m_count = 0;
};

// The manager's search of a student's driver over the school's students with their transport
// links, loaded when the screen opens and again only on its refresh button; typing filters the
// loaded list by names normalised the same way on both sides. Result cards are built a batch at a
// time as the list scrolls, so that a short query over thousands of students stays quick.
class ManagerStudentDriverSearchPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    enum class LoadState { Loading, Failed, Loaded };

    static constexpr int cardsPerBatch = 24;

    explicit ManagerStudentDriverSearchPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerStudentDriverSearchPage() override;

    const QString &schoolId() const { return m_schoolId; }
    LoadState loadState() const { return m_state; }
    const QList<QVariantMap> &students() const { return m_students; }
    // The students the query matches, in the loaded order; the first cardCount() have cards.
    int resultCount() const { return int(m_results.size()); }
    int cardCount() const { return m_cards; }

    // Trimmed, lower case, without the Arabic diacritics (U+064B to U+065F and U+0670), with أ إ آ
    // read as ا and ى as ي.
    static QString _normalize(const QString &text);

    // Starts a new load of the students; an earlier one still running is left to end unseen.
    void _reload();

Q_SIGNALS:
    // A load has ended, well or not, and its state is shown.
    void loadFinished();

private:
    QCoro::Task<> load(quint64 generation);
    void showState();
    void filter();
    void addCards();

    const QString m_schoolId;
    LoadState m_state = LoadState::Loading;
    quint64 m_generation = 0;
    QString m_failure;
    QList<QVariantMap> m_students;
    QStringList m_normalizedNames;   // one per student, made once per load
    QList<int> m_results;
    int m_cards = 0;
    bool m_focusedOnce = false;

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_failureLabel = nullptr;
    QWidget *m_content = nullptr;
    QLineEdit *m_field = nullptr;
    QAction *m_clear = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
