// The accountant's day book against a running stand-in, signed in as an accounts department of one
// school with S students (3,000 by default) and P payments (30,000 by default) spread over thirty
// days, a refund for every hundredth payment and a hand-over a day:
//  - the day book: DovraneDailyAccountantPage from its construction to the day's figures shown
//    (the profile, the three whole collections read and summed); anchor: the same sums of the
//    same day in one SQL statement over libpq;
//  - the figures of both, which must agree.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_day_book [--students S] [--payments P] [--rounds R]
//
// Seeds through libpq; removes what it seeded and the account at the end.
#include "accounting/dovrane_daily_accountant_page.h"
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "services/norvo_clock.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

#include "../support/bench_db.h"
#include "../support/bench_kit.h"

using namespace NorvoBench;

namespace {

// The day the benchmark looks at: the last of the thirty days seeded, at noon UTC.
const QDateTime kDayBookNow(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);

// Gives fractional milliseconds and leaves the timer running; main restarts it before the anchor,
// so one timer measures both sides of a round.
double dayBookMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Students, payments over thirty days ending on the benchmark's day (cash, card and mixed in turn),
// a refund for every hundredth payment, and a hand-over on each day.
bool seedDayBook(Database &db, const QString &prefix, const QString &school, int students, int payments)
{
    // The records are dated back from a fixed day, 2026-06-30, and not from the real date, to
    // match the clock that main sets. i % 30 picks the day, so i = 31 falls on 29 June. The
    // student count must be at least 1, since the payments use it as a modulus.
    const QByteArray p = prefix.toUtf8();
    const QByteArray s = school.toUtf8();
    // As i % 30 already fixes the day, the method comes from i / 30: thirty payments in cash,
    // thirty by card, thirty mixed, and so on, which mixes the methods within a day. Using i % 3
    // would tie one method to a day. Only mixed payments carry cashAmount and cardAmount, which
    // add up to the amount: i = 60 has 20,000, split into 5,000 and 15,000. Refunds number
    // payments / 100 in whole division, so 99 payments give none. The benefit is marked cleared in
    // alternate groups of thirty refunds.
    return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'students/' || $1 || '_s' || i, 'students', $1 || '_s' || i, "
                   "       jsonb_build_object('fullName', 'طالب ' || i, 'schoolId', $2::text, 'tuitionFee', 1500000) "
                   "FROM generate_series(0, $3::int - 1) i",
                   {p, s, QByteArray::number(students)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'tuition_payments/' || $1 || '_p' || i, 'tuition_payments', $1 || '_p' || i, "
                   "       jsonb_build_object('schoolId', $2::text, 'studentId', $1 || '_s' || (i % $3::int), "
                   "           'studentName', 'طالب ' || (i % $3::int), 'accountantId', $2::text, "
                   "           'amount', 10000 + (i % 50) * 1000, "
                   "           'paymentMethod', (ARRAY['cash', 'card', 'mixed'])[(i / 30) % 3 + 1], "
                   "           'paymentDate', to_char(DATE '2026-06-30' - (i % 30), 'YYYY-MM-DD') || 'T09:00:00.000Z', "
                   "           'createdAt', to_char(DATE '2026-06-30' - (i % 30), 'YYYY-MM-DD') || 'T09:00:00.000Z') "
                   "       || CASE WHEN (i / 30) % 3 = 2 THEN jsonb_build_object('cashAmount', 5000, "
                   "              'cardAmount', 5000 + (i % 50) * 1000) ELSE '{}'::jsonb END "
                   "FROM generate_series(0, $4::int - 1) i",
                   {p, s, QByteArray::number(students), QByteArray::number(payments)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'tuition_payment_refunds/' || $1 || '_r' || i, 'tuition_payment_refunds', $1 || '_r' || i, "
                   "       jsonb_build_object('schoolId', $2::text, 'studentName', 'طالب ' || i, 'amount', 2000, "
                   "           'benefitAmount', 500, 'benefitCleared', (i / 30) % 2 = 0, "
                   "           'refundedAt', to_char(DATE '2026-06-30' - (i % 30), 'YYYY-MM-DD') || 'T10:00:00.000Z') "
                   "FROM generate_series(0, $3::int / 100 - 1) i",
                   {p, s, QByteArray::number(payments)})
        && db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                   "SELECT 'dovrane_accountant_daily_closings/' || $1 || '_h' || d, "
                   "       'dovrane_accountant_daily_closings', $1 || '_h' || d, "
                   "       jsonb_build_object('schoolId', $2::text, 'accountantId', $2::text, 'delivered', true, "
                   "           'deliveredAmount', 100000, 'date', to_char(DATE '2026-06-30' - d, 'YYYY-MM-DD')) "
                   "FROM generate_series(0, 29) d",
                   {p, s})
        && db.exec("ANALYZE public.norvo_documents");
}

// The day's six figures and the benefit, in one statement over the stored documents.
std::optional<QList<double>> anchorFigures(Database &db, const QString &school, const QString &dayKey)
{
    // Receives a single row of seven numbers. Their order is shared with pageFigures and
    // figuresText, and main compares by position, so a column moved here must be moved there too.
    QList<QStringList> rows;
    // A payment with its own cashAmount or cardAmount counts by those parts; otherwise card
    // payments go to card and the rest, including those without a method, to cash. The day is the
    // first ten characters of the stored date, with createdAt as the fallback for payments and
    // refunds. A refund whose benefitCleared is the JSON value true adds no benefit. What is left
    // is cash plus card less refunds and hand-overs, never below 0; the benefit is not subtracted.
    // With 30,000 payments that is 30,000,000 - 20,000 - 100,000 = 29,880,000.
    const bool ok = db.exec(
        "WITH pay AS ("
        "  SELECT data FROM public.norvo_documents WHERE collection_path = 'tuition_payments' "
        "    AND data ->> 'schoolId' = $1 AND left(coalesce(data ->> 'paymentDate', data ->> 'createdAt'), 10) = $2), "
        "sums AS ("
        "  SELECT coalesce(sum(CASE WHEN data ? 'cashAmount' THEN (data ->> 'cashAmount')::numeric "
        "                          WHEN coalesce(data ->> 'paymentMethod', 'cash') <> 'card' THEN (data ->> 'amount')::numeric "
        "                          ELSE 0 END), 0) AS cash, "
        "         coalesce(sum(CASE WHEN data ? 'cardAmount' THEN (data ->> 'cardAmount')::numeric "
        "                          WHEN data ->> 'paymentMethod' = 'card' THEN (data ->> 'amount')::numeric "
        "                          ELSE 0 END), 0) AS card FROM pay), "
        "ref AS ("
        "  SELECT coalesce(sum((data ->> 'amount')::numeric), 0) AS refunded, "
        "         coalesce(sum(CASE WHEN (data -> 'benefitCleared') = 'true'::jsonb THEN 0 "
        "                          ELSE (data ->> 'benefitAmount')::numeric END), 0) AS benefit "
        "  FROM public.norvo_documents WHERE collection_path = 'tuition_payment_refunds' "
        "    AND data ->> 'schoolId' = $1 AND left(coalesce(data ->> 'refundedAt', data ->> 'createdAt'), 10) = $2), "
        "del AS ("
        "  SELECT coalesce(sum((data ->> 'deliveredAmount')::numeric), 0) AS delivered "
        "  FROM public.norvo_documents WHERE collection_path = 'dovrane_accountant_daily_closings' "
        "    AND data ->> 'schoolId' = $1 AND data ->> 'date' = $2 AND (data -> 'delivered') = 'true'::jsonb) "
        "SELECT cash, card, cash + card, refunded, benefit, delivered, greatest(0, cash + card - refunded - delivered) "
        "FROM sums, ref, del",
        {school.toUtf8(), dayKey.toUtf8()}, &rows);
    // The three joined parts are aggregates of one row each, so a day without records gives zeros
    // and not an empty result. No rows is therefore treated like a failed query.
    if (!ok || rows.isEmpty())
        return std::nullopt;
    QList<double> values;
    for (const QString &value : rows.first())
        values << value.toDouble();
    return values;
}

QList<double> pageFigures(const DovraneDailyAccountantPage::Figures &f)
{
    // Same order as the columns of anchorFigures. Swapping two values here would make main report
    // a disagreement even though both sides are right.
    return {f.cash, f.card, f.total, f.refunded, f.benefit, f.delivered, f.left};
}

QString figuresText(const QList<double> &values)
{
    // The labels follow the order of the value lists. The loop ends at the shorter of the two
    // lists, so a value without a label is dropped instead of read out of range. Amounts are
    // printed without decimals, as in "cash 5000".
    const QStringList names{u"cash"_s, u"card"_s, u"total"_s, u"refunded"_s, u"benefit"_s, u"delivered"_s, u"left"_s};
    QStringList parts;
    for (qsizetype i = 0; i < values.size() && i < names.size(); ++i)
        parts << names.at(i) + u' ' + QString::number(values.at(i), 'f', 0);
    return parts.join(u", "_s);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object exists, because Qt chooses its platform plugin
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // At least one student keeps the modulo in the seed valid, and at least one round gives the
    // timing a sample on each side.
    const int studentCount = qMax(1, intArg(args, u"--students"_s, 3000));
    const int paymentCount = qMax(1, intArg(args, u"--payments"_s, 30000));
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 5));

    const auto env = standInEnv();
    if (!env)
        return 2;
    Database db(env->pgConn);
    if (!db.isOpen())
        return 1;

    // The run's time in milliseconds goes into the prefix and the email, so this run's records and
    // account can be told from those of earlier runs.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_daybook_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString email = u"bench.daybook."_s + run + u"@dovrane.school"_s;
    // The patterns cover the collections filled by seedDayBook and the two documents keyed by the
    // school, whose id begins with the same prefix. The users document is keyed by uid, which no
    // pattern matches, so it needs its own deleteSeeded call.
    const Seeded seeded{{startingWith(u"students/"_s + prefix), startingWith(u"tuition_payments/"_s + prefix),
                         startingWith(u"tuition_payment_refunds/"_s + prefix),
                         startingWith(u"dovrane_accountant_daily_closings/"_s + prefix),
                         startingWith(u"dovrane_payment_schedules/"_s + prefix), startingWith(u"schools/"_s + prefix)},
                        {email},
                        {},
                        {},
                        {}};
    const auto account = makeAccount(*env, email);
    if (!account)
        return 1;
    const QString password = account->password;
    const QString uid = account->uid;
    // These documents are written before the sign-in and tie the account to the school through
    // schoolIds. The schedule gives the accountant the school's own id, the same value that
    // seedDayBook stores as accountantId in payments and hand-overs, and it holds the accountant's
    // name.
    const QJsonArray setup{
        document(u"users"_s, uid,
                 {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"حسابات القياس"_s}, {u"uid"_s, uid}, {u"email"_s, email},
                  {u"schoolIds"_s, QJsonArray{school}}, {u"isActive"_s, true}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
        document(u"dovrane_payment_schedules"_s, school,
                 {{u"schoolId"_s, school}, {u"accountantName"_s, u"محاسب القياس"_s}, {u"accountantId"_s, school}}),
    };
    // A failed seed may have written some of the documents, so the removal runs here as well
    // before leaving.
    if (!NorvoBench::seed(*env, setup)) {
        removeSeeded(*env, seeded);
        deleteSeeded(*env, u"users"_s, uid);
        return 1;
    }

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    // The clock source returns microseconds, hence the factor of 1000. It has to be in place
    // before the first page is built, because the seeded records end on this fixed day and the
    // anchor asks for the same one.
    NorvoClock::setSource([] { return kDayBookNow.toMSecsSinceEpoch() * 1000; });

    int status = 0;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));
        out() << "seeding a school of " << studentCount << " students, " << paymentCount << " payments over thirty days, "
              << paymentCount / 100 << " refunds and a hand-over a day" << Qt::endl;
        // The seed's result is checked before the first round, so no page is timed against a
        // partly filled school.
        if (!seedDayBook(db, prefix, school, studentCount, paymentCount))
            throw std::runtime_error("seeding failed");

        const QList<QVariantMap> schools{{{u"_documentId"_s, school}, {u"name"_s, u"مدرسة القياس"_s}}};
        std::vector<double> opening;
        std::vector<double> anchor;
        QList<double> shown;
        for (int r = 0; r < rounds; ++r) {
            // The timer runs from before the constructor until the page leaves the Loading state.
            // The state is checked only after the time is taken, and a page that ended in another
            // state than Shown stops the run before the timings are printed.
            QElapsedTimer timer;
            timer.start();
            auto page = std::make_unique<DovraneDailyAccountantPage>(schools, school, uid, false);
            page->resize(760, 1200);
            page->show();
            if (!waitUntil([&] { return page->state() != DovraneDailyAccountantPage::State::Loading; }))
                throw std::runtime_error("the day book did not open");
            opening.push_back(dayBookMs(timer));
            if (page->state() != DovraneDailyAccountantPage::State::Shown)
                throw std::runtime_error("the day book showed no figures");
            shown = pageFigures(page->figures());
            // The counts are printed in the first round only, since later rounds read the same
            // records. With the defaults the day has 1,000 payments, 10 refunds and one hand-over
            // in the seed.
            if (r == 0)
                out() << "day book " << page->dayKey() << ": " << page->figures().payments.size() << " payments, "
                      << page->figures().refunds.size() << " refunds, " << page->figures().deliveries.size()
                      << " hand-overs" << Qt::endl;
            // The accountant's name is read beside the figures: let it land before the page goes.
            waitUntil([&] { return !page->accountantName().isEmpty(); }, 30000);

            // Starting again leaves the wait for the name out of the anchor's time; the opening
            // time was already stored before that wait. The result of the wait is not checked, so
            // a missing name does not fail the run.
            timer.restart();
            const std::optional<QList<double>> sums = anchorFigures(db, school, kDayBookNow.date().toString(u"yyyy-MM-dd"_s));
            anchor.push_back(dayBookMs(timer));
            if (!sums)
                throw std::runtime_error("the anchor failed");
            if (r == 0) {
                out() << "day book figures: " << figuresText(shown) << Qt::endl;
                out() << "psql figures:     " << figuresText(*sums) << Qt::endl;
            }
            // Each round is compared, value by value. The seeded amounts are whole numbers, so a
            // tolerance of 0.5 absorbs rounding in the doubles but still catches a difference of
            // 1. value(i) gives 0 for a position the page's list lacks, which then shows up as a
            // difference unless the sum is 0 too.
            for (qsizetype i = 0; i < sums->size(); ++i)
                if (std::fabs(sums->at(i) - shown.value(i)) > 0.5)
                    throw std::runtime_error("the day book and the database disagree");
        }
        // Reached only when all rounds agreed, so the printed times belong to correct figures.
        // Both lists hold one entry a round.
        timing(u"day book from opening to the figures shown"_s, opening, u"psql sums of the day"_s, anchor);
    } catch (const std::exception &e) {
        out() << "bench_day_book: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoClock::setSource(nullptr);
    NorvoBackend::shutdown();
    // A failed removal sets the status to 1 even when the figures agreed, so leftover records do
    // not pass unnoticed.
    if (!removeSeeded(*env, seeded) || !deleteSeeded(*env, u"users"_s, uid))
        status = 1;
    return status;
}
