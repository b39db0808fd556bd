#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class DovraneTileGrid;
class ManagerQuickCard;
class NorvoCollectionStream;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class TransportFeatureCard;

// The home of a school manager account: the manager's schools in a header, ten action cards and
// the transport card, each opening its screen for one chosen school or for all of the manager's
// schools, the account switcher and sign-out. It follows the whole schools collection live and
// rebuilds from the latest list; it keeps no data of its own and writes nothing.
class ManagerHomePage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Empty, Schools };

    static constexpr int maxContentWidth = 1360;
    static constexpr int threeColumnsFrom = 900;
    static constexpr int fourColumnsFrom = 1180;
    static constexpr qreal cardAspect = 1.42; // width over height
    static constexpr int cardSpacing = 14;
    static constexpr int margin = 16;

    explicit ManagerHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~ManagerHomePage() override;

    // fullName, else name, else "مدير".
    static QString managerNameOf(const QVariantMap &profile);
    // The profile's schoolIds, each entry as text with empty ones dropped (not trimmed).
    static QStringList managerSchoolIdsOf(const QVariantMap &profile);
    // The signed-in e-mail when not blank, else the profile's email; trimmed and lower-cased.
    static QString managerEmailOf(const QVariantMap &profile, const QString &signedInEmail);
    // The manager's schools among the records: by id when there are school ids, otherwise by their
    // managerEmail; sorted by name in character-code order.
    static QList<QVariantMap> filterSchools(const QList<QVariantMap> &schools, const QStringList &schoolIds,
                                            const QString &managerEmail);
    static int columnsFor(int availableWidth);
    static QString descriptionFor(int schoolCount);
    // The name a screen of one school receives: the school's name, "مدرسة" without one.
    static QString screenNameOf(const QVariantMap &school);
    // The name a row of the school sheet shows: the school's name, "مدرسة بدون اسم" without one.
    static QString sheetNameOf(const QVariantMap &school);

    const QVariantMap &profile() const { return m_profile; }
    QString managerName() const { return managerNameOf(m_profile); }
    QStringList managerSchoolIds() const { return m_schoolIds; }
    QString managerEmail() const { return m_managerEmail; }
    State state() const { return m_state; }
    // The manager's schools as shown now, in the home's order.
    const QList<QVariantMap> &schools() const { return m_schools; }
    QStringList schoolIdsInOrder() const;
    // The ten cards in their order and the transport card (nullptr before the first list).
    QList<ManagerQuickCard *> cards() const { return m_cards; }
    TransportFeatureCard *transportCard() const { return m_transport; }
    int gridColumns() const;
    // The header's description as shown now.
    QString headerDescription() const { return m_headerDescription; }

    // One school for a screen of one school: the only one without asking, else the one tapped in
    // the sheet; nothing when the sheet closes without a choice or the home is gone.
    QCoro::Task<std::optional<QVariantMap>> _chooseSchool();
    QCoro::Task<> _confirmSignOut();
    void _showAccountSwitcher();

Q_SIGNALS:
    // A list or an error of the schools stream has been applied.
    void schoolsApplied();

private:
    QWidget *buildBody();
    QWidget *buildEmptyState();
    QWidget *buildErrorState();
    void addCards();
    void applySchools(const QList<QVariantMap> &documents);
    void applyError(const QString &message);
    void setHeader(int schoolCount);
    void openForChosenSchool(std::function<QWidget *(QString, QString)> page);
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QStringList m_schoolIds;
    const QString m_managerEmail;
    State m_state = State::Loading;
    QList<QVariantMap> m_schools;
    QSharedPointer<NorvoCollectionStream> m_stream;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QString m_headerDescription;
    DovraneTileGrid *m_grid = nullptr;
    QList<ManagerQuickCard *> m_cards;
    TransportFeatureCard *m_transport = nullptr;
};
