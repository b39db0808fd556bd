#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// A teacher's writes of marks records. The backend makes them (norvo_teacher_marks_write): it checks
// the teacher's assignment and every student, holds the edit limit of the exam marks and writes the
// grade-change entries, all in one transaction per save; a refusal writes nothing and reaches the
// caller as NorvoBackendError with the backend's Arabic message (code 42501 for a refusal of the
// caller or of the limit). The notices and pushes that follow a save stay the screens' own.
class TeacherMarksService
{
public:
    // The section as the marks flow opened it: the screen's arguments.
    struct Section
    {
        QString schoolId;
        QString gradeName;
        QString sectionName;
        QString rosterSectionId;
        QString subjectSectionId;
        QString subjectName;
    };

    struct ExamChange
    {
        QString studentId;
        std::optional<int> value; // none clears the kind
    };

    // One student's record as stored by a save.
    struct Stored
    {
        QString studentId;
        QVariantMap record;
        // Exam marks: whether this change brought the kind's counter to 2, and the values it reported.
        bool secondChange = false;
        QVariant oldValue;
        std::optional<int> newValue;
        // Quiz scores: the entry of the quiz before the save, and whether the score or full mark changed.
        std::optional<QVariantMap> previous;
        bool changed = false;
    };

    struct QuizScore
    {
        QString studentId;
        int score = 0;
    };

    // One mark kind for the changed students; values are brought into 0..100.
    static QCoro::Task<QList<Stored>> saveExamKind(Section section, QString kind, QList<ExamChange> changes);
    // One quiz's entry for each student with a score; date, day text and time as the screen shows them.
    static QCoro::Task<QList<Stored>> saveQuiz(Section section, int quizNumber, QString date, QString dateText,
                                               int maxScore, QString savedAt, QList<QuizScore> scores);
    // Removes the quiz from the students' records; those that held it come back.
    static QCoro::Task<QList<Stored>> deleteQuiz(Section section, int quizNumber, QStringList studentIds);

private:
    TeacherMarksService() = delete;
    static QCoro::Task<QList<Stored>> write(QString operation, Section section, QVariantMap payload);
};
