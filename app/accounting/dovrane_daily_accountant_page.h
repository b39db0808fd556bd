#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class NorvoPdfPagesView;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// One figure of the day book: a title over its value, with an optional second title and value
// below (the refund tile's benefit); with a tap action the whole tile takes taps.
class _DailyBox : public QWidget
{
    Q_OBJECT
public:
    _DailyBox(QString title, QString value, QColor colour, QString secondTitle = {}, QString secondValue = {},
              std::function<void()> onTap = {}, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &value() const { return m_value; }
    const QString &secondTitle() const { return m_secondTitle; }
    const QString &secondValue() const { return m_secondValue; }
    bool isTappable() const { return bool(m_onTap); }

private:
    const QString m_title;
    const QString m_value;
    const QString m_secondTitle;
    const QString m_secondValue;
    const std::function<void()> m_onTap;
};

// The accountant's day book of one school: what was collected on the chosen day in cash and by
// card, refunded to students, handed over to the institution and still left to hand over; one
// button records a hand-over, the day is previewed or printed as a PDF, and a report covers a range
// of days. Read-only (the founder) it records nothing and clears no refund benefit.
class DovraneDailyAccountantPage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Loading, Unresolved, Failed, Shown };

    static inline const QString kUnit = QStringLiteral(" د.ع");
    static const QString unresolvedText;

    // The day's records of the scope and the figures over them.
    struct Figures
    {
        QList<QVariantMap> payments;
        QList<QVariantMap> refunds;
        QList<QVariantMap> deliveries;
        double cash = 0;
        double card = 0;
        double total = 0;
        double refunded = 0;
        double benefit = 0;
        double delivered = 0;
        double left = 0;
    };

    // schools: the account's school documents ("_documentId" and "name" are used); preferred: the
    // school to fall back on when the signed-in profile names none; investorKey: written into each
    // hand-over.
    DovraneDailyAccountantPage(QList<QVariantMap> schools, QString preferredSchoolId, QString investorKey,
                               bool readOnly, QWidget *parent = nullptr);
    ~DovraneDailyAccountantPage() override;

    // The school a profile names: schoolId, school_id, currentSchoolId; else the one entry left of
    // schoolIds, then of school_ids (trimmed, blanks and repeats dropped); else the preferred id;
    // else the only school given. Trimmed; empty when none.
    static QString resolveSchoolId(const QVariantMap &profile, const QString &preferredSchoolId,
                                   const QList<QVariantMap> &schools);
    // paymentDate (else createdAt when it is missing or null) of a payment, refundedAt (else
    // createdAt) of a refund, as stored: its day is the one the stored time carries.
    static std::optional<QDateTime> paymentTime(const QVariantMap &payment);
    static std::optional<QDateTime> refundTime(const QVariantMap &refund);
    // A hand-over that counts: delivered true and belonging to the school.
    static bool isDelivered(const QVariantMap &closing);
    // The day's records of the schools and their figures; a hand-over counts on the day its date
    // text names.
    static Figures dayFigures(const QList<QVariantMap> &payments, const QList<QVariantMap> &refunds,
                              const QList<QVariantMap> &closings, const QSet<QString> &schoolIds,
                              const QString &schoolId, const QString &schoolName, const QDate &day);
    // The payment's method line: "نقداً <cash>", " + ", "بطاقة <card>" as its parts are recorded.
    static QString methodText(const QVariantMap &payment);

    const QList<QVariantMap> &schools() const { return m_schools; }
    const QString &preferredSchoolId() const { return m_preferredSchoolId; }
    const QString &investorKey() const { return m_investorKey; }
    bool isReadOnly() const { return m_readOnly; }
    State state() const { return m_state; }
    QDate day() const { return m_day; }
    // The chosen day as "yyyy-MM-dd".
    QString dayKey() const;
    const QString &accountantName() const { return m_accountantName; }
    const QString &accountantId() const { return m_accountantId; }
    // The accountant name, "المحاسب" when there is none.
    QString shownAccountantName() const;
    bool isResolved() const { return m_resolved; }
    QString _effectiveSchoolId() const;
    QList<QVariantMap> _scopedSchools() const;
    QSet<QString> _scopedSchoolIds() const;
    QString _scopedSchoolName() const;
    const Figures &figures() const { return m_figures; }
    bool isDelivering() const { return m_delivering; }

    bool _closingBelongsToCurrentSchool(const QVariantMap &closing) const;

    // A new chosen day, read afresh.
    void setDay(const QDate &day);
    // Records one hand-over of the amount (above 0, not read-only, one at a time) and reads again.
    QCoro::Task<> _markDelivered(double amount);
    // The range picker, then the report of the chosen days.
    QCoro::Task<> _openRangeReport();
    // The report of the days first..last; a range ending before it starts is refused with a bar.
    QCoro::Task<> openRangeReportFor(QDate first, QDate last);
    void previewDay();
    QCoro::Task<> printDay();

Q_SIGNALS:
    // A build ended: figures shown, the school unresolved, or a read failed.
    void built();
    // The accountant name was read.
    void accountantLoaded();
    // A hand-over flow ended, whatever its outcome.
    void deliveryFinished();
    // A range report flow ended, whatever its outcome.
    void rangeReportFinished();

private:
    void buildUi();
    void showState();
    void showFigures();
    QWidget *movementRow(bool payment, const QVariantMap &record, int index);
    QCoro::Task<> _resolveScopeAndLoadAccountant();
    QCoro::Task<> _loadAccountant();
    QCoro::Task<> reload();
    QCoro::Task<> pickDay();
    QCoro::Task<> writeDelivery(double amount);
    QCoro::Task<> rangeReport(QDate first, QDate last);

    const QList<QVariantMap> m_schools;
    const QString m_preferredSchoolId;
    const QString m_investorKey;
    const bool m_readOnly;
    QDate m_day;
    QString m_accountantName;
    QString m_accountantId;
    QString m_resolvedSchoolId;
    bool m_resolved = false;
    State m_state = State::Loading;
    QString m_error;
    int m_generation = 0;
    bool m_delivering = false;
    Figures m_figures;

    QProgressBar *m_loading = nullptr;
    QLabel *m_unresolved = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_dayText = nullptr;
    QPushButton *m_deliver = nullptr;
};

// A document of the day book in an embedded preview, with print and save in its bar. The document
// is built afresh for the preview, for each print and for each save.
class _AccountantPdfPreviewPage : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QCoro::Task<QByteArray>()>;

    _AccountantPdfPreviewPage(QString objectName, QString title, QString fileName, QString printName,
                              Builder builder, QWidget *parent = nullptr);
    ~_AccountantPdfPreviewPage() override;

    const QString &title() const { return m_title; }
    const QString &fileName() const { return m_fileName; }
    const QString &printName() const { return m_printName; }
    // The bytes shown, once built; empty before or after a failed build.
    const QByteArray &pdfBytes() const { return m_bytes; }
    bool isBuilt() const { return m_built; }

    QCoro::Task<> print();
    QCoro::Task<> _download();

Q_SIGNALS:
    // The preview's build ended, with or without a document.
    void buildFinished();
    // A print or a save ended.
    void outputFinished();

private:
    QCoro::Task<> buildPreview();

    const QString m_title;
    const QString m_fileName;
    const QString m_printName;
    const Builder m_builder;
    QByteArray m_bytes;
    bool m_built = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_failure = nullptr;
    NorvoPdfPagesView *m_pages = nullptr;
};

// The day book's document for one day.
class _DailyAccountantPdfPreviewPage : public _AccountantPdfPreviewPage
{
    Q_OBJECT
public:
    _DailyAccountantPdfPreviewPage(QString accountantName, QDate day, QList<QVariantMap> payments,
                                   QList<QVariantMap> refunds, QList<QVariantMap> deliveries, QString schoolId,
                                   QWidget *parent = nullptr);
};

// The accountant's report for a range of days.
class _RangeAccountantPdfPreviewPage : public _AccountantPdfPreviewPage
{
    Q_OBJECT
public:
    _RangeAccountantPdfPreviewPage(QString accountantName, QDateTime first, QDate last, QList<QVariantMap> payments,
                                   QList<QVariantMap> refunds, QList<QVariantMap> deliveries, QString schoolId,
                                   QWidget *parent = nullptr);

    const QList<QVariantMap> &payments() const { return m_payments; }
    const QList<QVariantMap> &refunds() const { return m_refunds; }
    const QList<QVariantMap> &deliveries() const { return m_deliveries; }

private:
    const QList<QVariantMap> m_payments;
    const QList<QVariantMap> m_refunds;
    const QList<QVariantMap> m_deliveries;
};
