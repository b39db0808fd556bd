#pragma once

#include "exam_results/exam_result_cards_pdf_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class ExamDecisionPanel;
class ExamStudentResultCard;
class DovraneBusyRing;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The exam committee's review of one section's exam results in one academic year: a result card
// per student, the committee's pass decision, and printing of the cards. Supervisors and managers
// open it read-only, to view and print. It only reads; decisions go through the decision panel.
class ExamCommitteeStudentGradesPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    ExamCommitteeStudentGradesPage(QVariantMap profile, bool readOnly, QString title, QWidget *parent = nullptr);
    ~ExamCommitteeStudentGradesPage() override;

    const QVariantMap &profile() const { return m_profile; }
    bool readOnly() const { return m_readOnly; }
    const QString &title() const { return m_title; }

    const QString &schoolId() const { return m_schoolId; }
    const QString &academicYear() const { return m_academicYear; }
    const QString &gradeName() const { return m_gradeName; }
    const QString &sectionId() const { return m_sectionId; }
    const QString &sectionName() const { return m_sectionName; }
    const QString &viewMode() const { return m_viewMode; }
    const QString &selectedStudentId() const { return m_selectedStudentId; }
    ExamDecisionPanel *decisionPanel() const { return m_decisionPanel; }
    // The year choices (the year before the default, the default, the year after).
    const QStringList &academicYears() const { return m_academicYears; }
    // The students whose cards (or waiting rows) are shown, in order.
    const QStringList &shownStudentIds() const { return m_slotOrder; }

    // Whether a card offers the one-student decision: a page that may edit, the decision on, and
    // between one and maxSubjects subjects failing by their finals before the decision.
    static bool offersDecisionEdit(bool readOnly, bool decisionEnabled, int maxSubjects,
                                   const ExamResultCardData &card);

Q_SIGNALS:
    // The school options were read and shown.
    void schoolsLoaded();
    // The section's students were read and their cards placed (each card fills itself in).
    void studentsShown();
    // Every card of the shown students is built.
    void cardsBuilt();

private:
    // One student's place in the list: the waiting row until its card is built.
    struct CardSlot
    {
        QWidget *host = nullptr;
        QVBoxLayout *column = nullptr;
        QVariantMap student;
        std::optional<ExamResultCardData> card;
        // The card on screen and the student it was made for.
        QPointer<ExamStudentResultCard> shown;
        QVariantMap shownStudent;
    };
    enum class StudentsView { none, loading, error, empty, shown };

    void buildUi();
    // Reads everything shown again; the earlier content stays until each new result replaces it.
    void reload();
    QCoro::Task<> readSchools(int generation);
    QCoro::Task<> readGrades(int generation, QString schoolId);
    QCoro::Task<> readSections(int generation, QString schoolId, QString gradeName);
    QCoro::Task<> readStudents(int generation, QString schoolId, QString gradeName, QString sectionId,
                               QString sectionName);
    // The cards of the listed students, from one read of their marks.
    QCoro::Task<> readCards(int generation, QList<QVariantMap> students);

    void showSchools(const QList<QVariantMap> &options);
    void showGrades(const QStringList &names);
    void showSections(const QList<QVariantMap> &sections);
    void showStudents(const QList<QVariantMap> &students);
    void showStudentsError(const QString &message);
    void setStudentsView(StudentsView view);
    void renderSlot(const QString &studentId);
    void renderSlots();
    void updateChoices();

    void chooseSchool(const QString &id, const QString &name);
    void chooseYear(const QString &year);
    void chooseGrade(const QString &name);
    void chooseSection(const QString &id, const QString &name);
    void chooseMode(const QString &mode);
    void selectStudent(const QString &studentId);
    int decisionMaxSubjects() const;

    QCoro::Task<> printAll();
    QCoro::Task<QList<ExamResultCardData>> _cardsForCurrentSelection();
    QCoro::Task<> _printSingleStudentCard(QVariantMap student);
    QCoro::Task<> editDecision(QVariantMap student);

    // The readers of the page; each reads afresh.
    static QCoro::Task<QStringList> _gradeNames(QString schoolId);
    static QCoro::Task<QList<QVariantMap>> _sections(QString schoolId, QString gradeName);
    static QCoro::Task<QList<QVariantMap>> _studentsForSection(QString schoolId, QString gradeName, QString sectionId,
                                                              QString sectionName);
    // Each student's marks records by subject name, the students' read at once.
    static QCoro::Task<QHash<QString, QList<QVariantMap>>> _marksForStudents(QStringList studentIds);
    static QCoro::Task<QList<ExamResultCardData>> _buildCards(QList<QVariantMap> students, QString gradeName,
                                                              QString sectionName, QString academicYear,
                                                              int maxSubjects);
    static QCoro::Task<ExamResultCardData> _buildCard(QVariantMap student, QString gradeName, QString sectionName,
                                                      QString academicYear, int maxSubjects);

    const QVariantMap m_profile;
    const bool m_readOnly;
    const QString m_title;
    QString m_schoolId;
    QString m_schoolName;
    QString m_academicYear;
    QString m_gradeName;
    QString m_sectionId;
    QString m_sectionName;
    QString m_viewMode = QStringLiteral("all");
    QString m_selectedStudentId;
    QStringList m_academicYears;
    ExamDecisionPanel *m_decisionPanel = nullptr;

    int m_generation = 0;
    bool m_schoolsRead = false;
    QList<QVariantMap> m_schoolOptions;
    QStringList m_gradeNames;
    QList<QVariantMap> m_sectionRows;
    StudentsView m_studentsView = StudentsView::none;
    int m_cardsPending = 0;
    QHash<QString, CardSlot> m_slots;
    QStringList m_slotOrder;

    DovraneBusyRing *m_schoolsBusy = nullptr;
    QLabel *m_noSchools = nullptr;
    QWidget *m_content = nullptr;
    QComboBox *m_schoolBox = nullptr;
    QComboBox *m_yearBox = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QComboBox *m_sectionBox = nullptr;
    QWidget *m_hint = nullptr;
    QWidget *m_modeRow = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    DovraneBusyRing *m_studentsBusy = nullptr;
    QLabel *m_studentsError = nullptr;
    QWidget *m_noStudents = nullptr;
    QWidget *m_studentsList = nullptr;
    QLabel *m_studentsCount = nullptr;
    QVBoxLayout *m_slotsColumn = nullptr;
    QLabel *m_printNote = nullptr;
    QPushButton *m_printAll = nullptr;
    bool m_printing = false;
};
