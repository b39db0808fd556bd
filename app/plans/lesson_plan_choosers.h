#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <utility>

class DovraneLiveSelector;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QVBoxLayout;

// Named rather than anonymous: the app is compiled in unity batches, and these names are generic.
namespace LessonPlanParts {

// "section:", the section id, ":" and the section name.
QString destinationKey(const QString &sectionId, const QString &sectionName);
// The key's second ":" part when it has at least two, else empty.
QString sectionIdOfKey(const QString &destinationKey);
// "الشعبة " and the section name.
QString sectionLabel(const QString &sectionName);

// One subject the teacher is assigned for a grade and section: its id ("name:" and the name when
// the assignment has none) and its name.
struct SubjectOption
{
    QString id;
    QString name;
    friend bool operator==(const SubjectOption &, const SubjectOption &) = default;
};

// The school ids and names a teacher is known by: from its profile and from the records it made
// or teaches (trimmed, never blank).
struct SchoolLinks
{
    QSet<QString> ids;
    QSet<QString> names;
};

// ---- the rules of the choosers, on plain records (document maps carry "_documentId") ----

// Adds the record's trimmed schoolId and schoolName, each when not blank.
void addSchoolLink(SchoolLinks &links, const QVariantMap &record);
// The profile's schoolId and schoolName, and the elements of its schoolIds and schoolNames lists.
SchoolLinks profileSchoolLinks(const QVariantMap &profile);
// A school's display name: `name`, else `schoolName`.
QString schoolNameOf(const QVariantMap &school);
// The schools of the teacher `uid`: naming it in teacherId, ownerId, createdBy or the list
// teacherIds, or named by an id or a name of the profile or the links; by name in character code
// order. An empty uid has none.
QList<QVariantMap> teacherSchools(const QString &uid, const QVariantMap &profile, const SchoolLinks &links,
                                  const QList<QVariantMap> &schools);
// The distinct trimmed non-blank `name`s of grade records, in character code order (not the
// academic order: the teacher picks by the stored name).
QStringList gradeNames(const QList<QVariantMap> &grades);
// The sections the students of a grade are in, as (destination key, section label) ordered by
// label: students without a section id or name, or named "غير محدد", are left out; of two sections
// of one name the first student's counts.
QList<std::pair<QString, QString>> sectionEntries(const QList<QVariantMap> &students);
// The subjects of a profile's assignments for a school, grade and section, by name. An
// assignment without gradeName names its grade by gradeId (`gradesById`: grade record id to its
// trimmed name); one without sectionId fits every section, and every one fits a blank section id.
// Options of one id are merged, the later name winning.
QList<SubjectOption> teacherSubjects(const QVariantMap &profile, const QHash<QString, QString> &gradesById,
                                     const QString &schoolId, const QString &gradeName, const QString &sectionId);

// The schools chooser: the signed-in teacher's schools, loaded when first shown and again only
// through its reload button; one school is chosen by itself and cannot be changed.
class _SchoolSelector : public QWidget
{
    Q_OBJECT
public:
    _SchoolSelector(QString currentSchoolId, std::function<void(QString id, QString name)> onChanged,
                    QWidget *parent = nullptr);
    ~_SchoolSelector() override;
    // Shows the dialog's choice; never reloads.
    void setCurrentSchoolId(QString schoolId);

    // The signed-in user's schools (document maps with "_documentId"); none when nobody is signed
    // in. A failed profile or schools read throws; a failed link query is skipped.
    static QCoro::Task<QList<QVariantMap>> _loadTeacherSchools();
    // The schools named by the user's students, sections, grades, weekly lessons and lesson
    // entries (teacherId, ownerId or createdBy), one query after the other.
    static QCoro::Task<SchoolLinks> collectTeacherLinks(QString uid);

Q_SIGNALS:
    // The list arrived (or failed) and the chooser shows it.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startLoad();
    QCoro::Task<> load();
    void showList();
    void scheduleAutoChoice();
    void selectCurrent();

    QString m_current;
    const std::function<void(QString, QString)> m_onChanged;
    bool m_started = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_autoChosen = false; // the single school was chosen in this load
    int m_generation = 0;
    QList<QVariantMap> m_schools;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_reload = nullptr;
    QLineEdit *m_empty = nullptr;
    QComboBox *m_box = nullptr;
};

// The grades of one school, live, in plain text order.
class _GradeSelector : public QWidget
{
    Q_OBJECT
public:
    _GradeSelector(QString schoolId, QString currentGradeName, std::function<void(QString gradeName)> onChanged,
                   QWidget *parent = nullptr);
    ~_GradeSelector() override;

    DovraneLiveSelector *selector() const { return m_selector; }

private:
    DovraneLiveSelector *m_selector = nullptr;
};

// The sections of one grade that students are in, live: (destination key, section label).
class _DestinationSelector : public QWidget
{
    Q_OBJECT
public:
    _DestinationSelector(QString schoolId, QString gradeName, QString currentKey,
                         std::function<void(QString key, QString label)> onChanged, QWidget *parent = nullptr);
    ~_DestinationSelector() override;

    DovraneLiveSelector *selector() const { return m_selector; }

private:
    DovraneLiveSelector *m_selector = nullptr;
};

// The signed-in teacher's subjects for a school, grade and section, loaded when it is made (a
// dialog makes a new one when the school, grade or section changes).
class _TeacherSubjectSelector : public QWidget
{
    Q_OBJECT
public:
    _TeacherSubjectSelector(QString schoolId, QString gradeName, QString sectionId, QString currentSubjectId,
                            std::function<void(QString id, QString name)> onChanged, QWidget *parent = nullptr);
    ~_TeacherSubjectSelector() override;

    // The signed-in user's own subjects (whoever the screen posts for); none when nobody is signed
    // in or the profile has no assignment list. A failed read throws.
    static QCoro::Task<QList<SubjectOption>> _loadTeacherSubjects(QString schoolId, QString gradeName,
                                                                  QString sectionId);

Q_SIGNALS:
    // The options arrived (or failed) and the chooser shows them.
    void loaded();

private:
    QCoro::Task<> load(QString schoolId, QString gradeName, QString sectionId);
    void showOptions();

    const QString m_current;
    const std::function<void(QString, QString)> m_onChanged;
    QList<SubjectOption> m_options;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_empty = nullptr;
    QComboBox *m_box = nullptr;
};

// A bordered, labelled, read-only field: the value in bold, "-" when blank.
class _ProxyInfoField : public QWidget
{
    Q_OBJECT
public:
    _ProxyInfoField(QStyle::StandardPixmap icon, QString label, QString value, const QString &objectName,
                    QWidget *parent = nullptr);
};

} // namespace LessonPlanParts
