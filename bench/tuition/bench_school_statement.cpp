// The school accounts statement for a period against a running stand-in: one school of N students
// (3,000 by default) while tuition_payments holds P payments (30,000 by default) of three schools,
// printed as an accounts-department account of the three schools:
//  - statement: printSchoolAccountsReport for the period until the preview's bytes (the whole
//    payments collection read, matched to the students, the PDF built), with its page count;
//  - read: the same whole-collection read of tuition_payments alone, beside the schoolId
//    where-query of the school's own payments (the read a statement matching by school would need);
//  - build: the whole-account statement of the same students (no payments read): assets, grades,
//    totals and the PDF, so that statement - read - build is the matching.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_school_statement [--students N] [--payments P] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// the schools, the account, students and payments named after the run through the service key, and
// deletes them again at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "pdf/pdf_reader.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

using namespace NorvoBench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int count = qMax(1, intArg(args, u"--students"_s, 3000));
    const int paymentCount = qMax(count, intArg(args, u"--payments"_s, 30000));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_stmt_"_s + run;
    const QStringList schools{prefix + u"_a"_s, prefix + u"_b"_s, prefix + u"_c"_s};
    const QString email = u"bench.statement."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString accountId = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{document(u"users"_s, accountId,
                              {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s}, {u"email"_s, email},
                               {u"schoolIds"_s, QJsonArray::fromStringList(schools)}})};
    for (const QString &school : schools)
        setup << document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}});
    const QStringList grades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s, u"الرابع"_s, u"الخامس"_s, u"السادس"_s};
    for (int i = 0; i < count; ++i)
        setup << document(u"students"_s, prefix + u"_s"_s + QString::number(i),
                          {{u"schoolId"_s, schools.first()},
                           {u"fullName"_s, u"طالب "_s + QString::number(i)},
                           {u"gradeName"_s, grades.at(i % grades.size())},
                           {u"tuitionFee"_s, 1500000},
                           {u"tuitionPaid"_s, 500000 + (i % 7) * 50000},
                           {u"tuitionDiscountEnabled"_s, i % 5 == 0},
                           {u"tuitionDiscountType"_s, u"percent"_s},
                           {u"tuitionDiscountValue"_s, 10}});
    // A third of the payments are the school's students', all inside January, the
    // rest belong to students of the two other schools.
    const QDateTime january(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    int own = 0;
    for (int p = 0; p < paymentCount; ++p) {
        const int school = p % 3;
        const QString student = school == 0 ? prefix + u"_s"_s + QString::number(own++ % count)
                                            : prefix + u"_other"_s + QString::number(p);
        const QDateTime when = january.addDays((p / 3) % 28).addSecs(p % 3600);
        setup << document(u"tuition_payments"_s, prefix + u"_p"_s + QString::number(p),
                          {{u"studentId"_s, student},
                           {u"studentName"_s, u"طالب"_s},
                           {u"schoolId"_s, schools.at(school)},
                           {u"amount"_s, 25000 + (p % 11) * 5000},
                           {u"paymentMethod"_s, p % 4 == 0 ? u"card"_s : u"cash"_s},
                           {u"paymentDate"_s, when.toString(Qt::ISODateWithMs)},
                           {u"createdAt"_s, when.addSecs(60).toString(Qt::ISODateWithMs)},
                           {u"accountantName"_s, u"المحاسب"_s}});
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!seed(*env, setup))
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    QByteArray last;
    NorvoPdfOutput::setPrintHandler([&last](QByteArray bytes, QString) -> QCoro::Task<bool> {
        last = std::move(bytes);
        co_return true;
    });
    NorvoAppNavigator::key() = nullptr;
    int status = 0;
    int pages = 0;
    std::vector<double> statements, reads, whereReads, builds;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        const QList<QueryDocumentSnapshot> students =
            await(NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schools.first()).get())
                .documents();
        if (students.size() != count)
            throw std::runtime_error("the school's students were not all read");

        TuitionPdfService::SchoolAccountsReport period;
        period.gradeLabel = u"كل المراحل"_s;
        period.periodLabel = u"من 2025/01/01 00:00 إلى 2025/01/31 23:59"_s;
        period.schoolName = u"مدرسة القياس"_s;
        period.students = students;
        period.periodStart = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime);
        period.periodEnd = QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
        TuitionPdfService::SchoolAccountsReport whole = period;
        whole.periodStart.reset();
        whole.periodEnd.reset();
        whole.periodLabel = u"كشف كامل للحسابات"_s;

        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            await(TuitionPdfService::printSchoolAccountsReport(period));
            statements.push_back(timer.nsecsElapsed() / 1e6);
            if (r == 0) {
                pages = NorvoPdfReader(last).pageCount();
                out() << "statement: " << pages << " pages, " << last.size() << " bytes" << Qt::endl;
            }

            timer.restart();
            const QuerySnapshot all = await(NorvoFirestoreCompat::instance().collection(u"tuition_payments"_s).get());
            reads.push_back(timer.nsecsElapsed() / 1e6);
            if (r == 0)
                out() << "whole read: " << all.size() << " payments" << Qt::endl;

            timer.restart();
            const QuerySnapshot mine = await(NorvoFirestoreCompat::instance()
                                                 .collection(u"tuition_payments"_s)
                                                 .where(u"schoolId"_s, schools.first())
                                                 .get());
            whereReads.push_back(timer.nsecsElapsed() / 1e6);
            if (r == 0)
                out() << "schoolId where-query: " << mine.size() << " payments" << Qt::endl;

            timer.restart();
            await(TuitionPdfService::printSchoolAccountsReport(whole));
            builds.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoPdfOutput::setPrintHandler(nullptr);
    NorvoBackend::shutdown();

    bool cleaned = true;
    for (const QString &collection : {u"tuition_payments"_s, u"students"_s, u"schools"_s})
        cleaned = deleteSeeded(*env, collection, prefix) && cleaned;
    cleaned = deleteSeeded(*env, u"users"_s, accountId) && cleaned;
    if (status != 0)
        return status;

    out() << "school accounts statement, " << count << " students, " << paymentCount << " payments, " << rounds
          << " rounds" << Qt::endl;
    timing(u"statement for a period (read, match, PDF)"_s, statements, u"whole-collection read"_s, reads);
    timing(u"whole-collection read of tuition_payments"_s, reads, u"schoolId where-query"_s, whereReads);
    timing(u"whole-account statement (no payments read)"_s, builds, u"statement for a period"_s, statements);
    result(u"statement pages"_s, pages, u"pages"_s);
    return cleaned ? 0 : 1;
}
