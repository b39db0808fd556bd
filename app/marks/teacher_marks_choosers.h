#pragma once

#include "marks/teacher_marks_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QuerySnapshot;
class QuerySnapshotStream;

// The kind of marks the teacher enters, chosen first and carried through every chooser.
enum class TeacherMarksMode
{
    exam,
    quiz
};

// What a chosen section opens with: the entry screen's six arguments.
using MarksSectionTarget = TeacherMarksService::Section;

// The teacher's schools among its assignments, from the schools collection, live.
class TeacherMarksSchoolsPage : public QWidget
{
    Q_OBJECT
public:
    TeacherMarksSchoolsPage(QList<QVariantMap> assignments, TeacherMarksMode mode, QWidget *parent = nullptr);
    ~TeacherMarksSchoolsPage() override;

    // The assignments' school ids, blanks removed, without empty ones and repeats, first seen first.
    static QStringList schoolIdsOf(const QList<QVariantMap> &assignments);

    TeacherMarksMode mode() const { return m_mode; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

private:
    void showSchools(const QuerySnapshot &snapshot);
    void showText(const QString &text);
    void openSchool(const QString &schoolId, const QString &schoolName);

    const QList<QVariantMap> m_assignments;
    const TeacherMarksMode m_mode;
    const QStringList m_schoolIds;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// The grades of one school that the teacher's assignments there name, live from its grade rows.
class TeacherMarksGradesPage : public QWidget
{
    Q_OBJECT
public:
    TeacherMarksGradesPage(QString schoolId, QString schoolName, QList<QVariantMap> assignments,
                           TeacherMarksMode mode, QWidget *parent = nullptr);
    ~TeacherMarksGradesPage() override;

    // The assignments whose grade row exists, each copy carrying `_gradeName` and `_subjectName`,
    // grouped by grade name in the shared grade order; grade rows are keyed by document id.
    static QList<QPair<QString, QList<QVariantMap>>> groupByGrade(const QList<QVariantMap> &assignments,
                                                                  const QHash<QString, QVariantMap> &gradeRows);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    TeacherMarksMode mode() const { return m_mode; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

private:
    void showGrades(const QuerySnapshot &snapshot);
    void showText(const QString &text);
    void openGrade(const QString &gradeName, const QList<QVariantMap> &assignments);

    const QString m_schoolId;
    const QString m_schoolName;
    const QList<QVariantMap> m_assignments;
    const TeacherMarksMode m_mode;
    QSharedPointer<QuerySnapshotStream> m_stream;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// The subjects of one grade among the enriched assignments.
class DirectMarksSubjectsPage : public QWidget
{
    Q_OBJECT
public:
    DirectMarksSubjectsPage(QString schoolId, QString gradeName, QList<QVariantMap> assignments,
                            TeacherMarksMode mode, QWidget *parent = nullptr);

    // Distinct `_subjectName` values (blanks removed, empty ones left out) in character-code order,
    // each with its assignments in order.
    static QList<QPair<QString, QList<QVariantMap>>> groupBySubject(const QList<QVariantMap> &assignments);

    const QString &schoolId() const { return m_schoolId; }
    const QString &gradeName() const { return m_gradeName; }
    TeacherMarksMode mode() const { return m_mode; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

private:
    void openSubject(const QString &subjectName, const QList<QVariantMap> &assignments);

    const QString m_schoolId;
    const QString m_gradeName;
    const QList<QVariantMap> m_assignments;
    const TeacherMarksMode m_mode;
};

// The sections of one subject; a tapped section opens its marks entry.
class DirectMarksSectionsPage : public QWidget
{
    Q_OBJECT
public:
    DirectMarksSectionsPage(QString schoolId, QString gradeName, QString subjectName, QList<QVariantMap> assignments,
                            TeacherMarksMode mode, QWidget *parent = nullptr);

    // One assignment per distinct pair of section name (blanks removed) and section id, the first
    // of each pair, in order of first appearance.
    static QList<QVariantMap> distinctSections(const QList<QVariantMap> &assignments);
    // "الشعبة " and the name, or "بدون شعبة" for an empty name.
    static QString sectionTitle(const QString &sectionName);
    // What the section of the assignment opens with; none when no student of it is found (one
    // student read: the section's, or the whole grade's when the assignment names no section).
    static QCoro::Task<std::optional<MarksSectionTarget>> sectionTarget(QString schoolId, QString gradeName,
                                                                        QString subjectName, QVariantMap assignment);

    const QString &schoolId() const { return m_schoolId; }
    const QString &gradeName() const { return m_gradeName; }
    const QString &subjectName() const { return m_subjectName; }
    TeacherMarksMode mode() const { return m_mode; }
    const QList<QVariantMap> &assignments() const { return m_assignments; }

private:
    QCoro::Task<> openSection(QVariantMap assignment);

    const QString m_schoolId;
    const QString m_gradeName;
    const QString m_subjectName;
    const QList<QVariantMap> m_assignments;
    const TeacherMarksMode m_mode;
};
