#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneTileGrid;
class NorvoCollectionStream;
class QLabel;
class QVBoxLayout;
class TransportFeatureCard;

// The signed-in student's home: the greeting header, the present/absent/new counts, the nine
// service tiles, the school-transport card and the two latest notices (followed live). It records
// the student's activity when first shown and each time the application comes back to the
// foreground, and reads the counts and the transport switch again whenever its width changes.
class StudentHomeConnected : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    static constexpr int maxContentWidth = 1360;
    static constexpr int sidePadding = 28;
    static constexpr int fiveColumnsFrom = 1180;
    static constexpr int fourColumnsFrom = 900;
    static constexpr int tileSpacing = 18;
    static constexpr qreal tileAspect = 1.12; // width over height

    explicit StudentHomeConnected(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentHomeConnected() override;

    QVariantMap profile() const { return m_profile; }

    // The profile's texts with their defaults (only an absent key takes the default).
    static QString studentNameOf(const QVariantMap &profile);
    static QString schoolNameOf(const QVariantMap &profile);
    // The grade alone when the section is blank, else "grade - section".
    static QString classTextOf(const QVariantMap &profile);
    // Tile columns for the width left to the grid, and the width left in a window that wide.
    static int columnsFor(int widthLeft);
    static int widthLeftFor(int windowWidth);
    // The notices the preview lists, newest first, at most two.
    static QList<QVariantMap> latestNotices(const QList<QVariantMap> &notices);

    int gridColumns() const;
    // Present, absent, new as shown now.
    QList<int> summaryCounts() const { return m_counts; }
    bool transportEnabled() const { return m_transportEnabled; }
    TransportFeatureCard *transportCard() const { return m_transport; }

    // Application lifecycle: a return to the foreground records the activity again.
    void _onApplicationStateChanged(Qt::ApplicationState state);
    QCoro::Task<> _recordActivity();
    void _showAvatarActions();
    void _showAccountSwitcher();
    QCoro::Task<> _signOut();

Q_SIGNALS:
    // An activity recording ended, written or not.
    void activityRecorded();
    // The counts of the latest summary read are shown.
    void summaryLoaded();
    // The transport switch of the latest school read is shown.
    void transportLoaded();
    // The notices preview shows a new state (a list, an empty or an error card).
    void noticesShown();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildBody();
    QWidget *buildSummary();
    QWidget *sectionTitle(const QIcon &icon, const QString &title, const QString &objectName);
    void addTiles();
    void queueReload();
    void reload();
    QCoro::Task<> loadSummary(quint64 generation);
    QCoro::Task<> loadTransport(quint64 generation);
    void setCounts(const QList<int> &counts);
    void setTransport(bool enabled);
    void onTransportTap();
    QCoro::Task<> showTransportDisabled();
    void startNotices();
    void showNotices(const QList<QVariantMap> &documents);
    void showNoticesMessage(const QString &text, bool busy = false, bool mutedBell = false);
    QWidget *noticeRow(const QVariantMap &notice, int index);
    void openNotice(const QVariantMap &notice);
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QString m_studentId;
    const QString m_schoolId;
    QList<int> m_counts{0, 0, 0};
    bool m_transportEnabled = false;
    bool m_shownOnce = false;
    bool m_reloadQueued = false;
    int m_lastWidth = -1;
    quint64 m_summaryGeneration = 0;
    quint64 m_schoolGeneration = 0;

    QVBoxLayout *m_column = nullptr;
    QList<QLabel *> m_countLabels;
    DovraneTileGrid *m_grid = nullptr;
    TransportFeatureCard *m_transport = nullptr;
    QVBoxLayout *m_notices = nullptr;
    QSharedPointer<NorvoCollectionStream> m_noticeStream;
};
