#pragma once

#include "widgets/pro_card.h"

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class DovraneBusyRing;
class QComboBox;
class QPushButton;
class QVBoxLayout;

// The supervisor's read-only look at the plans teachers send in the schools of its scope: the daily
// plans (printable here), the monthly and the annual plans (printed through the committee's plan
// PDF selection). Nothing is edited or approved.
class MonitorPlansPage : public QWidget
{
    Q_OBJECT
public:
    // The school ids of the supervisor's scope.
    explicit MonitorPlansPage(QStringList schoolIds, QWidget *parent = nullptr);

    const QStringList &schoolIds() const { return m_scope; }

private:
    const QStringList m_scope;
};

// The screens and rules behind the menu. Named rather than anonymous: the app is compiled in unity
// batches.
namespace MonitorPlansParts {

// The trimmed, non-blank ids, each once: a blank id would let in the rows without a school.
QStringList scopeOf(const QStringList &schoolIds);
// Whether the row's schoolId, as text (empty when missing), is one of the scope's ids.
bool inScope(const QVariantMap &row, const QStringList &scope);
// teacherName ("مدرس" when missing), " • ", subjectName ("مادة" when missing).
QString planTitle(const QVariantMap &row);
// The local calendar day of a stored date as day/month/year, "-" when it cannot be read.
QString shownDate(const QVariant &stored);

// The monthly or annual plans of the scope, newest updatedAt (else createdAt) first.
QList<QVariantMap> storedPlans(const QList<QVariantMap> &rows, const QStringList &scope);
// The daily plan rows of the scope (and of the chosen school when one is given), newest planDate
// (else createdAt) first.
QList<QVariantMap> dailyPlans(const QList<QVariantMap> &rows, const QStringList &scope, const QString &schoolId);

// The subtitle of a monthly or annual plan's card: school, grade, section.
QString storedSubtitle(const QVariantMap &row);
// The subtitle of a daily plan's card: the day ("-" when unreadable), school, grade, section.
QString dailySubtitle(const QVariantMap &row);

// One line of an opened card: its label above its value.
struct DetailLine
{
    QString label;
    QString value;
    friend bool operator==(const DetailLine &, const DetailLine &) = default;
};
QList<DetailLine> storedDetails(const QVariantMap &row, bool monthly);
QList<DetailLine> dailyDetails(const QVariantMap &row);

// A card of the menu: the icon, title and subtitle, running its action on a tap.
class _PlanCard : public ProCard
{
public:
    _PlanCard(QIcon icon, QString title, QString subtitle, std::function<void()> action, QWidget *parent = nullptr);
};

// The monthly (or annual) plans of the scope, read once when the screen is built.
class _MonitorStoredPlansPage : public QWidget
{
    Q_OBJECT
public:
    _MonitorStoredPlansPage(QStringList schoolIds, bool monthly, QWidget *parent = nullptr);

    bool isMonthly() const { return m_monthly; }
    // "الخطة الشهرية" or "الخطة السنوية".
    QString title() const;

Q_SIGNALS:
    // The plans were read and shown.
    void loaded();

private:
    QCoro::Task<> load();
    void openPdfSelection();

    const QStringList m_scope;
    const bool m_monthly;
    DovraneBusyRing *m_busy = nullptr;
    QVBoxLayout *m_cards = nullptr;
};

// The daily plans of the scope with a school chooser and their printing; every choice reads again.
class _MonitorDailyPlansPage : public QWidget
{
    Q_OBJECT
public:
    explicit _MonitorDailyPlansPage(QStringList schoolIds, QWidget *parent = nullptr);

    // None until the user chooses; empty for "كل المدارس".
    const std::optional<QString> &chosenSchoolId() const { return m_schoolId; }
    // The rows listed, in order.
    const QList<QVariantMap> &rows() const { return m_rows; }

Q_SIGNALS:
    // The schools and the plans were read and shown.
    void loaded();

private:
    void choose(const QString &schoolId);
    QCoro::Task<> load();
    void showRows(const QList<QVariantMap> &schools);
    QCoro::Task<> print();

    const QStringList m_scope;
    std::optional<QString> m_schoolId;
    QList<QVariantMap> m_rows;
    int m_generation = 0;
    bool m_printing = false;
    DovraneBusyRing *m_busy = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
};

} // namespace MonitorPlansParts
