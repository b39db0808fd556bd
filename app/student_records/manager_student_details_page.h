#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// One student's complete profile for a school manager or a supervisor: identity, and per subject
// of the grade the marks summary, lesson attendance and preparation and the newest behaviour notes;
// exported as the complete report. It only reads.
class ManagerStudentDetailsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
public:
    struct _BehaviorEntry
    {
        QString date;
        QString note;
    };

    struct _SubjectProfile
    {
        QString name;
        QVariantMap marks; // the student's marks of the subject, possibly empty
        int present = 0;
        int absent = 0;
        int excused = 0;
        int lessons = 0;
        int prepared = 0;
        int notPrepared = 0;
        QList<_BehaviorEntry> behaviour; // newest first
    };

    struct _CompleteStudentProfile
    {
        QString fullName;
        QString schoolName;
        QString gradeName;
        QString sectionName;
        QString note;
        QList<_SubjectProfile> subjects;
    };

    // One line of the marks summary.
    struct MarkRow
    {
        QString label;
        QString value;
        bool operator==(const MarkRow &other) const = default;
    };

    // A subject of the student: the grade's subject row (or marks record) it was found by.
    struct SubjectRef
    {
        QString id;
        QString name;
    };

    ManagerStudentDetailsPage(QString studentId, QString fullName, QWidget *parent = nullptr);
    ~ManagerStudentDetailsPage() override;

    const QString &studentId() const { return m_studentId; }
    const QString &fullName() const { return m_fullName; }
    bool isLoading() const { return m_loading; }
    bool isExporting() const { return m_exporting; }
    // The profile shown, once a load has given one.
    const std::optional<_CompleteStudentProfile> &profile() const { return m_profile; }

    // The rules of the profile, on plain records (document maps as the store reads them).

    static QString _level(qint64 finalMark);
    // The marks summary by the marks' one rule (MarkCalculator): a missing mark and every result
    // built on it show as "-"; empty for an empty map.
    static QList<MarkRow> buildSimpleMarksRows(const QVariantMap &marks);

    // The subjects of the student's grade from its subject rows of the student's school (rows
    // without a school count for every school); without any, from the student's marks records.
    static QList<SubjectRef> _findSubjects(const QList<QVariantMap> &grades, const QList<QVariantMap> &marks,
                                           const QString &schoolId);
    // A marks, attendance or behaviour record of the subject: by its id, else by its name.
    static bool _belongsTo(const QVariantMap &record, const SubjectRef &subject);
    static _SubjectProfile _buildSubjectProfile(const SubjectRef &subject, const QList<QVariantMap> &marks,
                                                const QList<QVariantMap> &attendance,
                                                const QList<QVariantMap> &notes);
    // The whole profile from the student's record and its records, subjects sorted by name.
    static _CompleteStudentProfile _buildProfile(const QVariantMap &student, const QString &fullNameArgument,
                                                 const QList<QVariantMap> &marks,
                                                 const QList<QVariantMap> &attendance,
                                                 const QList<QVariantMap> &notes, const QList<QVariantMap> &grades);

    // The complete report's PDF. Throws NorvoPdfError when it cannot be laid out.
    static QByteArray _reportBytes(const _CompleteStudentProfile &profile);

    // Reads the student and its records; fails with "لم يتم العثور على ملف الطالب" when the student
    // does not exist, or with the failure of a read.
    QCoro::Task<_CompleteStudentProfile> _loadCompleteProfile();
    // Hands the complete report of the profile to the PDF preview; a failure shows in the bar.
    QCoro::Task<> _exportPdf(_CompleteStudentProfile profile);

Q_SIGNALS:
    // The latest load has ended, with a profile or an error shown.
    void loaded();
    // An export has ended: its preview closed, or its failure shown.
    void exportFinished();

private:
    QCoro::Task<> reload();
    void updateState();
    void render();
    QWidget *_studentInfoCard(const _CompleteStudentProfile &profile);
    QWidget *_subjectCard(const _SubjectProfile &subject, int index);

    const QString m_studentId;
    const QString m_fullName;

    int m_generation = 0; // of the latest load; older loads are dropped when they end
    bool m_loading = false;
    bool m_exporting = false;
    std::optional<_CompleteStudentProfile> m_profile;
    QString m_error; // shown instead of the profile when the latest load failed

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_errorLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_cards = nullptr;
};
