#pragma once

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "investor/financial_summary_page.h"

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// One line of a summary's header card: the label at the start, the amount text at the end.
class _FinancialLine : public QWidget
{
    Q_OBJECT
public:
    _FinancialLine(QString label, QString valueText, QWidget *parent = nullptr);

    QString label() const;
    QString valueText() const;

private:
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

// A tile of a summary: an icon in the tile's colour, a count in large bold figures and its label.
class _FinancialStatusCard : public QWidget
{
    Q_OBJECT
public:
    _FinancialStatusCard(QIcon icon, QString label, QString valueText, QColor colour, QWidget *parent = nullptr);

    QString label() const;
    QString valueText() const;
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QColor m_colour;
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

// What the two financial summaries show once their figures are in: the header card of totals, the
// completed and waiting tiles, and one card per school. Both screens lay their figures out alike.
class FinancialSummaryBoard
{
public:
    // A student's part in a school's figures.
    struct Share
    {
        double fee = 0;
        double paid = 0;
        double remaining = 0;
        bool completed = false;
    };
    // The schools' figures in their order, as `fill` shows them: each school's id, name, number of
    // students, fees, paid and remaining, the same totals over all schools and how many students
    // completed or wait. share gives a student's part in a school, none when the student is not the
    // school's. A remaining figure adds up what each student still owes, as the fee rules' totals do.
    using ShareOf = std::function<std::optional<Share>(const QVariantMap &student, const QVariantMap &school,
                                                       const QString &schoolId, const QString &schoolName)>;
    static QVariantMap summarise(const QList<QVariantMap> &schools, const QList<QVariantMap> &students,
                                 const std::function<QString(const QVariantMap &school)> &schoolName,
                                 const ShareOf &share);
    // Fills list with the summary's pieces, named after `name` (`name`Fees, `name`Completed,
    // `name`School_<id>...). opener gives the tap of a school's card; an empty one leaves it inert.
    static void fill(QVBoxLayout *list, const QVariantMap &summary, const QString &name,
                     const std::function<std::function<void()>(const QVariantMap &school)> &opener);
    // "الطلاب: n", a line break, "المستلم: x — المتبقي: y" (no currency word).
    static QString schoolLine(const QVariantMap &school);

private:
    FinancialSummaryBoard() = delete;
};

// The accounts department's money at a glance: the tuition due, received and still owed over its
// schools, how many students paid in full and how many not, and the same per school, each school
// leading to its students' tuition figures. It reads student records and payments and writes
// nothing; every build loads afresh.
class InvestorFinancialSummaryPage : public FinancialSummaryPage
{
    Q_OBJECT
public:
    // One student's figures for a school.
    struct StudentFigures
    {
        double fee = 0;
        double paid = 0;
        double remaining = 0;
        bool completed() const { return fee > 0 && remaining <= 0; }
    };

    // The figures of a load and whether the payments could be read.
    struct Loaded
    {
        QVariantMap summary;
        QString paymentsError; // empty when the payments were read
    };

    static const QStringList feeFields;
    static const QStringList paidFields;
    static const QStringList remainingFields;
    static const QStringList paymentAmountFields;

    explicit InvestorFinancialSummaryPage(QList<QVariantMap> schools, QWidget *parent = nullptr);

    // Reads every student record once and the payments and refunds once, grouped by student, and
    // works out the figures of each school in the given order. A failed read of the payments or the
    // refunds leaves every student without payments (their stored paid amounts stand) and is
    // reported beside the figures.
    static QCoro::Task<Loaded> _loadSummary(QList<QVariantMap> schools);
    // The summary from records already read: the payments net of refunds under each student id.
    static QVariantMap summaryOf(const QList<QVariantMap> &schools, const QList<QVariantMap> &students,
                                 const QHash<QString, double> &paymentSums);
    // Each payment's amount (the first non-zero of the amount fields) added under its studentId,
    // less each refund's amount; never below 0 for a student.
    static QHash<QString, double> paymentSumsByStudent(const QList<QVariantMap> &payments,
                                                       const QList<QVariantMap> &refunds = {});
    // A record that holds tuitionFee follows the fee rules alone (its stored paid total already has
    // its refunds out); an older record without it is read from its other fields, its paid amount
    // the larger of the stored one and its payments net of refunds.
    static StudentFigures _studentFigures(const QVariantMap &student, double paymentsSum);

    // The first present field whose lenient amount is not 0, else 0.
    static double firstNonZero(const QVariantMap &record, const QStringList &fields);
    static bool _studentBelongsToSchool(const QVariantMap &student, const QVariantMap &school);
    static QString _schoolNameFromStudent(const QVariantMap &student);
    // name, else schoolName, else title: the school's name for matching.
    static QString matchName(const QVariantMap &school);
    static bool _sameSchoolName(const QString &a, const QString &b);
    static QString _canonicalSchoolName(const QString &name);
    // The amount as shown: whole (halves away from zero), "," between thousands.
    static QString _money(const QVariant &value);

    // The students' tuition view of a school, in summary mode.
    static QWidget *schoolStudentsPage(const QString &schoolId, const QString &schoolName);

private:
    QCoro::Task<Fetched> fetch(QList<QVariantMap> schools) override;
    std::function<void()> opener(const QVariantMap &school) override;
};
