#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

// The committee's pass decision: a budget of points per student, per school and academic year,
// that raises whole failing subjects to the pass mark. Settings are one committee record per school
// and year; the decisions on one student's marks records are one call of norvo_exam_decision_write,
// which checks the caller, keeps the original finals and holds the student's decisions together to
// the settings' budget, writing all or none; a student whose subjects were raised gets a notice.
class ExamDecisionService
{
public:
    static constexpr int defaultPoints = 10;
    static constexpr int defaultMaxSubjects = 2;

    // What a settings record holds that the screens use: points and maximum only when stored as
    // whole numbers above 0; enabled only when stored as the boolean true.
    struct StoredSettings
    {
        std::optional<int> points;
        std::optional<int> maxSubjects;
        bool enabled = false;
    };

    // The school's students that are not deleted, in read order, and every marks record of them
    // grouped by studentId (read order kept inside a group).
    struct SchoolMarks
    {
        QList<QVariantMap> students; // each with _documentId
        QHash<QString, QList<QVariantMap>> marksByStudent;
    };

    struct ApplyOutcome
    {
        int students = 0; // students helped
        int subjects = 0; // subjects raised
    };

    struct PreviewCounts
    {
        int beneficiaries = 0;
        int passByDecision = 0;
        int remainSupplementary = 0;
        int failedBySubjectCount = 0;
        int raisedSubjects = 0;

        friend bool operator==(const PreviewCounts &, const PreviewCounts &) = default;
    };

    // One failing subject of one student, as the per-student distribution shows it.
    struct StudentEntry
    {
        QString recordId;
        QString subjectName;
        int originalFinal = 0;
        int need = 0;
        bool applied = false;
    };

    struct StudentSaveOutcome
    {
        int remaining = 0;
        QStringList raised;
        QStringList notRaised;
    };

    struct NoticeTexts
    {
        QString title;
        QString message;
    };

    // Called after each student (or record) of a long run: how many are done of how many.
    using Progress = std::function<void(int done, int total)>;

    // "decision_settings_" + school + "_" + year, the year's characters outside [0-9A-Za-z_-] as "_".
    static QString settingsId(const QString &schoolId, const QString &academicYear);
    // The stored settings of the school and year; a missing record reads as nothing stored. A failed
    // read throws, so that the caller can keep what it shows.
    static QCoro::Task<StoredSettings> loadSettings(QString schoolId, QString academicYear);
    // Merges the fields with the record's common fields (type, school, year, sender, times) into
    // the school's settings record through the committee's write path.
    static QCoro::Task<> writeSettings(QString schoolId, QString schoolName, QString academicYear,
                                       QVariantMap fields);

    // One decision on one marks record: applied with the original final, 50 and the points, or
    // removed (finals none, points 0).
    struct Decision
    {
        bool enable = false;
        QString markDocumentId;
        std::optional<int> originalFinal;
        std::optional<int> decisionFinal;
        int points = 0;
    };
    // The decisions on one student's records, in order, in one backend call: all written or none.
    // The backend's refusal reaches the caller unchanged.
    static QCoro::Task<> writeStudentDecisions(QString schoolId, QString studentId, QString academicYear,
                                               QList<Decision> decisions);
    // One decision alone, as writeStudentDecisions.
    static QCoro::Task<> writeDecisionMark(bool enable, QString markDocumentId, QString schoolId, QString studentId,
                                           QString academicYear, std::optional<int> originalFinal = std::nullopt,
                                           std::optional<int> decisionFinal = std::nullopt, int points = 0);
    // The notice's title and message for the raised and the still failing subjects.
    static NoticeTexts noticeTexts(const QStringList &raised, const QStringList &notRaised);
    // The student's notice record and, with a userUid, its push; nothing for an empty raised list.
    // Never fails: the record and the push each keep their failures to themselves.
    static QCoro::Task<> notifyStudent(QStringList raised, QStringList notRaised, QVariantMap student,
                                       QString studentId, QString pageSchoolName, QString academicYear);

    // The school's students and their marks records (the whole marks collection read once).
    static QCoro::Task<SchoolMarks> readSchoolMarks(QString schoolId);
    // Raises, student by student, every failing subject the budget covers (nearest to passing
    // first, never partly, subjects decided before left alone), notifies each helped student, then
    // stores the settings as enabled. A failure stops the run where it is and reaches the caller.
    static QCoro::Task<ApplyOutcome> applyToAll(QString schoolId, QString schoolName, QString academicYear,
                                                int points, int maxSubjects, Progress progress = {});
    // Removes every decision of the school's students and stores the settings as off; the number
    // of records restored.
    static QCoro::Task<int> removeFromAll(QString schoolId, QString schoolName, QString academicYear, int points,
                                          int maxSubjects, Progress progress = {});
    // What the settings would do, counted from the original finals; nothing is written.
    static PreviewCounts previewCounts(const SchoolMarks &marks, int points, int maxSubjects);
    static QCoro::Task<PreviewCounts> decisionPreview(QString schoolId, int points, int maxSubjects);

    // The student's failing subjects by their original finals, in the records' order.
    static QList<StudentEntry> studentEntries(const QList<QVariantMap> &marksRecords);
    // The points each selected record gets, walking the selection in order within the budget.
    static QHash<QString, int> grants(const QList<StudentEntry> &entries, const QStringList &selection, int points);
    // Removes the decisions the student had, applies the selection in order within the budget and
    // notifies the student when anything was raised.
    static QCoro::Task<StudentSaveOutcome> saveStudentDecision(QList<StudentEntry> entries, QStringList selection,
                                                               int points, QString schoolId, QString schoolName,
                                                               QString academicYear, QString studentId,
                                                               QVariantMap student);

private:
    ExamDecisionService() = delete;
};
