#pragma once

#include "student_records/manager_student_level_page.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The body both student-level screens share: a progress bar until the students are read, the
// error in their place, else a card above the grade and section choosers and, with a section
// chosen, the section's student cards, each opening the student's complete details. It keeps the
// choice; the screen works out the lists and the cards. Its objectNames start with the prefix.
class StudentLevelPicker : public QWidget
{
    Q_OBJECT
public:
    // One student card; a non-empty lastSeen stands under the name in its colour.
    struct Card
    {
        QString id;
        QString title;
        QString avatarName;
        QString lastSeen;
        QColor lastSeenColor;
    };

    // intro builds the card above the choosers, in the given parent.
    StudentLevelPicker(QString prefix, const std::function<QWidget *(QWidget *parent)> &intro,
                       QWidget *parent = nullptr);

    const std::optional<QString> &grade() const { return m_grade; }
    const std::optional<QString> &section() const { return m_section; }

    void showContent();
    void showError(const QString &message);
    // The choosers' entries out of the lists, keeping the choice where it is among them.
    void showChoices(const ManagerStudentLevelPage::Lists &lists);
    // Without a section chosen, no cards; else the heading (returned), the cards, or the text of none.
    QLabel *showCards(const QList<Card> &cards);

Q_SIGNALS:
    // A grade (the section cleared) or a section was chosen.
    void choiceChanged();

private:
    void openStudent(const QString &id, const QString &title);

    const QString m_prefix;
    std::optional<QString> m_grade;
    std::optional<QString> m_section;
    QProgressBar *m_loading = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_content = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QWidget *m_studentsHost = nullptr;
    QVBoxLayout *m_studentsColumn = nullptr;
};
