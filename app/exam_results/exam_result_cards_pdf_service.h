#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One subject of a student's result card.
struct ExamResultSubjectRow
{
    QString subjectName;
    std::optional<int> firstSemesterAverage;
    std::optional<int> midYear;
    std::optional<int> secondSemesterAverage;
    std::optional<int> annualPursuit;
    std::optional<int> finalExam;
    std::optional<int> originalFinalAverage; // before the committee's decision
    std::optional<int> finalAverage;         // after it (the stored final when no decision raised it)
    bool decisionApplied = false;
    int decisionPointsApplied = 0;

    friend bool operator==(const ExamResultSubjectRow &, const ExamResultSubjectRow &) = default;
};

// One student's exam results, before and after the committee's decision.
struct ExamResultCardData
{
    QString studentId;
    QString studentName;
    QString gradeName;
    QString sectionName;
    QString academicYear;
    QList<ExamResultSubjectRow> subjects;
    QString result;         // "راسب", "مكمل", "ناجح بقرار", "ناجح" or "-" (no verdict yet)
    QString originalResult; // "راسب", "مكمل", "ناجح" or "-"

    // Whether the decision raised any subject.
    bool hasDecision() const;
    // Subjects whose final (after the decision) is below the pass mark.
    QStringList failedSubjects() const;
    // Subjects whose final before the decision (else the final) is below the pass mark.
    QStringList originalFailedSubjects() const;

    friend bool operator==(const ExamResultCardData &, const ExamResultCardData &) = default;
};

// Result cards as a PDF: two cards side by side on each A4 landscape page.
class ExamResultCardsPdfService
{
public:
    static inline const QString kFileName = QStringLiteral("al_dovrane_student_results.pdf");
    static inline const QString kTitle = QStringLiteral("بطاقات نتائج الطلاب");

    // The document of the cards; afterDecision prints each card's result and finals after the
    // committee's decision, else before it. No cards: one page saying so. Throws NorvoPdfError.
    static QByteArray buildPdf(const QList<ExamResultCardData> &cards, bool afterDecision);

private:
    ExamResultCardsPdfService() = delete;
};
