#pragma once

#include "investor/investor_teacher_subjects.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The marks of one period of a teacher-subject row: how many were counted and how many of them
// reached 50.
struct InvestorPeriodRate
{
    QString key;   // f1Month1 ... finalExam
    QString label; // "الفصل الأول - الشهر الأول" ...
    int total = 0;
    int passed = 0;

    // "-" when nothing was counted, else the rounded share followed by "%".
    QString shown() const;
};

// What one opening reads: the rows, then every marks record.
struct InvestorSuccessRatesData
{
    QList<InvestorTeacherSubject> rows;
    QList<QVariantMap> marks;
};

// "نسبة النجاح" of the given schools: per teacher and subject, the share of marks of 50 or more in
// each of the six mark periods. A row's marks are those of the sections its entries name, whatever
// their subject. Read-only; loads when built; a failed load shows its error with a retry.
class InvestorSuccessRatesPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit InvestorSuccessRatesPage(QStringList schoolIds, QWidget *parent = nullptr);

    // The rows first, then all marks records; fails when either read fails.
    static QCoro::Task<InvestorSuccessRatesData> _load(QStringList schoolIds);
    // The six periods of the row, in display order. A mark counts when the record's marks field is a
    // map whose value under the period is a number, or a text that reads as one; a blank or
    // non-numeric value is left out of both counts.
    static QList<InvestorPeriodRate> periodRates(const InvestorTeacherSubject &row, const QList<QVariantMap> &marks);

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool isLoading() const { return m_loading; }
    const QList<InvestorTeacherSubject> &rows() const { return m_data.rows; }

Q_SIGNALS:
    void loadFinished(bool ok);

private:
    QCoro::Task<> load();
    void showRows();

    const QStringList m_schoolIds;
    bool m_loading = false;
    InvestorSuccessRatesData m_data;
    InvestorTeacherStats::StatsBody m_body;
};
