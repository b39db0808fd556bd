#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The quizzes of one subject section: one full mark and one score per student.
//
// A quiz is shared by the whole section (number, date, full mark) and stored per student, as an entry
// of the `quizzes` list of the student's marks record for the subject. Quiz scores never enter the
// exam averages.
class QuizSectionMarksPage : public QWidget
{
    Q_OBJECT
public:
    QuizSectionMarksPage(QString schoolId, QString gradeName, QString sectionName, QString rosterSectionId,
                         QString subjectSectionId, QString subjectName, QWidget *parent = nullptr);
    ~QuizSectionMarksPage() override;

    // One saved quiz of the section, derived from the students' records.
    struct QuizSessionSummary
    {
        int quizNumber = 0;
        QString dateText;
        int maxScore = 10;
        int students = 0;
    };

    // The smallest positive number no saved quiz uses: a number freed by a deletion is taken again.
    int nextQuizNumber() const;
    // The saved quizzes, highest number first.
    QList<QuizSessionSummary> sessions() const;
    // A stored `quizzes` value as a list of entries: non-maps and empty maps dropped, sorted by
    // number ascending (a number that does not parse counts as 0).
    static QList<QVariantMap> quizList(const QVariant &value);
    // A quiz entry's number (0 when it does not parse).
    static int quizNumberOf(const QVariantMap &entry);
    // The id of a student's marks record in this subject section.
    QString marksDocumentId(const QString &studentId) const;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isSavedQuiz() const { return m_saved; }
    int currentQuizNumber() const { return m_quizNumber; }
    QDateTime currentQuizDate() const { return m_quizDate; }

Q_SIGNALS:
    void loaded();
    // A save or a deletion has ended, whatever its outcome.
    void saveEnded();
    void deletionEnded();

private:
    struct Student
    {
        QVariantMap row;
        QString id; // the trimmed document id; empty: listed, never saved
    };
    // What a save hands to the audit and the notices of one student.
    struct QuizChange
    {
        QString schoolId;
        QString gradeName;
        QString sectionName;
        QString rosterSectionId;
        QString subjectName;
        int quizNumber = 0;
        QDateTime quizDate;
        int maxScore = 0;
        QString now;
        QVariantMap student;
        QString studentId;
    };

    QCoro::Task<> load();
    void startNewQuiz(bool rebuild = true);
    void openExistingQuiz(const QuizSessionSummary &summary);
    std::optional<QVariantMap> quizForStudent(const QString &studentId, int number) const;
    QCoro::Task<> saveAll();
    QCoro::Task<> deleteCurrentQuiz();
    void clearScores();
    void showMessage(const QString &text);

    static QCoro::Task<> sendStudentNotification(QuizChange change, bool update, QString score);
    // The notices of a changed score to the supervisors and founders (the backend audits the change).
    static QCoro::Task<> logQuizChange(QuizChange change, QStringList monitorIds, QVariantMap previous, QString score);
    static QCoro::Task<QStringList> monitorUids(QString schoolId);

    void buildStudentCards();
    QWidget *headerCard();
    QWidget *studentScoreCard(int index);
    QWidget *historyCard(const QuizSessionSummary &summary);
    void redraw();
    void showFullMark();

    const QString m_schoolId;
    const QString m_gradeName;
    const QString m_sectionName;
    const QString m_rosterSectionId;
    const QString m_subjectSectionId;
    const QString m_subjectName;

    QList<Student> m_students;
    QHash<QString, QVariantMap> m_documents; // by student id: as last read or written
    int m_quizNumber = 1;
    QDateTime m_quizDate;
    bool m_saved = false;
    bool m_loading = true;
    bool m_saving = false;

    QProgressBar *m_progress = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_numberCircle = nullptr;
    QLabel *m_quizTitle = nullptr;
    QLabel *m_quizSubtitle = nullptr;
    QWidget *m_quizButtons = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_newQuiz = nullptr;
    QLineEdit *m_fullMark = nullptr;
    QLabel *m_fullMarkHint = nullptr;
    QLabel *m_studentCount = nullptr;
    QWidget *m_studentCards = nullptr;
    QVBoxLayout *m_studentColumn = nullptr;
    QList<QLineEdit *> m_scoreFields; // one per listed student, in list order
    QList<QLabel *> m_maxLabels;
    QPushButton *m_save = nullptr;
    QProgressBar *m_saveSpinner = nullptr;
    QWidget *m_history = nullptr;
    QVBoxLayout *m_historyColumn = nullptr;
};
