#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class GradeContentsPage;
class GradeSubjectsPage;
class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One grade of a school as the grades screen shows it: the rows sharing a trimmed name.
struct GradeGroup
{
    QString name;
    QVariantMap header;              // the header row, else the group's first row
    QList<QVariantMap> rows;         // every row of the group, in the order read
    QList<QVariantMap> subjects;     // rows with a subject, by sort order then subject name
};

// What the grade screens below the grades screen may do, handed down from it.
struct GradeSubjectActions
{
    std::function<void()> addSubject;
    // subject row id, grade name, subject, the order shown
    std::function<void(QString, QString, QString, int)> editSubject;
    // the screen that asks, subject row id, grade name, subject
    std::function<void(QWidget *, QString, QString, QString)> deleteSubject;
    std::function<int(const QVariantMap &)> sortOrder;
};

// The grades of one school, live. In manager mode the manager adds grades and manages each
// grade's subjects and sections; in teacher mode only the grades of the signed-in teacher's
// assignments in this school are listed.
class GradesPage : public QWidget
{
    Q_OBJECT
public:
    GradesPage(QString schoolId, QString schoolName, bool managerMode, QWidget *parent = nullptr);
    ~GradesPage() override;

    // The school's rows grouped by grade, in grade order.
    static QList<GradeGroup> groupGrades(const QList<QVariantMap> &rows);
    static const QString unnamedGrade;   // "صف بدون اسم"

    bool isLoading() const { return m_loading; }
    QList<QVariantMap> teacherAssignments() const { return m_assignments; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> cleanupLegacyMainSections();
    QCoro::Task<> loadTeacherAssignments();
    void render();
    void updateOpenGrades(const QList<GradeGroup> &groups);
    void clearList();
    void showMessage(const QString &text, int pointSize = 0);
    QList<QVariantMap> teacherRows(const QList<QVariantMap> &rows) const;
    QWidget *managerGradeCard(const GradeGroup &group);
    QWidget *teacherGradeCard(const GradeGroup &group);
    GradeSubjectActions actionsFor(const QString &gradeName);

    void openAddGradePage();
    void openAddSubjectPage(const QString &gradeName);
    void openEditSubjectPage(QString gradeId, QString gradeName, QString oldSubject, int oldSortOrder);
    QCoro::Task<> deleteSubject(QWidget *context, QString gradeId, QString gradeName, QString subject);

    const QString m_schoolId;
    const QString m_schoolName;
    const bool m_managerMode;
    bool m_loading = true;
    QList<QVariantMap> m_assignments;
    std::optional<QList<QVariantMap>> m_rows;
    QString m_streamError;
    QSharedPointer<NorvoCollectionStream> m_stream;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
    // The grades opened from here, told of every new list so that a subject saved below shows there.
    QList<QPointer<GradeContentsPage>> m_openGrades;
};

// The two folders of an opened grade: its subjects and its sections.
class GradeContentsPage : public QWidget
{
    Q_OBJECT
public:
    GradeContentsPage(QString gradeName, QString gradeId, QList<QVariantMap> subjects, bool managerMode,
                      GradeSubjectActions actions, QWidget *parent = nullptr);

    QString gradeName() const { return m_gradeName; }
    // The grade's subjects now; an open subjects screen shows them too.
    void setSubjects(const QList<QVariantMap> &subjects);

private:
    const QString m_gradeName;
    QList<QVariantMap> m_subjects;
    QPointer<GradeSubjectsPage> m_subjectsPage;
};

// The subjects of one grade, kept up to date by the grades screen while it is open.
class GradeSubjectsPage : public QWidget
{
    Q_OBJECT
public:
    GradeSubjectsPage(QString gradeName, QList<QVariantMap> subjects, bool managerMode, GradeSubjectActions actions,
                      QWidget *parent = nullptr);

    void setSubjects(const QList<QVariantMap> &subjects);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *subjectCard(const QVariantMap &row, int position);

    const QString m_gradeName;
    const GradeSubjectActions m_actions;
    QWidget *m_body = nullptr;
    QPushButton *m_add = nullptr;
};
