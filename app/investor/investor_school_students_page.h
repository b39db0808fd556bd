#pragma once

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The students of one school grouped by grade, each with its tuition figures, followed live. From
// the schools list it carries the department's tools (the two locks, the guardian's phone, the
// address, payment reminders and a prepared chat message to the guardian); in summary mode it shows
// the same figures with each student's payment history instead.
class InvestorSchoolStudentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
    Q_PROPERTY(bool summaryMode READ summaryMode CONSTANT)
public:
    InvestorSchoolStudentsPage(QString schoolId, QString schoolName, bool summaryMode, QWidget *parent = nullptr);
    ~InvestorSchoolStudentsPage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    bool summaryMode() const { return m_summaryMode; }

    // One grade's students, in name order.
    struct GradeGroup
    {
        QString grade;
        QList<QVariantMap> students;
    };
    // What one student owes and has paid, by the fee rules.
    struct Figures
    {
        double gross = 0;
        double discount = 0;
        double net = 0;
        double paid = 0;
        double remaining = 0;
        bool complete = false; // a net fee above 0 paid in full
        bool due = false;      // a net fee above 0 not paid in full
    };

    // The stored students of this school, grouped by grade in the shared grade order.
    QList<GradeGroup> _groupsOf(const QList<QVariantMap> &students) const;
    static Figures _figuresOf(const QVariantMap &student);

    // Whether a student record belongs to this school: by one of its ids, else by its school's name.
    bool _belongsToThisSchool(const QVariantMap &student) const;
    static bool _sameSchoolName(const QString &a, const QString &b);
    static QString _canonicalSchoolName(const QString &text);
    // fullName, else name, else "طالب".
    static QString _shownName(const QVariantMap &student);
    // Only the stored boolean true sets a lock.
    static bool _lockSet(const QVariantMap &student, const QString &field);
    // The first non-blank of the phone fields, trimmed.
    static QString _phone(const QVariantMap &student);
    // The first non-blank of the address fields, trimmed.
    static QString _address(const QVariantMap &student);
    // A stored amount read leniently, whole, with "," between groups of three; no unit.
    static QString _money(const QVariant &value);
    // The phone's digits in international form for the chat link (Iraqi numbers get 964).
    static QString _whatsAppNumber(const QString &phone);
    // The chat link with its prepared message, or an empty link without a usable phone.
    QUrl _whatsAppLink(const QVariantMap &student) const;

    QCoro::Task<> _openWhatsApp(QVariantMap student);
    QCoro::Task<> _sendStudentPaymentReminder(QVariantMap student, QString studentId);
    QCoro::Task<std::optional<QDate>> _pickPaymentReminderDate();
    QCoro::Task<> _sendPaymentReminderBatch(QString scopeLabel, QList<QVariantMap> students);
    QCoro::Task<> _showStudentPaymentHistory(QString studentId, QString studentName);
    QCoro::Task<> _editStudentAddress(QString studentId, QVariantMap student);
    QCoro::Task<> _editGuardianPhone(QString studentId, QVariantMap student);
    QCoro::Task<> _showLockOptions(QString studentId, QVariantMap student);

    bool isLoaded() const { return m_ready || !m_error.isEmpty(); }
    const QList<GradeGroup> &groups() const { return m_groups; }

Q_SIGNALS:
    // The body was rebuilt from a snapshot, or shows the failed read (tests and benchmarks wait).
    void studentsShown();
    // A tool's flow has ended, whatever its outcome (tests wait for it).
    void flowFinished();

private:
    bool belongs(const QVariantMap &student, QHash<QString, bool> *sameNames) const;
    void subscribe();
    void render();
    // Rebuilds only the cards whose student changed when no student moved; false otherwise.
    bool refreshChangedCards(const QList<GradeGroup> &groups);
    QWidget *gradeGroupWidget(const GradeGroup &group, QWidget *host);
    void fillGroup(QVBoxLayout *rows, const GradeGroup &group);
    QWidget *studentCard(const QVariantMap &student, QWidget *parent);
    // The lock options' content: a tile per lock, each flipping its lock from the card's value.
    QWidget *lockSheet(const QString &studentId, const QVariantMap &student);
    // Runs a tool's flow and tells when it ended.
    void run(QCoro::Task<> flow);
    QCoro::Task<> runAndSignal(QCoro::Task<> flow);
    QCoro::Task<> flipLock(QString studentId, QString field, bool value, QWidget *sheetContent);
    QCoro::Task<bool> storeStudentText(QString studentId, QString field, QString value, QString failurePhrase);

    const QString m_schoolId;
    const QString m_schoolName;
    const bool m_summaryMode;

    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_all;
    QList<GradeGroup> m_groups;
    bool m_ready = false;
    QString m_error;
    // Grades the user opened or closed keep that state across snapshots; only the first is open at first.
    QSet<QString> m_open;
    bool m_openChosen = false;
    // The body shows grade groups: each grade's rows widget, cards inside once opened.
    bool m_shownGroups = false;
    QHash<QString, QPointer<QWidget>> m_rowsOf;

    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
