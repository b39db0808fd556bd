#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// Where the teacher's quick flow leads: a student's behaviour notes or a section's lesson attendance.
enum class TeacherQuickFlowMode
{
    behavior,
    attendance
};

// The teacher's schools among its own assignments, read once; a school opens its assignments.
class TeacherQuickFlowPage : public QWidget
{
    Q_OBJECT
    // The arguments, for the screens and tests that look at an opened page.
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString mode READ modeName CONSTANT)
public:
    TeacherQuickFlowPage(QVariantMap profile, TeacherQuickFlowMode mode, QWidget *parent = nullptr);

    // "السلوك" or "الحضور والنشاط".
    static QString modeTitle(TeacherQuickFlowMode mode);

    TeacherQuickFlowMode mode() const { return m_mode; }
    // "behavior" or "attendance".
    QString modeName() const;
    QVariantMap profile() const { return m_profile; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

Q_SIGNALS:
    // The schools were read and listed (or the empty text shown).
    void loaded();
    // The read failed; the progress indicator stays.
    void loadFailed();

private:
    QCoro::Task<> load();
    void showSchools(QList<QVariantMap> schools);
    void openSchool(const QString &schoolId, const QString &schoolName);

    const QVariantMap m_profile;
    const TeacherQuickFlowMode m_mode;
    const QList<QVariantMap> m_assignments;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// The teacher's assignments in one school, completed from the school's grade rows: in attendance
// mode one card per assignment (opening the section's lesson attendance), in behaviour mode one
// card per subject (opening its students).
class _TeacherAssignmentSelectionPage : public QWidget
{
    Q_OBJECT
public:
    _TeacherAssignmentSelectionPage(QString modeTitle, QString schoolId, QString schoolName,
                                    QList<QVariantMap> assignments, TeacherQuickFlowMode mode,
                                    QWidget *parent = nullptr);

    // Each assignment copied with `_gradeName` and `_subjectName` (from the entry, else its grade
    // row; trimmed), in order; those without a subject name left out. Rows keyed by document id.
    static QList<QVariantMap> completed(const QList<QVariantMap> &assignments,
                                        const QHash<QString, QVariantMap> &gradeRows);
    // What a section card opens: the roster section of the first student of the assignment's grade
    // and section (the whole grade when it names no section), or none when no student is found.
    static QCoro::Task<std::optional<QString>> rosterSectionOf(QString schoolId, QString gradeName, QString sectionName);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    TeacherQuickFlowMode mode() const { return m_mode; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }
    // True while a tapped section reads its students.
    bool isOpening() const { return m_opening; }

Q_SIGNALS:
    void loaded();
    void loadFailed();
    // A tapped section finished its read, whether it opened a screen or not.
    void openingFinished();

private:
    QCoro::Task<> load();
    void showAssignments(const QList<QVariantMap> &completedAssignments);
    QCoro::Task<> openSection(QVariantMap assignment);
    void openSubject(const QString &subjectName, const QList<QVariantMap> &assignments);

    const QString m_modeTitle;
    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    const TeacherQuickFlowMode m_mode;
    bool m_opening = false;
    QProgressBar *m_progress = nullptr;
    QProgressBar *m_openingProgress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// One student reached through a subject's assignment, with that assignment's section id.
struct _BehaviorStudentRow
{
    QVariantMap student;
    QString sectionId;
};

// The students of one subject of the teacher in a school, through each of its assignments; a
// student opens its behaviour notes.
class _BehaviorStudentsPage : public QWidget
{
    Q_OBJECT
public:
    _BehaviorStudentsPage(QString schoolId, QString subjectName, QList<QVariantMap> assignments,
                          QWidget *parent = nullptr);

    // The rows of one assignment's students appended to rows, once per student and section id
    // (seen holds the keys already taken).
    static void addRows(QList<_BehaviorStudentRow> &rows, QSet<QString> &seen, const QVariantMap &assignment,
                        const QList<QVariantMap> &gradeStudents);

    const QString &schoolId() const { return m_schoolId; }
    const QString &subjectName() const { return m_subjectName; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }
    // The rows in the order shown (empty until loaded).
    const QList<_BehaviorStudentRow> &rows() const { return m_rows; }

Q_SIGNALS:
    void loaded();
    void loadFailed();

private:
    QCoro::Task<> load();
    void showRows();

    const QString m_schoolId;
    const QString m_subjectName;
    const QList<QVariantMap> m_assignments;
    QList<_BehaviorStudentRow> m_rows;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
