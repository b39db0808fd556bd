#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The accounting operations of one day, each list newest first; every record is its document's
// data with _documentId. The totals are worked out afresh at every call.
struct _DailySummaryData
{
    QList<QVariantMap> students;
    QList<QVariantMap> payments;
    QList<QVariantMap> deletedPayments;
    QList<QVariantMap> refunds;
    QList<QVariantMap> deliveries;

    double paymentTotal() const;
    double deletedTotal() const;
    double refundTotal() const;
    // originalBenefitAmount where the refund has that key, else benefitAmount.
    double benefitTotal() const;
    double deliveredTotal() const;
    // Payments less deleted payments less refunds; benefit and deliveries stay out.
    double netTotal() const;
    bool isEmpty() const;
};

// One total of the day: its icon, label and value, centred in a 160-pixel tile.
class _SummaryBox : public QWidget
{
    Q_OBJECT
public:
    _SummaryBox(QString label, QString value, const QIcon &icon, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }

private:
    const QString m_label;
    const QString m_value;
};

// The card telling what the day's report holds, or that the day has nothing.
class _OperationsPreview : public QWidget
{
    Q_OBJECT
public:
    _OperationsPreview(const _DailySummaryData &data, const std::function<QString(double)> &money,
                       QWidget *parent = nullptr);

    // The card's texts, top to bottom.
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// Every accounting operation of one calendar day at the schools of an accounts department: the
// students it registered, the payments, deleted payments, refunds with their benefit and the
// hand-overs to the institution, their six totals on screen and the day's report as a PDF. It
// only reads.
class DovraneDailySummaryPage : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kAllSchools = QStringLiteral("__all__");

    // The schools are documents (_documentId and data); the active school is preselected when it
    // is one of them.
    DovraneDailySummaryPage(QList<QVariantMap> schools, QString activeSchoolId, QWidget *parent = nullptr);
    ~DovraneDailySummaryPage() override;

    const QList<QVariantMap> &schools() const { return m_schools; }
    const QString &activeSchoolId() const { return m_activeSchoolId; }
    const QDateTime &selectedDay() const { return m_selectedDay; }
    const QString &selectedSchool() const { return m_selectedSchool; }
    bool isLoading() const { return m_loading; }
    // The last load's figures; nothing while loading or after a failure.
    const std::optional<_DailySummaryData> &data() const { return m_data; }
    // The last load's failure; empty when it succeeded.
    const QString &loadError() const { return m_loadError; }
    bool isBusy() const { return m_busy; }

    // A stored time as a date-time: a stored time value or a date-time as it is; a number as epoch
    // milliseconds above 1e12, epoch seconds above 1e9; anything else as ISO-8601 text. Nothing when
    // it names no time. Throws NorvoError for a number beyond the range of a date-time.
    static std::optional<QDateTime> _date(const QVariant &value);
    // "HH:mm" of the stored time in local time; "-" without one.
    static QString _time(const QVariant &value);
    // Whole number (halves away from zero) with "," between groups of three, no unit.
    static QString _money(double amount);
    static QString _money(const QVariant &value);
    static double _benefit(const QVariantMap &refund);

    // The stored time falls on the selected day in local time.
    bool _sameDay(const QVariant &value) const;
    // The record's trimmed schoolId is one of the given schools, and the chosen one unless all are.
    bool _schoolAllowed(const QVariantMap &record) const;
    QString _schoolLabel() const;

    // Reads the five collections together and keeps the records of the selected day and school.
    QCoro::Task<_DailySummaryData> _load();
    // A new load in place of the pending one.
    void _reload();
    QCoro::Task<> _pickDay();
    QCoro::Task<> _openPdf(_DailySummaryData data);
    // The day's one-page report (flowing over more pages as it needs). Throws NorvoPdfError.
    QByteArray _buildPdf(const _DailySummaryData &data) const;

    // "Daily_Accounting_Summary_<yyyy-MM-dd>.pdf".
    QString pdfFileName() const;

Q_SIGNALS:
    // A load ended, with data or with its error card.
    void loadFinished();
    // A report request ended, whatever its outcome.
    void pdfFinished();

private:
    struct Scope;
    Scope scope() const;
    QCoro::Task<> runLoad(quint64 serial);
    void buildUi();
    void redraw();
    QWidget *buildFigures(const _DailySummaryData &data);

    const QList<QVariantMap> m_schools;
    const QString m_activeSchoolId;
    QDateTime m_selectedDay;
    QString m_selectedSchool = kAllSchools;
    quint64 m_serial = 0;
    bool m_loading = false;
    std::optional<_DailySummaryData> m_data;
    QString m_loadError;
    bool m_busy = false;

    QPushButton *m_dayButton = nullptr;
    QComboBox *m_schoolPicker = nullptr;
    QVBoxLayout *m_body = nullptr;
};
