// The daily summary against a running stand-in, signed in as an accounts department (role
// investor) of one school of S students (3,000 by default) and P tuition payments (30,000 by
// default) spread over thirty days, with a deleted payment, a refund and a hand-over a day:
//  - the summary: a DovraneDailySummaryPage from its construction to its figures for today
//    (five whole-collection reads, filtered, sorted and summed on the device), over R rounds;
//    anchor: the same counts and sums of today in the database (libpq), one query a collection;
//  - the figures themselves, from the page and from the database, which must agree.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_daily_summary [--students S] [--payments P] [--rounds R]
//
// Seeds through libpq; removes what it seeded and the account at the end.
#include "accounting/dovrane_daily_summary_page.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"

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

// Dividing nanoseconds by 1e6 keeps the fraction of a millisecond, so 2,500,000 ns gives 2.5.
// Reading does not stop the timer, so what is measured depends on where main makes the call.
double summaryBenchMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Every record of the school, the i-th placed i % 30 days before today at a local time of the
// day (from 08:00 on, a minute apart); half the students registered by the accounts department.
bool seedSummarySchool(Database &db, const QString &prefix, const QString &school, const QDateTime &todayStart,
                       int students, int payments)
{
    // The ids begin with the prefix, which is how main's removal patterns find these rows again.
    // At least one student is needed, since payments are shared out by i modulo the number of
    // students; main holds both counts at 1 or more.
    const QByteArray p = prefix.toUtf8();
    const QByteArray s = school.toUtf8();
    // UTC ISO text ends in Z, so the cast to timestamptz does not depend on the time zone of the
    // database session.
    const QByteArray start = todayStart.toUTC().toString(Qt::ISODate).toUtf8();
    // The stored time of the i-th record, as the client writes times (UTC ISO text).
    const char *at = "to_char((($3::timestamptz - make_interval(days => i % 30)) + make_interval(mins => 480 + i % 600)) "
                     "AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
    // $AT is replaced by the time expression, which reads the start of today from $3 and the row
    // number from i. A statement passed through here must therefore give start as its third
    // parameter and name its series i. For i = 605 the result is five days back (605 % 30) at
    // 08:05 (480 + 605 % 600 minutes).
    const auto insert = [&](const QString &sql, const QList<QByteArray> &params) {
        return db.exec(QString(sql).replace(u"$AT"_s, QString::fromLatin1(at)).toUtf8().constData(), params);
    };
    // The inserts are joined with &&, so the first failure skips the rest and returns false. The
    // database query counts students with createdFrom 'accounts', which i % 7 <> 3 gives to six in
    // seven. Of 3,000 students, 100 fall on today (i divisible by 30), 14 of those are marked
    // 'manager', and 86 are counted. Payments run from 25,000 to 55,000: i = 10 gives 25,000 + 3 *
    // 5,000 = 40,000. The closing ANALYZE refreshes the planner's statistics after the bulk load,
    // before the anchor is timed.
    return insert(u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                  "SELECT 'students/' || $1 || '_s' || i, 'students', $1 || '_s' || i, "
                  "       jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $2::text, 'gradeName', 'الأول', "
                  "           'createdFrom', CASE WHEN i % 7 <> 3 THEN 'accounts' ELSE 'manager' END, "
                  "           'createdAt', $AT) "
                  "FROM generate_series(0, $4::int - 1) i"_s,
                  {p, s, start, QByteArray::number(students)})
        && insert(u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                  "SELECT 'tuition_payments/' || $1 || '_p' || i, 'tuition_payments', $1 || '_p' || i, "
                  "       jsonb_build_object('studentName', 'طالب ' || (i % $5::int), 'schoolId', $2::text, "
                  "           'studentId', $1 || '_s' || (i % $5::int), 'amount', 25000 + (i % 7) * 5000, "
                  "           'receiptNumber', i::text, 'createdAt', $AT) "
                  "FROM generate_series(0, $4::int - 1) i"_s,
                  {p, s, start, QByteArray::number(payments), QByteArray::number(students)})
        && insert(u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                  "SELECT 'tuition_payment_deletions/' || $1 || '_d' || i, 'tuition_payment_deletions', "
                  "       $1 || '_d' || i, jsonb_build_object('studentName', 'طالب ' || i, 'schoolId', $2::text, "
                  "           'amount', 10000, 'deletedByName', 'المحاسب', 'deletedAt', $AT) "
                  "FROM generate_series(0, 29) i"_s,
                  {p, s, start})
        && insert(u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                  "SELECT 'tuition_payment_refunds/' || $1 || '_r' || i, 'tuition_payment_refunds', "
                  "       $1 || '_r' || i, jsonb_build_object('studentName', 'طالب ' || i, 'schoolId', $2::text, "
                  "           'amount', 15000, 'benefitAmount', 0, 'originalBenefitAmount', 5000, 'refundedAt', $AT) "
                  "FROM generate_series(0, 29) i"_s,
                  {p, s, start})
        && insert(u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                  "SELECT 'dovrane_accountant_daily_closings/' || $1 || '_c' || i, "
                  "       'dovrane_accountant_daily_closings', $1 || '_c' || i, "
                  "       jsonb_build_object('accountantName', 'المحاسب', 'schoolId', $2::text, "
                  "           'deliveredAmount', 200000, 'delivered', true, 'deliveredAt', $AT) "
                  "FROM generate_series(0, 29) i"_s,
                  {p, s, start})
        && db.exec("ANALYZE public.norvo_documents");
}

// One day's figures, filled once from the page and once from the database so that the two can be
// compared field by field. The defaulted comparison is exact, for the doubles too; that works
// because the seeded amounts are whole numbers, whose sums a double holds without rounding at
// these sizes.
struct SummaryFigures
{
    qint64 students = 0, payments = 0, deletions = 0, refunds = 0, deliveries = 0;
    double paid = 0, deleted = 0, refunded = 0, benefit = 0, delivered = 0;

    // Hand-overs and the benefit are left out of the net. With the default counts today holds
    // 1,000 payments worth 39,990,000, one deletion of 10,000 and one refund of 15,000, which
    // leaves 39,965,000.
    double net() const { return paid - deleted - refunded; }
    bool operator==(const SummaryFigures &) const = default;
};

// Today's counts and sums of the school in the database, one query a collection.
std::optional<SummaryFigures> databaseFigures(Database &db, const QString &school, const QDateTime &todayStart)
{
    const QByteArray s = school.toUtf8();
    const QByteArray from = todayStart.toUTC().toString(Qt::ISODate).toUtf8();
    // The next local midnight is found before the change to UTC, so a day of 23 or 25 hours keeps
    // its true length. The range is half open: a record at exactly this moment belongs to
    // tomorrow.
    const QByteArray to = todayStart.addDays(1).toUTC().toString(Qt::ISODate).toUtf8();
    SummaryFigures figures;
    // Runs one aggregate query and writes the results through the pointers. The key names, the
    // collection and the filter are literals of this function and are placed in the text, while
    // the school and the two times go as bound parameters. The benefit column is summed for each
    // collection but stored only when second is given, as for refunds.
    const auto sums = [&](const char *collection, const char *dateKey, const char *amountKey, const char *filter,
                          qint64 *count, double *amount, double *second = nullptr) {
        // %3 is used for both ends of the day. A record without that date yields null in the
        // comparison and drops out, and coalesce turns a sum over no rows into 0.
        const QString sql = QString::fromLatin1(
                                "SELECT count(*), coalesce(sum((data ->> '%1')::numeric), 0), "
                                "       coalesce(sum((data ->> 'originalBenefitAmount')::numeric), 0) "
                                "FROM public.norvo_documents WHERE collection_path = '%2' "
                                "  AND btrim(data ->> 'schoolId') = $1 AND (data ->> '%3')::timestamptz >= $2::timestamptz "
                                "  AND (data ->> '%3')::timestamptz < $3::timestamptz %4")
                                .arg(QLatin1String(amountKey), QLatin1String(collection), QLatin1String(dateKey),
                                     QLatin1String(filter));
        QList<QStringList> rows;
        // An aggregate without GROUP BY gives one row even when nothing matches, so an empty day
        // is a count of 0 and not a failure.
        if (!db.exec(sql.toUtf8().constData(), {s, from, to}, &rows) || rows.isEmpty())
            return false;
        *count = rows.first().at(0).toLongLong();
        if (amount)
            *amount = rows.first().at(1).toDouble();
        if (second)
            *second = rows.first().at(2).toDouble();
        return true;
    };
    // The seeded students carry no amount, so only their count is taken. A failure in one query
    // discards the figures already gathered, so the caller does not see a half-filled result.
    if (!sums("students", "createdAt", "amount", "AND data ->> 'createdFrom' = 'accounts'", &figures.students, nullptr)
        || !sums("tuition_payments", "createdAt", "amount", "", &figures.payments, &figures.paid)
        || !sums("tuition_payment_deletions", "deletedAt", "amount", "", &figures.deletions, &figures.deleted)
        || !sums("tuition_payment_refunds", "refundedAt", "amount", "", &figures.refunds, &figures.refunded,
                 &figures.benefit)
        || !sums("dovrane_accountant_daily_closings", "deliveredAt", "deliveredAmount", "", &figures.deliveries,
                 &figures.delivered))
        return std::nullopt;
    return figures;
}

SummaryFigures pageFigures(const _DailySummaryData &data)
{
    // The counts are the sizes of the lists in the page's data and the sums come from its own
    // totals, so the comparison covers what was selected as well as how it was added up. The net
    // is not copied, as it is derived from these fields.
    SummaryFigures figures;
    figures.students = data.students.size();
    figures.payments = data.payments.size();
    figures.deletions = data.deletedPayments.size();
    figures.refunds = data.refunds.size();
    figures.deliveries = data.deliveries.size();
    figures.paid = data.paymentTotal();
    figures.deleted = data.deletedTotal();
    figures.refunded = data.refundTotal();
    figures.benefit = data.benefitTotal();
    figures.delivered = data.deliveredTotal();
    return figures;
}

void printFigures(const QString &source, const SummaryFigures &f)
{
    // Both sources go through the page's own money format, so the two printed lines can be
    // compared by eye.
    out() << source << ": new students " << f.students << ", payments " << f.payments << " ("
          << DovraneDailySummaryPage::_money(f.paid) << "), deleted " << f.deletions << " ("
          << DovraneDailySummaryPage::_money(f.deleted) << "), refunds " << f.refunds << " ("
          << DovraneDailySummaryPage::_money(f.refunded) << ", benefit " << DovraneDailySummaryPage::_money(f.benefit)
          << "), hand-overs " << f.deliveries << " (" << DovraneDailySummaryPage::_money(f.delivered) << "), net "
          << DovraneDailySummaryPage::_money(f.net()) << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is built, so this has to come first;
    // offscreen lets the page be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Standard paths now point to test locations, away from the user's own settings and caches.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // The lower bound of 1 keeps the modulo in the seed valid, and at least one round means that
    // shown and stored are filled before they are compared.
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int paymentCount = qMax(1, intArg(args, u"--payments"_s, 30000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    // The time in milliseconds sets this run's ids apart from those of earlier runs, so the
    // removal patterns match its own rows.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_summary_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString email = u"bench.summary."_s + run + u"@dovrane.school"_s;
    const auto signIn = makeAccount(*env, email);
    if (!signIn)
        return 1;
    const QString password = signIn->password;
    const QString uid = signIn->uid;
    QStringList patterns;
    for (const QString &collection : {u"students/"_s, u"tuition_payments/"_s, u"tuition_payment_deletions/"_s,
                                      u"tuition_payment_refunds/"_s, u"dovrane_accountant_daily_closings/"_s,
                                      u"schools/"_s})
        patterns << startingWith(collection + prefix);
    // Built before the first document is written, so the failure path below can use it too. The
    // school's id starts with the prefix and is covered by the patterns; the users document is
    // keyed by uid and is removed separately at the end.
    const Seeded seeded{patterns, {email}, prefix, {}, {}};
    const QJsonArray account{
        document(u"users"_s, uid,
                 {{u"uid"_s, uid}, {u"role"_s, u"investor"_s}, {u"email"_s, email}, {u"fullName"_s, u"قسم القياس"_s},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}})};
    if (!NorvoBench::seed(*env, account)) {
        removeSeeded(*env, seeded);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);

    int status = 0;
    // Taken once, so the seed and the database query work from the same midnight.
    const QDateTime todayStart(QDate::currentDate(), QTime(0, 0), Qt::LocalTime);
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        out() << "seeding a school of " << studentCount << " students and " << paymentCount
              << " payments over thirty days, with a deleted payment, a refund and a hand-over a day" << Qt::endl;
        if (!seedSummarySchool(db, prefix, school, todayStart, studentCount, paymentCount))
            throw std::runtime_error("seeding failed");

        const QList<QVariantMap> schools{{{u"_documentId"_s, school}, {u"name"_s, u"مدرسة القياس"_s}}};
        std::vector<double> pageMs;
        SummaryFigures shown;
        for (int round = 0; round < rounds; ++round) {
            // The timer starts before the constructor, so the time covers building the page, its
            // reads and the drawing. The page is destroyed at the end of its round, and the next
            // round loads through a new one.
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<DovraneDailySummaryPage>(schools, school);
            page->resize(760, 1000);
            page->show();
            if (!waitUntil([&] { return !page->isLoading(); }))
                throw std::runtime_error("the summary did not load");
            QCoreApplication::processEvents(); // the figures drawn
            pageMs.push_back(summaryBenchMs(timer));
            // Loading can end without data, in which case the page's error text is reported. The
            // throw leaves the try block before any timing is printed.
            if (!page->data())
                throw std::runtime_error(("the summary failed: " + page->loadError()).toStdString());
            shown = pageFigures(*page->data());
        }

        std::vector<double> anchorMs;
        std::optional<SummaryFigures> stored;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            stored = databaseFigures(db, school, todayStart);
            anchorMs.push_back(summaryBenchMs(timer));
            if (!stored)
                throw std::runtime_error("the anchor query failed");
        }

        printFigures(u"the page"_s, shown);
        printFigures(u"the database"_s, *stored);
        // Compares the last round of each side. The timing comes after this check, so figures that
        // differ give an error and no times.
        if (!(shown == *stored))
            throw std::runtime_error("the page's figures differ from the database's");
        out() << "a school of " << studentCount << " students and " << paymentCount << " payments, " << rounds
              << " rounds" << Qt::endl;
        timing(u"daily summary, opening to figures"_s, pageMs, u"psql sums of the day"_s, anchorMs);
    } catch (const std::exception &e) {
        out() << "bench_daily_summary: " << e.what() << Qt::endl;
        status = 1;
    }
    // Reached after success and after an exception alike, so the cleanup is attempted in both
    // cases. The pages are gone by now, as their scope ended inside the try block. A failed
    // cleanup turns the exit status to 1 even if the figures agreed.
    NorvoBackend::shutdown();
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
