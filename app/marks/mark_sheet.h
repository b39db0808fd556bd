#pragma once

#include "pdf/pdf_table.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

// The marks sheet both mark-sheet documents print: its 13 columns (number, name, the six marks with
// the stored averages, annual pursuit and final result, note), their headings and fills, the text
// of a cell, and the search for a student's marks record when its expected id is missing.
class MarkSheet
{
public:
    static constexpr int columnCount = 13;

    // Headings and heading fills, from the first (rightmost) column.
    static const QStringList &headings();
    static const QList<QColor> &headingFills();

    // The text of a mark cell: empty for no value, whole digits for a whole number, two decimals
    // for any other number, any other value as trimmed text.
    static QString _formatValue(const QVariant &value);
    // One sheet row of a student and the marks map of its record (empty when it has none).
    static QStringList row(const QVariantMap &student, const QVariantMap &marks);
    // The student's `studentNumber` read as a whole decimal number, or `missing`.
    static int studentNumber(const QVariantMap &student, int missing);

    // The sheet's table: the heading row (printed once) in bold at headingSize over the column fills,
    // rows at 6.5 points, black borders, every text centred. widths are the first twelve columns in
    // points; the notes column takes what is left of contentWidth.
    struct Look
    {
        QList<double> widths;
        double border = 0.5;
        double headingSize = 7;
    };
    static NorvoPdfTable table(const QList<QStringList> &rows, const Look &look, double contentWidth);

    // A record's section: `sectionId`, else `subjectSectionId`, trimmed.
    static QString sectionOf(const QVariantMap &record);
    // The record's `marks` field when it is a map.
    static std::optional<QVariantMap> marksOf(const std::optional<QVariantMap> &record);

    // A student's marks record: the first of ids that exists (read in order, each once); else the
    // first of the student's records that `matches`, in the order read; else the student's only
    // record when there is exactly one; else none.
    static QCoro::Task<std::optional<QVariantMap>> findRecord(QStringList ids, QString studentId,
                                                              std::function<bool(const QVariantMap &)> matches);
    // What findRecord finds, for many students at once: the expected ids of all in one read (a few
    // requests), then the records of the students whose ids were all missing in another.
    struct RecordSearch
    {
        QStringList ids;
        QString studentId;
        std::function<bool(const QVariantMap &)> matches;
        // When set, the student's only record stands in only if it passes.
        std::function<bool(const QVariantMap &)> lone = {};
    };
    static QCoro::Task<QList<std::optional<QVariantMap>>> findRecords(QList<RecordSearch> searches);

private:
    MarkSheet() = delete;
};
