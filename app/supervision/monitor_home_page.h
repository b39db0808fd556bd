#pragma once

#include "widgets/dovrane_home_action_tile.h"
#include "services/firestore/document_snapshot.h"

#include <QColor>
#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class DovraneHomeStates;
class DovraneRoleHeader;
class DovraneTileGrid;
class ExamCommitteeMotion;
class MonitorGradeChangesBadge;
class NorvoCollectionStream;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// One tile of the supervisor's home: the icon in a round badge, the title and the subtitle (two
// lines each) in the accent colour. Without an action it is grey and takes no taps. It fades in
// while rising into place when first shown; while its attention flag is set it pulses, its accent
// moving between violet and amber and the card growing a little, until the flag is cleared.
class _MonitorActionCard : public DovraneHomeActionTile
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 420;
    static constexpr qreal entranceRise = 10;
    static constexpr int pulseMs = 900;
    static constexpr qreal pulseGrowth = 0.012;
    static constexpr QRgb pulseFrom = 0xFF7C3AED;
    static constexpr QRgb pulseTo = 0xFFF59E0B;
    static constexpr QRgb disabledGrey = 0xFF9CA3AF;
    static constexpr qreal cornerRadius = 22;
    static constexpr qreal inset = 14;
    static constexpr qreal iconCircle = badgeSide;
    // Room around the card inside the widget, so that the pulse grows within it.
    static constexpr qreal growRoom = 3;

    _MonitorActionCard(QIcon icon, QString title, QString subtitle, std::function<void()> action, bool attention,
                       QColor accent, QWidget *parent = nullptr);
    ~_MonitorActionCard() override;

    bool attention() const { return m_attention; }
    void setAttention(bool attention);
    // The pulse is running now (set and shown).
    bool isPulsing() const;
    // 0 at the pulse's start (and when it is off), 1 at its far end.
    qreal pulseValue() const { return m_pulseValue; }
    // The colour the tile is drawn in now: grey without an action, the pulse's colour while pulsing.
    QColor shownAccent() const;
    qreal scale() const { return 1 + pulseGrowth * m_pulseValue; }
    ExamCommitteeMotion *pulseMotion() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_attention = false;
    qreal m_pulseValue = 0;
    ExamCommitteeMotion *m_pulse = nullptr;
};

// The home of a supervisor account: it follows, read-only, the schools of one investor. It keeps
// the supervisor's own school list equal to the investor's (written into the supervisor's users
// document), shows the schools of that scope from the live schools list, and offers ten tiles that
// open the supervision screens with the shown school ids. It switches accounts and signs out.
class MonitorHomePage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Schools };

    static constexpr int margin = 16;
    static constexpr int tileSpacing = 12;
    static constexpr qreal tileAspect = 2.3; // width over height
    static constexpr int maxContentWidth = 900;

    explicit MonitorHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~MonitorHomePage() override;

    // fullName, else name, else "المتابعة".
    static QString displayNameOf(const QVariantMap &profile);
    // monitorInvestorName, else "المستثمر".
    static QString investorNameOf(const QVariantMap &profile);
    // Who the header says is followed: monitorInvestorName when it is not blank; for an account
    // without one (a supervisor of schools linked directly has it empty) the shown schools'
    // names, else "المستثمر".
    static QString followedNameOf(const QVariantMap &profile, const QStringList &shownSchoolNames);
    // The header's line: "متابعة: ", the followed name and " • قراءة ومتابعة فقط".
    QString headerDescription() const;
    // The trimmed monitorInvestorId, or the trimmed parentInvestorId when that one is empty.
    static QString investorKeyOf(const QVariantMap &profile);
    // The same ids, whatever their order.
    static bool sameSchoolIds(QStringList a, QStringList b);
    // The merge that brings the supervisor's own list to the investor's; none when there is nothing
    // to write (the investor has no schools, or the lists hold the same ids).
    static std::optional<QVariantMap> scopeMergeFor(const QVariantMap &profile, const QVariantMap &investor);
    // The schools of the scope, by name in code-unit order.
    static QList<QVariantMap> shownSchoolsOf(const QList<QVariantMap> &schools, const QStringList &scope);

    const QVariantMap &profile() const { return m_profile; }
    QString investorKey() const { return m_investorKey; }
    QString displayName() const { return displayNameOf(m_profile); }
    State state() const { return m_state; }
    // The ids the shown schools are taken from.
    QStringList scope() const { return m_scope; }
    // The ids of the shown schools in their order: what every tile passes on.
    QStringList shownSchoolIds() const;
    // True once the synchronisation has ended, whatever its outcome.
    bool isScopeSettled() const { return m_scopeSettled; }
    // True once the scope is settled and the school list subscribed for it has come (or failed).
    bool isSettled() const { return m_scopeSettled && m_streamAnswered; }
    // The ten tiles in their order.
    QList<_MonitorActionCard *> tiles() const { return m_tiles; }
    MonitorGradeChangesBadge *gradeChangesBadge() const;

    // Reads the investor's record and brings the supervisor's own users document to its school
    // list; the investor's snapshot, none without an investor key. A failed read throws; a failed
    // write is ignored.
    QCoro::Task<std::optional<DocumentSnapshot>> _loadInvestorAndSyncScope();
    void _showAccountSwitcher();

Q_SIGNALS:
    // The synchronisation has ended and its scope is applied.
    void scopeSettled();
    // A list or an error of the schools stream has been applied.
    void schoolsApplied();

private:
    QWidget *buildBody();
    QWidget *buildContent();
    void addTiles();
    void watchSchools();
    QCoro::Task<> syncScope();
    void applySchools(const QList<QVariantMap> &documents);
    void applyError(const QString &message);
    void refresh();
    void showSchoolCards();
    void watchGradeChanges();
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QString m_investorKey;
    QStringList m_scope;
    bool m_scopeSettled = false;
    State m_state = State::Loading;
    QList<QVariantMap> m_schools;
    QList<QVariantMap> m_shown;
    QSharedPointer<NorvoCollectionStream> m_stream;
    bool m_streamAnswered = false;
    QStringList m_badgeSchoolIds;
    bool m_badgeWatched = false;
    QPointer<MonitorGradeChangesBadge> m_badge;

    DovraneHomeStates *m_states = nullptr;
    DovraneTileGrid *m_grid = nullptr;
    QList<_MonitorActionCard *> m_tiles;
    QVBoxLayout *m_schoolCards = nullptr;
    DovraneRoleHeader *m_header = nullptr;
};
