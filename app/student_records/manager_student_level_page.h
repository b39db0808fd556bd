#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>
#include <utility>

class QuerySnapshot;
class QuerySnapshotStream;
class StudentLevelPicker;

// The school manager picks a grade, a section and a student, and opens the student's details.
// Reads the whole students collection live and writes nothing.
class ManagerStudentLevelPage : public QWidget
{
    Q_OBJECT
public:
    // One student as the lookup reads it.
    struct Student
    {
        QString id;
        QString fullName; // as stored; empty when absent
        QString schoolId;
        QString gradeName;
        QString sectionId;
        QString sectionName;

        friend bool operator==(const Student &, const Student &) = default;
    };

    // What the screen shows for the students and the choices.
    struct Lists
    {
        QStringList gradeNames;
        // Section id and name, first seen first.
        QList<std::pair<QString, QString>> sections;
        // Only with a section chosen: its students by full name.
        QList<Student> sectionStudents;

        friend bool operator==(const Lists &, const Lists &) = default;
    };

    explicit ManagerStudentLevelPage(QStringList schoolIds, QWidget *parent = nullptr);
    ~ManagerStudentLevelPage() override;

    // Whether the record belongs to one of the allowed schools (any school when none is given).
    static bool _allowed(const QStringList &schoolIds, const QVariantMap &student);
    static Student studentOf(const QString &id, const QVariantMap &data);
    // The lists of the allowed students for the chosen grade and section.
    static Lists derive(const QList<Student> &students, const QStringList &schoolIds,
                        const std::optional<QString> &grade, const std::optional<QString> &section);
    // A card's title: the full name, or the text for a student without one.
    static QString titleOf(const Student &student);

    const std::optional<QString> &chosenGrade() const;
    const std::optional<QString> &chosenSection() const;
    // How many times the student cards were laid out again (a rebuild that changes nothing keeps them).
    int cardBuilds() const { return m_cardBuilds; }

private:
    void buildUi();
    void showStudents(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void refresh();
    void fillCards(const Lists &lists);

    const QStringList m_schoolIds;
    QList<Student> m_students;
    std::optional<Lists> m_shown;
    int m_cardBuilds = 0;
    bool m_cardsOn = false;

    QSharedPointer<QuerySnapshotStream> m_stream;
    StudentLevelPicker *m_picker = nullptr;
};
