#pragma once

#include "accounts/spreadsheet_import_rules.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A student row kept by the student import: its number in the sheet (from 1) and its texts, the
// grade being the school's defined grade it resolved to.
struct PendingStudentExcelRow
{
    int rowNumber = 0;
    QString name;
    QString grade;
    QString phone;
    QString address;
};

// A balance row kept by the opening-balance import.
struct LegacyBalanceExcelRow
{
    int rowNumber = 0;
    QString accountName;
    double balance = 0;
};

// What the student import took from the rows under the header.
struct StudentRowsReading
{
    QList<PendingStudentExcelRow> rows;
    QStringList notes;
    int duplicates = 0;
    int incomplete = 0;
    int unknown = 0;
};

// What the balance import took from the rows under the header: each kept row with its one student.
struct BalanceRowsReading
{
    QList<QPair<LegacyBalanceExcelRow, QVariantMap>> pairs;
    QStringList notes;
    int unmatched = 0;
    int ambiguous = 0;
    int invalid = 0;
};

struct SpreadsheetSaveResult
{
    int saved = 0;
    QStringList errors; // "<label>: <error>" per failed write, in input order
};

// The headless half of the spreadsheet imports: the rows read from a sheet, the records written,
// and the writes in groups.
class SpreadsheetImportService
{
public:
    static constexpr int groupSize = 8;

    // The key a student is known by in a school: normalised name, "|", normalised grade; empty
    // when either part is.
    static QString studentKey(const QString &name, const QString &grade);
    // The rows under the header; existing students are the school's (deleted ones pass over).
    static StudentRowsReading readStudentRows(const SpreadsheetHeaderMatch &header, const QStringList &definedGrades,
                                              const QList<QVariantMap> &existingStudents);
    static BalanceRowsReading readBalanceRows(const SpreadsheetHeaderMatch &header,
                                              const QList<QVariantMap> &schoolStudents);

    // A new pending student of the school as the import writes it.
    static QVariantMap pendingStudentRecord(const PendingStudentExcelRow &row, const QString &schoolId,
                                            const QString &schoolName, const QString &creatorUid,
                                            const QString &creatorName, double approvedFee, const QString &fileName);
    // The fields merged into a student for an imported balance (the student as read before).
    static QVariantMap legacyBalanceFields(const QVariantMap &student, const LegacyBalanceExcelRow &row,
                                           const QString &fileName);

    // Adds the records groupSize at a time, the next group once the whole group has finished.
    static QCoro::Task<SpreadsheetSaveResult> addInGroups(QString collection, QList<QVariantMap> records,
                                                          QStringList labels, int size = groupSize);
    // Merges data[i] into ids[i], groupSize at a time; writes to one id go one after another in
    // input order, so the last one stays.
    static QCoro::Task<SpreadsheetSaveResult> mergeInGroups(QString collection, QStringList ids,
                                                            QList<QVariantMap> data, QStringList labels,
                                                            int size = groupSize);

private:
    SpreadsheetImportService() = delete;
};
