// The accounts department's financial summary against a running stand-in, signed in as the
// department: a school of S students (3,000 by default) with P payments (10,000 by default) spread
// over them:
//  - time to figures with one read of the students and one of the payments, grouped by student
//    (InvestorFinancialSummaryPage::_loadSummary);
//  - the same figures with one payments query per student, one after the other (the comparison
//    kept only here);
//  - anchor: the same sums in the database (libpq), one statement.
// The three must give the same figures; a difference fails the run.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_financial_summary [--students S] [--payments P] [--rounds R]
//
// Seeds through libpq; removes what it seeded and the account at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "investor/investor_financial_summary_page.h"
#include "services/norvo_document_store.h"
#include "utils/record_text.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

double summaryBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Students with a fee and a stored paid amount, payments spread over them (some above the stored
// paid), and a tenth of the students with older field names only.
bool seedSummarySchool(Database &db, const QString &prefix, int students, int payments)
{
    // This text goes in as $1 in both inserts and is the start of every id: student 12 is
    // <prefix>_s12 and the school is <prefix>_school. The removal by path prefix in main relies on
    // that shape.
    const QByteArray p = prefix.toUtf8();
    // Students with i divisible by 10 get totalFee and paidAmount, the others tuitionFee and
    // tuitionPaid: i = 10 has fee 900 and paid 300, i = 13 has fee 1150 and paid 300. Multiplying
    // k by 7919 scatters the payments: with 3,000 students, k = 1 pays 75 for student 1919, and
    // 10,000 payments give each student three or four. k * 7919 is int arithmetic, so PostgreSQL
    // refuses more than 271,182 payments. ANALYZE comes last so that the timed queries are planned
    // with statistics that include the new rows.
    return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'students/' || $1 || '_s' || i, 'students', $1 || '_s' || i, "
                   "       CASE WHEN i % 10 = 0 "
                   "            THEN jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $1 || '_school', "
                   "                     'totalFee', 900, 'paidAmount', 100 * (i % 7)) "
                   "            ELSE jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $1 || '_school', "
                   "                     'tuitionFee', 500 + 50 * (i % 20), 'tuitionPaid', 100 * (i % 5)) END "
                   "FROM generate_series(0, $2::int - 1) i",
                   {p, QByteArray::number(students)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'tuition_payments/' || $1 || '_p' || k, 'tuition_payments', $1 || '_p' || k, "
                   "       jsonb_build_object('studentId', $1 || '_s' || ((k * 7919) % $2::int), "
                   "           'schoolId', $1 || '_school', 'amount', 50 + 25 * (k % 9), 'paymentMethod', 'cash') "
                   "FROM generate_series(0, $3::int - 1) k",
                   {p, QByteArray::number(students), QByteArray::number(payments)})
        && db.exec("ANALYZE public.norvo_documents");
}

// The figures the Part describes, with one payments query per counted student, in sequence.
QCoro::Task<QVariantMap> summaryWithReadsPerStudent(QList<QVariantMap> schools)
{
    auto readingStudents = NorvoDocumentStore::all(u"students"_s);
    const QList<QVariantMap> students = co_await std::move(readingStudents);
    // Keyed by the student's document id, the value the seeded payments carry in studentId.
    QHash<QString, double> sums;
    for (const QVariantMap &school : schools) {
        for (const QVariantMap &student : students) {
            // The read above names no school, so students of other schools have to be dropped
            // here, before a query is spent on them.
            if (!InvestorFinancialSummaryPage::_studentBelongsToSchool(student, school))
                continue;
            const QString id = RecordText::documentId(student);
            double sum = 0;
            // A failed read throws before anything is added, so this student's sum stays 0 and the
            // loop goes on to the next student.
            try {
                // Each query is awaited before the next one is sent, so the cost is one round trip
                // per student: 3,000 in a row for the default school.
                auto reading = NorvoDocumentStore::where(u"tuition_payments"_s, {{u"studentId"_s, id}});
                const QList<QVariantMap> payments = co_await std::move(reading);
                for (const QVariantMap &payment : payments)
                    sum += InvestorFinancialSummaryPage::firstNonZero(payment,
                                                                      InvestorFinancialSummaryPage::paymentAmountFields);
            } catch (const std::exception &) {
            }
            // insert replaces, so a student who matched two listed schools would be read twice but
            // keep a single sum. A student without payments still gets an entry, of 0.
            sums.insert(id, sum);
        }
    }
    co_return InvestorFinancialSummaryPage::summaryOf(schools, students, sums);
}

// The same sums in one statement: every seeded student has either tuitionFee or the older fields.
bool summaryInDatabase(Database &db, const QString &school, QStringList *figures)
{
    QList<QStringList> rows;
    // Paid is the larger of the stored amount and the sum of the payments, never both added.
    // Student 0 of the default school has fee 900, stored paid 0 and payments 50 + 125 + 200 + 50
    // = 425, so 425 counts as paid and the student is waiting. The LEFT JOIN keeps students
    // without payments, whose fees would otherwise vanish from the total. A fee of 0 counts as
    // waiting, while a null fee would be counted in neither group.
    const bool ok = db.exec(
        "WITH s AS (SELECT document_id, data FROM public.norvo_documents "
        "           WHERE collection_path = 'students' AND data ->> 'schoolId' = $1), "
        "p AS (SELECT data ->> 'studentId' AS student, sum((data ->> 'amount')::numeric) AS paid "
        "      FROM public.norvo_documents WHERE collection_path = 'tuition_payments' AND data ->> 'schoolId' = $1 "
        "      GROUP BY 1), "
        "f AS (SELECT coalesce((s.data ->> 'tuitionFee')::numeric, (s.data ->> 'totalFee')::numeric) AS fee, "
        "             greatest(coalesce((s.data ->> 'tuitionPaid')::numeric, (s.data ->> 'paidAmount')::numeric, 0), "
        "                      coalesce(p.paid, 0)) AS paid "
        "      FROM s LEFT JOIN p ON p.student = s.document_id) "
        "SELECT round(sum(fee)), round(sum(paid)), count(*) FILTER (WHERE fee > 0 AND fee - paid <= 0), "
        "       count(*) FILTER (WHERE NOT (fee > 0 AND fee - paid <= 0)) FROM f",
        {school.toUtf8()}, &rows);
    // figures is written only on success, so the caller's list stays as it was after a failure.
    if (ok && !rows.isEmpty())
        *figures = rows.first();
    return ok && !rows.isEmpty();
}

// The order must stay fees, paid, completed, waiting, as in the SELECT above, because the lists
// are compared position by position as text. Amounts are rounded after summing, as the statement
// does, so both sides print whole numbers. A missing key reads as 0.
QStringList figuresOf(const QVariantMap &summary)
{
    return {QString::number(qRound64(summary.value(u"fees"_s).toDouble())),
            QString::number(qRound64(summary.value(u"paid"_s).toDouble())),
            QString::number(summary.value(u"completed"_s).toInt()), QString::number(summary.value(u"waiting"_s).toInt())};
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt's standard locations now point to test directories, away from the user's own settings and
    // data.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // At least one student, because the seeding takes k * 7919 modulo this count.
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    // Zero payments is valid: generate_series(0, -1) yields no rows, and paid then rests on the
    // stored amounts.
    const int paymentCount = qMax(0, intArg(args, u"--payments"_s, 10000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    // The time in milliseconds keeps the ids and the email of one run apart from those left by
    // another.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_summary_"_s + run;
    // Must equal the $1 || '_school' that the seeding statements build, or the sums find no
    // students.
    const QString schoolId = prefix + u"_school"_s;
    const QString email = u"bench.summary."_s + run + u"@dovrane.school"_s;
    const auto account = makeAccount(*env, email);
    if (!account)
        return 1;
    const QString password = account->password;
    const QString uid = account->uid;
    // Described before anything is seeded, so the early exit below and the end of main remove the
    // same records.
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"tuition_payments/"_s + prefix)},
                        {email},
                        prefix,
                        {},
                        {}};
    if (!NorvoBench::seed(*env, QJsonArray{document(u"users"_s, uid,
                                                    {{u"uid"_s, uid}, {u"role"_s, u"investor"_s}, {u"email"_s, email},
                                                     {u"fullName"_s, u"حسابات القياس"_s},
                                                     {u"schoolIds"_s, QJsonArray{schoolId}}, {u"isActive"_s, true}})})) {
        removeSeeded(*env, seeded);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    // Failures from here on are thrown and end up in status, so that the shutdown and the removal
    // below still run.
    int status = 0;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        out() << "seeding a school of " << studentCount << " students and " << paymentCount << " payments" << Qt::endl;
        if (!seedSummarySchool(db, prefix, studentCount, paymentCount))
            throw std::runtime_error("seeding failed");
        // Built by hand, since no school document is seeded; _documentId has to match the
        // students' schoolId.
        const QList<QVariantMap> schools{{{u"_documentId"_s, schoolId}, {u"name"_s, u"مدرسة القياس"_s}}};

        // Taken once after seeding and used as the reference for both ways of reading; nothing
        // changes the records between here and the removal.
        QStringList expected;
        if (!summaryInDatabase(db, schoolId, &expected))
            throw std::runtime_error("the database sums failed");

        std::vector<double> groupedMs, perStudentMs, anchorMs;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const auto loaded = await(InvestorFinancialSummaryPage::_loadSummary(schools));
            // The time is taken before the figures are checked, so formatting and comparing stay
            // out of it.
            groupedMs.push_back(summaryBenchMs(timer));
            // A reported payments error fails the run even when the figures happen to agree.
            if (!loaded.paymentsError.isEmpty() || figuresOf(loaded.summary) != expected)
                throw std::runtime_error(("the grouped read gave " + figuresOf(loaded.summary).join(u' ') + " instead of "
                                          + expected.join(u' ') + " " + loaded.paymentsError)
                                             .toStdString());
            timer.restart();
            // A separate list, so that the timed anchor leaves the reference figures alone.
            QStringList again;
            if (!summaryInDatabase(db, schoolId, &again))
                throw std::runtime_error("the database sums failed");
            anchorMs.push_back(summaryBenchMs(timer));
        }
        // The per-student reads are slow: one round is enough to compare.
        {
            QElapsedTimer timer;
            timer.start();
            const QVariantMap summary = await(summaryWithReadsPerStudent(schools));
            perStudentMs.push_back(summaryBenchMs(timer));
            if (figuresOf(summary) != expected)
                throw std::runtime_error("the per-student reads gave other figures");
        }

        out() << "a school of " << studentCount << " students and " << paymentCount << " payments; figures "
              << expected.join(u' ') << " (fees, paid, completed, waiting)" << Qt::endl;
        timing(u"financial summary, one grouped payments read"_s, groupedMs, u"psql sums"_s, anchorMs);
        // The first median is over a single sample, so it is that one time; the grouped median
        // covers all the rounds.
        result(u"financial summary, one payments query per student"_s, median(perStudentMs), u"ms"_s,
               u"one grouped read p50"_s, median(groupedMs));
    } catch (const std::exception &e) {
        out() << "bench_financial_summary: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();
    // Records left behind also fail the run, even when the measurements succeeded.
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
