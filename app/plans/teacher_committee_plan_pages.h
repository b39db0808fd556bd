#pragma once

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The teacher's annual and monthly plans of one school, opened from the school's plans menu in the
// committee hub. Every screen takes the teacher's users profile, the school's id and display name,
// and the teacher's assignments in that school. Plans and unlock requests are written only through
// ExamCommitteeService.
namespace TeacherCommitteeHubParts {

// The annual plans of the school ("teacherAnnualSchoolPage").
QWidget *annualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments);
// The committee's monthly plan requests of the school ("teacherMonthlyRequestsSchoolPage").
QWidget *monthlyRequestsSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                   QList<QVariantMap> assignments);

// `subject`, else `subjectName`, else "مادة".
QString _subjectLabel(const QVariantMap &assignment);
// The grade name and "شعبة " with the section name, the blank parts left out, joined by " • ".
QString _assignmentSubLabel(const QVariantMap &assignment);
// A page typed into a plan's field: a whole number of at least 1 (Arabic-Indic digits too), else none.
std::optional<int> _typedPage(const QString &text);
// A page number field: digits only (Arabic-Indic ones too), the numeric keyboard, starting from text.
QLineEdit *_pageField(const QString &objectName, const QString &text, QWidget *parent);
// A paper plane pointing to the start of a right-to-left line, in black on a transparent square
// (tint it for its button).
QIcon _planSendIcon();
// Lays a plan screen out: right to left, the centred title over the branded ground holding body.
void _framePlanPage(QWidget *page, const QString &title, const QString &name, QWidget *body);

// ---------------------------------------------------------------------------------------------
// Annual plans

// What the annual plan dialog hands back: the trimmed year and details, and two pages of at least
// 1 whose last is not before the first.
struct _SimplePlanResult
{
    QString academicYear;
    int fromPage = 0;
    int toPage = 0;
    QString details;
};

// The form of the annual plan dialog ("simplePlanDialog"): the academic year, the two pages and
// the details. It always starts from its defaults; "إرسال" closes it only with pages that pass.
class _SimplePlanDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 480;

    // The dialog over the context's window, with the form in it; closed only by its buttons.
    static QDialog *create(QWidget *context, const QString &title);
    static _SimplePlanDialog *of(QDialog *dialog);
    // Shows the dialog and completes with its result; none when it was cancelled or went away.
    static QCoro::Task<std::optional<_SimplePlanResult>> ask(QWidget *context, QString title);

    // The current local year, "-" and the next year ("2025-2026"), by the app's clock.
    static QString defaultYear();

    // The error shown under the fields; empty while none is set.
    QString errorText() const;
    const std::optional<_SimplePlanResult> &result() const { return m_result; }

private:
    _SimplePlanDialog(QDialog *dialog);
    void _send();
    void setError(const QString &text);

    QDialog *const m_dialog;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_fromPage = nullptr;
    QLineEdit *m_toPage = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QLabel *m_error = nullptr;
    std::optional<_SimplePlanResult> m_result;
};

// The annual plans of one school: a card per assignment, sent or not, each opening the dialog that
// sends (or sends again) the subject's plan.
class _TeacherAnnualSchoolPage : public QWidget
{
    Q_OBJECT
public:
    _TeacherAnnualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                             QList<QVariantMap> assignments, QWidget *parent = nullptr);
    ~_TeacherAnnualSchoolPage() override;

    // The signed-in teacher's plans of the school by plan assignment key (the one read last of a key).
    const QHash<QString, QVariantMap> &plans() const { return m_plans; }
    bool isLoaded() const { return m_loaded; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

    // The dialog and the sending of one subject.
    QCoro::Task<> _openForm(QVariantMap assignment);

Q_SIGNALS:
    // The cards of a finished load are shown.
    void loaded();
    // A sending ended, well or not (its bar is shown).
    void sendFinished();

private:
    void _build();
    QCoro::Task<> _loadPlans();
    void showCards();

    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    QHash<QString, QVariantMap> m_plans;
    bool m_loaded = false;
    int m_generation = 0;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Monthly plans

// One subject of a monthly request on the batch page.
struct _MonthlyDraft
{
    QVariantMap assignment;
    bool selected = false;
    QString fromPage;
    QString toPage;
    QString details;
    // The teacher's plan of this request for the subject (with _documentId), if sent.
    std::optional<QVariantMap> plan;
    // The newest unlock request of that plan (with _documentId), if any.
    std::optional<QVariantMap> latestUnlock;
    bool unlockApproved = false;
    int lessonCount = 0;

    // The latest unlock request's status; empty without one.
    QString unlockStatus() const;
    // Without a sent plan, or unlocked for one more sending: only these are edited and sent.
    bool isOpen() const { return !plan || unlockApproved; }
};

// The entries by assignment key, in the order of the school's assignments.
struct _MonthlyBatchData
{
    QStringList keys;
    QHash<QString, _MonthlyDraft> entries;

    // A key met again keeps its place and takes the later entry.
    void put(const QString &key, _MonthlyDraft draft);
    _MonthlyDraft *entry(int index);
    const _MonthlyDraft *entry(int index) const;
    int size() const { return int(keys.size()); }
};

// The committee's monthly plan requests of one school addressed to the signed-in teacher, newest
// first; each opens the batch page of its request.
class _TeacherMonthlyRequestsSchoolPage : public QWidget
{
    Q_OBJECT
public:
    _TeacherMonthlyRequestsSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                      QList<QVariantMap> assignments, QWidget *parent = nullptr);
    ~_TeacherMonthlyRequestsSchoolPage() override;

    // The request messages shown, in order (with _documentId).
    const QList<QVariantMap> &requests() const { return m_requests; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void loaded();

private:
    void _build();
    QCoro::Task<> _load();
    void showCards();
    QCoro::Task<> openRequest(QVariantMap message);

    const QVariantMap m_profile;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    QList<QVariantMap> m_requests;
    bool m_loaded = false;
    bool m_opening = false; // a batch page is open (or on its way): a second tap opens none
    int m_generation = 0;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// One request's subjects of the school: the open ones are ticked, filled in and sent together; a
// sent one is locked until the committee approves the teacher's unlock request.
class _MonthlyBatchSubmitPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb approvedTint = 0xFFFFF9E8;
    static constexpr QRgb lockedTint = 0xFFFFF7F7;

    _MonthlyBatchSubmitPage(QVariantMap profile, QString requestId, QString schoolName,
                            QList<QVariantMap> assignments, QWidget *parent = nullptr);
    ~_MonthlyBatchSubmitPage() override;

    const QString &requestId() const { return m_requestId; }
    const _MonthlyBatchData &data() const { return m_data; }
    bool isLoaded() const { return m_loaded; }
    bool isSending() const { return m_sending; }

    QCoro::Task<> _reload();
    QCoro::Task<> _submit();
    // The unlock dialog and request of the entry's sent plan.
    QCoro::Task<> _requestEdit(QString key);

Q_SIGNALS:
    void loaded();
    // A sending ended, well or not (its bar is shown).
    void submitFinished();
    // An unlock request ended: filed, refused or dropped.
    void editRequestFinished();

private:
    QCoro::Task<> _load();
    void showLoading();
    void showEntries();
    QWidget *openCard(int index);
    QWidget *lockedCard(int index);
    void updateSubmitButton();

    const QVariantMap m_profile;
    const QString m_requestId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    _MonthlyBatchData m_data;
    bool m_loaded = false;
    bool m_sending = false;
    int m_generation = 0;
    QProgressBar *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace TeacherCommitteeHubParts
