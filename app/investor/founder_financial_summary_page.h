#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "investor/financial_summary_page.h"

// The founder's read-only view of the tuition of its schools: the net fees, what was received and
// what is still owed, by the fee rules, how many students paid in full and how many are waiting,
// and one line per school opening its accounts folder read-only. It reads only the student records
// (their tuition and school fields), no payments; it writes nothing and loads afresh on every build.
class FounderFinancialSummaryPage : public FinancialSummaryPage
{
    Q_OBJECT
public:
    explicit FounderFinancialSummaryPage(QList<QVariantMap> schools, QWidget *parent = nullptr);

    // Every student record read once and tested against every school.
    static QCoro::Task<QVariantMap> _loadSummary(QList<QVariantMap> schools);
    static QVariantMap summaryOf(const QList<QVariantMap> &schools, const QList<QVariantMap> &students);
    // By id (the id fields, the id lists, the map school's id), else by the map school's name or the
    // student's school name fields, against the shown name.
    static bool _belongsToSchool(const QVariantMap &student, const QString &schoolId, const QString &schoolName);
    static bool _sameSchoolName(const QString &a, const QString &b);
    static QString _canonicalSchoolName(const QString &name);
    // A number as it is, else its text as a decimal number (commas not removed), else 0.
    static double _amount(const QVariant &value);
    static QString _money(const QVariant &value);
    // name, else schoolName, else "مدرسة".
    static QString shownName(const QVariantMap &school);

private:
    QCoro::Task<Fetched> fetch(QList<QVariantMap> schools) override;
    std::function<void()> opener(const QVariantMap &school) override;
};
