#pragma once

#include <QColor>
#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class DovraneRoleHeader;
class DovraneTileGrid;
class ExamCommitteeClampedText;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class RefundCountBadge;

// One card of the founder's home: the icon in a small square tinted with the card's colour, the
// title and the description (two lines each, cut with an ellipsis). The whole card is the tap
// target; a disabled card shows the same and takes no tap.
class _FounderActionCard : public QWidget
{
    Q_OBJECT
public:
    _FounderActionCard(QIcon icon, QColor colour, QString title, QString description, std::function<void()> action,
                       QWidget *parent = nullptr);

    QString title() const;
    QString description() const;
    void setDescription(QString description);
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QColor m_colour;
    const std::function<void()> m_action;
    bool m_pressed = false;
    ExamCommitteeClampedText *m_title = nullptr;
    ExamCommitteeClampedText *m_description = nullptr;
};

// The founder's home: read-only, the schools linked to the account, and six cards that open the
// founder's summary, the success rates, the two audits, the refunds and the day book of each
// school. Nothing here writes a record.
class FounderHomePage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Error, Schools };
    // The cards in their order.
    enum Card { FinancialSummaryCard, SuccessRatesCard, GradeChangesCard, DeletedPaymentsCard, RefundsCard, DayBookCard };

    explicit FounderHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~FounderHomePage() override;

    // uid, else _documentId, as trimmed text; "" when neither is there.
    static QString founderKey(const QVariantMap &profile);
    // schoolIds when it is a list: its items as trimmed texts, blanks dropped.
    static QStringList founderSchoolIds(const QVariantMap &profile);
    // The documents whose id is one of the ids, by name (else schoolName) in code-unit order.
    static QList<QVariantMap> founderSchoolsOf(const QList<QVariantMap> &documents, const QStringList &ids);
    // name, else schoolName, else "مدرسة".
    static QString shownName(const QVariantMap &school);
    // The refunds card's description.
    static QString refundsLine(int count, double total);

    const QVariantMap &profile() const { return m_profile; }
    State state() const { return m_state; }
    const QList<QVariantMap> &schools() const { return m_schools; }
    QList<_FounderActionCard *> cards() const { return m_cards; }
    _FounderActionCard *card(Card which) const { return m_cards.value(which); }
    DovraneRoleHeader *header() const;

    // Opens the switcher of the device's saved accounts, of every role; completes when it closes.
    QCoro::Task<> _showAccountSwitcher();

Q_SIGNALS:
    // The schools, or the failure to read them, are shown.
    void schoolsApplied();

private:
    QWidget *buildBody();
    QWidget *buildContent();
    QCoro::Task<> _loadSchools();
    void showSchools();
    void showHeader();
    void addCards();
    void enableCards();
    void watchRefunds();
    void open(QWidget *page);

    const QVariantMap m_profile;
    const QString m_key;
    const QStringList m_ids;
    State m_state = State::Loading;
    QList<QVariantMap> m_schools;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_schoolCards = nullptr;
    QPointer<DovraneRoleHeader> m_header;
    DovraneTileGrid *m_grid = nullptr;
    QList<_FounderActionCard *> m_cards;
    RefundCountBadge *m_refunds = nullptr;
};

// The founder's schools, each leading into its day book, read-only.
class FounderAccountingSchoolsPage : public QWidget
{
    Q_OBJECT
public:
    FounderAccountingSchoolsPage(QList<QVariantMap> schools, QString founderKey, QWidget *parent = nullptr);

    const QList<QVariantMap> &schools() const { return m_schools; }

private:
    void openDayBook(const QString &schoolId);

    const QList<QVariantMap> m_schools;
    const QString m_key;
};
