#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class DovraneLiveSelector;
class DovraneNoticeGradeSelector;
class DovraneNoticeSchoolSelector;
class QVBoxLayout;

// Who a group notice to students goes to: the school, then the grade, then the destination (the
// whole grade or a section), and, when asked for, one student the destination reaches. Each
// chooser exists once the one above it is chosen; a choice made again makes those below it anew.
// The screen gives the destinations' order and the matching rule; the choosers are live lists.
class DovraneNoticeRecipientChooser : public QWidget
{
    Q_OBJECT
public:
    struct Destination
    {
        QString key;
        QString label;
        friend bool operator==(const Destination &, const Destination &) = default;
    };

    struct Setup
    {
        // Prefix of the choosers' objectNames (…School, …Grade, …Destination, …Student).
        QString prefix;
        QStringList schoolIds;
        // Shown for a school without a name; empty shows the name as it is.
        QString unnamedSchoolLabel;
        // The destination a new school or grade starts from.
        QString allGradeKey;
        QString allGradeLabel;
        // The destination chooser's entries for the grade's students, in the order shown.
        std::function<QList<Destination>(const QList<QVariantMap> &students)> destinations;
        // Whether the destination reaches the student (for the student chooser).
        std::function<bool(const QVariantMap &student, const QString &destinationKey)> reaches;
    };

    explicit DovraneNoticeRecipientChooser(Setup setup, QWidget *parent = nullptr);
    ~DovraneNoticeRecipientChooser() override;

    // Shows or drops the student chooser; either way no student is chosen any more.
    void setStudentChooser(bool shown);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    const QString &grade() const { return m_grade; }
    const QString &destinationKey() const { return m_destinationKey; }
    const QString &destinationLabel() const { return m_destinationLabel; }
    const QString &studentId() const { return m_studentId; }
    const QVariantMap &student() const { return m_student; }

private:
    void chooseSchool(const QString &id, const QString &name);
    void chooseGrade(const QString &grade);
    void chooseDestination(const QString &key, const QString &label);
    void chooseStudent(const QString &id, const QVariantMap &student);
    void resetDestination();
    void placeGradeSelector();
    void placeDestinationSelector();
    void placeStudentSelector();

    const Setup m_setup;
    bool m_studentShown = false;
    QString m_schoolId;
    QString m_schoolName;
    QString m_grade;
    QString m_destinationKey;
    QString m_destinationLabel;
    QString m_studentId;
    QVariantMap m_student;

    QVBoxLayout *m_column = nullptr;
    DovraneNoticeSchoolSelector *m_schoolSelector = nullptr;
    DovraneNoticeGradeSelector *m_gradeSelector = nullptr;
    DovraneLiveSelector *m_destinationSelector = nullptr;
    DovraneLiveSelector *m_studentSelector = nullptr;
};
