#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class DovraneBusyRing;
class NorvoCollectionStream;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

// The register of the refunds of tuition payments of a set of schools: the refunds of a period
// (today, this calendar year, or a span of days and times) live from the whole refund collection,
// their number and totals, the list and each refund as PDF documents, and, where the opener allows
// it, the clearing of a refund's benefit.
class RefundRegistryPage : public QWidget
{
    Q_OBJECT
public:
    enum class Period { Today, Year, Custom };

    static inline const QString kCollection = QStringLiteral("tuition_payment_refunds");
    static inline const QString kUnit = QStringLiteral(" د.ع");

    RefundRegistryPage(QStringList schoolIds, QString title, bool canClearBenefit, QWidget *parent = nullptr);
    ~RefundRegistryPage() override;

    // A stored amount read leniently (a number, else its text as a decimal number, else 0).
    static double refundAmount(const QVariant &value);
    // The amount rounded to whole dinars with "," between groups of three, no unit.
    static QString refundMoney(const QVariant &value);
    // refundedAt, else createdAt: a stored time, or ISO-8601 text; anything else 1 January 1970
    // 00:00 local.
    static QDateTime refundDate(const QVariantMap &refund);
    // "yyyy/MM/dd - HH:mm" in local time.
    static QString dateTimeText(const QDateTime &time);
    // "Refund_" and the receipt number (the clock's epoch milliseconds without one), ".pdf".
    static QString singleFileName(const QVariantMap &refund);
    // Whether the menu offers the clearing: allowed here, not cleared, a benefit above 0.
    static bool hasOpenBenefit(const QVariantMap &refund);

    Period period() const { return m_period; }
    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    bool canClearBenefit() const { return m_canClearBenefit; }
    const QStringList &schoolIds() const { return m_schoolIds; }
    const QString &title() const { return m_title; }
    // The refund date lies within the period, both bounds included.
    bool inRange(const QVariantMap &refund) const;
    // The refunds of the schools and the period, newest first (each with its _documentId).
    const QList<QVariantMap> &listed() const { return m_listed; }
    double refundedTotal() const { return m_refundedTotal; }
    double openBenefitTotal() const { return m_openBenefitTotal; }
    // "Refunds_<start yyyy-MM-dd>_<end yyyy-MM-dd>.pdf".
    QString rangeFileName() const;

    void setToday();
    void setYear();
    // The three pickers: the days, the start time, the end time; any cancel changes nothing.
    QCoro::Task<> pickCustom();
    // A custom period; refused with the bar when the end comes before the start (false).
    bool setCustom(const QDateTime &start, const QDateTime &end);

    // Asks, then moves the refund's benefit into its refunded amount and recomputes the student.
    QCoro::Task<> clearBenefit(QVariantMap refund);

    QCoro::Task<> previewSingle(QVariantMap refund);
    QCoro::Task<> downloadSingle(QVariantMap refund);
    QCoro::Task<> printSingle(QVariantMap refund);
    QCoro::Task<> previewTable();
    QCoro::Task<> downloadTable();
    QCoro::Task<> printTable();

Q_SIGNALS:
    // The list and the totals were shown afresh (data came, the period changed, an error came).
    void refreshed();
    // A clearing flow ended, whatever its outcome (tests wait on it).
    void clearingFinished();

private:
    using Builder = std::function<QByteArray()>;

    void buildUi();
    void subscribe();
    void refresh();
    void fillTable();
    QToolButton *actionsButton(const QVariantMap &refund);
    QCoro::Task<> previewBytes(Builder builder, QString title);
    QCoro::Task<> downloadBytes(Builder builder, QString fileName);
    QCoro::Task<> printBytes(Builder builder, QString fileName);
    QCoro::Task<> runClearing(QVariantMap refund);

    const QStringList m_schoolIds;
    const QString m_title;
    const bool m_canClearBenefit;
    Period m_period = Period::Today;
    QDateTime m_start;
    QDateTime m_end;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_all;
    bool m_ready = false;
    QString m_error;
    QList<QVariantMap> m_listed;
    double m_refundedTotal = 0;
    double m_openBenefitTotal = 0;

    DovraneBusyRing *m_busy = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_today = nullptr;
    QPushButton *m_year = nullptr;
    QPushButton *m_custom = nullptr;
    QLabel *m_range = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_benefit = nullptr;
    QList<QPushButton *> m_listButtons;
    QWidget *m_empty = nullptr;
    QTableWidget *m_table = nullptr;
};
