#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The student's tuition account as the accounts department keeps it: fee, paid and remaining by
// the fee rules, the latest payment reminder while money is owed, the school's due dates and the
// history of payments with the deleted ones. Reads only; the refresh action reads everything again.
class StudentPaymentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    explicit StudentPaymentsPage(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentPaymentsPage() override;

    QVariantMap profile() const { return m_profile; }
    // studentId, else linkedStudentId, else id: the first that is not blank, trimmed.
    QString studentId() const { return m_studentId; }

    // A stored time: a date-time as it is; epoch milliseconds (above 10^12) or seconds (above 10^9)
    // and {seconds, nanoseconds} maps in local time; an ISO-8601 text; 1 January 1970 00:00 local
    // for anything else (other numbers included).
    static QDateTime _parseDateValue(const QVariant &value);
    // originalPaymentDate, else paymentDate, else createdAt of a timeline entry.
    static QDateTime _paymentDate(const QVariantMap &entry);
    // The fee rules' lenient amount (0 for anything unreadable or not finite).
    static double _amount(const QVariant &value);
    // Whole dinars grouped by three with ","; no currency.
    static QString _money(const QVariant &value);
    // "yyyy/MM/dd" of the date as given.
    static QString _dateText(const QDateTime &date);
    // Negative when a comes before b: newest payment date first, then newest createdAt.
    static int _comparePaymentsNewestFirst(const QVariantMap &a, const QVariantMap &b);

    // The student's record, or nothing when it has none.
    static QCoro::Task<std::optional<QVariantMap>> _loadStudent(QString studentId);
    // The payments (_isDeletedPayment false) then the deletions (true), unsorted.
    static QCoro::Task<QList<QVariantMap>> _loadPayments(QString studentId);
    // The newest payment reminder unless a payment was recorded after it.
    static QCoro::Task<std::optional<QVariantMap>> _loadLatestPaymentReminder(QString studentId);
    // The school's due dates after 1970, ascending.
    static QCoro::Task<QList<QDateTime>> _loadSchedule(QString schoolId);

    // Starts the three loads again; whatever an older load still brings is dropped.
    void _refreshPayments();

Q_SIGNALS:
    // The student, timeline and reminder loads of the latest refresh have all ended (and the due
    // dates, when the student record was read).
    void loadsFinished();

private:
    enum class LoadState { Pending, Done, Failed };

    QCoro::Task<> runStudentLoad(int generation);
    QCoro::Task<> runPaymentsLoad(int generation);
    QCoro::Task<> runReminderLoad(int generation);
    QCoro::Task<> runScheduleLoad(int generation, QString schoolId);

    void showBody();
    void buildAccountCard();
    void buildReminder();
    void buildSchedule();
    void buildTimeline();
    void checkFinished();

    const QVariantMap m_profile;
    const QString m_studentId;
    int m_generation = 0;

    LoadState m_studentState = LoadState::Pending;
    QVariantMap m_student;
    QString m_studentError;
    LoadState m_paymentsState = LoadState::Pending;
    QList<QVariantMap> m_payments;
    QString m_paymentsError;
    LoadState m_reminderState = LoadState::Pending;
    std::optional<QVariantMap> m_reminder;
    LoadState m_scheduleState = LoadState::Pending;
    QList<QDateTime> m_dueDates;

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_failure = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_accountHost = nullptr;
    QVBoxLayout *m_reminderHost = nullptr;
    QVBoxLayout *m_scheduleHost = nullptr;
    QVBoxLayout *m_timelineHost = nullptr;
};
