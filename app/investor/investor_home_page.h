#pragma once

#include "widgets/dovrane_home_action_tile.h"
#include "widgets/dovrane_role_header.h"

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

class DovraneHomeStates;
class DovraneTileGrid;
class NorvoCollectionStream;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class RefundCountBadge;
class _OvernightAccountingReminder;

// One tile of the accounts department's home: a rounded white-to-accent card with a faint accent
// border, the icon in a round accent badge, a short accent bar, the title (bold, two lines) and the
// subtitle (small grey, two lines) when it is not blank. A tap anywhere runs its action; without
// one the tile takes no taps. It fades in while rising into place when first shown.
class _InvestorActionCard : public DovraneHomeActionTile
{
    Q_OBJECT
public:
    static constexpr int entranceMs = 420;
    static constexpr qreal entranceRise = 10;
    static constexpr qreal cornerRadius = 26;
    static constexpr qreal inset = 16;

    _InvestorActionCard(QIcon icon, QColor colour, QString title, QString subtitle, std::function<void()> action,
                        QWidget *parent = nullptr);
    ~_InvestorActionCard() override;

    QColor colour() const { return accent(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The home of an accounts department (an investor account that is no founder): its schools from the
// live schools list, limited to the profile's schoolIds and sorted by name, the greeting header and
// ten tiles that open the department's screens with that list. It keeps nothing of its own: every
// list rebuilds the header and the tiles' actions.
class InvestorHomePage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Schools };
    // The tiles in their order.
    enum Card {
        SchoolsCard,
        FinancialSummaryCard,
        AccountsCard,
        RefundsCard,
        TransportFeesCard,
        SettingsCard,
        DailyAccountantCard,
        DailySummaryCard,
        AboutCard,
        StudentsStatsCard,
    };

    static constexpr int maxContentWidth = 1360;
    static constexpr int sidePadding = 28;
    static constexpr int endPadding = 16;
    static constexpr int tileSpacing = 14;
    static constexpr qreal tileAspect = 1.42; // width over height

    explicit InvestorHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~InvestorHomePage() override;

    // 5 columns from 1180 logical pixels, 4 from 900, else 3.
    static int columnsFor(int width);
    // The documents whose id is one of the ids, by the text of their name in code-unit order.
    static QList<QVariantMap> schoolListOf(const QList<QVariantMap> &documents, const QStringList &schoolIds);
    // The header's line under the role title: "مدرسة الدوفران" for one school, else the count.
    static QString schoolsLine(int schoolCount);
    // The refunds tile's subtitle for a refund count.
    static QString refundsLine(int refundCount);

    const QVariantMap &profile() const { return m_profile; }
    QString displayName() const;
    QString investorKey() const;
    QStringList schoolIds() const;
    QString activeAccountingSchoolId() const;

    State state() const { return m_state; }
    // The school list shown now, as every screen the home opens receives it.
    const QList<QVariantMap> &schools() const { return m_schools; }
    QStringList shownSchoolIds() const;
    QList<_InvestorActionCard *> cards() const { return m_cards; }
    _InvestorActionCard *card(Card which) const { return m_cards.value(which); }
    DovraneRoleHeader *header() const { return m_header; }
    DovraneTileGrid *grid() const { return m_grid; }
    // The first element of the list: the overnight reminder, kept across rebuilds.
    _OvernightAccountingReminder *reminder() const;

    // The refunds tile shows the number of refunds of the listed schools; the refund counter of the
    // accounting screens calls this with each new number.
    void setRefundCount(int count);
    int refundCount() const { return m_refundCount; }

    // Opens the switcher of the device's accounts-department accounts; completes when it closes.
    QCoro::Task<> _showAccountSwitcher();

Q_SIGNALS:
    // A school list or an error of the schools stream has been applied.
    void schoolsApplied();

private:
    QWidget *buildBody();
    QWidget *buildContent();
    void addCards();
    void watchSchools();
    void applySchools(const QList<QVariantMap> &documents);
    void applyError(const QString &message);
    void refresh();
    void showHeader();
    // A fresh reminder at the top of the list, which checks once more.
    void placeReminder();
    // Starts counting the refunds of the listed schools, once for each new set of ids.
    void watchRefunds(const QStringList &schoolIds);
    void open(QWidget *page);
    void openSwitcher();

    const QVariantMap m_profile;
    State m_state = State::Loading;
    QList<QVariantMap> m_documents;
    QList<QVariantMap> m_schools;
    QSharedPointer<NorvoCollectionStream> m_stream;
    int m_refundCount = 0;
    bool m_refundsWatched = false;
    QStringList m_refundSchoolIds;
    QPointer<RefundCountBadge> m_refundBadge;

    DovraneHomeStates *m_states = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<DovraneRoleHeader> m_header;
    QPointer<_OvernightAccountingReminder> m_reminder;
    DovraneTileGrid *m_grid = nullptr;
    QList<_InvestorActionCard *> m_cards;
};
