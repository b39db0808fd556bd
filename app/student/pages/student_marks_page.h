#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QTabWidget;
class QVBoxLayout;

// What one subject card of the exams tab shows, read from its subject entry. Every value is a
// whole number or none.
struct StudentMarksCardValues
{
    std::optional<int> f1Month1, f1Month2, midYear, f2Month1, f2Month2, finalExam;
    // Computed from the kinds, else the stored result.
    std::optional<int> firstSemesterAverage, secondSemesterAverage, annualPursuit, finalAverage;
    // A committee decision raised the final average (decisionApplied is the boolean true).
    bool decisionHolds = false;
    std::optional<int> preDecisionAverage;
    std::optional<int> points;
    // The final average the card shows (the decision's while it holds).
    std::optional<int> shownFinal;
    // The level word of the shown final; empty without one.
    QString levelWord;

    // The value of a row key (a kind or a derived average); none for any other key.
    std::optional<int> value(const QString &key) const;
    // The decision shows as a change: it holds and the pre-decision average differs from the shown final.
    bool decisionChangesFinal() const;
};

// The signed-in student's read-only marks, live: the exams tab (derived averages, the level and a
// committee decision) and the quizzes tab, one card per subject.
class StudentMarksPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(QString focusSubject READ focusSubject CONSTANT)
    Q_PROPERTY(int initialTab READ initialTab CONSTANT)
public:
    // initialTab 0: exams, 1: quizzes (clamped to these).
    explicit StudentMarksPage(QVariantMap profile, QString focusSubject = {}, int initialTab = 0,
                              QWidget *parent = nullptr);
    ~StudentMarksPage() override;

    QVariantMap profile() const { return m_profile; }
    QString focusSubject() const { return m_focusSubject; }
    int initialTab() const { return m_initialTab; }

    // A stored value as a whole number: numbers and decimal texts rounded half away from zero;
    // missing, null, blank or unparsable values are none.
    static std::optional<int> _number(const QVariantMap &map, const QString &key);
    // The mean rounded half up; none when any input is none.
    static std::optional<int> _average2(std::optional<int> a, std::optional<int> b);
    static std::optional<int> _average3(std::optional<int> a, std::optional<int> b, std::optional<int> c);
    // The first candidate whose trimmed text is neither empty nor "null" (any case), trimmed; else the fallback.
    static QString _firstText(const QVariantList &candidates, const QString &fallback);
    // The subject entries of the exams tab for these marks documents, sorted (the focused subject
    // first, then by subject). Sections are read once per id within the call; a failed section read
    // fails the call.
    static QCoro::Task<QList<QVariantMap>> _loadMarkSources(QList<QVariantMap> docs, QString focusSubject);
    // What the card of a subject entry shows.
    static StudentMarksCardValues _cardValues(const QVariantMap &entry);

Q_SIGNALS:
    // A body or tab was drawn again (a state, a list, a finished load of the exam entries).
    void bodyShown();

private:
    QCoro::Task<> start();
    void subscribe();
    void showMessage(const QString &title, const QString &text);
    void showProgress();
    void showList(const QList<QVariantMap> &docs);
    QCoro::Task<> loadExamEntries(QList<QVariantMap> docs, int generation);
    void _examView(const QList<QVariantMap> &entries);
    void _quizView(const QList<QVariantMap> &docs);
    void ensureTabs();
    void setBody(QWidget *body);

    const QVariantMap m_profile;
    const QString m_focusSubject;
    const int m_initialTab;
    const QString m_studentId;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QVBoxLayout *m_bodyLayout = nullptr;
    QTabWidget *m_tabs = nullptr;
    QVBoxLayout *m_examLayout = nullptr;
    QVBoxLayout *m_quizLayout = nullptr;
    int m_loadGeneration = 0;     // the latest list's load
    int m_shownGeneration = 0;    // the load whose cards are on screen
};

// The quizzes tab: each subject's quizzes, never mixed into the exam results. Its rules are public
// for tests.
class StudentQuizMarksView : public QWidget
{
public:
    StudentQuizMarksView(const QList<QVariantMap> &docs, const QString &focusSubject, QWidget *parent = nullptr);

    // A map with its keys as text; anything else is an empty map.
    static QVariantMap _map(const QVariant &value);
    // The whole number of the quizNumber text; 0 when it does not parse.
    static int _quizNumber(const QVariantMap &quiz);
    // The non-empty quiz maps of a document by quiz number; none when quizzes is not a list.
    static QList<QVariantMap> _quizzesOf(const QVariantMap &document);
    // One entry per document with quizzes: a copy with the resolved subjectName and teacherName and
    // the cleaned quizzes, sorted like the exam entries.
    static QList<QVariantMap> _entries(const QList<QVariantMap> &docs, const QString &focusSubject);
};
