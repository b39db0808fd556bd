// The accounts department's spreadsheet import of students against a running stand-in, over the
// committed 2,000-row workbook (bench/accounts/data, written by make_bench_workbooks.py there) as
// .xls and as .xlsx:
//  - reading: from the file's bytes to its sheets of cleaned texts and the header found, in rows per
//    second, beside the reader alone (XlsReader's sheet, XlsxWorkbook's rows: no cleaning, no search);
//  - saving: W pending-student records (400 by default) added in groups of 8 concurrent adds, in rows
//    per second and ms per round, beside the same records added one at a time.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env QT_QPA_PLATFORM=offscreen bench_spreadsheet_import [--rounds R]
//       [--save-rows W] [--save-rounds S] [--data DIR]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Signs
// in as an accounts account of its own school and removes the school's students and the account at
// the end.
#include "accounts/spreadsheet_import_rules.h"
#include "accounts/spreadsheet_import_service.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_document_store.h"
#include "xls_reader_base.h"
#include "xlsx/xlsx_workbook.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

// Beside this file; a compiler cache with a base folder makes __FILE__ relative to the build folder,
// two folders above the program.
QString spreadsheetBenchDataDir()
{
    const QString here = QString::fromUtf8(__FILE__);
    const QString buildDir = QDir(QCoreApplication::applicationDirPath()).filePath(u"../.."_s);
    const QFileInfo file(QDir::isAbsolutePath(here) ? here : QDir(buildDir).filePath(here));
    return QDir::cleanPath(file.absolutePath() + u"/data"_s);
}

QByteArray spreadsheetBenchFile(const QString &dir, const QString &name)
{
    QFile file(dir + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("missing " + file.fileName()).toStdString());
    return file.readAll();
}

// Reads the workbook with the import's rules; the number of rows under the header.
qsizetype spreadsheetBenchRead(const QString &name, const QByteArray &bytes)
{
    const auto sheets = SpreadsheetImportRules::decodeWorkbook(name, bytes);
    const auto header = SpreadsheetImportRules::_findSpreadsheetHeader(
        sheets, {SpreadsheetImportRules::kName, SpreadsheetImportRules::kGrade});
    if (!header)
        throw std::runtime_error("no header found");
    return header->sheet.rows.size() - header->headerRow - 1;
}

qsizetype spreadsheetBenchReaderAlone(bool legacy, const QByteArray &bytes)
{
    if (legacy) {
        const XlsReader reader = XlsReader::fromBytes(bytes);
        qsizetype cells = 0;
        for (int i = 0; i < reader.sheetCount(); ++i)
            cells += reader.sheet(i).cells.size();
        return cells;
    }
    const XlsxWorkbook book = XlsxWorkbook::fromBytes(bytes);
    qsizetype rows = 0;
    for (const XlsxSheet &sheet : book.sheets())
        rows += sheet.rows.size();
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));
    const int saveRows = qMax(8, intArg(args, u"--save-rows"_s, 400));
    const int saveRounds = qMax(1, intArg(args, u"--save-rounds"_s, 5));
    const qsizetype dataAt = args.indexOf(u"--data"_s);
    const QString dataDir = dataAt >= 0 && dataAt + 1 < args.size() ? args.at(dataAt + 1) : spreadsheetBenchDataDir();

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    int status = 0;
    QByteArray xls, xlsx;
    try {
        xls = spreadsheetBenchFile(dataDir, u"students_2000.xls"_s);
        xlsx = spreadsheetBenchFile(dataDir, u"students_2000.xlsx"_s);

        // ---- reading
        for (const bool legacy : {true, false}) {
            const QString name = legacy ? u"students_2000.xls"_s : u"students_2000.xlsx"_s;
            const QByteArray &bytes = legacy ? xls : xlsx;
            std::vector<double> ms, anchorMs;
            qsizetype rows = 0;
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer timer;
                timer.start();
                rows = spreadsheetBenchRead(name, bytes);
                ms.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                spreadsheetBenchReaderAlone(legacy, bytes);
                anchorMs.push_back(timer.nsecsElapsed() / 1e6);
            }
            const QString kind = legacy ? u".xls"_s : u".xlsx"_s;
            const QString anchor = legacy ? u"XlsReader alone"_s : u"XlsxWorkbook alone"_s;
            out() << kind << ": " << rows << " rows under the header" << Qt::endl;
            timing(u"spreadsheet import: read + header "_s + kind, ms, anchor, anchorMs);
            result(u"spreadsheet import: read + header "_s + kind + u" rows/s p50"_s, rows / (median(ms) / 1000.0),
                   u"rows/s"_s, anchor, rows / (median(anchorMs) / 1000.0));
        }
    } catch (const std::exception &e) {
        out() << "bench_spreadsheet_import: " << e.what() << Qt::endl;
        return 1;
    }

    // ---- saving
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString school = u"bench_import_"_s + run + u"_school"_s;
    const QString email = u"bench.import."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;
    const Seeded seeded{{}, {email}, run, {}, {u"students"_s}};
    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString uid = created->toObject().value(u"id"_s).toString();
    if (!NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid,
                                                    {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s},
                                                     {u"uid"_s, uid}, {u"email"_s, email}, {u"isActive"_s, true},
                                                     {u"schoolIds"_s, QJsonArray{school}}})})) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const auto sheets = SpreadsheetImportRules::decodeWorkbook(u"students_2000.xlsx"_s, xlsx);
        const auto header = SpreadsheetImportRules::_findSpreadsheetHeader(
            sheets, {SpreadsheetImportRules::kName, SpreadsheetImportRules::kGrade});
        const QStringList grades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s, u"الثالث الابتدائي"_s,
                                 u"الرابع الابتدائي"_s, u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s};
        const StudentRowsReading reading = SpreadsheetImportService::readStudentRows(*header, grades, {});
        if (reading.rows.size() < saveRows)
            throw std::runtime_error("the workbook holds too few students");
        out() << "saving " << saveRows << " of " << reading.rows.size() << " kept rows" << Qt::endl;

        std::vector<double> grouped, single;
        for (int r = 0; r < saveRounds; ++r) {
            for (const int size : {SpreadsheetImportService::groupSize, 1}) {
                QList<QVariantMap> records;
                QStringList labels;
                for (int i = 0; i < saveRows; ++i) {
                    const PendingStudentExcelRow &row = reading.rows.at(i);
                    records << SpreadsheetImportService::pendingStudentRecord(row, school, u"مدرسة القياس"_s, uid,
                                                                              u"حسابات القياس"_s, 0, u"students_2000.xlsx"_s);
                    labels << row.name;
                }
                QElapsedTimer timer;
                timer.start();
                const SpreadsheetSaveResult saved = await(
                    SpreadsheetImportService::addInGroups(u"students"_s, records, labels, size));
                (size == 1 ? single : grouped).push_back(timer.nsecsElapsed() / 1e6);
                if (saved.saved != saveRows)
                    throw std::runtime_error(("adds failed: " + saved.errors.value(0)).toStdString());
            }
            // Each round starts from an empty school.
            if (!removeSeeded(*env, Seeded{{}, {}, run, {}, {u"students"_s}}))
                throw std::runtime_error("cleanup between rounds failed");
        }
        timing(u"spreadsheet import: save %1 rows in groups of 8"_s.arg(saveRows), grouped, u"one add at a time"_s,
               single);
        result(u"spreadsheet import: save rows/s p50 (groups of 8)"_s, saveRows / (median(grouped) / 1000.0), u"rows/s"_s,
               u"one add at a time"_s, saveRows / (median(single) / 1000.0));
    } catch (const std::exception &e) {
        out() << "bench_spreadsheet_import: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
