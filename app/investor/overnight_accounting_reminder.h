#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

// The first element of the accounts department's home: once per home, shortly after the home shows
// its schools, it works out each past day's money collected by the signed-in accountant and not yet
// handed over, and asks about the latest such day; a yes records the hand-over for that day. It
// draws nothing: what the user sees is its dialog and its bar.
class _OvernightAccountingReminder : public QWidget
{
    Q_OBJECT
public:
    // How the check ended.
    enum class Outcome {
        NotRun,     // not yet checked
        Skipped,    // no schools, no signed-in user, or already checked
        NothingDue, // no past day is left to hand over
        Declined,   // asked, and the money was not handed over
        Delivered,  // asked, and the hand-over was recorded
        Failed,     // a read or the write failed (diagnostics only)
    };

    // A day is offered when more than this is left of it.
    static constexpr double threshold = 0.5;
    static constexpr int barMs = 4000;

    // What one check counts: the accountant's own records and those of the scoped schools.
    struct Scope
    {
        QString accountantId;
        QStringList schoolIds;
        QStringList schoolNames; // the name of each scoped school (empty when unknown)
    };

    explicit _OvernightAccountingReminder(QWidget *parent = nullptr);
    ~_OvernightAccountingReminder() override;

    // The home's school list, its active accounting school and its user key, at every rebuild. The
    // first call starts the one check (on the next turn of the event loop); later calls only change
    // what a check still to come sees.
    void setArguments(QList<QVariantMap> schools, QString activeSchoolId, QString investorKey);

    const QList<QVariantMap> &schools() const { return m_schools; }
    const QString &activeSchoolId() const { return m_activeSchoolId; }
    const QString &investorKey() const { return m_investorKey; }
    bool checked() const { return m_checked; }
    Outcome outcome() const { return m_outcome; }
    // How many times the check was started (a started check that finds itself done returns at once).
    int checksStarted() const { return m_checksStarted; }

    // The money left to hand over by day key ("yyyy-MM-dd"): in-scope payments made before midnight
    // add, their deletions subtract (each on its own day), delivered hand-overs subtract.
    static QMap<QString, double> balances(const Scope &scope, const QList<QVariantMap> &payments,
                                          const QList<QVariantMap> &deletions, const QList<QVariantMap> &closings,
                                          const QDateTime &midnight);
    // The days whose balance is above the threshold, latest first.
    static QStringList dueDays(const QMap<QString, double> &balances);

Q_SIGNALS:
    // The check has ended, whatever the outcome.
    void checkEnded();

private:
    QCoro::Task<> check();
    void end(Outcome outcome);

    QList<QVariantMap> m_schools;
    QString m_activeSchoolId;
    QString m_investorKey;
    bool m_scheduled = false;
    bool m_checked = false;
    int m_checksStarted = 0;
    Outcome m_outcome = Outcome::NotRun;
};
