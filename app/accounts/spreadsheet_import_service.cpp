/*
 * Turns spreadsheet rows into student records and balance updates, and saves them in groups.
 * Reading comes first and touches no storage: rows after the header become usable entries or
 * counted, noted refusals. Separate steps then build the fields for an entry and send finished
 * records to the document store. Writes within a group may overlap, but a group ends before the
 * next begins, and updates of the same document keep their input order. A failed write becomes an
 * error text and does not stop the others.
 */
#include "accounts/spreadsheet_import_service.h"

#include "accounts/pending_student_service.h"
#include "accounts/school_accounts_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Rules = SpreadsheetImportRules;

// The duplicate check and the balance matching both take the name from here, so they agree on
// which field names a student.
QString importedStudentName(const QVariantMap &student)
{
    return RecordText::first(student, {u"fullName"_s, u"name"_s});
}

// The server time of a write: the document store takes no markers, so the writer's clock as the
// markers resolve it (UTC ISO-8601 text).
QVariant importServerTime()
{
    return NorvoClock::isoNow();
}

// A value that is not a number gives 0.0, so the previous amounts kept by a balance import are
// always numeric.
double storedNumberOrZero(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return NorvoDocumentValues::isNumber(value) ? value.toDouble() : 0.0;
}

// Shared by the tasks of one save: each task holds a copy of this struct, and the pointers in the
// copies lead to the same counter and slots.
struct ImportWriteOutcome
{
    std::shared_ptr<SpreadsheetSaveResult> result;
    std::shared_ptr<QStringList> errors; // one slot per input, so the notes keep the input order
};

// Arguments are taken by value because the coroutine can outlive the loop step that started it;
// its frame keeps its own copies. The exception is caught here, so awaiting the task does not
// throw it and the rest of the group is still awaited.
QCoro::Task<> addOneImported(QString collection, QVariantMap record, QString label, int index,
                             ImportWriteOutcome outcome)
{
    try {
        co_await NorvoDocumentStore::add(collection, record);
        ++outcome.result->saved;
    } catch (const std::exception &error) {
        (*outcome.errors)[index] = label + u": "_s + NorvoWidgetKit::errorText(error);
    }
}

// The writes of one id, one after another.
QCoro::Task<> mergeChainImported(QString collection, QString id, QList<int> indexes, QList<QVariantMap> data,
                                 QStringList labels, ImportWriteOutcome outcome)
{
    // Each write is awaited before the next starts, so of two updates to one document the later
    // input is written last. A failure is noted and the chain goes on.
    for (const int index : indexes) {
        try {
            co_await NorvoDocumentStore::set(collection, id, data.at(index), true);
            ++outcome.result->saved;
        } catch (const std::exception &error) {
            (*outcome.errors)[index] = labels.value(index) + u": "_s + NorvoWidgetKit::errorText(error);
        }
    }
}

// Meant for when the tasks are done. A write either raises saved or fills its slot, and a filled
// slot is never empty because of the ": " after the label, so no failure is lost here.
SpreadsheetSaveResult collectImportOutcome(const ImportWriteOutcome &outcome)
{
    SpreadsheetSaveResult result = *outcome.result;
    for (const QString &error : std::as_const(*outcome.errors)) {
        if (!error.isEmpty())
            result.errors << error;
    }
    return result;
}

} // namespace

// Both parts must survive normalising, as a key with a blank half would make unrelated students
// look alike. The bar keeps the end of the name from running into the grade.
QString SpreadsheetImportService::studentKey(const QString &name, const QString &grade)
{
    const QString n = TuitionAccountsText::_normalize(name);
    const QString g = TuitionAccountsText::_normalize(grade);
    if (n.isEmpty() || g.isEmpty())
        return {};
    return n + u'|' + g;
}

StudentRowsReading SpreadsheetImportService::readStudentRows(const SpreadsheetHeaderMatch &header,
                                                             const QStringList &definedGrades,
                                                             const QList<QVariantMap> &existingStudents)
{
    QSet<QString> existing;
    for (const QVariantMap &student : existingStudents) {
        // A deleted student does not block importing the same name and grade again.
        if (SchoolAccountsService::isTrue(student, u"isDeleted"_s))
            continue;
        const QString key =
            studentKey(importedStudentName(student), RecordText::first(student, {u"gradeName"_s, u"grade"_s}));
        if (!key.isEmpty())
            existing.insert(key);
    }

    StudentRowsReading reading;
    QSet<QString> taken;
    const QList<QStringList> &rows = header.sheet.rows;
    for (qsizetype r = header.headerRow + 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // Notes count rows from 1: with the header at index 2, the first data row has r = 3 and is
        // reported as row 4.
        const int number = static_cast<int>(r + 1);
        const QString name = header.cellOf(row, Rules::kName);
        const QString gradeText = header.cellOf(row, Rules::kGrade);
        // A row with neither name nor grade is passed over without a note, even if it holds a
        // phone or an address.
        if (name.isEmpty() && gradeText.isEmpty())
            continue;
        if (name.isEmpty() || gradeText.isEmpty()) {
            reading.notes << u"صف Excel %1: الاسم أو الصف فارغ"_s.arg(number);
            ++reading.incomplete;
            continue;
        }
        const std::optional<QString> grade = Rules::_resolveImportedGrade(gradeText, definedGrades);
        if (!grade) {
            // The grade text and the name go in through one arg call, so a "%3" inside the grade
            // text is not taken for a place marker.
            reading.notes << u"صف Excel %1: لم أتعرف على الصف \"%2\" للطالب %3"_s.arg(number).arg(gradeText, name);
            ++reading.unknown;
            continue;
        }
        // Built from the resolved grade, so two spellings of one grade in the file lead to the
        // same key.
        const QString key = studentKey(name, *grade);
        // Within the file the first row wins; later rows with its key are noted as duplicates.
        if (existing.contains(key) || taken.contains(key)) {
            reading.notes << u"تم تجاوز المكرر: "_s + name + u" - "_s + *grade;
            ++reading.duplicates;
            continue;
        }
        taken.insert(key);
        reading.rows.append({number, name, *grade, header.cellOf(row, Rules::kPhone),
                             header.cellOf(row, Rules::kAddress)});
    }
    return reading;
}

BalanceRowsReading SpreadsheetImportService::readBalanceRows(const SpreadsheetHeaderMatch &header,
                                                             const QList<QVariantMap> &schoolStudents)
{
    // Holds a list for each name, because a name shared by two students has to be refused and not
    // given to one of them.
    QHash<QString, QList<QVariantMap>> byName;
    for (const QVariantMap &student : schoolStudents) {
        if (SchoolAccountsService::isTrue(student, u"isDeleted"_s))
            continue;
        const QString name = TuitionAccountsText::_normalize(importedStudentName(student));
        if (!name.isEmpty())
            byName[name].append(student);
    }

    BalanceRowsReading reading;
    const QList<QStringList> &rows = header.sheet.rows;
    for (qsizetype r = header.headerRow + 1; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        const int number = static_cast<int>(r + 1);
        const QString account = header.cellOf(row, Rules::kAccount);
        // Comes before the balance is parsed, so blank and totals rows are not counted as invalid.
        if (account.isEmpty() || Rules::_looksLikeSummaryName(account))
            continue;
        const std::optional<double> balance = Rules::_parseImportedBalance(header.cellOf(row, Rules::kBalance));
        if (!balance) {
            reading.notes << u"صف Excel %1: رصيد غير صالح للطالب "_s.arg(number) + account;
            ++reading.invalid;
            continue;
        }
        const QList<QVariantMap> matches = byName.value(TuitionAccountsText::_normalize(account));
        if (matches.isEmpty()) {
            reading.notes << u"غير مطابق: "_s + account;
            ++reading.unmatched;
        } else if (matches.size() > 1) {
            reading.notes << u"اسم مكرر داخل المدرسة ويحتاج مراجعة: "_s + account;
            ++reading.ambiguous;
        } else {
            // Two rows for the same account both become pairs; repeats are not filtered here.
            reading.pairs.append({LegacyBalanceExcelRow{number, account, *balance}, matches.first()});
        }
    }
    return reading;
}

QVariantMap SpreadsheetImportService::pendingStudentRecord(const PendingStudentExcelRow &row, const QString &schoolId,
                                                           const QString &schoolName, const QString &creatorUid,
                                                           const QString &creatorName, double approvedFee,
                                                           const QString &fileName)
{
    // The record of a student registered by hand, with the file and row it came from.
    const PendingStudentService::NewStudent student{schoolId, schoolName, row.grade, row.name, row.phone, row.address};
    const QVariantMap creator{{u"uid"_s, creatorUid}, {u"fullName"_s, creatorName}};
    QVariantMap record = PendingStudentService::newRecord(student, approvedFee, creator, creatorUid);
    // Added after newRecord has built the record, since insert replaces whatever stands under the
    // same key.
    record.insert(u"excelImportFile"_s, fileName);
    record.insert(u"excelImportRow"_s, row.rowNumber);
    return record;
}

QVariantMap SpreadsheetImportService::legacyBalanceFields(const QVariantMap &student, const LegacyBalanceExcelRow &row,
                                                          const QString &fileName)
{
    // The sheet gives what is still owed, so the paid amount is worked back from the net fee: 1000
    // with a balance of 250 gives 750 paid. A balance of 1200 would give -200, which is held at 0,
    // while the remaining amount is still stored as 1200.
    const double paid = std::max(0.0, DovraneTuitionUtils::netFee(student) - row.balance);
    return {
        {u"legacyPreviousTuitionFee"_s, storedNumberOrZero(student, u"tuitionFee"_s)},
        {u"legacyPreviousTuitionPaid"_s, storedNumberOrZero(student, u"tuitionPaid"_s)},
        {u"legacyImportedBalance"_s, row.balance},
        {u"legacyImportedTuitionPaid"_s, paid},
        {u"legacyBalanceImportFile"_s, fileName},
        {u"legacyBalanceImportRow"_s, row.rowNumber},
        {u"legacyBalanceImportedAt"_s, importServerTime()},
        {u"tuitionPaid"_s, paid},
        {u"tuitionRemaining"_s, row.balance},
        {u"tuitionUpdatedAt"_s, importServerTime()},
        {u"updatedAt"_s, importServerTime()},
    };
}

QCoro::Task<SpreadsheetSaveResult> SpreadsheetImportService::addInGroups(QString collection, QList<QVariantMap> records,
                                                                         QStringList labels, int size)
{
    // With a size of 0, start would not advance and the loop would not end.
    size = std::max(1, size);
    ImportWriteOutcome outcome{std::make_shared<SpreadsheetSaveResult>(),
                               std::make_shared<QStringList>(records.size(), QString())};
    for (qsizetype start = 0; start < records.size(); start += size) {
        // Tasks start when called: the whole group is in flight before the first is awaited.
        std::vector<QCoro::Task<>> group;
        // Five records with a size of 2 give groups starting at 0, 2 and 4, the last holding one
        // record. A missing label reads as empty, so labels may be shorter than records.
        for (qsizetype i = start; i < std::min<qsizetype>(start + size, records.size()); ++i)
            group.push_back(addOneImported(collection, records.at(i), labels.value(i), static_cast<int>(i), outcome));
        for (QCoro::Task<> &task : group)
            co_await task;
    }
    co_return collectImportOutcome(outcome);
}

QCoro::Task<SpreadsheetSaveResult> SpreadsheetImportService::mergeInGroups(QString collection, QStringList ids,
                                                                           QList<QVariantMap> data, QStringList labels,
                                                                           int size)
{
    size = std::max(1, size);
    ImportWriteOutcome outcome{std::make_shared<SpreadsheetSaveResult>(),
                               std::make_shared<QStringList>(ids.size(), QString())};
    for (qsizetype start = 0; start < ids.size(); start += size) {
        // order keeps the ids as they first appear, since QHash has no fixed order. Ids a, b, a in
        // one group give the order a, b with chains 0, 2 for a and 1 for b, so two tasks run and
        // the updates of a do not overlap.
        QStringList order;
        QHash<QString, QList<int>> chains;
        for (qsizetype i = start; i < std::min<qsizetype>(start + size, ids.size()); ++i) {
            if (!chains.contains(ids.at(i)))
                order << ids.at(i);
            chains[ids.at(i)].append(static_cast<int>(i));
        }
        std::vector<QCoro::Task<>> group;
        // data needs an entry for each id, as the chain reads it with at().
        for (const QString &id : std::as_const(order))
            group.push_back(mergeChainImported(collection, id, chains.value(id), data, labels, outcome));
        // The group is finished before the next one starts, so an id that returns in a later group
        // is written after its earlier update.
        for (QCoro::Task<> &task : group)
            co_await task;
    }
    co_return collectImportOutcome(outcome);
}
