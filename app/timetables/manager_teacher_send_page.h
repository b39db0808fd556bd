#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "إرسال مدرسي": the school manager picks a school, one of its teachers and one of that teacher's
// assignments (grade, section, subject), then opens the teacher's own daily-entry screen in the
// manager's proxy mode; below, the teacher's entries for that assignment, live, to mark done or
// delete.
class ManagerTeacherSendPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    const QStringList &schoolIds() const { return m_schoolIds; }
    // The chosen assignment, as the history compares entries against it.
    struct SendScope
    {
        QString teacherId;
        QString schoolId;
        QString gradeName;
        QString sectionId;
        QString sectionName;
        QString subjectId;
        QString subjectName;
    };

    explicit ManagerTeacherSendPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~ManagerTeacherSendPage() override;

    // The derived values of the current state.
    QList<QVariantMap> teachersForSchool() const;
    std::optional<QVariantMap> selectedTeacher() const;
    QList<QVariantMap> assignments() const;
    QStringList gradeNames() const;
    // {id, key, name}, by name.
    QList<QVariantMap> sections() const;
    QList<QVariantMap> subjects() const;
    std::optional<QVariantMap> selectedSubject() const;
    bool canOpen() const;
    QString teacherName() const;
    QString schoolNameOf(const QString &schoolId) const;

    // The rules of the derived values and of the history, over plain inputs (tests table them).
    static QStringList gradeNamesOf(const QList<QVariantMap> &assignments);
    static QList<QVariantMap> sectionsOf(const QList<QVariantMap> &assignments, const QString &gradeName);
    static QList<QVariantMap> subjectsOf(const QList<QVariantMap> &assignments, const QString &gradeName,
                                         const QString &sectionId, const QString &sectionName);
    static bool matchesScope(const QVariantMap &entry, const SendScope &scope);
    // The matching entries, newest first, undated ones last.
    static QList<QVariantMap> historyOf(const QList<QVariantMap> &entries, const SendScope &scope);
    static QString _entryTypeLabel(const QVariantMap &entry);
    static QString _pagesText(const QVariantMap &entry);
    // "من صفحة … إلى صفحة …" of whichever ends are given; empty when neither is.
    static QString _pageRangeText(const QString &from, const QString &to);
    // The creation time as local dd/MM/yyyy; empty when it cannot be read.
    static QString createdDateText(const QVariantMap &entry);

    // The state (tests read it).
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_error; }
    const QList<QVariantMap> &schools() const { return m_schools; }
    const QList<QVariantMap> &teachers() const { return m_teachers; }
    const QString &chosenSchoolId() const { return m_schoolId; }
    const QString &chosenTeacherId() const { return m_teacherId; }
    const QString &chosenGradeName() const { return m_gradeName; }
    const QString &chosenSectionId() const { return m_sectionId; }
    const QString &chosenSectionName() const { return m_sectionName; }
    const QString &chosenSubjectKey() const { return m_subjectKey; }
    // The live list of the chosen teacher's entries is open.
    bool isListeningToHistory() const { return bool(m_history); }
    // The entries the history shows now, in order.
    const QList<QVariantMap> &historyEntries() const { return m_shownEntries; }

    // The composer in the manager's proxy mode (its arguments as the page's properties until the
    // teachers' daily-entry screen exists here).
    static QWidget *openLessonPlanPage(bool proxyMode, bool openAddDialog, QString teacherId, QString teacherName,
                                       QString schoolId, QString schoolName, QString gradeName, QString sectionId,
                                       QString sectionName, QString subjectId, QString subjectName);

signals:
    // The load has ended (loaded or failed).
    void loadFinished();
    // A done toggle or a deletion has ended (done, cancelled or failed).
    void toggleFinished();
    void deletionFinished();

private:
    QCoro::Task<> _load();
    void chooseSchool(const QString &id);
    void chooseTeacher(const QString &id);
    void chooseGrade(const QString &name);
    void chooseSection(const QString &key);
    void chooseSubject(const QString &key);
    void _resetAfterSchool();
    void _resetAfterTeacher();
    void _resetAfterGrade();
    void _resetAfterSection();
    void _openTeacherComposer();
    SendScope currentScope() const;
    bool _matchesCurrentScope(const QVariantMap &entry) const;

    void showState();
    void refreshChoosers();
    void _sendHistory();
    void showHistory();
    QWidget *_historyCard(int index, const QVariantMap &entry);
    QCoro::Task<> _toggleCompleted(QString id, bool completed);
    QCoro::Task<> _deletePlan(QString id);

    QStringList m_schoolIds;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<QVariantMap> m_schools;
    QList<QVariantMap> m_teachers;
    QString m_schoolId;
    QString m_teacherId;
    QString m_gradeName;
    QString m_sectionId;
    QString m_sectionName;
    QString m_subjectKey;

    // The chosen teacher's entries, live, while an assignment is chosen.
    QSharedPointer<NorvoCollectionStream> m_history;
    QString m_historyTeacherId;
    bool m_historyArrived = false;
    std::optional<QString> m_historyError;
    QList<QVariantMap> m_historyDocuments;
    QList<QVariantMap> m_shownEntries;

    QProgressBar *m_progress = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QWidget *m_content = nullptr;
    QComboBox *m_schoolBox = nullptr;
    QComboBox *m_teacherBox = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QComboBox *m_subjectBox = nullptr;
    QPushButton *m_openButton = nullptr;
    QWidget *m_historyHost = nullptr;
    QVBoxLayout *m_historyList = nullptr;
};
