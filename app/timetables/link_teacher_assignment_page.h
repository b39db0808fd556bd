#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Links one teacher account to a school, a grade, one subject of that grade and one roster section
// (an entry of its `assignments`), fills the section's existing timetable lessons of that subject
// with the teacher, and removes links. With a fixed school the link stays within that school.
class LinkTeacherAssignmentPage : public QWidget
{
    Q_OBJECT
public:
    LinkTeacherAssignmentPage(QString teacherUid, QVariantMap teacherRow, std::optional<QString> fixedSchoolId = {},
                              std::optional<QString> fixedSchoolName = {}, QWidget *parent = nullptr);
    ~LinkTeacherAssignmentPage() override;

    // The row's fullName, else its name, else "مدرس".
    static QString teacherNameOf(const QVariantMap &row);
    // The two halves of a lesson time label around its first "-", each trimmed.
    static QPair<QString, QString> _splitLessonTime(const QString &label);

    // Writes the entry's teacher into the lessons of its subject in the section's timetables, and
    // gives each such lesson the teacher's lesson row (the other rows of that lesson go).
    static QCoro::Task<> _syncExistingStudentSchedule(QVariantMap entry, QString teacherUid, QString teacherName);

    bool isFixedSchool() const { return m_fixed; }
    bool isSaving() const { return m_saving; }
    bool isLoadingAssignments() const { return m_loadingAssignments; }
    const QList<QVariantMap> &currentAssignments() const { return m_currentAssignments; }

signals:
    // A save or a deletion has ended (done, refused or failed); a successful save also closes the page.
    void saveFinished();
    void deletionFinished();

private:
    enum class ChooserState { Before, Loading, Error, Empty, Ready };
    struct ChooserItem
    {
        QString value;
        QString label;
    };

    QCoro::Task<> _loadCurrentAssignments();
    QCoro::Task<> saveAssignment();
    QCoro::Task<> deleteAssignment(QVariantMap entry);
    QCoro::Task<> loadSections();
    static QCoro::Task<QList<QVariantMap>> _loadRosterSections(QString schoolId, QString gradeName);

    void resetSection();
    void resetSubjectAndSection();
    void resetGradeAndSubjectAndSection();
    void watchGrades();

    void chooseSchool(const QString &id);
    void chooseGrade(const QString &name);
    void chooseSubject(const QString &rowId);
    void chooseSection(const QString &id);

    void rebuild();
    void rebuildSchool();
    void rebuildGrade();
    void rebuildSubject();
    void rebuildSection();
    void rebuildLinks();
    void rebuildSaveButton();
    void fillChooser(QVBoxLayout *slot, const QString &name, const QString &label, ChooserState state,
                     const QString &text, const QList<ChooserItem> &items, const QString &current,
                     void (LinkTeacherAssignmentPage::*choose)(const QString &));

    const QString m_teacherUid;
    const QVariantMap m_teacherRow;
    const bool m_fixed;
    const QString m_fixedSchoolId;
    const std::optional<QString> m_fixedSchoolName;

    std::optional<QString> m_schoolId;
    std::optional<QString> m_schoolName;
    std::optional<QString> m_gradeName;
    std::optional<QString> m_subjectRowId;
    std::optional<QString> m_subjectName;
    std::optional<QString> m_sectionId;
    std::optional<QString> m_sectionName;
    bool m_saving = false;
    bool m_loadingAssignments = true;
    QList<QVariantMap> m_currentAssignments;

    QSharedPointer<NorvoCollectionStream> m_schoolsStream;
    QSharedPointer<NorvoCollectionStream> m_gradesStream;
    QList<QVariantMap> m_schools;
    bool m_schoolsArrived = false;
    QString m_schoolsError;
    QList<QVariantMap> m_gradeRows;
    bool m_gradesArrived = false;
    QString m_gradesError;
    QList<QVariantMap> m_sections;
    bool m_sectionsLoading = false;
    QString m_sectionsError;
    int m_sectionsGeneration = 0;

    QVBoxLayout *m_schoolSlot = nullptr;
    QVBoxLayout *m_gradeSlot = nullptr;
    QVBoxLayout *m_subjectSlot = nullptr;
    QVBoxLayout *m_sectionSlot = nullptr;
    QVBoxLayout *m_saveSlot = nullptr;
    QVBoxLayout *m_linksSlot = nullptr;
};
